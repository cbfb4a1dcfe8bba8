// Python classes of the inventory area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/inventory/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/domains/inventory/snapshots/model.hpp"
#include "engine/domains/inventory/transfer_orders/model.hpp"
#include "engine/domains/warehouse/model.hpp"

namespace kestrune::py {
namespace {

// Shared by the enums that callers may pass in as a filter, so that their notes cannot drift
// apart: "Draft" and "DRAFT" are both taken for "draft", while "drafts" is an error rather than an
// empty result. ReservationStatus has a different note because no parameter in this area takes it.
constexpr const char* kFoldedRefused = "ASCII case is ignored; any other text is refused";

// What a reservation reads back: its status, from the table its conversion
// renders by.
const EnumDecl kInventoryEnums[] = {
    {"ReservationStatus", enum_texts<inventory::ReservationStatus, inventory::reservation_status_text>,
     "the texts a record reads back"},
};

// The name has to equal the text after "@" in kCycleCountsListParams and on the status row of
// kCycleCountFields, and no compiler check ties them together. Cancelled is passed explicitly as
// the third template argument, where the ReservationStatus row leaves that argument out; look at
// it again whenever the enum gains or loses a value.
const EnumDecl kCycleCountsEnums[] = {
    {"CycleCountStatus",
     enum_texts<warehouse::CycleCountStatus, warehouse::cycle_count_status_text,
                warehouse::CycleCountStatus::Cancelled>,
     kFoldedRefused},
};

// The texts come from transfer_order_status_text, the engine's own function, so the names offered
// to Python follow the engine's spelling. The status attribute's description in
// kTransferOrderFields lists the same states by hand and has to be updated separately when one is
// added.
const EnumDecl kTransferOrdersEnums[] = {
    {"TransferOrderStatus",
     enum_texts<inventory::TransferOrderStatus, inventory::transfer_order_status_text,
                inventory::TransferOrderStatus::Cancelled>,
     kFoldedRefused},
};

// Used in two directions: as the filter of TopologySnapshots.list and as the type of a snapshot's
// health attribute. capture does not take a grade, since it derives one from the counts.
const EnumDecl kTopologySnapshotsEnums[] = {
    {"HealthGrade",
     enum_texts<inventory::HealthGrade, inventory::health_grade_text, inventory::HealthGrade::Critical>,
     kFoldedRefused},
};

// Each row ties a Python name to its entry point, its Param table, a description, the return type
// and an optional longer text. A "+" before an argument marks one that the first description
// already covers. Removal is measured against available stock, not on-hand stock: with 10 on hand
// and 8 held, 2 are available, so adjust by -4 is refused; releasing the 8 first makes all 10
// available, and the same call then leaves 6. Holds and adjustments act on location 1, whereas
// get_stock sums all locations, so its total can exceed what reserve will grant.
const MethodRow kInventoryMethods[] = {
    {"create_item", KPY_METHOD(inventory_create_item), kInventoryCreateItemParams,
     "Create a new inventory item.\n\n"
     "Args:\n"
     "    sku: Stock keeping unit\n"
     "    name: Item name\n"
     "    description: Item description (optional)\n"
     "    initial_quantity: Starting quantity (optional, default 0)\n"
     "    reorder_point: Reorder alert threshold (optional)\n\n"
     "Returns:\n"
     "    InventoryItem: The created item",
     "-> InventoryItem",
     "The stock is booked at inventory location 1, the default location a new database holds\n"
     "(\"Default Warehouse\"), where orders, carts and adjust take and hold stock too; the warehouses\n"
     "and locations of WarehouseApi are records of their own that hold none of it. Other inventory\n"
     "locations are rows the host adds to inventory_locations with SQL; the kernel's\n"
     "inventory.item.create takes one as its location_id.\n\n"
     "Args:\n"
     "    +description: Default None: no description; a text is stored as given\n"
     "    +reorder_point: Default None: the item has no reorder point; a number is stored as given,\n"
     "        without a check"},
    {"get_stock", KPY_METHOD(inventory_get_stock), kInventoryGetStockParams,
     "Get stock level for a SKU.\n\n"
     "Args:\n"
     "    sku: Stock keeping unit\n\n"
     "Returns:\n"
     "    StockLevel or None if not found",
     "-> StockLevel | None",
     "The totals add up every inventory location of the SKU: lots, quality holds, warehouse\n"
     "locations and cycle counts play no part in them."},
    {"adjust", KPY_METHOD(inventory_adjust), kInventoryAdjustParams,
     "Adjust inventory quantity.\n\n"
     "Args:\n"
     "    sku: Stock keeping unit\n"
     "    quantity: Quantity to add (positive) or remove (negative)\n"
     "    reason: Reason for adjustment",
     "-> None",
     "The quantity is booked at inventory location 1. A removal may take no more than is available\n"
     "there (on hand less what is held), and more is refused (\"Failed to adjust inventory: Insufficient\n"
     "stock for SKU MUG: requested 4, available 2\"): to take off stock that an order holds (shipped\n"
     "or not), release its holds first (release_reservation; Orders.cancel releases an unshipped\n"
     "order's), then adjust. Orders.ship leaves the holds allocated."},
    {"reserve", KPY_METHOD(inventory_reserve), kInventoryReserveParams,
     "Reserve inventory for an order.\n\n"
     "Args:\n"
     "    sku: Stock keeping unit\n"
     "    quantity: Quantity to reserve\n"
     "    reference_type: Type of reference (e.g., \"order\")\n"
     "    reference_id: Reference identifier\n"
     "    expires_in_seconds: Reservation expiry time (optional)\n\n"
     "Returns:\n"
     "    Reservation: The created reservation",
     "-> Reservation",
     "The hold is made at inventory location 1 only, from what is available there (get_stock's totals add\n"
     "up every inventory location): a quantity beyond location 1's availability is refused (\"Failed to\n"
     "reserve inventory: Insufficient stock for SKU MUG: requested 3, available 0\"), and a SKU whose\n"
     "stock lies only at other inventory locations (made there with the kernel's inventory.item.create)\n"
     "fails with \"Failed to reserve inventory: Inventory item not found: MUG\" though get_stock finds it.\n"
     "The kernel's inventory.reserve takes another location as location_id.\n"
     "\n"
     "Args:\n"
     "    +expires_in_seconds: Default None: the reservation never lapses; otherwise it lapses that many\n"
     "        seconds after it is made, and 0 or a negative number makes it lapse at once. A lapsed hold\n"
     "        keeps its quantity allocated, as stored (get_stock counts it, the reservation reads\n"
     "        \"pending\"), until the next reservation or order of its SKU at location 1 expires it (a\n"
     "        cart's checkout too), or release_reservation or confirm_reservation does: its quantity is\n"
     "        then available again, and that reservation or order can take it"},
    {"confirm_reservation", KPY_METHOD(inventory_confirm_reservation), kInventoryConfirmReservationParams,
     "Confirm a reservation (deducts from on-hand).\n\n"
     "Args:\n"
     "    reservation_id: Reservation UUID",
     "-> None",
     "Nothing leaves on-hand stock: the reserved quantity stays allocated, and only the reservation is\n"
     "marked confirmed; release_reservation frees the hold, and adjust then takes the shipped stock off\n"
     "(in the other order adjust is refused unless the rest of the stock covers it)."},
    {"release_reservation", KPY_METHOD(inventory_release_reservation), kInventoryReleaseReservationParams,
     "Release a reservation (returns to available).\n\n"
     "Args:\n"
     "    reservation_id: Reservation UUID",
     "-> None",
     "A confirmed reservation (an order's hold once the order is shipped) is released too; the\n"
     "quantity becomes available again and on-hand stock is unchanged."},
};

// The rows follow a count's life: draft, in_progress, then completed or cancelled. The status
// decides which call is accepted, so record_counts before start fails. complete applies each
// variance to the warehouse location's own stock and refuses a negative result: at a location
// holding 0, expected 10 and counted 9 means 0 - 1 and fails, while counted 12 adds 2 and
// succeeds. Paging defaults to 500 rows and is capped, so a limit of 5000 yields at most 1000 and
// a longer history has to be walked with offset.
const MethodRow kCycleCountsMethods[] = {
    {"create", KPY_METHOD(cycle_counts_create), kCycleCountsCreateParams,
     "Create a cycle count (draft) with its expected lines.",
     "-> CycleCount",
     "The order is create, start, record_counts, complete; complete needs a location_id and a recorded\n"
     "count on every line, and then moves the location's stock by each line's variance. That stock is\n"
     "the warehouse location's own record (location_inventory), which starts empty and which no other\n"
     "method fills or reads: Inventory's stock (get_stock, orders, adjust) is not changed by a count.\n\n"
     "Args:\n"
     "    warehouse_id: Integer key of the warehouse counted, 1 or more\n"
     "    lines: CycleCountLineInput objects, at least one, stored in order\n"
     "    location_id: Integer key of the location counted within the warehouse (default None: none, and\n"
     "        the count can then not be completed)\n"
     "    scheduled_date: When the count is planned, an RFC 3339 timestamp (default None: none)\n"
     "    counted_by: Name of whoever counts, free text (default None: none)"},
    {"get", KPY_METHOD(cycle_counts_get), kCycleCountsGetParams,
     "Get a cycle count (with lines) by ID.",
     "-> CycleCount | None",
     "Args:\n"
     "    id: The cycle count's UUID text (any case, with or without hyphens, braces or \"urn:uuid:\"); None\n"
     "        when no count has it"},
    {"list", KPY_METHOD(cycle_counts_list), kCycleCountsListParams,
     "List cycle counts matching the filter.",
     "-> list[CycleCount]",
     "Args:\n"
     "    warehouse_id: Only counts of this warehouse key (default None: every warehouse)\n"
     "    location_id: Only counts of this location key (default None: every location)\n"
     "    status: Only counts in this status: a CycleCountStatus text (default None: every status)\n"
     "    limit: Most counts returned, newest first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Counts skipped before the first returned (default None: none)"},
    {"start", KPY_METHOD(cycle_counts_start), kCycleCountsStartParams,
     "Start a draft cycle count (draft -> in_progress).",
     "-> CycleCount",
     "Args:\n"
     "    id: The UUID text of a \"draft\" cycle count"},
    {"record_counts", KPY_METHOD(cycle_counts_record_counts), kCycleCountsRecordCountsParams,
     "Record physical counts against an in-progress cycle count.",
     "-> CycleCount",
     "Args:\n"
     "    id: The UUID text of an \"in_progress\" cycle count\n"
     "    counts: RecordCycleCountLineInput objects, each matched to the line of the same SKU and lot; a\n"
     "        count for no such line fails the call, and a line counted again takes the new count"},
    {"complete", KPY_METHOD(cycle_counts_complete), kCycleCountsCompleteParams,
     "Complete an in-progress cycle count, applying variance adjustments.",
     "-> CycleCount",
     "Args:\n"
     "    id: The UUID text of an \"in_progress\" cycle count with a location_id and every line counted; a\n"
     "        variance that would make stock negative fails the call (the location's own stock, so a count\n"
     "        below the expected quantity fails at a location that no earlier count has stocked)"},
    {"cancel", KPY_METHOD(cycle_counts_cancel), kCycleCountsCancelParams,
     "Cancel a draft or in-progress cycle count. No adjustments are applied.",
     "-> CycleCount",
     "Args:\n"
     "    id: The UUID text of a \"draft\" or \"in_progress\" cycle count; no stock is moved"},
};

// The columns are the name, getter, setter, description, a pointer handed to the accessors, and a
// type text. The setter is null throughout, so Python reads a count but cannot alter it; changes
// go through CycleCounts, which returns a new record. The lines row passes the class its elements
// are built as, and must name the class that matches CycleCountLinePy. The status row gives its
// type as text because the std::string member alone would not reveal the set of values.
const AttrRow kCycleCountFields[] = {
    {"id", get_field<CycleCountPy, &CycleCountPy::id>, nullptr, nullptr},
    {"warehouse_id", get_field<CycleCountPy, &CycleCountPy::warehouse_id>, nullptr, nullptr},
    {"location_id", get_field<CycleCountPy, &CycleCountPy::location_id>, nullptr, nullptr},
    {"status", get_field<CycleCountPy, &CycleCountPy::status>, nullptr,
     "draft, in_progress, completed, cancelled", nullptr, "str @CycleCountStatus"},
    {"scheduled_date", get_field<CycleCountPy, &CycleCountPy::scheduled_date>, nullptr,
     "RFC 3339 timestamp"},
    {"counted_by", get_field<CycleCountPy, &CycleCountPy::counted_by>, nullptr, nullptr},
    {"lines", get_record_list<CycleCountPy, CycleCountLinePy, &CycleCountPy::lines>, nullptr, nullptr,
     &cls::CycleCountLine},
    {"created_at", get_field<CycleCountPy, &CycleCountPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<CycleCountPy, &CycleCountPy::updated_at>, nullptr, nullptr},
    {"completed_at", get_field<CycleCountPy, &CycleCountPy::completed_at>, nullptr, nullptr},
};

// Each getter is a template instance bound to one member pointer, which makes it a plain function
// that fits a C slot without any captured state. lot_id, counted_quantity and variance are
// optional members, so code reading a line must be ready for None, above all before record_counts
// has reached that line.
const AttrRow kCycleCountLineFields[] = {
    {"id", get_field<CycleCountLinePy, &CycleCountLinePy::id>, nullptr, nullptr},
    {"cycle_count_id", get_field<CycleCountLinePy, &CycleCountLinePy::cycle_count_id>, nullptr, nullptr},
    {"sku", get_field<CycleCountLinePy, &CycleCountLinePy::sku>, nullptr, nullptr},
    {"lot_id", get_field<CycleCountLinePy, &CycleCountLinePy::lot_id>, nullptr, nullptr},
    {"expected_quantity", get_field<CycleCountLinePy, &CycleCountLinePy::expected_quantity>, nullptr,
     "Exact decimal string"},
    {"counted_quantity", get_field<CycleCountLinePy, &CycleCountLinePy::counted_quantity>, nullptr,
     "Exact decimal string"},
    {"variance", get_field<CycleCountLinePy, &CycleCountLinePy::variance>, nullptr,
     "Exact decimal string: counted_quantity - expected_quantity"},
};

using LineInputPy = CycleCountLineInputPy;
// Input objects are writable, so these rows have setters as well. The fifth value repeats the
// attribute's name for the accessors, which a function made from a member pointer could not
// otherwise know; keep it equal to the first column. The const_cast is there because that slot is
// an untyped, non-const pointer; the text behind it is a literal and must not be written to.
const AttrRow kCycleCountLineInputFields[] = {
    {"sku", get_field<LineInputPy, &LineInputPy::sku>, set_field<LineInputPy, &LineInputPy::sku>,
     nullptr, const_cast<char*>("sku")},
    {"expected_quantity", get_field<LineInputPy, &LineInputPy::expected_quantity>,
     set_field<LineInputPy, &LineInputPy::expected_quantity>, "Exact decimal string",
     const_cast<char*>("expected_quantity")},
    {"lot_id", get_field<LineInputPy, &LineInputPy::lot_id>, set_field<LineInputPy, &LineInputPy::lot_id>,
     nullptr, const_cast<char*>("lot_id")},
};

using RecordInputPy = RecordCycleCountLineInputPy;
// Assigning to an attribute changes only this object. One input can therefore be reused for
// several lines by changing its sku between calls, but a call that has already returned is not
// affected. sku and lot_id must both agree with the line: a count without a lot does not match a
// line that has one.
const AttrRow kRecordCycleCountLineInputFields[] = {
    {"sku", get_field<RecordInputPy, &RecordInputPy::sku>, set_field<RecordInputPy, &RecordInputPy::sku>,
     nullptr, const_cast<char*>("sku")},
    {"counted_quantity", get_field<RecordInputPy, &RecordInputPy::counted_quantity>,
     set_field<RecordInputPy, &RecordInputPy::counted_quantity>, "Exact decimal string",
     const_cast<char*>("counted_quantity")},
    {"lot_id", get_field<RecordInputPy, &RecordInputPy::lot_id>,
     set_field<RecordInputPy, &RecordInputPy::lot_id>, nullptr, const_cast<char*>("lot_id")},
};

// The three timestamps beside the creation and update times are optional, as are the notes:
// expected_at is the caller's plan, while shipped_at and received_at have nothing to show until
// those steps happen. The warehouse ids are text here, unlike the integer warehouse_id of a cycle
// count, so an id from one cannot be passed to the other.
const AttrRow kTransferOrderFields[] = {
    {"id", get_field<TransferOrderPy, &TransferOrderPy::id>, nullptr, nullptr},
    {"number", get_field<TransferOrderPy, &TransferOrderPy::number>, nullptr, nullptr},
    {"source_warehouse_id", get_field<TransferOrderPy, &TransferOrderPy::source_warehouse_id>, nullptr, nullptr},
    {"destination_warehouse_id", get_field<TransferOrderPy, &TransferOrderPy::destination_warehouse_id>, nullptr,
     nullptr},
    {"status", get_field<TransferOrderPy, &TransferOrderPy::status>, nullptr,
     "draft, pending, in_transit, partially_received, received, cancelled", nullptr, "str @TransferOrderStatus"},
    {"items", get_record_list<TransferOrderPy, TransferOrderItemPy, &TransferOrderPy::items>, nullptr, nullptr,
     &cls::TransferOrderItem},
    {"expected_at", get_field<TransferOrderPy, &TransferOrderPy::expected_at>, nullptr, "RFC 3339 timestamp"},
    {"shipped_at", get_field<TransferOrderPy, &TransferOrderPy::shipped_at>, nullptr, "RFC 3339 timestamp"},
    {"received_at", get_field<TransferOrderPy, &TransferOrderPy::received_at>, nullptr, "RFC 3339 timestamp"},
    {"notes", get_field<TransferOrderPy, &TransferOrderPy::notes>, nullptr, nullptr},
    {"created_at", get_field<TransferOrderPy, &TransferOrderPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<TransferOrderPy, &TransferOrderPy::updated_at>, nullptr, nullptr},
};

// The id of a row here is what receive_line expects as item_id, not product_id or sku. The three
// quantities belong together: quantity is what was ordered and bounds quantity_received, so with 5
// ordered and 2 received, 3 remain open. They are texts, so convert them to a decimal type before
// comparing: as strings, "10" sorts before "9".
const AttrRow kTransferOrderItemFields[] = {
    {"id", get_field<TransferOrderItemPy, &TransferOrderItemPy::id>, nullptr, nullptr},
    {"transfer_order_id", get_field<TransferOrderItemPy, &TransferOrderItemPy::transfer_order_id>, nullptr, nullptr},
    {"product_id", get_field<TransferOrderItemPy, &TransferOrderItemPy::product_id>, nullptr, nullptr},
    {"sku", get_field<TransferOrderItemPy, &TransferOrderItemPy::sku>, nullptr, nullptr},
    {"quantity", get_field<TransferOrderItemPy, &TransferOrderItemPy::quantity>, nullptr, "Exact decimal string"},
    {"quantity_shipped", get_field<TransferOrderItemPy, &TransferOrderItemPy::quantity_shipped>, nullptr,
     "Exact decimal string"},
    {"quantity_received", get_field<TransferOrderItemPy, &TransferOrderItemPy::quantity_received>, nullptr,
     "Exact decimal string"},
};

using ItemInputPy = TransferOrderItemInputPy;
// Only the product and quantity are asked for. The sku that a stored line shows has no counterpart
// here, so callers cannot set it through this input.
const AttrRow kTransferOrderItemInputFields[] = {
    {"product_id", get_field<ItemInputPy, &ItemInputPy::product_id>,
     set_field<ItemInputPy, &ItemInputPy::product_id>, nullptr, const_cast<char*>("product_id")},
    {"quantity", get_field<ItemInputPy, &ItemInputPy::quantity>, set_field<ItemInputPy, &ItemInputPy::quantity>,
     "Exact decimal string", const_cast<char*>("quantity")},
};

// All rows are read-only, in keeping with a snapshot being a record of one moment. lines can be
// empty for two reasons: StockSnapshots.list returns snapshots without their lines, so code that
// needs them must fetch the snapshot again with get and not conclude that nothing was captured.
const AttrRow kStockSnapshotFields[] = {
    {"id", get_field<StockSnapshotPy, &StockSnapshotPy::id>, nullptr, nullptr},
    {"label", get_field<StockSnapshotPy, &StockSnapshotPy::label>, nullptr, nullptr},
    {"total_skus", get_field<StockSnapshotPy, &StockSnapshotPy::total_skus>, nullptr,
     "Number of distinct SKUs captured"},
    {"total_units", get_field<StockSnapshotPy, &StockSnapshotPy::total_units>, nullptr, "Exact decimal string"},
    {"lines", get_record_list<StockSnapshotPy, StockSnapshotLinePy, &StockSnapshotPy::lines>, nullptr, nullptr,
     &cls::StockSnapshotLine},
    {"captured_at", get_field<StockSnapshotPy, &StockSnapshotPy::captured_at>, nullptr, nullptr},
};

// stock_snapshot_id points back to the owning snapshot, so a line stays traceable after it is
// taken out of the list. On-hand and available are separate captured values; neither is derived
// from the other, so a gap between them says only what the caller supplied.
const AttrRow kStockSnapshotLineFields[] = {
    {"id", get_field<StockSnapshotLinePy, &StockSnapshotLinePy::id>, nullptr, nullptr},
    {"stock_snapshot_id", get_field<StockSnapshotLinePy, &StockSnapshotLinePy::stock_snapshot_id>, nullptr, nullptr},
    {"product_id", get_field<StockSnapshotLinePy, &StockSnapshotLinePy::product_id>, nullptr, nullptr},
    {"sku", get_field<StockSnapshotLinePy, &StockSnapshotLinePy::sku>, nullptr, nullptr},
    {"quantity_on_hand", get_field<StockSnapshotLinePy, &StockSnapshotLinePy::quantity_on_hand>, nullptr,
     "Exact decimal string"},
    {"quantity_available", get_field<StockSnapshotLinePy, &StockSnapshotLinePy::quantity_available>, nullptr,
     "Exact decimal string"},
    {"location", get_field<StockSnapshotLinePy, &StockSnapshotLinePy::location>, nullptr, nullptr},
};

using StockLineInputPy = CaptureStockLineInputPy;
// Every field of a stored line except its two ids can be set here, location being the only one
// that may be None. The attribute names match those of StockSnapshotLine, so values can be copied
// from an earlier snapshot's line one by one.
const AttrRow kCaptureStockLineInputFields[] = {
    {"product_id", get_field<StockLineInputPy, &StockLineInputPy::product_id>,
     set_field<StockLineInputPy, &StockLineInputPy::product_id>, nullptr, const_cast<char*>("product_id")},
    {"sku", get_field<StockLineInputPy, &StockLineInputPy::sku>, set_field<StockLineInputPy, &StockLineInputPy::sku>,
     nullptr, const_cast<char*>("sku")},
    {"quantity_on_hand", get_field<StockLineInputPy, &StockLineInputPy::quantity_on_hand>,
     set_field<StockLineInputPy, &StockLineInputPy::quantity_on_hand>, "Exact decimal string",
     const_cast<char*>("quantity_on_hand")},
    {"quantity_available", get_field<StockLineInputPy, &StockLineInputPy::quantity_available>,
     set_field<StockLineInputPy, &StockLineInputPy::quantity_available>, "Exact decimal string",
     const_cast<char*>("quantity_available")},
    {"location", get_field<StockLineInputPy, &StockLineInputPy::location>,
     set_field<StockLineInputPy, &StockLineInputPy::location>, nullptr, const_cast<char*>("location")},
};

// The counts are integers, not decimal text, since they number whole things. signals holds JSON as
// text and is not parsed into Python objects on reading: a caller applies json.loads to it. The
// health row names HealthGrade in its type text, which has to match the enum row above.
const AttrRow kTopologySnapshotFields[] = {
    {"id", get_field<TopologySnapshotPy, &TopologySnapshotPy::id>, nullptr, nullptr},
    {"channels_total", get_field<TopologySnapshotPy, &TopologySnapshotPy::channels_total>, nullptr, nullptr},
    {"channels_active", get_field<TopologySnapshotPy, &TopologySnapshotPy::channels_active>, nullptr, nullptr},
    {"warehouses_total", get_field<TopologySnapshotPy, &TopologySnapshotPy::warehouses_total>, nullptr, nullptr},
    {"products_total", get_field<TopologySnapshotPy, &TopologySnapshotPy::products_total>, nullptr, nullptr},
    {"open_orders", get_field<TopologySnapshotPy, &TopologySnapshotPy::open_orders>, nullptr, nullptr},
    {"health", get_field<TopologySnapshotPy, &TopologySnapshotPy::health>, nullptr,
     "Snake-case health grade: unknown, healthy, degraded, critical", nullptr, "str @HealthGrade"},
    {"signals", get_field<TopologySnapshotPy, &TopologySnapshotPy::signals>, nullptr,
     "Free-form diagnostic signals as a JSON string"},
    {"captured_at", get_field<TopologySnapshotPy, &TopologySnapshotPy::captured_at>, nullptr, "RFC3339 timestamp"},
};

// Holds the item's master data and no quantities: a caller who has just created an item with an
// initial quantity reads the stock through Inventory.get_stock, using the sku. description is the
// only attribute that can be None.
const AttrRow kInventoryItemFields[] = {
    {"id", get_field<InventoryItemPy, &InventoryItemPy::id>, nullptr, nullptr},
    {"sku", get_field<InventoryItemPy, &InventoryItemPy::sku>, nullptr, nullptr},
    {"name", get_field<InventoryItemPy, &InventoryItemPy::name>, nullptr, nullptr},
    {"description", get_field<InventoryItemPy, &InventoryItemPy::description>, nullptr, nullptr},
    {"unit_of_measure", get_field<InventoryItemPy, &InventoryItemPy::unit_of_measure>, nullptr, nullptr},
    {"is_active", get_field<InventoryItemPy, &InventoryItemPy::is_active>, nullptr, nullptr},
};

// The three totals arrive in Python as floats, so compare them with a tolerance when fractional
// units are in use. They describe the moment of the call; an adjust or reserve made afterwards
// needs a fresh get_stock to show.
const AttrRow kStockLevelFields[] = {
    {"sku", get_field<StockLevelPy, &StockLevelPy::sku>, nullptr, nullptr},
    {"name", get_field<StockLevelPy, &StockLevelPy::name>, nullptr, nullptr},
    {"total_on_hand", get_field<StockLevelPy, &StockLevelPy::total_on_hand>, nullptr, nullptr},
    {"total_allocated", get_field<StockLevelPy, &StockLevelPy::total_allocated>, nullptr, nullptr},
    {"total_available", get_field<StockLevelPy, &StockLevelPy::total_available>, nullptr, nullptr},
};

// The status row carries two nulls before its type text because the columns are positional:
// dropping one would put the text into the pointer column. quantity is a float here, in line with
// the float that reserve takes.
const AttrRow kReservationFields[] = {
    {"id", get_field<ReservationPy, &ReservationPy::id>, nullptr, nullptr},
    {"item_id", get_field<ReservationPy, &ReservationPy::item_id>, nullptr, nullptr},
    {"quantity", get_field<ReservationPy, &ReservationPy::quantity>, nullptr, nullptr},
    {"status", get_field<ReservationPy, &ReservationPy::status>, nullptr, nullptr, nullptr, "str @ReservationStatus"},
};

// receive_line adds up over calls: on a line of 5, receiving 2 and then 3 reaches the full
// quantity, and a further 1 is refused because it would pass it. ship looks at no earlier status,
// so calling it on an order in another state still makes it "in_transit"; a caller who needs a
// guard checks the status first. Double parentheses around is_supported<13> hand the template name
// to the macro as one argument. The stock figures stay as they were through all of these calls, so
// the host books the movement itself.
const MethodRow kTransferOrdersMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<13>)), {},
     "Whether the transfer-orders backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(transfer_orders_create), kTransferOrdersCreateParams,
     "Create a transfer order. Source and destination warehouses must differ.",
     "-> TransferOrder",
     "Transfer orders are documents only: shipping takes no stock out of the source warehouse and\n"
     "receiving puts none into the destination. Nor does any method move stock between inventory\n"
     "locations: Inventory.adjust books at inventory location 1 only, and the balance of another\n"
     "inventory location (stock the kernel's inventory.item.create made there) shows only within the\n"
     "totals of Inventory.get_stock, which add up every location of the SKU.\n\n"
     "Args:\n"
     "    source_warehouse_id: UUID text of the warehouse the goods leave, of the host's own numbering,\n"
     "        checked against no table: WarehouseApi's ids and the inventory locations' are whole\n"
     "        numbers (\"1\") and are refused here\n"
     "    destination_warehouse_id: UUID text of the warehouse they go to, of the host's own numbering as\n"
     "        the source's; must differ from the source\n"
     "    items: TransferOrderItemInput objects, at least one, stored in order\n"
     "    expected_at: When the goods are expected, an RFC 3339 timestamp (default None: none)\n"
     "    notes: Free text kept with the order (default None: none)"},
    {"get", KPY_METHOD(transfer_orders_get), kTransferOrdersGetParams,
     "Get a transfer order by ID.",
     "-> TransferOrder | None",
     "Args:\n"
     "    id: The transfer order's UUID text; None when no order has it"},
    {"list", KPY_METHOD(transfer_orders_list), kTransferOrdersListParams,
     "List transfer orders matching the filter.",
     "-> list[TransferOrder]",
     "Args:\n"
     "    status: Only orders in this status: a TransferOrderStatus text (default None: every status)\n"
     "    source_warehouse_id: Only orders leaving this warehouse, a UUID text (default None: every\n"
     "        warehouse)\n"
     "    destination_warehouse_id: Only orders going to this warehouse, a UUID text (default None: every\n"
     "        warehouse)\n"
     "    limit: Most orders returned, newest first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Orders skipped before the first returned (default None: none)"},
    {"ship", KPY_METHOD(transfer_orders_ship), kTransferOrdersShipParams,
     "Mark a transfer order as shipped from the source.",
     "-> TransferOrder",
     "Args:\n"
     "    id: The transfer order's UUID text; whatever its status, every line counts as shipped in full\n"
     "        and the order becomes \"in_transit\""},
    {"receive_line", KPY_METHOD(transfer_orders_receive_line), kTransferOrdersReceiveLineParams,
     "Receive a quantity (exact decimal string) against a single line at the\ndestination.",
     "-> TransferOrder",
     "Args:\n"
     "    id: The transfer order's UUID text\n"
     "    item_id: UUID text of the order's line received against\n"
     "    quantity: Quantity received now, an exact decimal text above 0; the line's received total may\n"
     "        not pass its quantity"},
    {"cancel", KPY_METHOD(transfer_orders_cancel), kTransferOrdersCancelParams,
     "Cancel a transfer order.",
     "-> TransferOrder",
     "Args:\n"
     "    id: The transfer order's UUID text; a \"received\" or \"cancelled\" order is refused"},
};

