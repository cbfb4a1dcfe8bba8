// SQLite payments: create, the three lookups, update, lists and count.
#include <string>

#include "engine/domains/payments/payment_writes.hpp"
#include "engine/domains/payments/repository.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

namespace {

// Creates payments in one write unit, which covers the idempotency lookup, the order check, the
// row, its outbox event and the read-back. An update is looser: a read, an UPDATE and a second
// read, each on its own pooled connection. Single-row lookups answer a missing row with an empty
// optional, while update turns the same absence into not_found. Lists and the count build their
// SQL from the same filter conditions. SQLite errors are mapped to CommerceError before they reach
// the caller.
constexpr std::string_view kSelectById = "SELECT * FROM payments WHERE id = ?";
constexpr std::string_view kSelectByNumber = "SELECT * FROM payments WHERE payment_number = ?";
constexpr std::string_view kSelectByExternalId = "SELECT * FROM payments WHERE external_id = ?";

// One payment by a one-parameter lookup, on a pooled connection outside any
// transaction; none when there is no row.
Result<std::optional<Payment>, CommerceError> lookup(const storage::DbPool& pool,
                                                     std::string_view sql, std::string_view value) {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  auto statement = connection->prepare_cached(sql);
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  auto payment = query_payment_row(*statement, value);
  if (payment.ok()) return std::optional<Payment>(std::move(payment).value());
  // query_payment_row reports a missing row as an error of its own kind; only that kind becomes an
  // empty optional, so callers can tell absence from a failed read.
  if (payment.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Payment>();
  return Err(storage::map_sqlite_error(std::move(payment).error()));
}

// The filter's conditions, in their fixed order, with their parameters.
void append_filter(storage::StatementBuilder& q, const PaymentFilter& filter) {
  // Both callers start from WHERE 1=1, so a filter with no field set still gives a valid
  // statement. limit and offset are not handled here: list pages with them, count ignores them.
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.invoice_id) q.equal("invoice_id", filter.invoice_id->to_string());
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.status) q.equal("status", std::string(payment_status_text(*filter.status)));
}

}  // namespace

Result<Payment, CommerceError> SqlitePaymentRepository::create(CreatePayment input) const {
  KR_TRY(validate_create_payment(input));
  // Drawn once, before the unit, so that a second run of the lambda writes the same row and event.
  const NewPayment drawn = draw_new_payment(input);
  const std::string id = drawn.id.to_string();
  // The row is read back inside the unit, on its connection: it is the row
  // the commit makes visible, without a second connection from the pool.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Payment, SqliteAccessError> {
    if (input.idempotency_key) {
      // The key is looked up before the order check so that a repeated request gets its stored
      // payment back, rather than being measured against an order that may already include it. The
      // same key with a different request is refused.
      KR_ASSIGN(std::optional<Payment> stored, read_payment_by_key(c, *input.idempotency_key));
      if (stored) {
        if (!same_payment_request(*stored, input)) return boxed(idempotency_key_reused());
        return std::move(*stored);
      }
    }
    if (input.order_id) {
      KR_TRY(ensure_payment_within_order_total(c, input.order_id->to_string(), std::nullopt,
                                               input.amount, UnknownOrder::Pass));
    }
    KR_TRY(insert_payment(c, input, drawn));
    // Row and event share the unit, so neither is committed without the other.
    KR_TRY(events::insert_kernel_outbox_event(c, drawn.event));
    return read_one<Payment>(c, kSelectById, id, map_payment_row);
  });
}

Result<std::optional<Payment>, CommerceError> SqlitePaymentRepository::get(const Uuid& id) const {
  return lookup(pool_, kSelectById, id.to_string());
}

Result<std::optional<Payment>, CommerceError> SqlitePaymentRepository::get_by_number(
    const std::string& number) const {
  return lookup(pool_, kSelectByNumber, number);
}

Result<std::optional<Payment>, CommerceError> SqlitePaymentRepository::get_by_external_id(
    const std::string& external_id) const {
  return lookup(pool_, kSelectByExternalId, external_id);
}

Result<Payment, CommerceError> SqlitePaymentRepository::update(const Uuid& id,
                                                               UpdatePayment changes) const {
  const std::string id_text = id.to_string();
  // Gives write_payment_update the row that the changes apply to, and settles an unknown id before
  // anything is written.
  KR_ASSIGN(std::optional<Payment> current, lookup(pool_, kSelectById, id_text));
  if (!current) return Err(CommerceError::not_found());
  const Instant now = Instant::now();
  {
    // One autocommit statement after the unlocked read: last writer wins.
    KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
    KR_TRY(mapped(write_payment_update(*connection, *current, changes, now)));
  }
  // The block above has ended and released its connection before this read borrows one, so update
  // does not hold two at once. The row may have gone in between, hence the second not_found.
  KR_ASSIGN(std::optional<Payment> updated, lookup(pool_, kSelectById, id_text));
  if (!updated) return Err(CommerceError::not_found());
  return std::move(*updated);
}

Result<std::vector<Payment>, CommerceError> SqlitePaymentRepository::list(PaymentFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM payments WHERE 1=1");
  append_filter(q, filter);
  q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
  return storage::query_rows<Payment>(pool_, q.sql(), q.params(), map_payment_row);
}

Result<std::vector<Payment>, CommerceError> SqlitePaymentRepository::list_for_order(
    const Uuid& order_id) const {
  PaymentFilter filter;
  filter.order_id = order_id;
  return list(std::move(filter));
}

Result<std::vector<Payment>, CommerceError> SqlitePaymentRepository::list_for_customer(
    const Uuid& customer_id) const {
  PaymentFilter filter;
  filter.customer_id = customer_id;
  return list(std::move(filter));
}

Result<Payment, CommerceError> SqlitePaymentRepository::mark_processing(const Uuid& id) const {
  UpdatePayment changes;
  // Only the status is set; the rest is update's work, including not_found for an unknown id.
  changes.status = PaymentTransactionStatus::Processing;
  return update(id, std::move(changes));
}

Result<std::int64_t, CommerceError> SqlitePaymentRepository::count(PaymentFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM payments WHERE 1=1");
  append_filter(q, filter);
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto statement = connection->prepare_cached(q.sql());
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  bind_params(*statement, q.params());
  KR_ASSIGN(bool has_row, mapped(statement->step()));
  // COUNT(*) without GROUP BY yields one row even when nothing matches, so an empty table gives a
  // count of 0 and does not end up here.
  if (!has_row) return Err(CommerceError::not_found());
  return mapped(statement->get_i64(0));
}

}  // namespace kestrune::payments
