// Python methods of InboundShipments (capability 25) and the constructor of
// InboundShipmentItemInput.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_values.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/shipping/bindings.hpp"
#include "engine/domains/shipping/repository.hpp"

namespace kestrune::py {
namespace {

// Carries the InboundShipments calls from Python to the engine repository and turns the results
// back into Python records. A method hands its work to run_method or run_id_method in steps: read
// the Python arguments into local variables, parse them and call the repository, then build the
// result object. The steps share those locals by reference, and a false return from one ends the
// call before the next. The repository is reached only after the capability check, and shipments
// are converted by inbound_shipment_to_py whichever method returned them.
constexpr auto kCapability = database::BackendCapability::InboundShipments;

// Joins the name used for the call, the parameter table and the opening of the failure message,
// which ends in a colon and a space so that a reason can follow. It is constexpr because
// run_method takes it as a template argument.
constexpr Method kCreate{"InboundShipments.create()", kInboundShipmentsCreateParams,
                         "Failed to create inbound shipment: "};
constexpr Method kGet{"InboundShipments.get()", kInboundShipmentsGetParams,
                      "Failed to get inbound shipment: "};
constexpr Method kList{"InboundShipments.list()", kInboundShipmentsListParams,
                       "Failed to list inbound shipments: "};
constexpr Method kInTransit{"InboundShipments.mark_in_transit()", kInboundShipmentsMarkInTransitParams,
                            "Failed to mark inbound shipment in transit: "};
constexpr Method kArrived{"InboundShipments.mark_arrived()", kInboundShipmentsMarkArrivedParams,
                          "Failed to mark inbound shipment arrived: "};
constexpr Method kReceive{"InboundShipments.receive_line()", kInboundShipmentsReceiveLineParams,
                          "Failed to receive inbound shipment line: "};
constexpr Method kCancel{"InboundShipments.cancel()", kInboundShipmentsCancelParams,
                         "Failed to cancel inbound shipment: "};

// The constructor never calls the engine, so it needs a signature without a failure prefix. It
// must be a constant expression, as it sets the size of the slot array and is a template argument
// of slots_of.
constexpr Signature kItemInputSignature{"InboundShipmentItemInput.__new__()",
                                        kConstructInboundShipmentItemInputParams};

// Fixes the noun for the id so that every method here names it alike. It has the shape
// run_id_method expects of an id parser, and receive_line calls it directly.
bool shipment_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "inbound shipment", out); }

// Last step of the calls that return one changed or new shipment. The get method does not use it,
// because its shipment may be absent.
PyObject* shipment_object(const shipping::InboundShipment& s) {
  return create_py_object(cls::InboundShipment, inbound_shipment_to_py(s));
}

// The single-id status writes share everything but the operation.
using StatusWrite = Result<shipping::InboundShipment, CommerceError> (shipping::InboundShipmentRepository::*)(
    const Uuid&) const;

// Takes the repository operation as a member pointer, so mark_in_transit, mark_arrived and cancel
// differ just in the Method constant and that pointer. A new operation fits if it takes one id and
// returns the changed shipment.
PyObject* run_status_write(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, StatusWrite write) {
  // Declared outside both lambdas because the first fills it and the second reads it after the
  // repository call has succeeded.
  shipping::InboundShipment changed;
  return run_id_method(
      method, self, args, nargs, kwnames, shipment_id,
      [&](Call& c, const Uuid& id) {
        // The raw pointer is fetched with get() because the standard smart pointers offer no ->*
        // operator. The check on the left must stay first: && then skips the repository when the
        // capability is missing.
        return c.require(kCapability) && c.take((c.database().inbound_shipments().get()->*write)(id), changed);
      },
      [&] { return shipment_object(changed); });
}

}  // namespace

