// SQLite cost roll-ups, inventory valuation and the per-SKU cost summary.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/cost_accounting/repository.hpp"
#include "engine/domains/cost_accounting/rows.hpp"
#include "engine/domains/cost_accounting/support.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::cost_accounting {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Lets a domain error, such as one from parsing a decimal, leave a body whose error type is the
// SQLite one.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

}  // namespace

// Computes and stores a new cost snapshot for a SKU. With a bill of materials, the material cost
// is the sum over its components, and labor and overhead stay zero; without one, all three parts
// are copied from the SKU's item cost. Components of 2 at 3.50 and 4 at 1.25 give 7.00 + 5.00 =
// 12.00, and after an earlier total of 10.00 the change is 2.00.
Result<CostRollup, CommerceError> SqliteCostAccountingRepository::roll_up_cost(const std::string& sku,
                                                                               const std::optional<Uuid>& bom_id) const {
  CostRollup u;
  u.id = Uuid::new_v4();
  u.rollup_date = Instant::now();
  u.created_at = u.rollup_date;
  u.sku = sku;
  u.bom_id = bom_id;
  // This must be read before the insert below, or the new rollup would be found as its own
  // predecessor. A first rollup has a previous cost of zero, so its change equals its total.
  KR_ASSIGN(std::optional<CostRollup> latest, get_latest_rollup(sku));
  u.previous_cost = latest ? latest->total_cost : Decimal::zero();
  // The parts start at zero because a SKU without an item cost record leaves them untouched and
  // still gets a rollup.
  u.material_cost = Decimal::zero();
  u.labor_cost = Decimal::zero();
  u.overhead_cost = Decimal::zero();
  if (bom_id) {
    KR_ASSIGN(
        u.material_cost,
        storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<Decimal, SqliteAccessError> {
          // The left join keeps components that have no item cost; they count with a cost of zero
          // instead of dropping out of the rows. A bill without components gives a material cost
          // of zero.
          KR_ASSIGN(storage::Statement st,
                    c.prepare_cached("SELECT bc.quantity, ic.standard_cost FROM manufacturing_bom_components bc "
                                     "LEFT JOIN item_costs ic ON ic.sku = bc.component_sku WHERE bc.bom_id = ?"));
          storage::bind_params(st, {bom_id->to_string()});
          Decimal material = Decimal::zero();
          for (;;) {
            KR_ASSIGN(bool has_row, st.step());
            if (!has_row) break;
            KR_ASSIGN(std::string_view quantity_text, st.get_text_view(0));
            // The text is a view into the current row, so it is parsed before the next step moves
            // the statement on.
            auto quantity = storage::parse_decimal_field(quantity_text, "bom_components", "quantity");
            if (!quantity.ok()) return Err(boxed(std::move(quantity).error()));
            KR_ASSIGN(const Decimal cost,
                      storage::decimal_or_zero_at(st, 1, "item_costs", "standard_cost", storage::Unreadable::kCore));
            // Both the product and the running sum are checked, so an overflow ends the rollup
            // before anything is inserted.
            KR_ASSIGN(const Decimal line, detail::exact_in_unit(quantity.value().checked_mul(cost)));
            KR_ASSIGN(material, detail::exact_in_unit(material.checked_add(line)));
          }
          return material;
        }));
  } else {
    // The total is not copied from the item cost but added up again below from the three parts, as
    // in the other branch.
    KR_ASSIGN(std::optional<ItemCost> cost, get_item_cost(sku));
    if (cost) {
      u.material_cost = cost->material_cost;
      u.labor_cost = cost->labor_cost;
      u.overhead_cost = cost->overhead_cost;
    }
  }
  KR_ASSIGN(const Decimal direct, detail::exact(u.material_cost.checked_add(u.labor_cost)));
  KR_ASSIGN(u.total_cost, detail::exact(direct.checked_add(u.overhead_cost)));
  KR_ASSIGN(u.cost_change, detail::exact(u.total_cost.checked_sub(u.previous_cost)));
  const std::string at = u.rollup_date.to_rfc3339();
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO cost_rollups (id, sku, bom_id, rollup_date, material_cost, labor_cost, overhead_cost, "
      "total_cost, previous_cost, cost_change, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {u.id.to_string(), u.sku, storage::optional_uuid_param(u.bom_id), at, u.material_cost.to_string(),
       u.labor_cost.to_string(), u.overhead_cost.to_string(), u.total_cost.to_string(),
       u.previous_cost.to_string(), u.cost_change.to_string(), at}));
  return u;
}

