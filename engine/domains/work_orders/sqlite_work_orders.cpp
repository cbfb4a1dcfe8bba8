// SQLite work orders: creation with tasks, reads, the merged update, the
// filtered list and count, and the lifecycle operations.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/work_orders/repository.hpp"
#include "engine/domains/work_orders/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::work_orders {

namespace {

using storage::Connection;
using storage::PooledConnection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Fifteen columns but thirteen placeholders: a new order starts as 'planned' with '0' completed,
// whatever the input says. The actual start and end are not named here; kStart and kUpdateTotals
// write them later.
constexpr std::string_view kInsertWorkOrder =
    "INSERT INTO manufacturing_work_orders (id, work_order_number, product_id, bom_id, work_center_id,\n"
    "                 assigned_to, status, priority, quantity_to_build, quantity_completed, scheduled_start, "
    "scheduled_end, notes, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, 'planned', ?, ?, '0', ?, ?, ?, ?, ?)";
// Nine placeholders for ten columns, the status being fixed to 'pending'. Actual hours and the
// start and completion times are left out, as a new task has none yet.
constexpr std::string_view kInsertTask =
    "INSERT INTO manufacturing_work_order_tasks (id, work_order_id, sequence, task_name, status, estimated_hours, "
    "assigned_to, notes, created_at, updated_at)\n"
    "             VALUES (?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectIdByNumber =
    "SELECT id FROM manufacturing_work_orders WHERE work_order_number = ?";
// Neither quantity nor the actual start and end appear here. Setting a status through the merged
// update therefore leaves the recorded progress and times as they were.
constexpr std::string_view kUpdateWorkOrder =
    "UPDATE manufacturing_work_orders SET status = ?, priority = ?, assigned_to = ?,\n"
    "                 work_center_id = ?, scheduled_start = ?, scheduled_end = ?, notes = ?, updated_at = ? WHERE id = ?";
// The row stays in the table with its quantities and dates; only the status and updated_at change.
constexpr std::string_view kSoftCancel =
    "UPDATE manufacturing_work_orders SET status = 'cancelled', updated_at = ? WHERE id = ?";
constexpr std::string_view kStart =
    "UPDATE manufacturing_work_orders SET status = 'in_progress', actual_start = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kSelectTotals =
    "SELECT quantity_completed, quantity_to_build, actual_end FROM manufacturing_work_orders WHERE id = ?";
// actual_end is written every time, so a caller that does not want to change it must bind the
// value it read before.
constexpr std::string_view kUpdateTotals =
    "UPDATE manufacturing_work_orders\n"
    "                 SET quantity_completed = ?, status = ?, actual_end = ?, updated_at = ?\n"
    "                 WHERE id = ?";

// The filters a page of several walks by, the rarer first: a bill of
// materials is of one product, a product's work orders are shared by few
// people and work centers; a priority and a status by the whole table.
constexpr std::string_view kWorkOrderWalks[] = {"bom_id",         "product_id", "assigned_to",
                                                "work_center_id", "priority",   "status"};

// The WHERE part shared by list and count (cursor excluded), in its fixed order.
storage::StatementBuilder conditions(const WorkOrderFilter& f) {
  // Starts with no SELECT of its own: list and count each append this to their own statement,
  // which already ends in WHERE 1=1, so that further conditions can follow even when no filter is
  // set.
  storage::StatementBuilder q;
  if (f.product_id) q.equal("product_id", f.product_id->to_string());
  if (f.bom_id) q.equal("bom_id", f.bom_id->to_string());
  if (f.status) q.equal("status", std::string(work_order_status_text(*f.status)));
  if (f.priority) q.equal("priority", std::string(work_order_priority_text(*f.priority)));
  if (f.assigned_to) q.equal("assigned_to", f.assigned_to->to_string());
  if (f.work_center_id) q.equal("work_center_id", *f.work_center_id);
  // Unset and false behave alike: neither asks for orders that are not overdue. The comparison
  // with now is between texts, so it relies on stored times having the same RFC 3339 form as the
  // bound one.
  if (f.overdue_only.value_or(false)) {
    q.where("scheduled_end IS NOT NULL AND scheduled_end < ? AND status NOT IN ('completed', 'cancelled')",
            {Instant::now().to_rfc3339()});
  }
  // Comes after all the filters have been added. For a filter on both product and status,
  // product_id stands earlier in the array and is the preferred one.
  q.walk_rarest(kWorkOrderWalks);
  return q;
}

}  // namespace

// ---- Shared with the batch operations ----

