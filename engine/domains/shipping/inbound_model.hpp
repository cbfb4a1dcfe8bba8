// Inbound shipments (advance ship notices): goods a supplier has announced
// toward a receiving warehouse, line by line, with how much of each line has
// arrived. The supplier, purchase order, warehouse and product ids are kept
// as given; nothing here moves stock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::shipping {

enum class InboundShipmentStatus : std::uint8_t {
  Pending, InTransit, Arrived, PartiallyReceived, Received, Cancelled
};

inline constexpr std::string_view kInboundShipmentStatusTypePath =
    "kestrune_core::models::inbound_shipment::InboundShipmentStatus";

// "pending", "in_transit", "arrived", "partially_received", "received",
// "cancelled".
std::string_view inbound_shipment_status_text(InboundShipmentStatus status);
// Those six texts, ASCII case-insensitive, no other spelling; none otherwise.
std::optional<InboundShipmentStatus> parse_inbound_shipment_status(std::string_view text);

struct InboundShipmentItem {
  Uuid id;
  Uuid inbound_shipment_id;
  Uuid product_id;
  std::string sku;
  Decimal quantity_expected;
  Decimal quantity_received;  // running total received on this line
};

struct InboundShipment {
  Uuid id;
  std::string number;  // "ASN-" + the first 8 characters of the id
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  std::optional<Uuid> warehouse_id;
  std::optional<std::string> carrier;
  std::optional<std::string> tracking_number;
  InboundShipmentStatus status = InboundShipmentStatus::Pending;
  std::vector<InboundShipmentItem> items;  // ordered by sku
  std::optional<Instant> expected_at;
  std::optional<Instant> received_at;  // set when every line is in
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

struct CreateInboundShipmentItem {
  Uuid product_id;
  std::string sku;
  Decimal quantity_expected;
};

struct CreateInboundShipment {
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  std::optional<Uuid> warehouse_id;
  std::optional<std::string> carrier;
  std::optional<std::string> tracking_number;
  std::optional<Instant> expected_at;
  std::optional<std::string> notes;
  std::vector<CreateInboundShipmentItem> items;
};

struct InboundShipmentFilter {
  std::optional<Uuid> supplier_id;
  std::optional<Uuid> warehouse_id;
  std::optional<InboundShipmentStatus> status;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// "ASN-" followed by the first 8 characters of the id's hyphenated text.
std::string inbound_shipment_number(const Uuid& id);

}  // namespace kestrune::shipping
