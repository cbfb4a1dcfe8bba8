// SQLite credit accounts: opening, reading, the partial update, the list,
// suspension and reactivation, and the limit change with its journal row.
#include <algorithm>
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
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// A null bound to a COALESCE keeps the stored column, so one fixed statement serves any mix of
// changes; it also means no column can be cleared back to NULL here. updated_at has no COALESCE
// and is written each time.
constexpr std::string_view kUpdateAccount =
    "UPDATE credit_accounts SET credit_limit = COALESCE(?, credit_limit), status = COALESCE(?, status), "
    "payment_terms = COALESCE(?, payment_terms), risk_rating = COALESCE(?, risk_rating), "
    "notes = COALESCE(?, notes), updated_at = ? WHERE id = ?";
// NULL || text is NULL in SQL, so without the COALESCE an account without notes would lose the
// reason. NULL notes and the reason "late" give a newline, "Suspended: late" and a closing
// newline; existing notes stay in front.
constexpr std::string_view kSuspend =
    "UPDATE credit_accounts SET status = ?, notes = COALESCE(notes, '') || ? || '\n', updated_at = ? "
    "WHERE customer_id = ?";
// Leaves notes alone, so the text of an earlier suspension stays on the account.
constexpr std::string_view kReactivate = "UPDATE credit_accounts SET status = ?, updated_at = ? WHERE customer_id = ?";

// The account as it stands after a write in the same unit.
Result<CreditAccount, SqliteAccessError> account_after(Connection& c, const std::string& customer_id) {
  // An UPDATE that matches no row is not an error in SQLite. For suspension and reactivation this
  // read is therefore what turns an unknown customer into NotFound.
  return require_account_by_customer(c, customer_id);
}

}  // namespace

// The id and the time are drawn before the unit, so each run of its body inserts the same values.
Result<CreditAccount, CommerceError> SqliteCreditRepository::create_credit_account(CreateCreditAccount input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    KR_TRY(insert_credit_account(c, id, input, now));
    // Read back by the new id, so the caller gets the row as stored, including the available
    // credit the insert filled in.
    KR_ASSIGN(std::optional<CreditAccount> account, find_account_by_id(c, id));
    if (!account) return Err(SqliteAccessError::no_row());
    return std::move(*account);
  });
}

// An unknown id is an empty optional here, not an error.
Result<std::optional<CreditAccount>, CommerceError> SqliteCreditRepository::get_account(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_account_by_id(c, id.to_string()); });
}

Result<std::optional<CreditAccount>, CommerceError> SqliteCreditRepository::get_credit_account_by_customer(
    const Uuid& customer_id) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return find_account_by_customer(c, customer_id.to_string()); });
}

// Changes only the fields that are set, then brings the available credit in line. No journal row
// is written on this path; adjust_credit_limit is the one that records a limit change.
Result<CreditAccount, CommerceError> SqliteCreditRepository::update_account(const Uuid& id,
                                                                            UpdateCreditAccount changes) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  // Starts as SQL NULL, which the COALESCE reads as "keep"; it becomes text only when a new status
  // is given. The risk rating below works the same way.
  SqlParam status(nullptr);
  if (changes.status) status = std::string(credit_account_status_text(*changes.status));
  SqlParam risk(nullptr);
  if (changes.risk_rating) risk = std::string(risk_rating_text(*changes.risk_rating));
  // Bound by position: the order must follow the placeholders of kUpdateAccount, with the id last
  // for its WHERE.
  const SqlParams params = {optional_decimal_param(changes.credit_limit),
                            status,
                            storage::optional_text_param(changes.payment_terms),
                            risk,
                            storage::optional_text_param(changes.notes),
                            now,
                            id_text};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    // The caller names the account by id, but the recomputation works by customer, so the row is
    // read first to learn the customer. It also stops an unknown id before anything is written.
    KR_ASSIGN(std::optional<CreditAccount> account, find_account_by_id(c, id_text));
    if (!account) return Err(SqliteAccessError::no_row());
    KR_TRY(storage::run_statement(c, kUpdateAccount, params));
    const std::string customer_id = account->customer_id.to_string();
    // Run on each update, since the limit may have changed. With balance 300 and hold 200, raising
    // the limit from 1000 to 1500 must move the available credit from 500 to 1000.
    KR_TRY(recompute_available_credit(c, customer_id));
    return account_after(c, customer_id);
  });
}

