// Shipment enumerations, shipment numbers and carrier tracking links.
#include "engine/domains/shipping/shipment_model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

// A carrier or a method added to its enumeration and left out of a switch
// of this file fails the build, not the shipment that meets it.
#pragma GCC diagnostic error "-Wswitch"

namespace kestrune::shipping {

namespace {

// Turns shipment enumerations into stored text and back, and builds shipment numbers and tracking
// links. Each enumeration has one strict table, used for writing and for parsing that can fail;
// carriers and methods have a second, loose table whose misses become a default. A link is a fixed
// prefix chosen by carrier followed by the percent-encoded number. The tables are constants and
// nothing here keeps state between calls.
constexpr std::array<std::string_view, 7> kCarrierTexts = {"other",   "ups",     "fed_ex",    "usps",
                                                            "dhl",     "on_trac", "laser_ship"};
constexpr std::array<std::string_view, 8> kMethodTexts = {"standard", "express",       "overnight", "two_day",
                                                           "ground",   "international", "same_day",  "freight"};
// Same order as the ShipmentStatus enumerators, from Pending to OnHold; a new status needs its
// text at the matching place.
constexpr std::array<std::string_view, 11> kStatusTexts = {
    "pending",   "processing", "ready_to_ship", "shipped",   "in_transit", "out_for_delivery",
    "delivered", "failed",     "returned",      "cancelled", "on_hold"};

// The readers fold ASCII case and take the spellings without underscores;
// the loose readers lower-case in full and know a few carriers and methods.
constexpr EnumSpelling kCarrierAliases[] = {spelling("fedex", ShippingCarrier::FedEx),
                                            spelling("ontrac", ShippingCarrier::OnTrac),
                                            spelling("lasership", ShippingCarrier::LaserShip)};
constexpr EnumSpelling kMethodAliases[] = {spelling("twoday", ShippingMethod::TwoDay),
                                           spelling("sameday", ShippingMethod::SameDay)};
// Accepted on reading only: "canceled" with one l parses to Cancelled, which is written back as
// "cancelled".
constexpr EnumSpelling kStatusAliases[] = {
    spelling("readytoship", ShipmentStatus::ReadyToShip), spelling("intransit", ShipmentStatus::InTransit),
    spelling("outfordelivery", ShipmentStatus::OutForDelivery), spelling("canceled", ShipmentStatus::Cancelled),
    spelling("onhold", ShipmentStatus::OnHold)};
constexpr EnumTable<ShippingCarrier> kCarrierTable{
    {.texts = kCarrierTexts, .spellings = kCarrierAliases, .fold = TextFold::AsciiCase}};
constexpr EnumTable<ShippingMethod> kMethodTable{
    {.texts = kMethodTexts, .spellings = kMethodAliases, .fold = TextFold::AsciiCase}};
constexpr EnumTable<ShipmentStatus> kStatusTable{
    {.texts = kStatusTexts, .spellings = kStatusAliases, .fold = TextFold::AsciiCase}};
constexpr EnumSpelling kLooseCarriers[] = {
    spelling("ups", ShippingCarrier::Ups), spelling("fedex", ShippingCarrier::FedEx),
    spelling("usps", ShippingCarrier::Usps), spelling("dhl", ShippingCarrier::Dhl)};
// With reads_texts off, only the listed spellings match and the stored texts do not. "fed_ex" is
// therefore FedEx to the strict parser but falls to Other here.
constexpr EnumTable<ShippingCarrier> kLooseCarrierTable{
    {.texts = kCarrierTexts, .spellings = kLooseCarriers, .fold = TextFold::UnicodeLower, .reads_texts = false}};
constexpr EnumSpelling kLooseMethods[] = {spelling("express", ShippingMethod::Express),
                                          spelling("overnight", ShippingMethod::Overnight),
                                          spelling("ground", ShippingMethod::Ground)};
constexpr EnumTable<ShippingMethod> kLooseMethodTable{
    {.texts = kMethodTexts, .spellings = kLooseMethods, .fold = TextFold::UnicodeLower, .reads_texts = false}};

// The part of each carrier's tracking link before the number.
std::string_view tracking_prefix(ShippingCarrier carrier) {
  // There is no default label on purpose of the check above: with one, -Wswitch would no longer
  // report a missing carrier.
  switch (carrier) {
    case ShippingCarrier::Ups:
      return "https://www.ups.com/track?tracknum=";
    case ShippingCarrier::FedEx:
      return "https://www.fedex.com/apps/fedextrack/?tracknumbers=";
    case ShippingCarrier::Usps:
      return "https://tools.usps.com/go/TrackConfirmAction?tLabels=";
    case ShippingCarrier::Dhl:
      // Each prefix ends exactly where the number belongs, so fixed query parameters such as
      // submit=1 have to come before it.
      return "https://www.dhl.com/us-en/home/tracking/tracking-express.html?submit=1&tracking-id=";
    case ShippingCarrier::OnTrac:
      return "https://www.ontrac.com/tracking/?number=";
    case ShippingCarrier::LaserShip:
      return "https://www.lasership.com/track/";
    case ShippingCarrier::Other:
      break;
  }
  return {};
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Appends to what out already holds, byte by byte, so a multi-byte UTF-8 character becomes several
// escapes. A slash, 0x2F, gives high half 2 and low half 15, hence "%2F"; a space becomes "%20",
// which reads the same in a path and in a query.
void append_percent_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // Plain char may be signed; without the cast a byte above 0x7F could turn negative and the
    // shift below would index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
}

}  // namespace

std::string_view shipping_carrier_text(ShippingCarrier carrier) { return kCarrierTable.text(carrier); }
std::string_view shipping_method_text(ShippingMethod method) { return kMethodTable.text(method); }
std::string_view shipment_status_text(ShipmentStatus status) { return kStatusTable.text(status); }

std::optional<ShippingCarrier> parse_shipping_carrier(std::string_view text) { return kCarrierTable.find(text); }
std::optional<ShippingMethod> parse_shipping_method(std::string_view text) { return kMethodTable.find(text); }
std::optional<ShipmentStatus> parse_shipment_status(std::string_view text) { return kStatusTable.find(text); }

// Never fails: "UPS" gives Ups, while an empty or unknown text gives Other, so a caller cannot
// tell a typing error from a real "other".
ShippingCarrier shipping_carrier_from_loose_text(std::string_view text) {
  return kLooseCarrierTable.find(text).value_or(ShippingCarrier::Other);
}
ShippingMethod shipping_method_from_loose_text(std::string_view text) {
  return kLooseMethodTable.find(text).value_or(ShippingMethod::Standard);
}

// Depends on its arguments alone, so the same instant and UUID always give the same number. The
// length is 4 for "SHP-", 14 for the time, 1 for the hyphen and 8 for the digits, 27 in all.
std::string shipment_number_for(const Instant& at, const Uuid& random) {
  std::string number = "SHP-" + at.format("%Y%m%d%H%M%S") + "-";
  const std::string digits = random.to_simple_string();
  // The simple form has 32 hex digits and no hyphens, so eight are always there to read.
  for (std::size_t i = 0; i < 8; ++i) {
    char c = digits[i];
    // Only a to f need shifting; decimal digits pass unchanged, so "3fa85f64" becomes "3FA85F64".
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    number.push_back(c);
  }
  return number;
}

std::string generate_shipment_number() { return shipment_number_for(Instant::now(), Uuid::new_v4()); }

std::optional<std::string> build_tracking_url(ShippingCarrier carrier,
                                              const std::optional<std::string>& tracking_number) {
  // Other has to leave here, since its prefix is empty and the result would be a bare number
  // instead of a link.
  if (!tracking_number || carrier == ShippingCarrier::Other) return std::nullopt;
  std::string url(tracking_prefix(carrier));
  // Only the number is encoded; running the prefix through as well would escape its own slashes
  // and question mark.
  append_percent_encoded(url, *tracking_number);
  return url;
}

}  // namespace kestrune::shipping
