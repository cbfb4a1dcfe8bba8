// SQLite EDI document log: documents are stored as given, never parsed.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/integrations/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::integrations {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Stores EDI documents in one table and reads them back as typed values. A write runs in a write
// unit that changes the row and then selects it again by id on the same connection, so the caller
// gets what the database holds. Reads of whole documents, single, listed or after a write, go
// through one row mapper, which turns a stored direction or status it can't parse into an error.
// The statistics bypass that mapper and count rows in SQL. The methods share no state but the
// pool.
constexpr std::string_view kEntity = "edi_document";
constexpr std::string_view kSelect = "SELECT * FROM edi_documents WHERE id = ?";
// The status is fixed in the statement, so nine columns take eight parameters: the value after the
// direction is the partner, not the status. error_message isn't named and is left to the column's
// default.
constexpr std::string_view kInsert =
    "INSERT INTO edi_documents (id, document_type, direction, status, partner, reference, payload, created_at, "
    "updated_at) VALUES (?, ?, ?, 'pending', ?, ?, ?, ?, ?)";
// The id is the last parameter, after the three new values. created_at isn't touched, so a status
// change doesn't move a document in the listing.
constexpr std::string_view kUpdateStatus =
    "UPDATE edi_documents SET status = ?, error_message = ?, updated_at = ? WHERE id = ?";

// Copies all three views into the message, so the text no longer depends on the row. For example
// EdiStatus, status and a stored 'x9' give "Invalid kestrune_core::models::edi_document::EdiStatus
// for edi_document.status: 'x9' - " and then the shared ending.
SqliteAccessError bad_variant(std::string_view type, std::string_view column, std::string_view value) {
  return storage::row_parse_failure("Invalid kestrune_core::models::edi_document::" + std::string(type) +
                                    " for edi_document." + std::string(column) + ": '" + std::string(value) +
                                    "\' - " + std::string(kMatchingVariantNotFound));
}

Result<EdiDocument, SqliteAccessError> map_document(const Statement& row) {
  int id = 0, type = 0, direction = 0, status = 0, partner = 0, reference = 0, payload = 0, error = 0, created = 0,
      updated = 0;
  // The selects use SELECT *, so positions are looked up by name and the mapper doesn't depend on
  // the order of columns in the table. Every name here must be in the result; a narrower select
  // can't use this mapper.
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"document_type", &type},
                                        {"direction", &direction},
                                        {"status", &status},
                                        {"partner", &partner},
                                        {"reference", &reference},
                                        {"payload", &payload},
                                        {"error_message", &error},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  EdiDocument d;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(d.id, storage::parse_uuid_sql(id_text, kEntity, "id"));
  KR_ASSIGN(d.document_type, row.get_text(type));
  KR_ASSIGN(std::string_view direction_text, row.get_text_view(direction));
  auto dir = parse_edi_direction(direction_text);
  // A text outside the known directions fails the whole read instead of taking a default, so one
  // such row also fails a listing that contains it.
  if (!dir) return Err(bad_variant("EdiDirection", "direction", direction_text));
  d.direction = *dir;
  KR_ASSIGN(std::string_view status_text, row.get_text_view(status));
  auto st = parse_edi_status(status_text);
  if (!st) return Err(bad_variant("EdiStatus", "status", status_text));
  d.status = *st;
  // These four columns may be null, which stays distinct from an empty text.
  KR_ASSIGN(d.partner, row.get_optional_text(partner));
  KR_ASSIGN(d.reference, row.get_optional_text(reference));
  KR_ASSIGN(d.payload, row.get_optional_text(payload));
  KR_ASSIGN(d.error_message, row.get_optional_text(error));
  KR_ASSIGN(std::string_view created_text, row.get_text_view(created));
  KR_ASSIGN(d.created_at, storage::parse_datetime_sql(created_text, kEntity, "created_at"));
  KR_ASSIGN(std::string_view updated_text, row.get_text_view(updated));
  KR_ASSIGN(d.updated_at, storage::parse_datetime_sql(updated_text, kEntity, "updated_at"));
  return d;
}

