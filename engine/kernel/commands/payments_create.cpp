// payments.create and payments.create_refund: payload and result forms, the
// runs and their apply bodies.
#include "engine/kernel/commands/payments_create.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/money_json.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/domains/payments/json_forms.hpp"
#include "engine/domains/payments/order_total_cap.hpp"
#include "engine/domains/payments/payment_writes.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/kernel/commands/subscriptions_charge.hpp"
#include "engine/kernel/request_hash.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

namespace {

using json::Presence;
using json::RecordShape;
using payments::CreatePayment;
using payments::CreateRefund;
using payments::Payment;
using payments::Refund;
using storage::SqliteAccessError;

// Used by both commands when the payload names a different key from the envelope.
constexpr std::string_view kKeyMismatchCode = "kernel.idempotency_key_mismatch";
constexpr std::string_view kKeyMismatchMessage = "payload idempotency key does not match the command envelope";
// Returned when a refund already stored under the key cannot be given as the answer. It is the
// counterpart of kPaymentKeyHeldCode for payments.
constexpr std::string_view kRefundKeyHeldCode = "commerce.refund.idempotency_conflict";
// The commands that store a payment, or a refund, under their own key.
constexpr std::array<std::string_view, 2> kPaymentCreatingCommands = {kPaymentsCreate, kSubscriptionsCharge};
constexpr std::array<std::string_view, 1> kRefundCreatingCommands = {kPaymentsCreateRefund};

// The JSON names of an enumeration, from its JSON writer.
template <typename E, std::size_t N>
std::array<std::string_view, N> json_names(std::string_view (*name_of)(E)) {
  // Builds the table by casting 0 to N-1 to the enumeration, so the enumerators must run from 0
  // without gaps and N must equal their number. With N too small the last names could not be read;
  // with N too large the writer would be asked about values that do not exist. The views must
  // point to text that outlives the table.
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = name_of(static_cast<E>(i));
  return names;
}

Result<payments::CardBrand, JsonError> read_card_brand(const Decoder& dec, const json::Value& v) {
  // Built once on the first call and shared afterwards. The count must grow together with
  // CardBrand; the same goes for the two readers below and their enumerations.
  static const auto names = json_names<payments::CardBrand, 8>(payments::card_brand_json);
  return read_enum<payments::CardBrand>(dec, v, names);
}
Result<payments::BlockchainNetwork, JsonError> read_network(const Decoder& dec, const json::Value& v) {
  static const auto names = json_names<payments::BlockchainNetwork, 9>(payments::blockchain_network_json);
  return read_enum<payments::BlockchainNetwork>(dec, v, names);
}
Result<payments::StablecoinType, JsonError> read_stablecoin(const Decoder& dec, const json::Value& v) {
  static const auto names = json_names<payments::StablecoinType, 5>(payments::stablecoin_type_json);
  return read_enum<payments::StablecoinType>(dec, v, names);
}

// ---- payments.create ----

Result<ExecutionReceipt, SqliteAccessError> apply_payments_create(GovernedApply& apply, const CreatePayment& payment) {
  // Works in three stages: answer from a payment already held under the key, otherwise check the
  // order's total, then insert and report. The key lookup comes first, so repeating a request is
  // not measured against the order total a second time.
  storage::Connection& connection = apply.connection();
  // The payments area may hold the key already (a payment made outside the
  // kernel): the same request answers that payment, as the area's own create
  // does, whoever sends it, and another one is the area's conflict. A
  // payment that another principal's command created under the key is
  // theirs, whatever it holds; another principal's refusal, preview or
  // replay under the same text owns nothing.
  KR_ASSIGN(std::optional<Payment> held, payments::read_payment_by_key(connection, apply.envelope().idempotency_key));
  if (held) {
    KR_ASSIGN(bool theirs, apply.key_written_by_other_principal(kPaymentCreatingCommands));
    // Ownership and content both have to fit. A payment of another principal is refused even if
    // the requests are identical, and an own one is refused if, say, the amount differs. Both
    // cases give the same code and message, so the answer does not tell which one applied.
    if (theirs || !payments::same_payment_request(*held, payment))
      return apply.reject(std::string(kPaymentKeyHeldCode), payments::idempotency_key_reused().message());
    if (apply.preview()) return apply.previewed();
    // Nothing was written, so no outbox row is added and the receipt carries the held payment's
    // own current version instead of 1.
    return apply.succeeded(payments::serialize_payment(*held), held->id.to_string(), std::nullopt, held->version);
  }
  if (apply.preview()) return apply.previewed();
  // A payment without an order has no total to stay within. For one with an order, a failure here
  // leaves through KR_TRY as an error and not as a rejection receipt, and it must come before the
  // insert so that the new payment is not counted against itself.
  if (payment.order_id) {
    KR_TRY(payments::ensure_payment_within_order_total(connection, payment.order_id->to_string(), std::nullopt,
                                                        payment.amount, payments::UnknownOrder::NotFound));
  }
  // The generated values, the id among them, are drawn once before the insert. The same id then
  // serves for the read back, the event and the receipt.
  const payments::NewPayment drawn = payments::draw_new_payment(payment);
  KR_TRY(payments::insert_payment(connection, payment, drawn));
  const std::string id = drawn.id.to_string();
  // Read back so that the event and the receipt show what was stored, such as the payment number
  // and status, and not what was asked for. A missing row right after the insert is an error.
  KR_ASSIGN(std::optional<Payment> stored, payments::read_payment(connection, id));
  if (!stored) return Err(SqliteAccessError::no_row());

  json::Value event = json::Value::object();
  event.add("payment_id", text_json(id));
  event.add("payment_number", text_json(stored->payment_number));
  event.add("order_id", opt_uuid_json(stored->order_id));
  event.add("amount", decimal_json(stored->amount));
  event.add("currency", currency_code_to_json(stored->currency));
  event.add("status", text_json(payments::payment_status_text(stored->status)));
  KR_TRY(apply.write_outbox(events::outbox_type::kPaymentsCreated, id, std::move(event)));
  // A new payment has no version before it, hence the empty value, and starts at version 1.
  return apply.succeeded(payments::serialize_payment(*stored), id, std::nullopt, 1);
}

// The reader decodes a stored result into a Payment and serializes it again, so a replay yields
// the same form as a first run. The static is built once and handed out by reference, so every run
// shares it.
const CommandTraits& payment_traits() {
  static const CommandTraits traits{kPaymentsCreate, events::outbox_type::kAggregatePayment,
                               [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
                                 KR_ASSIGN(Payment payment, payments::deserialize_payment(dec, v));
                                 return payments::serialize_payment(payment);
                               }};
  return traits;
}

// ---- payments.create_refund ----

constexpr std::string_view kInFlightSql =
    "SELECT amount FROM refunds WHERE payment_id = ? AND status IN ('pending', 'processing')";
// The twelve placeholders are bound by position in apply_refund. Adding or moving a column means
// renumbering the binds there as well.
constexpr std::string_view kInsertRefundSql =
    "INSERT INTO refunds (id, refund_number, payment_id, status, amount, currency, reason, external_id, "
    "idempotency_key, notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The payment's amount_refunded with its refunds in flight added.
Result<Decimal, SqliteAccessError> refunded_and_in_flight(storage::Connection& connection, const Payment& payment) {
  // Sums in Decimal from the stored text. A SUM in SQL would pass the amounts through floating
  // point and could be off by a fraction. With 20.00 already refunded and pending refunds of 10.00
  // and 5.50, the result is 35.50.
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(kInFlightSql));
  select.bind_text(1, payment.id.to_string());
  Decimal total = payment.amount_refunded;
  for (;;) {
    KR_ASSIGN(bool row, select.step());
    if (!row) break;
    // The view points into the statement's current row, so it has to be parsed before the next
    // step, as happens here.
    KR_ASSIGN(std::string_view text, select.get_text_view(0));
    KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(text, "refund", "amount"));
    // A total that does not fit becomes a validation error instead of a wrong sum, since a wrong
    // sum would let the limit check pass on bad figures.
    auto sum = total.checked_add(amount);
    if (!sum.ok()) return Err(SqliteAccessError::boxed(CommerceError::validation_error(sum.error())));
    total = sum.value();
  }
  return total;
}

