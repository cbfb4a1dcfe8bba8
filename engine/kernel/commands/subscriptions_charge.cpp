// subscriptions.charge: payload and result forms and the apply body.
#include "engine/kernel/commands/subscriptions_charge.hpp"

#include <optional>
#include <string>
#include <utility>

#include "engine/core/json_write.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/domains/payments/json_forms.hpp"
#include "engine/domains/payments/model.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/domains/subscriptions/rows.hpp"
#include "engine/kernel/commands/payments_create.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;

namespace {

using json::Presence;
using json::RecordShape;
using payments::Payment;
using storage::SqliteAccessError;
using storage::Statement;
using subscriptions::BillingCycle;
using subscriptions::BillingCycleStatus;
using subscriptions::SubscriptionStatus;

// Aggregate type handed to the run through the command traits; the aggregate id that goes with it
// is the billing cycle's id, not the payment's.
constexpr std::string_view kAggregateType = "billing_cycle";
constexpr std::string_view kChargeRequested = "subscriptions.charge_requested.v1";

// Used twice by the charge: first to judge the cycle, then after the update to fetch its new state
// for the result. A missing row is an empty optional, which the first use turns into a rejection
// and the second into an error.
Result<std::optional<BillingCycle>, SqliteAccessError> read_cycle(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached("SELECT * FROM billing_cycles WHERE id = ?"));
  s.bind_text(1, id.to_string());
  auto has_row = s.step();
  if (!has_row.ok()) {
    s.reset();
    return Err(std::move(has_row).error());
  }
  if (!has_row.value()) {
    s.reset();
    return std::optional<BillingCycle>{};
  }
  // The row is mapped before the reset, since a statement's column values are gone once it is
  // reset. The error, if there is one, is returned only after the reset, so the cached statement
  // is not left in the middle of a read.
  auto cycle = subscriptions::map_billing_cycle_row(s);
  s.reset();
  if (!cycle.ok()) return Err(std::move(cycle).error());
  return std::optional<BillingCycle>(std::move(cycle).value());
}

// The three subscription columns the charge needs: the status for the chargeable test, the
// customer for the payment row, and the trial end for the free-period test.
struct SubscriptionFacts {
  SubscriptionStatus status = SubscriptionStatus::Active;
  Uuid customer_id;
  std::optional<Instant> trial_ends_at;
};

// Unlike a missing cycle, a missing subscription is the no-row error and not an empty value: the
// id comes from a stored cycle, not from the command's sender.
Result<SubscriptionFacts, SqliteAccessError> read_subscription(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(
                             "SELECT status, customer_id, trial_ends_at FROM subscriptions WHERE id = ?"));
  s.bind_text(1, id.to_string());
  // The early returns hidden in KR_ASSIGN leave only this lambda, so the reset after the call runs
  // whether the read succeeds, finds no row or fails to parse a column. Inlining the body would
  // skip the reset on those failures.
  auto read = [&]() -> Result<SubscriptionFacts, SqliteAccessError> {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return Err(SqliteAccessError::no_row());
    SubscriptionFacts facts;
    KR_ASSIGN(std::string status, s.get_text(0));
    KR_ASSIGN(facts.status, subscriptions::parse_subscription_status_column(status));
    KR_ASSIGN(std::string customer, s.get_text(1));
    KR_ASSIGN(facts.customer_id, storage::parse_uuid_sql(customer, "subscription", "customer_id"));
    KR_ASSIGN(facts.trial_ends_at, storage::optional_instant_at(s, 2, "subscription", "trial_ends_at"));
    return facts;
  };
  auto facts = read();
  s.reset();
  return facts;
}

// Three conditions must hold together: the cycle is scheduled or failed, the subscription is
// active or past due, and the retry time, if set, has come. With next_retry_at at 10:00:00, a run
// at 09:59:59 is refused and one at exactly 10:00:00 is accepted. A cycle without a retry time
// passes the last condition at any time. The statuses accepted for the cycle must stay the same as
// those in the guard of the UPDATE in apply_charge.
bool chargeable(const BillingCycle& cycle, SubscriptionStatus subscription, const Instant& now) {
  const bool cycle_open = cycle.status == BillingCycleStatus::Scheduled || cycle.status == BillingCycleStatus::Failed;
  const bool subscription_live = subscription == SubscriptionStatus::Active || subscription == SubscriptionStatus::PastDue;
  const bool due = !cycle.next_retry_at || *cycle.next_retry_at <= now;
  return cycle_open && subscription_live && due;
}

