// Python methods of WorkOrders and the repr of WorkOrder. Quantities cross
// as floats: a float argument is made an exact decimal, a stored decimal is
// shown as a float.
#include <string>
#include <utility>
#include <vector>

#include "bindings/manufacturing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/decimal.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/work_orders/repository.hpp"
#include "engine/domains/work_orders/service.hpp"

namespace kestrune::py {
namespace {

using work_orders::WorkOrder;

// Each Method constant joins the name shown to Python, the parameter table and the prefix for
// failure messages. The methods that take arguments pass it as a template argument, so it has to
// stay a constant expression. Indexing it by a parameter name, as in kCreate["bom_id"], picks that
// parameter's slot, so a name used below must also stand in the table.
constexpr Method kCreate{"WorkOrders.create()", kWorkOrdersCreateParams, "Failed to create work order: "};
constexpr Method kGet{"WorkOrders.get()", kWorkOrdersGetParams, "Failed to get work order: "};
constexpr Method kList{"WorkOrders.list()", kWorkOrdersListParams, "Failed to list work orders: "};
constexpr Method kStart{"WorkOrders.start()", kWorkOrdersStartParams, "Failed to start work order: "};
constexpr Method kComplete{"WorkOrders.complete()", kWorkOrdersCompleteParams,
                           "Failed to complete work order: "};
constexpr Method kCancel{"WorkOrders.cancel()", kWorkOrdersCancelParams, "Failed to cancel work order: "};
// The empty table matches the no-argument entry point. This constant goes to run_method as an
// ordinary argument together with self, since there are no slots to look up.
constexpr Method kCount{"WorkOrders.count()", {}, "Failed to count work orders: "};

// Moves the record out of the caller's variable, so it must be the last use of that variable. The
// methods below call it in their final step only.
PyObject* work_order_object(WorkOrder& order) { return create_py_object(cls::WorkOrder, std::move(order)); }

// A priority that is not one of the four words is taken as none given.
std::optional<work_orders::WorkOrderPriority> lenient_priority(const std::optional<std::string>& text) {
  // No text and an unknown text give the same empty result, so create cannot tell them apart and
  // goes on. list parses the same words itself and refuses an unknown one.
  if (!text) return std::nullopt;
  auto parsed = work_orders::parse_work_order_priority(*text);
  if (!parsed.ok()) return std::nullopt;
  return parsed.value();
}

}  // namespace

// The work is split into three lambdas: read the Python arguments, parse them and call the engine,
// then build the result object. They hand values on through the locals declared here, which they
// capture by reference.
KPY_API_METHOD(work_orders_create) {
  // A view owns no characters, so it must not be kept beyond this call. The optional arguments are
  // held as owned strings instead.
  std::string_view product_text;
  double quantity = 0.0;
  std::optional<std::string> bom_text;
  std::optional<std::string> priority;
  work_orders::CreateWorkOrder input;
  WorkOrder created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that fails, so with several bad ones the
        // earliest in this order is reported. The notes need no parsing and go straight into the
        // engine's input.
        return text_view_arg(s, kCreate["product_id"], product_text) &&
               f64_arg(s, kCreate["quantity_to_build"], quantity) &&
               optional_text_arg(s, kCreate["bom_id"], bom_text) &&
               optional_text_arg(s, kCreate["priority"], priority) &&
               optional_text_arg(s, kCreate["notes"], input.notes);
      },
      [&](Call& c) {
        std::optional<Decimal> exact;
        // Both ids are parsed before the quantity. A call with a bad product id and a bad quantity
        // is therefore refused for the product id.
        if (!parse_uuid_arg(product_text, "product", input.product_id) ||
            !parse_optional_uuid_arg(bom_text, "BOM", input.bom_id))
          return false;
        input.priority = lenient_priority(priority);
        if (!decimal_from_f64_arg(quantity, "quantity_to_build", exact)) return false;
        // The dereference relies on the conversion above having returned true; on false the lambda
        // has already left.
        input.quantity_to_build = *exact;
        return c.take(work_orders::WorkOrderService::create(c.database(), std::move(input)), created);
      },
      [&] { return work_order_object(created); });
}

// The lookup fills an optional, so finding no work order is an outcome of its own and not a
// failure. optional_record is given the optional itself and turns both cases into a Python result.
KPY_API_METHOD(work_orders_get) {
  std::optional<WorkOrder> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().work_orders()->get(id), found); },
      [&] { return optional_record(cls::WorkOrder, found); });
}

