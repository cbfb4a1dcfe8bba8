// SQLite cost variances and cost adjustments. An adjustment moves pending ->
// approved -> applied, or to rejected from pending or approved; applying
// writes the new standard cost and the status in one write unit, so the
// two cannot part.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/cost_accounting/repository.hpp"
#include "engine/domains/cost_accounting/rows.hpp"
#include "engine/domains/cost_accounting/support.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::cost_accounting {

namespace {

using storage::Connection;
using storage::SqliteAccessError;

// Ends without a WHERE so that callers can add their own: by id for a single adjustment, or the
// 1=1 form for the filtered list.
std::string adjustment_select() {
  return "SELECT " + std::string(kCostAdjustmentColumns) + " FROM cost_adjustments";
}

// Runs on the connection it is given, so that move_adjustment can read inside its write unit;
// get_adjustment does the same lookup through the pool. A missing id gives an empty optional, not
// an error.
Result<std::optional<CostAdjustment>, SqliteAccessError> select_adjustment(Connection& c, const std::string& id) {
  KR_ASSIGN(std::vector<CostAdjustment> rows,
            storage::select_rows<CostAdjustment>(c, adjustment_select() + " WHERE id = ?", {id},
                                                 read_cost_adjustment_row));
  if (rows.empty()) return std::optional<CostAdjustment>();
  return std::optional<CostAdjustment>(std::move(rows.front()));
}

// Code inside a write unit has to return SqliteAccessError, so the validation error is boxed to
// travel through that type.
SqliteAccessError refused(std::string message) {
  return SqliteAccessError::boxed(CommerceError::validation_error(std::move(message)));
}

// Reads the adjustment, lets `allowed` judge its status, runs `change` and
// reads it back, all in one write unit (busy retry included).
template <typename Allowed, typename Change>
Result<CostAdjustment, CommerceError> move_adjustment(const storage::DbPool& pool, const Uuid& id, Allowed allowed,
                                                      Change change) {
  const std::string id_text = id.to_string();
  // The lambda may run more than once when the database is busy, so `allowed` and `change` must be
  // repeatable. Each run reads the row afresh and judges the status it finds then.
  return storage::run_write_unit(
      pool, [&](Connection& c) -> Result<CostAdjustment, SqliteAccessError> {
        KR_ASSIGN(std::optional<CostAdjustment> current, select_adjustment(c, id_text));
        if (!current) return Err(SqliteAccessError::no_row());
        // A refusal returns here, before `change` has written anything.
        KR_TRY(allowed(*current));
        KR_TRY(change(c, *current));
        // Reading back instead of patching `current` gives the caller the row as stored, with the
        // columns that `change` set in SQL.
        KR_ASSIGN(std::optional<CostAdjustment> after, select_adjustment(c, id_text));
        if (!after) return Err(SqliteAccessError::no_row());
        return std::move(*after);
      });
}

}  // namespace

// Computes the derived figures, inserts the row and returns the record built in memory, without
// reading it back. With standard cost 10, actual cost 12.5 and quantity 4, the amount is 2.5, the
// percent 25 and the total 10. A positive amount means that the actual cost was above the
// standard.
Result<CostVariance, CommerceError> SqliteCostAccountingRepository::record_variance(RecordCostVariance input) const {
  CostVariance v;
  v.id = Uuid::new_v4();
  v.variance_date = Instant::now();
  v.created_at = v.variance_date;
  // Checked arithmetic reports failure as a string; detail::exact turns that into a CommerceError,
  // and KR_ASSIGN returns it before the INSERT runs.
  KR_ASSIGN(v.variance_amount, detail::exact(input.actual_cost.checked_sub(input.standard_cost)));
  // A zero standard cost cannot be divided by, so the percent is set to 0 by convention. The
  // amount and the total still carry the real difference.
  if (input.standard_cost.is_zero()) {
    v.variance_percent = Decimal::zero();
  } else {
    KR_ASSIGN(const Decimal ratio, detail::exact(v.variance_amount.checked_div(input.standard_cost)));
    KR_ASSIGN(v.variance_percent, detail::exact(ratio.checked_mul(Decimal::from_i64(100))));
  }
  KR_ASSIGN(v.total_variance, detail::exact(v.variance_amount.checked_mul(input.quantity)));
  // The strings are moved out of `input` from here on, so later code has to read them from `v`.
  v.sku = std::move(input.sku);
  v.variance_type = input.variance_type;
  v.standard_cost = input.standard_cost;
  v.actual_cost = input.actual_cost;
  v.quantity = input.quantity;
  v.reference_type = std::move(input.reference_type);
  v.reference_id = input.reference_id;
  v.notes = std::move(input.notes);
  // One text serves both variance_date and created_at, which are the same instant for a new
  // variance.
  const std::string at = v.variance_date.to_rfc3339();
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO cost_variances (id, sku, variance_type, variance_date, standard_cost, actual_cost, "
      "variance_amount, variance_percent, quantity, total_variance, reference_type, reference_id, notes, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {v.id.to_string(), v.sku, std::string(variance_type_text(v.variance_type)), at, v.standard_cost.to_string(),
       v.actual_cost.to_string(), v.variance_amount.to_string(), v.variance_percent.to_string(),
       v.quantity.to_string(), v.total_variance.to_string(), storage::optional_text_param(v.reference_type),
       storage::optional_uuid_param(v.reference_id), storage::optional_text_param(v.notes), at}));
  return v;
}

