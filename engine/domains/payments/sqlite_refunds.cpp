// SQLite refunds: creation within the refundable remainder, lookups,
// completion into the payment's refunded total, and failure.
#include <string>

#include "engine/domains/payments/payment_writes.hpp"
#include "engine/domains/payments/repository.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

namespace {

// A refund's money is counted in two stages. create_refund stores the refund as pending after
// checking its amount against what the payment has left, with refunds still in flight included,
// and leaves the payment row untouched. complete_refund later marks it completed and adds its
// amount to the payment's amount_refunded, in one write unit so that the two cannot disagree.
// fail_refund needs a single guarded UPDATE, since a refund that was not completed has not been
// added to that total.
constexpr std::string_view kSelectRefund = "SELECT * FROM refunds WHERE id = ?";
constexpr std::string_view kSelectRefunds =
    "SELECT * FROM refunds WHERE payment_id = ? ORDER BY created_at DESC";
// Completed refunds are left out because amount_refunded already holds them; failed and cancelled
// ones no longer claim any money.
constexpr std::string_view kSelectInFlight =
    "SELECT amount FROM refunds WHERE payment_id = ? AND status IN ('pending', 'processing')";
constexpr std::string_view kInsertRefund =
    "INSERT INTO refunds (id, refund_number, payment_id, status, amount, currency, reason, "
    "external_id, idempotency_key, notes, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectRefundStatus = "SELECT status FROM refunds WHERE id = ?";
constexpr std::string_view kCompleteRefund =
    "UPDATE refunds SET status = ?, refunded_at = ?, updated_at = ? WHERE id = ?";
// Read by position in complete_refund: column 0 is amount_refunded, column 1 is amount.
constexpr std::string_view kSelectPaymentTotals =
    "SELECT amount_refunded, amount FROM payments WHERE id = ?";
constexpr std::string_view kUpdatePaymentRefunded =
    "UPDATE payments SET amount_refunded = ?, status = ?, updated_at = ? WHERE id = ?";
// The status test sits in the UPDATE itself, so a refund completed or cancelled in the meantime is
// not overwritten; the changed-row count tells fail_refund whether it matched.
constexpr std::string_view kFailRefund =
    "UPDATE refunds SET status = ?, failure_reason = ?, updated_at = ? WHERE id = ? "
    "AND status IN ('pending', 'processing')";

Result<std::optional<Refund>, CommerceError> lookup_refund(const storage::DbPool& pool,
                                                           std::string_view sql,
                                                           std::string_view value) {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  auto statement = connection->prepare_cached(sql);
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  auto refund = query_refund_row(*statement, value);
  if (refund.ok()) return std::optional<Refund>(std::move(refund).value());
  if (refund.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Refund>();
  return Err(storage::map_sqlite_error(std::move(refund).error()));
}

// A sum that Decimal cannot hold becomes a validation error, which ends the calling write unit
// before a wrong total is compared or stored.
Result<Decimal, SqliteAccessError> add_exact(const Decimal& a, const Decimal& b) {
  auto sum = a.checked_add(b);
  if (!sum.ok()) return boxed(CommerceError::validation(sum.error()));
  return sum.value();
}

}  // namespace

Result<Refund, CommerceError> SqlitePaymentRepository::create_refund(CreateRefund input) const {
  const Uuid refund_id = Uuid::new_v4();
  const std::string refund_id_text = refund_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  const std::string number = generate_payment_document_number("REF");
  const std::string payment_id = input.payment_id.to_string();
  // The event carries the amount and currency decided inside the unit; its
  // own id and instant are drawn here so that a retry writes the same row.
  const PaymentOutboxEvent event_template =
      refund_created_event(refund_id, number, input.payment_id, Decimal::zero(), CurrencyCode(),
                           input.idempotency_key);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Refund, SqliteAccessError> {
    // Looked up under the unit's write lock: a caller racing another with
    // the same key gets the refund stored by the first, not a refund of its
    // own counted against the refundable balance.
    if (input.idempotency_key) {
      KR_ASSIGN(std::optional<Refund> stored, read_refund_by_key(c, *input.idempotency_key));
      if (stored) {
        if (!same_refund_request(*stored, input)) return boxed(idempotency_key_reused());
        return std::move(*stored);
      }
    }
    // The payment is read in the unit that inserts the refund, so its currency and refunded total
    // cannot change between the check and the insert.
    KR_ASSIGN(std::optional<Payment> payment, read_payment(c, payment_id));
    if (!payment) return boxed(CommerceError::not_found());
    // The validator fails with a CommerceError while the lambda's error type is SqliteAccessError,
    // so the error is boxed to pass through the unit.
    auto valid = validate_create_refund(input, payment->currency);
    if (!valid.ok()) return boxed(std::move(valid).error());

    KR_ASSIGN(Statement in_flight, c.prepare_cached(kSelectInFlight));
    in_flight.bind_text(1, payment_id);
    Decimal pending;
    // Adds up the refunds in flight. get_text_view points into the current row, so the text is
    // parsed before the next step moves on.
    for (;;) {
      KR_ASSIGN(bool has_row, in_flight.step());
      if (!has_row) break;
      KR_ASSIGN(std::string_view text, in_flight.get_text_view(0));
      KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(text, "refund", "amount"));
      KR_ASSIGN(pending, add_exact(pending, amount));
    }
    // A scratch copy for the check only: with 100 paid, 30 refunded and 20 in flight it shows 50
    // as refunded, so the check sees 50 left. The stored amount_refunded stays at 30 until
    // complete_refund.
    Payment counted = *payment;
    KR_ASSIGN(counted.amount_refunded, add_exact(payment->amount_refunded, pending));
    auto amount = check_refund_amount(counted, input.amount);
    if (!amount.ok()) return boxed(std::move(amount).error());

    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertRefund));
    // The amount is the one returned by check_refund_amount, not input.amount, and the currency is
    // the payment's; the event below repeats both.
    insert.bind_text(1, refund_id_text)
        .bind_text(2, number)
        .bind_text(3, payment_id)
        .bind_text(4, refund_status_text(RefundStatus::Pending))
        .bind_text(5, amount.value().to_string())
        .bind_text(6, payment->currency.view())
        .bind_optional_text(7, input.reason)
        .bind_optional_text(8, input.external_id)
        .bind_optional_text(9, input.idempotency_key)
        .bind_optional_text(10, input.notes)
        .bind_text(11, now)
        .bind_text(12, now);
    KR_TRY(insert.execute());

    // Works on a copy because the lambda may run again and must find the template unchanged.
    PaymentOutboxEvent event = event_template;
    event.payload.set("amount", events::outbox_decimal(amount.value()));
    event.payload.set("currency", json::Value(payment->currency.to_string()));
    KR_TRY(events::insert_kernel_outbox_event(c, event));
    return read_one<Refund>(c, kSelectRefund, refund_id_text, map_refund_row);
  });
}

