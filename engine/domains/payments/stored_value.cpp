// Reading, moving and journaling stored-value balances.
#include "engine/domains/payments/stored_value.hpp"

namespace kestrune::payments {

// Supplies the steps that a balance movement is assembled from: reading the account row, checking
// it, computing the new balance, and writing that balance with its journal row. A spend passes one
// HeldBalance from the read through the status and expiry checks, and parses the balance text only
// after those have passed. The two balance_after functions only compute, so a refused movement has
// changed nothing. Nothing here begins or commits a transaction; the caller keeps one write unit
// open around the read and both writes.
Result<HeldBalance, SqliteAccessError> read_held_balance(Connection& connection, std::string_view sql,
                                                         const std::string& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, id);
  KR_ASSIGN(bool found, select.step());
  if (!found) return boxed(CommerceError::not_found());
  HeldBalance held;
  KR_ASSIGN(held.balance_text, select.get_text(0));
  KR_ASSIGN(held.status_text, select.get_text(1));
  // The column count tells the two selects apart: the spend's has three columns, the credit's two.
  // After a credit's read expires_text stays unset.
  if (select.column_count() > 2) {
    KR_ASSIGN(held.expires_text, select.get_optional_text(2));
  }
  select.reset();
  return held;
}

Result<Decimal, SqliteAccessError> parse_held_balance(const StoredBalanceRow& row, const HeldBalance& held) {
  return storage::parse_decimal_sql(held.balance_text, row.row_name, row.balance_column);
}

Status<SqliteAccessError> check_not_expired(const StoredBalanceRow& row, const HeldBalance& held, const Instant& now,
                                            std::string_view expired) {
  // A missing or empty expiry text means the account does not expire, so it is never parsed as a
  // date.
  if (!held.expires_text || held.expires_text->empty()) return Unit{};
  KR_ASSIGN(Instant expires, storage::parse_datetime_sql(*held.expires_text, row.row_name, "expires_at"));
  // The comparison is strict: a spend at exactly the expiry instant still passes.
  if (now > expires) return boxed(CommerceError::validation(std::string(expired)));
  return Unit{};
}

Result<Decimal, SqliteAccessError> balance_after_spend(const Decimal& balance, const Decimal& amount,
                                                       std::string_view insufficient) {
  // An equal amount is allowed, so spending 25 from 25 leaves 0.
  if (balance < amount) return boxed(CommerceError::validation(std::string(insufficient)));
  auto left = balance.checked_sub(amount);
  if (!left.ok()) return boxed(CommerceError::validation(left.error()));
  return left.value();
}

Result<Decimal, SqliteAccessError> balance_after_credit(const Decimal& balance, const Decimal& amount) {
  auto raised = balance.checked_add(amount);
  if (!raised.ok()) return boxed(CommerceError::validation(raised.error()));
  return raised.value();
}

Status<SqliteAccessError> write_balance(Connection& connection, std::string_view sql, const std::string& id,
                                        const Decimal& balance, std::string_view status, const std::string& now) {
  KR_ASSIGN(Statement update, connection.prepare_cached(sql));
  // The id is bound last because the WHERE clause follows the SET list.
  update.bind_text(1, balance.to_string()).bind_text(2, status).bind_text(3, now).bind_text(4, id);
  KR_TRY(update.execute());
  return Unit{};
}

Status<SqliteAccessError> insert_journal_row(Connection& connection, std::string_view sql, const JournalRow& entry) {
  KR_ASSIGN(Statement insert, connection.prepare_cached(sql));
  insert.bind_text(1, entry.id)
      .bind_text(2, entry.account_id)
      .bind_text(3, entry.amount.to_string())
      .bind_text(4, entry.balance_after.to_string())
      .bind_text(5, entry.type)
      .bind_optional_text(6, entry.reference_id)
      .bind_text(7, entry.created_at);
  KR_TRY(insert.execute());
  return Unit{};
}

}  // namespace kestrune::payments
