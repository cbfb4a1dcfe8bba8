// Python methods of Orders, the reprs of Order and OrderItem, and the
// CreateOrderItemInput constructor. The status actions and their events live
// in the orders service; here arguments are converted and results built.
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/orders/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/domains/orders/repository.hpp"
#include "engine/domains/orders/service.hpp"

namespace kestrune::py {
namespace {

// The argument lambdas look parameters up by name, as in kCreate["items"], so each name used there
// must exist in that method's parameter table. kList and kCount have an empty table and are used
// by the no-argument entry points.
constexpr Method kCreate{"Orders.create()", kOrdersCreateParams, "Failed to create order: "};
constexpr Method kGet{"Orders.get()", kOrdersGetParams, "Failed to get order: "};
constexpr Method kList{"Orders.list()", {}, "Failed to list orders: "};
constexpr Method kUpdateStatus{"Orders.update_status()", kOrdersUpdateStatusParams,
                               "Failed to update order: "};
constexpr Method kShip{"Orders.ship()", kOrdersShipParams, "Failed to ship order: "};
constexpr Method kCancel{"Orders.cancel()", kOrdersCancelParams, "Failed to cancel order: "};
constexpr Method kCount{"Orders.count()", {}, "Failed to count orders: "};
constexpr Signature kInputSignature{"CreateOrderItemInput.__new__()", kConstructCreateOrderItemInputParams};

// The statuses update_status accepts, after lower-casing.
constexpr orders::OrderStatus kSettableStatuses[] = {
    orders::OrderStatus::Pending,   orders::OrderStatus::Confirmed, orders::OrderStatus::Processing,
    orders::OrderStatus::Shipped,   orders::OrderStatus::Delivered, orders::OrderStatus::Cancelled,
    orders::OrderStatus::Refunded};

// A product id that is not a UUID gets a fresh one and a variant id that is
// not a UUID is dropped, as callers of this class have always relied on.
bool to_order_item(const CreateOrderItemInputPy& in, orders::CreateOrderItem& out) {
  // price is dereferenced only once the conversion has succeeded. On failure out is still
  // untouched and the caller gives up on the whole order.
  std::optional<Decimal> price;
  if (!decimal_from_f64_arg(in.unit_price, "unit_price", price)) return false;
  out.sku = in.sku;
  out.name = in.name;
  out.quantity = in.quantity;
  out.unit_price = *price;
  // A missing id is turned into an error result so that it takes the same branch as an unparsable
  // one. The replacement is drawn per item: two items that both carry "abc" end up with two
  // different product ids.
  auto product = in.product_id ? Uuid::parse(*in.product_id) : Result<Uuid, std::string>(Err(std::string()));
  out.product_id = product.ok() ? product.value() : Uuid::new_v4();
  if (in.variant_id) {
    auto variant = Uuid::parse(*in.variant_id);
    if (variant.ok()) out.variant_id = variant.value();
  }
  return true;
}

// update_status and cancel: the status action on one order.
template <const Method& M>
PyObject* status_action(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, std::optional<orders::OrderStatus> fixed) {
  // These locals carry data between the lambdas: the first fills the texts, the second parses them
  // and writes updated, the third moves updated into the Python object. id_text is a view, so the
  // text behind it has to stay alive until the second lambda has parsed it.
  std::string_view id_text;
  std::string status_text;
  orders::Order updated;
  return run_method<M>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // A method with a single parameter has no status to read, and if constexpr keeps the
        // M["status"] lookup from being instantiated for it.
        if constexpr (M.signature.params.size() == 1) {
          return text_view_arg(s, M["id"], id_text);
        } else {
          return text_view_arg(s, M["id"], id_text) && text_arg(s, M["status"], status_text);
        }
      },
      [&](Call& c) {
        Uuid id;
        if (!uuid_arg_or(id_text, "Invalid UUID", id)) return false;
        // Pending is just a placeholder. Without a fixed status, the value is either overwritten
        // by a match below or the lambda returns before using it.
        orders::OrderStatus status = fixed.value_or(orders::OrderStatus::Pending);
        if (!fixed) {
          // Only the case is changed and nothing is trimmed, so " SHIPPED" is compared as "
          // shipped", blank included.
          const std::string lowered = to_lower_full(status_text);
          bool matched = false;
          for (orders::OrderStatus candidate : kSettableStatuses) {
            if (lowered == orders::order_status_text(candidate)) {
              status = candidate;
              matched = true;
            }
          }
          // The message repeats the caller's own spelling, not the lowered one, and the order has
          // not been touched at this point.
          if (!matched) return fail_value("Invalid status: " + status_text);
        }
        // Both methods end in this call, so cancel() and an update_status() that names the
        // cancelled status hand the service the same request.
        return c.take(orders::apply_order_status(*c.database().orders(), c.events(), id, status), updated);
      },
      [&] { return create_py_object(cls::Order, std::move(updated)); });
}

}  // namespace

