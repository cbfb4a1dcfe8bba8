// The shipping area's Python-facing records, their conversions and the
// method entry points of Shipments, ShippingZones and InboundShipments that
// classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/shipping/model.hpp"

namespace kestrune::py {

// Only what the Shipment class shows; the record's other fields stay behind.
struct ShipmentPy {
  // Ids, status and both timestamps are plain text, so the struct holds no engine type.
  // std::optional marks the tracking values, which may be missing; the other texts have no way to
  // be absent.
  std::string id, shipment_number, order_id, status, carrier, shipping_method;
  std::optional<std::string> tracking_number, tracking_url;
  std::string recipient_name, shipping_address;
  std::int32_t version = 1;
  std::string created_at, updated_at;
};

// The three lists are plain vectors, so a zone without countries, regions or postal codes holds
// empty lists, even though shipping_zones_create accepts None for them.
struct ShippingZonePy {
  std::string id, name;
  std::vector<std::string> countries, regions, postal_codes;
  std::int32_t priority = 0;
  bool is_active = true;
  std::string created_at, updated_at;
};

// The value class: five decimal texts, kept as given until a method converts them.
struct ShippingConditionPy {
  // Each of the four bounds can be missing on its own, while rate cannot. With min_weight "5" and
  // no max_weight, the condition stores a lower weight bound alone.
  std::optional<std::string> min_weight, max_weight, min_price, max_price;
  std::string rate;
};

// The conditions are held by value, so a method record owns them and does not depend on other
// objects staying alive. base_rate is text, like the rate in each condition.
struct ZoneShippingMethodPy {
  std::string id, zone_id, name;
  std::optional<std::string> carrier;
  std::string method_type, base_rate, currency;
  std::optional<std::int32_t> min_delivery_days, max_delivery_days;
  std::vector<ShippingConditionPy> conditions;
  bool is_active = true;
  std::string created_at, updated_at;
};

// Repeats the method's name, carrier and delivery days next to the rate, so an option can be shown
// without fetching the method. method_id leads back to the full record.
struct ZoneShippingRatePy {
  std::string method_id, method_name;
  std::optional<std::string> carrier;
  std::string rate, currency;
  std::optional<std::int32_t> min_delivery_days, max_delivery_days;
};

// Both quantities are text, so an amount such as "2.50" can keep its digits. inbound_shipment_id
// names the shipment the line belongs to.
struct InboundShipmentItemPy {
  std::string id, inbound_shipment_id, product_id, sku, quantity_expected, quantity_received;
};

// The lines are stored inside the record and travel with it. expected_at and received_at can be
// absent, while created_at and updated_at cannot.
struct InboundShipmentPy {
  std::string id, number, supplier_id;
  std::optional<std::string> purchase_order_id, warehouse_id, carrier, tracking_number;
  std::string status;
  std::vector<InboundShipmentItemPy> items;
  std::optional<std::string> expected_at, received_at, notes;
  std::string created_at, updated_at;
};

// What a caller supplies for one line. It has no id, shipment id or received quantity; those
// fields exist in InboundShipmentItemPy.
struct InboundShipmentItemInputPy {
  std::string product_id, sku, quantity_expected;
};

// Each conversion reads an engine record through a const reference and returns a new struct. The
// structs own their strings and vectors, so the result stays valid after the source record is
// gone.
ShipmentPy shipment_to_py(const shipping::Shipment& s);
ShippingZonePy shipping_zone_to_py(const shipping::ShippingZone& z);
ZoneShippingMethodPy zone_shipping_method_to_py(const shipping::ZoneShippingMethod& m);
ZoneShippingRatePy zone_shipping_rate_to_py(const shipping::ZoneShippingRate& r);
InboundShipmentPy inbound_shipment_to_py(const shipping::InboundShipment& s);

PyObject* shipment_repr(PyObject* self);
// Has the shape of a tp_new slot: positional arguments come as a tuple and keywords as a dict that
// may be null, unlike the array form used by the methods below.
PyObject* construct_shipping_condition(PyTypeObject*, PyObject* args, PyObject* kwargs);
// An entry gives the name, the type text and, when the argument may be left out, the text of its
// default. Entries without a default come first, as in a Python signature, so rate leads here
// although it is the last field of ShippingConditionPy.
inline constexpr Param kConstructShippingConditionParams[] = {
    {"rate", "str"},
    {"min_weight", "str | None", "None"},
    {"max_weight", "str | None", "None"},
    {"min_price", "str | None", "None"},
    {"max_price", "str | None", "None"},
};
PyObject* construct_inbound_shipment_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
// No entry has a default, so all three must be given. The quantity is text here too, matching
// InboundShipmentItemInputPy.
inline constexpr Param kConstructInboundShipmentItemInputParams[] = {
    {"product_id", "str"},
    {"sku", "str"},
    {"quantity_expected", "str"},
};

// The fast call form: args holds the positional values followed by the keyword values, nargs
// counts the positional ones, and kwnames is the tuple of keyword names, or null without keywords.
// Three positional values plus carrier="x" arrive as four entries in args, with nargs 3 and one
// name in kwnames.
PyObject* shipments_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// The order matters to callers who pass arguments by position, so a new parameter belongs at the
// end, with a default. inline gives each of these tables a single definition across the source
// files that include the header.
inline constexpr Param kShipmentsCreateParams[] = {
    {"order_id", "str"},
    {"recipient_name", "str"},
    {"shipping_address", "str"},
    {"carrier", "str | None @ShipmentCarrier", "None"},
    {"shipping_method", "str | None @ShipmentMethod", "None"},
    {"tracking_number", "str | None", "None"},
};
PyObject* shipments_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kShipmentsGetParams[] = {{"id", "str"}};
// Takes no arguments, hence no parameter table; the unnamed second parameter is the null that
// Python passes to such methods.
PyObject* shipments_list(PyObject* self, PyObject*);
PyObject* shipments_ship(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// tracking_number is also a parameter of shipments_create, so it can be supplied at either point.
inline constexpr Param kShipmentsShipParams[] = {{"id", "str"}, {"tracking_number", "str | None", "None"}};
PyObject* shipments_mark_delivered(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kShipmentsMarkDeliveredParams[] = {{"id", "str"}};
PyObject* shipments_cancel(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kShipmentsCancelParams[] = {{"id", "str"}};
PyObject* shipments_count(PyObject* self, PyObject*);

PyObject* shipping_zones_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// A name is enough to create a zone. is_active is not offered here; of the zone methods that write
// a zone, shipping_zones_update is the one that takes it.
inline constexpr Param kShippingZonesCreateParams[] = {
    {"name", "str"},
    {"countries", "Sequence[str] | None", "None"},
    {"regions", "Sequence[str] | None", "None"},
    {"postal_codes", "Sequence[str] | None", "None"},
    {"priority", "int | None", "None"},
};
PyObject* shipping_zones_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kShippingZonesGetParams[] = {{"id", "str"}};
PyObject* shipping_zones_update(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Only id is required: name, mandatory at creation, may be left out here.
inline constexpr Param kShippingZonesUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"countries", "Sequence[str] | None", "None"},
    {"regions", "Sequence[str] | None", "None"},
    {"postal_codes", "Sequence[str] | None", "None"},
    {"priority", "int | None", "None"},
    {"is_active", "bool | None", "None"},
};
PyObject* shipping_zones_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Filters by a single country, whereas a zone record holds a list of them.
inline constexpr Param kShippingZonesListParams[] = {
    {"country", "str | None", "None"},
    {"is_active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
PyObject* shipping_zones_delete(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kShippingZonesDeleteParams[] = {{"id", "str"}};
PyObject* shipping_zones_find_matching_zones(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames);
inline constexpr Param kShippingZonesFindMatchingZonesParams[] = {
    {"country", "str"},
    {"region", "str | None", "None"},
    {"postal_code", "str | None", "None"},
};
PyObject* shipping_zones_create_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// The five required entries come first, which puts carrier after currency although
// ZoneShippingMethodPy lists it before method_type. base_rate is declared as str, so a caller
// passes "4.99" and not 4.99. conditions takes ShippingCondition objects, whose arguments are
// described by kConstructShippingConditionParams.
inline constexpr Param kShippingZonesCreateMethodParams[] = {
    {"zone_id", "str"},
    {"name", "str"},
    {"method_type", "str @ShippingMethodType"},
    {"base_rate", "str"},
    {"currency", "str"},
    {"carrier", "str | None", "None"},
    {"min_delivery_days", "int | None", "None"},
    {"max_delivery_days", "int | None", "None"},
    {"conditions", "Sequence[ShippingCondition] | None", "None"},
};
PyObject* shipping_zones_get_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kShippingZonesGetMethodParams[] = {{"id", "str"}};
PyObject* shipping_zones_list_methods(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// zone_id is optional, so methods can be listed without naming a zone.
inline constexpr Param kShippingZonesListMethodsParams[] = {
    {"zone_id", "str | None", "None"},
    {"carrier", "str | None", "None"},
    {"method_type", "str | None @ShippingMethodType", "None"},
    {"is_active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
PyObject* shipping_zones_delete_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kShippingZonesDeleteMethodParams[] = {{"id", "str"}};
PyObject* shipping_zones_calculate_rates(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames);
// currency has no default and therefore stands before region, unlike in
// kShippingZonesFindMatchingZonesParams, where region is second. Passed by position, ("US", "CA")
// means country and region there, but country and currency here. weight and order_total are texts,
// like the bounds of a condition.
inline constexpr Param kShippingZonesCalculateRatesParams[] = {
    {"country", "str"},
    {"currency", "str"},
    {"region", "str | None", "None"},
    {"postal_code", "str | None", "None"},
    {"weight", "str | None", "None"},
    {"order_total", "str | None", "None"},
};

PyObject* inbound_shipments_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// supplier_id and items are required, so a shipment is created together with its lines; none of
// the methods declared here adds a line afterwards.
inline constexpr Param kInboundShipmentsCreateParams[] = {
    {"supplier_id", "str"},
    {"items", "Sequence[InboundShipmentItemInput]"},
    {"purchase_order_id", "str | None", "None"},
    {"warehouse_id", "str | None", "None"},
    {"carrier", "str | None", "None"},
    {"tracking_number", "str | None", "None"},
    {"expected_at", "str | None", "None"},
    {"notes", "str | None", "None"},
};
PyObject* inbound_shipments_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kInboundShipmentsGetParams[] = {{"id", "str"}};
PyObject* inbound_shipments_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kInboundShipmentsListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"warehouse_id", "str | None", "None"},
    {"status", "str | None @InboundShipmentStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
// Takes the id alone, as do mark_arrived and cancel: the caller passes neither a status text nor a
// date.
PyObject* inbound_shipments_mark_in_transit(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames);
inline constexpr Param kInboundShipmentsMarkInTransitParams[] = {{"id", "str"}};
PyObject* inbound_shipments_mark_arrived(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kInboundShipmentsMarkArrivedParams[] = {{"id", "str"}};
PyObject* inbound_shipments_receive_line(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Two ids are needed: id for the shipment and item_id for the line in it. quantity is text, in
// keeping with quantity_expected and quantity_received, and has no default, so the caller must
// state the amount.
inline constexpr Param kInboundShipmentsReceiveLineParams[] = {
    {"id", "str"},
    {"item_id", "str"},
    {"quantity", "str"},
};
PyObject* inbound_shipments_cancel(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kInboundShipmentsCancelParams[] = {{"id", "str"}};

}  // namespace kestrune::py
