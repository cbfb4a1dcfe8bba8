// Customer, order status, fulfilment and return reports.
#include <algorithm>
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

Result<std::int64_t, SqliteAccessError> count(Connection& c, std::string_view sql, const SqlParams& params) {
  return storage::query_count(c, sql, params);
}

// Builds the half of a WHERE clause that bounds a column by the period. The start is always
// included; whether the end is depends on the operator the range supplies. The bounds are numbered
// ?1 and ?2, so the query must be given range_params in that order. The column name is spliced
// into the SQL as it stands, so callers pass literals.
std::string in_period(std::string_view column, const PeriodRange& range) {
  return std::string(column) + " >= ?1 AND " + std::string(column) + " " + std::string(range.end_operator()) +
         " ?2";
}

}  // namespace

// Mixes two scopes. The period bounds new_customers alone; the other figures are read over the
// whole tables, whatever range the query carries.
Result<CustomerMetrics, CommerceError> SqliteAnalyticsRepository::customer_metrics(
    const AnalyticsQuery& query) const {
  const PeriodRange range = resolve_analytics_period(query);
  const std::string new_sql = "SELECT COUNT(*) FROM customers WHERE " + in_period("created_at", range);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<CustomerMetrics, SqliteAccessError> {
        CustomerMetrics out;
        KR_ASSIGN(out.total_customers, count(c, "SELECT COUNT(*) FROM customers", {}));
        KR_ASSIGN(out.new_customers, count(c, new_sql, range_params(range)));
        // A returning customer has more than one order of any status, so a cancelled order counts
        // here although the revenue query below leaves it out.
        KR_ASSIGN(out.returning_customers,
                  count(c,
                        "SELECT COUNT(*) FROM (SELECT customer_id FROM orders GROUP BY customer_id HAVING "
                        "COUNT(*) > 1)",
                        {}));
        {
          // An aggregate without GROUP BY gives one row even over no orders, so one_row does not
          // fail on an empty table. Buyers are the distinct customers behind the same filtered
          // orders, which keeps the dividend and the divisor in step.
          KR_ASSIGN(Statement row, one_row(c,
                                           "SELECT decimal_sum(total_amount), COUNT(DISTINCT customer_id) FROM "
                                           "orders WHERE status NOT IN ('cancelled', 'refunded')",
                                           {}));
          KR_ASSIGN(Decimal revenue,
                    storage::decimal_at(row, 0, kEntity, "lifetime_revenue", storage::Unreadable::kCore));
          KR_ASSIGN(std::int64_t buyers, row.get_i64(1));
          // With no buyers the division is skipped and the average keeps its default. Revenue of
          // 300 from 4 buyers gives 75, however many orders they placed. A quotient that cannot be
          // formed also leaves the default rather than failing the report.
          if (buyers > 0) {
            auto average = revenue.checked_div(Decimal::from_i64(buyers));
            if (average.ok()) out.average_lifetime_value = average.value();
          }
        }
        {
          // Averages the order counts of customers who have at least one order: counts of 1 and 2
          // give 1.5, and a customer with none does not lower it. AVG over no groups is NULL,
          // which COALESCE turns into 0. The cast hands decimal_at a text to parse.
          KR_ASSIGN(Statement row,
                    one_row(c,
                            "SELECT CAST(COALESCE(AVG(cnt), 0) AS TEXT) FROM (SELECT customer_id, COUNT(*) as cnt "
                            "FROM orders GROUP BY customer_id)",
                            {}));
          KR_ASSIGN(out.average_orders_per_customer,
                    storage::decimal_at(row, 0, kEntity, "average_orders_per_customer", storage::Unreadable::kCore));
        }
        return out;
      });
}