// capture stores what the caller supplies, so an accurate snapshot depends on reading the stock
// first and passing every line. For lines with on-hand quantities 4 and 6, total_units is 10; the
// available quantities do not enter it. get and latest give None when there is nothing to return,
// which a caller has to test before reading attributes. latest has an empty parameter list to
// match its two-argument entry point, and so does is_supported.
const MethodRow kStockSnapshotsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<33>)), {},
     "Whether the stock-snapshots backend is available on this engine build.",
     "-> bool"},
    {"capture", KPY_METHOD(stock_snapshots_capture), kStockSnapshotsCaptureParams,
     "Capture a new snapshot; totals are computed from the supplied lines.",
     "-> StockSnapshot",
     "The snapshot holds exactly the lines given: the engine does not read its own stock to fill or check\n"
     "them. total_skus counts the lines, so a SKU given on two lines counts twice.\n\n"
     "Args:\n"
     "    lines: CaptureStockLineInput objects, stored in order\n"
     "    label: Name for the snapshot, free text (default None: none)"},
    {"get", KPY_METHOD(stock_snapshots_get), kStockSnapshotsGetParams,
     "Get a snapshot by ID.",
     "-> StockSnapshot | None",
     "Args:\n"
     "    id: The snapshot's UUID text; None when no snapshot has it"},
    {"latest", KPY_METHOD(stock_snapshots_latest), {},
     "Most recent snapshot, if any.",
     "-> StockSnapshot | None"},
    {"list", KPY_METHOD(stock_snapshots_list), kStockSnapshotsListParams,
     "List snapshots, newest first.",
     "-> list[StockSnapshot]",
     "Args:\n"
     "    limit: Most snapshots returned, newest first, without their lines (default None: 500; more than\n"
     "        1000 gives 1000)\n"
     "    offset: Snapshots skipped before the first returned (default None: none)"},
    {"delete", KPY_METHOD(stock_snapshots_delete), kStockSnapshotsDeleteParams,
     "Delete a snapshot.",
     "-> None",
     "Args:\n"
     "    id: The snapshot's UUID text; its lines go with it"},
};

