// WorkOrderRepository: the storage interface of manufacturing work orders,
// their tasks and materials, and its SQLite implementation, which holds
// nothing but the pool handle. Every operation returns its value or a
// CommerceError; nothing here publishes events.
//
// The store records what it is told: no status transition is checked, no
// product, person or quantity is validated. Writes that read before they
// write, or write more than one row, run in one transaction and read their
// result back before it commits, so a call either leaves its whole change or
// none and never fails after committing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/work_orders/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::work_orders {

class WorkOrderRepository {
 public:
  virtual ~WorkOrderRepository() = default;

  // ---- Work orders ----
  // The work order ("planned", quantity_completed "0", a new number) and its
  // tasks in list order, in one transaction, read back before it commits.
  // Any failure leaves nothing and is a DatabaseError with SQLite's text (a
  // repeated number and an unknown bill of materials included).
  virtual Result<WorkOrder, CommerceError> create(CreateWorkOrder input) const = 0;
  virtual Result<std::optional<WorkOrder>, CommerceError> get(const Uuid& id) const = 0;
  // Exact, byte-wise match.
  virtual Result<std::optional<WorkOrder>, CommerceError> get_by_number(const std::string& number) const = 0;
  // Merges the given fields over the stored ones and rewrites all seven
  // changeable columns, reading and writing in one write unit; NotFound for
  // an unknown id.
  virtual Result<WorkOrder, CommerceError> update(const Uuid& id, UpdateWorkOrder changes) const = 0;
  // Newest created_at first (id breaks ties); 500 by default, at most 1000.
  virtual Result<std::vector<WorkOrder>, CommerceError> list(WorkOrderFilter filter) const = 0;

  // ---- Lifecycle (no transition is refused) ----
  // A soft cancel: status and updated_at only; an unknown id succeeds.
  virtual Status<CommerceError> delete_work_order(const Uuid& id) const = 0;
  // "in_progress" with actual_start now; NotFound for an unknown id.
  virtual Result<WorkOrder, CommerceError> start(const Uuid& id) const = 0;
  // Adds `quantity` (> 0, else "Completed quantity must be greater than
  // zero") to quantity_completed in one write unit: "partially_completed"
  // below quantity_to_build, else "completed" with actual_end now.
  virtual Result<WorkOrder, CommerceError> complete(const Uuid& id, const Decimal& quantity) const = 0;
  // `update` with only the status "on_hold", "in_progress", "cancelled".
  virtual Result<WorkOrder, CommerceError> hold(const Uuid& id) const = 0;
  virtual Result<WorkOrder, CommerceError> resume(const Uuid& id) const = 0;
  virtual Result<WorkOrder, CommerceError> cancel(const Uuid& id) const = 0;

  // ---- Tasks ----
  // A "pending" task; an unknown work order fails on the foreign key.
  virtual Result<WorkOrderTask, CommerceError> add_task(const Uuid& work_order_id,
                                                        CreateWorkOrderTask input) const = 0;
  // Merged over the stored task and rewritten; NotFound for an unknown task.
  virtual Result<WorkOrderTask, CommerceError> update_task(const Uuid& task_id,
                                                           UpdateWorkOrderTask changes) const = 0;
  // An unknown id succeeds.
  virtual Status<CommerceError> remove_task(const Uuid& task_id) const = 0;
  // By sequence, ascending.
  virtual Result<std::vector<WorkOrderTask>, CommerceError> get_tasks(const Uuid& work_order_id) const = 0;
  virtual Result<WorkOrderTask, CommerceError> start_task(const Uuid& task_id) const = 0;
  // "completed" now; hours given replace the booked ones, none keeps them.
  virtual Result<WorkOrderTask, CommerceError> complete_task(const Uuid& task_id,
                                                             std::optional<Decimal> actual_hours) const = 0;