Result<std::vector<TopCustomer>, CommerceError> SqliteAnalyticsRepository::top_customers(
    const AnalyticsQuery& query) const {
  // A limit of 0 is answered before the period is resolved or a connection is taken.
  if (query.limit && *query.limit == 0) return std::vector<TopCustomer>{};
  const PeriodRange range = resolve_analytics_period(query);
  // The status and period tests sit in the ON clause, not in a WHERE. A customer without matching
  // orders therefore keeps a row, and COUNT(o.id) is 0 for it because it skips NULL. Moving the
  // tests to WHERE would drop such customers. Joining a NULL first or last name with || gives
  // NULL, so the name falls back to the email.
  const std::string sql =
      "SELECT c.id, c.email, COALESCE(c.first_name || ' ' || c.last_name, c.email) as name, "
      "decimal_sum(o.total_amount) as total_spent, COUNT(o.id) as order_count, MIN(o.created_at) as first_order, "
      "MAX(o.created_at) as last_order FROM customers c LEFT JOIN orders o ON c.id = o.customer_id AND "
      "o.status NOT IN ('cancelled', 'refunded') AND " +
      in_period("o.created_at", range) + " GROUP BY c.id";
  auto rows = storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<std::pair<std::string, TopCustomer>>, SqliteAccessError> {
        using Row = std::pair<std::string, TopCustomer>;
        return storage::select_rows<Row>(c, sql, range_params(range), [](const Statement& row) -> Result<Row, SqliteAccessError> {
          Row out;
          TopCustomer& t = out.second;
          // The id text is kept beside the parsed UUID because it breaks ties in the ranking
          // below. Ids that do not parse all become the nil UUID and could not be told apart by
          // it.
          KR_ASSIGN(out.first, row.get_text(0));
          auto id = Uuid::parse(out.first);
          t.customer_id = id.ok() ? id.value() : Uuid::nil();
          KR_ASSIGN(t.email, row.get_text(1));
          KR_ASSIGN(t.name, row.get_text(2));
          KR_ASSIGN(t.total_spent, storage::decimal_at(row, 3, kEntity, "total_spent", storage::Unreadable::kCore));
          KR_ASSIGN(t.order_count, row.get_i64(4));
          // Guards the division for customers with no counted orders. A spend of 90 over 4 orders
          // gives 22.5.
          if (t.order_count > 0) {
            auto average = t.total_spent.checked_div(Decimal::from_i64(t.order_count));
            if (average.ok()) t.average_order_value = average.value();
          }
          // Columns 5 and 6 are the first and last order times. A NULL, as for a customer without
          // matching orders, or a text that does not parse leaves the time unset; a failed column
          // read still fails the report.
          for (int i : {5, 6}) {
            KR_ASSIGN(std::optional<std::string> text, row.get_optional_text(i));
            std::optional<Instant> at;
            if (text) {
              auto parsed = Instant::parse_rfc3339(*text);
              if (parsed.ok()) at = parsed.value();
            }
            (i == 5 ? t.first_order : t.last_order) = at;
          }
          return out;
        });
      });
  KR_TRY(rows);
  auto ranked = std::move(rows).value();
  // Ranking happens here and not in SQL because the totals must compare as numbers: as text, "90"
  // would sort above "100". The id makes the order the same from run to run when totals are equal.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    const int order = Decimal::compare(a.second.total_spent, b.second.total_spent);
    if (order != 0) return order > 0;
    return a.first < b.first;
  });
  // The cut comes after the sort, so all customers are read whatever the limit is; without one, 10
  // are returned.
  const std::size_t n = std::min<std::size_t>(ranked.size(), query.limit.value_or(10));
  std::vector<TopCustomer> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(ranked[i].second));
  return out;
}

Result<OrderStatusBreakdown, CommerceError> SqliteAnalyticsRepository::order_status_breakdown(
    const AnalyticsQuery& query) const {
  const PeriodRange range = resolve_analytics_period(query);
  // The period's statuses, one row per order, counted here: the period's
  // index holds the status, so the rows come from it alone, and counting
  // them needs no temporary B-tree to group by status (which, over a period
  // of most of the file, cost more than reading it). Equal texts are one
  // group, byte for byte, as GROUP BY groups them.
  const std::string sql = "SELECT status FROM orders WHERE " + in_period("created_at", range);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<OrderStatusBreakdown, SqliteAccessError> {
        OrderStatusBreakdown out;
        KR_ASSIGN(Statement statement, c.prepare_cached(sql));
        storage::bind_params(statement, range_params(range));
        for (;;) {
          KR_ASSIGN(bool has_row, statement.step());
          if (!has_row) break;
          // The view is used up within this pass, before the next step moves the statement to
          // another row.
          KR_ASSIGN(std::string_view status, statement.get_text_view(0));
          // Counted before the status is matched, so a status outside the seven named ones still
          // adds to the total. The named counts can then sum to less than it.
          ++out.total;
          if (status == "pending") ++out.pending;
          else if (status == "confirmed") ++out.confirmed;
          else if (status == "processing") ++out.processing;
          else if (status == "shipped") ++out.shipped;
          else if (status == "delivered") ++out.delivered;
          else if (status == "cancelled") ++out.cancelled;
          else if (status == "refunded") ++out.refunded;
        }
        return out;
      });
}

