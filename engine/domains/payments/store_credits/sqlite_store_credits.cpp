// The SQLite store credits: issue, get, list,
// adjust, apply and the ledger.
#include <string>

#include "engine/domains/payments/rows.hpp"
#include "engine/domains/payments/stored_value.hpp"
#include "engine/domains/payments/store_credits/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payments {

namespace {

// Keeps a store credit's balance and its ledger in step. issue, adjust and apply each run one
// write unit that writes the credit row, inserts a ledger row with the signed change and the
// resulting balance, and reads the result back. Issuing 50, applying 20 and adjusting by -30
// leaves ledger amounts 50, -20 and -30 with balances 50, 30 and 0. Balance checks run inside the
// unit on the value just read, so two concurrent spends cannot both use the same money.
constexpr std::string_view kCredit = "store_credit";
constexpr std::string_view kTxn = "store_credit_txn";

constexpr std::string_view kInsertCredit =
    "INSERT INTO store_credits (id, customer_id, original_balance, current_balance, currency, "
    "status, reason, reference_id, note, expires_at, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertTxn =
    "INSERT INTO store_credit_transactions (id, store_credit_id, amount, balance_after, "
    "transaction_type, reference_id, created_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectCredit = "SELECT * FROM store_credits WHERE id = ?";
constexpr std::string_view kSelectTxn = "SELECT * FROM store_credit_transactions WHERE id = ?";
constexpr std::string_view kSelectTxns =
    "SELECT * FROM store_credit_transactions WHERE store_credit_id = ? ORDER BY created_at DESC";
// Two selects serve two uses: spending also needs expires_at, while adjust takes select_for_credit
// and decides on the stored status.
constexpr StoredBalanceRow kBalanceRow{
    kCredit, "current_balance", "SELECT current_balance, status, expires_at FROM store_credits WHERE id = ?",
    "SELECT current_balance, status FROM store_credits WHERE id = ?"};
// Messages for a credit whose status is not active, one past its expiry and one with too little
// balance.
constexpr SpendRefusals kApplyRefusals{"Store credit is not active", "Store credit has expired",
                                       "Insufficient store credit balance"};
constexpr std::string_view kUpdateBalance =
    "UPDATE store_credits SET current_balance = ?, status = ?, updated_at = ? WHERE id = ?";

// An unknown status text fails the read, with the type and column named, rather than falling back
// to a default; map_credit, adjust and apply share this rule.
Result<StoreCreditStatus, SqliteAccessError> status_column(std::string_view text) {
  auto s = parse_store_credit_status(text);
  if (!s) return Err(enum_column_failure(kStoreCreditStatusTypePath, kCredit, "status", text));
  return *s;
}

// Columns are fetched by name, so SELECT * works whatever the column order. The first value that
// cannot be read or parsed ends the mapping with its error, and no partly filled credit is
// returned. Only reference_id, note and expires_at are read as optional.
Result<StoreCredit, SqliteAccessError> map_credit(const Statement& row) {
  StoreCredit s;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(s.id, storage::parse_uuid_sql(id, kCredit, "id"));
  KR_ASSIGN(std::string customer, text_column(row, "customer_id"));
  KR_ASSIGN(s.customer_id, storage::parse_uuid_sql(customer, kCredit, "customer_id"));
  KR_ASSIGN(std::string original, text_column(row, "original_balance"));
  KR_ASSIGN(s.original_balance, storage::parse_decimal_sql(original, kCredit, "original_balance"));
  KR_ASSIGN(std::string current, text_column(row, "current_balance"));
  KR_ASSIGN(s.current_balance, storage::parse_decimal_sql(current, kCredit, "current_balance"));
  KR_ASSIGN(std::string currency, text_column(row, "currency"));
  KR_ASSIGN(s.currency, storage::parse_currency_code_field(currency, kCredit));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  KR_ASSIGN(s.status, status_column(status));
  KR_ASSIGN(std::string reason, text_column(row, "reason"));
  auto parsed_reason = parse_store_credit_reason(reason);
  if (!parsed_reason) return Err(enum_column_failure(kStoreCreditReasonTypePath, kCredit, "reason", reason));
  s.reason = *parsed_reason;
  KR_ASSIGN(s.reference_id, optional_text_column(row, "reference_id"));
  KR_ASSIGN(s.note, optional_text_column(row, "note"));
  KR_ASSIGN(std::optional<std::string> expires, optional_text_column(row, "expires_at"));
  KR_ASSIGN(s.expires_at, storage::parse_optional_datetime_sql(expires, kCredit, "expires_at"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(s.created_at, storage::parse_stored_instant(created, kCredit, "created_at"));
  KR_ASSIGN(std::string updated, text_column(row, "updated_at"));
  KR_ASSIGN(s.updated_at, storage::parse_stored_instant(updated, kCredit, "updated_at"));
  return s;
}

// map_journal_row handles the shared ledger columns; this supplies what differs: the member that
// receives the owner's id, the column names and the parser for the type text.
Result<StoreCreditTransaction, SqliteAccessError> map_txn(const Statement& row) {
  return map_journal_row<StoreCreditTransaction, &StoreCreditTransaction::store_credit_id>(
      row, JournalTable{kTxn, "store_credit_id", "transaction_type"},
      [](std::string_view type) -> Result<StoreCreditTransactionType, SqliteAccessError> {
        auto parsed = parse_store_credit_transaction_type(type);
        if (!parsed)
          return Err(enum_column_failure(kStoreCreditTransactionTypePath, kTxn, "transaction_type", type));
        return *parsed;
      });
}

// Takes the amount already signed, as the ledger stores it, and the balance once that amount is
// counted. The caller chooses txn_id, which lets apply read back the row it inserted.
Status<SqliteAccessError> insert_txn(Connection& c, const std::string& credit_id, const Decimal& amount,
                                     const Decimal& balance_after, StoreCreditTransactionType type,
                                     const std::optional<std::string>& reference_id,
                                     const std::string& now, const std::string& txn_id) {
  return insert_journal_row(c, kInsertTxn,
                            JournalRow{txn_id, credit_id, amount, balance_after,
                                       store_credit_transaction_type_text(type), reference_id, now});
}

// Derives the status from the balance alone: 0 gives Depleted, anything else Active, so a depleted
// credit adjusted by 10 becomes active again. Callers must refuse expired and voided credits
// first, as this would reactivate them.
Status<SqliteAccessError> update_balance(Connection& c, const std::string& id, const Decimal& balance,
                                         const std::string& now) {
  const StoreCreditStatus status = balance.is_zero() ? StoreCreditStatus::Depleted : StoreCreditStatus::Active;
  return write_balance(c, kUpdateBalance, id, balance, store_credit_status_text(status), now);
}

}  // namespace

Result<StoreCredit, CommerceError> SqliteStoreCreditRepository::issue(CreateStoreCredit input) const {
  if (!input.amount.is_positive())
    return Err(CommerceError::validation("Store credit amount must be positive"));
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  // One text fills both original_balance and current_balance; adjust and apply later change only
  // the current one.
  const std::string amount = input.amount.to_string();
  const std::optional<std::string> expires =
      input.expires_at ? std::optional<std::string>(input.expires_at->to_rfc3339()) : std::nullopt;
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<StoreCredit, SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertCredit));
    insert.bind_text(1, id)
        .bind_text(2, input.customer_id.to_string())
        .bind_text(3, amount)
        .bind_text(4, amount)
        .bind_text(5, input.currency.view())
        .bind_text(6, store_credit_status_text(StoreCreditStatus::Active))
        .bind_text(7, store_credit_reason_text(input.reason))
        .bind_optional_text(8, input.reference_id)
        .bind_optional_text(9, input.note)
        .bind_optional_text(10, expires)
        .bind_text(11, now)
        .bind_text(12, now);
    KR_TRY(insert.execute());
    // The first ledger row carries the whole opening balance, so the ledger amounts add up to
    // current_balance from the start.
    KR_TRY(insert_txn(c, id, input.amount, input.amount, StoreCreditTransactionType::Issue,
                      input.reference_id, now, Uuid::new_v4().to_string()));
    return read_one<StoreCredit>(c, kSelectCredit, id, map_credit);
  });
}