// Goes from the held refund to the payment, then the request check, the amount check and the
// preview, and writes after that. Every refusal comes before the insert, so a rejected refund
// leaves no row and no event.
Result<ExecutionReceipt, SqliteAccessError> apply_refund(GovernedApply& apply, const CreateRefund& request) {
  storage::Connection& connection = apply.connection();
  // A refund the payments area holds under the key: answered as for a
  // payment (see apply_payments_create), before the payment is looked at.
  KR_ASSIGN(std::optional<Refund> held, payments::read_refund_by_key(connection, apply.envelope().idempotency_key));
  if (held) {
    KR_ASSIGN(bool theirs, apply.key_written_by_other_principal(kRefundCreatingCommands));
    // The same rule as for payments, but asked with the refund-creating command list, so ownership
    // is judged on refund commands alone.
    if (theirs || !payments::same_refund_request(*held, request))
      return apply.reject(std::string(kRefundKeyHeldCode), payments::idempotency_key_reused().message());
    if (apply.preview()) return apply.previewed();
    // Both versions are left empty because the refund was not changed by this command and its
    // result form has no version.
    return apply.succeeded(refund_json(*held), held->id.to_string(), std::nullopt, std::nullopt);
  }
  const std::string payment_id = request.payment_id.to_string();
  KR_ASSIGN(std::optional<Payment> payment, payments::read_payment(connection, payment_id));
  if (!payment) return apply.reject("commerce.payment_not_found", "payment does not exist");
  // Needs the currency of the payment, which is why the request is validated here and not in the
  // run function, where the payment has not been read yet.
  auto valid = payments::validate_create_refund(request, payment->currency);
  if (!valid.ok()) return apply.reject("commerce.refund_validation_failed", valid.error().message());

  // A working copy whose amount_refunded also includes refunds in flight, so that several pending
  // refunds cannot together exceed what one alone could. For a payment of 100.00 with 30.00
  // refunded and 50.00 pending, the check sees 80.00 as refunded. The payment read from storage
  // stays as it is.
  Payment counted = *payment;
  KR_ASSIGN(counted.amount_refunded, refunded_and_in_flight(connection, *payment));
  // The check returns the amount to store. The request's amount is optional, so the insert below
  // must use this result and not request.amount.
  auto amount = payments::check_refund_amount(counted, request.amount);
  if (!amount.ok())
    return apply.reject(commerce_error_code(amount.error(), "commerce.refund_rejected"), amount.error().message());
  // After the amount check, so a preview is refused for the same reasons as a real refund.
  if (apply.preview()) return apply.previewed();

  const std::string id = Uuid::new_v4().to_string();
  // Taken once and bound to both created_at and updated_at, so a new refund shows the same time in
  // both.
  const std::string now = Instant::now().to_rfc3339();
  {
    // The block ends the life of the insert statement before the row is read back.
    KR_ASSIGN(storage::Statement insert, connection.prepare_cached(kInsertRefundSql));
    // The refund is stored as Pending, which is one of the two statuses kInFlightSql looks for, so
    // the next refund of this payment already counts it. The payment row itself is not updated
    // here.
    insert.bind_text(1, id)
        .bind_text(2, payments::generate_payment_document_number("REF"))
        .bind_text(3, payment_id)
        .bind_text(4, payments::refund_status_text(payments::RefundStatus::Pending))
        .bind_text(5, amount.value().to_string())
        .bind_text(6, payment->currency.view())
        .bind_optional_text(7, request.reason)
        .bind_optional_text(8, request.external_id)
        .bind_optional_text(9, request.idempotency_key)
        .bind_optional_text(10, request.notes)
        .bind_text(11, now)
        .bind_text(12, now);
    KR_TRY(insert.execute());
  }
  // Loads the stored row, so the event and the receipt are built from what the table holds,
  // including the refund number generated during the insert.
  KR_ASSIGN(Refund refund, payments::read_one<Refund>(connection, "SELECT * FROM refunds WHERE id = ?", id,
                                                      payments::map_refund_row));
  json::Value event = json::Value::object();
  event.add("refund_id", text_json(id));
  event.add("refund_number", text_json(refund.refund_number));
  event.add("payment_id", uuid_json(refund.payment_id));
  event.add("amount", decimal_json(refund.amount));
  event.add("currency", currency_code_to_json(refund.currency));
  event.add("status", text_json(payments::refund_status_text(refund.status)));
  KR_TRY(apply.write_outbox(events::outbox_type::kPaymentsRefundCreated, id, std::move(event)));
  return apply.succeeded(refund_json(refund), id, std::nullopt, 1);
}

