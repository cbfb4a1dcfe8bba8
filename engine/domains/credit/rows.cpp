// Row readers of accounts, holds, applications and journal rows, and the
// account steps shared by the credit writes.
#include "engine/domains/credit/rows.hpp"

#include <string>
#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::credit {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::decimal_at;
using storage::instant_at;
using storage::optional_decimal_at;
using storage::optional_instant_at;
using storage::optional_uuid_at;
using storage::uuid_at;

// This label and the three below go to the column readers next to the column name, so a stored
// value that cannot be read is tied to its record kind and column.
constexpr std::string_view kAccount = "credit_account";
constexpr std::string_view kHold = "credit_hold";
constexpr std::string_view kApplication = "credit_application";
constexpr std::string_view kTransaction = "credit_transaction";

// The column order matters: read_account_amounts takes the limit, balance and hold by index 0, 1
// and 2. The stored available_credit is left out because it is derived from these three.
constexpr std::string_view kSelectAmounts =
    "SELECT credit_limit, current_balance, hold_amount FROM credit_accounts WHERE customer_id = ?";
constexpr std::string_view kSelectBalance = "SELECT current_balance FROM credit_accounts WHERE customer_id = ?";
// Leaves updated_at alone, so a write that should count as a change of the account has to stamp
// the time in its own statement, as kUpdateLimit does.
constexpr std::string_view kUpdateAvailable = "UPDATE credit_accounts SET available_credit = ? WHERE customer_id = ?";
// The nine placeholders are filled by position in append_credit_transaction; a column added or
// moved here has to be added or moved there too.
constexpr std::string_view kInsertTransaction =
    "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, running_balance, reference_type, "
    "reference_id, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Names thirteen columns, matched by position in insert_credit_account. The two review dates are
// not among them, so a new row gets the table's defaults for those.
constexpr std::string_view kInsertAccount =
    "INSERT INTO credit_accounts (id, customer_id, credit_limit, available_credit, current_balance, hold_amount, "
    "currency, status, payment_terms, risk_rating, notes, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kUpdateLimit =
    "UPDATE credit_accounts SET credit_limit = ?, updated_at = ? WHERE customer_id = ?";

// Shared lookup behind the by-customer and by-id finders. The sql must take exactly one text
// parameter and select the columns in the order map_credit_account_row reads them. A missing row
// is an empty optional, while a row that cannot be mapped is an error, so callers can tell absence
// from bad data.
Result<std::optional<CreditAccount>, SqliteAccessError> find_account(Connection& connection, std::string_view sql,
                                                                     const std::string& key) {
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, key);
  return storage::first_row<CreditAccount>(select, map_credit_account_row);
}

// The leading space keeps WHERE apart from the last word of kAccountColumns.
std::string account_by_customer_sql() { return std::string(kAccountColumns) + " WHERE customer_id = ?"; }
std::string account_by_id_sql() { return std::string(kAccountColumns) + " WHERE id = ?"; }

}  // namespace

// Reads by position, not by name: indexes 0 to 14 must follow the column order of every SELECT
// whose rows are mapped here. The first column that fails ends the mapping with its error, so no
// half-filled account gets out.
Result<CreditAccount, SqliteAccessError> map_credit_account_row(const Statement& row) {
  CreditAccount a;
  KR_ASSIGN(a.id, uuid_at(row, 0, kAccount, "id"));
  KR_ASSIGN(a.customer_id, uuid_at(row, 1, kAccount, "customer_id"));
  KR_ASSIGN(a.credit_limit, decimal_at(row, 2, kAccount, "credit_limit"));
  KR_ASSIGN(a.available_credit, decimal_at(row, 3, kAccount, "available_credit"));
  KR_ASSIGN(a.current_balance, decimal_at(row, 4, kAccount, "current_balance"));
  KR_ASSIGN(a.hold_amount, decimal_at(row, 5, kAccount, "hold_amount"));
  KR_ASSIGN(a.currency, storage::row_get_currency_code_by_index(row, 6));
  KR_ASSIGN(a.status, storage::enum_at(row, 7, kCreditAccountStatusTypePath, kAccount, "status",
                                                   parse_credit_account_status));
  KR_ASSIGN(a.payment_terms, row.get_optional_text(8));
  // NULL and empty text both leave the rating unset; any other text must parse, or the whole row
  // is refused. The text is a view into the statement's current row, so it is used up before the
  // statement moves on.
  KR_ASSIGN(std::optional<std::string_view> risk, row.get_optional_text_view(9));
  if (risk && !risk->empty()) {
    std::optional<RiskRating> rating = parse_risk_rating(*risk);
    if (!rating) return Err(storage::no_matching_variant(kRiskRatingTypePath, kAccount, "risk_rating", *risk));
    a.risk_rating = *rating;
  }
  KR_ASSIGN(a.last_review_date, optional_instant_at(row, 10, kAccount, "last_review_date"));
  KR_ASSIGN(a.next_review_date, optional_instant_at(row, 11, kAccount, "next_review_date"));
  KR_ASSIGN(a.notes, row.get_optional_text(12));
  KR_ASSIGN(a.created_at, instant_at(row, 13, kAccount, "created_at"));
  KR_ASSIGN(a.updated_at, instant_at(row, 14, kAccount, "updated_at"));
  return a;
}

