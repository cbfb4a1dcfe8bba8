// The journal-entry building blocks that work on a connection the caller
// holds: loading an entry with its lines, moving one account's balance,
// storing a new entry, and the whole posting step. None of them takes a
// pooled connection or begins, commits or rolls back a transaction: the
// caller's unit decides. So an operation that must book an entry together
// with its own changes (a governed ledger.post command, depreciation, a
// reversal) runs these inside its own write unit and gets all or nothing.
//
// Failures are access-layer failures; a CommerceError raised by a rule is
// carried boxed and comes out unchanged through map_sqlite_error.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/ledger/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::ledger {

// The entry with its lines in line_number order. No entry with the id gives
// the access layer's no-row failure (NotFound once mapped); a statement or
// row failure is given as it is.
Result<JournalEntry, storage::SqliteAccessError> load_journal_entry_with_lines(storage::Connection& connection,
                                                                              const Uuid& entry_id);

// Adds balance_change(type, debit, credit) to the account's current_balance.
// An unknown account is NotFound; an overflow a ValidationError with the
// decimal type's text; other failures are mapped by map_sqlite_error.
Status<CommerceError> update_gl_account_balance(storage::Connection& connection, const Uuid& account_id,
                                                const Decimal& debit, const Decimal& credit);

// What insert_journal_entry stored: the new entry's id and whether its
// debit and credit totals agree.
struct StoredJournalEntry {
  Uuid id;
  bool is_balanced = true;
};

// Stores `input` as a draft entry with its lines. Checks,
// in this order: a period holds the entry date ("No period found for date
// <date>") and is open ("Period is not open for posting"); every line is
// single-sided (JournalLineNotSingleSided with its 1-based position); every
// account exists (NotFound). `now` stamps created_at and updated_at of the
// entry and its lines. Nothing is written when a check fails before the
// first insert; the caller's transaction takes back the rest.
Result<StoredJournalEntry, storage::SqliteAccessError> insert_journal_entry(storage::Connection& connection,
                                                                            const CreateJournalEntry& input,
                                                                            const Instant& now);

// The posting step: loads the entry, runs validate_for_posting, refuses an
// entry whose period is not open, applies every line to its account in
// line order, marks the entry posted (guarded by status 'draft': Conflict
// "Journal entry was modified concurrently" when that changes no row) and
// writes the "ledger.journal_entry_posted.v1" outbox row.
Status<storage::SqliteAccessError> post_journal_entry_on(storage::Connection& connection, const Uuid& entry_id,
                                                         std::string_view posted_by, std::string_view posted_at);

}  // namespace kestrune::ledger
