// Stored value: gift cards, store credits and supplier prepayments each hold
// a balance in their account row that moves only together with one journal
// row (a card or credit transaction, a prepayment application). A movement
// reads the row, checks it and writes the new balance and the journal row
// inside one write unit, so two movements never spend the same balance.
//
// What differs between the three (their statuses, the texts of their
// refusals, the shape of a prepayment application) stays with each; the
// reading, the spending and crediting arithmetic and the writes are here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/domains/payments/rows.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::payments {

// Where one kind of account keeps its balance, and the two reads a movement
// makes of it.
struct StoredBalanceRow {
  std::string_view row_name;        // names the row in row-parse failures ("gift_card")
  std::string_view balance_column;  // "current_balance"
  // "SELECT <balance>, status, expires_at FROM <table> WHERE id = ?": a spend
  // also checks the expiry.
  std::string_view select_for_spend;
  // "SELECT <balance>, status FROM <table> WHERE id = ?": a credit does not.
  std::string_view select_for_credit;
};

// The texts of a refused spend.
struct SpendRefusals {
  std::string_view not_active;    // "Gift card is not active"
  std::string_view expired;       // "Gift card has expired"
  std::string_view insufficient;  // "Insufficient gift card balance"
};

// An account row as stored: the balance and status texts, and the expiry
// text when the read asked for it.
struct HeldBalance {
  std::string balance_text;
  std::string status_text;
  std::optional<std::string> expires_text;
};

// Reads the account `id` with `sql` (one of the row's two selects) on the
// open unit; no row is the boxed NotFound.
Result<HeldBalance, storage::SqliteAccessError> read_held_balance(storage::Connection& connection,
                                                                  std::string_view sql,
                                                                  const std::string& id);

// The stored balance, or the row-parse failure naming the balance column.
Result<Decimal, storage::SqliteAccessError> parse_held_balance(const StoredBalanceRow& row,
                                                               const HeldBalance& held);

// `balance` less `amount`: ValidationError `insufficient` when the balance
// is lower, ValidationError with the decimal's own text when the result
// cannot be represented.
Result<Decimal, storage::SqliteAccessError> balance_after_spend(const Decimal& balance, const Decimal& amount,
                                                                std::string_view insufficient);

// `balance` plus `amount` (which may be negative): ValidationError with the
// decimal's own text when the result cannot be represented.
Result<Decimal, storage::SqliteAccessError> balance_after_credit(const Decimal& balance, const Decimal& amount);

// Spends `amount` from the account `id` at `now`: the account must exist
// (NotFound), be active by `is_active` (refusals.not_active), not have
// expired (refusals.expired) and hold at least the amount
// (refusals.insufficient), checked in that order. Gives the new balance;
// nothing is written. `is_active` reads the stored status text and may fail
// the row.
template <typename IsActive>
Result<Decimal, storage::SqliteAccessError> spend_held_balance(storage::Connection& connection,
                                                               const StoredBalanceRow& row, const std::string& id,
                                                               const Decimal& amount, const Instant& now,
                                                               IsActive&& is_active, const SpendRefusals& refusals);

// Writes the account's new balance, its status text and the time with
// `sql` ("UPDATE <table> SET <balance> = ?, status = ?, updated_at = ? WHERE id = ?").
Status<storage::SqliteAccessError> write_balance(storage::Connection& connection, std::string_view sql,
                                                 const std::string& id, const Decimal& balance,
                                                 std::string_view status, const std::string& now);

// One journal row of a gift card or a store credit.
struct JournalRow {
  std::string id;
  std::string account_id;
  Decimal amount;
  Decimal balance_after;
  std::string_view type;  // the stored text of the movement's type
  std::optional<std::string> reference_id;
  std::string created_at;
};

// Inserts `entry` with `sql` ("INSERT INTO <journal> (id, <account>, amount,
// balance_after, <type>, reference_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)").
Status<storage::SqliteAccessError> insert_journal_row(storage::Connection& connection, std::string_view sql,
                                                      const JournalRow& entry);

// How a journal table names its row (in row-parse failures) and its account
// and type columns.
struct JournalTable {
  std::string_view row_name;        // "gift_card_txn"
  std::string_view account_column;  // "gift_card_id"
  std::string_view type_column;     // "type"
};

// A journal row of "SELECT *" read by column name into `Txn` (a record with
// id, the account id at `Account`, amount, balance_after, transaction_type,
// reference_id and created_at); `parse_type` reads the type text and may
// fail the row.
template <typename Txn, auto Account, typename ParseType>
Result<Txn, storage::SqliteAccessError> map_journal_row(const storage::Statement& row, const JournalTable& table,
                                                        ParseType&& parse_type);

// ---- implementation ----

Status<storage::SqliteAccessError> check_not_expired(const StoredBalanceRow& row, const HeldBalance& held,
                                                     const Instant& now, std::string_view expired);

template <typename IsActive>
Result<Decimal, storage::SqliteAccessError> spend_held_balance(storage::Connection& connection,
                                                               const StoredBalanceRow& row, const std::string& id,
                                                               const Decimal& amount, const Instant& now,
                                                               IsActive&& is_active, const SpendRefusals& refusals) {
  KR_ASSIGN(HeldBalance held, read_held_balance(connection, row.select_for_spend, id));
  KR_ASSIGN(bool active, is_active(std::string_view(held.status_text)));
  if (!active) return boxed(CommerceError::validation(std::string(refusals.not_active)));
  KR_TRY(check_not_expired(row, held, now, refusals.expired));
  KR_ASSIGN(Decimal balance, parse_held_balance(row, held));
  return balance_after_spend(balance, amount, refusals.insufficient);
}

template <typename Txn, auto Account, typename ParseType>
Result<Txn, storage::SqliteAccessError> map_journal_row(const storage::Statement& row, const JournalTable& table,
                                                        ParseType&& parse_type) {
  Txn t;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(t.id, storage::parse_uuid_sql(id, table.row_name, "id"));
  KR_ASSIGN(std::string account, row.get_text(table.account_column));
  KR_ASSIGN(t.*Account, storage::parse_uuid_sql(account, table.row_name, table.account_column));
  KR_ASSIGN(std::string amount, text_column(row, "amount"));
  KR_ASSIGN(t.amount, storage::parse_decimal_sql(amount, table.row_name, "amount"));
  KR_ASSIGN(std::string after, text_column(row, "balance_after"));
  KR_ASSIGN(t.balance_after, storage::parse_decimal_sql(after, table.row_name, "balance_after"));
  KR_ASSIGN(std::string type, row.get_text(table.type_column));
  KR_ASSIGN(t.transaction_type, parse_type(std::string_view(type)));
  KR_ASSIGN(t.reference_id, optional_text_column(row, "reference_id"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(t.created_at, storage::parse_stored_instant(created, table.row_name, "created_at"));
  return t;
}

}  // namespace kestrune::payments
