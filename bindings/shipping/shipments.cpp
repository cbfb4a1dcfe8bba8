// Python methods of Shipments and the Shipment record (no capability: a core
// storage module).
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/shipping/bindings.hpp"
#include "engine/domains/shipping/repository.hpp"

namespace kestrune::py {
namespace {

constexpr Method kCreate{"Shipments.create()", kShipmentsCreateParams, "Failed to create shipment: "};
constexpr Method kGet{"Shipments.get()", kShipmentsGetParams, "Failed to get shipment: "};
constexpr Method kList{"Shipments.list()", {}, "Failed to list shipments: "};
constexpr Method kShip{"Shipments.ship()", kShipmentsShipParams, "Failed to ship: "};
constexpr Method kDeliver{"Shipments.mark_delivered()", kShipmentsMarkDeliveredParams, "Failed to deliver: "};
constexpr Method kCancel{"Shipments.cancel()", kShipmentsCancelParams, "Failed to cancel shipment: "};
constexpr Method kCount{"Shipments.count()", {}, "Failed to count shipments: "};

PyObject* shipment_object(const shipping::Shipment& s) { return create_py_object(cls::Shipment, shipment_to_py(s)); }

}  // namespace

ShipmentPy shipment_to_py(const shipping::Shipment& s) {
  ShipmentPy p;
  p.id = s.id.to_string();
  p.shipment_number = s.shipment_number;
  p.order_id = s.order_id.to_string();
  p.status = std::string(shipping::shipment_status_text(s.status));
  p.carrier = std::string(shipping::shipping_carrier_text(s.carrier));
  p.shipping_method = std::string(shipping::shipping_method_text(s.shipping_method));
  p.tracking_number = s.tracking_number;
  p.tracking_url = s.tracking_url;
  p.recipient_name = s.recipient_name;
  p.shipping_address = s.shipping_address;
  p.version = s.version;
  p.created_at = s.created_at.to_rfc3339();
  p.updated_at = s.updated_at.to_rfc3339();
  return p;
}

PyObject* shipment_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<ShipmentPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const ShipmentPy& s = o->record;
  return text_to_py("Shipment(number='" + s.shipment_number + "', status='" + s.status + "', carrier='" + s.carrier +
                    "')");
  KPY_GUARD_END(nullptr)
}

KPY_API_METHOD(shipments_create) {
  std::string_view order_text;
  std::optional<std::string> carrier, method;
  shipping::CreateShipment input;
  shipping::Shipment created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["order_id"], order_text) &&
               text_arg(s, kCreate["recipient_name"], input.recipient_name) &&
               text_arg(s, kCreate["shipping_address"], input.shipping_address) &&
               optional_text_arg(s, kCreate["carrier"], carrier) &&
               optional_text_arg(s, kCreate["shipping_method"], method) &&
               optional_text_arg(s, kCreate["tracking_number"], input.tracking_number);
      },
      [&](Call& c) {
        if (!parse_uuid_arg(order_text, "order", input.order_id)) return false;
        if (carrier) input.carrier = shipping::shipping_carrier_from_loose_text(*carrier);
        if (method) input.shipping_method = shipping::shipping_method_from_loose_text(*method);
        if (!c.take(c.database().shipments()->create(std::move(input)), created)) return false;
        c.metrics().count(c.metrics().shipments_created);
        return true;
      },
      [&] { return shipment_object(created); });
}

KPY_API_METHOD(shipments_get) {
  std::optional<shipping::Shipment> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().shipments()->get(id), found); },
      [&] { return optional_record(cls::Shipment, found, shipment_to_py); });
}

KPY_API_NOARGS(shipments_list) {
  std::vector<shipping::Shipment> rows;
  return run_method(
      kList, self, [&](Call& c) { return c.take(c.database().shipments()->list(shipping::ShipmentFilter{}), rows); },
      [&] { return record_list(cls::Shipment, rows, shipment_to_py); });
}

KPY_API_METHOD(shipments_ship) {
  std::string_view id_text;
  std::optional<std::string> tracking;
  shipping::Shipment shipped;
  return run_method<kShip>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kShip["id"], id_text) && optional_text_arg(s, kShip["tracking_number"], tracking);
      },
      [&](Call& c) {
        Uuid id;
        return plain_uuid_text(id_text, id) && c.take(c.database().shipments()->ship(id, std::move(tracking)), shipped);
      },
      [&] { return shipment_object(shipped); });
}

KPY_API_METHOD(shipments_mark_delivered) {
  shipping::Shipment delivered;
  return run_id_method(
      kDeliver, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        if (!c.take(c.database().shipments()->mark_delivered(id), delivered)) return false;
        c.metrics().count(c.metrics().shipments_delivered);
        return true;
      },
      [&] { return shipment_object(delivered); });
}

KPY_API_METHOD(shipments_cancel) {
  shipping::Shipment cancelled;
  return run_id_method(
      kCancel, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().shipments()->cancel(id), cancelled); },
      [&] { return shipment_object(cancelled); });
}

KPY_API_NOARGS(shipments_count) {
  std::int64_t n = 0;
  return run_method(
      kCount, self, [&](Call& c) { return c.take(c.database().shipments()->count(shipping::ShipmentFilter{}), n); },
      [&] { return PyLong_FromLongLong(n); });
}

}  // namespace kestrune::py