// Fetches the payment just inserted, so that the result shows the stored row. The reset comes
// before the return on success and failure alike.
Result<Payment, SqliteAccessError> read_payment_back(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached("SELECT * FROM payments WHERE id = ?"));
  auto payment = payments::query_payment_row(s, id.to_string());
  s.reset();
  return payment;
}

// Runs in three stages: judge the stored rows, stop if this is a preview, then write. Business
// refusals return through apply.reject before anything has been written; failures after the first
// write return an error instead. The now argument is the run's start time, used both for the retry
// test and for the stored timestamps.
Result<ExecutionReceipt, SqliteAccessError> apply_charge(GovernedApply& apply, const ChargeSubscription& payload,
                                                         const Instant& now) {
  storage::Connection& connection = apply.connection();
  KR_ASSIGN(std::optional<BillingCycle> found, read_cycle(connection, payload.billing_cycle_id));
  if (!found)
    return apply.reject("commerce.subscription.billing_cycle_not_found", "billing cycle does not exist");
  const BillingCycle cycle = std::move(*found);
  const std::string cycle_id = cycle.id.to_string();
  KR_ASSIGN(SubscriptionFacts subscription, read_subscription(connection, cycle.subscription_id));
  // Set before the status, trial and amount checks, so a refusal from any of them comes after the
  // run knows which cycle it concerns. A cycle that was not found leaves it unset.
  apply.set_aggregate_id(cycle_id);
  if (!chargeable(cycle, subscription.status, now))
    return apply.reject("commerce.subscription.billing_cycle_not_chargeable",
                        "billing cycle in " + std::string(subscriptions::billing_cycle_status_text(cycle.status)) +
                            " for " + std::string(subscriptions::subscription_status_text(subscription.status)) +
                            " subscription is not chargeable now");
  // The trial's days are free whatever the subscription's status has become
  // since: a pause and resume makes a trial subscription "active" at once,
  // and its first cycle, which covers the trial, would otherwise be charged.
  if (subscription.trial_ends_at && cycle.period_end <= *subscription.trial_ends_at)
    return apply.reject("commerce.subscription.billing_cycle_not_chargeable",
                        "billing cycle " + std::to_string(cycle.cycle_number) +
                            " covers the subscription's trial, which ends at " +
                            subscription.trial_ends_at->to_rfc3339() + ", and is not chargeable");
  // The comparison is strict, so a total of zero is refused along with negative ones.
  if (!(cycle.total > Decimal()))
    return apply.reject("commerce.subscription.non_positive_charge",
                        "billing cycle total must be positive before collection");

  // The inserted payment has null order_id and invoice_id, so this metadata and the description
  // are what tie the payment row to its cycle and subscription.
  json::Value metadata = json::Value::object();
  metadata.add("billing_cycle_id", text_json(cycle_id));
  metadata.add("subscription_id", text_json(cycle.subscription_id.to_string()));
  // The request is built in the form the payments area validates, and the INSERT below takes its
  // key, description and metadata from it. Those are optionals dereferenced without a test, so the
  // assignments here must stay ahead of the uses.
  payments::CreatePayment request;
  request.customer_id = subscription.customer_id;
  request.payment_method = payload.payment_method;
  request.amount = cycle.total;
  request.currency = cycle.currency;
  // The command's own key becomes the payment's key; the lookup for an existing holder and the
  // inserted row both use it.
  request.idempotency_key = apply.envelope().idempotency_key;
  request.processor = payload.processor;
  request.description = "Subscription " + cycle.subscription_id.to_string() + " billing cycle " +
                        std::to_string(cycle.cycle_number);
  std::string metadata_text;
  json::write_compact_sorted(metadata_text, metadata);
  request.metadata = std::move(metadata_text);
  // A validation failure is a rejection, not an error. It keeps the code carried by the validation
  // error where there is one, with the charge's own code as the fallback.
  auto valid = payments::validate_create_payment(request);
  if (!valid.ok())
    return apply.reject(commerce_error_code(valid.error(), "commerce.subscription.charge_validation_failed"),
                        valid.error().message());
  // The charge's payment carries the command's key: one the payments area
  // already holds (a payment made outside the kernel, or by another
  // principal's command) is the area's conflict, not a failed insert.
  KR_ASSIGN(std::optional<Payment> held, payments::read_payment_by_key(connection, *request.idempotency_key));
  if (held) return apply.reject(std::string(kPaymentKeyHeldCode), payments::idempotency_key_reused().message());
  // Placed after the last check and before the first write: a preview can be refused for the same
  // reasons as a real run, yet creates no payment, leaves the cycle alone and writes no outbox
  // row.
  if (apply.preview()) return apply.previewed();

  const Uuid payment_id = Uuid::new_v4();
  // One text serves the payment's created_at and updated_at and the cycle's updated_at, so the
  // three agree exactly.
  const std::string at = now.to_rfc3339();
  {
    // Literals in the VALUES list take no bind position, so column order and bind numbers drift
    // apart: amount is the eighth column but the fifth bind, because order_id, invoice_id and
    // status are written as literals before it. Turning a literal into a placeholder shifts the
    // number of each later bind.
    KR_ASSIGN(Statement s,
              connection.prepare_cached(
                  "INSERT INTO payments (id, payment_number, order_id, invoice_id, customer_id, status, "
                  "payment_method, amount, currency, amount_refunded, external_id, idempotency_key, processor, "
                  "card_brand, card_last4, card_exp_month, card_exp_year, billing_email, billing_name, "
                  "billing_address, description, metadata, created_at, updated_at) VALUES (?, ?, NULL, NULL, ?, "
                  "'pending', ?, ?, ?, '0', NULL, ?, ?, NULL, NULL, NULL, NULL, NULL, NULL, NULL, ?, ?, ?, ?)"));
    s.bind_text(1, payment_id.to_string())
        .bind_text(2, payments::generate_payment_document_number("PAY"))
        .bind_text(3, subscription.customer_id.to_string())
        .bind_text(4, payments::payment_method_text(payload.payment_method))
        .bind_text(5, cycle.total.to_string())
        .bind_text(6, cycle.currency.view())
        .bind_text(7, *request.idempotency_key)
        .bind_optional_text(8, payload.processor)
        .bind_text(9, *request.description)
        .bind_text(10, *request.metadata)
        .bind_text(11, at)
        .bind_text(12, at);
    KR_TRY(s.execute());
  }
  {
    // The status test in the WHERE clause repeats the cycle check at write time, so a cycle that
    // has left scheduled or failed is not marked again. The payment must be inserted first because
    // its id is stored here. Clearing failure_reason drops the text of an earlier failed attempt.
    KR_ASSIGN(Statement s, connection.prepare_cached(
                               "UPDATE billing_cycles SET status = 'processing', payment_id = ?, "
                               "failure_reason = NULL, updated_at = ? WHERE id = ? AND status IN ('scheduled', 'failed')"));
    s.bind_text(1, payment_id.to_string()).bind_text(2, at).bind_text(3, cycle_id);
    // No changed row means the guard did not match. The payment has already been inserted by then,
    // so this is returned as a conflict error and not as a rejection.
    KR_ASSIGN(std::int64_t changed, s.execute());
    if (changed == 0)
      return Err(SqliteAccessError::boxed(CommerceError::conflict("billing cycle was modified concurrently")));
  }
  // Both rows are read again because the cycle held in memory still has its old status and payment
  // id. The result therefore reports what the database holds, including values such as the
  // generated payment number.
  KR_ASSIGN(Payment payment, read_payment_back(connection, payment_id));
  KR_ASSIGN(std::optional<BillingCycle> after, read_cycle(connection, cycle.id));
  if (!after) return Err(SqliteAccessError::no_row());

  // The amount and currency come from the cycle as first read, which the update does not alter.
  // The status is spelled out because the status in that copy is still the one from before the
  // update.
  json::Value event = json::Value::object();
  event.add("billing_cycle_id", text_json(cycle_id));
  event.add("subscription_id", text_json(cycle.subscription_id.to_string()));
  event.add("payment_id", text_json(payment_id.to_string()));
  event.add("amount", decimal_json(cycle.total));
  event.add("currency", text_json(cycle.currency.view()));
  event.add("payment_method", text_json(payments::payment_method_text(payload.payment_method)));
  event.add("processor", opt_text_json(payload.processor));
  event.add("status", text_json("processing"));
  // The event row is written after both updates have succeeded, so a lost race on the cycle
  // returns before any charge request is recorded.
  KR_TRY(apply.write_outbox(kChargeRequested, cycle_id, std::move(event)));
  return apply.succeeded(subscription_charge_json(*after, payment), cycle_id, std::nullopt, std::nullopt);
}

