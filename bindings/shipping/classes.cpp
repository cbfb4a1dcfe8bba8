// Python classes of the shipping area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/shipping/bindings.hpp"

namespace kestrune::py {
namespace {

constexpr int kArgs = METH_FASTCALL | METH_KEYWORDS;
constexpr const char* kExact = "Exact decimal string";
constexpr const char* kRfc3339 = "RFC 3339 timestamp";

template <typename R, auto Member>
constexpr AttrRow read_only(const char* name, const char* doc = nullptr) {
  return AttrRow{name, get_field<R, Member>, nullptr, doc};
}

template <typename R, auto Member>
constexpr AttrRow read_write(const char* name, const char* doc = nullptr) {
  return AttrRow{name, get_field<R, Member>, set_field<R, Member>, doc, const_cast<char*>(name)};
}

const MethodRow kShipmentsMethods[] = {
    {"create", KPY_METHOD(shipments_create), kArgs,
     "create($self, order_id, recipient_name, shipping_address, carrier=None, shipping_method=None, "
     "tracking_number=None)\n--\n\nCreate a new shipment."},
    {"get", KPY_METHOD(shipments_get), kArgs, "get($self, id)\n--\n\nGet a shipment by ID."},
    {"list", KPY_METHOD(shipments_list), METH_NOARGS, "list($self)\n--\n\nList all shipments."},
    {"ship", KPY_METHOD(shipments_ship), kArgs,
     "ship($self, id, tracking_number=None)\n--\n\nShip a shipment with optional tracking number."},
    {"mark_delivered", KPY_METHOD(shipments_mark_delivered), kArgs,
     "mark_delivered($self, id)\n--\n\nMark shipment as delivered."},
    {"cancel", KPY_METHOD(shipments_cancel), kArgs, "cancel($self, id)\n--\n\nCancel a shipment."},
    {"count", KPY_METHOD(shipments_count), METH_NOARGS, "count($self)\n--\n\nCount shipments."},
};

const AttrRow kShipmentFields[] = {
    read_only<ShipmentPy, &ShipmentPy::id>("id"),
    read_only<ShipmentPy, &ShipmentPy::shipment_number>("shipment_number"),
    read_only<ShipmentPy, &ShipmentPy::order_id>("order_id"),
    read_only<ShipmentPy, &ShipmentPy::status>("status"),
    read_only<ShipmentPy, &ShipmentPy::carrier>("carrier"),
    read_only<ShipmentPy, &ShipmentPy::shipping_method>("shipping_method"),
    read_only<ShipmentPy, &ShipmentPy::tracking_number>("tracking_number"),
    read_only<ShipmentPy, &ShipmentPy::tracking_url>("tracking_url"),
    read_only<ShipmentPy, &ShipmentPy::recipient_name>("recipient_name"),
    read_only<ShipmentPy, &ShipmentPy::shipping_address>("shipping_address"),
    read_only<ShipmentPy, &ShipmentPy::version>("version"),
    read_only<ShipmentPy, &ShipmentPy::created_at>("created_at"),
    read_only<ShipmentPy, &ShipmentPy::updated_at>("updated_at"),
};

const MethodRow kInboundShipmentsMethods[] = {
    {"create", KPY_METHOD(inbound_shipments_create), kArgs,
     "create($self, supplier_id, items, purchase_order_id=None, warehouse_id=None, carrier=None, "
     "tracking_number=None, expected_at=None, notes=None)\n--\n\nCreate an inbound shipment (advance ship notice)."},
    {"get", KPY_METHOD(inbound_shipments_get), kArgs, "get($self, id)\n--\n\nGet an inbound shipment by ID."},
    {"list", KPY_METHOD(inbound_shipments_list), kArgs,
     "list($self, supplier_id=None, warehouse_id=None, status=None, limit=None, offset=None)\n--\n\n"
     "List inbound shipments matching the filter."},
    {"mark_in_transit", KPY_METHOD(inbound_shipments_mark_in_transit), kArgs,
     "mark_in_transit($self, id)\n--\n\nMark a shipment as in transit."},
    {"mark_arrived", KPY_METHOD(inbound_shipments_mark_arrived), kArgs,
     "mark_arrived($self, id)\n--\n\nMark a shipment as arrived."},
    {"receive_line", KPY_METHOD(inbound_shipments_receive_line), kArgs,
     "receive_line($self, id, item_id, quantity)\n--\n\n"
     "Receive a quantity (exact decimal string) against a single line at the\ndestination."},
    {"cancel", KPY_METHOD(inbound_shipments_cancel), kArgs, "cancel($self, id)\n--\n\nCancel an inbound shipment."},
    {"is_supported", KPY_METHOD((is_supported<25>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the inbound-shipments backend is available on this engine\nbuild."},
};

const AttrRow kInboundShipmentFields[] = {
    read_only<InboundShipmentPy, &InboundShipmentPy::id>("id"),
    read_only<InboundShipmentPy, &InboundShipmentPy::number>("number"),
    read_only<InboundShipmentPy, &InboundShipmentPy::supplier_id>("supplier_id"),
    read_only<InboundShipmentPy, &InboundShipmentPy::purchase_order_id>("purchase_order_id"),
    read_only<InboundShipmentPy, &InboundShipmentPy::warehouse_id>("warehouse_id"),
    read_only<InboundShipmentPy, &InboundShipmentPy::carrier>("carrier"),
    read_only<InboundShipmentPy, &InboundShipmentPy::tracking_number>("tracking_number"),
    read_only<InboundShipmentPy, &InboundShipmentPy::status>(
        "status", "pending, in_transit, arrived, partially_received, received, cancelled"),
    AttrRow{"items", get_record_list<InboundShipmentPy, InboundShipmentItemPy, &InboundShipmentPy::items>, nullptr,
            nullptr, &cls::InboundShipmentItem},
    read_only<InboundShipmentPy, &InboundShipmentPy::expected_at>("expected_at", kRfc3339),
    read_only<InboundShipmentPy, &InboundShipmentPy::received_at>("received_at", kRfc3339),
    read_only<InboundShipmentPy, &InboundShipmentPy::notes>("notes"),
    read_only<InboundShipmentPy, &InboundShipmentPy::created_at>("created_at"),
    read_only<InboundShipmentPy, &InboundShipmentPy::updated_at>("updated_at"),
};

const AttrRow kInboundShipmentItemFields[] = {
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::id>("id"),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::inbound_shipment_id>("inbound_shipment_id"),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::product_id>("product_id"),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::sku>("sku"),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::quantity_expected>("quantity_expected", kExact),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::quantity_received>("quantity_received", kExact),
};

const AttrRow kInboundShipmentItemInputFields[] = {
    read_write<InboundShipmentItemInputPy, &InboundShipmentItemInputPy::product_id>("product_id"),
    read_write<InboundShipmentItemInputPy, &InboundShipmentItemInputPy::sku>("sku"),
    read_write<InboundShipmentItemInputPy, &InboundShipmentItemInputPy::quantity_expected>("quantity_expected",
                                                                                          kExact),
};

const MethodRow kShippingZonesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<3, 4>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the shipping-zones backend is available on this engine build."},
    {"create", KPY_METHOD(shipping_zones_create), kArgs,
     "create($self, name, countries=None, regions=None, postal_codes=None, priority=None)\n--\n\n"
     "Create a shipping zone."},
    {"get", KPY_METHOD(shipping_zones_get), kArgs, "get($self, id)\n--\n\nGet a shipping zone by ID."},
    {"update", KPY_METHOD(shipping_zones_update), kArgs,
     "update($self, id, name=None, countries=None, regions=None, postal_codes=None, priority=None, "
     "is_active=None)\n--\n\nUpdate a shipping zone."},
    {"list", KPY_METHOD(shipping_zones_list), kArgs,
     "list($self, country=None, is_active=None, limit=None, offset=None)\n--\n\n"
     "List shipping zones matching the filter."},
    {"delete", KPY_METHOD(shipping_zones_delete), kArgs, "delete($self, id)\n--\n\nDelete a shipping zone."},
    {"find_matching_zones", KPY_METHOD(shipping_zones_find_matching_zones), kArgs,
     "find_matching_zones($self, country, region=None, postal_code=None)\n--\n\n"
     "Find zones whose geographic criteria match a destination."},
    {"create_method", KPY_METHOD(shipping_zones_create_method), kArgs,
     "create_method($self, zone_id, name, method_type, base_rate, currency, carrier=None, min_delivery_days=None, "
     "max_delivery_days=None, conditions=None)\n--\n\nCreate a shipping method within a zone.\n\n"
     "`method_type` is one of flat, weight_based, price_based, calculated, free."},
    {"get_method", KPY_METHOD(shipping_zones_get_method), kArgs,
     "get_method($self, id)\n--\n\nGet a shipping method by ID."},
    {"list_methods", KPY_METHOD(shipping_zones_list_methods), kArgs,
     "list_methods($self, zone_id=None, carrier=None, method_type=None, is_active=None, limit=None, "
     "offset=None)\n--\n\nList shipping methods matching the filter."},
    {"delete_method", KPY_METHOD(shipping_zones_delete_method), kArgs,
     "delete_method($self, id)\n--\n\nDelete a shipping method."},
    {"calculate_rates", KPY_METHOD(shipping_zones_calculate_rates), kArgs,
     "calculate_rates($self, country, currency, region=None, postal_code=None, weight=None, "
     "order_total=None)\n--\n\nCalculate available shipping rates for a destination."},
};

const AttrRow kShippingZoneFields[] = {
    read_only<ShippingZonePy, &ShippingZonePy::id>("id"),
    read_only<ShippingZonePy, &ShippingZonePy::name>("name"),
    read_only<ShippingZonePy, &ShippingZonePy::countries>("countries"),
    read_only<ShippingZonePy, &ShippingZonePy::regions>("regions"),
    read_only<ShippingZonePy, &ShippingZonePy::postal_codes>("postal_codes"),
    read_only<ShippingZonePy, &ShippingZonePy::priority>("priority"),
    read_only<ShippingZonePy, &ShippingZonePy::is_active>("is_active"),
    read_only<ShippingZonePy, &ShippingZonePy::created_at>("created_at", kRfc3339),
    read_only<ShippingZonePy, &ShippingZonePy::updated_at>("updated_at", kRfc3339),
};

const AttrRow kShippingConditionFields[] = {
    read_only<ShippingConditionPy, &ShippingConditionPy::min_weight>("min_weight", kExact),
    read_only<ShippingConditionPy, &ShippingConditionPy::max_weight>("max_weight", kExact),
    read_only<ShippingConditionPy, &ShippingConditionPy::min_price>("min_price", kExact),
    read_only<ShippingConditionPy, &ShippingConditionPy::max_price>("max_price", kExact),
    read_only<ShippingConditionPy, &ShippingConditionPy::rate>("rate", kExact),
};

const AttrRow kZoneShippingMethodFields[] = {
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::id>("id"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::zone_id>("zone_id"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::name>("name"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::carrier>("carrier"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::method_type>(
        "method_type", "flat, weight_based, price_based, calculated, free"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::base_rate>("base_rate", kExact),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::currency>("currency"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::min_delivery_days>("min_delivery_days"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::max_delivery_days>("max_delivery_days"),
    AttrRow{"conditions",
            get_record_list<ZoneShippingMethodPy, ShippingConditionPy, &ZoneShippingMethodPy::conditions>, nullptr,
            nullptr, &cls::ShippingCondition},
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::is_active>("is_active"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::created_at>("created_at", kRfc3339),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::updated_at>("updated_at", kRfc3339),
};

const AttrRow kZoneShippingRateFields[] = {
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::method_id>("method_id"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::method_name>("method_name"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::carrier>("carrier"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::rate>("rate", kExact),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::currency>("currency"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::min_delivery_days>("min_delivery_days"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::max_delivery_days>("max_delivery_days"),
};

}  // namespace

namespace cls {

ClassDecl Shipments{
    .name = "Shipments",
    .doc = "Shipment management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kShipmentsMethods,
};

ClassDecl Shipment{
    .name = "Shipment",
    .doc = "Shipment data returned from operations.",
    .basicsize = sizeof(RecordObject<ShipmentPy>),
    .dealloc = dealloc_record<ShipmentPy>,
    .repr = shipment_repr,
    .fields = kShipmentFields,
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
    .basicsize = sizeof(RecordObject<InboundShipmentPy>),
    .dealloc = dealloc_record<InboundShipmentPy>,
    .fields = kInboundShipmentFields,
};

ClassDecl InboundShipmentItem{
    .name = "InboundShipmentItem",
    .doc = "A single expected line on an inbound shipment. Quantities are exact\n"
        "decimal strings.",
    .basicsize = sizeof(RecordObject<InboundShipmentItemPy>),
    .dealloc = dealloc_record<InboundShipmentItemPy>,
    .fields = kInboundShipmentItemFields,
};

ClassDecl InboundShipmentItemInput{
    .name = "InboundShipmentItemInput",
    .doc = "InboundShipmentItemInput(product_id, sku, quantity_expected)\n--\n\n"
        "A line on a create-inbound-shipment request. Quantities are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<InboundShipmentItemInputPy>),
    .dealloc = dealloc_record<InboundShipmentItemInputPy>,
    .constructor = construct_inbound_shipment_item_input,
    .fields = kInboundShipmentItemInputFields,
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
    .basicsize = sizeof(RecordObject<ShippingZonePy>),
    .dealloc = dealloc_record<ShippingZonePy>,
    .fields = kShippingZoneFields,
};

ClassDecl ShippingCondition{
    .name = "ShippingCondition",
    .doc = "ShippingCondition(rate, min_weight=None, max_weight=None, min_price=None, max_price=None)\n--\n\n"
        "A conditional rate tier on a zone shipping method. Money and weight values\n"
        "are exact decimal strings.",
    .basicsize = sizeof(RecordObject<ShippingConditionPy>),
    .dealloc = dealloc_record<ShippingConditionPy>,
    .constructor = construct_shipping_condition,
    .fields = kShippingConditionFields,
};

ClassDecl ZoneShippingMethod{
    .name = "ZoneShippingMethod",
    .doc = "A shipping method configured within a zone. Money values are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<ZoneShippingMethodPy>),
    .dealloc = dealloc_record<ZoneShippingMethodPy>,
    .fields = kZoneShippingMethodFields,
};

ClassDecl ZoneShippingRate{
    .name = "ZoneShippingRate",
    .doc = "A calculated shipping rate for a destination. Money values are exact\n"
        "decimal strings.",
    .basicsize = sizeof(RecordObject<ZoneShippingRatePy>),
    .dealloc = dealloc_record<ZoneShippingRatePy>,
    .fields = kZoneShippingRateFields,
};

}  // namespace cls
}  // namespace kestrune::py