// Uses the public refund_result_reader, so replays of this command and other callers of that
// reader decode refunds in the same way.
const CommandTraits& refund_traits() {
  static const CommandTraits traits{kPaymentsCreateRefund, events::outbox_type::kAggregateRefund, refund_result_reader()};
  return traits;
}

// This and the next three functions forward to readers of other areas. They give each one the
// plain two-argument form that is passed to into<> in the field lists below.
Result<payments::PaymentMethodType, JsonError> read_method(const Decoder& dec, const json::Value& v) {
  return payments::read_payment_method_json(dec, v);
}
Result<payments::RefundStatus, JsonError> read_refund_status(const Decoder& dec, const json::Value& v) {
  return payments::read_refund_status_json(dec, v);
}
Result<CurrencyCode, JsonError> read_currency(const Decoder& dec, const json::Value& v) {
  return currency_code_from_json(dec, v);
}
// Used for the currency of an incoming payment, while read_currency above serves stored refunds.
// The two go through different core readers, so they should not be swapped.
Result<CurrencyCode, JsonError> read_payload_currency(const Decoder& dec, const json::Value& v) {
  return payload_currency_code_from_json(dec, v);
}

}  // namespace

const ResultReader& refund_result_reader() {
  // Turns a stored refund into a Refund and back into JSON. Unlike the order reader it has no
  // branch for null: the value must decode as a refund.
  static const ResultReader reader = [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
    Refund refund;
    KR_TRY(read_refund(dec, v, refund));
    return refund_json(refund);
  };
  return reader;
}

