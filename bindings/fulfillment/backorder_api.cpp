// Python methods of BackorderApi. Engine failures are raised with their bare
// display text (no per-method prefix).
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/fulfillment/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::py {
namespace {

// Carries BackorderApi calls from Python to the engine and back. Every method hands its steps to
// run_method or run_id_method as lambdas: read the arguments where there are some, call the engine
// through database().backorder() and take the answer into a local, then build the Python object
// from that local. The steps share those locals by reference, so the answer must be taken before
// the building step reads it.
constexpr Method kCreate{"BackorderApi.create_backorder()", kBackorderCreateParams, ""};
constexpr Method kGet{"BackorderApi.get_backorder()", kBackorderGetParams, ""};
constexpr Method kList{"BackorderApi.list_backorders()", {}, ""};
constexpr Method kFulfill{"BackorderApi.fulfill_backorder()", kBackorderFulfillParams, ""};
constexpr Method kCancel{"BackorderApi.cancel_backorder()", kBackorderCancelParams, ""};
constexpr Method kSummary{"BackorderApi.get_summary()", {}, ""};
constexpr Method kOverdue{"BackorderApi.get_overdue_backorders()", {}, ""};

// Lower-cased; one of the four words, else no priority (stored as normal).
std::optional<backorders::BackorderPriority> lenient_priority(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Case is the one thing evened out, so spaces count: "NORMAL" becomes "normal" and matches,
  // while " normal" matches nothing and ends as nullopt without an error.
  const std::string lower = to_lower_full(*text);
  // The candidates are listed by hand, so a priority added to the enum is treated as none given
  // until it is added here too.
  for (auto p : {backorders::BackorderPriority::Low, backorders::BackorderPriority::Normal,
                 backorders::BackorderPriority::High, backorders::BackorderPriority::Critical})
    if (lower == backorders::backorder_priority_text(p)) return p;
  return std::nullopt;
}

// Shared by create and fulfill, whose parameter is called "quantity" in both, the name handed to
// the converter. When the conversion is refused, out keeps its old value and the caller must stop.
bool exact_quantity(double value, Decimal& out) {
  std::optional<Decimal> exact;
  if (!decimal_from_f64_arg(value, "quantity", exact)) return false;
  out = *exact;
  return true;
}

PyObject* backorder_object(const backorders::Backorder& b) {
  return create_py_object(cls::Backorder, backorder_to_py(b));
}

}  // namespace

// The values are matched to the BackorderPy fields by position. Neighbouring fields share a type,
// so swapping two quantities or two ids would still compile and show wrong values in Python. The
// quantities turn from Decimal into double here, so Python may see a rounded value.
BackorderPy backorder_to_py(const backorders::Backorder& b) {
  return BackorderPy{b.id.to_string(),
                     b.backorder_number,
                     b.order_id.to_string(),
                     b.customer_id.to_string(),
                     b.sku,
                     b.quantity_ordered.to_f64(),
                     b.quantity_fulfilled.to_f64(),
                     b.quantity_remaining.to_f64(),
                     std::string(backorders::backorder_status_name(b.status)),
                     std::string(backorders::backorder_priority_name(b.priority))};
}

KPY_API_METHOD(backorder_create) {
  std::string_view order_text, customer_text;
  double quantity = 0.0;
  std::optional<std::string> priority;
  backorders::CreateBackorder input;
  backorders::Backorder created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["order_id"], order_text) &&
               text_view_arg(s, kCreate["customer_id"], customer_text) &&
               text_arg(s, kCreate["sku"], input.sku) &&
               f64_arg(s, kCreate["quantity"], quantity) &&
               optional_text_arg(s, kCreate["priority"], priority);
      },
      [&](Call& c) {
        // The ids are parsed before the quantity, so with several bad arguments the order id is
        // the one reported. Each id has its own message because the caller passes two.
        if (!uuid_arg_or(order_text, "Invalid order UUID", input.order_id)) return false;
        if (!uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id)) return false;
        input.priority = lenient_priority(priority);
        if (!exact_quantity(quantity, input.quantity)) return false;
        // input is moved from here, so nothing after this call may read it.
        return c.take(c.database().backorder()->create_backorder(std::move(input)), created);
      },
      [&] { return backorder_object(created); });
}

KPY_API_METHOD(backorder_get) {
  std::optional<backorders::Backorder> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().backorder()->get_backorder(id), found); },
      [&] { return optional_record(cls::Backorder, found, backorder_to_py); });
}

KPY_API_NOARGS(backorder_list) {
  std::vector<backorders::Backorder> rows;
  return run_method(
      kList, self, [&](Call& c) { return c.take(c.database().backorder()->list_backorders({}), rows); },
      [&] { return record_list(cls::Backorder, rows, backorder_to_py); });
}

KPY_API_METHOD(backorder_fulfill) {
  std::string_view id_text;
  double quantity = 0.0;
  backorders::Backorder updated;
  return run_method<kFulfill>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kFulfill["id"], id_text) &&
                            f64_arg(s, kFulfill["quantity"], quantity); },
      [&](Call& c) {
        backorders::FulfillBackorder input;
        if (!plain_uuid_text(id_text, input.backorder_id)) return false;
        // This converts the number but does not compare it with zero or with the quantity
        // remaining; those limits are left to the engine call.
        if (!exact_quantity(quantity, input.quantity)) return false;
        return c.take(c.database().backorder()->fulfill_backorder(std::move(input)), updated);
      },
      [&] { return backorder_object(updated); });
}

KPY_API_METHOD(backorder_cancel) {
  backorders::Backorder cancelled;
  return run_id_method(
      kCancel, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().backorder()->cancel_backorder(id), cancelled); },
      [&] { return backorder_object(cancelled); });
}

KPY_API_NOARGS(backorder_get_summary) {
  backorders::BackorderSummary summary;
  return run_method(
      kSummary, self, [&](Call& c) { return c.take(c.database().backorder()->get_summary(), summary); },
      [&] {
        // Brace initialisation rejects narrowing, so a count widened to 64 bits in the engine
        // stops compiling here instead of being cut to 32.
        return create_py_object(cls::BackorderSummary,
                                BackorderSummaryPy{summary.total_backorders, summary.total_quantity.to_f64(),
                                                   summary.critical_count, summary.overdue_count});
      });
}

KPY_API_NOARGS(backorder_get_overdue) {
  std::vector<backorders::Backorder> rows;
  return run_method(
      kOverdue, self, [&](Call& c) { return c.take(c.database().backorder()->get_overdue_backorders(), rows); },
      [&] { return record_list(cls::Backorder, rows, backorder_to_py); });
}

}  // namespace kestrune::py
