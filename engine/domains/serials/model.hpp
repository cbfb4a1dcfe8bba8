// Records of serialised units: the unit with its status, location, owner,
// lot and warranty; its append-only history; its reservations; the lookup
// answer that gathers what is known of one unit; and the inputs and filters
// of the storage operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/lots/model.hpp"

namespace kestrune::serials {

// ---- Enumerations ----

enum class SerialStatus : std::uint8_t {
  InProduction, Available, Reserved, Shipped, Sold, Returned, InService, InWarranty, Quarantined, Scrapped,
  Recalled, Lost, Transferred
};
inline constexpr std::size_t kSerialStatusCount = 13;
// "in_production", "available", ..., "transferred": the stored form.
std::string_view serial_status_text(SerialStatus status);
// "InProduction", "Available", ...: the form Python shows.
std::string_view serial_status_variant_name(SerialStatus status);
// The whole text lower-cased must equal one stored form; otherwise
// "Unknown serial status: <text as given>".
Result<SerialStatus, std::string> parse_serial_status(std::string_view text);
inline constexpr std::string_view kSerialStatusTypePath = "kestrune_core::models::serial::SerialStatus";

enum class SerialEventType : std::uint8_t {
  Created, Received, LocationChanged, Reserved, Released, Picked, Packed, Shipped, Delivered, Sold, Activated,
  Returned, Repaired, Serviced, WarrantyClaimed, Quarantined, QuarantineReleased, Scrapped, Recalled, Lost, Found,
  Transferred, StatusChanged, AttributeUpdated
};
inline constexpr std::size_t kSerialEventTypeCount = 24;
std::string_view serial_event_type_text(SerialEventType type);
// One of the 24 texts, ASCII case ignored.
std::optional<SerialEventType> parse_serial_event_type(std::string_view text);
inline constexpr std::string_view kSerialEventTypeTypePath = "kestrune_core::models::serial::SerialEventType";

// "SN-" + the first 12 upper-case hex digits of a random UUID.
std::string generate_serial_number();

// ---- Records ----

struct SerialNumber {
  Uuid id;
  std::string serial;
  std::string sku;
  SerialStatus status = SerialStatus::Available;
  std::optional<Uuid> lot_id;
  std::optional<std::string> lot_number;
  std::optional<std::int32_t> current_location_id;
  std::optional<Uuid> current_owner_id;
  std::optional<std::string> current_owner_type;
  std::optional<Uuid> warranty_id;
  std::optional<Instant> manufactured_at;
  std::optional<Instant> received_at;
  std::optional<Instant> sold_at;
  std::optional<Instant> activated_at;
  std::optional<Instant> last_service_at;
  std::optional<std::string> notes;
  json::Value attributes;  // NULL or empty text reads as JSON null
  Instant created_at;
  Instant updated_at;
};

struct SerialHistoryEntry {
  Uuid id;
  Uuid serial_id;
  SerialEventType event_type = SerialEventType::Created;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  SerialStatus from_status = SerialStatus::Available;
  SerialStatus to_status = SerialStatus::Available;
  std::optional<std::int32_t> from_location_id;
  std::optional<std::int32_t> to_location_id;
  std::optional<Uuid> from_owner_id;
  std::optional<Uuid> to_owner_id;
  std::optional<std::string> performed_by;
  std::optional<std::string> notes;
  Instant created_at;
};

struct SerialReservation {
  Uuid id;
  Uuid serial_id;
  std::string reference_type;
  Uuid reference_id;
  std::optional<std::string> reserved_by;
  Instant reserved_at;
  std::optional<Instant> expires_at;
  std::optional<Instant> confirmed_at;
  std::optional<Instant> released_at;
};

struct SerialValidation {
  bool valid = false;
  std::optional<Uuid> serial_id;
  std::optional<std::string> sku;
  std::optional<SerialStatus> status;
  std::optional<std::string> error;  // "Serial number not found"
};

struct SerialWarrantyInfo {
  Uuid warranty_id;
  std::string warranty_type;
  std::optional<Instant> end_date;
  bool valid_for_claims = false;
};

struct SerialLookup {
  SerialNumber serial;
  std::vector<SerialHistoryEntry> history;  // at most 10, newest first
  std::optional<std::string> product_name;
  std::optional<lots::Lot> lot;
  std::optional<SerialWarrantyInfo> warranty;
};

// ---- Inputs ----

struct CreateSerialNumber {
  std::optional<std::string> serial;  // generated when absent
  std::string sku;
  std::optional<Uuid> lot_id;
  std::optional<std::string> lot_number;
  std::optional<std::int32_t> current_location_id;
  std::optional<Instant> manufactured_at;
  std::optional<std::string> notes;
  std::optional<json::Value> attributes;  // stored as "null" when absent
};

// Given fields overwrite; nothing can be cleared to NULL.
struct UpdateSerialNumber {
  std::optional<SerialStatus> status;
  std::optional<std::int32_t> current_location_id;
  std::optional<Uuid> lot_id;
  std::optional<Uuid> warranty_id;
  std::optional<std::string> notes;
  std::optional<json::Value> attributes;
};

struct SerialFilter {
  std::optional<std::string> serial;
  std::optional<std::string> serial_prefix;  // matched literally from the start
  std::optional<std::string> sku;
  std::optional<SerialStatus> status;
  std::optional<std::vector<SerialStatus>> statuses;  // empty matches nothing
  std::optional<Uuid> lot_id;
  std::optional<std::string> lot_number;
  std::optional<std::int32_t> current_location_id;
  std::optional<Uuid> current_owner_id;
  std::optional<std::string> current_owner_type;
  std::optional<Uuid> warranty_id;
  std::optional<bool> has_warranty;
  std::optional<Instant> manufactured_after;
  std::optional<Instant> manufactured_before;
  std::optional<Instant> sold_after;
  std::optional<Instant> sold_before;
  std::optional<std::uint32_t> limit;   // 100 when absent, no maximum
  std::optional<std::uint32_t> offset;
};

struct CreateSerialRun {
  std::string sku;
  // Given: "<prefix>-000001", "<prefix>-000002", ...; absent: generated numbers.
  std::optional<std::string> serial_prefix;
  std::int32_t quantity = 0;  // negative refused
  std::optional<Uuid> lot_id;
  std::optional<std::string> lot_number;
  std::optional<std::int32_t> current_location_id;
  std::optional<Instant> manufactured_at;
};

struct ChangeSerialStatus {
  Uuid serial_id;
  SerialStatus status = SerialStatus::Available;
  std::optional<std::int32_t> location_id;
  std::optional<Uuid> owner_id;
  std::optional<std::string> owner_type;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> performed_by;
  std::optional<std::string> notes;
};

struct SerialHistoryFilter {
  std::optional<SerialEventType> event_type;
  std::optional<std::string> reference_type;
  std::optional<Instant> from_date;  // inclusive
  std::optional<Instant> to_date;    // inclusive
  std::optional<std::uint32_t> limit;  // 100 when absent
  std::optional<std::uint32_t> offset;
};

struct ReserveSerial {
  Uuid serial_id;
  std::string reference_type;
  Uuid reference_id;
  std::optional<std::string> reserved_by;
  std::optional<std::int64_t> expires_in_seconds;  // none: never expires
};

struct MoveSerial {
  Uuid serial_id;
  std::int32_t location_id = 0;
  std::optional<std::string> performed_by;
  std::optional<std::string> notes;
};

struct TransferSerialOwnership {
  Uuid serial_id;
  Uuid owner_id;
  std::string owner_type;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> notes;
};

}  // namespace kestrune::serials