Status<SqliteAccessError> insert_work_order_row(Connection& connection, const Uuid& id, const std::string& number,
                                                const CreateWorkOrder& input, const std::string& now) {
  // Opens no transaction, so a caller that also writes tasks must provide one. A missing priority
  // is stored as Normal, and the one timestamp serves as both created_at and updated_at.
  return storage::run_statement(
      connection, kInsertWorkOrder,
      {id.to_string(), number, input.product_id.to_string(), storage::optional_uuid_param(input.bom_id),
       storage::optional_text_param(input.work_center_id), storage::optional_uuid_param(input.assigned_to),
       std::string(work_order_priority_text(input.priority.value_or(WorkOrderPriority::Normal))),
       input.quantity_to_build.to_string(), optional_instant_param(input.scheduled_start),
       optional_instant_param(input.scheduled_end), storage::optional_text_param(input.notes), now, now});
}

Status<SqliteAccessError> insert_task_row(Connection& connection, const Uuid& task_id, const Uuid& work_order_id,
                                          const CreateWorkOrderTask& task, const std::string& now) {
  // Used by create as well as add_task, and like the order insert it leaves the transaction to its
  // caller. A missing sequence becomes 1 without looking at the other tasks, so three tasks given
  // without one are all stored with sequence 1.
  return storage::run_statement(
      connection, kInsertTask,
      {task_id.to_string(), work_order_id.to_string(), std::int64_t{task.sequence.value_or(1)}, task.task_name,
       optional_decimal_param(task.estimated_hours), storage::optional_uuid_param(task.assigned_to),
       storage::optional_text_param(task.notes), now, now});
}

// The merged UPDATE of one work order on `connection`; NotFound (boxed)
// when there is none. Gives the record read back on the same connection.
Result<WorkOrder, SqliteAccessError> update_on_connection(Connection& connection, const Uuid& id,
                                                          const UpdateWorkOrder& changes) {
  // Reads, merges, writes and reads again without a transaction of its own; the caller must hold
  // one, as update does, or another writer could get in between the steps.
  KR_ASSIGN(std::optional<WorkOrder> current, load_work_order(connection, id));
  // NotFound is a domain error, while this function returns storage errors; boxing carries it
  // through unchanged in kind.
  if (!current) return boxed(CommerceError::not_found());
  const std::string now = Instant::now().to_rfc3339();
  const WorkOrderStatus status = changes.status.value_or(current->status);
  const WorkOrderPriority priority = changes.priority.value_or(current->priority);
  // An absent value means keep, here and in the fields below. An order can be given another
  // assignee this way, but not be left without one.
  const std::optional<Uuid> assigned_to = changes.assigned_to ? changes.assigned_to : current->assigned_to;
  const std::optional<std::string> work_center =
      changes.work_center_id ? changes.work_center_id : current->work_center_id;
  const std::optional<Instant> start = changes.scheduled_start ? changes.scheduled_start : current->scheduled_start;
  const std::optional<Instant> end = changes.scheduled_end ? changes.scheduled_end : current->scheduled_end;
  const std::optional<std::string> notes = changes.notes ? changes.notes : current->notes;
  KR_TRY(storage::run_statement(
      connection, kUpdateWorkOrder,
      {std::string(work_order_status_text(status)), std::string(work_order_priority_text(priority)),
       storage::optional_uuid_param(assigned_to), storage::optional_text_param(work_center),
       optional_instant_param(start), optional_instant_param(end), storage::optional_text_param(notes), now,
       id.to_string()}));
  KR_ASSIGN(std::optional<WorkOrder> after, load_work_order(connection, id));
  if (!after) return boxed(CommerceError::not_found());
  // The record sits inside a local optional, so the explicit move avoids copying it into the
  // result.
  return std::move(*after);
}

// ---- Work orders ----

Result<WorkOrder, CommerceError> SqliteWorkOrderRepository::create(CreateWorkOrder input) const {
  // The id, number and time are fixed before the transaction starts, so every statement inside it
  // uses the same ones.
  const Uuid id = Uuid::new_v4();
  const std::string number = generate_work_order_number();
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // The order and its tasks stand or fall together; the record is read back
  // before the commit, so a success is never reported for a half-written
  // order and no failure is reported for a committed one.
  return as_database_error(storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<WorkOrder, SqliteAccessError> {
        // The order row goes in first, so that the task rows never refer to an order that is not
        // there yet.
        KR_TRY(insert_work_order_row(c, id, number, input, now));
        // No task list and an empty one give the same result: an order without tasks.
        if (input.tasks) {
          for (const CreateWorkOrderTask& task : *input.tasks) {
            // Any task that fails ends the callback with its error, which undoes the order row and
            // the tasks before it. Each task takes its own time, so its created_at may be slightly
            // later than the order's.
            KR_TRY(insert_task_row(c, Uuid::new_v4(), id, task, Instant::now().to_rfc3339()));
          }
        }
        KR_ASSIGN(std::optional<WorkOrder> read, load_work_order(c, id));
        if (!read) return boxed(CommerceError::not_found());
        return std::move(*read);
      }));
}