// These three small functions give the domain readers the decoder-and-value signature that the
// field lists pass to into. This one ignores the decoder, since the cycle's own deserializer takes
// only the value.
Result<BillingCycle, JsonError> read_cycle_json(const Decoder&, const json::Value& v) {
  return BillingCycle::deserialize(v);
}
Result<Payment, JsonError> read_payment_json(const Decoder& dec, const json::Value& v) {
  return payments::deserialize_payment(dec, v);
}
Result<payments::PaymentMethodType, JsonError> read_method(const Decoder& dec, const json::Value& v) {
  return payments::read_payment_method_json(dec, v);
}

}  // namespace

json::Value subscription_charge_json(const BillingCycle& cycle, const Payment& payment) {
  json::Value out = json::Value::object();
  out.add("billing_cycle", cycle.to_json());
  out.add("payment", payments::serialize_payment(payment));
  return out;
}

// Decodes a stored result into typed records and writes it out again through
// subscription_charge_json, so a replayed result has the same form as a fresh one and a malformed
// one fails to decode. The reader is a function static, so the returned reference stays valid for
// later calls.
const ResultReader& subscription_charge_result_reader() {
  static const ResultReader reader = [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
    static const RecordShape shape{"struct SubscriptionCharge"};
    BillingCycle cycle;
    Payment payment;
    KR_TRY(json::decode_struct(dec, v, shape,
                               {
                                   into(dec, "billing_cycle", Presence::Required, cycle, read_cycle_json),
                                   into(dec, "payment", Presence::Required, payment, read_payment_json),
                               }));
    return subscription_charge_json(cycle, payment);
  };
  return reader;
}

