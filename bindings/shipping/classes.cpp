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

const MethodRow kInboundShipmentsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<25>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the inbound-shipments backend is available on this engine\nbuild."},
};

constexpr const char* kInboundShipmentItemInputParams[] = {"product_id", "sku", "quantity_expected"};
constexpr Signature kInboundShipmentItemInputSignature{"InboundShipmentItemInput.__new__()", kInboundShipmentItemInputParams, 3};
PyObject* construct_InboundShipmentItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kInboundShipmentItemInputSignature, "InboundShipmentItemInput", args, kwargs);
}

const MethodRow kShippingZonesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<3, 4>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the shipping-zones backend is available on this engine build."},
};

constexpr const char* kShippingConditionParams[] = {"rate", "min_weight", "max_weight", "min_price", "max_price"};
constexpr Signature kShippingConditionSignature{"ShippingCondition.__new__()", kShippingConditionParams, 1};
PyObject* construct_ShippingCondition(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kShippingConditionSignature, "ShippingCondition", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl Shipments{
    .name = "Shipments",
    .doc = "Shipment management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Shipment{
    .name = "Shipment",
    .doc = "Shipment data returned from operations.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InboundShipments{
    .name = "InboundShipments",
    .doc = "Inbound shipment (ASN) operations. Quantities are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kInboundShipmentsMethods,
};

ClassDecl InboundShipment{
    .name = "InboundShipment",
    .doc = "Goods in transit from a supplier to a warehouse.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InboundShipmentItem{
    .name = "InboundShipmentItem",
    .doc = "A single expected line on an inbound shipment. Quantities are exact\n"
        "decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InboundShipmentItemInput{
    .name = "InboundShipmentItemInput",
    .doc = "InboundShipmentItemInput(product_id, sku, quantity_expected)\n--\n\n"
        "A line on a create-inbound-shipment request. Quantities are exact decimal\n"
        "strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_InboundShipmentItemInput,
};

ClassDecl ShippingZones{
    .name = "ShippingZones",
    .doc = "Shipping zone and zone-method operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kShippingZonesMethods,
};

ClassDecl ShippingZone{
    .name = "ShippingZone",
    .doc = "A geographic shipping zone.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ShippingCondition{
    .name = "ShippingCondition",
    .doc = "ShippingCondition(rate, min_weight=None, max_weight=None, min_price=None, max_price=None)\n--\n\n"
        "A conditional rate tier on a zone shipping method. Money and weight values\n"
        "are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_ShippingCondition,
};

ClassDecl ZoneShippingMethod{
    .name = "ZoneShippingMethod",
    .doc = "A shipping method configured within a zone. Money values are exact decimal\n"
        "strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ZoneShippingRate{
    .name = "ZoneShippingRate",
    .doc = "A calculated shipping rate for a destination. Money values are exact\n"
        "decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
