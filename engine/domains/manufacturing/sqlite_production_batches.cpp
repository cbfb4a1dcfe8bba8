// The production batch repository over SQLite.
#include <algorithm>
#include <utility>

#include "engine/core/json.hpp"
#include "engine/domains/manufacturing/production_batch_repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::manufacturing {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Keeps production batches in one SQLite table, with the work orders of a batch as a JSON array of
// UUID texts in a single column. Rows become models through map_batch_row, whichever method reads
// them. Creating and updating write first and then return the row through select_batch inside the
// same write unit, so a batch that cannot be read back is not committed. Adding and removing work
// orders share rewrite_work_orders, which loads the list, lets the caller change it in memory and
// stores it whole.
constexpr std::string_view kRecord = "production_batch";

// Columns are found by name, so the "SELECT *" queries do not depend on the column order of the
// table. The first column that is missing or does not parse fails the row; no partly filled batch
// is returned.
Result<ProductionBatch, SqliteAccessError> map_batch_row(const Statement& row) {
  ProductionBatch b;
  KR_ASSIGN(std::string id, storage::text_column(row, "id"));
  KR_ASSIGN(b.id, storage::parse_uuid_sql(id, kRecord, "id"));
  KR_ASSIGN(b.name, storage::text_column(row, "name"));
  KR_ASSIGN(std::string status, storage::text_column(row, "status"));
  auto parsed = parse_production_batch_status(status);
  if (!parsed.ok())
    return Err(storage::enum_failure(kProductionBatchStatusTypePath, "production_batch", "status", status,
                                     parsed.error()));
  b.status = parsed.value();
  KR_ASSIGN(std::optional<std::string> vendor, storage::optional_text_column(row, "vendor_id"));
  KR_ASSIGN(b.vendor_id, storage::parse_optional_uuid_sql(vendor, kRecord, "vendor_id"));
  KR_ASSIGN(std::string ids, storage::text_column(row, "work_order_ids"));
  KR_ASSIGN(b.work_order_ids, storage::parse_uuid_list_json_sql(ids, kRecord, "work_order_ids"));
  KR_ASSIGN(b.notes, storage::optional_text_column(row, "notes"));
  KR_ASSIGN(std::optional<std::string> start, storage::optional_text_column(row, "scheduled_start"));
  KR_ASSIGN(b.scheduled_start, storage::parse_optional_datetime_sql(start, kRecord, "scheduled_start"));
  KR_ASSIGN(std::optional<std::string> end, storage::optional_text_column(row, "scheduled_end"));
  KR_ASSIGN(b.scheduled_end, storage::parse_optional_datetime_sql(end, kRecord, "scheduled_end"));
  KR_ASSIGN(std::string created_at, storage::text_column(row, "created_at"));
  KR_ASSIGN(b.created_at, storage::parse_datetime_sql(created_at, kRecord, "created_at"));
  KR_ASSIGN(std::string updated_at, storage::text_column(row, "updated_at"));
  KR_ASSIGN(b.updated_at, storage::parse_datetime_sql(updated_at, kRecord, "updated_at"));
  return b;
}

// The batch on the caller's connection; the no-row failure (NotFound once
// mapped) when there is none.
Result<ProductionBatch, SqliteAccessError> select_batch(Connection& connection, const std::string& id) {
  // The text is constant, so the prepared statement can be cached; this runs after every create,
  // update and work-order change.
  KR_ASSIGN(Statement s, connection.prepare_cached("SELECT * FROM production_batches WHERE id = ?"));
  s.bind_text(1, id);
  return storage::single_row<ProductionBatch>(s, map_batch_row);
}

storage::SqlParam optional_instant_param(const std::optional<Instant>& at) {
  if (at) return storage::SqlParam(at->to_rfc3339());
  return storage::SqlParam(nullptr);
}

// The stored work order list of a batch, changed by `change` and written
// back with a new updated_at, then the batch read back; one write unit.
template <typename Change>
Result<ProductionBatch, CommerceError> rewrite_work_orders(const storage::DbPool& pool, const Uuid& id,
                                                           Change&& change) {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool, [&](Connection& c) -> Result<ProductionBatch, SqliteAccessError> {
    // The list is read in the same write unit that replaces it, so the change is computed from the
    // list it overwrites and not from an older copy.
    std::vector<Uuid> ids;
    {
      // The inner block ends the life of the reading statement before the UPDATE on the same row
      // runs. An unknown id fails here with the no-row error, before anything is written.
      KR_ASSIGN(Statement s, c.prepare_cached("SELECT work_order_ids FROM production_batches WHERE id = ?"));
      s.bind_text(1, id_text);
      KR_ASSIGN(std::string stored, storage::single_row<std::string>(s, [](const Statement& row) {
                  return row.get_text(0);
                }));
      auto parsed = json::parse(stored);
      bool ok = parsed.ok() && parsed.value().is_array();
      // The message is prepared in advance and used only on failure. Malformed JSON gives the
      // parser's own message, an object such as {"a":1} gives this type message, and an array such
      // as ["x"] gets the element message set in the loop.
      std::string problem = parsed.ok() ? "invalid type: expected a sequence of UUID strings" : parsed.error().message();
      if (ok)
        for (const json::Value& element : parsed.value().as_array()) {
          std::optional<Uuid> one;
          if (element.is_string()) {
            auto uuid = Uuid::parse(element.as_string());
            if (uuid.ok()) one = uuid.value();
          }
          if (!one) {
            ok = false;
            problem = "invalid value: expected a UUID string";
            break;
          }
          // Ids are collected in stored order, repeated ones included. If a later element is bad,
          // the ids gathered so far are dropped with the early return.
          ids.push_back(*one);
        }
      // Returning before the change is applied leaves an unreadable list as it was stored, instead
      // of replacing it with the part that could be read.
      if (!ok) return Err(SqliteAccessError::boxed(CommerceError::database(problem)));
    }
    // The callback edits the list in place and returns nothing. The UPDATE follows even when the
    // list is unchanged, so updated_at is renewed in any case.
    change(ids);
    KR_TRY(storage::run_statement(c, "UPDATE production_batches SET work_order_ids = ?, updated_at = ? WHERE id = ?",
                                  {storage::SqlParam(storage::serialize_uuid_list_json(ids)), storage::SqlParam(now),
                                   storage::SqlParam(id_text)}));
    return select_batch(c, id_text);
  });
}

}  // namespace

