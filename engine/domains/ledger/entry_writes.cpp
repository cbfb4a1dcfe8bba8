// Journal-entry writes on a held connection: store, load, move balances,
// post. The repository's operations wrap these in their transactions.
#include "engine/domains/ledger/entry_writes.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/json.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"

namespace kestrune::ledger {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::Statement;

namespace {

SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// Turns the decimal type's plain text error, such as an overflow, into a boxed ValidationError, so
// KR_ASSIGN can pass it on from functions that fail with SqliteAccessError.
Result<Decimal, SqliteAccessError> checked(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(boxed(CommerceError::validation_error(std::move(value).error())));
  return std::move(value).value();
}

// Exactly one side must be positive and the other zero. 100/0 and 0/100 pass; 0/0, 50/50 and
// -100/0 fail, so a negative amount can't stand in for the opposite side.
bool single_sided(const CreateJournalEntryLine& line) {
  return (line.debit_amount.is_positive() && line.credit_amount.is_zero()) ||
         (line.debit_amount.is_zero() && line.credit_amount.is_positive());
}

// The numbered placeholders follow the column order, and insert_journal_entry binds its values by
// position. A new column needs its value at the same place in that list.
constexpr std::string_view kInsertEntry =
    "INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, entry_type, source, "
    "source_document_type, source_document_id, description, total_debits, total_credits, is_balanced, status, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
constexpr std::string_view kInsertLine =
    "INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id, account_number, "
    "account_name, description, debit_amount, credit_amount, currency, reference_type, reference_id, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// Posting checks the period again although the insert already did, because a draft can be posted
// later, when its period may no longer be open.
Status<SqliteAccessError> require_open_period(Connection& connection, const Uuid& period_id) {
  KR_ASSIGN(Statement s, connection.prepare_cached("SELECT status FROM gl_periods WHERE id = ?1"));
  s.bind_text(1, period_id.to_string());
  KR_ASSIGN(bool has_row, s.step());
  // A period that cannot be read as open is not open: only an open period
  // takes postings.
  bool open = false;
  if (has_row) {
    KR_ASSIGN(std::string_view text, s.get_text_view(0));
    auto status = parse_gl_period_status(text);
    open = status.ok() && status.value() == GlPeriodStatus::Open;
  }
  if (!open) return Err(boxed(CommerceError::validation_error(std::string(texts::kPeriodNotOpen))));
  return Unit{};
}

// The status is written as Posted outright, because the entry passed in was loaded before the
// update and still carries its old status. The amounts and the line count come from that loaded
// entry.
json::Value posted_payload(const JournalEntry& entry, std::string_view posted_by) {
  json::Value payload = json::Value::object();
  payload.add("journal_entry_id", entry.id.to_string());
  payload.add("entry_number", entry.entry_number);
  payload.add("source", journal_entry_source_text(entry.source));
  payload.add("total_debits", events::outbox_decimal(entry.total_debits));
  payload.add("total_credits", events::outbox_decimal(entry.total_credits));
  payload.add("line_count", json::Value::from_u64(entry.lines.size()));
  payload.add("posted_by", posted_by);
  payload.add("status", journal_entry_status_text(JournalEntryStatus::Posted));
  return payload;
}

}  // namespace

// Takes two reads, the header and then the lines, on the caller's connection. The inner block ends
// the header statement before the lines are read.
Result<JournalEntry, SqliteAccessError> load_journal_entry_with_lines(Connection& connection, const Uuid& entry_id) {
  JournalEntry entry;
  {
    KR_ASSIGN(Statement s, connection.prepare_cached(std::string(kEntrySelect) + " WHERE id = ?1"));
    s.bind_text(1, entry_id.to_string());
    KR_ASSIGN(entry, storage::single_row<JournalEntry>(s, journal_entry_from_row));
  }
  KR_ASSIGN(entry.lines, read_journal_lines(connection, entry_id));
  return entry;
}

// The new balance is computed here from the value just read and then written back whole: 500 with
// a change of -120 is stored as 380. Nothing in the update guards against a change in between, so
// the caller's transaction must cover both the read and the write.
Status<CommerceError> update_gl_account_balance(Connection& connection, const Uuid& account_id, const Decimal& debit,
                                                const Decimal& credit) {
  auto account = read_account(connection, account_id);
  if (!account.ok()) return Err(storage::map_sqlite_error(std::move(account).error()));
  // The read itself succeeded here; an empty optional means there is no such account.
  if (!account.value()) return Err(CommerceError::not_found());
  const GlAccount& a = *account.value();
  // The account type decides how debit and credit turn into one signed change, so the same line
  // can raise one account and lower another.
  auto change = balance_change(a.account_type, debit, credit);
  if (!change.ok()) return Err(CommerceError::validation_error(std::move(change).error()));
  auto balance = a.current_balance.checked_add(change.value());
  if (!balance.ok()) return Err(CommerceError::validation_error(std::move(balance).error()));
  auto written = storage::run_statement(connection, "UPDATE gl_accounts SET current_balance = ?1 WHERE id = ?2",
                                        {SqlParam(storage::decimal_to_string(balance.value())),
                                         SqlParam(account_id.to_string())});
  if (!written.ok()) return Err(storage::map_sqlite_error(std::move(written).error()));
  return Unit{};
}

// Header checks and totals come first, then the entry row, then the lines. The account check runs
// between line inserts, so on an error the caller must roll back and not commit what is already
// written.
Result<StoredJournalEntry, SqliteAccessError> insert_journal_entry(Connection& connection,
                                                                  const CreateJournalEntry& input, const Instant& now) {
  const Uuid entry_id = Uuid::new_v4();
  const std::string now_text = now.to_rfc3339();
  const std::string entry_number = generate_entry_number(Instant::now());

  KR_ASSIGN(std::optional<GlPeriod> period, read_period_for_date(connection, input.entry_date));
  if (!period)
    return Err(boxed(CommerceError::validation_error(std::string(texts::kNoPeriodForDate) +
                                                     input.entry_date.to_string())));
  if (period->status != GlPeriodStatus::Open)
    return Err(boxed(CommerceError::validation_error(std::string(texts::kPeriodNotOpen))));

  // Totals are summed before the lines are checked for sidedness, so an overflow is reported ahead
  // of a line that isn't single-sided.
  Decimal debits;
  Decimal credits;
  for (const CreateJournalEntryLine& line : input.lines) {
    KR_ASSIGN(debits, checked(debits.checked_add(line.debit_amount)));
    KR_ASSIGN(credits, checked(credits.checked_add(line.credit_amount)));
  }
  // Balance is recorded, not required: a draft with 100 debit and 90 credit is stored with the
  // flag false, and the caller learns of it from the result. Without lines both totals keep their
  // starting value, so the flag is true.
  const bool balanced = debits == credits;

  // The error takes a 32-bit position while the index is a size_t. The third line (i = 2) is
  // reported as 3; a position above 2,147,483,647 is held at that value instead of being narrowed.
  constexpr std::size_t kMaxLine = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  for (std::size_t i = 0; i < input.lines.size(); ++i)
    if (!single_sided(input.lines[i]))
      return Err(boxed(CommerceError::journal_line_not_single_sided(
          entry_id.to_string(), static_cast<std::int32_t>(i + 1 > kMaxLine ? kMaxLine : i + 1))));

  const std::string id_text = entry_id.to_string();
  // The entry row goes in before its lines, which carry its id. An entry stored here always starts
  // as a draft with source Manual, and its type falls back to Standard when the input names none.
  KR_TRY(storage::run_statement(
      connection, kInsertEntry,
      {SqlParam(id_text), SqlParam(entry_number), SqlParam(input.entry_date.to_string()),
       SqlParam(period->id.to_string()),
       SqlParam(std::string(journal_entry_type_text(input.entry_type.value_or(JournalEntryType::Standard)))),
       SqlParam(std::string(journal_entry_source_text(JournalEntrySource::Manual))),
       storage::optional_text_param(input.source_document_type), storage::optional_uuid_param(input.source_document_id),
       SqlParam(input.description), SqlParam(storage::decimal_to_string(debits)),
       SqlParam(storage::decimal_to_string(credits)), storage::flag_param(balanced),
       SqlParam(std::string(journal_entry_status_text(JournalEntryStatus::Draft))), SqlParam(now_text),
       SqlParam(now_text)}));

  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const CreateJournalEntryLine& line = input.lines[i];
    const Uuid line_id = Uuid::new_v4();
    // The account's number, name and currency are copied into the line, so the line keeps them as
    // they were at entry time. If the third line names an unknown account, the entry and two lines
    // have already been written on this connection.
    KR_ASSIGN(std::optional<GlAccount> account, read_account(connection, line.account_id));
    if (!account) return Err(boxed(CommerceError::not_found()));
    KR_TRY(storage::run_statement(
        connection, kInsertLine,
        {SqlParam(line_id.to_string()), SqlParam(id_text), SqlParam(static_cast<std::int64_t>(i + 1)),
         SqlParam(line.account_id.to_string()), SqlParam(account->account_number), SqlParam(account->name),
         SqlParam(line.description), SqlParam(storage::decimal_to_string(line.debit_amount)),
         SqlParam(storage::decimal_to_string(line.credit_amount)), SqlParam(account->currency.to_string()),
         storage::optional_text_param(line.reference_type), storage::optional_uuid_param(line.reference_id),
         SqlParam(now_text)}));
  }
  return StoredJournalEntry{entry_id, balanced};
}

