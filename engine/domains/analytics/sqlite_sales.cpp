// Sales reports: the summary of a period against the one before it, revenue
// by time bucket, the product ranking and the revenue forecast.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/analytics/report_support.hpp"
#include "engine/domains/analytics/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::analytics {

namespace {

using namespace detail;

// The counted orders of a period, one row each: summed and told apart here
// rather than by COUNT(DISTINCT), whose temporary B-tree costs more than the
// whole scan.
std::string current_sql(const PeriodRange& range) {
  // Column order matters: summarize reads amount, customer and id by positions 0, 1 and 2. The
  // operator before ?2 comes from the range, which decides whether an order exactly at the end
  // belongs to the period.
  return "SELECT total_amount, customer_id, id FROM orders WHERE created_at >= ?1 AND created_at " +
         std::string(range.end_operator()) + " ?2 AND status NOT IN ('cancelled', 'refunded')";
}

// Orders first (CROSS JOIN keeps that order): the period's orders are read
// in one pass and their lines found by the order index, instead of every
// line of all time looking up its order.
std::string items_sold_sql(const PeriodRange& range) {
  // SUM over no rows is NULL in SQLite, so COALESCE turns a period whose orders have no lines into
  // 0, which the caller reads as an integer.
  return "SELECT COALESCE(SUM(oi.quantity), 0) FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
         "WHERE o.created_at >= ?1 AND o.created_at " +
         std::string(range.end_operator()) + " ?2 AND o.status NOT IN ('cancelled', 'refunded')";
}

// The inner LIMIT stops the scan after ?1 rows, so the result is the smaller of the table size and
// ?1. Orders of every status count here, cancelled ones included.
constexpr std::string_view kCountOrdersUpTo = "SELECT COUNT(*) FROM (SELECT 1 FROM orders LIMIT ?1)";

// Half-open on purpose of the split: ?2 is the start of the current period, so an order created at
// exactly that instant counts in the current period and not in both.
constexpr std::string_view kPreviousSql =
    "SELECT decimal_sum(total_amount) as revenue, COUNT(*) as order_count FROM orders WHERE created_at >= ?1 AND "
    "created_at < ?2 AND status NOT IN ('cancelled', 'refunded')";

// Runs on the caller's connection, so a batch can call it repeatedly. The first scan fills the
// totals and the id set; the items-sold step depends on both, and the growth figures at the end
// need the finished revenue and order count.
Result<SalesSummary, SqliteAccessError> summarize(Connection& c, const AnalyticsQuery& query) {
  const PeriodRange range = resolve_analytics_period(query);
  const SqlParams bounds = range_params(range);
  SalesSummary out;
  IdSet counted;  // the ids of the period's counted orders
  out.period_start = range.start;
  out.period_end = range.end;
  {
    KR_ASSIGN(Statement rows, c.prepare_cached(current_sql(range)));
    storage::bind_params(rows, bounds);
    IdSet customers;
    for (;;) {
      KR_ASSIGN(bool has_row, rows.step());
      if (!has_row) break;
      KR_ASSIGN(Decimal total, storage::decimal_at(rows, 0, kEntity, "revenue", storage::Unreadable::kCore));
      // Revenue is added as Decimal, so cents don't drift as they would in a double. A sum that
      // fails its check ends the whole report rather than leaving a partial total.
      KR_ASSIGN(out.total_revenue, exact(out.total_revenue.checked_add(total)));
      KR_ASSIGN(std::string_view customer, rows.get_text_view(1));
      // The set holds each customer once, so three orders from two customers give unique_customers
      // 2 while order_count reaches 3.
      customers.insert(customer);
      KR_ASSIGN(std::string_view id, rows.get_text_view(2));
      counted.insert(id);
      ++out.order_count;
    }
    out.unique_customers = static_cast<std::int64_t>(customers.size());
  }
  // Items sold. When the period holds a good share of all orders, one pass
  // over every line with the period's order ids at hand costs less than an
  // index search for each order's lines. The orders are counted only up to
  // one past four times the period's: whether there are more is all the
  // choice needs, and a day of a large file then counts a few of its orders
  // instead of all of them.
  std::int64_t all_orders = 0;
  // A period without counted orders skips both ways of counting items, and items_sold keeps its
  // initial value.
  if (out.order_count > 0) {
    KR_ASSIGN(all_orders, storage::query_count(c, kCountOrdersUpTo, {storage::SqlParam(out.order_count * 4 + 1)}));
  }
  // With 25 counted orders the limit is 101. A table of 100 orders returns 100, and 100 >= 100
  // picks the full pass over the lines; a table of 5000 returns 101, and 100 >= 101 fails, so the
  // order index is used.
  if (out.order_count > 0 && out.order_count * 4 >= all_orders) {
    KR_ASSIGN(Statement lines, c.prepare_cached("SELECT order_id, quantity FROM order_items"));
    for (;;) {
      KR_ASSIGN(bool has_row, lines.step());
      if (!has_row) break;
      KR_ASSIGN(std::string_view order_id, lines.get_text_view(0));
      // The set was filled under the same period and status conditions that items_sold_sql
      // applies, so lines of cancelled, refunded or out-of-period orders drop out here. A change
      // to one filter must be made in the other, or the total would depend on the branch taken.
      if (!counted.contains(order_id)) continue;
      KR_ASSIGN(std::int64_t quantity, lines.get_i64(1));
      out.items_sold += quantity;
    }
  } else if (out.order_count > 0) {
    KR_ASSIGN(Statement row, one_row(c, items_sold_sql(range), bounds));
    KR_ASSIGN(out.items_sold, row.get_i64(0));
  }
  Decimal previous_revenue;
  std::int64_t previous_orders = 0;
  {
    // Steps back by the period's own length: a range of seven days is compared with the seven days
    // that end where it starts.
    const Instant previous_start = range.start.plus_nanos(-range.end.nanos_since(range.start));
    // An aggregate without GROUP BY yields one row even when no order matches, so one_row has a
    // row to read for an empty previous period too.
    KR_ASSIGN(Statement row, one_row(c, kPreviousSql, {previous_start.to_rfc3339(), range.start.to_rfc3339()}));
    KR_ASSIGN(previous_revenue, storage::decimal_at(row, 0, kEntity, "previous_revenue", storage::Unreadable::kCore));
    KR_ASSIGN(previous_orders, row.get_i64(1));
  }
  const Decimal hundred = Decimal::from_i64(100);
  // Guards the division. Going from 120 to 150 gives a change of 30, a ratio of 0.25 and a growth
  // of 25; a fall gives a negative figure.
  if (!previous_revenue.is_zero()) {
    KR_ASSIGN(Decimal change, exact(out.total_revenue.checked_sub(previous_revenue)));
    KR_ASSIGN(Decimal ratio, exact(change.checked_div(previous_revenue)));
    KR_ASSIGN(out.revenue_growth_percent, exact(ratio.checked_mul(hundred)));
  } else {
    // Growth from zero has no ratio, so it is reported as 100 when there is revenue now and 0 when
    // there is none.
    out.revenue_growth_percent = out.total_revenue.is_zero() ? Decimal::zero() : hundred;
  }
  if (previous_orders >= 1) {
    // Both operands are cast before dividing, since integer division would cut the fraction off:
    // 12 orders after 8 give 4 / 8 * 100 = 50, not 0.
    const double growth = (static_cast<double>(out.order_count - previous_orders) /
                           static_cast<double>(previous_orders)) * 100.0;
    auto converted = Decimal::from_f64(growth);
    // Unlike the revenue steps, a failed conversion here doesn't end the report; the field keeps
    // its initial value. The average order value below is treated the same way.
    if (converted.ok()) out.order_growth_percent = converted.value();
  } else {
    out.order_growth_percent = out.order_count >= 1 ? hundred : Decimal::zero();
  }
  if (out.order_count >= 1) {
    auto average = out.total_revenue.checked_div(Decimal::from_i64(out.order_count));
    if (average.ok()) out.average_order_value = average.value();
  }
  return out;
}

// Ranked largest first; equal amounts by the text key, so the order (and
// what a limit keeps) never depends on how the database grouped the rows.
template <typename T, typename Amount, typename Key>
void rank(std::vector<T>& rows, Amount amount_of, Key key_of) {
  std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) {
    const int order = Decimal::compare(amount_of(a), amount_of(b));
    if (order != 0) return order > 0;
    return key_of(a) < key_of(b);
  });
}

