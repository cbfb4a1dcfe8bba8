// checkout.commit: payload and result forms, the preview checks and the
// apply body around the cart checkout.
#include "engine/kernel/commands/checkout_commit.hpp"

#include <optional>
#include <string>
#include <utility>

#include "engine/core/money_json.hpp"
#include "engine/core/validators.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/domains/carts/cart_discount.hpp"
#include "engine/domains/carts/cart_store.hpp"
#include "engine/domains/orders/model.hpp"

namespace kestrune::kernel {

using namespace json;

namespace {

using carts::Cart;
using carts::CartStatus;
using carts::CheckoutResult;
using json::Presence;
using json::RecordShape;
using storage::SqliteAccessError;

constexpr std::string_view kAggregateType = "checkout";
constexpr std::string_view kCommittedEvent = "checkout.committed.v1";
constexpr std::string_view kSavepoint = "SAVEPOINT kernel_checkout_apply";
constexpr std::string_view kRollbackSavepoint =
    "ROLLBACK TO SAVEPOINT kernel_checkout_apply; RELEASE SAVEPOINT kernel_checkout_apply";
constexpr std::string_view kReleaseSavepoint = "RELEASE SAVEPOINT kernel_checkout_apply";
constexpr std::string_view kNotReadyShort = "Cart is not ready for checkout";

Result<CurrencyCode, JsonError> read_currency(const Decoder& dec, const json::Value& v) {
  return currency_code_from_json(dec, v);
}

CommerceError status_conflict(CartStatus status) {
  return CommerceError::conflict("Cart cannot be checked out in status: " +
                                 std::string(carts::cart_status_text(status)));
}

// The checks of the checkout body, made without writing: none when the
// cart would check out. A completed cart passes when it records its order.
std::optional<CommerceError> preview_refusal(const Cart& cart) {
  if (cart.status == CartStatus::Completed) {
    if (cart.order_id && cart.order_number) return std::nullopt;
    // The apply refuses such a cart as a conflict; the preview says so too.
    return status_conflict(cart.status);
  }
  if (!carts::cart_status_is_open(cart.status)) return status_conflict(cart.status);
  bool needs_shipping = false;
  for (const carts::CartItem& item : cart.items) needs_shipping = needs_shipping || item.requires_shipping;
  if (cart.items.empty() || (!cart.customer_id && !cart.customer_email) ||
      (needs_shipping && !cart.shipping_address))
    return CommerceError::validation(std::string(kNotReadyShort));
  Uuid customer_id;
  if (cart.customer_id) {
    customer_id = *cart.customer_id;
  } else {
    auto email = validate_email(*cart.customer_email);
    if (!email.ok()) return std::move(email).error();
    customer_id = Uuid::new_v4();  // the guest the apply would create
  }
  auto valid = orders::validate_create_order(carts::checkout_order_request(cart, customer_id));
  if (!valid.ok()) return std::move(valid).error();
  return std::nullopt;
}

Result<ExecutionReceipt, SqliteAccessError> refuse(GovernedApply& apply, const CommerceError& error) {
  return apply.reject(checkout_error_code(error), error.message());
}

Result<ExecutionReceipt, SqliteAccessError> apply_preview(GovernedApply& apply, const CommitCheckout& payload) {
  storage::Connection& connection = apply.connection();
  auto found = carts::query_cart_by_id(connection, payload.cart_id.to_string());
  if (!found.ok()) {
    if (found.error().kind() != SqliteAccessError::Kind::NoRow) return Err(std::move(found).error());
    return refuse(apply, CommerceError::not_found());
  }
  auto cart = carts::load_cart_items(connection, std::move(found).value());
  if (!cart.ok()) return refuse(apply, cart.error());
  if (std::optional<CommerceError> refusal = preview_refusal(cart.value())) return refuse(apply, *refusal);
  // The apply would refuse an open cart whose discount code no longer
  // applies, or whose x402 payment does not pay the total it would charge
  // (checked in the apply's order: the discount priced first, in memory); a
  // completed cart answers with its order and is not checked again.
  if (cart.value().status != CartStatus::Completed) {
    auto checked = carts::price_discount_code(connection, cart.value());
    if (checked.ok()) checked = carts::check_recorded_x402_payment(connection, cart.value());
    if (!checked.ok()) {
      const CommerceError* refusal = checked.error().boxed_error();
      if (refusal == nullptr) return Err(std::move(checked).error());
      return refuse(apply, *refusal);
    }
  }
  return apply.previewed();
}

Result<ExecutionReceipt, SqliteAccessError> apply_checkout(GovernedApply& apply, const CommitCheckout& payload) {
  apply.set_aggregate_id(payload.cart_id.to_string());
  if (apply.preview()) return apply_preview(apply, payload);
  storage::Connection& connection = apply.connection();
  KR_TRY(connection.execute_batch(kSavepoint));
  // No payment is captured here, but a cart that records an x402 intent is
  // held to the same x402 rule as Carts.complete: its intent must be settled
  // and pay this cart on its terms.
  auto checkout = carts::checkout_cart(connection, payload.cart_id, false, carts::X402Settlement::WhenRecorded);
  if (!checkout.ok()) {
    KR_TRY(connection.execute_batch(kRollbackSavepoint));
    const CommerceError* refusal = checkout.error().boxed_error();
    if (refusal == nullptr) return Err(std::move(checkout).error());
    return refuse(apply, *refusal);
  }
  KR_TRY(connection.execute_batch(kReleaseSavepoint));
  const CheckoutResult& result = checkout.value();
  json::Value event = json::Value::object();
  event.add("cart_id", uuid_json(result.cart_id));
  event.add("order_id", uuid_json(result.order_id));
  event.add("order_number", text_json(result.order_number));
  event.add("total", decimal_json(result.total_charged));
  event.add("currency", text_json(result.currency.view()));
  event.add("payment_status", text_json("pending"));
  KR_TRY(apply.write_outbox(kCommittedEvent, payload.cart_id.to_string(), std::move(event)));
  return apply.succeeded(checkout_result_json(result), payload.cart_id.to_string(), std::nullopt, std::nullopt);
}

}  // namespace

std::string checkout_error_code(const CommerceError& error) {
  using Kind = CommerceError::Kind;
  switch (error.kind()) {
    case Kind::ValidationError: return "commerce.checkout.validation_failed";
    case Kind::NotFound: return "commerce.checkout.cart_not_found";
    case Kind::Conflict: return "commerce.checkout.conflict";
    case Kind::ReservationExpired: return "commerce.checkout.rejected";
    default: return commerce_error_code(error, "commerce.checkout.rejected");
  }
}

Status<JsonError> read_commit_checkout(const Decoder& dec, const json::Value& v, CommitCheckout& out) {
  static const RecordShape shape{"struct CommitCheckout"};
  return json::decode_struct(dec, v, shape, {into<read_uuid>(dec, "cart_id", Presence::Required, out.cart_id)});
}

json::Value commit_checkout_json(const CommitCheckout& payload) {
  json::Value out = json::Value::object();
  out.add("cart_id", uuid_json(payload.cart_id));
  return out;
}

json::Value checkout_result_json(const CheckoutResult& r) {
  json::Value out = json::Value::object();
  out.add("cart_id", uuid_json(r.cart_id));
  out.add("order_id", uuid_json(r.order_id));
  out.add("order_number", text_json(r.order_number));
  out.add("payment_id", opt_uuid_json(r.payment_id));
  out.add("total_charged", decimal_json(r.total_charged));
  out.add("currency", text_json(r.currency.view()));
  return out;
}

Status<JsonError> read_checkout_result(const Decoder& dec, const json::Value& v, CheckoutResult& out) {
  static const RecordShape shape{"struct CheckoutResult"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "cart_id", Presence::Required, out.cart_id),
                                 into<read_uuid>(dec, "order_id", Presence::Required, out.order_id),
                                 into<read_text>(dec, "order_number", Presence::Required, out.order_number),
                                 into<read_uuid>(dec, "payment_id", Presence::Optional, out.payment_id),
                                 into<read_decimal>(dec, "total_charged", Presence::Required, out.total_charged),
                                 into<read_currency>(dec, "currency", Presence::Required, out.currency),
                             });
}

const ResultReader& checkout_result_reader() {
  static const ResultReader reader = [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
    CheckoutResult result;
    KR_TRY(read_checkout_result(dec, v, result));
    return checkout_result_json(result);
  };
  return reader;
}

Result<ExecutionReceipt, CommerceError> run_checkout_commit_command(const KernelRunContext& context,
                                                                    const CommandEnvelope<CommitCheckout>& envelope) {
  static const CommandTraits traits{kCheckoutCommit, kAggregateType, checkout_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const CommitCheckout& payload = envelope.payload;
  const json::Value payload_json = commit_checkout_json(payload);
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  if (envelope.command_type != kCheckoutCommit)
    judgement.rejection = KernelRejection{"kernel.command_type_mismatch", "expected checkout.commit command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      if (payload.cart_id.is_nil())
        return KernelRejection{"commerce.checkout.validation_failed", "cart_id is required"};
      if (envelope.expected_version)
        return KernelRejection{"kernel.expected_version_not_applicable", "carts do not expose an aggregate version"};
      return std::nullopt;
    });
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return apply_checkout(apply, payload); });
}

}  // namespace kestrune::kernel
