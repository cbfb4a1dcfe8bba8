// Reading work orders, tasks and materials back from their rows.
#include "engine/domains/work_orders/rows.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::work_orders {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// These names go into parse failures next to the column, as in "work_order.id". The status and
// priority messages below spell the same names out as literals, so a renamed constant must be
// changed there too.
constexpr std::string_view kWorkOrder = "work_order";
constexpr std::string_view kTask = "work_order_task";
constexpr std::string_view kMaterial = "work_order_material";

// map_task_row reads these columns by position, 0 for id to 12 for updated_at. The three task
// statements must therefore keep one and the same column list, and a new column belongs at the end
// or the positions shift.
constexpr std::string_view kSelectTasks =
    "SELECT id, work_order_id, sequence, task_name, status, estimated_hours,\n"
    "                        actual_hours, assigned_to, started_at, completed_at, notes, created_at, updated_at\n"
    "                 FROM manufacturing_work_order_tasks WHERE work_order_id = ? ORDER BY sequence";
constexpr std::string_view kSelectTask =
    "SELECT id, work_order_id, sequence, task_name, status, estimated_hours,\n"
    "                    actual_hours, assigned_to, started_at, completed_at, notes, created_at, updated_at\n"
    "             FROM manufacturing_work_order_tasks WHERE id = ?";
// map_material_row depends on this column order, positions 0 to 9, as it does in the other two
// material statements.
constexpr std::string_view kSelectMaterials =
    "SELECT id, work_order_id, component_id, component_sku, component_name,\n"
    "                        reserved_quantity, consumed_quantity, inventory_reservation_id, created_at, updated_at\n"
    "                 FROM manufacturing_work_order_materials WHERE work_order_id = ?";
constexpr std::string_view kSelectMaterial =
    "SELECT id, work_order_id, component_id, component_sku, component_name,\n"
    "                    reserved_quantity, consumed_quantity, inventory_reservation_id, created_at, updated_at\n"
    "             FROM manufacturing_work_order_materials WHERE id = ?";

// The tasks and materials of a whole page of work orders: the ids go in as one
// JSON array, so the statement text stays the same for any page size. Each
// order's rows come in the order its own read above gives (by sequence, ties
// in storage order; materials in storage order).
constexpr std::string_view kSelectPageTasks =
    "SELECT id, work_order_id, sequence, task_name, status, estimated_hours,\n"
    "                        actual_hours, assigned_to, started_at, completed_at, notes, created_at, updated_at\n"
    "                 FROM manufacturing_work_order_tasks\n"
    "                 WHERE work_order_id IN (SELECT value FROM json_each(?)) ORDER BY work_order_id, sequence";
constexpr std::string_view kSelectPageMaterials =
    "SELECT id, work_order_id, component_id, component_sku, component_name,\n"
    "                        reserved_quantity, consumed_quantity, inventory_reservation_id, created_at, updated_at\n"
    "                 FROM manufacturing_work_order_materials\n"
    "                 WHERE work_order_id IN (SELECT value FROM json_each(?)) ORDER BY work_order_id, rowid";

// Indexed by Col, so that a failure names the right column: kSchedStart is 10, and entry 10 is
// "scheduled_start".
constexpr std::string_view kColumnNames[17] = {
    "id",           "work_order_number", "product_id",        "bom_id",          "work_center_id", "assigned_to",
    "status",       "priority",          "quantity_to_build", "quantity_completed", "scheduled_start",
    "scheduled_end", "actual_start",     "actual_end",        "notes",           "created_at",     "updated_at"};

// Column positions of a work-order row.
enum Col {
  // The enumerators count from 0 in the column order of kWorkOrderColumns. A column added there
  // has to be added here and in kColumnNames, and the 17 in WorkOrderRow and in
  // read_work_order_row has to grow with it.
  kId, kNumber, kProduct, kBom, kWorkCenter, kAssigned, kStatus, kPriority, kToBuild, kCompleted,
  kSchedStart, kSchedEnd, kActualStart, kActualEnd, kNotes, kCreated, kUpdated
};

