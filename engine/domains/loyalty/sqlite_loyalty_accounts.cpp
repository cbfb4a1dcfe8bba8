// SQLite loyalty accounts: enrolment, reading and listing accounts, the
// points adjustment with its transaction row, and the transaction list.
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/loyalty/repository.hpp"
#include "engine/domains/loyalty/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::loyalty {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Implements the account and points half of SqliteLoyaltyRepository. Writes prepare their ids,
// instants and parameters first, then pass a lambda to run_write_unit that runs the statements and
// reads the new row back through a mapper of rows.cpp. adjust_points reads the balance, checks the
// arithmetic and writes balance, lifetime total and journal row within one unit, so these belong
// together. Plain reads hand their SQL, parameters and mapper to the query helpers. Inside a unit
// errors travel as SqliteAccessError, and boxed() wraps the validation errors so that they fit
// that type.
constexpr std::string_view kInsertAccount =
    "INSERT INTO loyalty_accounts (id, program_id, customer_id, points_balance, lifetime_points, tier, status, "
    "created_at, updated_at) VALUES (?, ?, ?, 0, 0, 'bronze', 'active', ?, ?)";
constexpr std::string_view kSelectAccount = "SELECT * FROM loyalty_accounts WHERE id = ?";
constexpr std::string_view kSelectByCustomer =
    "SELECT * FROM loyalty_accounts WHERE customer_id = ? AND program_id = ?";
// adjust_points reads these two columns by position, 0 for the balance and 1 for the lifetime
// total, so their order here matters.
constexpr std::string_view kSelectPoints = "SELECT points_balance, lifetime_points FROM loyalty_accounts WHERE id = ?";
// Writes an absolute balance computed in C++, which is right only while the balance was read in
// the same write unit. kAddLifetime, by contrast, lets SQL do the addition.
constexpr std::string_view kUpdateBalance =
    "UPDATE loyalty_accounts SET points_balance = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kAddLifetime = "UPDATE loyalty_accounts SET lifetime_points = lifetime_points + ? WHERE id = ?";
constexpr std::string_view kInsertTransaction =
    "INSERT INTO loyalty_transactions (id, account_id, points, type, reference_id, notes, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectTransaction = "SELECT * FROM loyalty_transactions WHERE id = ?";
// The ORDER BY has to stay last, because get_transactions may append a LIMIT to this text.
constexpr std::string_view kListTransactions =
    "SELECT * FROM loyalty_transactions WHERE account_id = ? ORDER BY created_at DESC";

// Tells whether a + b leaves the signed 64-bit range, without the undefined behaviour of a plain
// overflowing addition. The largest value plus 1 gives true, as does the smallest plus -1; the sum
// itself is thrown away.
bool add_overflows(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum);
}

}  // namespace

Result<LoyaltyAccount, CommerceError> SqliteLoyaltyRepository::enroll(const Uuid& customer_id,
                                                                      const Uuid& program_id) const {
  // Drawn outside the lambda, so a unit that is retried inserts the same id and instant again.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  // The program comes before the customer, following the column list of kInsertAccount and not the
  // parameter order of enroll. The instant appears twice, so created_at and updated_at start
  // equal.
  const SqlParams params = {id, program_id.to_string(), customer_id.to_string(), now, now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<LoyaltyAccount, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsertAccount, params));
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectAccount));
    select.bind_text(1, id);
    return storage::single_row<LoyaltyAccount>(select, map_loyalty_account_row);
  });
}

Result<std::optional<LoyaltyAccount>, CommerceError> SqliteLoyaltyRepository::get_account(const Uuid& id) const {
  return storage::query_optional_row<LoyaltyAccount>(pool_, kSelectAccount, SqlParams{id.to_string()},
                                                     map_loyalty_account_row);
}

Result<std::optional<LoyaltyAccount>, CommerceError> SqliteLoyaltyRepository::get_account_by_customer(
    const Uuid& customer_id, const Uuid& program_id) const {
  return storage::query_optional_row<LoyaltyAccount>(
      pool_, kSelectByCustomer, SqlParams{customer_id.to_string(), program_id.to_string()}, map_loyalty_account_row);
}

