// SQLite payment batches: item by item (each item on its own, every outcome
// reported) and all or nothing (one plain immediate transaction on one
// connection, without the busy retry).
#include <string>

#include "engine/domains/payments/payment_writes.hpp"
#include "engine/domains/payments/repository.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

namespace {

// Used by delete_batch alone, which tells a deleted payment from a missing one by the number of
// rows this statement affects.
constexpr std::string_view kDeletePayment = "DELETE FROM payments WHERE id = ?";

// Gives run_batch_items the id of an item as text. The update and delete batches pass it;
// create_batch passes no key function, since its payments get their ids only while being created.
std::optional<std::string> id_key(const Uuid& id) { return id.to_string(); }

// Runs `body` in one immediate transaction on one pooled connection.
template <typename F>
auto all_or_nothing(const storage::DbPool& pool, F&& body)
    -> Result<storage::detail::BodyValue<F>, CommerceError> {
  // A failure to get a connection returns here, already a CommerceError, before any transaction
  // has begun.
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  // The body fails with SqliteAccessError, either from storage or as a core error wrapped by
  // boxed(); mapped() turns both into the CommerceError that callers see.
  return mapped(storage::run_immediate_transaction(*connection, std::forward<F>(body)));
}

// Turns a missing row into a boxed NotFound, so that KR_ASSIGN in a transaction body ends the
// whole body. It reads on the caller's connection and therefore sees writes that transaction has
// not yet committed.
Result<Payment, SqliteAccessError> require_payment(Connection& c, const std::string& id) {
  KR_ASSIGN(std::optional<Payment> payment, read_payment(c, id));
  if (!payment) return boxed(CommerceError::not_found());
  return std::move(*payment);
}

}  // namespace

Result<BatchResult<Payment>, CommerceError> SqlitePaymentRepository::create_batch(
    std::vector<CreatePayment> inputs) const {
  // Each input is moved into create(), so a batch item follows the same path as a single payment.
  return run_batch_items(std::move(inputs), [&](CreatePayment&& input) { return create(std::move(input)); });
}

Result<std::vector<Payment>, CommerceError> SqlitePaymentRepository::create_batch_atomic(
    std::vector<CreatePayment> inputs) const {
  // The size check and the empty case both come before a connection is taken, so neither outcome
  // touches the pool.
  KR_TRY(check_batch_size(inputs.size()));
  if (inputs.empty()) return std::vector<Payment>();
  return all_or_nothing(pool_, [&](Connection& c) -> Result<std::vector<Payment>, SqliteAccessError> {
    std::vector<Payment> created;
    created.reserve(inputs.size());
    for (const CreatePayment& input : inputs) {
      // Validation runs item by item inside the transaction. If the third input is invalid, the
      // first two have already been inserted, and the returned error makes the whole batch fail,
      // not just that item.
      auto valid = validate_create_payment(input);
      if (!valid.ok()) return boxed(std::move(valid).error());
      // Drawn once per input and then used for the row, the event and the returned record, so that
      // the three agree.
      const NewPayment drawn = draw_new_payment(input);
      if (input.order_id) {
        // This must come before the insert, and it gets no payment id because the row does not
        // exist yet. Running on the transaction's connection lets it see rows that earlier items
        // of this batch inserted for the same order.
        KR_TRY(ensure_payment_within_order_total(c, input.order_id->to_string(), std::nullopt,
                                                 input.amount, UnknownOrder::Pass));
      }
      KR_TRY(insert_payment(c, input, drawn));
      // The event is written on the same connection as its payment, so the two are committed
      // together or not at all.
      KR_TRY(events::insert_kernel_outbox_event(c, drawn.event));
      created.push_back(assemble_new_payment(input, drawn));
    }
    return created;
  });
}