// Built from the same table that status_action checks, in table order, so the list given out and
// the statuses accepted cannot drift apart.
std::vector<std::string> settable_order_status_texts() {
  std::vector<std::string> out;
  for (orders::OrderStatus status : kSettableStatuses) out.emplace_back(orders::order_status_text(status));
  return out;
}

KPY_API_METHOD(orders_create) {
  std::string_view customer_text;
  std::vector<CreateOrderItemInputPy> items;
  std::optional<std::string> currency_text, notes;
  orders::Order created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The chain stops at the first argument that fails, so when several are bad the earliest
        // one in this order decides the error.
        return text_view_arg(s, kCreate["customer_id"], customer_text) &&
               input_list_arg(s, kCreate["items"], cls::CreateOrderItemInput, items) &&
               optional_text_arg(s, kCreate["currency"], currency_text) &&
               optional_text_arg(s, kCreate["notes"], notes);
      },
      [&](Call& c) {
        orders::CreateOrder input;
        // Unlike a product id, a malformed customer id is not replaced: it ends the call.
        if (!uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id)) return false;
        input.items.reserve(items.size());
        for (const CreateOrderItemInputPy& in : items) {
          orders::CreateOrderItem item;
          // One item that cannot be converted ends the call before create_order is reached, so no
          // order is made from the remaining items.
          if (!to_order_item(in, item)) return false;
          input.items.push_back(std::move(item));
        }
        // A currency that is not three letters is dropped: the default applies.
        if (currency_text) {
          auto code = CurrencyCode::parse(*currency_text);
          // Parsing alone is not enough: the raw text must also have exactly kLength bytes.
          // Otherwise input.currency keeps its initial value and the caller gets no error.
          if (code.ok() && currency_text->size() == CurrencyCode::kLength) input.currency = code.value();
        }
        input.notes = std::move(notes);
        if (!c.take(orders::create_order(*c.database().orders(), c.events(), std::move(input)), created)) return false;
        // Metrics come after the successful take, so a failed create counts neither an order nor a
        // value. created is still whole here because it is moved out later, in the last lambda.
        c.metrics().count(c.metrics().orders_created);
        c.metrics().add_order_value(created.total_amount.to_f64());
        return true;
      },
      [&] { return create_py_object(cls::Order, std::move(created)); });
}

KPY_API_METHOD(orders_get) {
  // Kept as an optional up to optional_record, so an absent order is handled as a result of its
  // own and not as an empty Order.
  std::optional<orders::Order> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().orders()->get(id), found); },
      [&] { return optional_record(cls::Order, found); });
}

KPY_API_NOARGS(orders_list) {
  std::vector<orders::Order> rows;
  // The caller has no way to narrow the list, so the filter is default-built. The last lambda
  // moves each order out of rows, which is spent afterwards.
  return run_method(
      kList, self, [&](Call& c) { return c.take(c.database().orders()->list(orders::OrderFilter{}), rows); },
      [&] { return record_list(cls::Order, rows, [](orders::Order&& o) { return std::move(o); }); });
}