// No field is marked Required, so a payload that lacks an amount or a method is not turned away by
// a Required field here. Whether the resulting payment is acceptable is decided later by
// validate_create_payment in the run function.
Status<JsonError> read_create_payment(const Decoder& dec, const json::Value& v, CreatePayment& out) {
  static const RecordShape shape{"struct CreatePayment"};
  constexpr Presence kOpt = Presence::OptionalDefaulted;
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "order_id", kOpt, out.order_id),
          into<read_uuid>(dec, "invoice_id", kOpt, out.invoice_id),
          into<read_uuid>(dec, "customer_id", kOpt, out.customer_id),
          into<read_method>(dec, "payment_method", Presence::Defaulted, out.payment_method),
          into<read_decimal>(dec, "amount", Presence::Defaulted, out.amount),
          into<read_payload_currency>(dec, "currency", kOpt, out.currency),
          into<read_text>(dec, "external_id", kOpt, out.external_id),
          into<read_text>(dec, "idempotency_key", kOpt, out.idempotency_key),
          into<read_text>(dec, "processor", kOpt, out.processor),
          into<read_card_brand>(dec, "card_brand", kOpt, out.card_brand),
          into<read_text>(dec, "card_last4", kOpt, out.card_last4),
          into<read_i32>(dec, "card_exp_month", kOpt, out.card_exp_month),
          into<read_i32>(dec, "card_exp_year", kOpt, out.card_exp_year),
          into<read_network>(dec, "blockchain_network", kOpt, out.blockchain_network),
          into<read_stablecoin>(dec, "stablecoin_type", kOpt, out.stablecoin_type),
          into<read_text>(dec, "from_wallet_address", kOpt, out.from_wallet_address),
          into<read_text>(dec, "to_wallet_address", kOpt, out.to_wallet_address),
          into<read_text>(dec, "token_address", kOpt, out.token_address),
          into<read_text>(dec, "billing_email", kOpt, out.billing_email),
          into<read_text>(dec, "billing_name", kOpt, out.billing_name),
          into<read_text>(dec, "billing_address", kOpt, out.billing_address),
          into<read_text>(dec, "description", kOpt, out.description),
          into<read_text>(dec, "metadata", kOpt, out.metadata),
      });
}