// Positional like the account reader, indexes 0 to 11 plus created_at at 12. The order, the
// placing user and the release columns may be NULL, so a hold without an order, or one not yet
// released, still maps.
Result<CreditHold, SqliteAccessError> map_credit_hold_row(const Statement& row) {
  CreditHold h;
  KR_ASSIGN(h.id, uuid_at(row, 0, kHold, "id"));
  KR_ASSIGN(h.customer_id, uuid_at(row, 1, kHold, "customer_id"));
  KR_ASSIGN(h.order_id, optional_uuid_at(row, 2, kHold, "order_id"));
  KR_ASSIGN(h.hold_type,
            storage::enum_at(row, 3, kCreditHoldTypeTypePath, kHold, "hold_type", parse_credit_hold_type));
  KR_ASSIGN(h.hold_amount, decimal_at(row, 4, kHold, "hold_amount"));
  KR_ASSIGN(h.reason, row.get_text(5));
  KR_ASSIGN(h.status,
            storage::enum_at(row, 6, kCreditHoldStatusTypePath, kHold, "status", parse_credit_hold_status));
  KR_ASSIGN(h.placed_by, row.get_optional_text(7));
  KR_ASSIGN(h.placed_at, instant_at(row, 8, kHold, "placed_at"));
  KR_ASSIGN(h.released_by, row.get_optional_text(9));
  KR_ASSIGN(h.released_at, optional_instant_at(row, 10, kHold, "released_at"));
  KR_ASSIGN(h.release_notes, row.get_optional_text(11));
  KR_ASSIGN(h.created_at, instant_at(row, 12, kHold, "created_at"));
  return h;
}

Result<CreditApplication, SqliteAccessError> map_credit_application_row(const Statement& row) {
  CreditApplication a;
  KR_ASSIGN(a.id, uuid_at(row, 0, kApplication, "id"));
  KR_ASSIGN(a.application_number, row.get_text(1));
  KR_ASSIGN(a.customer_id, uuid_at(row, 2, kApplication, "customer_id"));
  KR_ASSIGN(a.requested_limit, decimal_at(row, 3, kApplication, "requested_limit"));
  // NULL stays an empty optional instead of becoming zero, which keeps "no limit decided" distinct
  // from an approved limit of 0.
  KR_ASSIGN(a.approved_limit, optional_decimal_at(row, 4, kApplication, "approved_limit"));
  KR_ASSIGN(a.status, storage::enum_at(row, 5, kCreditApplicationStatusTypePath, kApplication,
                                                       "status", parse_credit_application_status));
  KR_ASSIGN(a.business_name, row.get_optional_text(6));
  KR_ASSIGN(a.tax_id, row.get_optional_text(7));
  KR_ASSIGN(a.years_in_business, storage::row_get_optional_i32_by_index(row, 8));
  KR_ASSIGN(a.annual_revenue, optional_decimal_at(row, 9, kApplication, "annual_revenue"));
  KR_ASSIGN(a.bank_reference, row.get_optional_text(10));
  KR_ASSIGN(a.trade_references, row.get_optional_text(11));
  KR_ASSIGN(a.submitted_at, instant_at(row, 12, kApplication, "submitted_at"));
  KR_ASSIGN(a.reviewed_by, row.get_optional_text(13));
  KR_ASSIGN(a.reviewed_at, optional_instant_at(row, 14, kApplication, "reviewed_at"));
  KR_ASSIGN(a.decision_notes, row.get_optional_text(15));
  KR_ASSIGN(a.created_at, instant_at(row, 16, kApplication, "created_at"));
  KR_ASSIGN(a.updated_at, instant_at(row, 17, kApplication, "updated_at"));
  return a;
}