// Takes no period: the query is ignored and both figures describe the present state.
Result<FulfillmentMetrics, CommerceError> SqliteAnalyticsRepository::fulfillment_metrics(
    const AnalyticsQuery&) const {
  // The day starts at midnight UTC, not local midnight, and is fixed once before the connection is
  // taken.
  const std::string day_start = Instant::now().date().start_of_day_utc().to_rfc3339();
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<FulfillmentMetrics, SqliteAccessError> {
        FulfillmentMetrics out;
        KR_ASSIGN(out.shipped_today,
                  count(c, "SELECT COUNT(*) FROM orders WHERE status = 'shipped' AND updated_at >= ?1", {day_start}));
        KR_ASSIGN(out.awaiting_shipment,
                  count(c, "SELECT COUNT(*) FROM orders WHERE status IN ('confirmed', 'processing')", {}));
        return out;
      });
}

Result<ReturnMetrics, CommerceError> SqliteAnalyticsRepository::return_metrics(const AnalyticsQuery& query) const {
  const PeriodRange range = resolve_analytics_period(query);
  const std::string returns_sql = "SELECT COUNT(*) FROM returns WHERE " + in_period("created_at", range);
  const std::string orders_sql = "SELECT COUNT(*) FROM orders WHERE " + in_period("created_at", range);
  const std::string refunds_sql =
      "SELECT decimal_sum(refund_amount) FROM returns WHERE " + in_period("created_at", range);
  const std::string reasons_sql = "SELECT reason, COUNT(*) as cnt FROM returns WHERE " +
                                  in_period("created_at", range) + " GROUP BY reason ORDER BY cnt DESC, reason";
  const std::string products_sql =
      "SELECT ri.sku, MAX(ri.name) as name, SUM(ri.quantity) as units_returned, COALESCE((SELECT "
      "SUM(oi.quantity) FROM order_items oi WHERE oi.sku = ri.sku), 0) as units_sold FROM return_items ri JOIN "
      "returns r ON ri.return_id = r.id WHERE " +
      in_period("r.created_at", range) + " GROUP BY ri.sku ORDER BY units_returned DESC, ri.sku LIMIT 10";
  // All five statements bind these same two texts, so they cover one identical period.
  const SqlParams bounds = range_params(range);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<ReturnMetrics, SqliteAccessError> {
        ReturnMetrics out;
        KR_ASSIGN(out.total_returns, count(c, returns_sql, bounds));
        KR_ASSIGN(std::int64_t orders, count(c, orders_sql, bounds));
        // Returns created in the period over orders created in it: 5 returns against 40 orders
        // give 12.5. A period without orders gives 0 through percent_of.
        KR_ASSIGN(out.return_rate_percent, percent_of(out.total_returns, orders));
        // Held as text and parsed as the last step, so a failure in the reason or product queries
        // is reported ahead of an amount that does not parse.
        std::string refunded;
        {
          KR_ASSIGN(Statement row, one_row(c, refunds_sql, bounds));
          KR_ASSIGN(refunded, row.get_text(0));
        }
        const std::int64_t total = out.total_returns;
        KR_ASSIGN(out.returns_by_reason,
                  storage::select_rows<ReturnReasonCount>(
                      c, reasons_sql, bounds, [&](const Statement& row) -> Result<ReturnReasonCount, SqliteAccessError> {
                        ReturnReasonCount r;
                        KR_ASSIGN(r.reason, row.get_text(0));
                        KR_ASSIGN(r.count, row.get_i64(1));
                        // The share is taken of all returns in the period, not of orders: 3 of 12
                        // returns give 25.
                        KR_ASSIGN(r.percent, percent_of(r.count, total));
                        return r;
                      }));
        KR_ASSIGN(out.top_returned_products,
                  storage::select_rows<ReturnedProduct>(
                      c, products_sql, bounds, [](const Statement& row) -> Result<ReturnedProduct, SqliteAccessError> {
                        ReturnedProduct p;
                        KR_ASSIGN(p.sku, row.get_text(0));
                        KR_ASSIGN(p.name, row.get_text(1));
                        KR_ASSIGN(p.units_returned, row.get_i64(2));
                        KR_ASSIGN(p.units_sold, row.get_i64(3));
                        // A SKU with no order items has units_sold 0 from the COALESCE in the
                        // query and keeps the default rate.
                        if (p.units_sold > 0) {
                          KR_ASSIGN(p.return_rate_percent, percent_of(p.units_returned, p.units_sold));
                        }
                        return p;
                      }));
        KR_ASSIGN(out.total_refunded, amount(refunded, "total_refunded"));
        return out;
      });
}

}  // namespace kestrune::analytics