Status<JsonError> read_create_refund(const Decoder& dec, const json::Value& v, CreateRefund& out) {
  static const RecordShape shape{"struct CreateRefund"};
  constexpr Presence kOpt = Presence::OptionalDefaulted;
  // Reset first because payment_id is Defaulted: if the key is missing, the id is then nil and not
  // whatever the caller's struct held before.
  out.payment_id = Uuid::nil();
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "payment_id", Presence::Defaulted, out.payment_id),
                                 into<read_decimal>(dec, "amount", kOpt, out.amount),
                                 into<read_text>(dec, "reason", kOpt, out.reason),
                                 into<read_text>(dec, "external_id", kOpt, out.external_id),
                                 into<read_text>(dec, "idempotency_key", kOpt, out.idempotency_key),
                                 into<read_text>(dec, "notes", kOpt, out.notes),
                             });
}

// The form of a refund request that is judged. It is built twice per run, once with the envelope's
// key filled in and once as sent, so a new request field has to be added here to be part of
// either.
json::Value create_refund_payload_json(const CreateRefund& p) {
  json::Value out = json::Value::object();
  out.add("payment_id", uuid_json(p.payment_id));
  out.add("amount", opt_decimal_json(p.amount));
  out.add("reason", opt_text_json(p.reason));
  out.add("external_id", opt_text_json(p.external_id));
  out.add("idempotency_key", opt_text_json(p.idempotency_key));
  out.add("notes", opt_text_json(p.notes));
  return out;
}

// Used for fresh, held and replayed refunds alike. Its keys must stay in step with read_refund,
// which reads the same fourteen names back.
json::Value refund_json(const Refund& r) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(r.id));
  out.add("refund_number", text_json(r.refund_number));
  out.add("payment_id", uuid_json(r.payment_id));
  out.add("status", text_json(payments::refund_status_text(r.status)));
  out.add("amount", decimal_json(r.amount));
  out.add("currency", currency_code_to_json(r.currency));
  out.add("reason", opt_text_json(r.reason));
  out.add("external_id", opt_text_json(r.external_id));
  out.add("idempotency_key", opt_text_json(r.idempotency_key));
  out.add("failure_reason", opt_text_json(r.failure_reason));
  out.add("notes", opt_text_json(r.notes));
  out.add("refunded_at", opt_instant_json(r.refunded_at));
  out.add("created_at", instant_json(r.created_at));
  out.add("updated_at", instant_json(r.updated_at));
  return out;
}

// Mirrors refund_json: the fields written from optionals are Optional here and the rest are
// Required. Making a new field Required would stop receipts stored without it from being read
// back.
Status<JsonError> read_refund(const Decoder& dec, const json::Value& v, Refund& out) {
  static const RecordShape shape{"struct Refund"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "id", Presence::Required, out.id),
                                 into<read_text>(dec, "refund_number", Presence::Required, out.refund_number),
                                 into<read_uuid>(dec, "payment_id", Presence::Required, out.payment_id),
                                 into<read_refund_status>(dec, "status", Presence::Required, out.status),
                                 into<read_decimal>(dec, "amount", Presence::Required, out.amount),
                                 into<read_currency>(dec, "currency", Presence::Required, out.currency),
                                 into<read_text>(dec, "reason", Presence::Optional, out.reason),
                                 into<read_text>(dec, "external_id", Presence::Optional, out.external_id),
                                 into<read_text>(dec, "idempotency_key", Presence::Optional, out.idempotency_key),
                                 into<read_text>(dec, "failure_reason", Presence::Optional, out.failure_reason),
                                 into<read_text>(dec, "notes", Presence::Optional, out.notes),
                                 into<read_instant>(dec, "refunded_at", Presence::Optional, out.refunded_at),
                                 into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
                                 into<read_instant>(dec, "updated_at", Presence::Required, out.updated_at),
                             });
}