// The grade depends on the order of the tests. All of channels, warehouses and products at 0 gives
// "unknown", even with 7 open orders. With 3 channels of which 0 are active it is "critical"
// however many warehouses exist, and so it is with no channels at all but 1 warehouse. With 2
// active channels, 1 warehouse and 5 products it is "healthy"; take the warehouse away and it is
// "degraded". The grade is stored with the snapshot, so the list filter can match it.
const MethodRow kTopologySnapshotsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<32>)), {},
     "Whether the topology-snapshots backend is available on this engine build.",
     "-> bool"},
    {"capture", KPY_METHOD(topology_snapshots_capture), kTopologySnapshotsCaptureParams,
     "Capture a new snapshot; health is derived from the supplied metrics.\n\n"
     "`signals` is an optional JSON string of free-form diagnostics.",
     "-> TopologySnapshot",
     "The health grade comes from the counts alone: \"unknown\" when channels, warehouses and products are\n"
     "all 0, else \"critical\" with no active channel, else \"healthy\" with warehouses and products, else\n"
     "\"degraded\"; open_orders plays no part.\n\n"
     "Args:\n"
     "    channels_total: Number of sales channels, 0 or more\n"
     "    channels_active: Number of those channels that are active, 0 or more\n"
     "    warehouses_total: Number of warehouses, 0 or more\n"
     "    products_total: Number of products, 0 or more\n"
     "    open_orders: Number of open orders, 0 or more; recorded only\n"
     "    signals: Free-form diagnostics as a JSON text (default None: JSON null)"},
    {"get", KPY_METHOD(topology_snapshots_get), kTopologySnapshotsGetParams,
     "Get a snapshot by ID.",
     "-> TopologySnapshot | None",
     "Args:\n"
     "    id: The snapshot's UUID text; None when no snapshot has it"},
    {"latest", KPY_METHOD(topology_snapshots_latest), {},
     "Most recent snapshot, if any.",
     "-> TopologySnapshot | None"},
    {"list", KPY_METHOD(topology_snapshots_list), kTopologySnapshotsListParams,
     "List snapshots, newest first, with optional health filtering.",
     "-> list[TopologySnapshot]",
     "Args:\n"
     "    health: Only snapshots of this grade: a HealthGrade text (default None: every grade)\n"
     "    limit: Most snapshots returned, newest first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Snapshots skipped before the first returned (default None: none)"},
    {"delete", KPY_METHOD(topology_snapshots_delete), kTopologySnapshotsDeleteParams,
     "Delete a snapshot.",
     "-> None",
     "Args:\n"
     "    id: The snapshot's UUID text"},
};

}  // namespace

