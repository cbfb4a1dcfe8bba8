// SQLite payment completion, failure and cancellation.
#include <string>

#include "engine/domains/payments/payment_writes.hpp"
#include "engine/domains/payments/repository.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

namespace {

// complete() reads these columns by position, order_id at 0 and amount at 1, so their order here
// must not change alone.
constexpr std::string_view kSelectOrderAndAmount = "SELECT order_id, amount FROM payments WHERE id = ?";
constexpr std::string_view kFailPayment =
    "UPDATE payments SET status = ?, failure_reason = ?, failure_code = ?, updated_at = ? WHERE id = ?";

}  // namespace

Result<Payment, CommerceError> SqlitePaymentRepository::complete(const Uuid& id) const {
  const std::string id_text = id.to_string();
  // Taken once outside the write unit, so the body would stamp the same time if it were run again.
  const std::string now = Instant::now().to_rfc3339();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectOrderAndAmount));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool found, select.step());
    if (!found) return boxed(CommerceError::not_found());
    KR_ASSIGN(std::optional<std::string> order_id, select.get_optional_text(0));
    // A payment without an order has no total to be held against, so its amount is not even
    // parsed.
    if (order_id) {
      KR_ASSIGN(std::string amount_text, select.get_text(1));
      KR_ASSIGN(Decimal amount, storage::parse_decimal_sql(amount_text, "payment", "amount"));
      // Both values are already held in local variables, so the select can be ended before other
      // statements run on this connection.
      select.reset();
      // The payment is already stored, so its own id goes along with the amount; a payment still
      // to be inserted passes none.
      KR_TRY(ensure_payment_within_order_total(c, *order_id, std::string_view(id_text), amount,
                                               UnknownOrder::Pass));
    }
    return write_payment_completed(c, id_text, now);
  }));
  // Read after the unit has ended, so a payment deleted in between is reported as NotFound
  // although its completion was written.
  KR_ASSIGN(std::optional<Payment> completed, get(id));
  if (!completed) return Err(CommerceError::not_found());
  return std::move(*completed);
}

Result<Payment, CommerceError> SqlitePaymentRepository::mark_failed(
    const Uuid& id, const std::string& reason, const std::optional<std::string>& code) const {
  const std::string now = Instant::now().to_rfc3339();
  {
    // The enclosing block gives this connection up before get() below needs one, so the call does
    // not hold two at once.
    KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
    auto statement = connection->prepare_cached(kFailPayment);
    if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
    statement->bind_text(1, payment_status_text(PaymentTransactionStatus::Failed))
        .bind_text(2, reason)
        .bind_optional_text(3, code)
        .bind_text(4, now)
        .bind_text(5, id.to_string());
    // An unknown id updates no row and is no error here; the read that follows turns it into
    // NotFound.
    KR_TRY(mapped(statement->execute()));
  }
  KR_ASSIGN(std::optional<Payment> failed, get(id));
  if (!failed) return Err(CommerceError::not_found());
  return std::move(*failed);
}

Result<Payment, CommerceError> SqlitePaymentRepository::cancel(const Uuid& id) const {
  UpdatePayment changes;
  changes.status = PaymentTransactionStatus::Cancelled;
  // Cancelling is an ordinary update that sets nothing but the status, so it follows the same path
  // and fails in the same ways as update().
  return update(id, std::move(changes));
}

}  // namespace kestrune::payments