// Five of the nine arguments are read as text first because they still need parsing into ids or
// enum values. The other four are written into the filter directly.
KPY_API_METHOD(work_orders_list) {
  std::optional<std::string> product;
  std::optional<std::string> bom;
  std::optional<std::string> status;
  std::optional<std::string> priority;
  std::optional<std::string> assigned;
  work_orders::WorkOrderFilter filter;
  std::vector<WorkOrder> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["product_id"], product) && optional_text_arg(s, kList["bom_id"], bom) &&
               optional_text_arg(s, kList["status"], status) && optional_text_arg(s, kList["priority"], priority) &&
               optional_text_arg(s, kList["assigned_to"], assigned) &&
               optional_text_arg(s, kList["work_center_id"], filter.work_center_id) &&
               optional_bool_arg(s, kList["overdue_only"], filter.overdue_only) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!parse_uuid_arg_for(product, "product_id", filter.product_id) ||
            !parse_uuid_arg_for(bom, "bom_id", filter.bom_id))
          return false;
        // Without a status the filter's field stays as constructed. A text the parser refuses ends
        // the call, so list(status="bogus") raises an error quoting bogus and does not return an
        // unfiltered list.
        if (status) {
          auto parsed = work_orders::parse_work_order_status(*status);
          if (!parsed.ok()) return fail_value("Invalid work order status: " + *status);
          filter.status = parsed.value();
        }
        if (priority) {
          auto parsed = work_orders::parse_work_order_priority(*priority);
          if (!parsed.ok()) return fail_value("Invalid work order priority: " + *priority);
          filter.priority = parsed.value();
        }
        // assigned_to is parsed after status and priority, so their errors win over a bad assignee
        // id. The && keeps the query from running when this id is refused.
        return parse_uuid_arg_for(assigned, "assigned_to", filter.assigned_to) &&
               c.take(work_orders::WorkOrderService::list(c.database(), std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::WorkOrder, std::move(rows)); });
}

KPY_API_METHOD(work_orders_start) {
  WorkOrder started;
  return run_id_method(
      kStart, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().work_orders()->start(id), started); },
      [&] { return work_order_object(started); });
}

// Uses run_method and not run_id_method, as start and cancel do, because a quantity comes along
// with the id.
KPY_API_METHOD(work_orders_complete) {
  std::string_view id_text;
  double quantity = 0.0;
  WorkOrder completed;
  return run_method<kComplete>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kComplete["id"], id_text) &&
                            f64_arg(s, kComplete["quantity_completed"], quantity); },
      [&](Call& c) {
        Uuid id;
        std::optional<Decimal> exact;
        // The order matters: the id is parsed, then the float is made exact, and only when both
        // succeed is *exact read and the engine called.
        return plain_uuid_text(id_text, id) && decimal_from_f64_arg(quantity, "quantity_completed", exact) &&
               c.take(c.database().work_orders()->complete(id, *exact), completed);
      },
      [&] { return work_order_object(completed); });
}

KPY_API_METHOD(work_orders_cancel) {
  WorkOrder cancelled;
  return run_id_method(
      kCancel, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().work_orders()->cancel(id), cancelled); },
      [&] { return work_order_object(cancelled); });
}

KPY_API_NOARGS(work_orders_count) {
  std::int64_t count = 0;
  // A default-constructed filter is passed, so no condition from the caller narrows the count.
  return run_method(
      kCount, self,
      [&](Call& c) { return c.take(c.database().work_orders()->count(work_orders::WorkOrderFilter{}), count); },
      [&] { return PyLong_FromLongLong(count); });
}

PyObject* work_order_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<WorkOrder>(self);
  // The borrow has to live until the text is built, because w refers to the record inside the
  // Python object and is not a copy.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const WorkOrder& w = o->record;
  // The completed quantity comes before the slash and the quantity to build after it. Both pass
  // through a float, so a decimal with more digits than a double holds is shown rounded.
  return text_to_py("WorkOrder(number='" + w.work_order_number + "', status='" +
                    std::string(work_orders::work_order_status_text(w.status)) +
                    "', qty=" + format_f64_plain(w.quantity_completed.to_f64()) + "/" +
                    format_f64_plain(w.quantity_to_build.to_f64()) + ")");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
