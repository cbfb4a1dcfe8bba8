// Texts of the warehouse type, the location type, the movement type and the
// cycle-count status; the one-line address of a warehouse; the lot key of
// stock rows.
#include "engine/domains/warehouse/model.hpp"

#include <array>
#include <utility>
#include <vector>

#include "engine/core/enum_table.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::warehouse {

namespace {

constexpr std::array<std::string_view, kWarehouseTypeCount> kWarehouseTexts = {
    "distribution", "manufacturing", "retail", "third_party", "consignment", "returns"};

constexpr std::array<std::string_view, kLocationTypeCount> kLocationNames = {
    "Bulk", "Pick", "Staging", "Receiving", "Shipping",
    "Quarantine", "Returns", "Production", "Packing", "CrossDock"};

constexpr std::array<std::string_view, kLocationTypeCount> kLocationTexts = {
    "bulk", "pick", "staging", "receiving", "shipping",
    "quarantine", "returns", "production", "packing", "cross_dock"};

constexpr std::array<std::string_view, kCycleCountStatusCount> kStatusTexts = {
    "draft", "in_progress", "completed", "cancelled"};

constexpr std::array<std::string_view, kMovementTypeCount> kMovementTexts = {
    "receipt", "transfer", "pick", "adjustment", "shipment", "return", "cycle_count"};

// Each reader folds ASCII case; older rows spell two values without the
// underscore.
constexpr EnumSpelling kWarehouseSpellings[] = {spelling("thirdparty", WarehouseType::ThirdParty)};
constexpr EnumTable<WarehouseType> kWarehouseTable{
    {.texts = kWarehouseTexts, .spellings = kWarehouseSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<LocationType> kLocationNameTable{{.texts = kLocationNames}};
constexpr EnumSpelling kLocationSpellings[] = {spelling("crossdock", LocationType::CrossDock)};
constexpr EnumTable<LocationType> kLocationTable{
    {.texts = kLocationTexts, .spellings = kLocationSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CycleCountStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<MovementType> kMovementTable{
    {.texts = kMovementTexts, .fold = TextFold::AsciiCase, .refusal = "Invalid movement type: "}};

}  // namespace

std::string_view warehouse_type_text(WarehouseType type) { return kWarehouseTable.text(type); }

std::optional<WarehouseType> parse_warehouse_type(std::string_view text) { return kWarehouseTable.find(text); }

WarehouseAddress warehouse_address_from_text(const std::optional<std::string>& text) {
  WarehouseAddress address;
  if (!text || is_blank(*text)) return address;
  std::vector<std::string_view> parts;
  std::string_view rest = *text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    parts.push_back(trim_unicode_whitespace(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  address.street1 = std::string(parts.front());
  // From three parts on the last one names the country; whatever lies
  // between the street and the country is taken as the city, so that the
  // one-line form gives the text back.
  const std::size_t city_end = parts.size() >= 3 ? parts.size() - 1 : parts.size();
  for (std::size_t i = 1; i < city_end; ++i) {
    if (i > 1) address.city += ", ";
    address.city.append(parts[i]);
  }
  if (parts.size() >= 3) address.country = std::string(parts.back());
  return address;
}

std::optional<std::string> warehouse_address_line(const WarehouseAddress& address) {
  if (address.street1.empty() && address.city.empty()) return std::nullopt;
  return address.street1 + ", " + address.city + ", " + address.country;
}

std::string_view location_type_name(LocationType type) { return kLocationNameTable.text(type); }

namespace {

// The labels a location is created with, lower-cased in full. "bulk" is
// what any other label makes too; it is listed so that the stub's Literal
// of these labels takes the plain name of the default.
constexpr EnumSpelling kLocationLabels[] = {
    spelling("bulk", LocationType::Bulk),           spelling("pick", LocationType::Pick),
    spelling("picking", LocationType::Pick),        spelling("staging", LocationType::Staging),
    spelling("receiving", LocationType::Receiving), spelling("shipping", LocationType::Shipping),
    spelling("quarantine", LocationType::Quarantine),
};
constexpr EnumTable<LocationType> kLocationLabelTable{
    {.texts = kLocationTexts, .spellings = kLocationLabels, .fold = TextFold::UnicodeLower, .reads_texts = false}};

}  // namespace

LocationType location_type_from_label(const std::optional<std::string>& label) {
  if (!label) return LocationType::Bulk;
  return kLocationLabelTable.find(*label).value_or(LocationType::Bulk);
}

std::vector<std::string> location_type_labels() { return kLocationLabelTable.accepted_texts(); }

std::string_view location_type_text(LocationType type) { return kLocationTable.text(type); }

std::optional<LocationType> parse_location_type(std::string_view text) { return kLocationTable.find(text); }

std::string_view movement_type_text(MovementType type) { return kMovementTable.text(type); }

Result<MovementType, std::string> parse_movement_type(std::string_view text) { return kMovementTable.parse(text); }

std::string lot_key(const std::optional<Uuid>& lot_id) {
  return lot_id ? lot_id->to_string() : std::string();
}

std::string_view cycle_count_status_text(CycleCountStatus status) { return kStatusTable.text(status); }

std::optional<CycleCountStatus> parse_cycle_count_status(std::string_view text) { return kStatusTable.find(text); }

}  // namespace kestrune::warehouse
