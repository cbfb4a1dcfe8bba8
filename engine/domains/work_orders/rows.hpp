// Row readers of the work-order tables and the reads every work-order
// operation shares, on an open connection so that a transaction can read
// its own writes before it commits.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/work_orders/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::work_orders {

inline constexpr std::string_view kWorkOrderColumns =
    "SELECT id, work_order_number, product_id, bom_id, work_center_id, assigned_to,\n"
    "                        status, priority, quantity_to_build, quantity_completed, scheduled_start,\n"
    "                        scheduled_end, actual_start, actual_end, notes, created_at, updated_at\n"
    "                 FROM manufacturing_work_orders";

// The 17 columns of a work-order row as stored text, read before anything
// is parsed so that the connection can go on to the tasks and materials.
using WorkOrderRow = std::array<std::optional<std::string>, 17>;
Result<WorkOrderRow, storage::SqliteAccessError> read_work_order_row(const storage::Statement& row);

// Parses the id of a row ("Invalid UUID for work_order.id: ...").
Result<Uuid, CommerceError> work_order_row_id(const WorkOrderRow& row);
// The record from a row and its already loaded tasks and materials; a bad
// value is a DatabaseError with the row-parse message.
Result<WorkOrder, CommerceError> work_order_from_row(const WorkOrderRow& row, const Uuid& id,
                                                     std::vector<WorkOrderTask> tasks,
                                                     std::vector<WorkOrderMaterial> materials);

Result<WorkOrderTask, storage::SqliteAccessError> map_task_row(const storage::Statement& row);
Result<WorkOrderMaterial, storage::SqliteAccessError> map_material_row(const storage::Statement& row);

// On `connection`: the tasks of a work order by sequence, its materials in
// the database's order, one task or material (no row: the no-row failure).
Result<std::vector<WorkOrderTask>, storage::SqliteAccessError> load_tasks(storage::Connection& connection,
                                                                          const Uuid& work_order_id);
Result<std::vector<WorkOrderMaterial>, storage::SqliteAccessError> load_materials(
    storage::Connection& connection, const Uuid& work_order_id);
Result<WorkOrderTask, storage::SqliteAccessError> query_task(storage::Connection& connection, const Uuid& task_id);
Result<WorkOrderMaterial, storage::SqliteAccessError> query_material(storage::Connection& connection,
                                                                     const Uuid& material_id);

// A whole work order by id on `connection`, or none. Failures of its own
// parsing come boxed, so a transaction body can return them.
Result<std::optional<WorkOrder>, storage::SqliteAccessError> load_work_order(storage::Connection& connection,
                                                                             const Uuid& id);

// The work orders of `rows` (read with kWorkOrderColumns) with their tasks
// and materials, in the rows' order, read in two statements whatever the
// number of rows. A row whose id is stored in another spelling than its
// canonical text is left out, as a read by id would not find it. The first
// failure in the rows' order is the one returned; parse failures come boxed.
Result<std::vector<WorkOrder>, storage::SqliteAccessError> load_work_orders(storage::Connection& connection,
                                                                           const std::vector<WorkOrderRow>& rows);

// The writes that single operations and the atomic batches share, on the
// caller's connection (inside its transaction): the work-order row as a new
// "planned" order, one "pending" task, and the merged update of a work
// order (NotFound, boxed, for an unknown id) read back afterwards.
Status<storage::SqliteAccessError> insert_work_order_row(storage::Connection& connection, const Uuid& id,
                                                         const std::string& number, const CreateWorkOrder& input,
                                                         const std::string& now);
Status<storage::SqliteAccessError> insert_task_row(storage::Connection& connection, const Uuid& task_id,
                                                   const Uuid& work_order_id, const CreateWorkOrderTask& task,
                                                   const std::string& now);
Result<WorkOrder, storage::SqliteAccessError> update_on_connection(storage::Connection& connection, const Uuid& id,
                                                                   const UpdateWorkOrder& changes);

// The failure of the plain statements of this store: SQLite's text as a
// DatabaseError (never Conflict or ValidationError), a boxed error as it is,
// a missing row as NotFound.
CommerceError database_failure(storage::SqliteAccessError error);

template <typename T>
Result<T, CommerceError> as_database_error(Result<T, storage::SqliteAccessError> r) {
  if (!r.ok()) return Err(database_failure(std::move(r).error()));
  return std::move(r).value();
}

inline Err<storage::SqliteAccessError> boxed(CommerceError error) {
  return Err(storage::SqliteAccessError::boxed(std::move(error)));
}

inline storage::SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return storage::SqlParam(value->to_string());
  return storage::SqlParam(nullptr);
}
inline storage::SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return storage::SqlParam(value->to_rfc3339());
  return storage::SqlParam(nullptr);
}

}  // namespace kestrune::work_orders
