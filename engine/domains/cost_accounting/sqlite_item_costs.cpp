// SQLite item costs: the cost master per SKU and the moving average.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/cost_accounting/repository.hpp"
#include "engine/domains/cost_accounting/rows.hpp"
#include "engine/domains/cost_accounting/support.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::cost_accounting {

namespace detail {

// Bridges the string error of checked Decimal arithmetic to CommerceError, for code that runs
// outside a write unit.
Result<Decimal, CommerceError> exact(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(CommerceError::internal(std::move(value).error()));
  return std::move(value).value();
}

// Same as exact, but boxed as SqliteAccessError, which lambdas inside a write unit have to return.
Result<Decimal, storage::SqliteAccessError> exact_in_unit(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(storage::SqliteAccessError::boxed(CommerceError::internal(std::move(value).error())));
  return std::move(value).value();
}

// Works on the caller's connection, so it serves both get_item_cost on a pooled connection and
// apply_adjustment inside its write unit. An unknown SKU gives an empty optional.
Result<std::optional<ItemCost>, storage::SqliteAccessError> select_item_cost(storage::Connection& c,
                                                                             const std::string& sku) {
  const std::string sql = "SELECT " + std::string(kItemCostColumns) + " FROM item_costs WHERE sku = ?";
  KR_ASSIGN(std::vector<ItemCost> rows, storage::select_rows<ItemCost>(c, sql, {sku}, read_item_cost_row));
  if (rows.empty()) return std::optional<ItemCost>();
  return std::optional<ItemCost>(std::move(rows.front()));
}

// The caller has to look up `existing` first. With true, a SKU that has no row matches nothing in
// the UPDATE, and that is not reported as an error; with false, an INSERT is attempted whatever
// the table holds.
Status<storage::SqliteAccessError> write_item_cost(storage::Connection& c, const SetItemCost& input, bool existing,
                                                   const std::string& now) {
  // An unset field is bound as NULL, which COALESCE in the UPDATE reads as keep the stored value.
  // A field set to zero is bound as its text and does overwrite.
  auto text = [](const std::optional<Decimal>& d) -> storage::SqlParam {
    if (d) return d->to_string();
    return nullptr;
  };
  if (!existing) {
    // A new row takes its standard, average and last cost from this one value: a standard cost of
    // 12 gives 12 in all three, and an unset one gives 0. Unset cost parts become 0 too, the
    // method defaults to Average and the currency to USD.
    const std::string standard = input.standard_cost.value_or(Decimal::zero()).to_string();
    auto part = [](const std::optional<Decimal>& d) { return d.value_or(Decimal::zero()).to_string(); };
    return storage::run_statement(
        c,
        "INSERT INTO item_costs (id, sku, cost_method, standard_cost, average_cost, last_cost, material_cost, "
        "labor_cost, overhead_cost, currency, effective_date, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Uuid::new_v4().to_string(), input.sku,
         std::string(cost_method_text(input.cost_method.value_or(CostMethod::Average))), standard, standard,
         standard, part(input.material_cost), part(input.labor_cost), part(input.overhead_cost),
         input.currency ? input.currency->to_string() : std::string("USD"), now, now, now});
  }
  storage::SqlParam method = nullptr;
  if (input.cost_method) method = std::string(cost_method_text(*input.cost_method));
  storage::SqlParam currency = nullptr;
  if (input.currency) currency = input.currency->to_string();
  // average_cost and last_cost are left out on purpose of this statement's column list, as
  // update_average_cost and set_last_cost write them. The effective date moves to `now` on each
  // update, even when no cost was given.
  return storage::run_statement(
      c,
      "UPDATE item_costs SET cost_method = COALESCE(?, cost_method), standard_cost = COALESCE(?, standard_cost), "
      "material_cost = COALESCE(?, material_cost), labor_cost = COALESCE(?, labor_cost), "
      "overhead_cost = COALESCE(?, overhead_cost), currency = COALESCE(?, currency), effective_date = ?, "
      "updated_at = ? WHERE sku = ?",
      {method, text(input.standard_cost), text(input.material_cost), text(input.labor_cost),
       text(input.overhead_cost), currency, now, now, input.sku});
}

}  // namespace detail

Result<std::optional<ItemCost>, CommerceError> SqliteCostAccountingRepository::get_item_cost(
    const std::string& sku) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return detail::select_item_cost(c, sku); });
}

