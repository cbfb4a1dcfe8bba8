// Inbound shipment statuses and numbers.
#include "engine/domains/shipping/inbound_model.hpp"

#include <array>

#include "engine/core/enum_texts.hpp"

namespace kestrune::shipping {

namespace {

constexpr std::array<std::string_view, 6> kStatusTexts = {"pending",            "in_transit", "arrived",
                                                           "partially_received", "received",   "cancelled"};

}  // namespace

std::string_view inbound_shipment_status_text(InboundShipmentStatus status) {
  return kStatusTexts[static_cast<std::size_t>(status)];
}

std::optional<InboundShipmentStatus> parse_inbound_shipment_status(std::string_view text) {
  for (std::size_t i = 0; i < kStatusTexts.size(); ++i) {
    if (str_eq_ignore_ascii_case(text, kStatusTexts[i])) return static_cast<InboundShipmentStatus>(i);
  }
  return std::nullopt;
}

std::string inbound_shipment_number(const Uuid& id) { return "ASN-" + id.to_string().substr(0, 8); }

}  // namespace kestrune::shipping
