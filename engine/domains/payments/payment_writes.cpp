// Recording new payments and their outbox rows.
#include "engine/domains/payments/payment_writes.hpp"

#include "engine/core/json_write.hpp"
#include "engine/domains/payments/rows.hpp"

namespace kestrune::payments {

namespace {

// The 24 columns are filled by position from the list in insert_payment, so a column added or
// moved here needs the same change there. The wallet and chain inputs have no place in it.
constexpr std::string_view kInsertPayment =
    "INSERT INTO payments (id, payment_number, order_id, invoice_id, customer_id, status, "
    "payment_method, amount, currency, amount_refunded, external_id, idempotency_key, processor, "
    "card_brand, card_last4, card_exp_month, card_exp_year, billing_email, billing_name, "
    "billing_address, description, metadata, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr std::string_view kCompletePayment =
    "UPDATE payments SET status = ?, paid_at = ?, updated_at = ? WHERE id = ?";

// Every listed column is written on each update. Keeping an old value therefore means binding it
// again, which write_payment_update does.
constexpr std::string_view kUpdatePayment =
    "UPDATE payments SET status = ?, external_id = ?, failure_reason = ?, failure_code = ?, "
    "metadata = ?, updated_at = ? WHERE id = ?";

// An absent id is stored as SQL NULL, not as an empty text.
SqlParam optional_uuid_param(const std::optional<Uuid>& id) {
  if (id) return SqlParam(id->to_string());
  return SqlParam(nullptr);
}

// The elements of an initializer list are const, so each value is copied into the object, in the
// order listed.
json::Value object_of(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Value v = json::Value::object();
  for (const auto& [key, value] : members) v.set(std::string(key), value);
  return v;
}

}  // namespace

// Fixes everything that is generated for a payment, its id, time, number and event, before any row
// is written. insert_payment and assemble_new_payment both take the result, so the stored row and
// the record handed back agree. It does not validate the input.
NewPayment draw_new_payment(const CreatePayment& input) {
  NewPayment drawn;
  drawn.id = Uuid::new_v4();
  drawn.now = Instant::now();
  drawn.number = generate_payment_document_number("PAY");
  const std::string id = drawn.id.to_string();
  drawn.event = events::KernelOutboxEvent::make(events::outbox_type::kPaymentsCreated,
                                                events::outbox_type::kAggregatePayment, id,
                                                json::Value::object(), input.idempotency_key);
  // The payload is filled after the event is made with an empty object. The order_id member is
  // present even for a payment without an order, and the currency is the defaulted one, so USD
  // appears when the input names none.
  drawn.event.payload = object_of({
      {"payment_id", json::Value(id)},
      {"payment_number", json::Value(drawn.number)},
      {"order_id", input.order_id ? json::Value(input.order_id->to_string()) : json::Value()},
      {"amount", events::outbox_decimal(input.amount)},
      {"currency", json::Value(input.currency_or_default().to_string())},
      {"status", json::Value(payment_status_text(PaymentTransactionStatus::Pending))},
  });
  return drawn;
}

// Writes the row with the values drawn earlier and generates nothing itself. A failed statement,
// such as one breaking a constraint, is returned to the caller, whose write unit decides what
// happens to the rest.
Status<storage::SqliteAccessError> insert_payment(storage::Connection& connection,
                                                  const CreatePayment& input,
                                                  const NewPayment& drawn) {
  const std::string now = drawn.now.to_rfc3339();
  // The order must follow the columns of kInsertPayment exactly, since nothing ties a value to its
  // column by name. Status and refunded amount are fixed at pending and 0, whatever the input
  // holds, and both timestamps share one text, so a new row has equal created_at and updated_at.
  SqlParams params{
      drawn.id.to_string(),
      drawn.number,
      optional_uuid_param(input.order_id),
      optional_uuid_param(input.invoice_id),
      optional_uuid_param(input.customer_id),
      std::string(payment_status_text(PaymentTransactionStatus::Pending)),
      std::string(payment_method_text(input.payment_method)),
      input.amount.to_string(),
      input.currency_or_default().to_string(),
      std::string("0"),
      optional_text_param(input.external_id),
      optional_text_param(input.idempotency_key),
      optional_text_param(input.processor),
      input.card_brand ? SqlParam(std::string(card_brand_text(*input.card_brand))) : SqlParam(nullptr),
      optional_text_param(input.card_last4),
      optional_i32_param(input.card_exp_month),
      optional_i32_param(input.card_exp_year),
      optional_text_param(input.billing_email),
      optional_text_param(input.billing_name),
      optional_text_param(input.billing_address),
      optional_text_param(input.description),
      optional_text_param(input.metadata),
      now,
      now,
  };
  KR_ASSIGN(storage::Statement insert, connection.prepare_cached(kInsertPayment));
  bind_params(insert, params);
  KR_TRY(insert.execute());
  return Unit{};
}

// Sets the status without looking at the old one, so whether the payment may be completed is for
// the caller to settle first. The one time given becomes both paid_at and updated_at.
Status<storage::SqliteAccessError> write_payment_completed(storage::Connection& connection,
                                                           std::string_view payment_id, std::string_view now) {
  KR_ASSIGN(storage::Statement update, connection.prepare_cached(kCompletePayment));
  update.bind_text(1, payment_status_text(PaymentTransactionStatus::Completed))
      .bind_text(2, now)
      .bind_text(3, now)
      .bind_text(4, payment_id);
  KR_TRY(update.execute());
  return Unit{};
}

// Builds the record from the input and the drawn values instead of reading the row back. A change
// to what insert_payment stores has to be mirrored here, or the returned record would differ from
// a later read.
Payment assemble_new_payment(const CreatePayment& input, const NewPayment& drawn) {
  Payment p;
  p.id = drawn.id;
  p.payment_number = drawn.number;
  p.order_id = input.order_id;
  p.invoice_id = input.invoice_id;
  p.customer_id = input.customer_id;
  p.status = PaymentTransactionStatus::Pending;
  p.payment_method = input.payment_method;
  p.amount = input.amount;
  p.currency = input.currency_or_default();
  p.amount_refunded = Decimal::zero();
  p.external_id = input.external_id;
  p.idempotency_key = input.idempotency_key;
  p.processor = input.processor;
  p.card_brand = input.card_brand;
  p.card_last4 = input.card_last4;
  p.card_exp_month = input.card_exp_month;
  p.card_exp_year = input.card_exp_year;
  // These five fields are echoed from the input but are not in the insert, so the same payment
  // read from storage has them absent.
  p.blockchain_network = input.blockchain_network;
  p.stablecoin_type = input.stablecoin_type;
  p.from_wallet_address = input.from_wallet_address;
  p.to_wallet_address = input.to_wallet_address;
  p.token_address = input.token_address;
  p.billing_email = input.billing_email;
  p.billing_name = input.billing_name;
  p.billing_address = input.billing_address;
  p.description = input.description;
  p.metadata = input.metadata;
  p.version = 1;
  p.created_at = drawn.now;
  p.updated_at = drawn.now;
  return p;
}

// Builds the event only; writing it is left to the caller. The status is always pending, so this
// fits a refund that has just been created and not one that has moved on.
PaymentOutboxEvent refund_created_event(const Uuid& refund_id, const std::string& refund_number,
                                        const Uuid& payment_id, const Decimal& amount,
                                        const CurrencyCode& currency,
                                        const std::optional<std::string>& idempotency_key) {
  PaymentOutboxEvent event = events::KernelOutboxEvent::make(
      events::outbox_type::kPaymentsRefundCreated, events::outbox_type::kAggregateRefund,
      refund_id.to_string(), json::Value::object(), idempotency_key);
  // The refund_id member is taken from the event itself, which is why the event has to be made
  // before its payload.
  event.payload = object_of({
      {"amount", events::outbox_decimal(amount)},
      {"currency", json::Value(currency.to_string())},
      {"payment_id", json::Value(payment_id.to_string())},
      {"refund_id", json::Value(event.aggregate_id)},
      {"refund_number", json::Value(refund_number)},
      {"status", json::Value(refund_status_text(RefundStatus::Pending))},
  });
  return event;
}

// Merges the changes over `current` and writes the result. Since untouched columns are rewritten
// from `current`, it should be read in the same write unit; with an older copy, a change made in
// between would be overwritten. An absent field cannot clear a column, while a present empty text
// replaces the stored one.
Status<storage::SqliteAccessError> write_payment_update(storage::Connection& connection,
                                                        const Payment& current,
                                                        const UpdatePayment& changes,
                                                        const Instant& now) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kUpdatePayment));
  statement.bind_text(1, payment_status_text(changes.status.value_or(current.status)))
      .bind_optional_text(2, changes.external_id ? changes.external_id : current.external_id)
      .bind_optional_text(3, changes.failure_reason ? changes.failure_reason : current.failure_reason)
      .bind_optional_text(4, changes.failure_code ? changes.failure_code : current.failure_code)
      .bind_optional_text(5, changes.metadata ? changes.metadata : current.metadata)
      .bind_text(6, now.to_rfc3339())
      .bind_text(7, current.id.to_string());
  KR_TRY(statement.execute());
  return Unit{};
}

// Two absent order ids count as equal, and an input without a currency is compared as USD. Other
// fields, such as the payment method or the description, do not make it a different request.
bool same_payment_request(const Payment& stored, const CreatePayment& input) {
  // An amount is only the same money in the same currency: 25 EUR under a
  // key that holds 25 USD is another request.
  return stored.order_id == input.order_id && stored.amount == input.amount &&
         stored.currency == input.currency_or_default();
}

// A request without an amount matches whatever amount was stored, because the remainder it stood
// for has since changed. If a full refund of 100 was recorded, the remainder at the repeat is 0,
// yet it is the same request. With an amount, a stored 40 matches 40 but not 30.
bool same_refund_request(const Refund& stored, const CreateRefund& input) {
  if (stored.payment_id != input.payment_id) return false;
  return !input.amount || *input.amount == stored.amount;
}

}  // namespace kestrune::payments