Result<std::optional<StoreCredit>, CommerceError> SqliteStoreCreditRepository::get(const Uuid& id) const {
  return lookup_one<StoreCredit>(pool_, kSelectCredit, id.to_string(), map_credit);
}

Result<std::vector<StoreCredit>, CommerceError> SqliteStoreCreditRepository::list(
    StoreCreditFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM store_credits WHERE 1=1");
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.status) q.equal("status", std::string(store_credit_status_text(*filter.status)));
  if (filter.reason) q.equal("reason", std::string(store_credit_reason_text(*filter.reason)));
  // The sort comes before the page clause, so a page is cut from the newest-first order.
  q.append(" ORDER BY created_at DESC").optional_page(filter.limit, filter.offset);
  return storage::query_rows<StoreCredit>(pool_, q.sql(), q.params(), map_credit);
}

Result<StoreCredit, CommerceError> SqliteStoreCreditRepository::adjust(const Uuid& id,
                                                                       AdjustStoreCredit input) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<StoreCredit, SqliteAccessError> {
    // Read inside the unit, so the balance cannot move between this read and the update below.
    KR_ASSIGN(HeldBalance held, read_held_balance(c, kBalanceRow.select_for_credit, id_text));
    KR_ASSIGN(StoreCreditStatus status, status_column(held.status_text));
    // Depleted is let through, since a positive adjustment can refill an empty credit.
    if (status == StoreCreditStatus::Expired || status == StoreCreditStatus::Voided)
      return boxed(CommerceError::validation("Cannot adjust a voided or expired store credit"));
    KR_ASSIGN(Decimal balance, parse_held_balance(kBalanceRow, held));
    KR_ASSIGN(Decimal adjusted, balance_after_credit(balance, input.amount));
    // Zero is allowed: a balance of 25 adjusted by -25 is stored as 0 and depleted, while -26 is
    // refused before anything is written.
    if (adjusted.is_negative())
      return boxed(CommerceError::validation("Adjustment would result in negative balance"));
    KR_TRY(update_balance(c, id_text, adjusted, now));
    KR_TRY(insert_txn(c, id_text, input.amount, adjusted, StoreCreditTransactionType::Adjust,
                      input.reference_id, now, Uuid::new_v4().to_string()));
    return read_one<StoreCredit>(c, kSelectCredit, id_text, map_credit);
  });
}