// The newest rollup by date, whether or not it was made from a bill of materials. A SKU never
// rolled up gives an empty optional, which roll_up_cost reads as a previous cost of zero.
Result<std::optional<CostRollup>, CommerceError> SqliteCostAccountingRepository::get_latest_rollup(
    const std::string& sku) const {
  const std::string sql = "SELECT " + std::string(kCostRollupColumns) +
                          " FROM cost_rollups WHERE sku = ? ORDER BY rollup_date DESC LIMIT 1";
  return storage::query_optional_row<CostRollup>(pool_, sql, {sku}, read_cost_rollup_row);
}

// Values the whole stock under one cost method. Balances of 5 and 3 for an item at 2.00 make 8
// units worth 16.00; a second item with 2 units at 4.50 adds 9.00. The totals are then 10 units
// and 25.00, and the average unit cost is 2.50.
Result<InventoryValuation, CommerceError> SqliteCostAccountingRepository::get_inventory_valuation(
    CostMethod cost_method) const {
  InventoryValuation v;
  v.cost_method = cost_method;
  v.as_of = Instant::now();
  v.total_quantity = Decimal::zero();
  v.total_value = Decimal::zero();
  v.average_unit_cost = Decimal::zero();
  // One pass over the items with their balances and costs, in item order:
  // an item's balance rows come together, so its quantity is summed as they
  // pass and valued when the next item starts. (The grouped decimal_sum
  // form of the same query sorts every row first and is slower by half.)
  KR_TRY(storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(storage::Statement st,
              c.prepare_cached("SELECT ii.id, ib.quantity_on_hand, ic.standard_cost, ic.average_cost, ic.last_cost "
                               "FROM inventory_items ii LEFT JOIN inventory_balances ib ON ib.item_id = ii.id "
                               "LEFT JOIN item_costs ic ON ii.sku = ic.sku ORDER BY ii.id"));
    // Empty until the first row, so no id value is needed to mean that no item has started.
    std::optional<std::int64_t> item;
    Decimal quantity = Decimal::zero();
    Decimal unit = Decimal::zero();
    // Closes the current item by adding its quantity and its quantity times unit cost to the
    // totals. It captures by reference and so reads whatever quantity and unit hold at the time of
    // the call.
    auto value_item = [&]() -> Status<SqliteAccessError> {
      KR_ASSIGN(v.total_quantity, detail::exact_in_unit(v.total_quantity.checked_add(quantity)));
      KR_ASSIGN(const Decimal value, detail::exact_in_unit(quantity.checked_mul(unit)));
      KR_ASSIGN(v.total_value, detail::exact_in_unit(v.total_value.checked_add(value)));
      return Unit{};
    };
    for (;;) {
      KR_ASSIGN(bool has_row, st.step());
      if (!has_row) break;
      KR_ASSIGN(const std::int64_t id, st.get_i64(0));
      if (!item || *item != id) {
        // The finished item must be valued before its quantity and unit cost are overwritten for
        // the new one.
        if (item) KR_TRY(value_item());
        item = id;
        quantity = Decimal::zero();
        KR_ASSIGN(const Decimal standard,
                  storage::decimal_or_zero_at(st, 2, "item_costs", "standard_cost", storage::Unreadable::kCore));
        KR_ASSIGN(const Decimal average,
                  storage::decimal_or_zero_at(st, 3, "item_costs", "average_cost", storage::Unreadable::kCore));
        KR_ASSIGN(const Decimal last,
                  storage::decimal_or_zero_at(st, 4, "item_costs", "last_cost", storage::Unreadable::kCore));
        // The unit cost is chosen once, on an item's first row, and the item's further balance
        // rows reuse it.
        unit = valuation_unit_cost(cost_method, standard, average, last);
      }
      KR_ASSIGN(std::optional<std::string_view> text, st.get_optional_text_view(1));
      // An item without balances still yields one row from the left join, with a null quantity. It
      // is skipped here, so the item adds zero to both totals.
      if (text && !text->empty()) {
        auto parsed = storage::parse_decimal_field(*text, "inventory_balances", "quantity_on_hand");
        if (!parsed.ok()) return Err(boxed(std::move(parsed).error()));
        KR_ASSIGN(quantity, detail::exact_in_unit(quantity.checked_add(parsed.value())));
      }
    }
    // The last item has no following row to close it, so it is valued here. With no items at all
    // the optional is still empty and the totals stay zero.
    if (item) KR_TRY(value_item());
    return Unit{};
  }));
  // Dividing only by a positive quantity avoids a division by zero; with no stock, the average
  // stays at the zero set above.
  if (v.total_quantity.is_positive()) {
    KR_ASSIGN(v.average_unit_cost, detail::exact(v.total_value.checked_div(v.total_quantity)));
  }
  return v;
}