// Must run on the connection that made the write, inside the same unit, because the change isn't
// committed yet. It expects exactly one row, so this is where an update of an unknown id turns
// into an error.
Result<EdiDocument, SqliteAccessError> read_back(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement select, c.prepare_cached(kSelect));
  select.bind_text(1, id);
  return storage::single_row<EdiDocument>(select, map_document);
}

Result<std::vector<std::pair<std::string, std::int64_t>>, SqliteAccessError> counts(Connection& c,
                                                                                   std::string_view sql) {
  using Pair = std::pair<std::string, std::int64_t>;
  // Reads by position: the statement must select the text key first and its count second. The
  // order of the pairs is that of the statement.
  return storage::select_rows<Pair>(c, sql, {}, [](const Statement& row) -> Result<Pair, SqliteAccessError> {
    Pair p;
    KR_ASSIGN(p.first, row.get_text(0));
    KR_ASSIGN(p.second, row.get_i64(1));
    return p;
  });
}

}  // namespace

Result<EdiDocument, CommerceError> SqliteEdiDocumentRepository::create(NewEdiDocument input) const {
  // The id and the time are taken before the unit, so a retried attempt writes the same values.
  // created_at and updated_at start out equal.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  const SqlParams params = {id,
                            input.document_type,
                            std::string(edi_direction_text(input.direction)),
                            storage::optional_text_param(input.partner),
                            storage::optional_text_param(input.reference),
                            storage::optional_text_param(input.payload),
                            now,
                            now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<EdiDocument, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsert, params));
    return read_back(c, id);
  });
}

Result<std::optional<EdiDocument>, CommerceError> SqliteEdiDocumentRepository::get(const Uuid& id) const {
  return storage::query_optional_row<EdiDocument>(pool_, kSelect, {id.to_string()}, map_document);
}

Result<std::vector<EdiDocument>, CommerceError> SqliteEdiDocumentRepository::list(
    const EdiDocumentFilter& filter) const {
  // The condition that is always true lets each filter be added in the same way, whether or not
  // another came before it. With no filter set, the listing covers the whole table, cut down only
  // by the page.
  storage::StatementBuilder q("SELECT * FROM edi_documents WHERE 1=1");
  if (filter.document_type) q.equal("document_type", *filter.document_type);
  if (filter.direction) q.equal("direction", std::string(edi_direction_text(*filter.direction)));
  if (filter.status) q.equal("status", std::string(edi_status_text(*filter.status)));
  if (filter.partner) q.equal("partner", *filter.partner);
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<EdiDocument>(pool_, q.sql(), q.params(), map_document);
}

Result<EdiDocument, CommerceError> SqliteEdiDocumentRepository::update_status(
    const Uuid& id, EdiStatus status, const std::optional<std::string>& error_message) const {
  const std::string id_text = id.to_string();
  // Order follows the placeholders of the update. A missing message is bound as null, which clears
  // the one from an earlier status.
  const SqlParams params = {std::string(edi_status_text(status)), storage::optional_text_param(error_message),
                            Instant::now().to_rfc3339(), id_text};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<EdiDocument, SqliteAccessError> {
    // Changing no row isn't an error here; the count is dropped and the read that follows finds
    // the document missing.
    KR_TRY(storage::run_statement(c, kUpdateStatus, params));
    return read_back(c, id_text);
  });
}

Result<EdiDocumentStats, CommerceError> SqliteEdiDocumentRepository::get_stats() const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<EdiDocumentStats, SqliteAccessError> {
    EdiDocumentStats stats;
    KR_ASSIGN(stats.total, storage::query_count(c, "SELECT COUNT(*) FROM edi_documents", {}));
    // Grouping yields only statuses that occur: with three pending documents and no others the
    // list is one pair, pending and 3, and a status without documents is absent, not zero.
    KR_ASSIGN(stats.by_status,
              counts(c, "SELECT status, COUNT(*) FROM edi_documents GROUP BY status ORDER BY status"));
    KR_ASSIGN(stats.by_document_type,
              counts(c,
                     "SELECT document_type, COUNT(*) FROM edi_documents GROUP BY document_type ORDER BY "
                     "document_type"));
    return stats;
  });
}

}  // namespace kestrune::integrations
