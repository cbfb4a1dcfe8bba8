// The inventory area's Python-facing records (every field already in the
// form Python reads), the conversions from the engine's records, and the
// method entry points that classes.cpp lists in its class tables.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/inventory/model.hpp"
#include "engine/domains/inventory/snapshots/model.hpp"
#include "engine/domains/inventory/transfer_orders/model.hpp"
#include "engine/domains/warehouse/model.hpp"

namespace kestrune::py {

// ---- Python-facing records ----

struct InventoryItemPy {
  // The in-class initializers give a default-built record defined values: without them the integer
  // and the flag would be indeterminate until a conversion fills them.
  std::int64_t id = 0;
  std::string sku, name;
  // An empty optional means that no description was given, which stays distinct from a description
  // given as an empty text.
  std::optional<std::string> description;
  std::string unit_of_measure;
  bool is_active = true;
};

struct StockLevelPy {
  std::string sku, name;
  // Doubles, so a total can carry binary rounding (0.1 + 0.2 is not exactly 0.3), while the cycle
  // count, transfer order and stock snapshot records below keep quantities as decimal text. Each
  // total is stored and read on its own; nothing here recomputes one from the others.
  double total_on_hand = 0, total_allocated = 0, total_available = 0;
};

struct ReservationPy {
  // The text that confirm_reservation and release_reservation take back as reservation_id; item_id
  // below is an integer key and does not serve there.
  std::string id;
  std::int64_t item_id = 0;
  double quantity = 0;
  // A copy made at conversion. Confirming or releasing goes by the id text alone, so a Reservation
  // object already in Python's hands keeps the status it was built with.
  std::string status;
};

struct CycleCountLinePy {
  std::string id, cycle_count_id, sku;
  std::optional<std::string> lot_id;
  std::string expected_quantity;
  // Both are empty until the line is counted, which keeps an uncounted line distinct from one
  // counted as 0. Expected 10 and counted 9 give a variance of -1.
  std::optional<std::string> counted_quantity, variance;
};

struct CycleCountPy {
  std::string id;
  std::int32_t warehouse_id = 0;
  // Empty when the count names no location; such a count can be started and recorded but not
  // completed.
  std::optional<std::int32_t> location_id;
  std::string status;
  std::optional<std::string> scheduled_date, counted_by;
  std::vector<CycleCountLinePy> lines;
  std::string created_at, updated_at;
  std::optional<std::string> completed_at;
};

// Holds what the Python caller gave, still as text: a malformed quantity or lot id comes to light
// when CycleCounts.create parses it, not when the object is built.
struct CycleCountLineInputPy {
  std::string sku, expected_quantity;
  std::optional<std::string> lot_id;
};

// Separate from CycleCountLineInputPy despite the same shape, since the quantity means something
// else: here sku and lot_id together pick an existing line, and the quantity is what was found.
struct RecordCycleCountLineInputPy {
  std::string sku, counted_quantity;
  std::optional<std::string> lot_id;
};

struct TransferOrderItemPy {
  // The shipped and received quantities are plain strings rather than optionals, so a line always
  // has a text for them, also before anything has moved.
  std::string id, transfer_order_id, product_id, sku, quantity, quantity_shipped, quantity_received;
};

struct TransferOrderPy {
  std::string id, number, source_warehouse_id, destination_warehouse_id, status;
  std::vector<TransferOrderItemPy> items;
  std::optional<std::string> expected_at, shipped_at, received_at, notes;
  std::string created_at, updated_at;
};

struct TransferOrderItemInputPy {
  std::string product_id, quantity;
};

struct StockSnapshotLinePy {
  std::string id, stock_snapshot_id, product_id, sku, quantity_on_hand, quantity_available;
  std::optional<std::string> location;
};

struct StockSnapshotPy {
  std::string id;
  std::optional<std::string> label;
  std::int64_t total_skus = 0;
  // Text rather than a double so that the sum of the lines stays exact: on-hand quantities of 2.5
  // and 0.1 make 2.6.
  std::string total_units;
  std::vector<StockSnapshotLinePy> lines;
  std::string captured_at;
};

struct CaptureStockLineInputPy {
  std::string product_id, sku, quantity_on_hand, quantity_available;
  std::optional<std::string> location;
};

struct TopologySnapshotPy {
  std::string id;
  // Unsigned 64-bit, so a negative number from Python has no representation here and has to be
  // refused before the record is built.
  std::uint64_t channels_total = 0, channels_active = 0, warehouses_total = 0, products_total = 0,
                open_orders = 0;
  std::string health, signals, captured_at;
};

// The rvalue reference lets the strings be moved out of the engine's record, so a caller passes a
// temporary or std::move and must not count on the contents of item afterwards.
InventoryItemPy inventory_item_to_py(inventory::InventoryItem&& item);
StockLevelPy stock_level_to_py(inventory::StockLevel&& level);
// Reads through a const reference, unlike its neighbours, so the caller's reservation is unchanged
// after the call.
ReservationPy reservation_to_py(const inventory::InventoryReservation& reservation);
CycleCountPy cycle_count_to_py(warehouse::CycleCount&& count);

// ---- Inventory methods ----
PyObject* inventory_create_item(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// Each row gives the Python name, the type text and, for an optional parameter, its default as
// text. Rows without a default come first, as a Python signature requires. The array is inline so
// that every source file including this header shares one definition.
inline constexpr Param kInventoryCreateItemParams[] = {
    {"sku", "str"},
    {"name", "str"},
    {"description", "str | None", "None"},
    {"initial_quantity", "float | None", "None"},
    {"reorder_point", "float | None", "None"},
};
// The four arguments follow CPython's fastcall-with-keywords convention: self, the argument array,
// the number of positional arguments, and a tuple of keyword names that may be null. Keyword
// values sit in the array after the positional ones and are not part of the count.
PyObject* inventory_get_stock(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kInventoryGetStockParams[] = {{"sku", "str"}};
PyObject* inventory_adjust(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// The sign of quantity carries the direction: 5 adds five units and -5 removes five.
inline constexpr Param kInventoryAdjustParams[] = {{"sku", "str"}, {"quantity", "float"}, {"reason", "str"}};
PyObject* inventory_reserve(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kInventoryReserveParams[] = {
    {"sku", "str"},
    {"quantity", "float"},
    {"reference_type", "str"},
    {"reference_id", "str"},
    {"expires_in_seconds", "int | None", "None"},
};
PyObject* inventory_confirm_reservation(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kInventoryConfirmReservationParams[] = {{"reservation_id", "str"}};
PyObject* inventory_release_reservation(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kInventoryReleaseReservationParams[] = {{"reservation_id", "str"}};
PyObject* inventory_item_repr(PyObject* self);

// ---- CycleCounts methods and input constructors ----
PyObject* cycle_counts_create(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kCycleCountsCreateParams[] = {
    {"warehouse_id", "int"},
    {"lines", "Sequence[CycleCountLineInput]"},
    {"location_id", "int | None", "None"},
    {"scheduled_date", "str | None", "None"},
    {"counted_by", "str | None", "None"},
};
PyObject* cycle_counts_get(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kCycleCountsGetParams[] = {{"id", "str"}};
PyObject* cycle_counts_list(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// Every row has a default, so list() works without arguments. The "@CycleCountStatus" suffix ties
// the parameter to the enum row of that name in classes.cpp; the link is only text, so a rename
// has to be made in both places.
inline constexpr Param kCycleCountsListParams[] = {
    {"warehouse_id", "int | None", "None"},
    {"location_id", "int | None", "None"},
    {"status", "str | None @CycleCountStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
PyObject* cycle_counts_start(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kCycleCountsStartParams[] = {{"id", "str"}};
PyObject* cycle_counts_record_counts(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kCycleCountsRecordCountsParams[] = {
    {"id", "str"},
    {"counts", "Sequence[RecordCycleCountLineInput]"},
};
PyObject* cycle_counts_complete(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kCycleCountsCompleteParams[] = {{"id", "str"}};
PyObject* cycle_counts_cancel(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kCycleCountsCancelParams[] = {{"id", "str"}};
// Takes a type, a tuple and a dict, the form of a tp_new slot, instead of the fastcall form the
// methods use.
PyObject* construct_cycle_count_line_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructCycleCountLineInputParams[] = {
    {"sku", "str"},
    {"expected_quantity", "str"},
    {"lot_id", "str | None", "None"},
};
PyObject* construct_record_cycle_count_line_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructRecordCycleCountLineInputParams[] = {
    {"sku", "str"},
    {"counted_quantity", "str"},
    {"lot_id", "str | None", "None"},
};

// ---- TransferOrders ----
PyObject* transfer_orders_create(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTransferOrdersCreateParams[] = {
    {"source_warehouse_id", "str"},
    {"destination_warehouse_id", "str"},
    {"items", "Sequence[TransferOrderItemInput]"},
    {"expected_at", "str | None", "None"},
    {"notes", "str | None", "None"},
};
PyObject* transfer_orders_get(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTransferOrdersGetParams[] = {{"id", "str"}};
PyObject* transfer_orders_list(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTransferOrdersListParams[] = {
    {"status", "str | None @TransferOrderStatus", "None"},
    {"source_warehouse_id", "str | None", "None"},
    {"destination_warehouse_id", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
PyObject* transfer_orders_ship(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTransferOrdersShipParams[] = {{"id", "str"}};
PyObject* transfer_orders_receive_line(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTransferOrdersReceiveLineParams[] = {
    {"id", "str"},
    {"item_id", "str"},
    {"quantity", "str"},
};
PyObject* transfer_orders_cancel(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTransferOrdersCancelParams[] = {{"id", "str"}};
PyObject* construct_transfer_order_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructTransferOrderItemInputParams[] = {
    {"product_id", "str"},
    {"quantity", "str"},
};

// ---- StockSnapshots ----
PyObject* stock_snapshots_capture(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kStockSnapshotsCaptureParams[] = {
    {"lines", "Sequence[CaptureStockLineInput]"},
    {"label", "str | None", "None"},
};
PyObject* stock_snapshots_get(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kStockSnapshotsGetParams[] = {{"id", "str"}};
// Two arguments only, CPython's form for a method without parameters; the second is unused by that
// convention, and there is no Param table to go with it.
PyObject* stock_snapshots_latest(PyObject*, PyObject*);
PyObject* stock_snapshots_list(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kStockSnapshotsListParams[] = {
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
PyObject* stock_snapshots_delete(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kStockSnapshotsDeleteParams[] = {{"id", "str"}};
PyObject* construct_capture_stock_line_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructCaptureStockLineInputParams[] = {
    {"product_id", "str"},
    {"sku", "str"},
    {"quantity_on_hand", "str"},
    {"quantity_available", "str"},
    {"location", "str | None", "None"},
};

// ---- TopologySnapshots ----
PyObject* topology_snapshots_capture(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTopologySnapshotsCaptureParams[] = {
    {"channels_total", "int"},
    {"channels_active", "int"},
    {"warehouses_total", "int"},
    {"products_total", "int"},
    {"open_orders", "int"},
    {"signals", "str | None", "None"},
};
PyObject* topology_snapshots_get(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTopologySnapshotsGetParams[] = {{"id", "str"}};
PyObject* topology_snapshots_latest(PyObject*, PyObject*);
PyObject* topology_snapshots_list(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// Only this list filters by a grade; the stock snapshot list has paging alone.
inline constexpr Param kTopologySnapshotsListParams[] = {
    {"health", "str | None @HealthGrade", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
PyObject* topology_snapshots_delete(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kTopologySnapshotsDeleteParams[] = {{"id", "str"}};
PyObject* stock_level_repr(PyObject* self);
PyObject* reservation_repr(PyObject* self);

}  // namespace kestrune::py