// Cuts the tail only, so rows must already be ranked. Without a limit ten rows stay; a list
// shorter than the limit is left as it is.
template <typename T>
void keep_first(std::vector<T>& rows, std::optional<std::uint32_t> limit) {
  const std::size_t n = limit.value_or(10);
  if (rows.size() > n) rows.resize(n);
}

}  // namespace

Result<SalesSummary, CommerceError> SqliteAnalyticsRepository::sales_summary(const AnalyticsQuery& query) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return summarize(c, query); });
}

Result<std::vector<SalesSummary>, CommerceError> SqliteAnalyticsRepository::get_sales_summaries_batch(
    const std::vector<AnalyticsQuery>& queries) const {
  // Checked before a connection is taken. The message spells the maximum out, so a change to
  // kMaxSummaryBatch needs the text changed with it.
  if (queries.size() > kMaxSummaryBatch) {
    return Err(CommerceError::validation_error("Batch size " + std::to_string(queries.size()) +
                                               " exceeds maximum of 1000"));
  }
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<SalesSummary>, SqliteAccessError> {
        std::vector<SalesSummary> out;
        out.reserve(queries.size());
        // Summaries come back in the order of the queries, all from one connection. The first one
        // that fails ends the batch, and the summaries already made are dropped.
        for (const AnalyticsQuery& query : queries) {
          KR_ASSIGN(SalesSummary summary, summarize(c, query));
          out.push_back(std::move(summary));
        }
        return out;
      });
}