Result<std::vector<CreditAccount>, CommerceError> SqliteCreditRepository::list_accounts(
    CreditAccountFilter filter) const {
  storage::StatementBuilder q{std::string(kAccountColumns)};
  // A condition that is true for each row, so every filter below can be added in the same way,
  // whether or not another came before it.
  q.append(" WHERE 1=1");
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.status) q.equal("status", std::string(credit_account_status_text(*filter.status)));
  if (filter.risk_rating) q.equal("risk_rating", std::string(risk_rating_text(*filter.risk_rating)));
  q.append(" ORDER BY created_at DESC");
  const bool over_limit = filter.over_limit.value_or(false);
  // Balances and limits are decimal texts, which SQL cannot compare exactly:
  // the over-limit test runs on the read accounts, and the page after it.
  if (!over_limit) {
    q.optional_page(filter.limit, filter.offset);
  }
  // With the over-limit filter no page was set, so this reads each account that passes the other
  // filters.
  KR_ASSIGN(std::vector<CreditAccount> accounts, storage::query_rows<CreditAccount>(pool_, q.sql(), q.params(),
                                                                                    map_credit_account_row));
  if (!over_limit) return accounts;
  std::vector<CreditAccount> kept;
  for (CreditAccount& account : accounts) {
    // A balance equal to the limit is not over it. The account is moved out only after the
    // comparison has read it.
    if (account.current_balance > account.credit_limit) kept.push_back(std::move(account));
  }
  // Capped at the number of kept accounts, or the erase would run past the end. Of 5 kept, offset
  // 2 and limit 2 give the third and fourth; offset 9 skips all 5 and gives an empty list.
  const std::size_t skip = std::min<std::size_t>(kept.size(), filter.offset.value_or(0));
  kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(skip));
  // The size test matters: resize with a limit above the size would pad the list with default
  // accounts.
  if (filter.limit && kept.size() > *filter.limit) kept.resize(*filter.limit);
  return kept;
}

Result<CreditAccount, CommerceError> SqliteCreditRepository::adjust_credit_limit(const Uuid& customer_id,
                                                                                 const Decimal& new_limit,
                                                                                 const std::string& reason) const {
  const std::string customer = customer_id.to_string();
  const Instant now = Instant::now();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    // Read inside the unit because the journal entry is new limit minus old: going from 1000 to
    // 1500 journals 500, and back again -500.
    KR_ASSIGN(CreditAccount account, require_account_by_customer(c, customer));
    KR_TRY(change_credit_limit(c, account, new_limit, reason, now));
    // Read again, since `account` still holds the old limit and available credit.
    return account_after(c, customer);
  });
}

// Changes status and notes but none of the three amounts, so no recomputation is needed. Each call
// adds its own line to the notes.
Result<CreditAccount, CommerceError> SqliteCreditRepository::suspend_account(const Uuid& customer_id,
                                                                             const std::string& reason) const {
  const std::string customer = customer_id.to_string();
  const SqlParams params = {std::string(credit_account_status_text(CreditAccountStatus::Suspended)),
                            "\nSuspended: " + reason, Instant::now().to_rfc3339(), customer};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kSuspend, params));
    return account_after(c, customer);
  });
}

// Sets the account active whatever its status was before.
Result<CreditAccount, CommerceError> SqliteCreditRepository::reactivate_account(const Uuid& customer_id) const {
  const std::string customer = customer_id.to_string();
  const SqlParams params = {std::string(credit_account_status_text(CreditAccountStatus::Active)),
                            Instant::now().to_rfc3339(), customer};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditAccount, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kReactivate, params));
    return account_after(c, customer);
  });
}

}  // namespace kestrune::credit