Result<std::vector<CostVariance>, CommerceError> SqliteCostAccountingRepository::list_variances(
    CostVarianceFilter filter) const {
  // The constant condition keeps the statement valid when no filter is set and gives each filter a
  // WHERE clause to extend.
  storage::StatementBuilder q("SELECT " + std::string(kCostVarianceColumns) + " FROM cost_variances WHERE 1=1");
  if (filter.sku) q.equal("sku", *filter.sku);
  if (filter.variance_type) q.equal("variance_type", std::string(variance_type_text(*filter.variance_type)));
  // The ordering has to be added before the page, because SQL takes LIMIT after ORDER BY. The
  // newest variances come first, so a limit keeps the latest ones.
  q.append(" ORDER BY variance_date DESC");
  q.optional_page(filter.limit, std::nullopt);
  return storage::query_rows<CostVariance>(pool_, q.sql(), q.params(), read_cost_variance_row);
}

// Both bounds are inclusive, and a `from` later than `to` matches no rows. The bounds are bound as
// RFC 3339 text, the form in which record_variance writes the dates.
Result<Decimal, CommerceError> SqliteCostAccountingRepository::get_total_variance(const Instant& from,
                                                                                 const Instant& to) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  const std::string from_text = from.to_rfc3339();
  const std::string to_text = to.to_rfc3339();
  // These views point into from_text and to_text, so both strings have to stay alive until the sum
  // is done.
  const std::string_view params[] = {from_text, to_text};
  // The query selects the plain column and leaves the adding to sum_decimal_column, since SUM in
  // SQLite would turn decimal text into floating point.
  return storage::sum_decimal_column(connection.get(),
                                     "SELECT total_variance FROM cost_variances WHERE variance_date BETWEEN ? AND ?",
                                     params, "cost_variances", "total_variance");
}

