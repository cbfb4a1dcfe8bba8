// Python methods of Analytics: each converts its period, granularity and
// limit words, runs one report and hands back snapshots of its records.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/analytics_integrations/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/analytics/repository.hpp"

namespace kestrune::py {
namespace {

using namespace analytics;


// The analytics constants double as compile-time data: period_args() reads the size of the
// parameter table from its Method argument to decide which arguments to convert, so a row added to
// a table in bindings.hpp can change what these helpers do.
constexpr Method kSales{"Analytics.sales_summary()", kAnalyticsSalesSummaryParams,
                        "Failed to get sales summary: "};
constexpr Method kRevenue{"Analytics.revenue_by_period()", kAnalyticsRevenueByPeriodParams,
                          "Failed to get revenue: "};
constexpr Method kTopProducts{"Analytics.top_products()", kAnalyticsTopProductsParams,
                              "Failed to get top products: "};
constexpr Method kPerformance{"Analytics.product_performance()", kAnalyticsProductPerformanceParams,
                              "Failed to get product performance: "};
constexpr Method kCustomerMetrics{"Analytics.customer_metrics()", kAnalyticsCustomerMetricsParams,
                                  "Failed to get customer metrics: "};
constexpr Method kTopCustomers{"Analytics.top_customers()", kAnalyticsTopCustomersParams,
                               "Failed to get top customers: "};
// No parameters, hence the empty table; it goes to run_method() as an ordinary argument instead of
// a template argument.
constexpr Method kHealth{"Analytics.inventory_health()", {}, "Failed to get inventory health: "};
constexpr Method kLowStock{"Analytics.low_stock_items()", kAnalyticsLowStockItemsParams,
                           "Failed to get low stock items: "};
constexpr Method kMovement{"Analytics.inventory_movement()", kAnalyticsInventoryMovementParams,
                           "Failed to get inventory movement: "};
constexpr Method kStatus{"Analytics.order_status_breakdown()", kAnalyticsOrderStatusBreakdownParams,
                         "Failed to get order status breakdown: "};
constexpr Method kFulfillment{"Analytics.fulfillment_metrics()", kAnalyticsFulfillmentMetricsParams,
                              "Failed to get fulfillment metrics: "};
constexpr Method kReturns{"Analytics.return_metrics()", kAnalyticsReturnMetricsParams,
                          "Failed to get return metrics: "};
constexpr Method kDemand{"Analytics.demand_forecast()", kAnalyticsDemandForecastParams,
                         "Failed to get demand forecast: "};
constexpr Method kForecast{"Analytics.revenue_forecast()", kAnalyticsRevenueForecastParams,
                           "Failed to get revenue forecast: "};

// The words of the common arguments, converted before the lock.
struct QueryArgs {
  std::optional<std::string> period;
  std::optional<std::string> granularity;
  // Zero and absent differ: 0 asks for no rows, while an empty limit lets the report use its own
  // default, such as 10 for top_products().
  std::optional<std::uint32_t> limit;

  // Builds a fresh query from the words on each call. It has no failure path, because the two
  // parsers answer a value for any text, an unknown word falling back to last_30_days or to day.
  AnalyticsQuery query() const {
    AnalyticsQuery q;
    if (period) q.period = parse_time_period(*period);
    if (granularity) q.granularity = parse_time_granularity(*granularity);
    q.limit = limit;
    return q;
  }
};

// The period, and the limit where the method takes one.
template <const Method& M>
bool period_args(MethodSlots<M> s, QueryArgs& a) {
  // Chosen at compile time from the table's size: customer_metrics has one row and reads the
  // period, top_products has two and reads the limit as well. The else branch is not instantiated
  // for a one-row table, so M["limit"] is not looked up there. A method whose second parameter is
  // something else, like revenue_by_period, must convert its own arguments.
  if constexpr (M.signature.params.size() == 1) {
    return optional_text_arg(s, M["period"], a.period);
  } else {
    return optional_text_arg(s, M["period"], a.period) && optional_u32_arg(s, M["limit"], a.limit);
  }
}

// A report of one record for a period-based query.
template <typename Record, const Method& M, typename Run>
PyObject* period_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        ClassDecl& decl, Run run) {
  // Both locals outlive the three lambdas that capture them: the words are filled first, the
  // report is written to out next, and out is moved into the Python object last. Record must be
  // default-constructible for this.
  QueryArgs a;
  Record out;
  return run_method<M>(
      self, args, nargs, kwnames, [&](auto s) { return period_args<M>(s, a); },
      [&](Call& c) { return c.take(run(*c.database().analytics(), a.query()), out); },
      [&] { return create_py_object(decl, std::move(out)); });
}

// The list counterpart of period_report(): run must answer a vector of Record, and decl must be
// the class that holds Record, since create_py_list() makes its elements from that class. An empty
// vector gives an empty list.
template <typename Record, const Method& M, typename Run>
PyObject* period_list_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                             ClassDecl& decl, Run run) {
  QueryArgs a;
  std::vector<Record> out;
  return run_method<M>(
      self, args, nargs, kwnames, [&](auto s) { return period_args<M>(s, a); },
      [&](Call& c) { return c.take(run(*c.database().analytics(), a.query()), out); },
      [&] { return create_py_list(decl, std::move(out)); });
}

}  // namespace

