// SQLite segments: create, read, update, list and delete.
#include <string>

#include "engine/domains/customers/segments/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::bind_params;
using storage::i64_column;
using storage::now_text;
using storage::optional_text_column;
using storage::optional_text_param;
using storage::pooled;
using storage::query_optional_row;
using storage::query_rows;
using storage::single_row;
using storage::text_column;

namespace {

// Names the record in the messages for rules, ids and timestamps that cannot be parsed.
constexpr const char* kEntity = "segment";
// The member count is the literal 0 in the SQL, so eight columns take only seven bound values; a
// column added here must keep the bind numbers in create in step.
constexpr const char* kInsertSegment =
    "INSERT INTO segments (id, name, description, segment_type, rules, member_count, created_at, "
    "updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, 0, ?, ?)";
constexpr const char* kSelectSegment = "SELECT * FROM segments WHERE id = ?";
constexpr const char* kDeleteMemberships = "DELETE FROM segment_memberships WHERE segment_id = ?";
constexpr const char* kDeleteSegment = "DELETE FROM segments WHERE id = ?";

// Shared by each read of a segment, so create, update, get and list apply the same checks. One
// unreadable column fails the whole row instead of yielding a partly filled segment.
Result<Segment, SqliteAccessError> map_segment_row(const Statement& row) {
  Segment s;
  KR_ASSIGN(std::string rules, text_column(row, "rules"));
  // Rules are stored as JSON text in one column. Text the reader rejects becomes a row parse
  // failure that carries the reader's own message.
  auto parsed = read_segment_rules_json(rules);
  if (!parsed.ok())
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(rules, kEntity, "rules", parsed.error())));
  s.rules = std::move(parsed).value();
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(s.id, storage::parse_uuid_sql(id, kEntity, "id"));
  KR_ASSIGN(s.name, text_column(row, "name"));
  KR_ASSIGN(s.description, optional_text_column(row, "description"));
  KR_ASSIGN(std::string type, text_column(row, "segment_type"));
  // The parser ignores ASCII case but does not trim, so a stored "STATIC" is accepted and "static
  // " with a trailing space is refused.
  std::optional<SegmentType> parsed_type = parse_segment_type(type);
  if (!parsed_type)
    return Err(storage::no_matching_variant(kSegmentTypeTypePath, "segment", "segment_type", type));
  s.segment_type = *parsed_type;
  KR_ASSIGN(std::int64_t member_count, i64_column(row, "member_count"));
  // The column is signed and the field unsigned. Without the clamp a stored -1 would turn into
  // 18446744073709551615; with it the result is 0.
  s.member_count = member_count < 0 ? 0 : static_cast<std::uint64_t>(member_count);
  KR_ASSIGN(std::string created_at, text_column(row, "created_at"));
  KR_ASSIGN(s.created_at, storage::parse_datetime_sql(created_at, kEntity, "created_at"));
  KR_ASSIGN(std::string updated_at, text_column(row, "updated_at"));
  KR_ASSIGN(s.updated_at, storage::parse_datetime_sql(updated_at, kEntity, "updated_at"));
  return s;
}

// Reads back on the caller's connection, so inside a write unit it sees changes not yet committed.
// The lookup demands a row, which is how update notices an unknown id.
Result<Segment, SqliteAccessError> read_segment_by_id(Connection& connection,
                                                      const std::string& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectSegment));
  select.bind_text(1, id);
  return single_row<Segment>(select, map_segment_row);
}

// Fits statements whose only parameter is the id. Matching no row is a success, which lets
// delete_segment accept unknown ids.
Status<SqliteAccessError> execute_with_id(Connection& connection, const char* sql,
                                          const std::string& id) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  statement.bind_text(1, id);
  KR_TRY(statement.execute());
  return Unit{};
}

}  // namespace

