// Records of manufacturing work orders: the work order with its tasks and
// the materials it draws, the three enumerations with their stored texts and
// lenient parsers, the inputs of the storage operations and the generated
// work-order number. Quantities and hours are exact decimals kept with their
// scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::work_orders {

// ---- Enumerations ----

// The state of a work order, in declaration order (the first is a new one's).
enum class WorkOrderStatus : std::uint8_t { Planned, InProgress, Completed, PartiallyCompleted, Cancelled, OnHold };
inline constexpr std::size_t kWorkOrderStatusCount = 6;
// "planned", "in_progress", "completed", "partially_completed", "cancelled", "on_hold".
std::string_view work_order_status_text(WorkOrderStatus status);
// ASCII case ignored; the six texts and "inprogress", "partiallycompleted",
// "canceled", "onhold"; anything else fails with "Matching variant not found".
Result<WorkOrderStatus, std::string> parse_work_order_status(std::string_view text);
// Every lower-case spelling that parser takes, each text followed by its
// other spellings.
std::vector<std::string> work_order_status_spellings();

enum class WorkOrderPriority : std::uint8_t { Low, Normal, High, Urgent };
inline constexpr std::size_t kWorkOrderPriorityCount = 4;
// "low", "normal", "high", "urgent".
std::string_view work_order_priority_text(WorkOrderPriority priority);
// ASCII case ignored; the four texts only, else "Matching variant not found".
Result<WorkOrderPriority, std::string> parse_work_order_priority(std::string_view text);

// The state of one task of a work order, in declaration order.
enum class TaskStatus : std::uint8_t { Pending, InProgress, Completed, Skipped, Cancelled };
inline constexpr std::size_t kTaskStatusCount = 5;
// "pending", "in_progress", "completed", "skipped", "cancelled".
std::string_view task_status_text(TaskStatus status);
// ASCII case ignored; the five texts and "inprogress", "canceled".
Result<TaskStatus, std::string> parse_task_status(std::string_view text);

inline constexpr std::string_view kWorkOrderStatusTypePath = "kestrune_core::models::manufacturing::WorkOrderStatus";
inline constexpr std::string_view kWorkOrderPriorityTypePath =
    "kestrune_core::models::manufacturing::WorkOrderPriority";
inline constexpr std::string_view kTaskStatusTypePath = "kestrune_core::models::manufacturing::TaskStatus";

// "WO-" + the UTC time as "%Y%m%d%H%M%S%3f" + "-" + the first 8 hex digits of
// a fresh random UUID: 29 characters.
std::string generate_work_order_number();

// ---- Records ----

// One row of manufacturing_work_order_tasks.
struct WorkOrderTask {
  Uuid id;
  Uuid work_order_id;
  std::int32_t sequence = 1;  // listing order; not unique
  std::string task_name;
  TaskStatus status = TaskStatus::Pending;
  std::optional<Decimal> estimated_hours;
  std::optional<Decimal> actual_hours;
  std::optional<Uuid> assigned_to;
  std::optional<Instant> started_at;
  std::optional<Instant> completed_at;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

// One row of manufacturing_work_order_materials.
struct WorkOrderMaterial {
  Uuid id;
  Uuid work_order_id;
  std::optional<Uuid> component_id;
  std::string component_sku;
  std::string component_name;
  Decimal reserved_quantity;  // fixed when the line is added
  Decimal consumed_quantity;  // running total
  std::optional<Uuid> inventory_reservation_id;  // read, never written here
  Instant created_at;
  Instant updated_at;
};

// One row of manufacturing_work_orders with its tasks (by sequence) and materials.
struct WorkOrder {
  Uuid id;
  std::string work_order_number;
  Uuid product_id;
  std::optional<Uuid> bom_id;
  std::optional<std::string> work_center_id;  // free text, as stored
  std::optional<Uuid> assigned_to;
  WorkOrderStatus status = WorkOrderStatus::Planned;
  WorkOrderPriority priority = WorkOrderPriority::Normal;
  Decimal quantity_to_build;
  Decimal quantity_completed;
  std::optional<Instant> scheduled_start;
  std::optional<Instant> scheduled_end;
  std::optional<Instant> actual_start;
  std::optional<Instant> actual_end;
  std::optional<std::string> notes;
  std::vector<WorkOrderTask> tasks;
  std::vector<WorkOrderMaterial> materials;
  std::int32_t version = 1;  // no column: always 1
  Instant created_at;
  Instant updated_at;
};

// ---- Inputs ----

struct CreateWorkOrderTask {
  std::optional<std::int32_t> sequence;  // 1 when absent
  std::string task_name;
  std::optional<Decimal> estimated_hours;
  std::optional<Uuid> assigned_to;
  std::optional<std::string> notes;
};

// Absent fields keep the stored value; nothing can be cleared to NULL.
struct UpdateWorkOrderTask {
  std::optional<std::int32_t> sequence;
  std::optional<std::string> task_name;
  std::optional<TaskStatus> status;
  std::optional<Decimal> estimated_hours;
  std::optional<Decimal> actual_hours;
  std::optional<Uuid> assigned_to;
  std::optional<Instant> started_at;
  std::optional<Instant> completed_at;
  std::optional<std::string> notes;
};

struct CreateWorkOrderMaterial {
  std::optional<Uuid> component_id;
  std::string component_sku;
  std::string component_name;
  Decimal reserved_quantity;
};

struct CreateWorkOrder {
  Uuid product_id;
  Decimal quantity_to_build;  // not checked
  std::optional<Uuid> bom_id;
  std::optional<std::string> work_center_id;
  std::optional<Uuid> assigned_to;
  std::optional<WorkOrderPriority> priority;  // "normal" when absent
  std::optional<Instant> scheduled_start;
  std::optional<Instant> scheduled_end;
  std::optional<std::string> notes;
  std::optional<std::vector<CreateWorkOrderTask>> tasks;  // added in list order
};

// Absent fields keep the stored value; nothing can be cleared to NULL.
struct UpdateWorkOrder {
  std::optional<WorkOrderStatus> status;
  std::optional<WorkOrderPriority> priority;
  std::optional<Uuid> assigned_to;
  std::optional<std::string> work_center_id;
  std::optional<Instant> scheduled_start;
  std::optional<Instant> scheduled_end;
  std::optional<std::string> notes;
};

// A keyset position: the stored created_at text and id text of the last row
// of the previous page.
struct WorkOrderCursor {
  std::string created_at;
  std::string id;
};

// Every field optional; an absent one adds no condition.
struct WorkOrderFilter {
  std::optional<Uuid> product_id;
  std::optional<Uuid> bom_id;
  std::optional<WorkOrderStatus> status;
  std::optional<WorkOrderPriority> priority;
  std::optional<Uuid> assigned_to;
  std::optional<std::string> work_center_id;
  // True: a scheduled end before now and neither completed nor cancelled.
  std::optional<bool> overdue_only;
  std::optional<WorkOrderCursor> cursor;  // list only; an offset is then ignored
  std::optional<std::uint32_t> limit;     // list only: 500 when absent, at most 1000
  std::optional<std::uint32_t> offset;    // list only
};

}  // namespace kestrune::work_orders
