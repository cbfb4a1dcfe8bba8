// SQLite activity log: actor kind texts, append and the three readers.
#include <array>
#include <string>

#include "engine/core/json_write.hpp"
#include "engine/domains/customers/activity_logs/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::now_text;
using storage::optional_text_column;
using storage::pooled;
using storage::query_optional_row;
using storage::query_rows;
using storage::single_row;
using storage::text_column;

namespace {

// Appends entries to the activity log and reads them back singly, by filter or by subject. Each
// reader, and the read that follows an append, selects whole rows and turns them into entries
// through the same row mapper, so a change to a column's stored form has to be made both in the
// insert's bindings and in that mapper. An append draws its id and time here, not from the caller.
constexpr const char* kEntity = "activity_log";
constexpr const char* kInsertEntry =
    "INSERT INTO activity_logs (id, subject_type, subject_id, action, summary, actor_kind, actor, "
    "metadata, created_at)\n"
    "             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectEntry = "SELECT * FROM activity_logs WHERE id = ?";
// Entries with the same created_at text come back in no promised order, as there is no second sort
// key.
constexpr const char* kSelectHistory =
    "SELECT * FROM activity_logs WHERE subject_type = ? AND subject_id = ? ORDER BY created_at DESC";

// Columns are looked up by name, so the SELECT * statements do not depend on column order. The
// first column that cannot be read or parsed ends the mapping with its error, so a partly filled
// entry is not returned.
Result<ActivityLogEntry, SqliteAccessError> map_activity_log_row(const Statement& row) {
  KR_ASSIGN(std::string metadata, text_column(row, "metadata"));
  ActivityLogEntry e;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(e.id, storage::parse_uuid_sql(id, kEntity, "id"));
  KR_ASSIGN(e.subject_type, text_column(row, "subject_type"));
  KR_ASSIGN(std::string subject_id, text_column(row, "subject_id"));
  KR_ASSIGN(e.subject_id, storage::parse_uuid_sql(subject_id, kEntity, "subject_id"));
  KR_ASSIGN(e.action, text_column(row, "action"));
  KR_ASSIGN(e.summary, text_column(row, "summary"));
  KR_ASSIGN(std::string kind, text_column(row, "actor_kind"));
  // Case is ignored, so a stored "System" is read as System. Any other text is an error that
  // carries the text found; without this check the entry would keep the default kind, User.
  std::optional<ActorKind> parsed = parse_actor_kind(kind);
  if (!parsed)
    return Err(storage::no_matching_variant(kActorKindTypePath, "activity_log", "actor_kind", kind));
  e.actor_kind = *parsed;
  KR_ASSIGN(e.actor, optional_text_column(row, "actor"));
  KR_ASSIGN(e.metadata, storage::parse_json_value_sql(metadata, kEntity, "metadata"));
  KR_ASSIGN(std::string created_at, text_column(row, "created_at"));
  KR_ASSIGN(e.created_at, storage::parse_datetime_sql(created_at, kEntity, "created_at"));
  return e;
}

}  // namespace

Result<ActivityLogEntry, CommerceError> SqliteActivityLogRepository::record(
    NewActivityLogEntry entry) const {
  // The id is made before the insert because the same text is needed afterwards to find the new
  // row.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = now_text();
  // One pooled connection serves both the insert and the read back.
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool_));
  // Inside the lambda each failure is a SqliteAccessError, which lets the macros return early; the
  // conversion to CommerceError then happens in one place, after the call.
  auto run = [&]() -> Result<ActivityLogEntry, SqliteAccessError> {
    {
      // The inner block ends the life of the insert statement before the select is prepared on the
      // same connection.
      KR_ASSIGN(Statement insert, connection->prepare_cached(kInsertEntry));
      // Positions count from 1 and must follow the column list of kInsertEntry, from id at 1 to
      // created_at at 9. An absent actor is bound as NULL, and metadata is written with sorted
      // keys, so equal objects give equal text.
      insert.bind_text(1, id)
          .bind_text(2, entry.subject_type)
          .bind_text(3, entry.subject_id.to_string())
          .bind_text(4, entry.action)
          .bind_text(5, entry.summary)
          .bind_text(6, actor_kind_text(entry.actor_kind))
          .bind_optional_text(7, entry.actor)
          .bind_text(8, json::to_compact_sorted(entry.metadata))
          .bind_text(9, now);
      KR_TRY(insert.execute());
    }
    // The insert has already taken effect here, so an error from this read does not undo it, and a
    // caller that repeats the call adds a second entry under a new id.
    KR_ASSIGN(Statement select, connection->prepare_cached(kSelectEntry));
    select.bind_text(1, id);
    return single_row<ActivityLogEntry>(select, map_activity_log_row);
  };
  auto recorded = run();
  if (!recorded.ok()) return Err(storage::map_sqlite_error(std::move(recorded).error()));
  return std::move(recorded).value();
}

Result<std::optional<ActivityLogEntry>, CommerceError> SqliteActivityLogRepository::get(
    const Uuid& id) const {
  return query_optional_row<ActivityLogEntry>(pool_, kSelectEntry, {id.to_string()},
                                              map_activity_log_row);
}

Result<std::vector<ActivityLogEntry>, CommerceError> SqliteActivityLogRepository::list(
    ActivityLogFilter filter) const {
  // Filters that are present must all match; absent ones add no condition.
  storage::StatementBuilder q("SELECT * FROM activity_logs WHERE 1=1");
  if (filter.subject_type) q.equal("subject_type", *filter.subject_type);
  if (filter.subject_id) q.equal("subject_id", filter.subject_id->to_string());
  if (filter.action) q.equal("action", *filter.action);
  // Compares with the same lowercase text that record() stores.
  if (filter.actor_kind) q.equal("actor_kind", std::string(actor_kind_text(*filter.actor_kind)));
  // One subject's entries are few (its type and id have an index of the
  // pair); an action, a type of subject and a kind of actor are shared by
  // the whole log.
  constexpr std::string_view kEntryWalks[] = {"subject_type subject_id", "subject_id", "action", "subject_type",
                                              "actor_kind"};
  q.walk_rarest(kEntryWalks);
  // The order has to be added after the last condition and before the page, since SQL accepts
  // LIMIT only after ORDER BY.
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return query_rows<ActivityLogEntry>(pool_, q.sql(), q.params(), map_activity_log_row);
}

Result<std::vector<ActivityLogEntry>, CommerceError>
SqliteActivityLogRepository::history_for_subject(const std::string& subject_type,
                                                 const Uuid& subject_id) const {
  // The values are matched to the placeholders by position: subject type first, then subject id.
  return query_rows<ActivityLogEntry>(pool_, kSelectHistory, {subject_type, subject_id.to_string()},
                                      map_activity_log_row);
}

}  // namespace kestrune::customers
