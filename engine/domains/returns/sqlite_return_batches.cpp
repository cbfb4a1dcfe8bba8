// SQLite returns: the batch operations, item by item and all-or-nothing.
#include <utility>

#include "engine/domains/returns/repository.hpp"
#include "engine/domains/returns/return_writes.hpp"
#include "engine/domains/returns/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::returns {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParams;

// "?, ?, ..." for the ids, and the ids as their texts.
std::string placeholders(const std::vector<Uuid>& ids, SqlParams& params) {
  // Appends one parameter per id, in order and with duplicates kept, so the count matches the "?"
  // marks. `params` has to be empty on entry, or the values would shift against the marks.
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  return storage::placeholders(ids.size());
}

std::optional<std::string> id_key(const Uuid& id) { return id.to_string(); }

}  // namespace

Result<BatchResult<Return>, CommerceError> SqliteReturnRepository::create_batch(
    std::vector<CreateReturn> requests) const {
  // Each request goes through create() by itself, so a failing one does not undo those stored
  // before it.
  return run_batch_items(std::move(requests), [&](CreateReturn&& request) { return create(std::move(request)); });
}

Result<std::vector<Return>, CommerceError> SqliteReturnRepository::create_batch_atomic(
    std::vector<CreateReturn> requests) const {
  // Checked before a connection is taken, so a batch of refused size never reaches the pool.
  KR_TRY(check_batch_size(requests.size()));
  if (requests.empty()) return std::vector<Return>();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto created = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<std::vector<Return>, SqliteAccessError> {
        std::vector<Return> out;
        out.reserve(requests.size());
        for (const CreateReturn& request : requests) {
          // Requests run in order on one transaction, so a later request with the same idempotency
          // key meets the row an earlier one has just written. Only the record is kept; whether it
          // was new or replayed is not reported to the caller.
          KR_ASSIGN(CreateReturnOutcome outcome, create_return_in_transaction(c, request));
          out.push_back(std::move(outcome.record));
        }
        return out;
      });
  // Errors leave the transaction as SqliteAccessError, domain failures included, and are turned
  // into the CommerceError of the public interface here.
  if (!created.ok()) return Err(storage::map_sqlite_error(std::move(created).error()));
  return std::move(created).value();
}

Result<BatchResult<Return>, CommerceError> SqliteReturnRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateReturn>> updates) const {
  return run_batch_items(
      std::move(updates),
      [&](std::pair<Uuid, UpdateReturn>&& entry) { return update(entry.first, std::move(entry.second)); },
      [](const std::pair<Uuid, UpdateReturn>& entry) { return id_key(entry.first); });
}

Result<std::vector<Return>, CommerceError> SqliteReturnRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdateReturn>> updates) const {
  KR_TRY(check_batch_size(updates.size()));
  if (updates.empty()) return std::vector<Return>();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The results are read inside the transaction: a committed batch never
  // reports a failure of a later read.
  auto updated = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<std::vector<Return>, SqliteAccessError> {
        std::vector<Return> out;
        out.reserve(updates.size());
        for (const auto& [id, changes] : updates) {
          // The time is taken per entry, so updated_at can differ within one batch. Entries apply
          // in list order, and a second entry for the same id works on the row the first one left.
          KR_ASSIGN(Return record, update_return_in_transaction(c, id, changes, Instant::now()));
          out.push_back(std::move(record));
        }
        return out;
      });
  if (!updated.ok()) return Err(storage::map_sqlite_error(std::move(updated).error()));
  return std::move(updated).value();
}

// Each id gets its own connection and transaction: a return and its lines go together, while a
// failure on one id leaves the deletions of the others in place.
Result<BatchResult<Uuid>, CommerceError> SqliteReturnRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
        const std::string text = id.to_string();
        auto done = storage::run_immediate_transaction(*connection, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
          // Lines go first, so no line ever refers to a return that is already gone.
          KR_TRY(storage::run_statement(c, "DELETE FROM return_items WHERE return_id = ?", {storage::SqlParam(text)}));
          KR_TRY(storage::run_statement(c, "DELETE FROM returns WHERE id = ?", {storage::SqlParam(text)}));
          return Unit{};
        });
        if (!done.ok()) return Err(storage::map_sqlite_error(std::move(done).error()));
        return id;
      },
      [](const Uuid& id) { return id_key(id); });
}

Status<CommerceError> SqliteReturnRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  SqlParams params;
  // The same list and parameters serve both deletes; two ids give "?, ?" with two values bound in
  // each statement.
  const std::string list = placeholders(ids, params);
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto done = storage::run_immediate_transaction(*connection, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, "DELETE FROM return_items WHERE return_id IN (" + list + ")", params));
    KR_TRY(storage::run_statement(c, "DELETE FROM returns WHERE id IN (" + list + ")", params));
    return Unit{};
  });
  if (!done.ok()) return Err(storage::map_sqlite_error(std::move(done).error()));
  return Unit{};
}

// The result follows the rows found, not the request: an unknown id is left out, a repeated id
// yields one return, and the order is not that of `ids`. Asking for three ids of which one is
// unknown gives two returns.
Result<std::vector<Return>, CommerceError> SqliteReturnRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<Return>();
  SqlParams params;
  const std::string sql = "SELECT * FROM returns WHERE id IN (" + placeholders(ids, params) + ")";
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Return>, SqliteAccessError> {
    KR_ASSIGN(storage::Statement select, c.prepare(sql));
    storage::bind_params(select, params);
    KR_ASSIGN(std::vector<Return> rows, storage::collect_rows<Return>(select, map_return_row));
    // The lines are loaded by the ids of the rows found, in one further query on the same
    // connection, instead of one query per return.
    std::vector<std::string> found;
    found.reserve(rows.size());
    for (const Return& r : rows) found.push_back(r.id.to_string());
    KR_ASSIGN(auto items, load_items_for_returns(c, found));
    attach_items(rows, items);
    return rows;
  });
}

}  // namespace kestrune::returns
