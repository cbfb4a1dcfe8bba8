// Warehouse fulfilment: pick waves (orders of one warehouse picked
// together) and pick tasks (one order line's quantity taken from one
// location). Statuses are stored in snake_case and shown to Python by their
// variant names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::fulfillment {

// Defines the statuses, records, inputs and filters that FulfillmentRepository takes and returns
// for waves, picking, packing and shipping. Work is linked by ids: a pick task names its order and
// perhaps a wave, a carton names its pack task, and a ship task names the pack task and shipment
// it belongs to. Create and complete inputs carry what the caller decides, while the records add
// state such as status and timestamps. The enumerator order matters, since the text arrays in
// model.cpp list their entries in that same order.
enum class WaveStatus : std::uint8_t { Draft, Released, InProgress, Completed, Cancelled };
// Short is an end state beside Completed and Cancelled: is_order_picked counts a task in any of
// the three as no longer open. Numeric values are not interchangeable between the enums, as 4 is
// Short here but Cancelled in WaveStatus.
enum class PickStatus : std::uint8_t { Pending, Assigned, InProgress, Completed, Short, Cancelled };
enum class PackStatus : std::uint8_t { Pending, Assigned, ReadyToPack, InProgress, Completed, Cancelled };
enum class PackageType : std::uint8_t { Box, Envelope, Tube, Pallet, Custom };
// The successful end is Shipped; there is no Completed as in the other three status enums.
enum class ShipStatus : std::uint8_t { Pending, ReadyToShip, LabelPrinted, Shipped, Cancelled };

// These paths are fixed text and do not follow the C++ namespace, so renaming an enum or namespace
// here leaves them unchanged. Being inline, each is one object across all files that include the
// header.
inline constexpr std::string_view kWaveStatusTypePath = "kestrune_core::models::fulfillment::WaveStatus";
inline constexpr std::string_view kPickStatusTypePath = "kestrune_core::models::fulfillment::PickStatus";
inline constexpr std::string_view kPackStatusTypePath = "kestrune_core::models::fulfillment::PackStatus";
inline constexpr std::string_view kShipStatusTypePath = "kestrune_core::models::fulfillment::ShipStatus";
inline constexpr std::string_view kPackageTypeTypePath = "kestrune_core::models::fulfillment::PackageType";

// Stored forms ("in_progress") and variant names ("InProgress").
std::string_view wave_status_text(WaveStatus status);
std::string_view wave_status_name(WaveStatus status);
std::string_view pick_status_text(PickStatus status);
// Only wave and pick statuses have a name function; pack and ship statuses and package types have
// just their stored text.
std::string_view pick_status_name(PickStatus status);
// Readers of stored texts: Unicode white space trimmed, ASCII case ignored,
// "inprogress" and "canceled" accepted; none for anything else.
std::optional<WaveStatus> parse_wave_status(std::string_view text);
std::optional<PickStatus> parse_pick_status(std::string_view text);
// As the others, and "readytopack" for ready_to_pack.
std::optional<PackStatus> parse_pack_status(std::string_view text);
std::string_view pack_status_text(PackStatus status);
// "box", "envelope", "tube", "pallet", "custom"; read ignoring ASCII case,
// without trimming.
std::string_view package_type_text(PackageType type);
// As the others, and "readytoship" and "labelprinted".
std::optional<ShipStatus> parse_ship_status(std::string_view text);
std::string_view ship_status_text(ShipStatus status);
std::optional<PackageType> parse_package_type(std::string_view text);

struct Wave {
  Uuid id;
  std::string wave_number;
  // The zero initialisers matter: a default-initialised Wave would otherwise hold indeterminate
  // integers.
  std::int32_t warehouse_id = 0;
  WaveStatus status = WaveStatus::Draft;
  std::int32_t order_count = 0;
  std::int32_t pick_count = 0;
  // complete_pick raises this by one for a pick that ends short as well as for a full one, so it
  // counts finished picks, not full quantities.
  std::int32_t completed_pick_count = 0;
  std::int32_t priority = 0;
  // Set when the wave is released, not when its first pick starts.
  std::optional<Instant> started_at;
  std::optional<Instant> completed_at;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  Instant created_at;
  Instant updated_at;
};

struct CreateWave {
  std::int32_t warehouse_id = 0;
  // One link is stored per id. A duplicate id makes create_wave fail as a whole, leaving no wave
  // behind.
  std::vector<Uuid> order_ids;
  std::optional<std::int32_t> priority;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
};

// An unset field does not narrow the list. count_waves looks at status alone, so its result can
// exceed the length of a list filtered by warehouse or limit.
struct WaveFilter {
  std::optional<std::int32_t> warehouse_id;
  std::optional<WaveStatus> status;
  std::optional<std::uint32_t> limit;
};