// An unknown id gives an empty optional and not an error, whereas update, start and complete
// answer NotFound.
Result<std::optional<WorkOrder>, CommerceError> SqliteWorkOrderRepository::get(const Uuid& id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return as_database_error(load_work_order(*connection, id));
}

Result<std::optional<WorkOrder>, CommerceError> SqliteWorkOrderRepository::get_by_number(
    const std::string& number) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  std::optional<std::string> id_text;
  {
    // The lookup has its own block, so the statement is gone before load_work_order uses the same
    // connection.
    auto select = connection->prepare_cached(kSelectIdByNumber);
    if (!select.ok()) return Err(database_failure(std::move(select).error()));
    select->bind_text(1, number);
    auto found = storage::first_row<std::string>(*select, [](const Statement& row) { return row.get_text(0); });
    if (!found.ok()) return Err(database_failure(std::move(found).error()));
    id_text = std::move(found).value();
  }
  // An unused number is a normal outcome, reported as in get by an empty optional.
  if (!id_text) return std::optional<WorkOrder>();
  // The id is stored as text. One that does not parse is reported as an error naming the record
  // and field, so damaged data is not mistaken for an unknown number.
  KR_ASSIGN(Uuid id, storage::parse_uuid_field(*id_text, "work_order", "id"));
  return as_database_error(load_work_order(*connection, id));
}

Result<WorkOrder, CommerceError> SqliteWorkOrderRepository::update(const Uuid& id, UpdateWorkOrder changes) const {
  // Read, merge and write in one write unit: a change committed by another
  // connection between the read and the write would otherwise be
  // overwritten with the values read.
  return storage::run_write_unit(
      pool_, [&](Connection& c) -> Result<WorkOrder, SqliteAccessError> { return update_on_connection(c, id, changes); });
}

Result<std::vector<WorkOrder>, CommerceError> SqliteWorkOrderRepository::list(WorkOrderFilter filter) const {
  // No limit gives 500, 20 gives 20 and 5000 is cut to 1000.
  const std::uint32_t limit = filter.limit ? std::min<std::uint32_t>(*filter.limit, 1000) : 500;
  // A cursor already says where the page begins, so an offset sent along with it is ignored;
  // applying both would skip orders.
  const std::uint32_t offset = filter.cursor ? 0 : filter.offset.value_or(0);
  storage::StatementBuilder q(std::string(kWorkOrderColumns) + " WHERE 1=1");
  q.append(conditions(filter));
  if (filter.cursor) {
    // Takes only rows that sort after the cursor, newest first. Among orders with the cursor's
    // created_at, the smaller ids follow: with cursor id m, order k is on the next page, while m
    // and p are not.
    q.where("(created_at < ? OR (created_at = ? AND id < ?))",
            {filter.cursor->created_at, filter.cursor->created_at, filter.cursor->id});
  }
  // The sort must match the cursor condition above in columns and direction, or pages would repeat
  // or lose orders. The id settles ties between equal creation times.
  q.append(" ORDER BY created_at DESC, id DESC").bound_page(limit, offset);

  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // The page, then the tasks and materials of all its orders at once. A row
  // that cannot be read ends the page there: the orders before it are still
  // assembled first, so their own failures keep coming before its.
  std::vector<WorkOrderRow> rows;
  // Holds the read error of the one bad row until the orders before it have been assembled.
  std::optional<SqliteAccessError> unreadable;
  {
    // The block ends the page query before load_work_orders runs its own on this connection.
    KR_ASSIGN(Statement select, as_database_error(connection->prepare_cached(q.sql())));
    storage::bind_params(select, q.params());
    for (;;) {
      KR_ASSIGN(bool has_row, as_database_error(select.step()));
      if (!has_row) break;
      auto row = read_work_order_row(select);
      if (!row.ok()) {
        unreadable = std::move(row).error();
        break;
      }
      rows.push_back(std::move(row).value());
    }
  }
  KR_ASSIGN(std::vector<WorkOrder> out, as_database_error(load_work_orders(*connection, rows)));
  // The caller gets the whole page or an error, never a shortened page: if the third of five rows
  // is unreadable, the first two are assembled, then dropped in favour of the third's error.
  if (unreadable) return Err(database_failure(std::move(*unreadable)));
  return out;
}

Result<std::int64_t, CommerceError> SqliteWorkOrderRepository::count(WorkOrderFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM manufacturing_work_orders WHERE 1=1");
  // Cursor, limit and offset play no part here, so the count covers every page of the same filter.
  q.append(conditions(filter));
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return as_database_error(storage::query_count(*connection, q.sql(), q.params()));
}