Result<ExecutionReceipt, CommerceError> run_payments_create_command(const KernelRunContext& context,
                                                                   const CommandEnvelope<CreatePayment>& envelope) {
  KR_TRY(check_kernel_contract(envelope));
  // A copy, because the key may be filled in below while the envelope stays as it was sent.
  CreatePayment payment = envelope.payload;
  // A payload may leave the key out or repeat the envelope's. With key "a" on the envelope, a
  // payload key of "b" is refused, while "a" or none goes on.
  if (payment.idempotency_key && *payment.idempotency_key != envelope.idempotency_key) {
    // Judged without the policy: the request names another key than its envelope.
    RunJudgement judgement{request_hash(envelope, payments::serialize_create_payment(payment)), Instant::now(),
                           std::nullopt,
                           KernelRejection{std::string(kKeyMismatchCode), std::string(kKeyMismatchMessage)},
                           std::nullopt};
    // There is no apply body to pass, since the judgement already carries a rejection.
    return run_governed_unit(context, envelope, payment_traits(), judgement, nullptr);
  }
  // From here on, a request that left the key out and one that repeated it have the same payload.
  // It also makes sure the payment is stored under the envelope's key, the one
  // apply_payments_create looks up.
  payment.idempotency_key = envelope.idempotency_key;
  // Receives both forms: the payload with the key filled in, then the payload exactly as sent.
  RunJudgement judgement = judge_command(context, envelope, payments::serialize_create_payment(payment),
                                         payments::serialize_create_payment(envelope.payload));
  judgement.rejection = shared_rejection(envelope, judgement, true, [&]() -> std::optional<KernelRejection> {
    // Validates the completed copy, which is also the one that gets applied. The message of the
    // first failure reported becomes the text of the rejection.
    auto valid = payments::validate_create_payment(payment);
    if (valid.ok()) return std::nullopt;
    return KernelRejection{"commerce.validation_failed", valid.error().message()};
  });
  return run_governed_unit(context, envelope, payment_traits(), judgement,
                           [&](GovernedApply& apply) { return apply_payments_create(apply, payment); });
}

Result<ExecutionReceipt, CommerceError> run_payments_create_refund_command(
    const KernelRunContext& context, const CommandEnvelope<CreateRefund>& envelope) {
  KR_TRY(check_kernel_contract(envelope));
  CreateRefund refund = envelope.payload;
  // Remembered as a flag, because a mismatch does not return early here: the request is still
  // judged, and the rejection is set afterwards.
  const bool key_mismatch = refund.idempotency_key && *refund.idempotency_key != envelope.idempotency_key;
  // On a mismatch the payload keeps its own key, so the judged request shows what was really sent.
  if (!key_mismatch) refund.idempotency_key = envelope.idempotency_key;
  RunJudgement judgement = judge_command(context, envelope, create_refund_payload_json(refund),
                                         create_refund_payload_json(envelope.payload));
  if (key_mismatch)
    judgement.rejection = KernelRejection{std::string(kKeyMismatchCode), std::string(kKeyMismatchMessage)};
  else
    judgement.rejection = shared_rejection(envelope, judgement, true, nullptr);
  return run_governed_unit(context, envelope, refund_traits(), judgement,
                           [&](GovernedApply& apply) { return apply_refund(apply, refund); });
}

}  // namespace kestrune::kernel