struct PickTask {
  Uuid id;
  // Empty for a task that belongs to no wave.
  std::optional<Uuid> wave_id;
  Uuid order_id;
  Uuid order_item_id;
  std::int32_t warehouse_id = 0;
  PickStatus status = PickStatus::Pending;
  std::string sku;
  std::optional<std::string> product_name;
  std::int32_t source_location_id = 0;
  std::optional<std::string> source_location_code;
  Decimal quantity_requested;
  Decimal quantity_picked;
  Decimal quantity_short;
  std::optional<Uuid> lot_id;
  std::optional<std::string> serial_number;
  std::optional<std::string> assigned_to;
  std::int32_t priority = 0;
  // Second sort key of list_picks: tasks of equal priority come in this order, and a higher
  // priority always goes first.
  std::int32_t pick_sequence = 0;
  std::optional<Instant> started_at;
  std::optional<Instant> completed_at;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

// Has no status, pick_sequence or source_location_code, so those fields of the PickTask do not
// come from the caller.
struct CreatePickTask {
  std::optional<Uuid> wave_id;
  Uuid order_id;
  Uuid order_item_id;
  std::int32_t warehouse_id = 0;
  std::string sku;
  std::optional<std::string> product_name;
  std::int32_t source_location_id = 0;
  Decimal quantity_requested;
  std::optional<Uuid> lot_id;
  std::optional<std::string> serial_number;
  std::optional<std::int32_t> priority;
  std::optional<std::string> notes;
};

struct PickTaskFilter {
  std::optional<std::int32_t> warehouse_id;
  std::optional<Uuid> wave_id;
  std::optional<Uuid> order_id;
  std::optional<PickStatus> status;
  std::optional<std::string> assigned_to;
  std::optional<std::uint32_t> limit;
};

// Decides how a pick ends. With 10 requested, 8 picked and 2 short the task becomes Short; 10
// picked with quantity_short unset becomes Completed; 11 picked is refused. Repeating the call on
// a finished task returns it unchanged.
struct CompletePickTask {
  Uuid id;
  Decimal quantity_picked;
  std::optional<Decimal> quantity_short;
  std::optional<Uuid> lot_id;
  std::optional<std::string> serial_number;
};

struct PackTask {
  Uuid id;
  Uuid order_id;
  // Optional here, whereas ShipTask requires a shipment: packing can be recorded before one is
  // known.
  std::optional<Uuid> shipment_id;
  PackStatus status = PackStatus::Pending;
  // Raised by add_carton in the same write unit that stores the carton, so the two change together
  // or not at all.
  std::int32_t carton_count = 0;
  std::optional<Decimal> total_weight_kg;
  std::optional<std::string> assigned_to;
  std::optional<std::string> packing_station;
  std::optional<Instant> started_at;
  std::optional<Instant> completed_at;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

struct CreatePackTask {
  Uuid order_id;
  std::optional<std::string> notes;
};

struct PackTaskFilter {
  std::optional<Uuid> order_id;
  std::optional<PackStatus> status;
  std::optional<std::uint32_t> limit;
};

struct Carton {
  Uuid id;
  Uuid pack_task_id;
  std::string carton_number;
  PackageType package_type = PackageType::Box;
  // Weight and dimensions are each optional on their own; units are kilograms and centimetres, as
  // in AddCarton.
  std::optional<Decimal> weight_kg;
  std::optional<Decimal> length_cm;
  std::optional<Decimal> width_cm;
  std::optional<Decimal> height_cm;
  std::optional<std::string> tracking_number;
  bool label_printed = false;
  Instant created_at;
};

struct CartonItem {
  Uuid id;
  // Leads back to the order through the carton's pack_task_id and that task's order_id.
  Uuid carton_id;
  std::string sku;
  Decimal quantity;
  std::optional<Uuid> lot_id;
  std::optional<std::string> serial_number;
};

// Leaves out carton_number, tracking_number and label_printed; the label flag is changed later
// through mark_carton_label_printed.
struct AddCarton {
  Uuid pack_task_id;
  PackageType package_type = PackageType::Box;
  std::optional<Decimal> weight_kg;
  std::optional<Decimal> length_cm;
  std::optional<Decimal> width_cm;
  std::optional<Decimal> height_cm;
};

struct AddCartonItem {
  Uuid carton_id;
  std::string sku;
  Decimal quantity;
  std::optional<Uuid> lot_id;
  std::optional<std::string> serial_number;
};

struct ShipTask {
  Uuid id;
  Uuid order_id;
  Uuid shipment_id;
  Uuid pack_task_id;
  ShipStatus status = ShipStatus::Pending;
  std::optional<std::string> carrier;
  std::optional<std::string> service_level;
  // Empty until known, but CompleteShipTask takes a plain string, so completing a shipment always
  // supplies a value.
  std::optional<std::string> tracking_number;
  std::optional<std::string> label_url;
  std::optional<Decimal> shipping_cost;
  std::optional<std::string> assigned_to;
  std::optional<Instant> shipped_at;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

struct CreateShipTask {
  Uuid order_id;
  Uuid shipment_id;
  Uuid pack_task_id;
  std::optional<std::string> carrier;
  std::optional<std::string> service_level;
  std::optional<std::string> notes;
};

struct CompleteShipTask {
  Uuid id;
  std::string tracking_number;
  std::optional<Decimal> shipping_cost;
};

// As with the other filters, count_ship_tasks uses only status and ignores order_id and limit.
struct ShipTaskFilter {
  std::optional<Uuid> order_id;
  std::optional<ShipStatus> status;
  std::optional<std::uint32_t> limit;
};

// "CTN-" + UTC "%H%M%S" + "-" + the first 8 hex digits of a fresh random
// UUID in upper case.
std::string new_carton_number(const Instant& now);

// "WV-" + UTC "%Y%m%d%H%M%S" + "-" + the first 8 hex digits of a fresh
// random UUID in upper case.
std::string new_wave_number(const Instant& now);

}  // namespace kestrune::fulfillment
