// Texts and parsers of the work-order enumerations, and the work-order number.
#include "engine/domains/work_orders/model.hpp"

#include <array>
#include <utility>

#include "engine/core/enum_texts.hpp"

namespace kestrune::work_orders {

namespace {

constexpr std::array<std::string_view, kWorkOrderStatusCount> kStatusTexts = {
    "planned", "in_progress", "completed", "partially_completed", "cancelled", "on_hold"};
constexpr std::array<std::string_view, kWorkOrderPriorityCount> kPriorityTexts = {"low", "normal", "high", "urgent"};
constexpr std::array<std::string_view, kTaskStatusCount> kTaskTexts = {"pending", "in_progress", "completed",
                                                                       "skipped", "cancelled"};

// The other spellings the status parser takes (case ignored too).
constexpr std::pair<std::string_view, WorkOrderStatus> kStatusAliases[] = {
    {"inprogress", WorkOrderStatus::InProgress},
    {"partiallycompleted", WorkOrderStatus::PartiallyCompleted},
    {"canceled", WorkOrderStatus::Cancelled},
    {"onhold", WorkOrderStatus::OnHold},
};

template <typename E, std::size_t N>
std::optional<E> find_text(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (str_eq_ignore_ascii_case(text, texts[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view work_order_status_text(WorkOrderStatus status) {
  return kStatusTexts[static_cast<std::size_t>(status)];
}

Result<WorkOrderStatus, std::string> parse_work_order_status(std::string_view text) {
  if (auto found = find_text<WorkOrderStatus>(kStatusTexts, text)) return *found;
  for (const auto& [alias, status] : kStatusAliases) {
    if (str_eq_ignore_ascii_case(text, alias)) return status;
  }
  return Err(std::string(kMatchingVariantNotFound));
}

std::vector<std::string> work_order_status_spellings() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kWorkOrderStatusCount; ++i) {
    out.emplace_back(kStatusTexts[i]);
    for (const auto& [alias, status] : kStatusAliases) {
      if (static_cast<std::size_t>(status) == i) out.emplace_back(alias);
    }
  }
  return out;
}

std::string_view work_order_priority_text(WorkOrderPriority priority) {
  return kPriorityTexts[static_cast<std::size_t>(priority)];
}

Result<WorkOrderPriority, std::string> parse_work_order_priority(std::string_view text) {
  if (auto found = find_text<WorkOrderPriority>(kPriorityTexts, text)) return *found;
  return Err(std::string(kMatchingVariantNotFound));
}

std::string_view task_status_text(TaskStatus status) { return kTaskTexts[static_cast<std::size_t>(status)]; }

Result<TaskStatus, std::string> parse_task_status(std::string_view text) {
  if (auto found = find_text<TaskStatus>(kTaskTexts, text)) return *found;
  if (str_eq_ignore_ascii_case(text, "inprogress")) return TaskStatus::InProgress;
  if (str_eq_ignore_ascii_case(text, "canceled")) return TaskStatus::Cancelled;
  return Err(std::string(kMatchingVariantNotFound));
}

std::string generate_work_order_number() {
  std::string number = "WO-";
  number += Instant::now().format("%Y%m%d%H%M%S%3f");
  number += '-';
  number += Uuid::new_v4().to_string().substr(0, 8);
  return number;
}

}  // namespace kestrune::work_orders