Result<std::vector<RevenueByPeriod>, CommerceError> SqliteAnalyticsRepository::revenue_by_period(
    const AnalyticsQuery& query) const {
  const PeriodRange range = resolve_analytics_period(query);
  // Days are the default bucket. The same expression goes into SELECT and GROUP BY, so the label
  // shown and the grouping can't differ.
  const std::string key = period_key_expression(query.granularity.value_or(TimeGranularity::Day));
  // A bucket without counted orders produces no row, so callers see gaps, not zeros. period_start
  // is the time of the first counted order in the bucket, not the bucket's calendar start.
  const std::string sql = "SELECT " + key +
                          " as period, decimal_sum(total_amount) as revenue, COUNT(*) as order_count, "
                          "MIN(created_at) as period_start FROM orders WHERE created_at >= ?1 AND created_at " +
                          std::string(range.end_operator()) +
                          " ?2 AND status NOT IN ('cancelled', 'refunded') GROUP BY " + key + " ORDER BY period";
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<RevenueByPeriod>, SqliteAccessError> {
        return storage::select_rows<RevenueByPeriod>(
            c, sql, range_params(range), [&](const Statement& row) -> Result<RevenueByPeriod, SqliteAccessError> {
              RevenueByPeriod out;
              KR_ASSIGN(out.period, row.get_text(0));
              KR_ASSIGN(out.revenue, storage::decimal_at(row, 1, kEntity, "revenue", storage::Unreadable::kCore));
              KR_ASSIGN(out.order_count, row.get_i64(2));
              KR_ASSIGN(std::string_view first, row.get_text_view(3));
              auto at = Instant::parse_rfc3339(first);
              // A time that can't be parsed falls back to the start of the whole range instead of
              // failing the report.
              out.period_start = at.ok() ? at.value() : range.start;
              return out;
            });
      });
}

