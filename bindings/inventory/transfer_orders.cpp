// Python methods of TransferOrders and the constructor of its input class.
// Every method but is_supported checks the module's capability first.
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/inventory/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_values.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/inventory/transfer_orders/repository.hpp"

namespace kestrune::py {
namespace {

// Required by every method below just before it touches the transfer order repository, after the
// arguments have been parsed.
constexpr auto kCapability = database::BackendCapability::TransferOrders;

constexpr Method kCreate{"TransferOrders.create()", kTransferOrdersCreateParams,
                         "Failed to create transfer order: "};
constexpr Method kGet{"TransferOrders.get()", kTransferOrdersGetParams, "Failed to get transfer order: "};
constexpr Method kList{"TransferOrders.list()", kTransferOrdersListParams,
                       "Failed to list transfer orders: "};
// Ship and cancel share their whole path in run_order_change, so this Method and the one for
// cancel are what keep their names and error prefixes apart.
constexpr Method kShip{"TransferOrders.ship()", kTransferOrdersShipParams, "Failed to ship transfer order: "};
constexpr Method kReceive{"TransferOrders.receive_line()", kTransferOrdersReceiveLineParams,
                          "Failed to receive transfer order line: "};
constexpr Method kCancel{"TransferOrders.cancel()", kTransferOrdersCancelParams,
                         "Failed to cancel transfer order: "};

constexpr Signature kItemInputSignature{"TransferOrderItemInput.__new__()",
                                        kConstructTransferOrderItemInputParams};

// Parses the id of the order itself. Besides serving as the parser for run_id_method, it is called
// directly by receive_line, so both routes label a bad order id alike.
bool order_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "transfer order", out); }

// Consumes the order: number, notes and each item's sku are moved out. Quantities leave as decimal
// text, so nothing is rounded to a float on the way to Python.
TransferOrderPy transfer_order_to_py(inventory::TransferOrder&& o) {
  TransferOrderPy p;
  p.id = o.id.to_string();
  p.number = std::move(o.number);
  p.source_warehouse_id = o.source_warehouse_id.to_string();
  p.destination_warehouse_id = o.destination_warehouse_id.to_string();
  p.status = std::string(inventory::transfer_order_status_text(o.status));
  for (inventory::TransferOrderItem& i : o.items) {
    // Ordered, shipped and received quantities are adjacent strings set by position. Their order
    // has to match TransferOrderItemPy, because the compiler cannot notice a swap.
    p.items.push_back(TransferOrderItemPy{i.id.to_string(), i.transfer_order_id.to_string(),
                                          i.product_id.to_string(), std::move(i.sku),
                                          i.quantity.to_string(), i.quantity_shipped.to_string(),
                                          i.quantity_received.to_string()});
  }
  // These three times may be missing, so they go through optional_text, while the created and
  // updated times are formatted directly.
  p.expected_at = optional_text(o.expected_at);
  p.shipped_at = optional_text(o.shipped_at);
  p.received_at = optional_text(o.received_at);
  p.notes = std::move(o.notes);
  p.created_at = o.created_at.to_rfc3339();
  p.updated_at = o.updated_at.to_rfc3339();
  return p;
}

// Takes a reference but empties the order by moving from it, so call it once per order and do not
// read the order afterwards.
PyObject* order_object(inventory::TransferOrder& order) {
  return create_py_object(cls::TransferOrder, transfer_order_to_py(std::move(order)));
}

using OrderChange = Result<inventory::TransferOrder, CommerceError> (inventory::TransferOrderRepository::*)(
    const Uuid&) const;

// Shared body of ship and cancel, which differ only in the repository member function passed as
// change. A new transition fits if it takes just the order id and returns the updated order;
// receive_line needs more arguments and therefore has its own body.
PyObject* run_order_change(const Method& method, PyObject* self, PyObject* const* args,
                           Py_ssize_t nargs, PyObject* kwnames, OrderChange change) {
  inventory::TransferOrder changed;
  return run_id_method(
      method, self, args, nargs, kwnames, order_id,
      [&](Call& c, const Uuid& id) {
        // The pointer to member is applied to the dereferenced repository, and only after the
        // capability check has passed. The updated order lands in changed for the last callback.
        return c.require(kCapability) && c.take(((*c.database().transfer_orders()).*change)(id), changed);
      },
      [&] { return order_object(changed); });
}

}  // namespace