// Flattens the engine model into the struct behind the Python class: ids, quantities and times
// become text. It is the one converter for single results and lists, so a field added here shows
// up in all of them.
InboundShipmentPy inbound_shipment_to_py(const shipping::InboundShipment& s) {
  InboundShipmentPy p;
  p.id = s.id.to_string();
  p.number = s.number;
  p.supplier_id = s.supplier_id.to_string();
  p.purchase_order_id = optional_text(s.purchase_order_id);
  p.warehouse_id = optional_text(s.warehouse_id);
  p.carrier = s.carrier;
  p.tracking_number = s.tracking_number;
  // Uses the function that also generates the InboundShipmentStatus list, and copies its view into
  // a string the record owns.
  p.status = std::string(shipping::inbound_shipment_status_text(s.status));
  p.items.reserve(s.items.size());
  for (const shipping::InboundShipmentItem& line : s.items) {
    // The values are matched to members by position, and they are all texts, so swapping the
    // expected and received quantities would still compile. Keep this order equal to that of the
    // struct.
    p.items.push_back(InboundShipmentItemPy{line.id.to_string(), line.inbound_shipment_id.to_string(),
                                            line.product_id.to_string(), line.sku,
                                            line.quantity_expected.to_string(), line.quantity_received.to_string()});
  }
  p.expected_at = optional_text(s.expected_at);
  p.received_at = optional_text(s.received_at);
  p.notes = s.notes;
  p.created_at = s.created_at.to_rfc3339();
  p.updated_at = s.updated_at.to_rfc3339();
  return p;
}

// Ignores the type it is called with and builds an InboundShipmentItemInput. It stores texts
// unparsed; inbound_shipments_create checks them later.
PyObject* construct_inbound_shipment_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kItemInputSignature.params.size()];
  // The slot array is uninitialised until this call succeeds, so nothing may read it earlier.
  // Returning nullptr is how CPython learns that construction failed.
  if (!take_tuple_args(kItemInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kItemInputSignature>(slots);
  InboundShipmentItemInputPy in;
  if (!text_arg(s, kItemInputSignature["product_id"], in.product_id) ||
      !text_arg(s, kItemInputSignature["sku"], in.sku) ||
      !text_arg(s, kItemInputSignature["quantity_expected"], in.quantity_expected)) {
    return nullptr;
  }
  return create_py_object(cls::InboundShipmentItemInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

// Reads eight arguments, parses them and creates the shipment. Free texts such as carrier go
// straight into input, while ids and the timestamp wait in local strings for the second step.
KPY_API_METHOD(inbound_shipments_create) {
  // A view copies nothing, so it is valid only while the Python argument lives, which covers this
  // call.
  std::string_view supplier_text;
  std::vector<InboundShipmentItemInputPy> lines;
  std::optional<std::string> purchase_order_text, warehouse_text, expected_text;
  shipping::CreateInboundShipment input;
  shipping::InboundShipment created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["supplier_id"], supplier_text) &&
               input_list_arg(s, kCreate["items"], cls::InboundShipmentItemInput, lines) &&
               optional_text_arg(s, kCreate["purchase_order_id"], purchase_order_text) &&
               optional_text_arg(s, kCreate["warehouse_id"], warehouse_text) &&
               optional_text_arg(s, kCreate["carrier"], input.carrier) &&
               optional_text_arg(s, kCreate["tracking_number"], input.tracking_number) &&
               optional_text_arg(s, kCreate["expected_at"], expected_text) &&
               optional_text_arg(s, kCreate["notes"], input.notes);
      },
      [&](Call& c) {
        input.items.reserve(lines.size());
        // The loop variable is not const because the sku is moved out of each line below; lines is
        // not used again afterwards.
        for (InboundShipmentItemInputPy& line : lines) {
          shipping::CreateInboundShipmentItem item;
          // Lines are parsed before the shipment's own ids, so with both a bad product id and a
          // bad supplier id it is the product that gets reported. One bad line stops the whole
          // call, and nothing has been written by then.
          if (!parse_uuid_arg(line.product_id, "product", item.product_id) ||
              !parse_decimal_arg(line.quantity_expected, "quantity_expected", item.quantity_expected)) {
            return false;
          }
          item.sku = std::move(line.sku);
          input.items.push_back(std::move(item));
        }
        if (!parse_uuid_arg(supplier_text, "supplier", input.supplier_id) ||
            !parse_optional_uuid_arg(purchase_order_text, "purchase_order_id", input.purchase_order_id) ||
            !parse_optional_uuid_arg(warehouse_text, "warehouse_id", input.warehouse_id) ||
            !parse_optional_timestamp_arg(expected_text, "expected_at", input.expected_at)) {
          return false;
        }
        // Comes after the parsing, so malformed text is reported even where the engine lacks the
        // capability. Moving input is fine as this is its last use.
        return c.require(kCapability) &&
               c.take(c.database().inbound_shipments()->create(std::move(input)), created);
      },
      [&] { return shipment_object(created); });
}

