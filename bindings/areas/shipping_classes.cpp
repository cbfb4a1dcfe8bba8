// Python classes of the shipping area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

// Describes the shipment, inbound shipment and shipping zone types to the Python runtime.
// InboundShipments and ShippingZones each attach an is_supported table, while
// InboundShipmentItemInput and ShippingCondition each attach a constructor made of a parameter
// list, a signature and a function that forwards to construct_unavailable. Parameter names and
// their order appear both in the signature and in the class's doc text, so an edit to one has to
// be repeated in the other.
const MethodRow kInboundShipmentsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<25>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the inbound-shipments backend is available on this engine\nbuild."},
};

constexpr const char* kInboundShipmentItemInputParams[] = {"product_id", "sku", "quantity_expected"};
// All three parameters are required, so the count equals the length of the name list and the doc
// text shows no defaults.
constexpr Signature kInboundShipmentItemInputSignature{"InboundShipmentItemInput.__new__()", kInboundShipmentItemInputParams, 3};
PyObject* construct_InboundShipmentItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kInboundShipmentItemInputSignature, "InboundShipmentItemInput", args, kwargs);
}

// The inner parentheses around is_supported<3, 4> are needed: without them the preprocessor would
// split at the comma and hand KPY_METHOD two arguments. Rows with a single number use the same
// form.
const MethodRow kShippingZonesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<3, 4>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the shipping-zones backend is available on this engine build."},
};

constexpr const char* kShippingConditionParams[] = {"rate", "min_weight", "max_weight", "min_price", "max_price"};
// Only rate is required; the four weight and price bounds that follow are optional, so a caller
// can name max_price alone by keyword.
constexpr Signature kShippingConditionSignature{"ShippingCondition.__new__()", kShippingConditionParams, 1};
PyObject* construct_ShippingCondition(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kShippingConditionSignature, "ShippingCondition", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl Shipments{
    .name = "Shipments",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Shipment{
    .name = "Shipment",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InboundShipments{
    .name = "InboundShipments",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kInboundShipmentsMethods,
};

ClassDecl InboundShipment{
    .name = "InboundShipment",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InboundShipmentItem{
    .name = "InboundShipmentItem",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InboundShipmentItemInput{
    .name = "InboundShipmentItemInput",
    .doc = "InboundShipmentItemInput(product_id, sku, quantity_expected)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_InboundShipmentItemInput,
};

ClassDecl ShippingZones{
    .name = "ShippingZones",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kShippingZonesMethods,
};

ClassDecl ShippingZone{
    .name = "ShippingZone",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// The defaults written here are text for Python's introspection. What makes the four bounds
// optional to the constructor is the count of 1 in kShippingConditionSignature.
ClassDecl ShippingCondition{
    .name = "ShippingCondition",
    .doc = "ShippingCondition(rate, min_weight=None, max_weight=None, min_price=None, max_price=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_ShippingCondition,
};

ClassDecl ZoneShippingMethod{
    .name = "ZoneShippingMethod",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ZoneShippingRate{
    .name = "ZoneShippingRate",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
