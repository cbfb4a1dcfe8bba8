// SQLite posting, voiding and reversal of journal entries. Each is one
// retrying write unit, so the balance moves, the status changes, the
// reversing entry and the outbox row commit together or not at all; the
// entry is read back on another connection after the commit.
#include <string>
#include <utility>

#include "engine/domains/ledger/entry_writes.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::Connection;
using storage::SqlParam;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// Moves the status of an entry from `from` to `to`; no row changed (another
// writer moved it first) is the concurrent-modification conflict.
Status<SqliteAccessError> move_status(Connection& connection, const Uuid& id, std::string_view sql) {
  KR_ASSIGN(Statement s, connection.prepare_cached(sql));
  s.bind_text(1, id.to_string());
  KR_ASSIGN(std::int64_t changed, s.execute());
  if (changed == 0) return Err(boxed(CommerceError::conflict(std::string(texts::kModifiedConcurrently))));
  return Unit{};
}

// The mirror of a posted entry: every line with debit and credit exchanged.
CreateJournalEntry reversal_of(const JournalEntry& entry, const Date& reversal_date) {
  const std::string description = std::string(texts::kReversalOf) + entry.entry_number;
  CreateJournalEntry input;
  input.entry_date = reversal_date;
  input.entry_type = JournalEntryType::Reversing;
  input.description = description;
  input.source_document_type = "reversal";
  input.source_document_id = entry.id;
  input.auto_post = true;
  for (const JournalEntryLine& line : entry.lines) {
    CreateJournalEntryLine mirrored;
    mirrored.account_id = line.account_id;
    mirrored.debit_amount = line.credit_amount;
    mirrored.credit_amount = line.debit_amount;
    mirrored.description = description;
    mirrored.reference_type = line.reference_type;
    mirrored.reference_id = line.reference_id;
    input.lines.push_back(std::move(mirrored));
  }
  return input;
}

}  // namespace

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::post_journal_entry(
    const Uuid& id, const std::string& posted_by) const {
  const std::string posted_at = Instant::now().to_rfc3339();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    return post_journal_entry_on(c, id, posted_by, posted_at);
  }));
  return read_back_entry(id);
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::void_journal_entry(const Uuid& id) const {
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(JournalEntry entry, load_journal_entry_with_lines(c, id));
    if (entry.status != JournalEntryStatus::Posted)
      return Err(boxed(CommerceError::validation_error(std::string(texts::kCannotVoid))));
    for (const JournalEntryLine& line : entry.lines) {
      // The opposite of what posting the line did.
      auto undone = update_gl_account_balance(c, line.account_id, line.credit_amount, line.debit_amount);
      if (!undone.ok()) return Err(boxed(std::move(undone).error()));
    }
    KR_TRY(move_status(c, id, "UPDATE gl_journal_entries SET status = 'voided' WHERE id = ?1 AND status = 'posted'"));
    return Unit{};
  }));
  return read_back_entry(id);
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::reverse_journal_entry(
    const Uuid& id, const Date& reversal_date) const {
  const Instant now = Instant::now();
  const std::string posted_at = now.to_rfc3339();
  // One unit: a reversal that cannot be booked or posted leaves the entry
  // posted and stores nothing, instead of an orphaned draft beside it.
  KR_ASSIGN(const Uuid reversing_id,
            storage::run_write_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
              KR_ASSIGN(JournalEntry entry, load_journal_entry_with_lines(c, id));
              if (entry.status != JournalEntryStatus::Posted)
                return Err(boxed(CommerceError::validation_error(std::string(texts::kCannotReverse))));
              KR_TRY(move_status(
                  c, id, "UPDATE gl_journal_entries SET status = 'reversed' WHERE id = ?1 AND status = 'posted'"));
              KR_ASSIGN(StoredJournalEntry stored, insert_journal_entry(c, reversal_of(entry, reversal_date), now));
              KR_TRY(post_journal_entry_on(c, stored.id, texts::kSystemPoster, posted_at));
              KR_TRY(storage::run_statement(c, "UPDATE gl_journal_entries SET reversing_entry_id = ?1 WHERE id = ?2",
                                            {SqlParam(stored.id.to_string()), SqlParam(id.to_string())}));
              KR_TRY(storage::run_statement(c, "UPDATE gl_journal_entries SET reversed_entry_id = ?1 WHERE id = ?2",
                                            {SqlParam(id.to_string()), SqlParam(stored.id.to_string())}));
              return stored.id;
            }));
  return read_back_entry(reversing_id);
}

}  // namespace kestrune::ledger