Result<BatchResult<Payment>, CommerceError> SqlitePaymentRepository::update_batch(
    std::vector<std::pair<Uuid, UpdatePayment>> updates) const {
  using Item = std::pair<Uuid, UpdatePayment>;
  // Only the changes are moved out of the pair. The id is passed without a move, so the key
  // function can still read it afterwards.
  return run_batch_items(
      std::move(updates), [&](Item&& item) { return update(item.first, std::move(item.second)); },
      [](const Item& item) { return id_key(item.first); });
}

Result<std::vector<Payment>, CommerceError> SqlitePaymentRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdatePayment>> updates) const {
  KR_TRY(check_batch_size(updates.size()));
  if (updates.empty()) return std::vector<Payment>();
  return all_or_nothing(pool_, [&](Connection& c) -> Result<std::vector<Payment>, SqliteAccessError> {
    std::vector<Payment> updated;
    updated.reserve(updates.size());
    for (const auto& [id, changes] : updates) {
      // Taken per item, so payments of one batch can carry slightly different update times.
      const Instant now = Instant::now();
      const std::string id_text = id.to_string();
      // An unknown id fails the whole batch here. An id listed twice is updated twice in list
      // order, the second pass starting from the result of the first, and it appears twice in the
      // returned list.
      KR_ASSIGN(Payment current, require_payment(c, id_text));
      KR_TRY(write_payment_update(c, current, changes, now));
      // Read again after the write, so the caller gets the row as stored and not a copy patched in
      // memory.
      KR_ASSIGN(Payment after, require_payment(c, id_text));
      updated.push_back(std::move(after));
    }
    return updated;
  });
}

Result<BatchResult<Uuid>, CommerceError> SqlitePaymentRepository::delete_batch(
    std::vector<Uuid> ids) const {
  // Every item takes its own connection; a pool time-out is that item's
  // failure, so the outcome of the items already deleted is still reported.
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
        auto statement = connection->prepare_cached(kDeletePayment);
        if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
        statement->bind_text(1, id.to_string());
        // The affected-row count decides the outcome. For the ids A, A the first item deletes the
        // row and succeeds, while the second affects 0 rows and is reported as NotFound.
        KR_ASSIGN(std::int64_t deleted, mapped(statement->execute()));
        if (deleted == 0) return Err(CommerceError::not_found());
        return id;
      },
      [](const Uuid& id) { return id_key(id); });
}

Status<CommerceError> SqlitePaymentRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  SqlParams params;
  params.reserve(ids.size());
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  // One placeholder per id, so three ids need three bound values. Both statements use the same
  // list and the same params, which keeps the counts equal.
  const std::string list = placeholders(ids.size());
  const std::string delete_refunds = "DELETE FROM refunds WHERE payment_id IN (" + list + ")";
  const std::string delete_payments = "DELETE FROM payments WHERE id IN (" + list + ")";
  // Refunds go first, so that no refund is left pointing at a deleted payment. The row counts are
  // not looked at: unlike in delete_batch, an unknown id is passed over and the call still
  // succeeds.
  KR_TRY(all_or_nothing(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement refunds, c.prepare(delete_refunds));
    bind_params(refunds, params);
    KR_TRY(refunds.execute());
    KR_ASSIGN(Statement payments, c.prepare(delete_payments));
    bind_params(payments, params);
    KR_TRY(payments.execute());
    return Unit{};
  }));
  return Unit{};
}

Result<std::vector<Payment>, CommerceError> SqlitePaymentRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<Payment>();
  SqlParams params;
  params.reserve(ids.size());
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // Rows come back in no promised order, and there is one per stored payment, not one per id.
  // Asking for A, B, A when B does not exist yields a single payment, so callers must match
  // results by id and not by position.
  auto statement = connection->prepare("SELECT * FROM payments WHERE id IN (" + placeholders(ids.size()) + ")");
  if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
  bind_params(*statement, params);
  return mapped(collect_rows<Payment>(*statement, map_payment_row));
}

}  // namespace kestrune::payments