// The payment method is required, so the CreditCard default in the struct never stands in for a
// method the sender left out. Only processor may be absent.
Status<JsonError> read_charge_subscription(const Decoder& dec, const json::Value& v, ChargeSubscription& out) {
  static const RecordShape shape{"struct ChargeSubscription"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "billing_cycle_id", Presence::Required, out.billing_cycle_id),
                                 into(dec, "payment_method", Presence::Required, out.payment_method, read_method),
                                 into<read_text>(dec, "processor", Presence::Optional, out.processor),
                             });
}

// Rebuilds the payload from the typed command, and this form is what judge_command receives.
// Changing a field name or its text form here changes what the run is judged on, not just how it
// looks.
json::Value charge_subscription_json(const ChargeSubscription& payload) {
  json::Value out = json::Value::object();
  out.add("billing_cycle_id", uuid_json(payload.billing_cycle_id));
  out.add("payment_method", text_json(payments::payment_method_json(payload.payment_method)));
  out.add("processor", opt_text_json(payload.processor));
  return out;
}

// A contract failure returns an error at once, before the command is judged. After that, refusals
// are recorded in the judgement and passed on to run_governed_unit, which is called even when a
// rejection is set. The command type is tested first, so a mismatch skips the shared and payload
// checks.
Result<ExecutionReceipt, CommerceError> run_subscriptions_charge_command(
    const KernelRunContext& context, const CommandEnvelope<ChargeSubscription>& envelope) {
  static const CommandTraits traits{kSubscriptionsCharge, kAggregateType, subscription_charge_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const ChargeSubscription& payload = envelope.payload;
  const json::Value payload_json = charge_subscription_json(payload);
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  if (envelope.command_type != kSubscriptionsCharge)
    judgement.rejection =
        KernelRejection{"kernel.command_type_mismatch", "expected subscriptions.charge command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      // These checks need only the envelope, not the database. An absent processor is accepted,
      // while one that is present but blank is refused. An expected version is refused outright,
      // so a sender cannot believe it was compared with something.
      if (payload.billing_cycle_id.is_nil())
        return KernelRejection{"commerce.subscription.validation_failed", "billing_cycle_id is required"};
      if (payload.processor && is_blank(*payload.processor))
        return KernelRejection{"commerce.subscription.validation_failed", "processor cannot be blank"};
      if (envelope.expected_version)
        return KernelRejection{"kernel.expected_version_not_applicable",
                               "billing cycles do not expose an aggregate version"};
      return std::nullopt;
    });
  // The apply body takes the run's start as its clock, which keeps the retry test and the stored
  // times tied to one instant.
  const Instant started_at = judgement.started_at;
  return run_governed_unit(context, envelope, traits, judgement, [&](GovernedApply& apply) {
    return apply_charge(apply, payload, started_at);
  });
}

}  // namespace kestrune::kernel