Result<Segment, CommerceError> SqliteSegmentRepository::create(CreateSegment input) const {
  const std::string id = Uuid::new_v4().to_string();
  // One value fills both created_at and updated_at, so a new segment starts with the two equal.
  const std::string now = now_text();
  const std::string rules = serialize_segment_rules_json(input.rules);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Segment, SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertSegment));
    insert.bind_text(1, id)
        .bind_text(2, input.name)
        .bind_optional_text(3, input.description)
        .bind_text(4, segment_type_text(input.segment_type))
        .bind_text(5, rules)
        .bind_text(6, now)
        .bind_text(7, now);
    KR_TRY(insert.execute());
    // Returns what the table holds, member count included, and not a copy of the input; a row that
    // cannot be read back fails the call.
    return read_segment_by_id(c, id);
  });
}

Result<std::optional<Segment>, CommerceError> SqliteSegmentRepository::get(const Uuid& id) const {
  // An absent row gives an empty optional as a success, while a row that fails to map is an error.
  return query_optional_row<Segment>(pool_, kSelectSegment, {id.to_string()}, map_segment_row);
}

// Changes only what UpdateSegment can carry: name, description and rules. The segment type and the
// member count have no field there and stay as they are.
Result<Segment, CommerceError> SqliteSegmentRepository::update(const Uuid& id,
                                                               UpdateSegment changes) const {
  const std::string id_text = id.to_string();
  // Starting with updated_at guarantees at least one assignment, so the statement is valid even
  // when no field is present. Parameters are collected in the order their placeholders appear: for
  // a new name and new rules that is the time, the name, the rules and then the id.
  storage::StatementBuilder q("UPDATE segments SET updated_at = ?");
  q.bind(now_text());
  if (changes.name) q.set("name", *changes.name);
  // The outer optional says whether to touch the column, the inner one what to store: an inner
  // value without text writes NULL.
  if (changes.description) q.set("description", optional_text_param(*changes.description));
  // An empty list is a present value and replaces the stored rules with an empty array.
  if (changes.rules) q.set("rules", serialize_segment_rules_json(*changes.rules));
  q.append(" WHERE id = ?");
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Segment, SqliteAccessError> {
    KR_ASSIGN(Statement update, c.prepare_cached(q.sql()));
    bind_params(update, q.params());
    KR_TRY(update.execute());
    // An UPDATE that matches no row still succeeds, so an unknown id comes to light only here,
    // when the read-back finds nothing.
    return read_segment_by_id(c, id_text);
  });
}

Result<std::vector<Segment>, CommerceError> SqliteSegmentRepository::list(
    SegmentFilter filter) const {
  // Checked before any SQL is built, so a refused name filter never takes a connection.
  KR_TRY(storage::check_like_filter_text(filter.name, "name"));
  // The always-true condition gives each optional filter something to attach to, whichever of them
  // are present.
  storage::StatementBuilder q("SELECT * FROM segments WHERE 1=1");
  if (filter.segment_type) q.equal("segment_type", std::string(segment_type_text(*filter.segment_type)));
  // The value is bound, not spliced into the SQL, but its own % and _ still act as wildcards:
  // "a_c" becomes "%a_c%" and also matches "abc".
  if (filter.name) q.where("name LIKE ?", {"%" + *filter.name + "%"});
  q.append(" ORDER BY created_at DESC");
  // Has to follow ORDER BY, so the page is cut from the sorted rows.
  q.page(filter.limit, filter.offset);
  return query_rows<Segment>(pool_, q.sql(), q.params(), map_segment_row);
}

Status<CommerceError> SqliteSegmentRepository::delete_segment(const Uuid& id) const {
  // Memberships first (the foreign key forbids the other order), both in one
  // transaction so that a failure cannot leave a segment stripped of members.
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool_));
  const std::string id_text = id.to_string();
  // An error returned by either delete makes the whole transaction fail, and the error is then
  // mapped to a CommerceError below.
  auto deleted = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
        KR_TRY(execute_with_id(c, kDeleteMemberships, id_text));
        KR_TRY(execute_with_id(c, kDeleteSegment, id_text));
        return Unit{};
      });
  if (!deleted.ok()) return Err(storage::map_sqlite_error(std::move(deleted).error()));
  return Unit{};
}

}  // namespace kestrune::customers
