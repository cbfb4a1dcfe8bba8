// Texts of the serial enumerations and the generated serial number.
#include "engine/domains/serials/model.hpp"

#include <array>
#include <cctype>

#include "engine/core/enum_texts.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::serials {

namespace {

constexpr std::array<std::string_view, kSerialStatusCount> kStatusTexts = {
    "in_production", "available", "reserved", "shipped", "sold", "returned", "in_service",
    "in_warranty",   "quarantined", "scrapped", "recalled", "lost", "transferred"};
constexpr std::array<std::string_view, kSerialStatusCount> kStatusNames = {
    "InProduction", "Available", "Reserved", "Shipped", "Sold", "Returned", "InService",
    "InWarranty",   "Quarantined", "Scrapped", "Recalled", "Lost", "Transferred"};
constexpr std::array<std::string_view, kSerialEventTypeCount> kEventTexts = {
    "created",  "received",        "location_changed", "reserved",  "released",    "picked",
    "packed",   "shipped",         "delivered",        "sold",      "activated",   "returned",
    "repaired", "serviced",        "warranty_claimed", "quarantined", "quarantine_released", "scrapped",
    "recalled", "lost",            "found",            "transferred", "status_changed", "attribute_updated"};

}  // namespace

std::string_view serial_status_text(SerialStatus status) { return kStatusTexts[static_cast<std::size_t>(status)]; }
std::string_view serial_status_variant_name(SerialStatus status) {
  return kStatusNames[static_cast<std::size_t>(status)];
}

Result<SerialStatus, std::string> parse_serial_status(std::string_view text) {
  const std::string lowered = to_lower_full(text);
  for (std::size_t i = 0; i < kSerialStatusCount; ++i) {
    if (lowered == kStatusTexts[i]) return static_cast<SerialStatus>(i);
  }
  return Err("Unknown serial status: " + std::string(text));
}

std::string_view serial_event_type_text(SerialEventType type) {
  return kEventTexts[static_cast<std::size_t>(type)];
}

std::optional<SerialEventType> parse_serial_event_type(std::string_view text) {
  for (std::size_t i = 0; i < kSerialEventTypeCount; ++i) {
    if (str_eq_ignore_ascii_case(text, kEventTexts[i])) return static_cast<SerialEventType>(i);
  }
  return std::nullopt;
}

std::string generate_serial_number() {
  std::string serial = "SN-";
  for (char c : Uuid::new_v4().to_string()) {
    if (c == '-') continue;
    serial += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (serial.size() == 15) break;
  }
  return serial;
}

}  // namespace kestrune::serials
