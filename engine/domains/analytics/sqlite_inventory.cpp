// Stock reports: health classes and stock value, low stock, movement over a
// period and the demand forecast. Quantities are decimal text; every sum and
// comparison is made on exact decimals, never on the text or on floats.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/text_join.hpp"
#include "engine/domains/analytics/report_support.hpp"
#include "engine/domains/analytics/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::analytics {

namespace {

using namespace detail;

// Serves two reports: inventory_health uses it for a balance without a reorder point,
// low_stock_items when the caller gives no threshold.
const Decimal kDefaultThreshold = Decimal::from_i64(10);

// The transaction types each movement total counts: the names other writers
// use beside the inventory area's own (a shipment is a sale, a receipt is
// received, an adjustment of either sign is adjusted).
constexpr std::string_view kSold = "('sale', 'shipment')";
constexpr std::string_view kReceived = "('adjustment_in', 'receipt')";
// 'adjustment_in' stands in this list and in kReceived, so one such row adds to both totals. The
// movement columns therefore do not add up to the net change, which inventory_movement sums by
// itself over every type.
constexpr std::string_view kAdjusted = "('adjustment_in', 'adjustment_out', 'adjustment')";

// Summing the absolute values exactly: the positive and the negative rows
// apart, so no quantity passes through a float.
std::string negative(std::string_view column) { return "ltrim(" + std::string(column) + ") LIKE '-%'"; }

// Subtracts exactly; a result that cannot be represented fails the report through exact.
Result<Decimal, SqliteAccessError> difference(const Decimal& a, const Decimal& b) {
  return exact(a.checked_sub(b));
}

}  // namespace

Result<InventoryHealth, CommerceError> SqliteAnalyticsRepository::inventory_health() const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<InventoryHealth, SqliteAccessError> {
        InventoryHealth out;
        // Counts items, while the three classes below count balances. An item stocked at two
        // locations is classed twice and an item without a balance not at all, so the classes need
        // not add up to this figure.
        KR_ASSIGN(out.total_skus, storage::query_count(c, "SELECT COUNT(*) FROM inventory_items", {}));
        KR_ASSIGN(Statement balances,
                  c.prepare_cached("SELECT ib.quantity_on_hand, ib.reorder_point FROM inventory_items ii JOIN "
                                   "inventory_balances ib ON ii.id = ib.item_id"));
        for (;;) {
          KR_ASSIGN(bool has_row, balances.step());
          if (!has_row) break;
          KR_ASSIGN(Decimal on_hand,
                    storage::decimal_at(balances, 0, kEntity, "quantity_on_hand", storage::Unreadable::kCore));
          // A NULL reorder point is read as absent and replaced by the default of 10 in the
          // comparison below. A stored 0 is a real value and stays 0.
          KR_ASSIGN(std::optional<Decimal> reorder,
                    storage::optional_decimal_at(balances, 1, kEntity, "reorder_point", storage::Absence::kNullOnly,
                                                 storage::Unreadable::kCore));
          // One class per balance, out of stock first: a balance with
          // nothing on hand is never also "in stock" below a negative
          // reorder point.
          if (!on_hand.is_positive()) {
            ++out.out_of_stock_skus;
          } else if (on_hand > reorder.value_or(kDefaultThreshold)) {
            // The comparison is strict. With no reorder point, 11 on hand is in stock and 10 is
            // low.
            ++out.in_stock_skus;
          } else {
            ++out.low_stock_skus;
          }
        }
        // Values stock at the variant's cost, else its price, else 0, so an item without a
        // matching variant adds nothing. Quantity and unit value are multiplied and summed in one
        // aggregate, which returns a row even when there are no items.
        KR_ASSIGN(Statement value,
                  one_row(c,
                          "SELECT decimal_sum_product(ib.quantity_on_hand, COALESCE(pv.cost, pv.price, 0)) FROM "
                          "inventory_items ii LEFT JOIN inventory_balances ib ON ii.id = ib.item_id LEFT JOIN "
                          "product_variants pv ON ii.sku = pv.sku",
                          {}));
        KR_ASSIGN(out.total_value, storage::decimal_at(value, 0, kEntity, "total_value", storage::Unreadable::kCore));
        return out;
      });
}