// Inserts or merges, depending on whether the SKU already has a row. Fields left unset in `input`
// keep their stored values on a merge and get the defaults of write_item_cost on an insert.
Result<ItemCost, CommerceError> SqliteCostAccountingRepository::set_item_cost(SetItemCost input) const {
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(std::optional<ItemCost> existing, get_item_cost(input.sku));
  KR_TRY(storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<Unit, storage::SqliteAccessError> {
    KR_TRY(detail::write_item_cost(c, input, existing.has_value(), now));
    return Unit{};
  }));
  // `input` may hold just a few fields, so the full record has to come from the table.
  KR_ASSIGN(std::optional<ItemCost> stored, get_item_cost(input.sku));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::vector<ItemCost>, CommerceError> SqliteCostAccountingRepository::list_item_costs(
    ItemCostFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.sku, "sku"));
  storage::StatementBuilder q("SELECT " + std::string(kItemCostColumns) + " FROM item_costs WHERE 1=1");
  // The filter matches any part of the SKU: A_1 finds XA_12 but not AB1, because the underscore is
  // escaped.
  if (filter.sku) {
    // Wildcards in the caller's text are taken literally.
    q.where("sku LIKE ? ESCAPE '\\'", {"%" + storage::escape_like_pattern(*filter.sku) + "%"});
  }
  if (filter.cost_method) q.equal("cost_method", std::string(cost_method_text(*filter.cost_method)));
  // Limit and offset need a fixed order, or rows could repeat or go missing between pages.
  q.append(" ORDER BY sku");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<ItemCost>(pool_, q.sql(), q.params(), read_item_cost_row);
}

// Folds a receipt into the moving average, weighted by quantity. With 10 on hand at 5 and 10
// received at 7, the new average is (50 + 70) / 20 = 6. The on-hand balance must not include
// `quantity` yet, since it is added here.
Result<ItemCost, CommerceError> SqliteCostAccountingRepository::update_average_cost(const std::string& sku,
                                                                                    const Decimal& quantity,
                                                                                    const Decimal& unit_cost) const {
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(std::optional<ItemCost> existing, get_item_cost(sku));
  // An unknown SKU first gets a row with unit_cost as its standard, which also seeds the average.
  // Stock already on hand is then valued at that cost: 10 on hand and 10 received at 7 give 140 /
  // 20 = 7.
  if (!existing) {
    SetItemCost create;
    create.sku = sku;
    create.standard_cost = unit_cost;
    KR_TRY(set_item_cost(std::move(create)));
  }
  // Reading the stock and the old average and writing the new one share a single write unit, so
  // the result rests on the values read in that same unit.
  KR_TRY(storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<Unit, storage::SqliteAccessError> {
    constexpr std::string_view kOnHand =
        "SELECT b.quantity_on_hand FROM inventory_balances b JOIN inventory_items i ON b.item_id = i.id "
        "WHERE i.sku = ?";
    const std::string_view params[] = {sku};
    // A SKU can have several balance rows, so the on-hand figure is their sum across the join.
    auto on_hand = storage::sum_decimal_column(c, kOnHand, params, "inventory_balance", "quantity_on_hand");
    if (!on_hand.ok()) return Err(storage::SqliteAccessError::boxed(std::move(on_hand).error()));
    // A NULL average is read as '0', so the text below can be parsed as a decimal.
    KR_ASSIGN(std::vector<std::string> averages,
              storage::select_rows<std::string>(c, "SELECT COALESCE(average_cost, '0') FROM item_costs WHERE sku = ?",
                                                {sku}, [](const storage::Statement& row) { return row.get_text(0); }));
    if (averages.empty()) return Err(storage::SqliteAccessError::no_row());
    auto average = storage::parse_decimal_field(averages.front(), "item_cost", "average_cost");
    if (!average.ok()) return Err(storage::SqliteAccessError::boxed(std::move(average).error()));
    KR_ASSIGN(const Decimal total_quantity, detail::exact_in_unit(on_hand.value().checked_add(quantity)));
    // Stays the result when the total is zero or negative, where a weighted average makes no sense
    // and a zero total could not be divided by. With -5 on hand and 5 received, the total is 0 and
    // the average becomes unit_cost.
    Decimal new_average = unit_cost;
    if (total_quantity.is_positive()) {
      KR_ASSIGN(const Decimal held, detail::exact_in_unit(average.value().checked_mul(on_hand.value())));
      KR_ASSIGN(const Decimal received, detail::exact_in_unit(unit_cost.checked_mul(quantity)));
      KR_ASSIGN(const Decimal value, detail::exact_in_unit(held.checked_add(received)));
      KR_ASSIGN(new_average, detail::exact_in_unit(value.checked_div(total_quantity)));
    }
    // The last cost becomes this receipt's unit cost whichever way the average was reached; the
    // standard cost and the effective date stay as they are.
    KR_TRY(storage::run_statement(c, "UPDATE item_costs SET average_cost = ?, last_cost = ?, updated_at = ? WHERE sku = ?",
                                  {new_average.to_string(), unit_cost.to_string(), now, sku}));
    return Unit{};
  }));
  KR_ASSIGN(std::optional<ItemCost> stored, get_item_cost(sku));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

// Does not create a row, unlike update_average_cost. For an unknown SKU the UPDATE matches nothing
// and still succeeds, so it is the read-back that finds no row and returns not_found.
Result<ItemCost, CommerceError> SqliteCostAccountingRepository::set_last_cost(const std::string& sku,
                                                                              const Decimal& cost) const {
  const std::string now = Instant::now().to_rfc3339();
  KR_TRY(storage::execute_autocommit(pool_, "UPDATE item_costs SET last_cost = ?, updated_at = ? WHERE sku = ?",
                                     {cost.to_string(), now, sku}));
  KR_ASSIGN(std::optional<ItemCost> stored, get_item_cost(sku));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

}  // namespace kestrune::cost_accounting