KPY_API_METHOD(transfer_orders_create) {
  // These are views, not copies, so the Python strings behind them must stay alive until the
  // second callback has parsed them. They do, as the caller holds the arguments for the whole
  // call.
  std::string_view source_text, destination_text;
  std::vector<TransferOrderItemInputPy> items;
  std::optional<std::string> expected_at;
  inventory::CreateTransferOrder request;
  inventory::TransferOrder created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["source_warehouse_id"], source_text) &&
               text_view_arg(s, kCreate["destination_warehouse_id"], destination_text) &&
               input_list_arg(s, kCreate["items"], cls::TransferOrderItemInput, items) &&
               optional_text_arg(s, kCreate["expected_at"], expected_at) &&
               optional_text_arg(s, kCreate["notes"], request.notes);
      },
      [&](Call& c) {
        // Items are checked before the warehouse ids. If the second item has a bad quantity and
        // the source id is malformed too, the quantity error is raised. An empty list passes this
        // loop and leaves request.items empty.
        for (const TransferOrderItemInputPy& item : items) {
          // Declared inside the loop so that each item starts from default values and carries
          // nothing over from the previous one.
          inventory::CreateTransferOrderItem line;
          if (!parse_uuid_arg(item.product_id, "product", line.product_id) ||
              !parse_decimal_arg(item.quantity, "quantity", line.quantity))
            return false;
          request.items.push_back(line);
        }
        // Every value is parsed into request before the capability check, and request is moved
        // only in the final step. A failure anywhere earlier in the chain means create is never
        // called.
        return parse_uuid_arg(source_text, "source_warehouse_id", request.source_warehouse_id) &&
               parse_uuid_arg(destination_text, "destination_warehouse_id",
                              request.destination_warehouse_id) &&
               parse_optional_timestamp_arg(expected_at, "expected_at", request.expected_at) &&
               c.require(kCapability) &&
               c.take(c.database().transfer_orders()->create(std::move(request)), created);
      },
      [&] { return order_object(created); });
}

KPY_API_METHOD(transfer_orders_get) {
  // An order that does not exist leaves this empty without counting as a failure.
  std::optional<inventory::TransferOrder> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, order_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().transfer_orders()->get(id), found);
      },
      [&] { return optional_record(cls::TransferOrder, found, transfer_order_to_py); });
}

KPY_API_METHOD(transfer_orders_list) {
  // Held as text because the filter stores a parsed status and parsed ids; the second callback
  // converts them one by one.
  std::optional<std::string> status, source, destination;
  inventory::TransferOrderFilter filter;
  std::vector<inventory::TransferOrder> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["status"], status) &&
               optional_text_arg(s, kList["source_warehouse_id"], source) &&
               optional_text_arg(s, kList["destination_warehouse_id"], destination) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        if (status) {
          // An unknown status yields an empty value, which the filter would otherwise treat the
          // same as no status given. Raising an error keeps a typing mistake from returning orders
          // of every status.
          filter.status = inventory::parse_transfer_order_status(*status);
          if (!filter.status) return fail_value("Invalid transfer order status");
        }
        // Both ids may be absent, which leaves the matching filter field unset. With only
        // source_warehouse_id given, for example, the list is restricted by source alone.
        return parse_optional_uuid_arg(source, "source_warehouse_id", filter.source_warehouse_id) &&
               parse_optional_uuid_arg(destination, "destination_warehouse_id",
                                       filter.destination_warehouse_id) &&
               c.require(kCapability) &&
               c.take(c.database().transfer_orders()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::TransferOrder, rows, transfer_order_to_py); });
}

KPY_API_METHOD(transfer_orders_ship) {
  // KPY_ROAD_ARGS expands to the self, args, nargs and kwnames that run_order_change expects
  // between the Method and the member pointer.
  return run_order_change(kShip, KPY_ROAD_ARGS, &inventory::TransferOrderRepository::ship);
}

KPY_API_METHOD(transfer_orders_cancel) {
  return run_order_change(kCancel, KPY_ROAD_ARGS, &inventory::TransferOrderRepository::cancel);
}

// Receives a quantity for one item of an order and returns the whole updated order, not just that
// item. All three arguments are text views parsed in the second callback.
KPY_API_METHOD(transfer_orders_receive_line) {
  std::string_view id_text, item_text, quantity_text;
  inventory::TransferOrder updated;
  return run_method<kReceive>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kReceive["id"], id_text) && text_view_arg(s, kReceive["item_id"], item_text) &&
               text_view_arg(s, kReceive["quantity"], quantity_text);
      },
      [&](Call& c) {
        Uuid id, item_id;
        Decimal quantity;
        // Parsing runs in the order id, item id, quantity. The quantity is only checked for being
        // a decimal here; whether it fits the open amount is left to the repository.
        return order_id(id_text, id) && parse_uuid_arg(item_text, "transfer order item", item_id) &&
               parse_decimal_arg(quantity_text, "quantity", quantity) && c.require(kCapability) &&
               c.take(c.database().transfer_orders()->receive_line(id, item_id, quantity), updated);
      },
      [&] { return order_object(updated); });
}

// Keeps product_id and quantity as the text given. Their format is checked only when create parses
// the items, so building an input object with a malformed id raises no error by itself.
PyObject* construct_transfer_order_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kItemInputSignature.params.size()];
  // On failure the slots must not be read, so the function returns at once with the error already
  // raised.
  if (!take_tuple_args(kItemInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kItemInputSignature>(slots);
  TransferOrderItemInputPy input;
  if (!text_arg(s, kItemInputSignature["product_id"], input.product_id) ||
      !text_arg(s, kItemInputSignature["quantity"], input.quantity))
    return nullptr;
  // input is moved into the new object, as nothing here uses it afterwards.
  return create_py_object(cls::TransferOrderItemInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
