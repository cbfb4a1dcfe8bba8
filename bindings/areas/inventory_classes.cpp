// Python classes of the inventory area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

// Describes stock, reservations, cycle counts, transfer orders and snapshots to Python. The line
// and item input classes are called with arguments, which their construct_ functions forward with
// a Signature holding the names and the number of required ones. Three entry points offer an
// availability check through a method table, while Inventory and CycleCounts have no table.
// Parameter lists, counts and .doc texts describe the same calls in separate places, so a change
// to one has to be carried to the others.
constexpr const char* kCycleCountLineInputParams[] = {"sku", "expected_quantity", "lot_id"};
// The first two names are required and lot_id is optional, so a count line can be described by sku
// and expected_quantity alone.
constexpr Signature kCycleCountLineInputSignature{"CycleCountLineInput.__new__()", kCycleCountLineInputParams, 2};
PyObject* construct_CycleCountLineInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCycleCountLineInputSignature, "CycleCountLineInput", args, kwargs);
}

// Differs from the CycleCountLineInput list in its second name, counted_quantity in place of
// expected_quantity. The positions are otherwise equal, so a positional call such as ("A", 3) fits
// both classes and only the class tells which quantity is meant.
constexpr const char* kRecordCycleCountLineInputParams[] = {"sku", "counted_quantity", "lot_id"};
constexpr Signature kRecordCycleCountLineInputSignature{"RecordCycleCountLineInput.__new__()", kRecordCycleCountLineInputParams, 2};
// The helper is given this class's own Signature and name; with those of CycleCountLineInput,
// which has the same number of arguments, a mix-up would be hard to notice.
PyObject* construct_RecordCycleCountLineInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kRecordCycleCountLineInputSignature, "RecordCycleCountLineInput", args, kwargs);
}

const MethodRow kTransferOrdersMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<13>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the transfer-orders backend is available on this engine build."},
};

// No unit or location is taken: an item is a product and a quantity, and both must be present
// because the count below is 2.
constexpr const char* kTransferOrderItemInputParams[] = {"product_id", "quantity"};
constexpr Signature kTransferOrderItemInputSignature{"TransferOrderItemInput.__new__()", kTransferOrderItemInputParams, 2};
PyObject* construct_TransferOrderItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kTransferOrderItemInputSignature, "TransferOrderItemInput", args, kwargs);
}

constexpr const char* kCaptureStockLineInputParams[] = {"product_id", "sku", "quantity_on_hand", "quantity_available", "location"};
// 4 of the 5 names are required, so both quantities have to be given and neither is derived from
// the other here; location alone may be left out. No mask follows, and the one default in .doc is
// None.
constexpr Signature kCaptureStockLineInputSignature{"CaptureStockLineInput.__new__()", kCaptureStockLineInputParams, 4};
PyObject* construct_CaptureStockLineInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCaptureStockLineInputSignature, "CaptureStockLineInput", args, kwargs);
}

// Read from Python as a method of an instance, not of the class: the row has no static or class
// flag, so a caller needs a StockSnapshots object first.
const MethodRow kStockSnapshotsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<33>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the stock-snapshots backend is available on this engine build."},
};

// The template argument is one lower than in the stock-snapshots table, 32 against 33. The two are
// easy to swap, and a swap would compile while each class reported on the other's backend.
const MethodRow kTopologySnapshotsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<32>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the topology-snapshots backend is available on this engine build."},
};

}  // namespace

namespace cls {

ClassDecl Inventory{
    .name = "Inventory",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl InventoryItem{
    .name = "InventoryItem",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl StockLevel{
    .name = "StockLevel",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Reservation{
    .name = "Reservation",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// Has the ApiObject layout like Inventory and likewise names no table, so an is_supported row
// would need both a table above and a .methods entry here.
ClassDecl CycleCounts{
    .name = "CycleCounts",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl CycleCount{
    .name = "CycleCount",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CycleCountLine{
    .name = "CycleCountLine",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// Three classes have close names: CycleCountLine is the record without a constructor, this one
// takes the expected quantity, and RecordCycleCountLineInput takes the counted one.
ClassDecl CycleCountLineInput{
    .name = "CycleCountLineInput",
    .doc = "CycleCountLineInput(sku, expected_quantity, lot_id=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CycleCountLineInput,
};

ClassDecl RecordCycleCountLineInput{
    .name = "RecordCycleCountLineInput",
    .doc = "RecordCycleCountLineInput(sku, counted_quantity, lot_id=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_RecordCycleCountLineInput,
};

ClassDecl TransferOrders{
    .name = "TransferOrders",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kTransferOrdersMethods,
};

ClassDecl TransferOrder{
    .name = "TransferOrder",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TransferOrderItem{
    .name = "TransferOrderItem",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TransferOrderItemInput{
    .name = "TransferOrderItemInput",
    .doc = "TransferOrderItemInput(product_id, quantity)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_TransferOrderItemInput,
};

// The text ends right after the signature marker, so CPython has a signature to show but no
// description. A description would go after the final blank line; text placed before the marker
// would break the signature.
ClassDecl CaptureStockLineInput{
    .name = "CaptureStockLineInput",
    .doc = "CaptureStockLineInput(product_id, sku, quantity_on_hand, quantity_available, location=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CaptureStockLineInput,
};

ClassDecl StockSnapshotLine{
    .name = "StockSnapshotLine",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl StockSnapshot{
    .name = "StockSnapshot",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// Needs the ApiObject size and deallocator, unlike StockSnapshot and StockSnapshotLine above,
// which are PlainObject records.
ClassDecl StockSnapshots{
    .name = "StockSnapshots",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kStockSnapshotsMethods,
};

ClassDecl TopologySnapshots{
    .name = "TopologySnapshots",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kTopologySnapshotsMethods,
};

// A record with no method table of its own: the availability check sits on TopologySnapshots.
ClassDecl TopologySnapshot{
    .name = "TopologySnapshot",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