Result<CreditTransaction, SqliteAccessError> map_credit_transaction_row(const Statement& row) {
  CreditTransaction t;
  KR_ASSIGN(t.id, uuid_at(row, 0, kTransaction, "id"));
  KR_ASSIGN(t.customer_id, uuid_at(row, 1, kTransaction, "customer_id"));
  KR_ASSIGN(t.transaction_type, storage::enum_at(row, 2, kCreditTransactionTypeTypePath, kTransaction,
                                                               "transaction_type", parse_credit_transaction_type));
  // The amount may be negative: change_credit_limit journals a lowered limit as a negative change.
  KR_ASSIGN(t.amount, decimal_at(row, 3, kTransaction, "amount"));
  KR_ASSIGN(t.running_balance, decimal_at(row, 4, kTransaction, "running_balance"));
  KR_ASSIGN(t.reference_type, row.get_optional_text(5));
  KR_ASSIGN(t.reference_id, optional_uuid_at(row, 6, kTransaction, "reference_id"));
  KR_ASSIGN(t.notes, row.get_optional_text(7));
  KR_ASSIGN(t.created_at, instant_at(row, 8, kTransaction, "created_at"));
  return t;
}

Result<std::optional<CreditAccount>, SqliteAccessError> find_account_by_customer(Connection& connection,
                                                                                const std::string& customer_id) {
  // Built once, on the first call, and kept for the life of the program, so the view of it handed
  // to find_account stays valid. Initialization of a local static is thread-safe.
  static const std::string sql = account_by_customer_sql();
  return find_account(connection, sql, customer_id);
}

Result<std::optional<CreditAccount>, SqliteAccessError> find_account_by_id(Connection& connection,
                                                                          const std::string& id) {
  static const std::string sql = account_by_id_sql();
  return find_account(connection, sql, id);
}

// For steps that cannot go on without an account: the empty optional of find_account_by_customer
// becomes a no_row error, which ends the caller's sequence.
Result<CreditAccount, SqliteAccessError> require_account_by_customer(Connection& connection,
                                                                     const std::string& customer_id) {
  KR_ASSIGN(std::optional<CreditAccount> account, find_account_by_customer(connection, customer_id));
  if (!account) return Err(SqliteAccessError::no_row());
  return std::move(*account);
}

// A lighter read than the full account, for arithmetic on the three stored amounts. A customer
// without an account gives no_row, not zeros.
Result<AccountAmounts, SqliteAccessError> read_account_amounts(Connection& connection,
                                                               const std::string& customer_id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectAmounts));
  select.bind_text(1, customer_id);
  KR_ASSIGN(bool found, select.step());
  if (!found) return Err(SqliteAccessError::no_row());
  AccountAmounts amounts;
  KR_ASSIGN(amounts.credit_limit, decimal_at(select, 0, kAccount, "credit_limit"));
  KR_ASSIGN(amounts.current_balance, decimal_at(select, 1, kAccount, "current_balance"));
  KR_ASSIGN(amounts.hold_amount, decimal_at(select, 2, kAccount, "hold_amount"));
  return amounts;
}

// Derives available credit afresh from the stored row instead of adjusting the old figure. It must
// therefore run after the statement that changes the limit, balance or hold, on the same
// connection. Limit 1000, balance 300 and hold 200 give 500. The result is not clamped: limit 100,
// balance 300 and no hold store -200.
Status<SqliteAccessError> recompute_available_credit(Connection& connection, const std::string& customer_id) {
  KR_ASSIGN(AccountAmounts amounts, read_account_amounts(connection, customer_id));
  KR_ASSIGN(Decimal headroom, exact(amounts.credit_limit.checked_sub(amounts.current_balance)));
  KR_ASSIGN(Decimal available, exact(headroom.checked_sub(amounts.hold_amount)));
  return storage::run_statement(connection, kUpdateAvailable, SqlParams{available.to_string(), customer_id});
}

