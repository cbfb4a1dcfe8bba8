// Records of the warehouse area: warehouses with their type and address,
// zones, storage locations with their role and inputs, location stock rows, their movement ledger with its requests and filters, and cycle
// counts with their lines, status machine, requests and list filter.
// Quantities are exact decimals kept with their scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::warehouse {

// ---- Warehouses and zones ----

// The kind of site, in declaration order.
enum class WarehouseType : std::uint8_t {
  Distribution, Manufacturing, Retail, ThirdParty, Consignment, Returns
};
inline constexpr std::size_t kWarehouseTypeCount = 6;

// "distribution", "manufacturing", "retail", "third_party", "consignment",
// "returns": the stored form.
std::string_view warehouse_type_text(WarehouseType type);
// One of the six texts, ASCII case ignored, or "thirdparty"; nothing otherwise.
std::optional<WarehouseType> parse_warehouse_type(std::string_view text);

inline constexpr std::string_view kWarehouseTypeTypePath =
    "kestrune_core::models::warehouse::WarehouseType";

// The postal address of a site, stored as one JSON object.
struct WarehouseAddress {
  std::string street1;
  std::optional<std::string> street2;
  std::string city;
  std::string state;
  std::string postal_code;
  std::string country;
  std::optional<std::string> phone;

  bool operator==(const WarehouseAddress&) const = default;
};

// A caller's one-line address: the comma-separated parts, each trimmed of
// Unicode white space, give street1, then the city (the middle parts joined
// again with ", ") and, from three parts on, the country (the last part). A
// blank text, or none, is the empty address.
WarehouseAddress warehouse_address_from_text(const std::optional<std::string>& text);
// street1, city and country joined with ", ", or none when street1 and city
// are both empty (how a warehouse shows its address in one line).
std::optional<std::string> warehouse_address_line(const WarehouseAddress& address);