Result<std::vector<TopProduct>, CommerceError> SqliteAnalyticsRepository::top_products(
    const AnalyticsQuery& query) const {
  const PeriodRange range = resolve_analytics_period(query);
  // The lines of the period's counted orders, order by order; grouped here
  // by SKU with exact sums, so neither a GROUP BY nor a COUNT(DISTINCT) needs
  // a temporary B-tree.
  const std::string sql =
      "SELECT oi.product_id, oi.sku, oi.name, oi.quantity, oi.total, oi.order_id, oi.unit_price FROM orders o "
      "CROSS JOIN order_items oi ON oi.order_id = o.id WHERE o.created_at >= ?1 AND o.created_at " +
      std::string(range.end_operator()) + " ?2 AND o.status NOT IN ('cancelled', 'refunded')";
  // A limit of zero is answered without touching the database.
  if (query.limit && *query.limit == 0) return std::vector<TopProduct>{};
  // Running state for one SKU. price_sum and lines give a plain mean over order lines, not
  // weighted by quantity: one unit at 10 and nine units at 20 average to 15.
  struct Group {
    std::string product_id;
    std::string name;
    std::string last_order;
    TopProduct product;
    Decimal price_sum;
    std::int64_t lines = 0;
  };
  auto grouped = storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<Group>, SqliteAccessError> {
        KR_ASSIGN(Statement rows, c.prepare_cached(sql));
        storage::bind_params(rows, range_params(range));
        // Maps a SKU to its position in groups, not to a pointer, because the vector moves its
        // elements when it grows.
        std::unordered_map<std::string, std::size_t> index;
        std::vector<Group> groups;
        for (;;) {
          KR_ASSIGN(bool has_row, rows.step());
          if (!has_row) break;
          KR_ASSIGN(std::string_view sku, rows.get_text_view(1));
          // groups.size() is the position a new group is about to get, so the entry is right only
          // if emplace_back follows at once for an added SKU.
          auto [at, added] = index.try_emplace(std::string(sku), groups.size());
          if (added) {
            groups.emplace_back();
            groups.back().product.sku = std::string(sku);
          }
          // Taken after any emplace_back, which could otherwise leave the reference dangling.
          Group& g = groups[at->second];
          KR_ASSIGN(std::string_view product_id, rows.get_text_view(0));
          // Lines with the same SKU may carry different product ids or names. Keeping the largest
          // text of each makes the result independent of the order the rows arrive in.
          if (added || product_id > g.product_id) g.product_id = std::string(product_id);
          KR_ASSIGN(std::string_view name, rows.get_text_view(2));
          if (added || name > g.name) g.name = std::string(name);
          KR_ASSIGN(std::int64_t quantity, rows.get_i64(3));
          g.product.units_sold += quantity;
          KR_ASSIGN(Decimal total, storage::decimal_at(rows, 4, kEntity, "revenue", storage::Unreadable::kCore));
          KR_ASSIGN(g.product.revenue, exact(g.product.revenue.checked_add(total)));
          // An order's lines come together, so a new order id is a new order.
          KR_ASSIGN(std::string_view order_id, rows.get_text_view(5));
          // last_order is kept per SKU, so an order with lines A, B, A still counts once for A.
          // This relies on the join reading orders in the outer loop; rows mixed across orders
          // would be counted again.
          if (added || order_id != g.last_order) {
            g.last_order = std::string(order_id);
            ++g.product.order_count;
          }
          KR_ASSIGN(Decimal price, storage::decimal_at(rows, 6, kEntity, "average_price", storage::Unreadable::kCore));
          KR_ASSIGN(g.price_sum, exact(g.price_sum.checked_add(price)));
          ++g.lines;
        }
        return groups;
      });
  KR_TRY(grouped);
  std::vector<TopProduct> ranked;
  ranked.reserve(grouped.value().size());
  for (Group& g : grouped.value()) {
    auto id = Uuid::parse(g.product_id);
    // An id that isn't a valid UUID leaves product_id empty, and the product still appears in the
    // ranking.
    if (id.ok()) g.product.product_id = id.value();
    g.product.name = std::move(g.name);
    // The divisor is at least 1, since a group is created only when a line for it has been read.
    auto average = g.price_sum.checked_div(Decimal::from_i64(g.lines));
    if (average.ok()) g.product.average_price = average.value();
    ranked.push_back(std::move(g.product));
  }
  rank(ranked, [](const TopProduct& p) -> const Decimal& { return p.revenue; },
       [](const TopProduct& p) -> const std::string& { return p.sku; });
  keep_first(ranked, query.limit);
  return ranked;
}

