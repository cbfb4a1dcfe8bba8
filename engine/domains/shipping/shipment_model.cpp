// Shipment enumerations, shipment numbers and carrier tracking links.
#include "engine/domains/shipping/shipment_model.hpp"

#include <array>

#include "engine/core/enum_texts.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::shipping {

namespace {

constexpr std::array<std::string_view, 7> kCarrierTexts = {"other",   "ups",     "fed_ex",    "usps",
                                                            "dhl",     "on_trac", "laser_ship"};
constexpr std::array<std::string_view, 8> kMethodTexts = {"standard", "express",       "overnight", "two_day",
                                                           "ground",   "international", "same_day",  "freight"};
constexpr std::array<std::string_view, 11> kStatusTexts = {
    "pending",   "processing", "ready_to_ship", "shipped",   "in_transit", "out_for_delivery",
    "delivered", "failed",     "returned",      "cancelled", "on_hold"};

// A further spelling a parser accepts for one value.
template <typename E>
struct Alias {
  std::string_view text;
  E value;
};

constexpr std::array<Alias<ShippingCarrier>, 3> kCarrierAliases = {{
    {"fedex", ShippingCarrier::FedEx},
    {"ontrac", ShippingCarrier::OnTrac},
    {"lasership", ShippingCarrier::LaserShip},
}};
constexpr std::array<Alias<ShippingMethod>, 2> kMethodAliases = {{
    {"twoday", ShippingMethod::TwoDay},
    {"sameday", ShippingMethod::SameDay},
}};
constexpr std::array<Alias<ShipmentStatus>, 5> kStatusAliases = {{
    {"readytoship", ShipmentStatus::ReadyToShip},
    {"intransit", ShipmentStatus::InTransit},
    {"outfordelivery", ShipmentStatus::OutForDelivery},
    {"canceled", ShipmentStatus::Cancelled},
    {"onhold", ShipmentStatus::OnHold},
}};

template <typename E, std::size_t N, std::size_t M>
std::optional<E> parse_with_aliases(std::string_view text, const std::array<std::string_view, N>& texts,
                                    const std::array<Alias<E>, M>& aliases) {
  for (std::size_t i = 0; i < N; ++i) {
    if (str_eq_ignore_ascii_case(text, texts[i])) return static_cast<E>(i);
  }
  for (const Alias<E>& alias : aliases) {
    if (str_eq_ignore_ascii_case(text, alias.text)) return alias.value;
  }
  return std::nullopt;
}

// The part of each carrier's tracking link before the number.
std::string_view tracking_prefix(ShippingCarrier carrier) {
  switch (carrier) {
    case ShippingCarrier::Ups:
      return "https://www.ups.com/track?tracknum=";
    case ShippingCarrier::FedEx:
      return "https://www.fedex.com/apps/fedextrack/?tracknumbers=";
    case ShippingCarrier::Usps:
      return "https://tools.usps.com/go/TrackConfirmAction?tLabels=";
    case ShippingCarrier::Dhl:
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

void append_percent_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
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

std::string_view shipping_carrier_text(ShippingCarrier carrier) {
  return kCarrierTexts[static_cast<std::size_t>(carrier)];
}

std::string_view shipping_method_text(ShippingMethod method) {
  return kMethodTexts[static_cast<std::size_t>(method)];
}

std::string_view shipment_status_text(ShipmentStatus status) {
  return kStatusTexts[static_cast<std::size_t>(status)];
}

std::optional<ShippingCarrier> parse_shipping_carrier(std::string_view text) {
  return parse_with_aliases(text, kCarrierTexts, kCarrierAliases);
}

std::optional<ShippingMethod> parse_shipping_method(std::string_view text) {
  return parse_with_aliases(text, kMethodTexts, kMethodAliases);
}

std::optional<ShipmentStatus> parse_shipment_status(std::string_view text) {
  return parse_with_aliases(text, kStatusTexts, kStatusAliases);
}

ShippingCarrier shipping_carrier_from_loose_text(std::string_view text) {
  const std::string lower = to_lower_full(text);
  if (lower == "ups") return ShippingCarrier::Ups;
  if (lower == "fedex") return ShippingCarrier::FedEx;
  if (lower == "usps") return ShippingCarrier::Usps;
  if (lower == "dhl") return ShippingCarrier::Dhl;
  return ShippingCarrier::Other;
}

ShippingMethod shipping_method_from_loose_text(std::string_view text) {
  const std::string lower = to_lower_full(text);
  if (lower == "express") return ShippingMethod::Express;
  if (lower == "overnight") return ShippingMethod::Overnight;
  if (lower == "ground") return ShippingMethod::Ground;
  return ShippingMethod::Standard;
}

std::string shipment_number_for(const Instant& at, const Uuid& random) {
  std::string number = "SHP-" + at.format("%Y%m%d%H%M%S") + "-";
  const std::string digits = random.to_simple_string();
  for (std::size_t i = 0; i < 8; ++i) {
    char c = digits[i];
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    number.push_back(c);
  }
  return number;
}

std::string generate_shipment_number() { return shipment_number_for(Instant::now(), Uuid::new_v4()); }

std::optional<std::string> build_tracking_url(ShippingCarrier carrier,
                                              const std::optional<std::string>& tracking_number) {
  if (!tracking_number || carrier == ShippingCarrier::Other) return std::nullopt;
  std::string url(tracking_prefix(carrier));
  append_percent_encoded(url, *tracking_number);
  return url;
}

}  // namespace kestrune::shipping