namespace cls {

// Service classes like this one hold an ApiObject and have methods but no fields. The size and the
// dealloc function must belong to the same C++ type, or an object is torn down as something it is
// not. The tables are bound by reference to static arrays, so they must keep static storage.
// Designated initializers have to follow the member order of ClassDecl, and a member left out
// takes its default.
ClassDecl Inventory{
    .name = "Inventory",
    .doc = "Inventory management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kInventoryMethods,
    .enums = kInventoryEnums,
};

// RecordObject wraps one InventoryItemPy, and the same record type appears in basicsize, in the
// dealloc and in the field table. All three have to agree: too small a size would let the record
// run past its allocation, and the wrong dealloc would run the wrong destructor over the strings
// inside.
ClassDecl InventoryItem{
    .name = "InventoryItem",
    .doc = "Inventory item data.",
    .basicsize = sizeof(RecordObject<InventoryItemPy>),
    .dealloc = dealloc_record<InventoryItemPy>,
    .repr = inventory_item_repr,
    .fields = kInventoryItemFields,
};

// Like InventoryItem and Reservation, it supplies its own repr, and those three are the only
// record classes here that do. A repr function receives a bare PyObject pointer and has to know
// the record type behind it, so stock_level_repr must not be attached to another class.
ClassDecl StockLevel{
    .name = "StockLevel",
    .doc = "Stock level information.",
    .basicsize = sizeof(RecordObject<StockLevelPy>),
    .dealloc = dealloc_record<StockLevelPy>,
    .repr = stock_level_repr,
    .fields = kStockLevelFields,
};

// Has no constructor entry, so instances come from Inventory.reserve. To act on one later, keep
// its id: the methods that confirm and release take that text and not the object.
ClassDecl Reservation{
    .name = "Reservation",
    .doc = "Inventory reservation.",
    .basicsize = sizeof(RecordObject<ReservationPy>),
    .dealloc = dealloc_record<ReservationPy>,
    .repr = reservation_repr,
    .fields = kReservationFields,
};

// The class text tells Python users the exchange rules once, so the rows of kCycleCountsMethods
// need not repeat them. Adding a method here means adding its entry point and Param table to the
// header and a row to that table; this declaration itself stays unchanged.
ClassDecl CycleCounts{
    .name = "CycleCounts",
    .doc = "Cycle count operations. Quantities are exchanged as exact decimal\n"
        "strings; enums as snake_case strings; timestamps as RFC 3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCycleCountsMethods,
    .enums = kCycleCountsEnums,
};

// Destroying the record also destroys the vector of lines and each string in it, which is why the
// plain release of memory would not be enough as a dealloc.
ClassDecl CycleCount{
    .name = "CycleCount",
    .doc = "A cycle count with its lines.",
    .basicsize = sizeof(RecordObject<CycleCountPy>),
    .dealloc = dealloc_record<CycleCountPy>,
    .fields = kCycleCountFields,
};

// Defined after kCycleCountFields has already taken its address. That is sound because only the
// address is used there, and the address of a namespace-scope object is fixed before any
// initializer runs; the same holds for the item and line classes of transfer orders and stock
// snapshots.
ClassDecl CycleCountLine{
    .name = "CycleCountLine",
    .doc = "One line of a cycle count. Quantities are exact decimal strings.",
    .basicsize = sizeof(RecordObject<CycleCountLinePy>),
    .dealloc = dealloc_record<CycleCountLinePy>,
    .fields = kCycleCountLineFields,
};

// One of the four input classes, the only ones with a constructor. init_params uses the Param
// table declared beside that constructor, so the signature shown to Python and the one parsed stay
// together. Since values are parsed late, an expected_quantity of "ten" gives a valid object, and
// the error comes from CycleCounts.create, which may be far from the line that made it.
ClassDecl CycleCountLineInput{
    .name = "CycleCountLineInput",
    .doc = "Input for an expected cycle count line.",
    .basicsize = sizeof(RecordObject<CycleCountLineInputPy>),
    .dealloc = dealloc_record<CycleCountLineInputPy>,
    .constructor = construct_cycle_count_line_input,
    .fields = kCycleCountLineInputFields,
    .init_params = kConstructCycleCountLineInputParams,
    .init_stub_doc =
        "The values are kept as given and parsed only by CycleCounts.create.\n\n"
        "Args:\n"
        "    sku: SKU expected at the location, not blank\n"
        "    expected_quantity: Quantity the system expects, an exact decimal text such as \"10\" or \"2.5\"; not\n"
        "        negative\n"
        "    lot_id: UUID text of the lot counted (default None: the stock without a lot)",
};

// The sku is compared exactly, so "mug" does not find a line created for "MUG". A count of "0" is
// a valid finding and differs from leaving the line out, which leaves it uncounted and blocks
// completion.
ClassDecl RecordCycleCountLineInput{
    .name = "RecordCycleCountLineInput",
    .doc = "Input for recording a physical count against a line.",
    .basicsize = sizeof(RecordObject<RecordCycleCountLineInputPy>),
    .dealloc = dealloc_record<RecordCycleCountLineInputPy>,
    .constructor = construct_record_cycle_count_line_input,
    .fields = kRecordCycleCountLineInputFields,
    .init_params = kConstructRecordCycleCountLineInputParams,
    .init_stub_doc =
        "The values are kept as given and parsed only by CycleCounts.record_counts.\n\n"
        "Args:\n"
        "    sku: SKU of the line counted, matched exactly\n"
        "    counted_quantity: Quantity found, an exact decimal text such as \"9\"; not negative\n"
        "    lot_id: UUID text of the lot of the line (default None: the line without a lot)",
};

// Quantities pass as text in both directions so that no binary float comes between Python and the
// engine's decimals: "0.1" stays one tenth, which a double can only approximate.
ClassDecl TransferOrders{
    .name = "TransferOrders",
    .doc = "Transfer order operations. Quantities are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kTransferOrdersMethods,
    .enums = kTransferOrdersEnums,
};

// Each call on TransferOrders that changes an order returns a record of the new state. An object
// fetched earlier is a separate copy, so keep the returned one: after ship, the old object still
// reads its former status.
ClassDecl TransferOrder{
    .name = "TransferOrder",
    .doc = "A transfer order moving stock between two warehouses.",
    .basicsize = sizeof(RecordObject<TransferOrderPy>),
    .dealloc = dealloc_record<TransferOrderPy>,
    .fields = kTransferOrderFields,
};

// Reached through the items attribute of a TransferOrder, whose row passes this declaration's
// address. Giving this class another record type would mean changing the field table, the size,
// the dealloc and that row together.
ClassDecl TransferOrderItem{
    .name = "TransferOrderItem",
    .doc = "A single line on a transfer order. Quantities are exact decimal strings.",
    .basicsize = sizeof(RecordObject<TransferOrderItemPy>),
    .dealloc = dealloc_record<TransferOrderItemPy>,
    .fields = kTransferOrderItemFields,
};

// product_id must be a UUID text although any string is accepted at construction. The quantity
// given here becomes the upper bound for everything later received on the line.
ClassDecl TransferOrderItemInput{
    .name = "TransferOrderItemInput",
    .doc = "A line on a create-transfer-order request. Quantities are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<TransferOrderItemInputPy>),
    .dealloc = dealloc_record<TransferOrderItemInputPy>,
    .constructor = construct_transfer_order_item_input,
    .fields = kTransferOrderItemInputFields,
    .init_params = kConstructTransferOrderItemInputParams,
    .init_stub_doc =
        "The values are kept as given and parsed only by TransferOrders.create.\n\n"
        "Args:\n"
        "    product_id: UUID text of the product moved\n"
        "    quantity: Quantity to move, an exact decimal text such as \"5\"",
};

// Its fields are documented one by one because they are treated differently: product_id is parsed
// but not looked up, sku and location are free text, and of the two quantities only
// quantity_on_hand goes into the snapshot's total.
ClassDecl CaptureStockLineInput{
    .name = "CaptureStockLineInput",
    .doc = "A line on a capture-stock-snapshot request. Quantities are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<CaptureStockLineInputPy>),
    .dealloc = dealloc_record<CaptureStockLineInputPy>,
    .constructor = construct_capture_stock_line_input,
    .fields = kCaptureStockLineInputFields,
    .init_params = kConstructCaptureStockLineInputParams,
    .init_stub_doc =
        "The values are kept as given and parsed only by StockSnapshots.capture.\n\n"
        "Args:\n"
        "    product_id: UUID text of the product; not looked up\n"
        "    sku: SKU of the line, free text\n"
        "    quantity_on_hand: Quantity held, an exact decimal text; summed into total_units\n"
        "    quantity_available: Quantity free to sell, an exact decimal text\n"
        "    location: Where the stock is, free text (default None: none)",
};

// Shares its quantity names with CaptureStockLineInput but not its record type, because a stored
// line also carries its own id and its snapshot's id, which exist only after capture. Being
// read-only, it cannot be passed back to capture; build a new input from its values instead.
ClassDecl StockSnapshotLine{
    .name = "StockSnapshotLine",
    .doc = "A single per-SKU line within a stock snapshot. Quantities are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<StockSnapshotLinePy>),
    .dealloc = dealloc_record<StockSnapshotLinePy>,
    .fields = kStockSnapshotLineFields,
};

// Deleting the stored snapshot does not touch an object already read from it: the record owns
// copies of its texts and lines, and remains readable until Python drops its last reference.
ClassDecl StockSnapshot{
    .name = "StockSnapshot",
    .doc = "A point-in-time inventory snapshot. Quantities are exact decimal strings,\n"
        "timestamps RFC3339.",
    .basicsize = sizeof(RecordObject<StockSnapshotPy>),
    .dealloc = dealloc_record<StockSnapshotPy>,
    .fields = kStockSnapshotFields,
};

// The only service class here without an enums entry, since none of its parameters or results is
// limited to a fixed set of texts. The member is simply left out and takes its default.
ClassDecl StockSnapshots{
    .name = "StockSnapshots",
    .doc = "Stock snapshot operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kStockSnapshotsMethods,
};

// Points at kTopologySnapshotsEnums, where the "@HealthGrade" of the list filter and of the health
// attribute is declared. Without that entry the two references would name an enum that this area
// does not declare.
ClassDecl TopologySnapshots{
    .name = "TopologySnapshots",
    .doc = "Operational topology snapshot operations. Counts cross as integers,\n"
        "signals as a JSON string, enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kTopologySnapshotsMethods,
    .enums = kTopologySnapshotsEnums,
};

// A flat record: no nested lines, hence no element class to name, and no optional member, so none
// of its attributes depends on an absent value. A new metric needs a member in TopologySnapshotPy
// and a row in kTopologySnapshotFields; nothing in this declaration changes.
ClassDecl TopologySnapshot{
    .name = "TopologySnapshot",
    .doc = "A captured operational topology snapshot.",
    .basicsize = sizeof(RecordObject<TopologySnapshotPy>),
    .dealloc = dealloc_record<TopologySnapshotPy>,
    .fields = kTopologySnapshotFields,
};

}  // namespace cls
}  // namespace kestrune::py