  // ---- Materials ----
  virtual Result<WorkOrderMaterial, CommerceError> add_material(const Uuid& work_order_id,
                                                                CreateWorkOrderMaterial input) const = 0;
  // Adds `quantity` (any sign) to the consumed total in one write unit.
  virtual Result<WorkOrderMaterial, CommerceError> consume_material(const Uuid& material_id,
                                                                    const Decimal& quantity) const = 0;
  virtual Result<std::vector<WorkOrderMaterial>, CommerceError> get_materials(const Uuid& work_order_id) const = 0;

  // The rows `list` would find without cursor or paging.
  virtual Result<std::int64_t, CommerceError> count(WorkOrderFilter filter) const = 0;

  // ---- Batches (at most 1000 items) ----
  // Item by item: failures are reported per item.
  virtual Result<BatchResult<WorkOrder>, CommerceError> create_batch(std::vector<CreateWorkOrder> items) const = 0;
  // All or nothing in one transaction; failures mapped (a repeated number is
  // a Conflict, an unknown bill of materials a ValidationError).
  virtual Result<std::vector<WorkOrder>, CommerceError> create_batch_atomic(
      std::vector<CreateWorkOrder> items) const = 0;
  virtual Result<BatchResult<WorkOrder>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateWorkOrder>> items) const = 0;
  // All or nothing; the records are read back before the commit.
  virtual Result<std::vector<WorkOrder>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateWorkOrder>> items) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The work orders found, in the database's order, each once.
  virtual Result<std::vector<WorkOrder>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class SqliteWorkOrderRepository final : public WorkOrderRepository {
 public:
  explicit SqliteWorkOrderRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<WorkOrder, CommerceError> create(CreateWorkOrder input) const override;
  Result<std::optional<WorkOrder>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<WorkOrder>, CommerceError> get_by_number(const std::string& number) const override;
  Result<WorkOrder, CommerceError> update(const Uuid& id, UpdateWorkOrder changes) const override;
  Result<std::vector<WorkOrder>, CommerceError> list(WorkOrderFilter filter) const override;
  Status<CommerceError> delete_work_order(const Uuid& id) const override;
  Result<WorkOrder, CommerceError> start(const Uuid& id) const override;
  Result<WorkOrder, CommerceError> complete(const Uuid& id, const Decimal& quantity) const override;
  Result<WorkOrder, CommerceError> hold(const Uuid& id) const override;
  Result<WorkOrder, CommerceError> resume(const Uuid& id) const override;
  Result<WorkOrder, CommerceError> cancel(const Uuid& id) const override;
  Result<WorkOrderTask, CommerceError> add_task(const Uuid& work_order_id, CreateWorkOrderTask input) const override;
  Result<WorkOrderTask, CommerceError> update_task(const Uuid& task_id, UpdateWorkOrderTask changes) const override;
  Status<CommerceError> remove_task(const Uuid& task_id) const override;
  Result<std::vector<WorkOrderTask>, CommerceError> get_tasks(const Uuid& work_order_id) const override;
  Result<WorkOrderTask, CommerceError> start_task(const Uuid& task_id) const override;
  Result<WorkOrderTask, CommerceError> complete_task(const Uuid& task_id,
                                                     std::optional<Decimal> actual_hours) const override;
  Result<WorkOrderMaterial, CommerceError> add_material(const Uuid& work_order_id,
                                                        CreateWorkOrderMaterial input) const override;
  Result<WorkOrderMaterial, CommerceError> consume_material(const Uuid& material_id,
                                                            const Decimal& quantity) const override;
  Result<std::vector<WorkOrderMaterial>, CommerceError> get_materials(const Uuid& work_order_id) const override;
  Result<std::int64_t, CommerceError> count(WorkOrderFilter filter) const override;
  Result<BatchResult<WorkOrder>, CommerceError> create_batch(std::vector<CreateWorkOrder> items) const override;
  Result<std::vector<WorkOrder>, CommerceError> create_batch_atomic(std::vector<CreateWorkOrder> items) const override;
  Result<BatchResult<WorkOrder>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateWorkOrder>> items) const override;
  Result<std::vector<WorkOrder>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateWorkOrder>> items) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<WorkOrder>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::work_orders