struct Warehouse {
  std::int32_t id = 0;
  std::string code;  // unique over all warehouses, case-sensitive
  std::string name;
  WarehouseType warehouse_type = WarehouseType::Distribution;
  WarehouseAddress address;
  std::optional<std::string> timezone;  // free text
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

// A named area inside one warehouse; a catalogue entry only (locations carry
// a free zone text of their own).
struct WarehouseZone {
  std::int32_t id = 0;
  std::int32_t warehouse_id = 0;
  std::string code;  // unique within the warehouse
  std::string name;
  std::optional<std::string> description;
  bool is_active = true;
  Instant created_at;
};

// A new warehouse is always active.
struct CreateWarehouse {
  std::string code;
  std::string name;
  WarehouseType warehouse_type = WarehouseType::Distribution;
  WarehouseAddress address;
  std::optional<std::string> timezone;
};

// Absent fields keep the stored value; an address replaces the whole address.
struct UpdateWarehouse {
  std::optional<std::string> name;
  std::optional<WarehouseType> warehouse_type;
  std::optional<WarehouseAddress> address;
  std::optional<std::string> timezone;
  std::optional<bool> is_active;
};

// Absent means no condition; the count ignores limit and offset.
struct WarehouseFilter {
  std::optional<bool> is_active;
  std::optional<WarehouseType> warehouse_type;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct CreateWarehouseZone {
  std::int32_t warehouse_id = 0;
  std::string code;
  std::string name;
  std::optional<std::string> description;
};

struct UpdateWarehouseZone {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<bool> is_active;
};

// ---- Locations ----

// The role of a storage location, in declaration order.
enum class LocationType : std::uint8_t {
  Bulk, Pick, Staging, Receiving, Shipping, Quarantine, Returns, Production, Packing, CrossDock
};
inline constexpr std::size_t kLocationTypeCount = 10;

// "bulk", "pick", "staging", "receiving", "shipping", "quarantine",
// "returns", "production", "packing", "cross_dock": the stored form.
std::string_view location_type_text(LocationType type);
// One of the ten texts, ASCII case ignored, or "crossdock"; nothing otherwise.
std::optional<LocationType> parse_location_type(std::string_view text);

inline constexpr std::string_view kLocationTypeTypePath =
    "kestrune_core::models::warehouse::LocationType";
// "Bulk", "Pick", ..., "CrossDock": the enumerator's own name, as Python
// shows it.
std::string_view location_type_name(LocationType type);
// A caller's label of a location role: lower-cased by the full Unicode rules,
// then "pick" or "picking", "staging", "receiving", "shipping" or
// "quarantine"; any other text, and none, is bulk.
LocationType location_type_from_label(const std::optional<std::string>& label);
// The labels location_type_from_label names, in its table's order.
std::vector<std::string> location_type_labels();

// One addressable storage place of a warehouse (a row of locations).
struct WarehouseLocation {
  std::int32_t id = 0;
  std::int32_t warehouse_id = 0;
  std::string code;  // unique within the warehouse
  LocationType location_type = LocationType::Bulk;
  std::optional<std::string> zone;  // free text, not tied to the zone records
  std::optional<std::string> aisle;
  std::optional<std::string> rack;
  std::optional<std::string> level;
  std::optional<std::string> bin;
  std::optional<Decimal> max_weight_kg;
  std::optional<Decimal> max_volume_m3;
  std::optional<Decimal> current_weight_kg;
  std::optional<Decimal> current_volume_m3;
  bool is_pickable = true;
  bool is_receivable = true;
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

// A new location is always active. Without a code, the given address parts
// (zone, aisle, rack, level, bin) joined with "-" make it, or "LOC-" and 8
// hexadecimal digits when none is given; a given code is used as it is.
struct CreateLocation {
  std::int32_t warehouse_id = 0;
  std::optional<std::string> code;
  LocationType location_type = LocationType::Bulk;
  std::optional<std::string> zone;
  std::optional<std::string> aisle;
  std::optional<std::string> rack;
  std::optional<std::string> level;
  std::optional<std::string> bin;
  std::optional<Decimal> max_weight_kg;
  std::optional<Decimal> max_volume_m3;
  std::optional<bool> is_pickable;    // absent: true
  std::optional<bool> is_receivable;  // absent: true
};

// Absent fields keep the stored value; code and warehouse never change.
struct UpdateLocation {
  std::optional<LocationType> location_type;
  std::optional<std::string> zone;
  std::optional<std::string> aisle;
  std::optional<std::string> rack;
  std::optional<std::string> level;
  std::optional<std::string> bin;
  std::optional<Decimal> max_weight_kg;
  std::optional<Decimal> max_volume_m3;
  std::optional<bool> is_pickable;
  std::optional<bool> is_receivable;
  std::optional<bool> is_active;
};

// Absent means no condition; zone and aisle match exactly; the count ignores
// limit and offset.
struct LocationFilter {
  std::optional<std::int32_t> warehouse_id;
  std::optional<LocationType> location_type;
  std::optional<std::string> zone;
  std::optional<std::string> aisle;
  std::optional<bool> is_pickable;
  std::optional<bool> is_receivable;
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Location stock ----

// One row of location_inventory: a SKU (optionally of one lot) at a location.
struct LocationStock {
  std::int32_t location_id = 0;
  std::string sku;
  std::optional<Uuid> lot_id;
  Decimal quantity_on_hand;
  Decimal quantity_reserved;
  Decimal quantity_available;  // on hand minus reserved, computed on read
  Instant updated_at;
};

// The lot key of location stock and count lines: the lot's UUID text, or ''
// for stock without a lot.
std::string lot_key(const std::optional<Uuid>& lot_id);

// ---- Movements of location stock ----

enum class MovementType : std::uint8_t { Receipt, Transfer, Pick, Adjustment, Shipment, Return, CycleCount };
inline constexpr std::size_t kMovementTypeCount = 7;

// "receipt", "transfer", "pick", "adjustment", "shipment", "return", "cycle_count".
std::string_view movement_type_text(MovementType type);
// The whole text lower-cased, then one of the seven forms; otherwise the
// error text "Invalid movement type: <text as given>".
Result<MovementType, std::string> parse_movement_type(std::string_view text);

inline constexpr std::string_view kMovementTypeTypePath =
    "kestrune_core::models::warehouse::MovementType";

struct LocationMovement {
  Uuid id;
  MovementType movement_type = MovementType::Adjustment;
  std::optional<std::int32_t> from_location_id;
  std::optional<std::int32_t> to_location_id;
  std::string sku;
  std::optional<Uuid> lot_id;
  Decimal quantity;  // moved quantity, or the signed change of an adjustment
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> reason;
  std::optional<std::string> performed_by;
  Instant created_at;
};

struct AdjustLocationStock {
  std::int32_t location_id = 0;
  std::string sku;
  std::optional<Uuid> lot_id;
  Decimal quantity;  // signed change
  std::string reason;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> performed_by;
};

struct MoveLocationStock {
  std::int32_t from_location_id = 0;
  std::int32_t to_location_id = 0;
  std::string sku;
  std::optional<Uuid> lot_id;
  Decimal quantity;  // above zero
  std::optional<std::string> reason;
  std::optional<std::string> performed_by;
};

struct LocationStockQuery {
  std::optional<std::int32_t> location_id;
  std::optional<std::int32_t> warehouse_id;
  std::optional<std::string> sku;
  std::optional<Uuid> lot_id;
  std::optional<bool> in_stock_only;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct MovementFilter {
  std::optional<std::int32_t> warehouse_id;
  std::optional<std::int32_t> location_id;
  std::optional<std::string> sku;
  std::optional<Uuid> lot_id;
  std::optional<MovementType> movement_type;
  std::optional<Instant> from_date;  // inclusive
  std::optional<Instant> to_date;    // inclusive
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Cycle counts ----

enum class CycleCountStatus : std::uint8_t { Draft, InProgress, Completed, Cancelled };
inline constexpr std::size_t kCycleCountStatusCount = 4;

// "draft", "in_progress", "completed", "cancelled".
std::string_view cycle_count_status_text(CycleCountStatus status);
// One of the four texts, ASCII case ignored; nothing otherwise.
std::optional<CycleCountStatus> parse_cycle_count_status(std::string_view text);

inline constexpr std::string_view kCycleCountStatusTypePath =
    "kestrune_core::models::cycle_count::CycleCountStatus";

struct CycleCountLine {
  Uuid id;
  Uuid cycle_count_id;
  std::string sku;
  std::optional<Uuid> lot_id;
  Decimal expected_quantity;
  std::optional<Decimal> counted_quantity;
  std::optional<Decimal> variance;  // counted minus expected
};

struct CycleCount {
  Uuid id;
  std::int32_t warehouse_id = 0;
  std::optional<std::int32_t> location_id;
  CycleCountStatus status = CycleCountStatus::Draft;
  std::optional<Instant> scheduled_date;
  std::optional<std::string> counted_by;
  std::vector<CycleCountLine> lines;  // by SKU, then lot text
  Instant created_at;
  Instant updated_at;
  std::optional<Instant> completed_at;
};

struct CreateCycleCountLine {
  std::string sku;
  Decimal expected_quantity;
  std::optional<Uuid> lot_id;
};

struct CreateCycleCount {
  std::int32_t warehouse_id = 0;
  std::optional<std::int32_t> location_id;
  std::optional<Instant> scheduled_date;
  std::optional<std::string> counted_by;
  std::vector<CreateCycleCountLine> lines;
};

struct RecordCycleCountLine {
  std::string sku;
  Decimal counted_quantity;
  std::optional<Uuid> lot_id;
};

// Where the previous page ended (created_at text and id text, as stored).
struct CycleCountCursor {
  std::string created_at;
  std::string id;
};

struct CycleCountFilter {
  std::optional<std::int32_t> warehouse_id;
  std::optional<std::int32_t> location_id;
  std::optional<CycleCountStatus> status;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;  // ignored with a cursor
  std::optional<CycleCountCursor> cursor;
};

}  // namespace kestrune::warehouse