Result<std::vector<ProductPerformance>, CommerceError> SqliteAnalyticsRepository::product_performance(
    const AnalyticsQuery& query) const {
  // Inherits the ranking, the status filter and the limit of top_products, including its default
  // of ten.
  KR_ASSIGN(std::vector<TopProduct> top, top_products(query));
  std::vector<ProductPerformance> out;
  out.reserve(top.size());
  for (TopProduct& p : top) {
    ProductPerformance perf;
    // A stable stand-in: a fresh random id per call would make the same
    // report name a different product each time it is read.
    perf.product_id = p.product_id.value_or(Uuid::nil());
    perf.sku = std::move(p.sku);
    perf.name = std::move(p.name);
    perf.units_sold = p.units_sold;
    perf.revenue = p.revenue;
    out.push_back(std::move(perf));
  }
  return out;
}

Result<std::vector<RevenueForecast>, CommerceError> SqliteAnalyticsRepository::revenue_forecast(
    std::uint32_t periods_ahead, TimeGranularity granularity) const {
  if (periods_ahead > kMaxForecastPeriods) {
    return Err(CommerceError::validation_error("periods_ahead must be at most 1000"));
  }
  // Months over a year are the default, used for any granularity other than day or week.
  std::int64_t look_back_days = 365;
  TimeGranularity bucket = TimeGranularity::Month;
  if (granularity == TimeGranularity::Day) {
    look_back_days = 90;
    bucket = TimeGranularity::Day;
  } else if (granularity == TimeGranularity::Week) {
    look_back_days = 180;
    bucket = TimeGranularity::Week;
  }
  const std::string key = period_key_expression(bucket);
  // The inner query gives one sum per bucket and the outer one adds and counts them. Buckets
  // without orders don't exist here, so sums of 300 and 500 average to 400 however many empty
  // buckets lie between.
  const std::string sql =
      "SELECT decimal_sum(period_revenue), COUNT(*) FROM (SELECT decimal_sum(total_amount) as period_revenue FROM "
      "orders WHERE created_at >= ?1 AND status NOT IN ('cancelled', 'refunded') GROUP BY " +
      key + ")";
  const std::string window_start = Instant::now().plus_seconds(-look_back_days * 86400).to_rfc3339();
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<RevenueForecast>, SqliteAccessError> {
        KR_ASSIGN(Statement row, one_row(c, sql, {window_start}));
        KR_ASSIGN(Decimal total, storage::decimal_at(row, 0, kEntity, "period_revenue", storage::Unreadable::kCore));
        KR_ASSIGN(std::int64_t buckets, row.get_i64(1));
        Decimal average;
        // No orders in the window means no division; the average keeps its initial value and the
        // same number of periods is still returned.
        if (buckets > 0) {
          KR_ASSIGN(average, exact(total.checked_div(Decimal::from_i64(buckets))));
        }
        // 15 with two decimal places is 0.15, so an average of 400 gets the bounds 340 and 460.
        const Decimal band = *Decimal::from_parts(15, 2, false);
        KR_ASSIGN(Decimal lower, exact(average.checked_mul(Decimal::one().checked_sub(band).value())));
        KR_ASSIGN(Decimal upper, exact(average.checked_mul(Decimal::one().checked_add(band).value())));
        std::vector<RevenueForecast> out;
        out.reserve(periods_ahead);
        // The forecast is flat: each period repeats the same average and bounds, and only the
        // label changes, from "Period +1" up. Zero periods give an empty list.
        for (std::uint32_t n = 1; n <= periods_ahead; ++n) {
          RevenueForecast f;
          f.period = "Period +" + std::to_string(n);
          f.forecasted_revenue = average;
          f.lower_bound = lower;
          f.upper_bound = upper;
          f.confidence_level = *Decimal::from_parts(8, 1, false);
          // Derived from the window's length in units of 30 days, not from the buckets found: 90,
          // 180 and 365 days give 3, 6 and 12.
          f.based_on_periods = static_cast<std::uint32_t>(look_back_days / 30);
          out.push_back(std::move(f));
        }
        return out;
      });
}

}  // namespace kestrune::analytics
