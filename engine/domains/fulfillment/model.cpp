// Fulfilment status texts and readers, and wave numbers.
#include "engine/domains/fulfillment/model.hpp"

#include <array>

#include "engine/core/enum_texts.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::fulfillment {

namespace {

constexpr std::array<std::string_view, 5> kWaveTexts = {"draft", "released", "in_progress", "completed",
                                                        "cancelled"};
constexpr std::array<std::string_view, 5> kWaveNames = {"Draft", "Released", "InProgress", "Completed",
                                                        "Cancelled"};
constexpr std::array<std::string_view, 6> kPickTexts = {"pending",   "assigned", "in_progress",
                                                        "completed", "short",    "cancelled"};
constexpr std::array<std::string_view, 6> kPickNames = {"Pending",   "Assigned", "InProgress",
                                                        "Completed", "Short",    "Cancelled"};
constexpr std::array<std::string_view, 6> kPackTexts = {"pending",     "assigned",  "ready_to_pack",
                                                        "in_progress", "completed", "cancelled"};
constexpr std::array<std::string_view, 5> kShipTexts = {"pending", "ready_to_ship", "label_printed", "shipped",
                                                        "cancelled"};
constexpr std::array<std::string_view, 5> kPackageTexts = {"box", "envelope", "tube", "pallet", "custom"};

std::string upper_hex_prefix() {
  std::string suffix = Uuid::new_v4().to_simple_string().substr(0, 8);
  for (char& c : suffix)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return suffix;
}

template <typename E, std::size_t N>
std::optional<E> read_status(std::string_view text, const std::array<std::string_view, N>& forms) {
  std::string_view t = trim_unicode_whitespace(text);
  if (str_eq_ignore_ascii_case(t, "inprogress")) t = "in_progress";
  if (str_eq_ignore_ascii_case(t, "canceled")) t = "cancelled";
  if (str_eq_ignore_ascii_case(t, "readytopack")) t = "ready_to_pack";
  if (str_eq_ignore_ascii_case(t, "readytoship")) t = "ready_to_ship";
  if (str_eq_ignore_ascii_case(t, "labelprinted")) t = "label_printed";
  for (std::size_t i = 0; i < N; ++i)
    if (str_eq_ignore_ascii_case(t, forms[i])) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view wave_status_text(WaveStatus status) { return kWaveTexts[static_cast<std::size_t>(status)]; }
std::string_view wave_status_name(WaveStatus status) { return kWaveNames[static_cast<std::size_t>(status)]; }
std::string_view pick_status_text(PickStatus status) { return kPickTexts[static_cast<std::size_t>(status)]; }
std::string_view pick_status_name(PickStatus status) { return kPickNames[static_cast<std::size_t>(status)]; }

std::optional<WaveStatus> parse_wave_status(std::string_view text) {
  return read_status<WaveStatus>(text, kWaveTexts);
}
std::optional<PickStatus> parse_pick_status(std::string_view text) {
  return read_status<PickStatus>(text, kPickTexts);
}

std::optional<PackStatus> parse_pack_status(std::string_view text) {
  return read_status<PackStatus>(text, kPackTexts);
}
std::string_view pack_status_text(PackStatus status) { return kPackTexts[static_cast<std::size_t>(status)]; }

std::optional<ShipStatus> parse_ship_status(std::string_view text) {
  return read_status<ShipStatus>(text, kShipTexts);
}
std::string_view ship_status_text(ShipStatus status) { return kShipTexts[static_cast<std::size_t>(status)]; }

std::string_view package_type_text(PackageType type) { return kPackageTexts[static_cast<std::size_t>(type)]; }
std::optional<PackageType> parse_package_type(std::string_view text) {
  for (std::size_t i = 0; i < kPackageTexts.size(); ++i)
    if (str_eq_ignore_ascii_case(text, kPackageTexts[i])) return static_cast<PackageType>(i);
  return std::nullopt;
}

std::string new_wave_number(const Instant& now) {
  return "WV-" + now.format("%Y%m%d%H%M%S") + "-" + upper_hex_prefix();
}

std::string new_carton_number(const Instant& now) { return "CTN-" + now.format("%H%M%S") + "-" + upper_hex_prefix(); }

}  // namespace kestrune::fulfillment
