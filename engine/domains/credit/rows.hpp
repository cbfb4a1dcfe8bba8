// Row readers of the credit tables and the steps that several credit writes
// share inside their write unit: reading an account, the recomputation of
// the available credit, the journal writer, opening an account and changing
// its limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/credit/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::credit {

// The column lists the readers below expect, in their order.
inline constexpr std::string_view kAccountColumns =
    "SELECT id, customer_id, credit_limit, available_credit, current_balance, hold_amount, currency, status, "
    "payment_terms, risk_rating, last_review_date, next_review_date, notes, created_at, updated_at "
    "FROM credit_accounts";
inline constexpr std::string_view kHoldColumns =
    "SELECT id, customer_id, order_id, hold_type, hold_amount, reason, status, placed_by, placed_at, released_by, "
    "released_at, release_notes, created_at FROM credit_holds";
inline constexpr std::string_view kApplicationColumns =
    "SELECT id, application_number, customer_id, requested_limit, approved_limit, status, business_name, tax_id, "
    "years_in_business, annual_revenue, bank_reference, trade_references, submitted_at, reviewed_by, reviewed_at, "
    "decision_notes, created_at, updated_at FROM credit_applications";
inline constexpr std::string_view kTransactionColumns =
    "SELECT id, customer_id, transaction_type, amount, running_balance, reference_type, reference_id, notes, "
    "created_at FROM credit_transactions";

// Readers by column position, for the column lists above.
Result<CreditAccount, storage::SqliteAccessError> map_credit_account_row(const storage::Statement& row);
Result<CreditHold, storage::SqliteAccessError> map_credit_hold_row(const storage::Statement& row);
Result<CreditApplication, storage::SqliteAccessError> map_credit_application_row(const storage::Statement& row);
Result<CreditTransaction, storage::SqliteAccessError> map_credit_transaction_row(const storage::Statement& row);

// The account of a customer (or by id) on `connection`; none without one.
Result<std::optional<CreditAccount>, storage::SqliteAccessError> find_account_by_customer(
    storage::Connection& connection, const std::string& customer_id);
Result<std::optional<CreditAccount>, storage::SqliteAccessError> find_account_by_id(storage::Connection& connection,
                                                                                   const std::string& id);
// The same, where a missing account is the operation's NotFound.
Result<CreditAccount, storage::SqliteAccessError> require_account_by_customer(storage::Connection& connection,
                                                                              const std::string& customer_id);

// The three amounts available credit is derived from.
struct AccountAmounts {
  Decimal credit_limit;
  Decimal current_balance;
  Decimal hold_amount;
};
// NotFound without an account.
Result<AccountAmounts, storage::SqliteAccessError> read_account_amounts(storage::Connection& connection,
                                                                        const std::string& customer_id);

// Writes available_credit = limit - balance - hold (not clamped) for the
// customer's account. Every write that changes one of the three ends with it,
// inside its own unit, so the stored value never lags the amounts.
Status<storage::SqliteAccessError> recompute_available_credit(storage::Connection& connection,
                                                              const std::string& customer_id);

// Appends one journal row with a new id and `now`, its running balance the
// account's balance as it stands on `connection` (NotFound without an
// account), and gives the row as written.
Result<CreditTransaction, storage::SqliteAccessError> append_credit_transaction(storage::Connection& connection,
                                                                                const CreateCreditTransaction& entry,
                                                                                const Instant& now);

// Inserts a new active account (limit as available credit, nothing owed or
// held) and gives its id text; `id` and `now` come from before the unit.
Status<storage::SqliteAccessError> insert_credit_account(storage::Connection& connection, const std::string& id,
                                                         const CreateCreditAccount& input, const std::string& now);

// Stores the new limit of `account`, journals the change (new minus old,
// `reason` as its note) and recomputes the available credit.
Status<storage::SqliteAccessError> change_credit_limit(storage::Connection& connection, const CreditAccount& account,
                                                       const Decimal& new_limit, const std::string& reason,
                                                       const Instant& now);

// A core error leaving a unit body.
inline Err<storage::SqliteAccessError> boxed(CommerceError error) {
  return Err(storage::SqliteAccessError::boxed(std::move(error)));
}
inline Err<storage::SqliteAccessError> refused(std::string message) {
  return boxed(CommerceError::validation_error(std::move(message)));
}
// A sum or difference outside the decimal range ("Addition overflowed"),
// refused before anything is written.
inline Result<Decimal, storage::SqliteAccessError> exact(Result<Decimal, std::string> value) {
  if (!value.ok()) return refused(std::move(value).error());
  return std::move(value).value();
}

// Bound values.
inline storage::SqlParam decimal_param(const Decimal& value) { return storage::SqlParam(value.to_string()); }
inline storage::SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return decimal_param(*value);
  return storage::SqlParam(nullptr);
}

}  // namespace kestrune::credit