// Journals the entry with the balance the account holds at this moment. A caller that moves the
// balance must update the account first: for a charge of 50 on a balance of 200, the row shows 250
// only if the account already does. The account itself is not changed, and the returned row is the
// one built here, not a read-back.
Result<CreditTransaction, SqliteAccessError> append_credit_transaction(Connection& connection,
                                                                       const CreateCreditTransaction& entry,
                                                                       const Instant& now) {
  const std::string customer_id = entry.customer_id.to_string();
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectBalance));
  select.bind_text(1, customer_id);
  KR_ASSIGN(bool found, select.step());
  // The balance read doubles as the existence check, so nothing is journalled for a customer
  // without an account.
  if (!found) return Err(SqliteAccessError::no_row());
  CreditTransaction row;
  KR_ASSIGN(row.running_balance, decimal_at(select, 0, kAccount, "current_balance"));
  row.id = Uuid::new_v4();
  row.customer_id = entry.customer_id;
  row.transaction_type = entry.transaction_type;
  row.amount = entry.amount;
  row.reference_type = entry.reference_type;
  row.reference_id = entry.reference_id;
  row.notes = entry.notes;
  row.created_at = now;
  KR_TRY(storage::run_statement(
      connection, kInsertTransaction,
      SqlParams{row.id.to_string(), customer_id, std::string(credit_transaction_type_text(row.transaction_type)),
                row.amount.to_string(), row.running_balance.to_string(),
                storage::optional_text_param(row.reference_type), storage::optional_uuid_param(row.reference_id),
                storage::optional_text_param(row.notes), now.to_rfc3339()}));
  return row;
}

// Opens the account with balance and hold at "0", which is why the limit can be bound twice, as
// limit and as available credit: a limit of 5000 starts with 5000 available. The currency falls
// back to USD. Both timestamps get the same text. An existing account is not looked for; the
// insert itself fails on a duplicate customer.
Status<SqliteAccessError> insert_credit_account(Connection& connection, const std::string& id,
                                                const CreateCreditAccount& input, const std::string& now) {
  const std::string limit = input.credit_limit.to_string();
  // Starts as SQL NULL and is replaced only when a rating was given; map_credit_account_row reads
  // NULL back as no rating.
  storage::SqlParam risk(nullptr);
  if (input.risk_rating) risk = std::string(risk_rating_text(*input.risk_rating));
  return storage::run_statement(
      connection, kInsertAccount,
      SqlParams{id, input.customer_id.to_string(), limit, limit, std::string("0"), std::string("0"),
                input.currency ? input.currency->to_string() : std::string("USD"),
                std::string(credit_account_status_text(CreditAccountStatus::Active)),
                storage::optional_text_param(input.payment_terms), std::move(risk),
                storage::optional_text_param(input.notes), now, now});
}

// The account passed in must carry the limit stored before the change, since the journalled amount
// is measured against it: 1000 to 1500 records 500, and 1500 to 1000 records -500. No transaction
// is opened here, so the caller has to wrap the update, journal row and recomputation in one for a
// late failure to undo the earlier steps.
Status<SqliteAccessError> change_credit_limit(Connection& connection, const CreditAccount& account,
                                              const Decimal& new_limit, const std::string& reason,
                                              const Instant& now) {
  // The change is computed first so that an overflow refuses the whole step.
  KR_ASSIGN(Decimal change, exact(new_limit.checked_sub(account.credit_limit)));
  const std::string customer_id = account.customer_id.to_string();
  KR_TRY(storage::run_statement(connection, kUpdateLimit, SqlParams{new_limit.to_string(), now.to_rfc3339(), customer_id}));
  CreateCreditTransaction entry;
  entry.customer_id = account.customer_id;
  entry.transaction_type = CreditTransactionType::LimitChange;
  entry.amount = change;
  entry.notes = reason;
  KR_TRY(append_credit_transaction(connection, entry, now));
  // Comes after the limit update because it reads the limit back from the row. With balance 300
  // and no hold, raising the limit from 1000 to 1500 moves available credit from 700 to 1200.
  return recompute_available_credit(connection, customer_id);
}

}  // namespace kestrune::credit
