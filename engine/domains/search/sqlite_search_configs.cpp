// SQLite search configurations.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/search/search_configs.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::search {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Maps rows of search_configs to SearchConfig values and writes them back. The four list fields
// are stored as JSON text: the writers serialise them into bound parameters, and
// map_search_config_row parses them again on the way out. create, update and set_active run inside
// a write unit and finish with load_search_config, so the caller gets what the table holds after
// the write, and a missing or unreadable row fails the unit before it commits. Timestamps and ids
// are computed before the unit starts, which keeps them the same if its body runs again.
constexpr std::string_view kRecord = "search_config";
constexpr std::string_view kSelectById = "SELECT * FROM search_configs WHERE id = ?";

// Runs one JSON reader over a column's text and turns its refusal into a row-parse error that
// names the record and the column. Since the readers return their own error type, this is where it
// becomes the SqliteAccessError that KR_ASSIGN can pass on from the row mapper.
template <typename T, typename Read>
Result<std::vector<T>, SqliteAccessError> list_column(const std::string& text, std::string_view column, Read read) {
  auto parsed = read(text);
  if (!parsed.ok()) {
    return Err(storage::row_parse_failure(storage::json_row_parse_message(text, kRecord, column, parsed.error())));
  }
  return std::move(parsed).value();
}

// Columns are looked up by name, so the SELECT * queries don't depend on the table's column order,
// but renaming a column breaks this mapper. The first column that fails ends the mapping, and no
// partly filled SearchConfig is returned.
Result<SearchConfig, SqliteAccessError> map_search_config_row(const Statement& row) {
  KR_ASSIGN(const std::string fields_text, text_column(row, "searchable_fields"));
  KR_ASSIGN(const std::string facets_text, text_column(row, "facets"));
  KR_ASSIGN(const std::string synonyms_text, text_column(row, "synonyms"));
  KR_ASSIGN(const std::string boosts_text, text_column(row, "boost_rules"));
  SearchConfig c;
  KR_ASSIGN(const std::string id_text, text_column(row, "id"));
  KR_ASSIGN(c.id, storage::parse_uuid_sql(id_text, kRecord, "id"));
  KR_ASSIGN(c.name, text_column(row, "name"));
  KR_ASSIGN(c.description, optional_text_column(row, "description"));
  KR_ASSIGN(c.searchable_fields,
            list_column<SearchField>(fields_text, "searchable_fields", read_search_fields_json));
  KR_ASSIGN(c.facets, list_column<FacetConfig>(facets_text, "facets", read_facets_json));
  KR_ASSIGN(c.synonyms, list_column<SynonymGroup>(synonyms_text, "synonyms", read_synonym_groups_json));
  KR_ASSIGN(c.boost_rules, list_column<BoostRule>(boosts_text, "boost_rules", read_boost_rules_json));
  // The flag is stored as an integer; zero reads as false and any other value as true.
  KR_ASSIGN(const int index, row.column_index("is_active"));
  KR_ASSIGN(const std::int32_t active, row.get_i32(index));
  c.is_active = active != 0;
  KR_ASSIGN(const std::string created, text_column(row, "created_at"));
  KR_ASSIGN(c.created_at, storage::parse_datetime_sql(created, kRecord, "created_at"));
  KR_ASSIGN(const std::string updated, text_column(row, "updated_at"));
  KR_ASSIGN(c.updated_at, storage::parse_datetime_sql(updated, kRecord, "updated_at"));
  return c;
}

// Takes the open connection rather than the pool so that it sees the caller's uncommitted write.
// An empty result becomes no_row, which is how update and set_active notice an unknown id: their
// UPDATE statements succeed even when they match nothing.
Result<SearchConfig, SqliteAccessError> load_search_config(Connection& c, const std::string& id) {
  KR_ASSIGN(std::vector<SearchConfig> rows, storage::select_rows<SearchConfig>(c, kSelectById, {id}, map_search_config_row));
  if (rows.empty()) return Err(SqliteAccessError::no_row());
  return std::move(rows.front());
}

}  // namespace

Result<SearchConfig, CommerceError> SqliteSearchConfigRepository::create(CreateSearchConfig input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  // Nine values for ten columns: is_active is the literal 0 in the statement, so a new
  // configuration can't displace the active one. The order must follow the placeholders, with now
  // given twice, for created_at and then updated_at.
  const storage::SqlParams params = {id,
                                     input.name,
                                     storage::optional_text_param(input.description),
                                     search_fields_to_json(input.searchable_fields),
                                     facets_to_json(input.facets),
                                     synonym_groups_to_json(input.synonyms),
                                     boost_rules_to_json(input.boost_rules),
                                     now,
                                     now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<SearchConfig, SqliteAccessError> {
    KR_TRY(storage::run_statement(c,
                                  "INSERT INTO search_configs (id, name, description, searchable_fields, facets, "
                                  "synonyms, boost_rules, is_active, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
                                  params));
    return load_search_config(c, id);
  });
}