KPY_API_NOARGS(orders_count) {
  std::int64_t count = 0;
  return run_method(
      kCount, self, [&](Call& c) { return c.take(c.database().orders()->count(orders::OrderFilter{}), count); },
      [&] { return PyLong_FromUnsignedLong(static_cast<std::uint32_t>(count)); });
}

// Passing nullopt makes status_action take the status from the caller's text and check it against
// the table.
KPY_API_METHOD(orders_update_status) { return status_action<kUpdateStatus>(KPY_ROAD_ARGS, std::nullopt); }

// The fixed status skips the text matching altogether, so "Invalid status" cannot arise here.
KPY_API_METHOD(orders_cancel) { return status_action<kCancel>(KPY_ROAD_ARGS, orders::OrderStatus::Cancelled); }

// Has its own body because ship_order also takes a tracking number, which status_action has no
// place for.
KPY_API_METHOD(orders_ship) {
  std::string_view id_text;
  std::optional<std::string> tracking;
  orders::Order shipped;
  return run_method<kShip>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kShip["id"], id_text) &&
                            optional_text_arg(s, kShip["tracking_number"], tracking); },
      [&](Call& c) {
        Uuid id;
        // The id is parsed first, so tracking is moved from only when the service is really
        // called.
        return uuid_arg_or(id_text, "Invalid UUID", id) &&
               c.take(orders::ship_order(*c.database().orders(), c.events(), id, std::move(tracking)), shipped);
      },
      [&] { return create_py_object(cls::Order, std::move(shipped)); });
}

PyObject* order_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<OrderPy>(self);
  // The borrow must be held before the record is read and until the text is built, since r refers
  // into the object and is not a copy.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const OrderPy& r = o->record;
  // The total passes through a double, so its decimal scale is not kept: 12.50 and 12.5 print
  // alike.
  return text_to_py("Order(number='" + r.order_number + "', status='" +
                    std::string(orders::order_status_text(r.status)) + "', total=" +
                    format_f64_plain(r.total_amount.to_f64()) + " " + r.currency.to_string() + ")");
  KPY_GUARD_END(nullptr)
}

PyObject* order_item_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<OrderItemPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const OrderItemPy& r = o->record;
  // The price shown is that of one unit, not of the line: three units at 2.5 give qty=3 beside the
  // price 2.5.
  return text_to_py("OrderItem(sku='" + r.sku + "', qty=" + std::to_string(r.quantity) +
                    ", price=" + format_f64_plain(r.unit_price.to_f64()) + ")");
  KPY_GUARD_END(nullptr)
}

PyObject* construct_create_order_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kInputSignature.params.size()];
  // Spreads positional and keyword arguments over the slots, one per parameter, and so must run
  // before any slot is read. The array is sized from the signature and follows it when a parameter
  // is added.
  if (!take_tuple_args(kInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kInputSignature>(slots);
  CreateOrderItemInputPy input;
  if (!text_arg(s, kInputSignature["sku"], input.sku)) return nullptr;
  if (!text_arg(s, kInputSignature["name"], input.name)) return nullptr;
  if (!i32_arg(s, kInputSignature["quantity"], input.quantity)) return nullptr;
  // The price stays a double here. It becomes a Decimal in to_order_item, so a value that cannot
  // be converted is reported by create(), not by this constructor.
  if (!f64_arg(s, kInputSignature["unit_price"], input.unit_price)) return nullptr;
  // Both ids are stored as plain text without a UUID check; to_order_item decides later what a
  // malformed one means.
  if (!optional_text_arg(s, kInputSignature["product_id"], input.product_id)) return nullptr;
  if (!optional_text_arg(s, kInputSignature["variant_id"], input.variant_id)) return nullptr;
  return create_py_object(cls::CreateOrderItemInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