// Turns NULL into empty text, so the parsers of required columns see one kind of input and report
// the failure themselves. The result refers into `row` or to the static string, never to a
// temporary, so it is valid as long as `row` is.
const std::string& required(const WorkOrderRow& row, Col col) {
  static const std::string kEmpty;
  return row[col] ? *row[col] : kEmpty;
}

// Passes the optional on untouched, unlike required(), so that NULL still differs from empty text
// for the parser.
Result<std::optional<Instant>, CommerceError> optional_instant(const WorkOrderRow& row, Col col) {
  return storage::parse_optional_datetime_field(row[col], kWorkOrder, kColumnNames[col]);
}

// Rows of one page grouped by their work order's id text. A row that does
// not parse is kept as its failure, to be reported only when its order is
// reached, so a page fails with the same error an order-by-order read gives.
template <typename T>
using Groups = std::unordered_map<std::string, std::vector<Result<T, SqliteAccessError>>>;

// Two kinds of failure are kept apart here: one from preparing, stepping or reading the owner ends
// the whole read, while one from `map` belongs to a single row and is stored with it.
template <typename T, typename Map>
Result<Groups<T>, SqliteAccessError> select_groups(Connection& connection, std::string_view sql,
                                                   const std::string& ids_json, Map map) {
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, ids_json);
  Groups<T> groups;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    // Position 1 is work_order_id in both page statements. The stored text itself is the key,
    // which take_group later looks up by the canonical id text.
    KR_ASSIGN(std::string owner, select.get_text(1));
    // The mapped result goes in unchecked, failure or not. The first row of an owner creates its
    // group, and later rows follow in statement order.
    groups[owner].push_back(map(select));
  }
  return groups;
}

// The group of one order (none: empty), or the first row of it that failed.
template <typename T>
Result<std::vector<T>, SqliteAccessError> take_group(Groups<T>& groups, const std::string& owner) {
  std::vector<T> out;
  // find() rather than operator[], since an order without tasks or materials is normal and needs
  // no entry of its own.
  auto found = groups.find(owner);
  if (found == groups.end()) return out;
  out.reserve(found->second.size());
  for (Result<T, SqliteAccessError>& row : found->second) {
    // Rows before a failed one are dropped with `out`, as an order is never returned with part of
    // its rows.
    if (!row.ok()) return Err(std::move(row).error());
    // Values are moved out of the group, so a group can be taken only once per page.
    out.push_back(std::move(row).value());
  }
  return out;
}

}  // namespace

Result<WorkOrderRow, SqliteAccessError> read_work_order_row(const Statement& row) {
  WorkOrderRow out;
  for (int i = 0; i < 17; ++i) {
    // The text is copied into the row, which therefore outlives the statement and its next step.
    KR_ASSIGN(out[i], row.get_optional_text(i));
  }
  return out;
}

// Kept apart from work_order_from_row because callers need the id first, to load the tasks and
// materials that function takes.
Result<Uuid, CommerceError> work_order_row_id(const WorkOrderRow& row) {
  return storage::parse_uuid_field(required(row, kId), kWorkOrder, "id");
}

