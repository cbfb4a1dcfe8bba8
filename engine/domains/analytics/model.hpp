// Analytics records: the reporting period and time-bucket words, the query
// every period-based report takes, the resolution of a period into the
// instants that bound it, and the result record of each report. Reports only
// read what the orders, customers, inventory and returns areas stored.
//
// Counts and unit totals are full 64-bit values all the way to Python: a
// report that narrowed them would show a negative return as four billion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::analytics {

enum class TimePeriod : std::uint8_t {
  Today,
  Yesterday,
  Last7Days,
  Last30Days,
  ThisMonth,
  LastMonth,
  ThisQuarter,
  LastQuarter,
  ThisYear,
  LastYear,
  AllTime,
  Custom,
};

enum class TimeGranularity : std::uint8_t { Hour, Day, Week, Month, Quarter, Year };

// The word lower-cased (full Unicode mapping) and matched exactly; any other
// word is the last 30 days. Custom has no word.
TimePeriod parse_time_period(std::string_view word);
// Likewise; any other word is Day.
TimeGranularity parse_time_granularity(std::string_view word);
// The words the two parsers match, in their tables' order.
std::vector<std::string> time_period_words();
std::vector<std::string> time_granularity_words();

struct AnalyticsQuery {
  std::optional<Instant> custom_start;
  std::optional<Instant> custom_end;
  std::optional<std::uint32_t> limit;
  std::optional<TimeGranularity> granularity;
  std::optional<TimePeriod> period;  // absent: the last 30 days
};

// The instants that bound a period. The start is always included; the end is
// included for periods that run up to now and excluded for the closed
// periods (yesterday, last month, last quarter), which end at the next
// midnight so that nothing of their last second is lost.
struct PeriodRange {
  Instant start;
  Instant end;
  bool end_exclusive = false;

  // The SQL comparison of a created_at column with the end bound.
  std::string_view end_operator() const { return end_exclusive ? "<" : "<="; }
};

PeriodRange resolve_analytics_period(const AnalyticsQuery& query, Instant now);
inline PeriodRange resolve_analytics_period(const AnalyticsQuery& query) {
  return resolve_analytics_period(query, Instant::now());
}

// The SQL expression giving the bucket key of `column` ("created_at").
std::string period_key_expression(TimeGranularity granularity, std::string_view column = "created_at");

struct SalesSummary {
  Decimal total_revenue;
  Decimal average_order_value;
  std::int64_t order_count = 0;
  std::int64_t items_sold = 0;
  std::int64_t unique_customers = 0;
  Instant period_start;
  Instant period_end;
  Decimal revenue_growth_percent;
  std::optional<Decimal> order_growth_percent;
};

struct RevenueByPeriod {
  std::string period;
  Decimal revenue;
  std::int64_t order_count = 0;
  Instant period_start;
};

struct TopProduct {
  std::optional<Uuid> product_id;
  std::string sku;
  std::string name;
  std::int64_t units_sold = 0;
  Decimal revenue;
  std::int64_t order_count = 0;
  Decimal average_price;
};

struct ProductPerformance {
  Uuid product_id;
  std::string sku;
  std::string name;
  std::int64_t units_sold = 0;
  Decimal revenue;
  std::int64_t previous_units_sold = 0;
  Decimal previous_revenue;
  Decimal units_growth_percent;
  Decimal revenue_growth_percent;
};

struct CustomerMetrics {
  std::int64_t total_customers = 0;
  std::int64_t new_customers = 0;
  std::int64_t returning_customers = 0;
  Decimal average_lifetime_value;
  Decimal average_orders_per_customer;
};

struct TopCustomer {
  Uuid customer_id;
  std::string name;
  std::string email;
  std::int64_t order_count = 0;
  Decimal total_spent;
  Decimal average_order_value;
  std::optional<Instant> first_order;
  std::optional<Instant> last_order;
};

struct InventoryHealth {
  std::int64_t total_skus = 0;
  std::int64_t in_stock_skus = 0;
  std::int64_t low_stock_skus = 0;
  std::int64_t out_of_stock_skus = 0;
  Decimal total_value;
};

struct LowStockItem {
  std::string sku;
  std::string name;
  Decimal on_hand;
  Decimal allocated;
  Decimal available;
  std::optional<Decimal> reorder_point;
  std::optional<Decimal> average_daily_sales;
  std::optional<Decimal> days_of_stock;
};

struct InventoryMovement {
  std::string sku;
  std::string name;
  std::int64_t units_sold = 0;
  std::int64_t units_received = 0;
  std::int64_t units_returned = 0;
  std::int64_t units_adjusted = 0;
  std::int64_t net_change = 0;
};

struct OrderStatusBreakdown {
  std::int64_t pending = 0;
  std::int64_t confirmed = 0;
  std::int64_t processing = 0;
  std::int64_t shipped = 0;
  std::int64_t delivered = 0;
  std::int64_t cancelled = 0;
  std::int64_t refunded = 0;
  std::int64_t total = 0;
};

struct FulfillmentMetrics {
  std::optional<Decimal> avg_time_to_ship_hours;
  std::optional<Decimal> avg_time_to_deliver_hours;
  std::optional<Decimal> on_time_shipping_percent;
  std::optional<Decimal> on_time_delivery_percent;
  std::int64_t shipped_today = 0;
  std::int64_t awaiting_shipment = 0;
};

struct ReturnReasonCount {
  std::string reason;
  std::int64_t count = 0;
  Decimal percent;
};

struct ReturnedProduct {
  std::string sku;
  std::string name;
  std::int64_t units_returned = 0;
  std::int64_t units_sold = 0;
  Decimal return_rate_percent;
};

struct ReturnMetrics {
  std::int64_t total_returns = 0;
  Decimal return_rate_percent;
  Decimal total_refunded;
  std::vector<ReturnReasonCount> returns_by_reason;
  std::vector<ReturnedProduct> top_returned_products;
};

enum class DemandTrend : std::uint8_t { Rising, Stable, Falling };
std::string_view demand_trend_text(DemandTrend trend);  // "rising", "stable", "falling"

struct DemandForecast {
  std::string sku;
  std::string name;
  Decimal average_daily_demand;
  Decimal forecasted_demand;
  Decimal confidence;
  Decimal current_stock;
  std::optional<std::int32_t> days_until_stockout;
  std::optional<Decimal> recommended_reorder_qty;
  DemandTrend trend = DemandTrend::Stable;
};

struct RevenueForecast {
  std::string period;
  Decimal forecasted_revenue;
  Decimal lower_bound;
  Decimal upper_bound;
  Decimal confidence_level;
  std::uint32_t based_on_periods = 0;
};

// The most periods a revenue forecast projects: each is a record in memory,
// and a forecast years of periods ahead says nothing the first thousand do not.
inline constexpr std::uint32_t kMaxForecastPeriods = 1000;
// The most queries one batch of sales summaries runs.
inline constexpr std::size_t kMaxSummaryBatch = 1000;

}  // namespace kestrune::analytics
