// SQLite work-order batches: item by item through the single operations, or
// all or nothing in one transaction; and the read of many by id.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/work_orders/repository.hpp"
#include "engine/domains/work_orders/rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::work_orders {

namespace {

using storage::Connection;
using storage::PooledConnection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// The six columns fill stored[0] to stored[5] in update_batch_atomic and go back in the same order
// as the first six parameters of kUpdateStored. Reordering one statement alone would write values
// into the wrong columns.
constexpr std::string_view kSelectStored =
    "SELECT status, priority, assigned_to, work_center_id, scheduled_start, scheduled_end\n"
    "                     FROM manufacturing_work_orders WHERE id = ?";
// Nine parameters: the six stored values, notes, updated_at and the id. COALESCE keeps the present
// notes when NULL is bound, which is why notes are not read beforehand, and also means that an
// update cannot set them back to NULL.
constexpr std::string_view kUpdateStored =
    "UPDATE manufacturing_work_orders SET status = ?, priority = ?, assigned_to = ?,\n"
    "                 work_center_id = ?, scheduled_start = ?, scheduled_end = ?, notes = COALESCE(?, notes), "
    "updated_at = ? WHERE id = ?";

using storage::placeholders;

// One atomic batch on a pooled connection: "BEGIN IMMEDIATE", `body`,
// "COMMIT", rolled back on failure; failures mapped by map_sqlite_error.
template <typename F>
auto run_atomic(const storage::DbPool& pool, F&& body) -> Result<storage::detail::BodyValue<F>, CommerceError> {
  // The connection is held until this function returns, so the whole batch runs on it.
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool));
  // BEGIN IMMEDIATE takes SQLite's write lock at the start, so no other connection can write
  // between the reads and writes of a body. Only a failure returned by the body undoes its work,
  // so a body must pass on every error it meets.
  auto result = storage::run_immediate_transaction(*connection, std::forward<F>(body));
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

}  // namespace

Result<BatchResult<WorkOrder>, CommerceError> SqliteWorkOrderRepository::create_batch(
    std::vector<CreateWorkOrder> items) const {
  // New orders have no id yet, so no id function is passed, unlike in update_batch and
  // delete_batch.
  return run_batch_items(std::move(items), [&](CreateWorkOrder&& item) { return create(std::move(item)); });
}

Result<std::vector<WorkOrder>, CommerceError> SqliteWorkOrderRepository::create_batch_atomic(
    std::vector<CreateWorkOrder> items) const {
  // The size is checked before a connection is taken, and an empty batch returns without opening a
  // transaction.
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<WorkOrder>();
  return run_atomic(pool_, [&](Connection& c) -> Result<std::vector<WorkOrder>, SqliteAccessError> {
    std::vector<WorkOrder> out;
    out.reserve(items.size());
    for (CreateWorkOrder& item : items) {
      WorkOrder w;
      w.id = Uuid::new_v4();
      w.work_order_number = generate_work_order_number();
      // One instant serves the order and all its tasks, so created_at and updated_at agree across
      // them, both in the rows and in the returned record.
      const Instant now = Instant::now();
      const std::string now_text = now.to_rfc3339();
      // The order's row goes in before its tasks, which refer to its id. It must also precede the
      // moves below, which empty the text fields of `item`.
      KR_TRY(insert_work_order_row(c, w.id, w.work_order_number, item, now_text));
      if (item.tasks) {
        for (CreateWorkOrderTask& input : *item.tasks) {
          WorkOrderTask task;
          task.id = Uuid::new_v4();
          task.work_order_id = w.id;
          // Like the order's insert, this has to run before task_name and notes are moved out of
          // `input`.
          KR_TRY(insert_task_row(c, task.id, w.id, input, now_text));
          // Tasks given without a sequence all get 1; they are not numbered by their place in the
          // list.
          task.sequence = input.sequence.value_or(1);
          task.task_name = std::move(input.task_name);
          task.estimated_hours = input.estimated_hours;
          task.assigned_to = input.assigned_to;
          task.notes = std::move(input.notes);
          task.created_at = now;
          task.updated_at = now;
          w.tasks.push_back(std::move(task));
        }
      }
      w.product_id = item.product_id;
      w.bom_id = item.bom_id;
      w.work_center_id = std::move(item.work_center_id);
      w.assigned_to = item.assigned_to;
      // The record is built from the input rather than read back, so this status and the defaults
      // below must agree with what insert_work_order_row stores.
      w.status = WorkOrderStatus::Planned;
      w.priority = item.priority.value_or(WorkOrderPriority::Normal);
      w.quantity_to_build = item.quantity_to_build;
      w.quantity_completed = Decimal::zero();
      w.scheduled_start = item.scheduled_start;
      w.scheduled_end = item.scheduled_end;
      w.notes = std::move(item.notes);
      w.created_at = now;
      w.updated_at = now;
      out.push_back(std::move(w));
    }
    return out;
  });
}