// Outside the unnamed namespace because the enum table in classes.cpp stores its address. The
// words come from the engine's parse table and are copied into owned strings, in that table's
// order.
std::vector<std::string> analytics_period_texts() {
  std::vector<std::string> out;
  for (std::string_view word : time_period_words()) out.emplace_back(word);
  return out;
}

// Works as analytics_period_texts() does, for the sizes of a bucket; reading the engine's table
// keeps the stub in step when a word is added.
std::vector<std::string> analytics_granularity_texts() {
  std::vector<std::string> out;
  for (std::string_view word : time_granularity_words()) out.emplace_back(word);
  return out;
}

// The limit is still converted, so a value that is no valid 32-bit count fails the call, but the
// summary itself makes no use of it.
KPY_API_METHOD(analytics_sales_summary) {
  return period_report<SalesSummary, kSales>(KPY_ROAD_ARGS, cls::SalesSummary,
                                     [](const AnalyticsRepository& r, const AnalyticsQuery& q) {
                                       return r.sales_summary(q);
                                     });
}

// Written out instead of using period_list_report(), because the second argument is a granularity
// and the helper's two-parameter branch would ask for a limit.
KPY_API_METHOD(analytics_revenue_by_period) {
  QueryArgs a;
  std::vector<RevenueByPeriod> out;
  return run_method<kRevenue>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kRevenue["period"], a.period) &&
               optional_text_arg(s, kRevenue["granularity"], a.granularity);
      },
      [&](Call& c) { return c.take(c.database().analytics()->revenue_by_period(a.query()), out); },
      [&] { return create_py_list(cls::RevenueByPeriod, std::move(out)); });
}

KPY_API_METHOD(analytics_top_products) {
  return period_list_report<TopProduct, kTopProducts>(KPY_ROAD_ARGS, cls::TopProduct,
                                        [](const AnalyticsRepository& r, const AnalyticsQuery& q) {
                                          return r.top_products(q);
                                        });
}

KPY_API_METHOD(analytics_product_performance) {
  return period_list_report<ProductPerformance, kPerformance>(KPY_ROAD_ARGS, cls::ProductPerformance,
                                                [](const AnalyticsRepository& r, const AnalyticsQuery& q) {
                                                  return r.product_performance(q);
                                                });
}

KPY_API_METHOD(analytics_customer_metrics) {
  return period_report<CustomerMetrics, kCustomerMetrics>(KPY_ROAD_ARGS, cls::CustomerMetrics,
                                        [](const AnalyticsRepository& r, const AnalyticsQuery& q) {
                                          return r.customer_metrics(q);
                                        });
}

KPY_API_METHOD(analytics_top_customers) {
  return period_list_report<TopCustomer, kTopCustomers>(KPY_ROAD_ARGS, cls::TopCustomer,
                                         [](const AnalyticsRepository& r, const AnalyticsQuery& q) {
                                           return r.top_customers(q);
                                         });
}

// Takes no query at all: the figures describe the stock as it stands when the call runs.
KPY_API_NOARGS(analytics_inventory_health) {
  InventoryHealth out;
  return run_method(
      kHealth, self, [&](Call& c) { return c.take(c.database().analytics()->inventory_health(), out); },
      [&] { return create_py_object(cls::InventoryHealth, std::move(out)); });
}

