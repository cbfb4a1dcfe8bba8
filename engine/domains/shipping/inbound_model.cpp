// Inbound shipment statuses and numbers.
#include "engine/domains/shipping/inbound_model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

namespace kestrune::shipping {

namespace {

// Both directions of the status text go through one constant table: writing looks a status up,
// reading finds a status from text or yields none. The texts stand in the order of the
// enumerators.
constexpr std::array<std::string_view, 6> kStatusTexts = {"pending",            "in_transit", "arrived",
                                                           "partially_received", "received",   "cancelled"};
// Read whole with ASCII case folded.
constexpr EnumTable<InboundShipmentStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view inbound_shipment_status_text(InboundShipmentStatus status) { return kStatusTable.text(status); }

std::optional<InboundShipmentStatus> parse_inbound_shipment_status(std::string_view text) {
  return kStatusTable.find(text);
}

// The first hyphen of a UUID's text comes after eight hex digits, so the cut never includes one.
// Ids that share those digits get the same number.
std::string inbound_shipment_number(const Uuid& id) { return "ASN-" + id.to_string().substr(0, 8); }

}  // namespace kestrune::shipping