Result<ProductionBatch, CommerceError> SqliteProductionBatchRepository::create(CreateProductionBatch input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  const std::string ids = storage::serialize_uuid_list_json(input.work_order_ids);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<ProductionBatch, SqliteAccessError> {
    // Ten columns take nine parameters, because the status is the literal 'planned' in the SQL and
    // the input has no field for it. The same time text is bound twice, so a new batch has equal
    // created_at and updated_at.
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO production_batches (id, name, status, vendor_id, work_order_ids, notes, scheduled_start, "
        "scheduled_end, created_at, updated_at)\n                 VALUES (?, ?, 'planned', ?, ?, ?, ?, ?, ?, ?)",
        {storage::SqlParam(id), storage::SqlParam(input.name), storage::optional_uuid_param(input.vendor_id),
         storage::SqlParam(ids), storage::optional_text_param(input.notes), optional_instant_param(input.scheduled_start),
         optional_instant_param(input.scheduled_end), storage::SqlParam(now), storage::SqlParam(now)}));
    return select_batch(c, id);
  });
}

Result<std::optional<ProductionBatch>, CommerceError> SqliteProductionBatchRepository::get(const Uuid& id) const {
  return storage::query_optional_row<ProductionBatch>(pool_, "SELECT * FROM production_batches WHERE id = ?",
                                                      {storage::SqlParam(id.to_string())}, map_batch_row);
}

Result<ProductionBatch, CommerceError> SqliteProductionBatchRepository::update(const Uuid& id,
                                                                               UpdateProductionBatch changes) const {
  const std::string id_text = id.to_string();
  // updated_at always opens the SET clause, so the statement is valid even when no field is given.
  // Values must be bound in the order of their placeholders: with a name and a status the
  // parameters are the time, the name, the status and, last, the id. A field that is absent is
  // left out and keeps its stored value.
  storage::StatementBuilder q("UPDATE production_batches SET updated_at = ?");
  q.bind(storage::SqlParam(Instant::now().to_rfc3339()));
  if (changes.name) q.set("name", *changes.name);
  if (changes.vendor_id) q.set("vendor_id", changes.vendor_id->to_string());
  if (changes.status) q.set("status", std::string(production_batch_status_text(*changes.status)));
  if (changes.notes) q.set("notes", *changes.notes);
  if (changes.scheduled_start) q.set("scheduled_start", changes.scheduled_start->to_rfc3339());
  if (changes.scheduled_end) q.set("scheduled_end", changes.scheduled_end->to_rfc3339());
  q.append(" WHERE id = ?");
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<ProductionBatch, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, q.sql(), q.params()));
    // An UPDATE with an unknown id matches no row and does not fail; it is this read that finds
    // nothing and turns the call into NotFound.
    return select_batch(c, id_text);
  });
}

Result<std::vector<ProductionBatch>, CommerceError> SqliteProductionBatchRepository::list(
    ProductionBatchFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM production_batches WHERE 1=1");
  // Both filters are optional and narrow the result together; with neither, the bare "WHERE 1=1"
  // lets every batch through.
  if (filter.status) q.equal("status", std::string(production_batch_status_text(*filter.status)));
  if (filter.vendor_id) q.equal("vendor_id", filter.vendor_id->to_string());
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<ProductionBatch>(pool_, q.sql(), q.params(), map_batch_row);
}

Status<CommerceError> SqliteProductionBatchRepository::delete_batch(const Uuid& id) const {
  return storage::execute_autocommit(pool_, "DELETE FROM production_batches WHERE id = ?",
                                     {storage::SqlParam(id.to_string())});
}

Result<ProductionBatch, CommerceError> SqliteProductionBatchRepository::add_work_orders(
    const Uuid& id, std::vector<Uuid> work_order_ids) const {
  return rewrite_work_orders(pool_, id, [&](std::vector<Uuid>& ids) {
    // The search runs over the list as it grows, which is what filters repeats within one call: a
    // stored [A] with B, A, B added becomes [A, B]. Repeats that were stored at creation are left
    // alone.
    for (const Uuid& added : work_order_ids)
      if (std::find(ids.begin(), ids.end(), added) == ids.end()) ids.push_back(added);
  });
}

Result<ProductionBatch, CommerceError> SqliteProductionBatchRepository::remove_work_order(
    const Uuid& id, const Uuid& work_order_id) const {
  return rewrite_work_orders(pool_, id, [&](std::vector<Uuid>& ids) {
    // std::remove only moves the kept ids to the front, in order, and erase then cuts off the
    // tail. Taking A out of [A, B, A, C] leaves [B, C].
    ids.erase(std::remove(ids.begin(), ids.end(), work_order_id), ids.end());
  });
}

}  // namespace kestrune::manufacturing
