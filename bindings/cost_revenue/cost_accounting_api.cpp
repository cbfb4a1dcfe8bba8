// Python methods of CostAccountingApi: floats in, floats out, and engine
// failures raised with the error's own message, without a method prefix.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/cost_revenue/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/cost_accounting/repository.hpp"

namespace kestrune::py {
namespace {

using cost_accounting::CostMethod;
using cost_accounting::ItemCost;

// Implements the Python methods of the cost API on one pattern. A Method constant holds the name
// and parameter table, and run_method is given callbacks that read the arguments, call the engine
// and build the Python result. The callbacks share data only through local variables captured by
// reference, so each relies on the one before it having succeeded. Float arguments become decimals
// before they reach the engine, and results go back as record objects or a float.
constexpr Method kGet{"CostAccountingApi.get_item_cost()", kCostGetItemCostParams, ""};
constexpr Method kSet{"CostAccountingApi.set_item_cost()", kCostSetItemCostParams, ""};
constexpr Method kAverage{"CostAccountingApi.update_average_cost()", kCostUpdateAverageCostParams, ""};
constexpr Method kValuation{"CostAccountingApi.get_inventory_valuation()", kCostGetInventoryValuationParams,
                            ""};
constexpr Method kTotal{"CostAccountingApi.get_total_inventory_value()", {}, ""};

// The methods a valuation can be asked for by name.
constexpr CostMethod kValuationMethods[] = {CostMethod::Average, CostMethod::Fifo, CostMethod::Lifo,
                                            CostMethod::Standard};

// Anything but the four names values by average, "specific" included.
CostMethod valuation_method(const std::optional<std::string>& text) {
  // This test has to come first, since the next line dereferences the optional.
  if (!text) return CostMethod::Average;
  // "FIFO" becomes "fifo" and matches, while "specific" matches none of the names and reaches the
  // final return.
  const std::string lower = to_lower_full(*text);
  for (CostMethod method : kValuationMethods) {
    if (lower == cost_accounting::cost_method_text(method)) return method;
  }
  return CostMethod::Average;
}

}  // namespace

std::vector<std::string> valuation_method_texts() {
  std::vector<std::string> out;
  // Reads the same array the parser loops over, so an added method is accepted and listed at once.
  for (CostMethod method : kValuationMethods) out.emplace_back(cost_accounting::cost_method_text(method));
  return out;
}

KPY_API_METHOD(cost_get_item_cost) {
  std::string sku;
  std::optional<ItemCost> found;
  // An SKU without a record is not an error: found stays empty and the result is None.
  return run_method<kGet>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGet["sku"], sku); },
      [&](Call& c) { return c.take(c.database().cost_accounting()->get_item_cost(sku), found); },
      [&] { return optional_record(cls::ItemCost, found); });
}

KPY_API_METHOD(cost_set_item_cost) {
  cost_accounting::SetItemCost input;
  // Indexes 0 to 3 are the standard, material, labour and overhead cost in both callbacks below.
  std::optional<double> costs[4];
  ItemCost stored;
  return run_method<kSet>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kSet["sku"], input.sku) && optional_f64_arg(s, kSet["standard_cost"], costs[0]) &&
               optional_f64_arg(s, kSet["material_cost"], costs[1]) &&
               optional_f64_arg(s, kSet["labor_cost"], costs[2]) &&
               optional_f64_arg(s, kSet["overhead_cost"], costs[3]);
      },
      [&](Call& c) {
        // Converted under the lock, first failing argument in this order.
        if (!decimal_from_f64_arg(costs[0], "standard_cost", input.standard_cost) ||
            !decimal_from_f64_arg(costs[1], "material_cost", input.material_cost) ||
            !decimal_from_f64_arg(costs[2], "labor_cost", input.labor_cost) ||
            !decimal_from_f64_arg(costs[3], "overhead_cost", input.overhead_cost)) {
          // The engine has not been called yet, so a refused value leaves the stored record wholly
          // unchanged.
          return false;
        }
        // Moving input empties it, so this callback can serve one run only.
        return c.take(c.database().cost_accounting()->set_item_cost(std::move(input)), stored);
      },
      [&] { return create_py_object(cls::ItemCost, std::move(stored)); });
}

KPY_API_METHOD(cost_update_average_cost) {
  std::string sku;
  double quantity = 0.0;
  double unit_cost = 0.0;
  ItemCost stored;
  return run_method<kAverage>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kAverage["sku"], sku) && f64_arg(s, kAverage["quantity"], quantity) &&
               f64_arg(s, kAverage["unit_cost"], unit_cost);
      },
      [&](Call& c) {
        // Both are filled once the conversions succeed, and the early return is what makes the
        // dereferences below valid.
        std::optional<Decimal> q;
        std::optional<Decimal> u;
        if (!decimal_from_f64_arg(quantity, "quantity", q) || !decimal_from_f64_arg(unit_cost, "unit_cost", u)) {
          return false;
        }
        // With 10 on hand at 4.00, a receipt of 10 at 6.00 gives (40 + 60) / 20 = 5.00. Had the
        // receipt been booked first, 20 would weigh in at 4.00 and the average would come out
        // lower.
        return c.take(c.database().cost_accounting()->update_average_cost(sku, *q, *u), stored);
      },
      [&] { return create_py_object(cls::ItemCost, std::move(stored)); });
}

KPY_API_METHOD(cost_get_inventory_valuation) {
  std::optional<std::string> method_text;
  cost_accounting::InventoryValuation valuation;
  return run_method<kValuation>(
      KPY_ROAD_ARGS, [&](auto s) { return optional_text_arg(s, kValuation["cost_method"], method_text); },
      [&](Call& c) {
        // Any text maps to some method, so this step cannot fail and needs no check of its own.
        return c.take(c.database().cost_accounting()->get_inventory_valuation(valuation_method(method_text)),
                      valuation);
      },
      [&] { return create_py_object(cls::InventoryValuation, std::move(valuation)); });
}

KPY_API_NOARGS(cost_get_total_inventory_value) {
  Decimal total;
  // The total stays a decimal until this last step. There are no arguments to read, so one
  // callback fewer is passed.
  return run_method(
      kTotal, self, [&](Call& c) { return c.take(c.database().cost_accounting()->get_total_inventory_value(), total); },
      [&] { return PyFloat_FromDouble(total.to_f64()); });
}

}  // namespace kestrune::py