Result<StoreCreditTransaction, CommerceError> SqliteStoreCreditRepository::apply(
    const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const {
  // A negative amount would turn the spend into an increase, so zero and below are refused before
  // a unit is opened.
  if (!amount.is_positive()) return Err(CommerceError::validation("Apply amount must be positive"));
  const std::string id_text = id.to_string();
  // The same instant judges the expiry and stamps the rows, so the stored time is the one the
  // credit was checked against.
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<StoreCreditTransaction, SqliteAccessError> {
    // Lets the shared spending code ask about the status without knowing this enumeration.
    // Depleted answers false, as Expired and Voided do; an unknown text is an error, not false.
    auto is_active = [](std::string_view text) -> Result<bool, SqliteAccessError> {
      KR_ASSIGN(StoreCreditStatus status, status_column(text));
      return status == StoreCreditStatus::Active;
    };
    KR_ASSIGN(Decimal left, spend_held_balance(c, kBalanceRow, id_text, amount, now, is_active, kApplyRefusals));
    // Spending 20 of 50 leaves 30, which is stored here; the ledger row then gets -20 with a
    // balance_after of 30. Spending the remaining 30 would also mark the credit depleted.
    KR_TRY(update_balance(c, id_text, left, now_text));
    const std::string txn_id = Uuid::new_v4().to_string();
    KR_TRY(insert_txn(c, id_text, -amount, left, StoreCreditTransactionType::Apply, reference_id, now_text,
                      txn_id));
    // The result is the ledger row, not the credit, so the caller learns the remaining balance
    // from balance_after.
    return read_one<StoreCreditTransaction>(c, kSelectTxn, txn_id, map_txn);
  });
}

Result<std::vector<StoreCreditTransaction>, CommerceError> SqliteStoreCreditRepository::get_transactions(
    const Uuid& store_credit_id) const {
  return storage::query_rows<StoreCreditTransaction>(pool_, kSelectTxns, {store_credit_id.to_string()}, map_txn);
}

}  // namespace kestrune::payments
