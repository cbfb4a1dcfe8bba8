// Fulfilment status texts and readers, and wave numbers.
#include "engine/domains/fulfillment/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

namespace kestrune::fulfillment {

namespace {

// Turns the fulfilment enums into their stored texts and variant names, reads stored texts back,
// and makes the numbers of new waves and cartons. Constant tables tie each array of texts to its
// enum, and the public text and parse functions are single lookups in them, so no mutable state is
// shared. A status is written and read through the same table, which keeps both directions in
// step; wave and pick statuses have a second table of names, used for output alone. The number
// makers join a formatted instant to a random suffix.
constexpr std::array<std::string_view, 5> kWaveTexts = {"draft", "released", "in_progress", "completed",
                                                        "cancelled"};
constexpr std::array<std::string_view, 5> kWaveNames = {"Draft", "Released", "InProgress", "Completed",
                                                        "Cancelled"};
// The texts stand in the order of the PickStatus enumerators: index 4 is "short" and index 5
// "cancelled", while in kWaveTexts "cancelled" is index 4. A new status needs the same position in
// the enum, here and in kPickNames, and both array sizes raised.
constexpr std::array<std::string_view, 6> kPickTexts = {"pending",   "assigned", "in_progress",
                                                        "completed", "short",    "cancelled"};
constexpr std::array<std::string_view, 6> kPickNames = {"Pending",   "Assigned", "InProgress",
                                                        "Completed", "Short",    "Cancelled"};
constexpr std::array<std::string_view, 6> kPackTexts = {"pending",     "assigned",  "ready_to_pack",
                                                        "in_progress", "completed", "cancelled"};
// ShipStatus has no InProgress, which is why kShipSpellings carries no "inprogress".
constexpr std::array<std::string_view, 5> kShipTexts = {"pending", "ready_to_ship", "label_printed", "shipped",
                                                        "cancelled"};
constexpr std::array<std::string_view, 5> kPackageTexts = {"box", "envelope", "tube", "pallet", "custom"};

std::string upper_hex_prefix() {
  // In a version 4 UUID the fixed version and variant bits come after the first 8 hex digits, so
  // these 32 bits are all random.
  std::string suffix = Uuid::new_v4().to_simple_string().substr(0, 8);
  // Digits pass unchanged and a to f move to upper case: "3fa9c01b" becomes "3FA9C01B".
  for (char& c : suffix)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return suffix;
}

// The statuses are read trimmed, ASCII case folded, with the spellings
// without underscores and the American "canceled" beside the stored texts.
constexpr EnumSpelling kWaveSpellings[] = {spelling("inprogress", WaveStatus::InProgress),
                                           spelling("canceled", WaveStatus::Cancelled)};
// " InProgress " is trimmed and folded, then matches the spelling "inprogress"; "IN_PROGRESS"
// matches the stored text itself. Both give WaveStatus::InProgress.
constexpr EnumTable<WaveStatus> kWaveTable{{.texts = kWaveTexts, .spellings = kWaveSpellings,
                                            .fold = TextFold::AsciiCase, .trim = TextTrim::UnicodeWhitespace}};
// Has no spellings, folding or trimming because wave_status_name only asks it for text; parsing
// goes through kWaveTable.
constexpr EnumTable<WaveStatus> kWaveNameTable{{.texts = kWaveNames}};
constexpr EnumSpelling kPickSpellings[] = {spelling("inprogress", PickStatus::InProgress),
                                           spelling("canceled", PickStatus::Cancelled)};
constexpr EnumTable<PickStatus> kPickTable{{.texts = kPickTexts, .spellings = kPickSpellings,
                                            .fold = TextFold::AsciiCase, .trim = TextTrim::UnicodeWhitespace}};
constexpr EnumTable<PickStatus> kPickNameTable{{.texts = kPickNames}};
constexpr EnumSpelling kPackSpellings[] = {spelling("inprogress", PackStatus::InProgress),
                                           spelling("canceled", PackStatus::Cancelled),
                                           spelling("readytopack", PackStatus::ReadyToPack)};
constexpr EnumTable<PackStatus> kPackTable{{.texts = kPackTexts, .spellings = kPackSpellings,
                                            .fold = TextFold::AsciiCase, .trim = TextTrim::UnicodeWhitespace}};
constexpr EnumSpelling kShipSpellings[] = {spelling("canceled", ShipStatus::Cancelled),
                                           spelling("readytoship", ShipStatus::ReadyToShip),
                                           spelling("labelprinted", ShipStatus::LabelPrinted)};
constexpr EnumTable<ShipStatus> kShipTable{{.texts = kShipTexts, .spellings = kShipSpellings,
                                            .fold = TextFold::AsciiCase, .trim = TextTrim::UnicodeWhitespace}};
// With folding but no trim option, "BOX" reads as Box while " box" gives no value, unlike the
// status tables.
constexpr EnumTable<PackageType> kPackageTable{{.texts = kPackageTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view wave_status_text(WaveStatus status) { return kWaveTable.text(status); }
std::string_view wave_status_name(WaveStatus status) { return kWaveNameTable.text(status); }
std::string_view pick_status_text(PickStatus status) { return kPickTable.text(status); }
std::string_view pick_status_name(PickStatus status) { return kPickNameTable.text(status); }

std::optional<WaveStatus> parse_wave_status(std::string_view text) { return kWaveTable.find(text); }
std::optional<PickStatus> parse_pick_status(std::string_view text) { return kPickTable.find(text); }

std::optional<PackStatus> parse_pack_status(std::string_view text) { return kPackTable.find(text); }
std::string_view pack_status_text(PackStatus status) { return kPackTable.text(status); }

std::optional<ShipStatus> parse_ship_status(std::string_view text) { return kShipTable.find(text); }
std::string_view ship_status_text(ShipStatus status) { return kShipTable.text(status); }

std::string_view package_type_text(PackageType type) { return kPackageTable.text(type); }
std::optional<PackageType> parse_package_type(std::string_view text) { return kPackageTable.find(text); }

std::string new_wave_number(const Instant& now) {
  // The time part has 14 digits, so a number is 26 characters long: 3 + 14 + 1 + 8. Two waves made
  // in the same second differ only by the random suffix.
  return "WV-" + now.format("%Y%m%d%H%M%S") + "-" + upper_hex_prefix();
}

// At 14:07:09 with suffix 3FA9C01B this gives "CTN-140709-3FA9C01B". The time part holds no date
// and repeats daily, so the suffix alone separates cartons of different days made at the same
// second.
std::string new_carton_number(const Instant& now) { return "CTN-" + now.format("%H%M%S") + "-" + upper_hex_prefix(); }

}  // namespace kestrune::fulfillment