// Columns are parsed in their order in the row and the first bad one ends the call, so a row with
// both a bad product_id and a bad status reports product_id.
Result<WorkOrder, CommerceError> work_order_from_row(const WorkOrderRow& row, const Uuid& id,
                                                     std::vector<WorkOrderTask> tasks,
                                                     std::vector<WorkOrderMaterial> materials) {
  WorkOrder w;
  w.id = id;
  w.work_order_number = required(row, kNumber);
  KR_ASSIGN(w.product_id, storage::parse_uuid_field(required(row, kProduct), kWorkOrder, "product_id"));
  KR_ASSIGN(w.bom_id, storage::parse_optional_uuid_field(row[kBom], kWorkOrder, "bom_id"));
  // Free text, taken as stored with NULL kept as none; no parser runs on it.
  w.work_center_id = row[kWorkCenter];
  KR_ASSIGN(w.assigned_to, storage::parse_optional_uuid_field(row[kAssigned], kWorkOrder, "assigned_to"));
  {
    // The parser gives only a reason, so the message is put together here. A stored 'foo' gives
    // "Invalid <type path> for work_order.status: 'foo' - <reason>".
    auto status = parse_work_order_status(required(row, kStatus));
    if (!status.ok()) {
      return Err(CommerceError::database_error("Invalid " + std::string(kWorkOrderStatusTypePath) +
                                               " for work_order.status: '" + required(row, kStatus) + "' - " +
                                               status.error()));
    }
    w.status = status.value();
  }
  {
    // Same message form as for the status, with the priority's type path and column.
    auto priority = parse_work_order_priority(required(row, kPriority));
    if (!priority.ok()) {
      return Err(CommerceError::database_error("Invalid " + std::string(kWorkOrderPriorityTypePath) +
                                               " for work_order.priority: '" + required(row, kPriority) + "' - " +
                                               priority.error()));
    }
    w.priority = priority.value();
  }
  KR_ASSIGN(w.quantity_to_build,
            storage::parse_decimal_field(required(row, kToBuild), kWorkOrder, "quantity_to_build"));
  KR_ASSIGN(w.quantity_completed,
            storage::parse_decimal_field(required(row, kCompleted), kWorkOrder, "quantity_completed"));
  KR_ASSIGN(w.scheduled_start, optional_instant(row, kSchedStart));
  KR_ASSIGN(w.scheduled_end, optional_instant(row, kSchedEnd));
  KR_ASSIGN(w.actual_start, optional_instant(row, kActualStart));
  KR_ASSIGN(w.actual_end, optional_instant(row, kActualEnd));
  w.notes = row[kNotes];
  KR_ASSIGN(w.created_at, storage::parse_datetime_field(required(row, kCreated), kWorkOrder, "created_at"));
  KR_ASSIGN(w.updated_at, storage::parse_datetime_field(required(row, kUpdated), kWorkOrder, "updated_at"));
  // Moved in only once every column has parsed; on an earlier failure both lists are discarded
  // with the call.
  w.tasks = std::move(tasks);
  w.materials = std::move(materials);
  // The select reads no version column, so each record read through here carries the constant 1.
  w.version = 1;
  return w;
}

// Fails with SqliteAccessError rather than CommerceError, because it serves as the row callback of
// select_rows, single_row and select_groups. The numbers are positions in the task column list.
Result<WorkOrderTask, SqliteAccessError> map_task_row(const Statement& row) {
  WorkOrderTask t;
  KR_ASSIGN(t.id, storage::uuid_at(row, 0, kTask, "id"));
  KR_ASSIGN(t.work_order_id, storage::uuid_at(row, 1, kTask, "work_order_id"));
  KR_ASSIGN(t.sequence, row.get_i32(2));
  KR_ASSIGN(t.task_name, row.get_text(3));
  {
    // Held in a local because the failure message quotes the stored text.
    KR_ASSIGN(std::string status_text, row.get_text(4));
    auto status = parse_task_status(status_text);
    if (!status.ok()) {
      // The wording matches the work-order status message, but the failure is made by
      // row_parse_failure so that it fits this callback's error type.
      return Err(storage::row_parse_failure("Invalid " + std::string(kTaskStatusTypePath) +
                                            " for work_order_task.status: '" + status_text + "' - " +
                                            status.error()));
    }
    t.status = status.value();
  }
  KR_ASSIGN(t.estimated_hours, storage::optional_decimal_at(row, 5, kTask, "estimated_hours"));
  KR_ASSIGN(t.actual_hours, storage::optional_decimal_at(row, 6, kTask, "actual_hours"));
  KR_ASSIGN(t.assigned_to, storage::optional_uuid_at(row, 7, kTask, "assigned_to"));
  KR_ASSIGN(t.started_at, storage::optional_instant_at(row, 8, kTask, "started_at"));
  KR_ASSIGN(t.completed_at, storage::optional_instant_at(row, 9, kTask, "completed_at"));
  KR_ASSIGN(t.notes, row.get_optional_text(10));
  KR_ASSIGN(t.created_at, storage::instant_at(row, 11, kTask, "created_at"));
  KR_ASSIGN(t.updated_at, storage::instant_at(row, 12, kTask, "updated_at"));
  return t;
}

