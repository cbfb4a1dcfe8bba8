// SQLite credit holds: placing, reading, listing and releasing. Holds are
// records only; no statement here touches credit_accounts.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/credit/repository.hpp"
#include "engine/domains/credit/rows.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::credit {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;

// Ten columns but nine placeholders, as the status is fixed to 'active'. The release columns are
// left out and are written by kReleaseHold.
constexpr std::string_view kInsertHold =
    "INSERT INTO credit_holds (id, customer_id, order_id, hold_type, hold_amount, reason, status, placed_by, "
    "placed_at, created_at) VALUES (?, ?, ?, ?, ?, ?, 'active', ?, ?, ?)";
constexpr std::string_view kReleaseHold =
    "UPDATE credit_holds SET status = 'released', released_by = ?, released_at = ?, release_notes = ? WHERE id = ?";

// Gives the hold itself and not an optional, so a missing row is an error. Both writes below end
// with it to return the row as stored.
Result<CreditHold, SqliteAccessError> hold_by_id(Connection& c, const std::string& id) {
  static const std::string sql = std::string(kHoldColumns) + " WHERE id = ?";
  KR_ASSIGN(storage::Statement select, c.prepare_cached(sql));
  select.bind_text(1, id);
  return storage::single_row<CreditHold>(select, map_credit_hold_row);
}

}  // namespace

// Since the account is not touched, a hold placed here leaves hold_amount and the available credit
// of credit_accounts as they were. Those follow the order reservations.
Result<CreditHold, CommerceError> SqliteCreditRepository::place_hold(CreateCreditHold input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  // In the column order of kInsertHold, skipping the fixed status. A hold without an order stores
  // NULL as its order_id, and placed_at and created_at get the same time.
  const SqlParams params = {id,
                            input.customer_id.to_string(),
                            storage::optional_uuid_param(input.order_id),
                            std::string(credit_hold_type_text(input.hold_type)),
                            input.hold_amount.to_string(),
                            input.reason,
                            storage::optional_text_param(input.placed_by),
                            now,
                            now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditHold, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsertHold, params));
    return hold_by_id(c, id);
  });
}

// Unlike hold_by_id, this takes its own connection from the pool and reports an unknown id as an
// empty optional.
Result<std::optional<CreditHold>, CommerceError> SqliteCreditRepository::get_hold(const Uuid& id) const {
  static const std::string sql = std::string(kHoldColumns) + " WHERE id = ?";
  return storage::query_optional_row<CreditHold>(pool_, sql, SqlParams{id.to_string()}, map_credit_hold_row);
}

// Each filter that is set narrows the list and unset ones add nothing, so an empty filter lists
// every hold, newest placement first.
Result<std::vector<CreditHold>, CommerceError> SqliteCreditRepository::list_holds(CreditHoldFilter filter) const {
  storage::StatementBuilder q{std::string(kHoldColumns)};
  q.append(" WHERE 1=1");
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.status) q.equal("status", std::string(credit_hold_status_text(*filter.status)));
  if (filter.hold_type) q.equal("hold_type", std::string(credit_hold_type_text(*filter.hold_type)));
  q.append(" ORDER BY placed_at DESC");
  q.optional_page(filter.limit, filter.offset);
  return storage::query_rows<CreditHold>(pool_, q.sql(), q.params(), map_credit_hold_row);
}

// The hold stays in the table with its release details, so it can still be read and listed
// afterwards.
Result<CreditHold, CommerceError> SqliteCreditRepository::release_hold(ReleaseCreditHold input) const {
  const std::string id = input.id.to_string();
  const SqlParams params = {input.released_by, Instant::now().to_rfc3339(),
                            storage::optional_text_param(input.release_notes), id};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditHold, SqliteAccessError> {
    // An unknown id matches no row and raises no error here; the read that follows is what fails.
    KR_TRY(storage::run_statement(c, kReleaseHold, params));
    return hold_by_id(c, id);
  });
}

// Gives active holds only, so a released hold drops out of this list. No page is set, so all of
// them are returned.
Result<std::vector<CreditHold>, CommerceError> SqliteCreditRepository::get_holds_for_customer(
    const Uuid& customer_id) const {
  CreditHoldFilter filter;
  filter.customer_id = customer_id;
  filter.status = CreditHoldStatus::Active;
  return list_holds(filter);
}

// Sets no status, so released holds of the order are included, unlike in the customer list above.
Result<std::vector<CreditHold>, CommerceError> SqliteCreditRepository::get_holds_for_order(
    const Uuid& order_id) const {
  CreditHoldFilter filter;
  filter.order_id = order_id;
  return list_holds(filter);
}

}  // namespace kestrune::credit
