// Texts of the location type, the movement type and the cycle-count status,
// and the lot key of stock rows.
#include "engine/domains/warehouse/model.hpp"

#include <array>

#include "engine/core/enum_texts.hpp"

namespace kestrune::warehouse {

namespace {

constexpr std::array<std::string_view, kLocationTypeCount> kLocationTexts = {
    "bulk", "pick", "staging", "receiving", "shipping",
    "quarantine", "returns", "production", "packing", "cross_dock"};

constexpr std::array<std::string_view, kCycleCountStatusCount> kStatusTexts = {
    "draft", "in_progress", "completed", "cancelled"};

constexpr std::array<std::string_view, kMovementTypeCount> kMovementTexts = {
    "receipt", "transfer", "pick", "adjustment", "shipment", "return", "cycle_count"};

}  // namespace

std::string_view location_type_text(LocationType type) {
  return kLocationTexts[static_cast<std::size_t>(type)];
}

std::optional<LocationType> parse_location_type(std::string_view text) {
  for (std::size_t i = 0; i < kLocationTexts.size(); ++i) {
    if (str_eq_ignore_ascii_case(text, kLocationTexts[i])) return static_cast<LocationType>(i);
  }
  // Older rows spell the cross-dock role without the underscore.
  if (str_eq_ignore_ascii_case(text, "crossdock")) return LocationType::CrossDock;
  return std::nullopt;
}

std::string_view movement_type_text(MovementType type) {
  return kMovementTexts[static_cast<std::size_t>(type)];
}

Result<MovementType, std::string> parse_movement_type(std::string_view text) {
  for (std::size_t i = 0; i < kMovementTexts.size(); ++i) {
    if (str_eq_ignore_ascii_case(text, kMovementTexts[i])) return static_cast<MovementType>(i);
  }
  return Err("Invalid movement type: " + std::string(text));
}

std::string lot_key(const std::optional<Uuid>& lot_id) {
  return lot_id ? lot_id->to_string() : std::string();
}

std::string_view cycle_count_status_text(CycleCountStatus status) {
  return kStatusTexts[static_cast<std::size_t>(status)];
}

std::optional<CycleCountStatus> parse_cycle_count_status(std::string_view text) {
  for (std::size_t i = 0; i < kStatusTexts.size(); ++i) {
    if (str_eq_ignore_ascii_case(text, kStatusTexts[i])) return static_cast<CycleCountStatus>(i);
  }
  return std::nullopt;
}

}  // namespace kestrune::warehouse