Result<std::vector<LowStockItem>, CommerceError> SqliteAnalyticsRepository::low_stock_items(
    std::optional<Decimal> threshold) const {
  const Decimal limit = threshold.value_or(kDefaultThreshold);
  auto listed = storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<LowStockItem>, SqliteAccessError> {
        // The loop below closes an item when the id changes, so ORDER BY ii.id is essential:
        // without it the locations of one item could be split into several entries. The LEFT JOIN
        // keeps items that have no balance at all.
        KR_ASSIGN(Statement rows,
                  c.prepare_cached("SELECT ii.id, ii.sku, ii.name, ib.quantity_on_hand, ib.quantity_allocated, "
                                   "ib.reorder_point FROM inventory_items ii LEFT JOIN inventory_balances ib ON "
                                   "ii.id = ib.item_id ORDER BY ii.id"));
        std::vector<LowStockItem> kept;
        // Unset until the first row arrives, which tells close that there is nothing to finish
        // yet.
        std::optional<std::int64_t> current;
        LowStockItem item;
        std::vector<std::string> reorder_points;
        // Closes the item being read: kept when at or below the limit, and
        // only then are its reorder points read, compared by value.
        auto close = [&]() -> Status<SqliteAccessError> {
          // Reached on the first row, and after the loop when there are no items.
          if (!current) return Unit{};
          // Works on totals over all locations. On hand 8 and 5 with 4 and 1 allocated gives 13 -
          // 5 = 8, which is within a limit of 10.
          KR_ASSIGN(item.available, difference(item.on_hand, item.allocated));
          if (item.available <= limit) {
            for (const std::string& text : reorder_points) {
              KR_ASSIGN(Decimal point, amount(text, "reorder_point"));
              // Ends with the largest reorder point among the item's locations, or unset when none
              // has one. A point that does not parse fails the report, but for an item above the
              // limit it is never looked at.
              if (!item.reorder_point || point > *item.reorder_point) item.reorder_point = point;
            }
            kept.push_back(std::move(item));
          }
          // The item has been moved from or still carries the sums of the last id, so it must be
          // reset before the next one adds to it.
          item = LowStockItem{};
          reorder_points.clear();
          return Unit{};
        };
        for (;;) {
          KR_ASSIGN(bool has_row, rows.step());
          if (!has_row) break;
          KR_ASSIGN(std::int64_t id, rows.get_i64(0));
          if (!current || *current != id) {
            // Must run before current and the item's texts change, since it finishes the previous
            // item from them.
            KR_TRY(close());
            current = id;
            KR_ASSIGN(item.sku, rows.get_text(1));
            KR_ASSIGN(item.name, rows.get_text(2));
          }
          KR_ASSIGN(std::optional<Decimal> on_hand,
                    storage::optional_decimal_at(rows, 3, kEntity, "on_hand", storage::Absence::kNullOnly,
                                                 storage::Unreadable::kCore));
          KR_ASSIGN(std::optional<Decimal> allocated,
                    storage::optional_decimal_at(rows, 4, kEntity, "allocated", storage::Absence::kNullOnly,
                                                 storage::Unreadable::kCore));
          // NULL quantities, from a missing balance or an empty column, add nothing. An item
          // without balances thus has 0 available and is listed for any threshold of 0 or more.
          if (on_hand) {
            KR_ASSIGN(item.on_hand, exact(item.on_hand.checked_add(*on_hand)));
          }
          if (allocated) {
            KR_ASSIGN(item.allocated, exact(item.allocated.checked_add(*allocated)));
          }
          KR_ASSIGN(std::optional<std::string> point, rows.get_optional_text(5));
          if (point) reorder_points.push_back(std::move(*point));
        }
        // No id change follows the last item, so it is closed here; without this call it would be
        // lost.
        KR_TRY(close());
        return kept;
      });
  KR_TRY(listed);
  std::vector<LowStockItem> out = std::move(listed).value();
  // Being stable, the sort leaves items with equal availability in the id order of the query.
  std::stable_sort(out.begin(), out.end(),
                   [](const LowStockItem& a, const LowStockItem& b) { return a.available < b.available; });
  return out;
}