// The counterpart of map_task_row for materials. component_id and inventory_reservation_id may be
// absent, while both quantities are read as required decimals.
Result<WorkOrderMaterial, SqliteAccessError> map_material_row(const Statement& row) {
  WorkOrderMaterial m;
  KR_ASSIGN(m.id, storage::uuid_at(row, 0, kMaterial, "id"));
  KR_ASSIGN(m.work_order_id, storage::uuid_at(row, 1, kMaterial, "work_order_id"));
  KR_ASSIGN(m.component_id, storage::optional_uuid_at(row, 2, kMaterial, "component_id"));
  KR_ASSIGN(m.component_sku, row.get_text(3));
  KR_ASSIGN(m.component_name, row.get_text(4));
  KR_ASSIGN(m.reserved_quantity, storage::decimal_at(row, 5, kMaterial, "reserved_quantity"));
  KR_ASSIGN(m.consumed_quantity, storage::decimal_at(row, 6, kMaterial, "consumed_quantity"));
  KR_ASSIGN(m.inventory_reservation_id, storage::optional_uuid_at(row, 7, kMaterial, "inventory_reservation_id"));
  KR_ASSIGN(m.created_at, storage::instant_at(row, 8, kMaterial, "created_at"));
  KR_ASSIGN(m.updated_at, storage::instant_at(row, 9, kMaterial, "updated_at"));
  return m;
}

Result<std::vector<WorkOrderTask>, SqliteAccessError> load_tasks(Connection& connection, const Uuid& work_order_id) {
  // The id is bound as its canonical text, and SQLite compares it with the stored text, so tasks
  // that spell the order's id differently are not matched.
  return storage::select_rows<WorkOrderTask>(connection, kSelectTasks, {work_order_id.to_string()}, map_task_row);
}

Result<std::vector<WorkOrderMaterial>, SqliteAccessError> load_materials(Connection& connection,
                                                                         const Uuid& work_order_id) {
  return storage::select_rows<WorkOrderMaterial>(connection, kSelectMaterials, {work_order_id.to_string()},
                                                 map_material_row);
}

// Looks the task up by its own id, not its order's. The no-row failure turns into NotFound once it
// passes through database_failure.
Result<WorkOrderTask, SqliteAccessError> query_task(Connection& connection, const Uuid& task_id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectTask));
  select.bind_text(1, task_id.to_string());
  return storage::single_row<WorkOrderTask>(select, map_task_row);
}

Result<WorkOrderMaterial, SqliteAccessError> query_material(Connection& connection, const Uuid& material_id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectMaterial));
  select.bind_text(1, material_id.to_string());
  return storage::single_row<WorkOrderMaterial>(select, map_material_row);
}