Result<std::optional<Refund>, CommerceError> SqlitePaymentRepository::get_refund(const Uuid& id) const {
  return lookup_refund(pool_, kSelectRefund, id.to_string());
}

Result<std::vector<Refund>, CommerceError> SqlitePaymentRepository::get_refunds(
    const Uuid& payment_id) const {
  // The payment itself is not looked up, so an unknown payment and one without refunds are
  // answered alike.
  return storage::query_rows<Refund>(pool_, kSelectRefunds, {payment_id.to_string()}, map_refund_row);
}

Result<Refund, CommerceError> SqlitePaymentRepository::complete_refund(const Uuid& id) const {
  // This read supplies the payment id and the refund's amount. Its status is not relied on, as
  // another call could change it before the unit begins; the unit reads it afresh.
  KR_ASSIGN(std::optional<Refund> refund, get_refund(id));
  if (!refund) return Err(CommerceError::not_found());
  const std::string id_text = id.to_string();
  const std::string payment_id = refund->payment_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectRefundStatus));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool found, select.step());
    if (!found) return boxed(CommerceError::not_found());
    // get_text fills an owning string, so the value outlives the reset, which ends the SELECT
    // before the unit updates the same table.
    KR_ASSIGN(std::string status_text, select.get_text(0));
    select.reset();
    KR_ASSIGN(RefundStatus status, read_refund_status_column(status_text));
    if (status == RefundStatus::Failed || status == RefundStatus::Cancelled) {
      return boxed(CommerceError::validation("Cannot complete a " +
                                             std::string(refund_status_text(status)) + " refund"));
    }
    // A repeated completion succeeds without writing, so the amount is not added to the payment
    // twice.
    if (status == RefundStatus::Completed) return Unit{};

    KR_ASSIGN(Statement update, c.prepare_cached(kCompleteRefund));
    update.bind_text(1, refund_status_text(RefundStatus::Completed))
        .bind_text(2, now)
        .bind_text(3, now)
        .bind_text(4, id_text);
    KR_TRY(update.execute());

    KR_ASSIGN(Statement totals, c.prepare_cached(kSelectPaymentTotals));
    totals.bind_text(1, payment_id);
    KR_ASSIGN(bool has_payment, totals.step());
    // An error from here on also undoes the refund's status change above, because both belong to
    // the unit.
    if (!has_payment) return boxed(CommerceError::not_found());
    KR_ASSIGN(std::string refunded_text, totals.get_text(0));
    KR_ASSIGN(std::string amount_text, totals.get_text(1));
    totals.reset();
    KR_ASSIGN(Decimal refunded, storage::parse_decimal_sql(refunded_text, "payment", "amount_refunded"));
    KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(amount_text, "payment", "amount"));
    KR_ASSIGN(Decimal new_total, add_exact(refunded, refund->amount));
    // With a payment of 100 and 30 already refunded, completing 20 gives 50, which is below 100,
    // so PartiallyRefunded; a later 50 brings the total to 100 and Refunded.
    const PaymentTransactionStatus new_status = new_total < amount
                                                    ? PaymentTransactionStatus::PartiallyRefunded
                                                    : PaymentTransactionStatus::Refunded;
    KR_ASSIGN(Statement payment_update, c.prepare_cached(kUpdatePaymentRefunded));
    payment_update.bind_text(1, new_total.to_string())
        .bind_text(2, payment_status_text(new_status))
        .bind_text(3, now)
        .bind_text(4, payment_id);
    KR_TRY(payment_update.execute());
    return Unit{};
  }));
  KR_ASSIGN(std::optional<Refund> completed, get_refund(id));
  if (!completed) return Err(CommerceError::not_found());
  return std::move(*completed);
}

Result<Refund, CommerceError> SqlitePaymentRepository::fail_refund(const Uuid& id,
                                                                   const std::string& reason) const {
  const std::string now = Instant::now().to_rfc3339();
  // Ends up 0 when the refund is unknown or no longer pending or processing; the read after the
  // UPDATE tells these cases apart.
  std::int64_t changed = 0;
  {
    KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
    auto statement = connection->prepare_cached(kFailRefund);
    if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
    statement->bind_text(1, refund_status_text(RefundStatus::Failed))
        .bind_text(2, reason)
        .bind_text(3, now)
        .bind_text(4, id.to_string());
    KR_ASSIGN(changed, mapped(statement->execute()));
  }
  KR_ASSIGN(std::optional<Refund> refund, get_refund(id));
  if (!refund) return Err(CommerceError::not_found());
  // Failing an already failed refund succeeds but keeps its first reason, as the guarded UPDATE
  // matched nothing. Other unmatched statuses are refused.
  if (changed > 0 || refund->status == RefundStatus::Failed) return std::move(*refund);
  return Err(CommerceError::validation("Cannot fail a " + std::string(refund_status_text(refund->status)) +
                                       " refund"));
}

}  // namespace kestrune::payments