Result<std::vector<InventoryMovement>, CommerceError> SqliteAnalyticsRepository::inventory_movement(
    const AnalyticsQuery& query) const {
  const PeriodRange range = resolve_analytics_period(query);
  const std::string q = "it.quantity";
  // A CASE without ELSE gives NULL for rows of other types, so each sum takes in just its own.
  // Sales are summed in two columns by sign, and the last column sums every quantity whatever its
  // type. The inner join with the period in its ON clause leaves out items without a transaction
  // in the range.
  const std::string sql =
      "SELECT ii.sku, ii.name, "
      "decimal_sum(CASE WHEN it.transaction_type IN " + std::string(kSold) + " AND NOT " + negative(q) +
      " THEN it.quantity END), "
      "decimal_sum(CASE WHEN it.transaction_type IN " + std::string(kSold) + " AND " + negative(q) +
      " THEN it.quantity END), "
      "decimal_sum(CASE WHEN it.transaction_type IN " + std::string(kReceived) + " THEN it.quantity END), "
      "decimal_sum(CASE WHEN it.transaction_type = 'return' THEN it.quantity END), "
      "decimal_sum(CASE WHEN it.transaction_type IN " + std::string(kAdjusted) + " THEN it.quantity END), "
      "decimal_sum(it.quantity) "
      "FROM inventory_items ii JOIN inventory_transactions it ON ii.id = it.item_id AND it.created_at >= ?1 AND "
      "it.created_at " + std::string(range.end_operator()) + " ?2 GROUP BY ii.id";
  // Keeps the exact net beside the report row, whose net_change is rounded. The filter and the
  // ranking need the exact value: a net of 0.4 is reported as 0 but still counts as a change.
  struct Moved {
    InventoryMovement movement;
    Decimal net;
  };
  auto rows = storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<Moved>, SqliteAccessError> {
        return storage::select_rows<Moved>(
            c, sql, range_params(range), [](const Statement& row) -> Result<Moved, SqliteAccessError> {
              Moved out;
              InventoryMovement& m = out.movement;
              KR_ASSIGN(m.sku, row.get_text(0));
              KR_ASSIGN(m.name, row.get_text(1));
              KR_ASSIGN(Decimal sold_in,
                        storage::decimal_at(row, 2, kEntity, "units_sold", storage::Unreadable::kCore));
              KR_ASSIGN(Decimal sold_out,
                        storage::decimal_at(row, 3, kEntity, "units_sold", storage::Unreadable::kCore));
              KR_ASSIGN(Decimal received,
                        storage::decimal_at(row, 4, kEntity, "units_received", storage::Unreadable::kCore));
              KR_ASSIGN(Decimal returned,
                        storage::decimal_at(row, 5, kEntity, "units_returned", storage::Unreadable::kCore));
              KR_ASSIGN(Decimal adjusted,
                        storage::decimal_at(row, 6, kEntity, "units_adjusted", storage::Unreadable::kCore));
              KR_ASSIGN(out.net, storage::decimal_at(row, 7, kEntity, "net_change", storage::Unreadable::kCore));
              // Sales may be stored with either sign. Taking the negative sum from the other adds
              // up their sizes: 5 and -3 give 5 - (-3) = 8.
              KR_ASSIGN(Decimal sold, difference(sold_in, sold_out));
              // Rounding comes after the exact sums, so fractions are not rounded row by row: 1.25
              // and 1.25 give 2.5 and then 3. A total beyond 64 bits fails the whole report.
              KR_ASSIGN(m.units_sold, whole_units(sold, "units_sold"));
              KR_ASSIGN(m.units_received, whole_units(received, "units_received"));
              KR_ASSIGN(m.units_returned, whole_units(returned, "units_returned"));
              KR_ASSIGN(m.units_adjusted, whole_units(adjusted, "units_adjusted"));
              KR_ASSIGN(m.net_change, whole_units(out.net, "net_change"));
              return out;
            });
      });
  KR_TRY(rows);
  std::vector<Moved> moved = std::move(rows).value();
  // An item whose movements cancel out, such as +5 and -5, is dropped even though it was active.
  std::erase_if(moved, [](const Moved& m) { return m.net.is_zero(); });
  // Ranks by the size of the change, so -20 comes before 15; equal sizes go by SKU.
  std::stable_sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) {
    const int order = Decimal::compare(a.net.abs(), b.net.abs());
    if (order != 0) return order > 0;
    return a.movement.sku < b.movement.sku;
  });
  if (moved.size() > 50) moved.resize(50);
  std::vector<InventoryMovement> out;
  out.reserve(moved.size());
  for (Moved& m : moved) out.push_back(std::move(m.movement));
  return out;
}