Result<std::optional<WorkOrder>, SqliteAccessError> load_work_order(Connection& connection, const Uuid& id) {
  // Built on the first call and kept, since the text is joined at run time from the shared column
  // list.
  static const std::string kSelect = std::string(kWorkOrderColumns) + " WHERE id = ?";
  std::optional<WorkOrderRow> row;
  {
    // The inner scope ends this statement before the tasks and materials are read on the same
    // connection; `row` keeps its own copy of the text.
    KR_ASSIGN(Statement select, connection.prepare_cached(kSelect));
    select.bind_text(1, id.to_string());
    KR_ASSIGN(row, storage::first_row<WorkOrderRow>(select, read_work_order_row));
  }
  // An unknown id is a success without a value, which leaves it to the caller whether that is an
  // error.
  if (!row) return std::optional<WorkOrder>();
  auto parsed_id = work_order_row_id(*row);
  // Boxing carries the CommerceError through the storage error type; database_failure takes it out
  // again unchanged.
  if (!parsed_id.ok()) return boxed(std::move(parsed_id).error());
  // Tasks, then materials, are read before the remaining columns are parsed, so a bad task is
  // reported ahead of a bad product_id. load_work_orders keeps the same order.
  KR_ASSIGN(std::vector<WorkOrderTask> tasks, load_tasks(connection, parsed_id.value()));
  KR_ASSIGN(std::vector<WorkOrderMaterial> materials, load_materials(connection, parsed_id.value()));
  auto record = work_order_from_row(*row, parsed_id.value(), std::move(tasks), std::move(materials));
  if (!record.ok()) return boxed(std::move(record).error());
  return std::optional<WorkOrder>(std::move(record).value());
}

Result<std::vector<WorkOrder>, SqliteAccessError> load_work_orders(Connection& connection,
                                                                   const std::vector<WorkOrderRow>& rows) {
  // One entry per row, failures included, so that ids[i] belongs to rows[i] in the second loop.
  std::vector<Result<Uuid, CommerceError>> ids;
  ids.reserve(rows.size());
  // Canonical UUID texts need no escaping inside a JSON string.
  std::string ids_json = "[";
  for (const WorkOrderRow& row : rows) {
    ids.push_back(work_order_row_id(row));
    // A bad id stays out of the query, but its failure waits in `ids` until its row's turn.
    if (!ids.back().ok()) continue;
    // The text holds only "[" before the first id, size 1, so no comma goes there; two ids give
    // ["a","b"].
    if (ids_json.size() > 1) ids_json += ',';
    ids_json += '"' + ids.back().value().to_string() + '"';
  }
  ids_json += ']';
  Groups<WorkOrderTask> tasks;
  Groups<WorkOrderMaterial> materials;
  // Size 2 is the bare "[]", meaning that no row had a valid id. Both statements are then skipped
  // and the groups stay empty.
  if (ids_json.size() > 2) {
    KR_ASSIGN(tasks, select_groups<WorkOrderTask>(connection, kSelectPageTasks, ids_json, map_task_row));
    KR_ASSIGN(materials,
              select_groups<WorkOrderMaterial>(connection, kSelectPageMaterials, ids_json, map_material_row));
  }
  std::vector<WorkOrder> out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Parse failures surface in row order: if row 1 has a bad id and row 2 a bad task, the error
    // is row 1's, and a bad task of row 0 would come before both.
    if (!ids[i].ok()) return boxed(std::move(ids[i]).error());
    const std::string owner = ids[i].value().to_string();
    // A row whose id is stored in another spelling cannot be read back by
    // its id, so it is not shown here either.
    if (required(rows[i], kId) != owner) continue;
    // Tasks, materials and then the other columns, as in load_work_order, so that both report the
    // same failure for an order with several bad values.
    KR_ASSIGN(std::vector<WorkOrderTask> own_tasks, take_group(tasks, owner));
    KR_ASSIGN(std::vector<WorkOrderMaterial> own_materials, take_group(materials, owner));
    auto record = work_order_from_row(rows[i], ids[i].value(), std::move(own_tasks), std::move(own_materials));
    if (!record.ok()) return boxed(std::move(record).error());
    out.push_back(std::move(record).value());
  }
  return out;
}

CommerceError database_failure(SqliteAccessError error) {
  // Checked first, because a boxed error already has its final kind and must not be rendered into
  // a DatabaseError.
  if (const CommerceError* inner = error.boxed_error()) return *inner;
  // This is how a task or material that query_task or query_material does not find becomes
  // NotFound.
  if (error.kind() == SqliteAccessError::Kind::NoRow) return CommerceError::not_found();
  return CommerceError::database_error(error.render());
}

}  // namespace kestrune::work_orders
