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

#include "engine/domains/shipping/model.hpp"

namespace kestrune::py {

// Only what the Shipment class shows; the record's other fields stay behind.
struct ShipmentPy {
  std::string id, shipment_number, order_id, status, carrier, shipping_method;
  std::optional<std::string> tracking_number, tracking_url;
  std::string recipient_name, shipping_address;
  std::int32_t version = 1;
  std::string created_at, updated_at;
};

struct ShippingZonePy {
  std::string id, name;
  std::vector<std::string> countries, regions, postal_codes;
  std::int32_t priority = 0;
  bool is_active = true;
  std::string created_at, updated_at;
};

// The value class: five decimal texts, kept as given until a method converts them.
struct ShippingConditionPy {
  std::optional<std::string> min_weight, max_weight, min_price, max_price;
  std::string rate;
};

struct ZoneShippingMethodPy {
  std::string id, zone_id, name;
  std::optional<std::string> carrier;
  std::string method_type, base_rate, currency;
  std::optional<std::int32_t> min_delivery_days, max_delivery_days;
  std::vector<ShippingConditionPy> conditions;
  bool is_active = true;
  std::string created_at, updated_at;
};

struct ZoneShippingRatePy {
  std::string method_id, method_name;
  std::optional<std::string> carrier;
  std::string rate, currency;
  std::optional<std::int32_t> min_delivery_days, max_delivery_days;
};

struct InboundShipmentItemPy {
  std::string id, inbound_shipment_id, product_id, sku, quantity_expected, quantity_received;
};

struct InboundShipmentPy {
  std::string id, number, supplier_id;
  std::optional<std::string> purchase_order_id, warehouse_id, carrier, tracking_number;
  std::string status;
  std::vector<InboundShipmentItemPy> items;
  std::optional<std::string> expected_at, received_at, notes;
  std::string created_at, updated_at;
};

struct InboundShipmentItemInputPy {
  std::string product_id, sku, quantity_expected;
};

ShipmentPy shipment_to_py(const shipping::Shipment& s);
ShippingZonePy shipping_zone_to_py(const shipping::ShippingZone& z);
ZoneShippingMethodPy zone_shipping_method_to_py(const shipping::ZoneShippingMethod& m);
ZoneShippingRatePy zone_shipping_rate_to_py(const shipping::ZoneShippingRate& r);
InboundShipmentPy inbound_shipment_to_py(const shipping::InboundShipment& s);

PyObject* shipment_repr(PyObject* self);
PyObject* construct_shipping_condition(PyTypeObject*, PyObject* args, PyObject* kwargs);
PyObject* construct_inbound_shipment_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);

PyObject* shipments_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipments_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipments_list(PyObject* self, PyObject*);
PyObject* shipments_ship(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipments_mark_delivered(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipments_cancel(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipments_count(PyObject* self, PyObject*);

PyObject* shipping_zones_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_update(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_delete(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_find_matching_zones(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames);
PyObject* shipping_zones_create_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_get_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_list_methods(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_delete_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shipping_zones_calculate_rates(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames);

PyObject* inbound_shipments_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* inbound_shipments_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* inbound_shipments_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* inbound_shipments_mark_in_transit(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames);
PyObject* inbound_shipments_mark_arrived(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* inbound_shipments_receive_line(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* inbound_shipments_cancel(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace kestrune::py
