// Outbound shipments: one order's goods on their way to one recipient, with
// their lines and carrier tracking events. Also the three enumerations with
// their stored texts and parsers, the shipment number and the carrier
// tracking link. Shipments have no status machine: any status may follow any
// other.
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

enum class ShippingCarrier : std::uint8_t { Other, Ups, FedEx, Usps, Dhl, OnTrac, LaserShip };
enum class ShippingMethod : std::uint8_t {
  Standard, Express, Overnight, TwoDay, Ground, International, SameDay, Freight
};
enum class ShipmentStatus : std::uint8_t {
  Pending, Processing, ReadyToShip, Shipped, InTransit, OutForDelivery, Delivered, Failed, Returned,
  Cancelled, OnHold
};

inline constexpr std::string_view kShipmentStatusTypePath = "kestrune_core::models::shipment::ShipmentStatus";
inline constexpr std::string_view kShippingCarrierTypePath = "kestrune_core::models::shipment::ShippingCarrier";
inline constexpr std::string_view kShippingMethodTypePath = "kestrune_core::models::shipment::ShippingMethod";

// The stored texts: "other", "ups", "fed_ex", "usps", "dhl", "on_trac",
// "laser_ship"; "standard", ..., "two_day", ..., "same_day", "freight";
// "pending", ..., "ready_to_ship", ..., "on_hold".
std::string_view shipping_carrier_text(ShippingCarrier carrier);
std::string_view shipping_method_text(ShippingMethod method);
std::string_view shipment_status_text(ShipmentStatus status);

// The whole text against the stored texts and a few joined spellings
// ("fedex", "ontrac", "lasership"; "twoday", "sameday"; "readytoship",
// "intransit", "outfordelivery", "canceled", "onhold"), ASCII
// case-insensitive, nothing trimmed; none for anything else.
std::optional<ShippingCarrier> parse_shipping_carrier(std::string_view text);
std::optional<ShippingMethod> parse_shipping_method(std::string_view text);
std::optional<ShipmentStatus> parse_shipment_status(std::string_view text);

// The Python create's loose readings: the text lower-cased (full Unicode
// rules) and compared with "ups", "fedex", "usps", "dhl" (anything else is
// other), and with "express", "overnight", "ground" (anything else is
// standard).
ShippingCarrier shipping_carrier_from_loose_text(std::string_view text);
ShippingMethod shipping_method_from_loose_text(std::string_view text);

struct ShipmentItem {
  Uuid id;
  Uuid shipment_id;
  std::optional<Uuid> order_item_id;
  std::optional<Uuid> product_id;
  std::string sku;
  std::string name;
  std::int32_t quantity = 1;
  Instant created_at;
  Instant updated_at;
  bool operator==(const ShipmentItem&) const = default;
};

struct ShipmentEvent {
  Uuid id;
  Uuid shipment_id;
  std::string event_type;
  std::optional<std::string> location;
  std::optional<std::string> description;
  Instant event_time;
  Instant created_at;
  bool operator==(const ShipmentEvent&) const = default;
};

struct Shipment {
  Uuid id;
  std::string shipment_number;
  Uuid order_id;
  ShipmentStatus status = ShipmentStatus::Pending;
  ShippingCarrier carrier = ShippingCarrier::Other;
  ShippingMethod shipping_method = ShippingMethod::Standard;
  std::optional<std::string> tracking_number;
  std::optional<std::string> tracking_url;
  std::string recipient_name;
  std::optional<std::string> recipient_email;
  std::optional<std::string> recipient_phone;
  std::string shipping_address;
  std::optional<Decimal> weight_kg;
  std::optional<std::string> dimensions;
  std::optional<Decimal> shipping_cost;
  std::optional<Decimal> insurance_amount;
  bool signature_required = false;
  std::optional<Instant> shipped_at;
  std::optional<Instant> estimated_delivery;
  std::optional<Instant> delivered_at;
  std::optional<std::string> notes;
  std::vector<ShipmentItem> items;    // in the database's natural order
  std::vector<ShipmentEvent> events;  // latest event_time first
  std::int32_t version = 1;           // no column behind it
  Instant created_at;
  Instant updated_at;
};

struct CreateShipmentItem {
  std::string sku;
  std::string name;
  std::int32_t quantity = 1;
  std::optional<Uuid> order_item_id;
  std::optional<Uuid> product_id;
};

struct CreateShipment {
  Uuid order_id;
  std::string recipient_name;
  std::string shipping_address;
  std::optional<ShippingCarrier> carrier;        // absent: other
  std::optional<ShippingMethod> shipping_method;  // absent: standard
  std::optional<std::string> tracking_number;
  std::optional<std::string> recipient_email;
  std::optional<std::string> recipient_phone;
  std::optional<Decimal> weight_kg;
  std::optional<std::string> dimensions;
  std::optional<Decimal> shipping_cost;
  std::optional<Decimal> insurance_amount;
  std::optional<bool> signature_required;  // absent: false
  std::optional<Instant> estimated_delivery;
  std::optional<std::string> notes;
  std::vector<CreateShipmentItem> items;
};

// A present field replaces the stored value; an absent one keeps it.
struct UpdateShipment {
  std::optional<ShipmentStatus> status;
  std::optional<ShippingCarrier> carrier;
  std::optional<std::string> tracking_number;
  std::optional<std::string> recipient_name;
  std::optional<std::string> recipient_email;
  std::optional<std::string> recipient_phone;
  std::optional<std::string> shipping_address;
  std::optional<Decimal> weight_kg;
  std::optional<std::string> dimensions;
  std::optional<Decimal> shipping_cost;
  std::optional<Instant> estimated_delivery;
  std::optional<std::string> notes;
};

struct ShipmentFilter {
  std::optional<Uuid> order_id;
  std::optional<ShipmentStatus> status;
  std::optional<ShippingCarrier> carrier;
  std::optional<std::string> tracking_number;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct CreateShipmentEvent {
  std::string event_type;
  std::optional<std::string> location;
  std::optional<std::string> description;
  std::optional<Instant> event_time;  // absent: the moment of recording
};

// "SHP-" + the UTC time "%Y%m%d%H%M%S" + "-" + the first 8 hex digits of a
// new random UUID, upper-cased (27 characters).
std::string generate_shipment_number();
std::string shipment_number_for(const Instant& at, const Uuid& random);

// The carrier's public tracking page for `tracking_number`, or none without a
// number or for carrier other. The number is percent-encoded (every byte
// outside A-Z, a-z, 0-9 and "-._~"), so a number can never change the
// link's host, path or query; an empty number gives the page's bare prefix.
std::optional<std::string> build_tracking_url(ShippingCarrier carrier,
                                              const std::optional<std::string>& tracking_number);

}  // namespace kestrune::shipping
