// SQLite warranty batches: item by item through the single operations, or
// all-or-nothing in one "BEGIN IMMEDIATE" transaction (no busy retry), and
// the read of many warranties by id. Deleting a warranty voids it.
#include <string>
#include <utility>

#include "engine/domains/warranties/repository.hpp"
#include "engine/domains/warranties/warranty_rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warranties {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;

// Key function handed to run_batch_items by update_batch and delete_batch, whose items carry an id
// from the start. create_batch passes none.
std::optional<std::string> id_key(const Uuid& id) { return id.to_string(); }

using storage::placeholders;

}  // namespace

// Each input goes through create and so has its own transaction. An input that fails does not undo
// those stored before it.
Result<BatchResult<Warranty>, CommerceError> SqliteWarrantyRepository::create_batch(
    std::vector<CreateWarranty> inputs) const {
  return run_batch_items(std::move(inputs), [&](CreateWarranty&& input) { return create(std::move(input)); });
}

Result<std::vector<Warranty>, CommerceError> SqliteWarrantyRepository::create_batch_atomic(
    std::vector<CreateWarranty> inputs) const {
  KR_TRY(check_batch_size(inputs.size()));
  // An empty batch succeeds here without opening a transaction.
  if (inputs.empty()) return std::vector<Warranty>();
  return in_transaction(pool_, [&](Connection& tx) -> Result<std::vector<Warranty>, SqliteAccessError> {
    std::vector<Warranty> created;
    created.reserve(inputs.size());
    for (CreateWarranty& input : inputs) {
      // Preparation happens inside the loop, so a bad third input is found after two rows were
      // inserted. Returning the error from the transaction body is what takes those two back.
      auto prepared = prepare_warranty(std::move(input));
      if (!prepared.ok()) return Err(boxed(std::move(prepared).error()));
      KR_TRY(insert_warranty(tx, *prepared));
      // The result holds the prepared values in input order. Unlike create, no row is read again.
      created.push_back(std::move(prepared).value());
    }
    return created;
  });
}

Result<BatchResult<Warranty>, CommerceError> SqliteWarrantyRepository::update_batch(
    std::vector<WarrantyUpdateEntry> updates) const {
  return run_batch_items(
      std::move(updates),
      [&](WarrantyUpdateEntry&& entry) { return update(entry.first, std::move(entry.second)); },
      [](const WarrantyUpdateEntry& entry) { return id_key(entry.first); });
}

Result<std::vector<Warranty>, CommerceError> SqliteWarrantyRepository::update_batch_atomic(
    std::vector<WarrantyUpdateEntry> updates) const {
  KR_TRY(check_batch_size(updates.size()));
  if (updates.empty()) return std::vector<Warranty>();
  return in_transaction(pool_, [&](Connection& tx) -> Result<std::vector<Warranty>, SqliteAccessError> {
    std::vector<Warranty> updated;
    updated.reserve(updates.size());
    // Updates run in the given order on one connection, so an id listed twice has its second
    // update applied on top of the first, and the result has an entry for each. The first failure
    // ends the loop and undoes the earlier updates.
    for (const auto& [id, update] : updates) {
      KR_ASSIGN(Warranty w, update_warranty_on(tx, id, update, Instant::now()));
      updated.push_back(std::move(w));
    }
    return updated;
  });
}

// Each id goes through void_warranty with its status rules, so an expired or already voided
// warranty is a failed item here, while delete_batch_atomic voids it without asking.
Result<BatchResult<Uuid>, CommerceError> SqliteWarrantyRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        KR_TRY(void_warranty(id));
        return id;
      },
      id_key);
}

Status<CommerceError> SqliteWarrantyRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  // Every listed warranty is voided whatever its status; unknown ids match
  // no row.
  SqlParams params{SqlParam(std::string("voided")), SqlParam(Instant::now().to_rfc3339())};
  // The two fixed values come first, matching SET before WHERE in the statement, and the ids
  // follow: three ids make five parameters. Changing the order of the columns means changing this
  // order too.
  params.reserve(ids.size() + 2);
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  const std::string sql =
      "UPDATE warranties SET status = ?, updated_at = ? WHERE id IN (" + placeholders(ids.size()) + ")";
  return in_transaction(pool_, [&](Connection& tx) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(storage::Statement s, tx.prepare(sql));
    storage::bind_params(s, params);
    // The number of changed rows is not looked at, which is why unknown ids cause no error. An id
    // listed twice still matches its row once.
    KR_TRY(s.execute());
    return Unit{};
  });
}

// The result need not line up with the ids. Unknown ids are left out, a repeated id gives one row,
// and the query sets no order, so callers must match the warranties by their id and not by
// position.
Result<std::vector<Warranty>, CommerceError> SqliteWarrantyRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<Warranty>();
  SqlParams params;
  params.reserve(ids.size());
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  const std::string sql = "SELECT * FROM warranties WHERE id IN (" + placeholders(ids.size()) + ")";
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Warranty>, SqliteAccessError> {
    // Prepared outside the statement cache: the text differs with every
    // batch size.
    KR_ASSIGN(storage::Statement s, c.prepare(sql));
    storage::bind_params(s, params);
    return storage::collect_rows<Warranty>(s, map_warranty_row);
  });
}

}  // namespace kestrune::warranties