// Builds the summary from two queries on one connection: first quantity and costs, then the
// variance of the year. A SKU with no inventory item gives an empty optional, not an error.
Result<std::optional<SkuCostSummary>, CommerceError> SqliteCostAccountingRepository::get_sku_cost_summary(
    const std::string& sku) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  auto read = [&](Connection& c) -> Result<std::optional<SkuCostSummary>, SqliteAccessError> {
    KR_ASSIGN(storage::Statement st,
              c.prepare_cached("SELECT ii.sku, decimal_sum(ib.quantity_on_hand) AS qty, ic.standard_cost, "
                               "ic.average_cost FROM inventory_items ii LEFT JOIN inventory_balances ib ON "
                               "ib.item_id = ii.id LEFT JOIN item_costs ic ON ii.sku = ic.sku WHERE ii.sku = ? "
                               "GROUP BY ii.id, ic.standard_cost, ic.average_cost"));
    storage::bind_params(st, {sku});
    KR_ASSIGN(bool has_row, st.step());
    if (!has_row) return std::optional<SkuCostSummary>();
    SkuCostSummary s;
    KR_ASSIGN(s.sku, st.get_text(0));
    KR_ASSIGN(s.quantity_on_hand,
              storage::decimal_at(st, 1, "inventory_balances", "quantity_on_hand", storage::Unreadable::kCore));
    KR_ASSIGN(s.standard_cost,
              storage::decimal_or_zero_at(st, 2, "sku_cost_summary", "standard_cost", storage::Unreadable::kCore));
    KR_ASSIGN(s.average_cost,
              storage::decimal_or_zero_at(st, 3, "sku_cost_summary", "average_cost", storage::Unreadable::kCore));
    // The value rests on the average cost, while the standard cost is only reported. For example,
    // 8 units with an average of 2.25 are worth 18.00 whatever the standard cost is.
    KR_ASSIGN(s.total_value, detail::exact_in_unit(s.quantity_on_hand.checked_mul(s.average_cost)));
    return std::optional<SkuCostSummary>(std::move(s));
  };
  auto summary = read(connection.get());
  // The lambda is called directly on the connection, so its SQLite error has to be mapped to the
  // domain error by hand.
  if (!summary.ok()) return Err(storage::map_sqlite_error(std::move(summary).error()));
  // Returning here keeps the variance step from writing into an empty optional.
  if (!summary.value()) return std::optional<SkuCostSummary>();
  const std::string_view params[] = {sku};
  // Both years come from SQLite, where 'now' is in UTC, so the sum starts afresh when the UTC year
  // turns and not at local midnight.
  KR_ASSIGN(summary.value()->ytd_variance,
            storage::sum_decimal_column(connection.get(),
                                        "SELECT total_variance FROM cost_variances WHERE sku = ? AND "
                                        "strftime('%Y', variance_date) = strftime('%Y', 'now')",
                                        params, "cost_variances", "total_variance"));
  return std::move(summary).value();
}

// Runs the full valuation at average cost and keeps only its value, so it costs as much as
// get_inventory_valuation.
Result<Decimal, CommerceError> SqliteCostAccountingRepository::get_total_inventory_value() const {
  KR_ASSIGN(InventoryValuation valuation, get_inventory_valuation(CostMethod::Average));
  return valuation.total_value;
}

}  // namespace kestrune::cost_accounting