Result<std::vector<DemandForecast>, CommerceError> SqliteAnalyticsRepository::demand_forecast(
    const std::optional<std::vector<std::string>>& skus, std::uint32_t days_ahead) const {
  // Thirty days of 86400 seconds back from now, to match the divisor used for the daily average.
  // The window has no upper bound.
  const std::string window_start = Instant::now().plus_seconds(-30 * 86400).to_rfc3339();
  // Sales and stock come from separate per-item subqueries: joined side by
  // side, every sale would be counted once per location of the item.
  const std::string sales = "FROM inventory_transactions t WHERE t.item_id = ii.id AND t.transaction_type IN " +
                            std::string(kSold) + " AND t.created_at >= ?1";
  std::string sql = "SELECT ii.sku, ii.name, "
                    "(SELECT decimal_sum(CASE WHEN NOT " + negative("t.quantity") + " THEN t.quantity END) " + sales +
                    "), (SELECT decimal_sum(CASE WHEN " + negative("t.quantity") + " THEN t.quantity END) " + sales +
                    "), (SELECT decimal_sum(b.quantity_on_hand) FROM inventory_balances b WHERE b.item_id = ii.id), "
                    "(SELECT decimal_sum(b.quantity_allocated) FROM inventory_balances b WHERE b.item_id = ii.id) "
                    "FROM inventory_items ii";
  SqlParams params = {window_start};
  // A missing list and an empty one both mean all items; an empty one would otherwise produce IN
  // ().
  if (skus && !skus->empty()) {
    // In SQLite a bare ? takes the number after the highest one used so far. As ?1 already appears
    // in the select list, two SKUs become ?2 and ?3, matching their places behind window_start in
    // params.
    std::vector<std::string> marks(skus->size(), "?");
    sql += " WHERE ii.sku IN (" + join_strings(marks, ", ") + ")";
    for (const std::string& sku : *skus) params.emplace_back(sku);
  }
  const Decimal days = Decimal::from_u64(days_ahead);
  const Decimal thirty = Decimal::from_i64(30);
  const Decimal fifty = Decimal::from_i64(50);
  auto rows = storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<DemandForecast>, SqliteAccessError> {
        return storage::select_rows<DemandForecast>(
            c, sql, params, [&](const Statement& row) -> Result<DemandForecast, SqliteAccessError> {
              DemandForecast f;
              KR_ASSIGN(f.sku, row.get_text(0));
              KR_ASSIGN(f.name, row.get_text(1));
              KR_ASSIGN(Decimal sold_in,
                        storage::decimal_at(row, 2, kEntity, "units_sold", storage::Unreadable::kCore));
              KR_ASSIGN(Decimal sold_out,
                        storage::decimal_at(row, 3, kEntity, "units_sold", storage::Unreadable::kCore));
              KR_ASSIGN(Decimal on_hand, storage::decimal_at(row, 4, kEntity, "on_hand", storage::Unreadable::kCore));
              KR_ASSIGN(Decimal allocated,
                        storage::decimal_at(row, 5, kEntity, "allocated", storage::Unreadable::kCore));
              KR_ASSIGN(Decimal sold, difference(sold_in, sold_out));
              // Always divides by 30, even when an item sold on few of those days: 45 units give
              // 1.5 a day.
              KR_ASSIGN(f.average_daily_demand, exact(sold.checked_div(thirty)));
              KR_ASSIGN(f.current_stock, difference(on_hand, allocated));
              return f;
            });
      });
  KR_TRY(rows);
  std::vector<DemandForecast> listed = std::move(rows).value();
  // Drops an item only when it has neither demand nor scarce stock. Without sales, 49 in stock is
  // kept and 50 is dropped; with sales it stays whatever its stock.
  std::erase_if(listed, [&](const DemandForecast& f) {
    return !f.average_daily_demand.is_positive() && !(f.current_stock < fifty);
  });
  std::stable_sort(listed.begin(), listed.end(), [](const DemandForecast& a, const DemandForecast& b) {
    const int order = Decimal::compare(a.average_daily_demand, b.average_daily_demand);
    if (order != 0) return order > 0;
    return a.sku < b.sku;
  });
  // Filter and sort come first, so the cut keeps the 50 items with the highest demand. The
  // forecast figures are then worked out for these alone.
  if (listed.size() > 50) listed.resize(50);
  const Decimal one = Decimal::one();
  const Decimal half = *Decimal::from_parts(5, 1, false);
  for (DemandForecast& f : listed) {
    const Decimal& a = f.average_daily_demand;
    auto forecast = a.checked_mul(days);
    if (!forecast.ok()) return Err(CommerceError::validation_error(forecast.error()));
    f.forecasted_demand = forecast.value();
    // A fixed 0.7 for every item, not derived from its sales.
    f.confidence = *Decimal::from_parts(7, 1, false);
    // Avoids dividing by zero. An item without demand keeps the defaults for days until stockout
    // and reorder quantity.
    if (a.is_positive()) {
      auto ratio = f.current_stock.checked_div(a);
      if (!ratio.ok()) return Err(CommerceError::validation_error(ratio.error()));
      // Whole days, with the fraction cut off: 20 in stock at 1.5 a day is 13.33, so 13. Negative
      // stock gives a negative count.
      const auto whole = ratio.value().trunc().to_i64();
      // A quotient too large for 64 bits becomes the extreme of its sign, and the clamp then
      // brings it into the 32-bit range of the field, so the cast cannot change the value.
      std::int64_t days_left = whole.value_or(ratio.value().is_negative() ? INT64_MIN : INT64_MAX);
      days_left = std::clamp<std::int64_t>(days_left, INT32_MIN, INT32_MAX);
      f.days_until_stockout = static_cast<std::int32_t>(days_left);
      // Below 14 whole days the item gets a reorder quantity of 30 days' demand: at 1.5 a day, 45.
      // Negative day counts qualify too.
      if (days_left <= 13) {
        auto reorder = a.checked_mul(thirty);
        if (!reorder.ok()) return Err(CommerceError::validation_error(reorder.error()));
        f.recommended_reorder_qty = reorder.value();
      }
    }
    // Reads the trend off the daily average alone. Exactly 1 and exactly 0.5 are both Stable,
    // since both comparisons are strict.
    f.trend = a > one ? DemandTrend::Rising : (a < half ? DemandTrend::Falling : DemandTrend::Stable);
  }
  return listed;
}

}  // namespace kestrune::analytics