// Stores a pending adjustment and leaves the item cost alone until apply_adjustment runs.
Result<CostAdjustment, CommerceError> SqliteCostAccountingRepository::create_adjustment(
    CreateCostAdjustment input) const {
  const Uuid id = Uuid::new_v4();
  const Instant now = Instant::now();
  // The number joins a stamp down to the minute with the first four characters of a fresh UUID,
  // which has nothing to do with the row's own id.
  const std::string number = "CADJ-" + Instant::now().format("%Y%m%d%H%M") + "-" + Uuid::new_v4().to_string().substr(0, 4);
  KR_ASSIGN(std::optional<ItemCost> cost, get_item_cost(input.sku));
  // The previous cost and the amount are a snapshot taken now; a SKU without a cost row counts as
  // 0. With a standard cost of 10 and a new cost of 12 the amount is 2. If the standard moves to
  // 11 before the adjustment is applied, applying still sets 12 and does not add 2.
  const Decimal previous = cost ? cost->standard_cost : Decimal::zero();
  KR_ASSIGN(const Decimal amount, detail::exact(input.new_cost.checked_sub(previous)));
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO cost_adjustments (id, adjustment_number, sku, adjustment_type, previous_cost, new_cost, "
      "adjustment_amount, reason, status, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id.to_string(), number, input.sku, std::string(cost_adjustment_type_text(input.adjustment_type)),
       previous.to_string(), input.new_cost.to_string(), amount.to_string(), input.reason,
       std::string(cost_adjustment_status_text(CostAdjustmentStatus::Pending)),
       storage::optional_text_param(input.created_by), now.to_rfc3339()}));
  KR_ASSIGN(std::optional<CostAdjustment> stored, get_adjustment(id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::optional<CostAdjustment>, CommerceError> SqliteCostAccountingRepository::get_adjustment(
    const Uuid& id) const {
  return storage::query_optional_row<CostAdjustment>(pool_, adjustment_select() + " WHERE id = ?", {id.to_string()},
                                                     read_cost_adjustment_row);
}

Result<std::vector<CostAdjustment>, CommerceError> SqliteCostAccountingRepository::list_adjustments(
    CostAdjustmentFilter filter) const {
  storage::StatementBuilder q{std::string(adjustment_select() + " WHERE 1=1")};
  if (filter.sku) q.equal("sku", *filter.sku);
  if (filter.status) q.equal("status", std::string(cost_adjustment_status_text(*filter.status)));
  q.append(" ORDER BY created_at DESC");
  q.optional_page(filter.limit, std::nullopt);
  return storage::query_rows<CostAdjustment>(pool_, q.sql(), q.params(), read_cost_adjustment_row);
}

// Approval records who and when but changes no cost. A second approval is refused, because the
// status is no longer pending.
Result<CostAdjustment, CommerceError> SqliteCostAccountingRepository::approve_adjustment(
    const Uuid& id, const std::string& approved_by) const {
  // Taken before the write unit, so a retry writes the same approval time.
  const std::string now = Instant::now().to_rfc3339();
  return move_adjustment(
      pool_, id,
      [](const CostAdjustment& a) -> Status<SqliteAccessError> {
        if (a.status == CostAdjustmentStatus::Pending) return Unit{};
        return Err(refused("Only a pending adjustment can be approved (status: " +
                           std::string(cost_adjustment_status_text(a.status)) + ")"));
      },
      [&](Connection& c, const CostAdjustment& a) {
        return storage::run_statement(c, "UPDATE cost_adjustments SET status = ?, approved_by = ?, approved_at = ? WHERE id = ?",
                                      {std::string("approved"), approved_by, now, a.id.to_string()});
      });
}

// Sets the standard cost to new_cost and marks the adjustment applied. Since `allowed` accepts
// nothing but the approved status, an adjustment already applied cannot be applied again.
Result<CostAdjustment, CommerceError> SqliteCostAccountingRepository::apply_adjustment(const Uuid& id) const {
  const std::string now = Instant::now().to_rfc3339();
  return move_adjustment(
      pool_, id,
      [](const CostAdjustment& a) -> Status<SqliteAccessError> {
        if (a.status == CostAdjustmentStatus::Approved) return Unit{};
        return Err(refused("Adjustment must be approved before applying"));
      },
      [&](Connection& c, const CostAdjustment& a) -> Status<SqliteAccessError> {
        // Uses the unit's own connection, because get_item_cost would read through the pool,
        // outside this unit. The result decides whether write_item_cost inserts or updates.
        KR_ASSIGN(std::optional<ItemCost> existing, detail::select_item_cost(c, a.sku));
        SetItemCost change;
        change.sku = a.sku;
        // With just the SKU and the standard cost set, an existing row keeps its method, cost
        // parts and currency, as well as its average and last cost. A SKU without a row gets a new
        // one, whose average and last cost also start at new_cost.
        change.standard_cost = a.new_cost;
        KR_TRY(detail::write_item_cost(c, change, existing.has_value(), now));
        return storage::run_statement(c, "UPDATE cost_adjustments SET status = ? WHERE id = ?",
                                      {std::string("applied"), a.id.to_string()});
      });
}

// Changes the status alone, so an adjustment rejected after approval keeps its approver and
// approval time. Applied and already rejected adjustments are refused.
Result<CostAdjustment, CommerceError> SqliteCostAccountingRepository::reject_adjustment(const Uuid& id) const {
  return move_adjustment(
      pool_, id,
      [](const CostAdjustment& a) -> Status<SqliteAccessError> {
        if (a.status == CostAdjustmentStatus::Pending || a.status == CostAdjustmentStatus::Approved) return Unit{};
        return Err(refused("Only a pending or approved adjustment can be rejected (status: " +
                           std::string(cost_adjustment_status_text(a.status)) + ")"));
      },
      [&](Connection& c, const CostAdjustment& a) {
        return storage::run_statement(c, "UPDATE cost_adjustments SET status = ? WHERE id = ?",
                                      {std::string("rejected"), a.id.to_string()});
      });
}

}  // namespace kestrune::cost_accounting
