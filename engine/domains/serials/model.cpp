// Texts of the serial enumerations and the generated serial number.
#include "engine/domains/serials/model.hpp"

#include <array>
#include <cctype>

#include "engine/core/enum_table.hpp"

namespace kestrune::serials {

namespace {

// Holds the fixed texts of serial statuses and event types and makes new serial numbers. The enum
// tables built on these arrays serve both directions, writing a value as text and reading text
// back, while the variant names are used for output alone. An array given fewer texts than its
// count leaves empty entries without a compile error, so a new status needs an entry in both
// status arrays.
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

// The status reader lower-cases in full and names the text it refuses; the
// event reader folds ASCII case.
constexpr EnumTable<SerialStatus> kStatusTable{
    {.texts = kStatusTexts, .fold = TextFold::UnicodeLower, .refusal = "Unknown serial status: "}};
constexpr EnumTable<SerialStatus> kStatusNameTable{{.texts = kStatusNames}};
constexpr EnumTable<SerialEventType> kEventTable{{.texts = kEventTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view serial_status_text(SerialStatus status) { return kStatusTable.text(status); }
std::string_view serial_status_variant_name(SerialStatus status) { return kStatusNameTable.text(status); }

Result<SerialStatus, std::string> parse_serial_status(std::string_view text) { return kStatusTable.parse(text); }

std::string_view serial_event_type_text(SerialEventType type) { return kEventTable.text(type); }

// Unlike parse_serial_status, unknown text gives an empty optional with no message.
std::optional<SerialEventType> parse_serial_event_type(std::string_view text) { return kEventTable.find(text); }

// Takes the first 12 hex digits of a random UUID, skipping dashes, in upper case:
// 3f2a9c1e-7b4d-... becomes SN-3F2A9C1E7B4D. The fixed version digit of a v4 UUID comes 13th, so
// all 12 are random. No existing serials are consulted here.
std::string generate_serial_number() {
  std::string serial = "SN-";
  for (char c : Uuid::new_v4().to_string()) {
    if (c == '-') continue;
    serial += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The 3 characters of the prefix plus 12 digits make 15.
    if (serial.size() == 15) break;
  }
  return serial;
}

}  // namespace kestrune::serials
