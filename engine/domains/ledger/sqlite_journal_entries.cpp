// SQLite journal entries: creation and the reads (by id, by number, lists,
// lines). Creation is one plain "BEGIN IMMEDIATE" transaction, not retried:
// a database that stays busy past the connection's own wait answers an
// error. Posting on request follows in a write unit of its own.
#include <string>
#include <utility>

#include "engine/domains/ledger/entry_writes.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/storage/page_lines.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::create_journal_entry(
    const CreateJournalEntry& input) const {
  const Instant now = Instant::now();
  // The connection goes back before posting takes its own.
  KR_ASSIGN(const StoredJournalEntry entry, storage::run_on_pooled_connection(pool_, [&](Connection& c) {
              return storage::run_immediate_transaction(c, [&](Connection& t) {
                return insert_journal_entry(t, input, now);
              });
            }));
  if (input.auto_post.value_or(false) && entry.is_balanced)
    return post_journal_entry(entry.id, std::string(texts::kSystemPoster));
  return read_back_entry(entry.id);
}

Result<std::optional<JournalEntry>, CommerceError> SqliteGeneralLedgerRepository::get_journal_entry(
    const Uuid& id) const {
  KR_ASSIGN(std::optional<JournalEntry> entry,
            storage::query_optional_row<JournalEntry>(pool_, std::string(kEntrySelect) + " WHERE id = ?1",
                                                      {SqlParam(id.to_string())}, journal_entry_from_row));
  if (!entry) return entry;
  KR_ASSIGN(entry->lines, get_journal_lines(id));
  return entry;
}

Result<JournalEntry, CommerceError> SqliteGeneralLedgerRepository::read_back_entry(const Uuid& id) const {
  KR_ASSIGN(std::optional<JournalEntry> entry, get_journal_entry(id));
  if (!entry) return Err(CommerceError::not_found());
  return std::move(*entry);
}

Result<std::vector<JournalEntryLine>, CommerceError> SqliteGeneralLedgerRepository::get_journal_lines(
    const Uuid& entry_id) const {
  return storage::run_on_pooled_connection(pool_,
                                           [&](Connection& c) { return read_journal_lines(c, entry_id); });
}

Result<std::optional<JournalEntry>, CommerceError> SqliteGeneralLedgerRepository::get_journal_entry_by_number(
    const std::string& entry_number) const {
  KR_ASSIGN(std::optional<std::string> id_text,
            storage::query_optional_row<std::string>(
                pool_, "SELECT id FROM gl_journal_entries WHERE entry_number = ?1", {SqlParam(entry_number)},
                [](const storage::Statement& row) { return row.get_text(0); }));
  if (!id_text) return std::optional<JournalEntry>();
  KR_ASSIGN(Uuid id, storage::parse_uuid_field(*id_text, "gl_journal_entry", "id"));
  return get_journal_entry(id);
}

Result<std::vector<JournalEntry>, CommerceError> SqliteGeneralLedgerRepository::list_journal_entries(
    const JournalEntryFilter& filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q{std::string(std::string(kEntrySelect) + " WHERE 1=1")};
  if (filter.period_id) q.equal("period_id", filter.period_id->to_string());
  if (filter.entry_type) q.equal("entry_type", std::string(journal_entry_type_text(*filter.entry_type)));
  if (filter.source) q.equal("source", std::string(journal_entry_source_text(*filter.source)));
  if (filter.status) q.equal("status", std::string(journal_entry_status_text(*filter.status)));
  if (filter.from_date) q.at_least("entry_date", filter.from_date->to_string());
  if (filter.to_date) q.at_most("entry_date", filter.to_date->to_string());
  if (filter.source_document_type) q.equal("source_document_type", *filter.source_document_type);
  if (filter.source_document_id) q.equal("source_document_id", filter.source_document_id->to_string());
  if (filter.account_id) {
    q.where("id IN (SELECT journal_entry_id FROM gl_journal_entry_lines WHERE account_id = ?)", {filter.account_id->to_string()});
  }
  if (filter.search) {
    // Matched literally: "%" and "_" in the search text are not wildcards.
    const std::string pattern = "%" + storage::escape_like_pattern(*filter.search) + "%";
    q.where("(entry_number LIKE ? ESCAPE '\\' OR description LIKE ? ESCAPE '\\')", {pattern, pattern});
  }
  q.append(" ORDER BY entry_date DESC, entry_number DESC");
  q.page(filter.limit, filter.offset);
  // Entries and their lines on one connection, in one read transaction, so
  // the list is one reader's view and takes a single connection from the pool.
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<JournalEntry>, SqliteAccessError> {
        return storage::in_one_snapshot(c, [&]() -> Result<std::vector<JournalEntry>, SqliteAccessError> {
          KR_ASSIGN(std::vector<JournalEntry> entries,
                    storage::select_rows<JournalEntry>(c, q.sql(), q.params(), journal_entry_from_row));
          // The lines of the whole page by one statement, each entry's in
          // line order as read_journal_lines gives them.
          static const std::string kPageLines =
              "SELECT " + std::string(kLineColumns) +
              " FROM gl_journal_entry_lines WHERE journal_entry_id IN (SELECT value FROM json_each(?)) "
              "ORDER BY journal_entry_id, line_number";
          KR_TRY(storage::attach_page_lines(c, entries, &JournalEntry::lines, &JournalEntryLine::journal_entry_id,
                                            kPageLines, journal_entry_line_from_row));
          return entries;
        });
      });
}

}  // namespace kestrune::ledger