Result<std::optional<SearchConfig>, CommerceError> SqliteSearchConfigRepository::get(const Uuid& id) const {
  return storage::query_optional_row<SearchConfig>(pool_, kSelectById, {id.to_string()}, map_search_config_row);
}

Result<SearchConfig, CommerceError> SqliteSearchConfigRepository::update(const Uuid& id,
                                                                        UpdateSearchConfig input) const {
  const std::string now = Instant::now().to_rfc3339();
  const std::string id_text = id.to_string();
  // Starting with updated_at keeps the SET list valid when no field is given, so an empty update
  // still touches the timestamp. Values are bound in the order their placeholders appear: now,
  // then the given fields, then the id. With just a name given, the parameters are now, name, id.
  storage::StatementBuilder q("UPDATE search_configs SET updated_at = ?");
  q.bind(now);
  if (input.name) q.set("name", *input.name);
  // Two levels of optional: an absent outer value leaves the column alone, while a present outer
  // value with nothing inside still writes the column and so removes the description.
  if (input.description) q.set("description", storage::optional_text_param(*input.description));
  if (input.searchable_fields) q.set("searchable_fields", search_fields_to_json(*input.searchable_fields));
  if (input.facets) q.set("facets", facets_to_json(*input.facets));
  if (input.synonyms) q.set("synonyms", synonym_groups_to_json(*input.synonyms));
  if (input.boost_rules) q.set("boost_rules", boost_rules_to_json(*input.boost_rules));
  // Writes this row's flag and no other, so activating through update can leave several rows
  // active; set_active is the path that keeps one.
  if (input.is_active) q.set("is_active", storage::flag_param(*input.is_active));
  q.append(" WHERE id = ?");
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<SearchConfig, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, q.sql(), q.params()));
    return load_search_config(c, id_text);
  });
}

Result<std::vector<SearchConfig>, CommerceError> SqliteSearchConfigRepository::list(SearchConfigFilter filter) const {
  // Checked before any SQL is built, so a refused name returns its error without using a
  // connection.
  KR_TRY(storage::check_like_filter_text(filter.name, "name"));
  // The always-true condition lets each filter be added as a further condition, whether or not
  // another came before it.
  storage::StatementBuilder q("SELECT * FROM search_configs WHERE 1=1");
  if (filter.is_active) q.equal("is_active", storage::flag_param(*filter.is_active));
  if (filter.name) {
    // Wildcards in the caller's text are taken literally.
    q.where("name LIKE ? ESCAPE '\\'", {"%" + storage::escape_like_pattern(*filter.name) + "%"});
  }
  // Rows with equal created_at have no defined order between them, so pages may split such ties
  // differently from one call to the next.
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  return storage::query_rows<SearchConfig>(pool_, q.sql(), q.params(), map_search_config_row);
}

// Removing the active configuration activates no other; get_active then finds nothing unless
// another row has its flag set.
Status<CommerceError> SqliteSearchConfigRepository::remove(const Uuid& id) const {
  return storage::execute_autocommit(pool_, "DELETE FROM search_configs WHERE id = ?", {id.to_string()});
}

// No active row is a normal, empty result. If several rows are active, LIMIT 1 returns one of them
// and the statement doesn't define which.
Result<std::optional<SearchConfig>, CommerceError> SqliteSearchConfigRepository::get_active() const {
  return storage::query_optional_row<SearchConfig>(pool_, "SELECT * FROM search_configs WHERE is_active = 1 LIMIT 1",
                                                   {}, map_search_config_row);
}

Result<SearchConfig, CommerceError> SqliteSearchConfigRepository::set_active(const Uuid& id) const {
  const std::string now = Instant::now().to_rfc3339();
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<SearchConfig, SqliteAccessError> {
    // Clearing must come first, because it has no WHERE and would otherwise undo the activation.
    // It also hits the target row, which the next statement sets back to 1. With A active and B
    // requested, both go to 0 and then B to 1; for an unknown id the final load fails and A stays
    // active.
    KR_TRY(storage::run_statement(c, "UPDATE search_configs SET is_active = 0, updated_at = ?", {now}));
    KR_TRY(storage::run_statement(c, "UPDATE search_configs SET is_active = 1, updated_at = ? WHERE id = ?",
                                  {now, id_text}));
    return load_search_config(c, id_text);
  });
}

}  // namespace kestrune::search
