// SQLite tasks and materials of work orders.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/work_orders/repository.hpp"
#include "engine/domains/work_orders/rows.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::work_orders {

namespace {

using storage::Connection;
using storage::PooledConnection;
using storage::SqliteAccessError;

// Binds eleven values by position and sets every column it names, so the caller must supply one
// for each, kept or changed. The order the task belongs to and its created_at are not in the list,
// so an update cannot move a task to another order.
constexpr std::string_view kUpdateTask =
    "UPDATE manufacturing_work_order_tasks SET sequence = ?, task_name = ?, status = ?,\n"
    "                 estimated_hours = ?, actual_hours = ?, assigned_to = ?, started_at = ?,\n"
    "                 completed_at = ?, notes = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kDeleteTask = "DELETE FROM manufacturing_work_order_tasks WHERE id = ?";
// The WHERE clause looks at the id alone: whatever status the task had, it becomes in_progress,
// and an earlier started_at is replaced.
constexpr std::string_view kStartTask =
    "UPDATE manufacturing_work_order_tasks SET status = 'in_progress', started_at = ?, updated_at = ? WHERE id = ?";
// Hours booked earlier stay when none are given: completing a task records
// its end, it does not erase the effort already reported.
constexpr std::string_view kCompleteTask =
    "UPDATE manufacturing_work_order_tasks SET status = 'completed', actual_hours = COALESCE(?, actual_hours), "
    "completed_at = ?, updated_at = ? WHERE id = ?";
// Nine columns but eight placeholders, because consumed_quantity starts as the literal '0'. The
// last two placeholders both take the creation time.
constexpr std::string_view kInsertMaterial =
    "INSERT INTO manufacturing_work_order_materials (id, work_order_id, component_id, component_sku, "
    "component_name, reserved_quantity, consumed_quantity, created_at, updated_at)\n"
    "             VALUES (?, ?, ?, ?, ?, ?, '0', ?, ?)";
// Stores a finished total, not an increment. Quantities are kept as decimal text, and adding them
// in SQL would go through SQLite's own integer or floating-point arithmetic, so consume_material
// adds them as Decimal first.
constexpr std::string_view kConsume =
    "UPDATE manufacturing_work_order_materials SET consumed_quantity = ?, updated_at = ? WHERE id = ?";

}  // namespace

// ---- Tasks ----

Result<WorkOrderTask, CommerceError> SqliteWorkOrderRepository::add_task(const Uuid& work_order_id,
                                                                         CreateWorkOrderTask input) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  WorkOrderTask task;
  task.id = Uuid::new_v4();
  task.work_order_id = work_order_id;
  const Instant now = Instant::now();
  // The insert reads input by reference, so it has to come before the moves below, which empty the
  // name and the notes.
  KR_TRY(as_database_error(insert_task_row(*connection, task.id, work_order_id, input, now.to_rfc3339())));
  // The returned task is built from the input instead of being read back. This default and the
  // Pending status below must therefore match what insert_task_row stores: sequence 1 when none is
  // given, and 'pending'.
  task.sequence = input.sequence.value_or(1);
  task.task_name = std::move(input.task_name);
  task.status = TaskStatus::Pending;
  task.estimated_hours = input.estimated_hours;
  task.assigned_to = input.assigned_to;
  task.notes = std::move(input.notes);
  task.created_at = now;
  task.updated_at = now;
  return task;
}

// An empty field in changes means keep the stored value, so this call cannot clear an optional
// field. With 4 estimated hours stored and only actual_hours 5 given, the row ends with 4
// estimated and 5 actual.
Result<WorkOrderTask, CommerceError> SqliteWorkOrderRepository::update_task(const Uuid& task_id,
                                                                            UpdateWorkOrderTask changes) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // The result type has no empty case, so a task that cannot be loaded ends the call here, before
  // anything is written.
  KR_ASSIGN(WorkOrderTask current, as_database_error(query_task(*connection, task_id)));
  const std::string now = Instant::now().to_rfc3339();
  // Chooses between two optionals and returns a copy. The result can still be empty when neither
  // side has a value, and the optional parameter helpers below take it in that form.
  auto pick = [](auto& given, const auto& stored) { return given ? given : stored; };
  KR_TRY(as_database_error(storage::run_statement(
      *connection, kUpdateTask,
      {std::int64_t{changes.sequence.value_or(current.sequence)},
       changes.task_name ? *changes.task_name : current.task_name,
       std::string(task_status_text(changes.status.value_or(current.status))),
       optional_decimal_param(pick(changes.estimated_hours, current.estimated_hours)),
       optional_decimal_param(pick(changes.actual_hours, current.actual_hours)),
       storage::optional_uuid_param(pick(changes.assigned_to, current.assigned_to)),
       optional_instant_param(pick(changes.started_at, current.started_at)),
       optional_instant_param(pick(changes.completed_at, current.completed_at)),
       storage::optional_text_param(pick(changes.notes, current.notes)), now, task_id.to_string()})));
  // Reading the row again returns what the table now holds, including the new updated_at, without
  // repeating the merge in memory.
  return as_database_error(query_task(*connection, task_id));
}