KPY_API_METHOD(analytics_low_stock_items) {
  std::optional<double> threshold;
  std::vector<LowStockItem> out;
  return run_method<kLowStock>(
      KPY_ROAD_ARGS, [&](auto s) { return optional_f64_arg(s, kLowStock["threshold"], threshold); },
      [&](Call& c) {
        // Stays empty when no threshold was given, which leaves the engine's own default of 10 in
        // force; a given 0 is passed on as 0.
        std::optional<Decimal> limit;
        if (threshold) {
          // A double can hold NaN or an infinity, which is refused as a threshold, so the
          // conversion may fail and its value is read only after ok().
          auto converted = Decimal::from_f64(*threshold);
          if (!converted.ok()) return fail_value("Invalid threshold");
          limit = converted.value();
        }
        return c.take(c.database().analytics()->low_stock_items(limit), out);
      },
      [&] { return create_py_list(cls::LowStockItem, std::move(out)); });
}

// Takes the period-only branch of period_args(), and the caller has no say over the row count: the
// report caps itself at 50.
KPY_API_METHOD(analytics_inventory_movement) {
  QueryArgs a;
  std::vector<InventoryMovement> out;
  return run_method<kMovement>(
      KPY_ROAD_ARGS, [&](auto s) { return period_args<kMovement>(s, a); },
      [&](Call& c) { return c.take(c.database().analytics()->inventory_movement(a.query()), out); },
      [&] { return create_py_list(cls::InventoryMovement, std::move(out)); });
}

KPY_API_METHOD(analytics_order_status_breakdown) {
  return period_report<OrderStatusBreakdown, kStatus>(KPY_ROAD_ARGS, cls::OrderStatusBreakdown,
                                             [](const AnalyticsRepository& r, const AnalyticsQuery& q) {
                                               return r.order_status_breakdown(q);
                                             });
}

// The period passes through the usual conversion, so an argument of the wrong type is refused,
// though the figures do not depend on it.
KPY_API_METHOD(analytics_fulfillment_metrics) {
  return period_report<FulfillmentMetrics, kFulfillment>(KPY_ROAD_ARGS, cls::FulfillmentMetrics,
                                           [](const AnalyticsRepository& r, const AnalyticsQuery& q) {
                                             return r.fulfillment_metrics(q);
                                           });
}

KPY_API_METHOD(analytics_return_metrics) {
  return period_report<ReturnMetrics, kReturns>(KPY_ROAD_ARGS, cls::ReturnMetrics,
                                      [](const AnalyticsRepository& r, const AnalyticsQuery& q) {
                                        return r.return_metrics(q);
                                      });
}

KPY_API_METHOD(analytics_demand_forecast) {
  std::optional<std::vector<std::string>> skus;
  std::optional<std::uint32_t> days_ahead;
  std::vector<DemandForecast> out;
  return run_method<kDemand>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_list_arg(s, kDemand["skus"], skus) &&
               optional_u32_arg(s, kDemand["days_ahead"], days_ahead);
      },
      [&](Call& c) { return c.take(c.database().analytics()->demand_forecast(skus, days_ahead.value_or(30)), out); },
      [&] { return create_py_list(cls::DemandForecast, std::move(out)); });
}

KPY_API_METHOD(analytics_revenue_forecast) {
  std::optional<std::uint32_t> periods_ahead;
  std::optional<std::string> granularity;
  std::vector<RevenueForecast> out;
  return run_method<kForecast>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_u32_arg(s, kForecast["periods_ahead"], periods_ahead) &&
               optional_text_arg(s, kForecast["granularity"], granularity);
      },
      [&](Call& c) {
        // None becomes 3 here, before the bound is tested, while an explicit 0 stays 0 and yields
        // an empty list.
        const std::uint32_t periods = periods_ahead.value_or(3);
        // Refused before the repository is asked, because the answer has one row per period: 1000
        // passes and 1001 does not. The number in the message is written by hand and must follow
        // kMaxForecastPeriods.
        if (periods > kMaxForecastPeriods) return fail_value("periods_ahead must be at most 1000");
        // Two different fallbacks: None means Month, but a text the parser does not know reads as
        // day. In revenue_by_period() both cases end as day.
        const TimeGranularity g = granularity ? parse_time_granularity(*granularity) : TimeGranularity::Month;
        return c.take(c.database().analytics()->revenue_forecast(periods, g), out);
      },
      [&] { return create_py_list(cls::RevenueForecast, std::move(out)); });
}

}  // namespace kestrune::py