// The checks run before any balance moves. Everything after them writes on the caller's
// connection, so an error from here on calls for a rollback.
Status<SqliteAccessError> post_journal_entry_on(Connection& connection, const Uuid& entry_id,
                                                std::string_view posted_by, std::string_view posted_at) {
  KR_ASSIGN(JournalEntry entry, load_journal_entry_with_lines(connection, entry_id));
  auto valid = entry.validate_for_posting();
  if (!valid.ok()) return Err(boxed(std::move(valid).error()));
  KR_TRY(require_open_period(connection, entry.period_id));
  // Each call reads the balance the previous one wrote, so several lines on one account add up:
  // 500 with changes of +100 and -30 ends at 570.
  for (const JournalEntryLine& line : entry.lines) {
    auto moved = update_gl_account_balance(connection, line.account_id, line.debit_amount, line.credit_amount);
    if (!moved.ok()) return Err(boxed(std::move(moved).error()));
  }
  {
    // The draft guard stops an entry from being posted twice. It comes after the balance updates,
    // so on a Conflict those have already been made and it is the caller's rollback that undoes
    // them.
    KR_ASSIGN(Statement s, connection.prepare_cached("UPDATE gl_journal_entries SET status = 'posted', posted_at = "
                                                     "?1, posted_by = ?2 WHERE id = ?3 AND status = 'draft'"));
    s.bind_text(1, posted_at).bind_text(2, posted_by).bind_text(3, entry_id.to_string());
    KR_ASSIGN(std::int64_t changed, s.execute());
    if (changed == 0)
      return Err(boxed(CommerceError::conflict(std::string(texts::kModifiedConcurrently))));
  }
  // The event row is written on the same connection as the posting, so it is committed or rolled
  // back with it: no event for a posting that didn't happen, and no posting without its event.
  KR_TRY(events::write_kernel_outbox_event(connection, events::outbox_type::kLedgerJournalEntryPosted,
                                           events::outbox_type::kAggregateJournalEntry, entry_id.to_string(),
                                           posted_payload(entry, posted_by), std::nullopt));
  return Unit{};
}

}  // namespace kestrune::ledger