// ---- Lifecycle ----

Status<CommerceError> SqliteWorkOrderRepository::delete_work_order(const Uuid& id) const {
  // No row is deleted: the order ends up 'cancelled' and can still be read by id or number. Unlike
  // cancel, this returns no record.
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return as_database_error(
      storage::run_statement(*connection, kSoftCancel, {Instant::now().to_rfc3339(), id.to_string()}));
}

Result<WorkOrder, CommerceError> SqliteWorkOrderRepository::start(const Uuid& id) const {
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // Sets actual_start to now at each call, even if the order had been started before. To continue
  // a held order without changing that time, resume is the call to use.
  KR_TRY(as_database_error(storage::run_statement(*connection, kStart, {now, now, id.to_string()})));
  KR_ASSIGN(std::optional<WorkOrder> record, as_database_error(load_work_order(*connection, id)));
  // SQLite does not treat an UPDATE that matches no row as an error, so this check is what turns
  // an unknown id into NotFound.
  if (!record) return Err(CommerceError::not_found());
  return std::move(*record);
}

// The quantity is the newly finished amount, not the new total. For 10 to build with 4 completed,
// finishing 3 gives 7 and PartiallyCompleted; finishing 3 more gives 10 and Completed.
Result<WorkOrder, CommerceError> SqliteWorkOrderRepository::complete(const Uuid& id, const Decimal& quantity) const {
  // Zero and negative amounts are turned away before a connection is taken or the write unit
  // begins.
  if (!quantity.is_positive()) {
    return Err(CommerceError::validation_error("Completed quantity must be greater than zero"));
  }
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<WorkOrder, SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    std::string completed_text;
    std::string to_build_text;
    std::optional<std::string> actual_end;
    {
      // Both totals and the end time are copied into locals, so the read is finished before the
      // update of the same row starts.
      KR_ASSIGN(Statement select, c.prepare_cached(kSelectTotals));
      select.bind_text(1, id_text);
      KR_ASSIGN(bool found, select.step());
      if (!found) return boxed(CommerceError::not_found());
      KR_ASSIGN(completed_text, select.get_text(0));
      KR_ASSIGN(to_build_text, select.get_text(1));
      KR_ASSIGN(actual_end, select.get_optional_text(2));
    }
    // Totals are stored as text and parsed exactly; text that is no decimal stops the call before
    // anything is written.
    auto completed = storage::parse_decimal_field(completed_text, "work_order", "quantity_completed");
    if (!completed.ok()) return boxed(std::move(completed).error());
    auto to_build = storage::parse_decimal_field(to_build_text, "work_order", "quantity_to_build");
    if (!to_build.ok()) return boxed(std::move(to_build).error());
    auto total = completed->checked_add(quantity);
    if (!total.ok()) return boxed(CommerceError::validation_error(std::move(total).error()));
    // Reaching the planned amount is enough and going over it is accepted: 12 of 10 counts as
    // done.
    const bool done = !(total.value() < to_build.value());
    const WorkOrderStatus status = done ? WorkOrderStatus::Completed : WorkOrderStatus::PartiallyCompleted;
    // Only a finishing call stamps the end time. A partial one writes back whatever was read,
    // because the statement always sets the column.
    if (done) actual_end = now;
    KR_TRY(storage::run_statement(c, kUpdateTotals,
                                  {SqlParam(total->to_string()), SqlParam(std::string(work_order_status_text(status))),
                                   storage::optional_text_param(actual_end), SqlParam(now), SqlParam(id_text)}));
    KR_ASSIGN(std::optional<WorkOrder> record, load_work_order(c, id));
    if (!record) return boxed(CommerceError::not_found());
    return std::move(*record);
  });
}

// Only the status is filled in, so the merge keeps all other fields, and an unknown id gives
// NotFound.
Result<WorkOrder, CommerceError> SqliteWorkOrderRepository::hold(const Uuid& id) const {
  UpdateWorkOrder changes;
  changes.status = WorkOrderStatus::OnHold;
  return update(id, std::move(changes));
}

// Returns the order to InProgress without a look at its present status, and leaves actual_start
// alone.
Result<WorkOrder, CommerceError> SqliteWorkOrderRepository::resume(const Uuid& id) const {
  UpdateWorkOrder changes;
  changes.status = WorkOrderStatus::InProgress;
  return update(id, std::move(changes));
}

// Leads to the same status as delete_work_order, but runs in a write unit, reports an unknown
// order and returns the updated record.
Result<WorkOrder, CommerceError> SqliteWorkOrderRepository::cancel(const Uuid& id) const {
  UpdateWorkOrder changes;
  changes.status = WorkOrderStatus::Cancelled;
  return update(id, std::move(changes));
}

}  // namespace kestrune::work_orders