Result<BatchResult<WorkOrder>, CommerceError> SqliteWorkOrderRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateWorkOrder>> items) const {
  using Item = std::pair<Uuid, UpdateWorkOrder>;
  // The second function gives the item's id as text. Only item.second is moved into update(), so
  // the id can still be read afterwards.
  return run_batch_items(
      std::move(items), [&](Item&& item) { return update(item.first, std::move(item.second)); },
      [](const Item& item) { return std::optional<std::string>(item.first.to_string()); });
}

Result<std::vector<WorkOrder>, CommerceError> SqliteWorkOrderRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdateWorkOrder>> items) const {
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<WorkOrder>();
  // Every record is read back inside the transaction: a batch whose results
  // cannot be read is rolled back rather than reported failed after commit.
  return run_atomic(pool_, [&](Connection& c) -> Result<std::vector<WorkOrder>, SqliteAccessError> {
    // Each item reads the row afresh, so an id given twice builds on its first update: if one item
    // sets the status and the next the priority, both changes stay. The result then holds that
    // order twice, both times in its final state.
    for (const auto& [id, changes] : items) {
      const std::string id_text = id.to_string();
      std::array<std::optional<std::string>, 6> stored;
      {
        // The inner scope finishes the select before the update of the same row runs.
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectStored));
        select.bind_text(1, id_text);
        KR_ASSIGN(bool found, select.step());
        // One unknown id fails the whole batch, and the updates already made for earlier items are
        // rolled back.
        if (!found) return boxed(CommerceError::not_found());
        for (int i = 0; i < 6; ++i) {
          KR_ASSIGN(stored[i], select.get_optional_text(i));
        }
      }
      // Fields not given keep their stored text byte for byte.
      if (changes.status) stored[0] = std::string(work_order_status_text(*changes.status));
      if (changes.priority) stored[1] = std::string(work_order_priority_text(*changes.priority));
      if (changes.assigned_to) stored[2] = changes.assigned_to->to_string();
      if (changes.work_center_id) stored[3] = *changes.work_center_id;
      if (changes.scheduled_start) stored[4] = changes.scheduled_start->to_rfc3339();
      if (changes.scheduled_end) stored[5] = changes.scheduled_end->to_rfc3339();
      SqlParams params;
      // The order of the pushes is the order of the placeholders in kUpdateStored: six stored
      // values, notes, time, id.
      for (auto& value : stored) params.push_back(storage::optional_text_param(value));
      params.push_back(storage::optional_text_param(changes.notes));
      params.emplace_back(Instant::now().to_rfc3339());
      params.emplace_back(id_text);
      KR_TRY(storage::run_statement(c, kUpdateStored, params));
    }
    std::vector<WorkOrder> out;
    out.reserve(items.size());
    // Runs after all the updates, so each record shows the end state of the batch, in the order of
    // the items.
    for (const auto& item : items) {
      KR_ASSIGN(std::optional<WorkOrder> record, load_work_order(c, item.first));
      if (record) out.push_back(std::move(*record));
    }
    return out;
  });
}

Result<BatchResult<Uuid>, CommerceError> SqliteWorkOrderRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        // A failed delete becomes this item's failure; on success the id itself is the item's
        // result.
        KR_TRY(delete_work_order(id));
        return id;
      },
      [](const Uuid& id) { return std::optional<std::string>(id.to_string()); });
}

Status<CommerceError> SqliteWorkOrderRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  // Orders are marked cancelled and their rows stay. The number of changed rows is not checked, so
  // an id without a row passes silently, unlike in update_batch_atomic.
  const std::string sql =
      "UPDATE manufacturing_work_orders SET status = 'cancelled', updated_at = ? WHERE id IN (" +
      placeholders(ids.size()) + ")";
  SqlParams params;
  // The time comes first because its placeholder stands before the id list; three ids make four
  // parameters.
  params.emplace_back(Instant::now().to_rfc3339());
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  return run_atomic(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    // Prepared without the cache, as the text changes with the number of ids.
    KR_ASSIGN(Statement statement, c.prepare(sql));
    storage::bind_params(statement, params);
    KR_TRY(statement.execute());
    return Unit{};
  });
}

Result<std::vector<WorkOrder>, CommerceError> SqliteWorkOrderRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<WorkOrder>();
  // There is no ORDER BY, so the orders come in the database's order and not that of `ids`. An id
  // given twice yields one row, and an unknown id none.
  const std::string sql = std::string(kWorkOrderColumns) + " WHERE id IN (" + placeholders(ids.size()) + ")";
  SqlParams params;
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  std::vector<WorkOrderRow> rows;
  {
    // The scope ends this statement, with all rows copied out, before load_work_orders runs its
    // own on the same connection.
    auto statement = connection->prepare(sql);
    if (!statement.ok()) return Err(storage::map_sqlite_error(std::move(statement).error()));
    storage::bind_params(*statement, params);
    auto read = storage::collect_rows<WorkOrderRow>(*statement, read_work_order_row);
    if (!read.ok()) return Err(storage::map_sqlite_error(std::move(read).error()));
    rows = std::move(read).value();
  }
  // Boxed parse failures come out as they are, and SQLite failures become DatabaseError here,
  // while the two reads above go through map_sqlite_error.
  return as_database_error(load_work_orders(*connection, rows));
}

}  // namespace kestrune::work_orders