// This really deletes the row, unlike delete_work_order, which only marks an order as cancelled.
Status<CommerceError> SqliteWorkOrderRepository::remove_task(const Uuid& task_id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return as_database_error(storage::run_statement(*connection, kDeleteTask, {task_id.to_string()}));
}

Result<std::vector<WorkOrderTask>, CommerceError> SqliteWorkOrderRepository::get_tasks(
    const Uuid& work_order_id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return as_database_error(load_tasks(*connection, work_order_id));
}

Result<WorkOrderTask, CommerceError> SqliteWorkOrderRepository::start_task(const Uuid& task_id) const {
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // The same text is bound twice, so started_at and updated_at are equal after a start.
  KR_TRY(as_database_error(storage::run_statement(*connection, kStartTask, {now, now, task_id.to_string()})));
  return as_database_error(query_task(*connection, task_id));
}

Result<WorkOrderTask, CommerceError> SqliteWorkOrderRepository::complete_task(
    const Uuid& task_id, std::optional<Decimal> actual_hours) const {
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // With 3 hours stored and none given, COALESCE falls through to the column and leaves 3; with 5
  // given, 5 replaces the 3 and is not added to it.
  KR_TRY(as_database_error(storage::run_statement(
      *connection, kCompleteTask, {optional_decimal_param(actual_hours), now, now, task_id.to_string()})));
  return as_database_error(query_task(*connection, task_id));
}

// ---- Materials ----

Result<WorkOrderMaterial, CommerceError> SqliteWorkOrderRepository::add_material(const Uuid& work_order_id,
                                                                                 CreateWorkOrderMaterial input) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  WorkOrderMaterial m;
  m.id = Uuid::new_v4();
  m.work_order_id = work_order_id;
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  // The SKU and name are bound here and moved into the result only afterwards; with the order
  // reversed, the row would get moved-from strings.
  KR_TRY(as_database_error(storage::run_statement(
      *connection, kInsertMaterial,
      {m.id.to_string(), work_order_id.to_string(), storage::optional_uuid_param(input.component_id),
       input.component_sku, input.component_name, input.reserved_quantity.to_string(), now_text, now_text})));
  m.component_id = input.component_id;
  m.component_sku = std::move(input.component_sku);
  m.component_name = std::move(input.component_name);
  m.reserved_quantity = input.reserved_quantity;
  // Mirrors the literal '0' in the insert statement, since this record is not read back either.
  m.consumed_quantity = Decimal::zero();
  m.created_at = now;
  m.updated_at = now;
  return m;
}

Result<WorkOrderMaterial, CommerceError> SqliteWorkOrderRepository::consume_material(const Uuid& material_id,
                                                                                     const Decimal& quantity) const {
  // The total is read and rewritten in one write unit so that two
  // consumptions of the same line both count.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<WorkOrderMaterial, SqliteAccessError> {
    KR_ASSIGN(WorkOrderMaterial current, query_material(c, material_id));
    auto total = current.consumed_quantity.checked_add(quantity);
    // A sum that Decimal cannot hold becomes a validation error and leaves the stored total as it
    // was. It is boxed because the callback can only return the storage error type.
    if (!total.ok()) return boxed(CommerceError::validation_error(std::move(total).error()));
    KR_TRY(storage::run_statement(c, kConsume,
                                  {total->to_string(), Instant::now().to_rfc3339(), material_id.to_string()}));
    // Still inside the write unit, so the returned line shows the total this call wrote and not
    // one from a later consumption.
    return query_material(c, material_id);
  });
}

Result<std::vector<WorkOrderMaterial>, CommerceError> SqliteWorkOrderRepository::get_materials(
    const Uuid& work_order_id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return as_database_error(load_materials(*connection, work_order_id));
}

}  // namespace kestrune::work_orders
