// Texts and parsers of the work-order enumerations, and the work-order number.
#include "engine/domains/work_orders/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

namespace kestrune::work_orders {

namespace {

// Converts work-order statuses, priorities and task statuses to and from text, and makes
// work-order numbers. The public functions are thin calls into constant tables, so the accepted
// spellings and the output texts are decided by the arrays here. Each array lists its entries in
// the declaration order of its enumeration, and both must be changed together.
constexpr std::array<std::string_view, kWorkOrderStatusCount> kStatusTexts = {
    "planned", "in_progress", "completed", "partially_completed", "cancelled", "on_hold"};
constexpr std::array<std::string_view, kWorkOrderStatusCount> kStatusNames = {
    "Planned", "InProgress", "Completed", "PartiallyCompleted", "Cancelled", "OnHold"};
constexpr std::array<std::string_view, kWorkOrderPriorityCount> kPriorityTexts = {"low", "normal", "high", "urgent"};
constexpr std::array<std::string_view, kWorkOrderPriorityCount> kPriorityNames = {"Low", "Normal", "High", "Urgent"};
// The size comes from the enumeration's count: a surplus entry does not compile, but a forgotten
// one would silently leave an empty text at the end.
constexpr std::array<std::string_view, kTaskStatusCount> kTaskTexts = {"pending", "in_progress", "completed",
                                                                       "skipped", "cancelled"};

// The readers fold ASCII case, take the spellings without underscores and
// refuse with one fixed text.
using WS = WorkOrderStatus;
// Together with case folding, these aliases also let the variant names be read: "OnHold" folds to
// "onhold" and gives OnHold. "canceled" is the one-l spelling of "cancelled".
constexpr EnumSpelling kStatusAliases[] = {spelling("inprogress", WS::InProgress),
                                           spelling("partiallycompleted", WS::PartiallyCompleted),
                                           spelling("canceled", WS::Cancelled), spelling("onhold", WS::OnHold)};
constexpr EnumTable<WorkOrderStatus> kStatusTable{{.texts = kStatusTexts, .spellings = kStatusAliases,
                                                   .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                                   .refusal_text = RefusalText::None}};
// Used for output only, so it needs no aliases, folding or refusal text.
constexpr EnumTable<WorkOrderStatus> kStatusNameTable{{.texts = kStatusNames}};
// Has no aliases because no priority text contains an underscore; "URGENT" is still accepted
// through folding.
constexpr EnumTable<WorkOrderPriority> kPriorityTable{{.texts = kPriorityTexts, .fold = TextFold::AsciiCase,
                                                       .refusal = kMatchingVariantNotFound,
                                                       .refusal_text = RefusalText::None}};
constexpr EnumTable<WorkOrderPriority> kPriorityNameTable{{.texts = kPriorityNames}};
constexpr EnumSpelling kTaskAliases[] = {spelling("inprogress", TaskStatus::InProgress),
                                         spelling("canceled", TaskStatus::Cancelled)};
constexpr EnumTable<TaskStatus> kTaskTable{{.texts = kTaskTexts, .spellings = kTaskAliases,
                                            .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
                                            .refusal_text = RefusalText::None}};

}  // namespace

std::string_view work_order_status_text(WorkOrderStatus status) { return kStatusTable.text(status); }
std::string_view work_order_status_variant_name(WorkOrderStatus status) { return kStatusNameTable.text(status); }

Result<WorkOrderStatus, std::string> parse_work_order_status(std::string_view text) {
  return kStatusTable.parse(text);
}

// Comes from the same table the parser uses, so an alias added there shows up here too, as
// "inprogress" does after "in_progress".
std::vector<std::string> work_order_status_spellings() { return kStatusTable.spellings_by_value(); }

std::string_view work_order_priority_text(WorkOrderPriority priority) { return kPriorityTable.text(priority); }
std::string_view work_order_priority_variant_name(WorkOrderPriority priority) {
  return kPriorityNameTable.text(priority);
}

Result<WorkOrderPriority, std::string> parse_work_order_priority(std::string_view text) {
  return kPriorityTable.parse(text);
}

std::string_view task_status_text(TaskStatus status) { return kTaskTable.text(status); }

Result<TaskStatus, std::string> parse_task_status(std::string_view text) { return kTaskTable.parse(text); }

// At 14:07:09.042 UTC on 5 March 2024 the number is "WO-20240305140709042-" plus eight hex digits.
// The time part has a fixed width, so numbers sort as text by creation time, down to the
// millisecond.
std::string generate_work_order_number() {
  std::string number = "WO-";
  number += Instant::now().format("%Y%m%d%H%M%S%3f");
  number += '-';
  // The first eight characters of a UUID come before its first hyphen and are all random in
  // version 4. They tell apart numbers made in the same millisecond, though a repeat remains
  // possible.
  number += Uuid::new_v4().to_string().substr(0, 8);
  return number;
}

}  // namespace kestrune::work_orders