Result<std::vector<LoyaltyAccount>, CommerceError> SqliteLoyaltyRepository::list_accounts(
    LoyaltyAccountFilter filter) const {
  // The constant condition lets each optional filter be added in the same way, whether or not
  // another came before it.
  storage::StatementBuilder q("SELECT * FROM loyalty_accounts WHERE 1=1");
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.program_id) q.equal("program_id", filter.program_id->to_string());
  if (filter.tier) q.equal("tier", *filter.tier);
  // SQL fixes this sequence: conditions first, then the ordering, then the paging.
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<LoyaltyAccount>(pool_, q.sql(), q.params(), map_loyalty_account_row);
}

Result<LoyaltyTransaction, CommerceError> SqliteLoyaltyRepository::adjust_points(AdjustLoyaltyPoints input) const {
  const std::string transaction_id = Uuid::new_v4().to_string();
  const std::string account_id = input.account_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  const SqlParams transaction_params = {transaction_id,
                                        account_id,
                                        input.points,
                                        std::string(loyalty_transaction_type_text(input.transaction_type)),
                                        storage::optional_text_param(input.reference_id),
                                        storage::optional_text_param(input.description),
                                        now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<LoyaltyTransaction, SqliteAccessError> {
    // Both totals live inside the lambda, so each attempt starts from 0 and from a fresh read, not
    // from the figures of an earlier attempt.
    std::int64_t balance = 0;
    std::int64_t lifetime = 0;
    {
      // The inner block ends the life of this statement before the updates run.
      KR_ASSIGN(Statement select, c.prepare_cached(kSelectPoints));
      select.bind_text(1, account_id);
      KR_ASSIGN(bool found, select.step());
      if (!found) return Err(SqliteAccessError::no_row());
      KR_ASSIGN(balance, select.get_i64(0));
      // An unreadable lifetime total counts as 0, as the account reader shows it.
      auto stored_lifetime = select.get_i64(1);
      if (stored_lifetime.ok()) lifetime = *stored_lifetime;
    }
    const std::int64_t points = input.points;
    // This must come before the addition below, which would be undefined on overflow. The lifetime
    // total is tested only for positive points, since only those change it; a deduction is
    // therefore never refused because of a large lifetime total.
    if (add_overflows(balance, points) || (points > 0 && add_overflows(lifetime, points))) {
      return boxed(CommerceError::validation_error(std::string(kPointsOverflowMessage)));
    }
    const std::int64_t new_balance = balance + points;
    // With a balance of 100, points of -150 give -50 and are refused, while -100 gives 0 and
    // passes. Nothing has been written at this stage.
    if (new_balance < 0) return boxed(CommerceError::validation_error(std::string(kInsufficientPointsMessage)));
    KR_TRY(storage::run_statement(c, kUpdateBalance, SqlParams{new_balance, now, account_id}));
    // Deductions leave the lifetime total alone: 50 followed by -30 raises the balance by 20 and
    // the lifetime total by 50. Points of 0 skip this step but still set updated_at and add a
    // journal row.
    if (points > 0) KR_TRY(storage::run_statement(c, kAddLifetime, SqlParams{points, account_id}));
    KR_TRY(storage::run_statement(c, kInsertTransaction, transaction_params));
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectTransaction));
    select.bind_text(1, transaction_id);
    return storage::single_row<LoyaltyTransaction>(select, map_loyalty_transaction_row);
  });
}

Result<std::vector<LoyaltyTransaction>, CommerceError> SqliteLoyaltyRepository::get_transactions(
    const Uuid& account_id, std::optional<std::uint32_t> limit) const {
  std::string sql(kListTransactions);
  // A limit of 0 becomes "LIMIT 0" and yields no rows, whereas no limit yields all of them. The
  // value is an unsigned integer, so only digits can enter the SQL text.
  if (limit) sql += " LIMIT " + std::to_string(*limit);
  return storage::query_rows<LoyaltyTransaction>(pool_, sql, SqlParams{account_id.to_string()},
                                                 map_loyalty_transaction_row);
}

}  // namespace kestrune::loyalty