// An unknown id is not a failure: the repository call succeeds with an empty optional, which
// optional_record turns into None.
KPY_API_METHOD(inbound_shipments_get) {
  std::optional<shipping::InboundShipment> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, shipment_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().inbound_shipments()->get(id), found);
      },
      [&] { return optional_record(cls::InboundShipment, found, inbound_shipment_to_py); });
}

// The limit and offset are read straight into the filter; the default and the cap that the help
// mentions are not applied in this function.
KPY_API_METHOD(inbound_shipments_list) {
  std::optional<std::string> supplier_text, warehouse_text, status_text;
  shipping::InboundShipmentFilter filter;
  std::vector<shipping::InboundShipment> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["supplier_id"], supplier_text) &&
               optional_text_arg(s, kList["warehouse_id"], warehouse_text) &&
               optional_text_arg(s, kList["status"], status_text) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(supplier_text, "supplier_id", filter.supplier_id) ||
            !parse_optional_uuid_arg(warehouse_text, "warehouse_id", filter.warehouse_id)) {
          return false;
        }
        // Without a status the filter stays as it was constructed. An unknown text such as
        // "shipped" is refused rather than dropped, since dropping it would return shipments of
        // every status.
        if (status_text) {
          auto status = shipping::parse_inbound_shipment_status(*status_text);
          if (!status) return fail_value("Invalid inbound shipment status");
          filter.status = *status;
        }
        return c.require(kCapability) && c.take(c.database().inbound_shipments()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::InboundShipment, rows, inbound_shipment_to_py); });
}

KPY_API_METHOD(inbound_shipments_mark_in_transit) {
  return run_status_write(kInTransit, KPY_ROAD_ARGS, &shipping::InboundShipmentRepository::mark_in_transit);
}

KPY_API_METHOD(inbound_shipments_mark_arrived) {
  return run_status_write(kArrived, KPY_ROAD_ARGS, &shipping::InboundShipmentRepository::mark_arrived);
}

// Unlike the two marks above, the engine may refuse this by status; the refusal comes back as an
// error result through the same path.
KPY_API_METHOD(inbound_shipments_cancel) {
  return run_status_write(kCancel, KPY_ROAD_ARGS, &shipping::InboundShipmentRepository::cancel);
}

// Needs two ids and a quantity, so it uses run_method rather than the single-id helper, and
// returns the whole shipment with its updated totals.
KPY_API_METHOD(inbound_shipments_receive_line) {
  std::string_view id_text, item_text, quantity_text;
  shipping::InboundShipment received;
  return run_method<kReceive>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kReceive["id"], id_text) && text_view_arg(s, kReceive["item_id"], item_text) &&
               text_view_arg(s, kReceive["quantity"], quantity_text);
      },
      [&](Call& c) {
        Uuid id, item_id;
        Decimal quantity;
        // The checks run from left to right and stop at the first failure: shipment id, line id,
        // quantity, capability. Whether the line belongs to the shipment is left to the
        // repository, which gets both ids.
        return shipment_id(id_text, id) && parse_uuid_arg(item_text, "inbound shipment item", item_id) &&
               parse_decimal_arg(quantity_text, "quantity", quantity) && c.require(kCapability) &&
               c.take(c.database().inbound_shipments()->receive_line(id, item_id, quantity), received);
      },
      [&] { return shipment_object(received); });
}

}  // namespace kestrune::py
