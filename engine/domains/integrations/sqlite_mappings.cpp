// SQLite value mappings and field mappings.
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
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Keeps two kinds of mappings in two tables: external values to internal values, and source fields
// to destination fields with an optional template and fallback. Single creates and updates write
// and then read the row back by id within one write unit, so the result is the stored row. Bulk
// writes loop inside one unit, and an error from one item leaves the loop at once and fails the
// unit. Each table has one row mapper, shared by its get, list and read-back paths. Timestamps are
// taken before a unit starts, so its retries and all its rows carry the same time.
constexpr std::string_view kMapping = "integration_mapping";
// This short name is what error texts for field mappings show, both for the columns parsed by the
// storage helpers and in the transform error written out below.
constexpr std::string_view kFieldMapping = "ifm";

constexpr std::string_view kSelectMapping = "SELECT * FROM integration_mappings WHERE id = ?";
// A plain insert, so a second row with the same key breaks the unique constraint and fails, unlike
// the upsert below. New mappings start active through the literal 1, which leaves eight parameters
// for nine columns.
constexpr std::string_view kInsertMapping =
    "INSERT INTO integration_mappings (id, integration, mapping_group, field_name, external_value, "
    "internal_value, is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)";
// SQLite accepts this conflict target only if a unique index covers exactly these four columns. On
// a conflict the id and created_at offered by the insert are discarded and the row keeps its own;
// the internal value and updated_at come from the new item, and a mapping that was switched off
// becomes active again. The parameters are the same eight, in the same order, as for the plain
// insert.
constexpr std::string_view kUpsertMapping =
    "INSERT INTO integration_mappings (id, integration, mapping_group, field_name, external_value, "
    "internal_value, is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?) "
    "ON CONFLICT(integration, mapping_group, field_name, external_value) DO UPDATE SET "
    "internal_value = excluded.internal_value, is_active = 1, updated_at = excluded.updated_at";
// The four columns are the unique key, so at most one row can match. An inactive mapping is
// filtered out here and looks to the caller just like one that doesn't exist.
constexpr std::string_view kResolve =
    "SELECT internal_value FROM integration_mappings WHERE integration = ? AND mapping_group = ? AND "
    "field_name = ? AND external_value = ? AND is_active = 1";

constexpr std::string_view kSelectFieldMapping = "SELECT * FROM integration_field_mappings WHERE id = ?";
// As with value mappings, the active flag is a literal 1, so the timestamps are parameters nine
// and ten although they are columns ten and eleven.
constexpr std::string_view kInsertFieldMapping =
    "INSERT INTO integration_field_mappings (id, integration_account, mapping_group, source_field, "
    "destination_field, template, transform, fallback, is_active, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";

Result<IntegrationMapping, SqliteAccessError> map_mapping(const Statement& row) {
  int id = 0, integration = 0, group = 0, field = 0, external = 0, internal = 0, active = 0, created = 0,
      updated = 0;
  // Looks the positions up by name because the selects use SELECT *; a reordered table doesn't
  // shift values into the wrong members.
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"integration", &integration},
                                        {"mapping_group", &group},
                                        {"field_name", &field},
                                        {"external_value", &external},
                                        {"internal_value", &internal},
                                        {"is_active", &active},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  IntegrationMapping m;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(m.id, storage::parse_uuid_sql(id_text, kMapping, "id"));
  KR_ASSIGN(m.integration, row.get_text(integration));
  KR_ASSIGN(m.mapping_group, row.get_text(group));
  KR_ASSIGN(m.field_name, row.get_text(field));
  KR_ASSIGN(m.external_value, row.get_text(external));
  KR_ASSIGN(m.internal_value, row.get_text(internal));
  KR_ASSIGN(std::int32_t flag, row.get_i32(active));
  // Any nonzero number reads as active.
  m.is_active = flag != 0;
  KR_ASSIGN(m.created_at, storage::instant_at(row, created, kMapping, "created_at"));
  KR_ASSIGN(m.updated_at, storage::instant_at(row, updated, kMapping, "updated_at"));
  return m;
}

Result<IntegrationFieldMapping, SqliteAccessError> map_field_mapping(const Statement& row) {
  int id = 0, account = 0, group = 0, source = 0, destination = 0, tmpl = 0, transform = 0, fallback = 0,
      active = 0, created = 0, updated = 0;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"integration_account", &account},
                                        {"mapping_group", &group},
                                        {"source_field", &source},
                                        {"destination_field", &destination},
                                        {"template", &tmpl},
                                        {"transform", &transform},
                                        {"fallback", &fallback},
                                        {"is_active", &active},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  IntegrationFieldMapping m;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(m.id, storage::parse_uuid_sql(id_text, kFieldMapping, "id"));
  KR_ASSIGN(m.integration_account, row.get_text(account));
  KR_ASSIGN(m.mapping_group, row.get_text(group));
  KR_ASSIGN(m.source_field, row.get_text(source));
  KR_ASSIGN(m.destination_field, row.get_text(destination));
  KR_ASSIGN(m.template_text, row.get_optional_text(tmpl));
  KR_ASSIGN(std::string_view transform_text, row.get_text_view(transform));
  // An unknown transform fails the row instead of falling back to some default, since a guessed
  // transform would change the mapped data unnoticed. The message carries the stored text, so the
  // row can be found.
  auto parsed = parse_field_transform(transform_text);
  if (!parsed) {
    return Err(storage::row_parse_failure(
        "Invalid kestrune_core::models::integration_field_mapping::FieldTransform for ifm.transform: '" +
        std::string(transform_text) + "\' - " + std::string(kMatchingVariantNotFound)));
  }
  m.transform = *parsed;
  KR_ASSIGN(m.fallback, row.get_optional_text(fallback));
  KR_ASSIGN(std::int32_t flag, row.get_i32(active));
  m.is_active = flag != 0;
  KR_ASSIGN(m.created_at, storage::instant_at(row, created, kFieldMapping, "created_at"));
  KR_ASSIGN(m.updated_at, storage::instant_at(row, updated, kFieldMapping, "updated_at"));
  return m;
}

// T can't be deduced from the arguments and is named by the caller, together with a statement
// whose single parameter is the id and the mapper that fits its table. It runs on the unit's own
// connection to see the uncommitted write, and it fails if the row isn't there.
template <typename T, typename Map>
Result<T, SqliteAccessError> read_back(Connection& c, std::string_view sql, const std::string& id, Map map) {
  KR_ASSIGN(Statement select, c.prepare_cached(sql));
  select.bind_text(1, id);
  return storage::single_row<T>(select, map);
}

// Gives the number of rows changed. Creates and updates drop it and rely on the read-back, while
// the bulk delete adds it up. The parameters must be in the order of the statement's placeholders.
Result<std::int64_t, SqliteAccessError> execute(Connection& c, std::string_view sql, const SqlParams& params) {
  KR_ASSIGN(Statement statement, c.prepare_cached(sql));
  storage::bind_params(statement, params);
  return statement.execute();
}


// The order must match the insert's placeholders, which skip the active flag: the fallback is
// eighth and the two times follow directly. Both the single and the bulk create use this list, so
// a new column has to be added here and in the insert together.
SqlParams field_mapping_params(const std::string& id, const CreateIntegrationFieldMapping& m,
                               const std::string& now) {
  return {id,
          m.integration_account,
          m.mapping_group,
          m.source_field,
          m.destination_field,
          storage::optional_text_param(m.template_text),
          std::string(field_transform_text(m.transform)),
          storage::optional_text_param(m.fallback),
          now,
          now};
}

}  // namespace

// ---- Value mappings ----

Result<IntegrationMapping, CommerceError> SqliteIntegrationMappingRepository::create(
    CreateIntegrationMappingInput input) const {
  // Made outside the unit, so each retry inserts the same id and time; an attempt that failed was
  // rolled back and can't clash with the next.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  const SqlParams params = {id, input.integration, input.mapping_group, input.field_name, input.external_value,
                            input.internal_value, now, now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<IntegrationMapping, SqliteAccessError> {
    // A duplicate key fails here and ends the unit before the read-back.
    KR_TRY(execute(c, kInsertMapping, params));
    return read_back<IntegrationMapping>(c, kSelectMapping, id, map_mapping);
  });
}

Result<std::optional<IntegrationMapping>, CommerceError> SqliteIntegrationMappingRepository::get(
    const Uuid& id) const {
  return storage::query_optional_row<IntegrationMapping>(pool_, kSelectMapping, {id.to_string()}, map_mapping);
}

Result<IntegrationMapping, CommerceError> SqliteIntegrationMappingRepository::update(
    const Uuid& id, const std::optional<std::string>& internal_value, std::optional<bool> is_active) const {
  const std::string id_text = id.to_string();
  storage::StatementBuilder q("UPDATE integration_mappings SET updated_at = ?");
  // The first placeholder is already in the opening text, so its value has to be bound before any
  // other. The id is bound last for the same reason: with only is_active given, the values are the
  // time, the flag and the id.
  q.bind(Instant::now().to_rfc3339());
  // A value that isn't given stays out of the statement and keeps what is stored. With neither
  // given, the update still moves updated_at.
  if (internal_value) q.set("internal_value", *internal_value);
  if (is_active) q.set("is_active", storage::flag_param(*is_active));
  q.append(" WHERE id = ?");
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<IntegrationMapping, SqliteAccessError> {
    // The builder is only read here, so a retry runs the same statement with the same values. An
    // unknown id changes no row and passes this step; the read-back then reports it.
    KR_TRY(execute(c, q.sql(), q.params()));
    return read_back<IntegrationMapping>(c, kSelectMapping, id_text, map_mapping);
  });
}

Result<std::vector<IntegrationMapping>, CommerceError> SqliteIntegrationMappingRepository::list(
    const IntegrationMappingFilter& filter) const {
  // Gives the filters a condition to attach to, so that none of them has to know whether it is the
  // first.
  storage::StatementBuilder q("SELECT * FROM integration_mappings WHERE 1=1");
  if (filter.integration) q.equal("integration", *filter.integration);
  if (filter.mapping_group) q.equal("mapping_group", *filter.mapping_group);
  if (filter.field_name) q.equal("field_name", *filter.field_name);
  // A filter of false lists the inactive mappings; an unset one lists both kinds.
  if (filter.is_active) q.equal("is_active", storage::flag_param(*filter.is_active));
  // An integration's mappings (its index holds the group and the field
  // after it), then the flag's, which holds the page's order.
  constexpr std::string_view kMappingWalks[] = {"integration", "is_active"};
  // Comes after the filters have been added and before the order and page, which must close the
  // statement.
  q.walk_rarest(kMappingWalks);
  q.append(" ORDER BY mapping_group, field_name, external_value").page(filter.limit, filter.offset);
  return storage::query_rows<IntegrationMapping>(pool_, q.sql(), q.params(), map_mapping);
}

Status<CommerceError> SqliteIntegrationMappingRepository::delete_mapping(const Uuid& id) const {
  // The id is compared as text, in the same form in which the creates store it.
  return storage::execute_autocommit(pool_, "DELETE FROM integration_mappings WHERE id = ?", {id.to_string()});
}

Result<std::uint64_t, CommerceError> SqliteIntegrationMappingRepository::bulk_upsert(
    const std::vector<CreateIntegrationMappingInput>& items) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    std::uint64_t written = 0;
    // Prepared once for the whole batch, and only bound anew for each item.
    KR_ASSIGN(Statement upsert, c.prepare_cached(kUpsertMapping));
    for (const CreateIntegrationMappingInput& item : items) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so without
      // this the second item would fail.
      upsert.reset();
      // Each item brings a fresh id, but it is used only if the key is new.
      upsert.bind_text(1, Uuid::new_v4().to_string())
          .bind_text(2, item.integration)
          .bind_text(3, item.mapping_group)
          .bind_text(4, item.field_name)
          .bind_text(5, item.external_value)
          .bind_text(6, item.internal_value)
          .bind_text(7, now)
          .bind_text(8, now);
      KR_ASSIGN(std::int64_t changed, upsert.execute());
      // An insert and a rewrite each count as one. Three items of which two share a key give 3
      // although only two rows result, and the later of the two decides the internal value. An
      // empty list gives 0.
      written += static_cast<std::uint64_t>(changed);
    }
    return written;
  });
}

Result<std::optional<std::string>, CommerceError> SqliteIntegrationMappingRepository::resolve(
    std::string_view integration, std::string_view mapping_group, std::string_view field_name,
    std::string_view external_value) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<std::string>, SqliteAccessError> {
        KR_ASSIGN(Statement select, c.prepare_cached(kResolve));
        // The bindings follow the order of the key in the statement: integration, group, field,
        // external value.
        select.bind_text(1, integration).bind_text(2, mapping_group).bind_text(3, field_name).bind_text(4, external_value);
        // No row gives an empty optional, while a failing read stays an error, so a caller can
        // tell the two apart.
        return storage::first_row<std::string>(select, [](const Statement& row) { return row.get_text(0); });
      });
}

// ---- Field mappings ----

Result<IntegrationFieldMapping, CommerceError> SqliteIntegrationFieldMappingRepository::create(
    CreateIntegrationFieldMapping input) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<IntegrationFieldMapping, SqliteAccessError> {
    // Made inside the unit, unlike the time, so a retry uses a new id. That is harmless because
    // the id is shared with the read-back of the same attempt and nothing of an earlier attempt
    // remains.
    const std::string id = Uuid::new_v4().to_string();
    KR_TRY(execute(c, kInsertFieldMapping, field_mapping_params(id, input, now)));
    return read_back<IntegrationFieldMapping>(c, kSelectFieldMapping, id, map_field_mapping);
  });
}

Result<std::optional<IntegrationFieldMapping>, CommerceError> SqliteIntegrationFieldMappingRepository::get(
    const Uuid& id) const {
  return storage::query_optional_row<IntegrationFieldMapping>(pool_, kSelectFieldMapping, {id.to_string()},
                                                              map_field_mapping);
}

Result<IntegrationFieldMapping, CommerceError> SqliteIntegrationFieldMappingRepository::update(
    const Uuid& id, const UpdateIntegrationFieldMapping& changes) const {
  const std::string id_text = id.to_string();
  std::string sql = "UPDATE integration_field_mappings SET updated_at = ?";
  // Starts with the value for the placeholder already in the text, so the list and the statement
  // are in step before the first column is added.
  SqlParams params = {Instant::now().to_rfc3339()};
  // Adds a column and its value together, which keeps placeholders and parameters in the same
  // order. Giving only a fallback yields "SET updated_at = ?, fallback = ?" with the time and the
  // fallback, and the id follows for the WHERE. The column name goes into the text as it is, so it
  // must be a fixed name from this code; values are bound.
  auto set = [&](std::string_view column, SqlParam value) {
    sql += ", ";
    sql += column;
    sql += " = ?";
    params.push_back(std::move(value));
  };
  // Only these five columns can change. The account, the group and the source field stay as
  // created, so moving a mapping to another group takes a delete and a create.
  if (changes.destination_field) set("destination_field", *changes.destination_field);
  if (changes.template_text) set("template", *changes.template_text);
  if (changes.transform) set("transform", std::string(field_transform_text(*changes.transform)));
  if (changes.fallback) set("fallback", *changes.fallback);
  if (changes.is_active) set("is_active", storage::flag_param(*changes.is_active));
  sql += " WHERE id = ?";
  params.emplace_back(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<IntegrationFieldMapping, SqliteAccessError> {
    // Text and parameters are left intact for a retry. As with value mappings, a missing row shows
    // up only in the read-back.
    KR_TRY(execute(c, sql, params));
    return read_back<IntegrationFieldMapping>(c, kSelectFieldMapping, id_text, map_field_mapping);
  });
}

Result<std::vector<IntegrationFieldMapping>, CommerceError> SqliteIntegrationFieldMappingRepository::list(
    const IntegrationFieldMappingFilter& filter) const {
  storage::StatementBuilder q("SELECT * FROM integration_field_mappings WHERE 1=1");
  if (filter.integration_account) q.equal("integration_account", *filter.integration_account);
  if (filter.mapping_group) q.equal("mapping_group", *filter.mapping_group);
  if (filter.source_field) q.equal("source_field", *filter.source_field);
  if (filter.is_active) q.equal("is_active", storage::flag_param(*filter.is_active));
  // A group's mappings (its index holds the page's order after it), then an account's.
  constexpr std::string_view kFieldMappingWalks[] = {"mapping_group", "integration_account"};
  // Placed between the filters and the ordering, as in the value mapping list.
  q.walk_rarest(kFieldMappingWalks);
  q.append(" ORDER BY mapping_group, source_field").page(filter.limit, filter.offset);
  return storage::query_rows<IntegrationFieldMapping>(pool_, q.sql(), q.params(), map_field_mapping);
}

Status<CommerceError> SqliteIntegrationFieldMappingRepository::delete_mapping(const Uuid& id) const {
  return storage::execute_autocommit(pool_, "DELETE FROM integration_field_mappings WHERE id = ?",
                                     {id.to_string()});
}

Result<std::uint64_t, CommerceError> SqliteIntegrationFieldMappingRepository::bulk_create(
    const std::vector<CreateIntegrationFieldMapping>& items) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    for (const CreateIntegrationFieldMapping& item : items) {
      // Each item gets its own id but the shared time. The first failing insert returns from the
      // unit, so the items before it aren't kept either.
      KR_TRY(execute(c, kInsertFieldMapping, field_mapping_params(Uuid::new_v4().to_string(), item, now)));
    }
    // Each insert that doesn't fail adds exactly one row, so the size is the count; an empty list
    // gives 0.
    return static_cast<std::uint64_t>(items.size());
  });
}

Result<std::uint64_t, CommerceError> SqliteIntegrationFieldMappingRepository::bulk_delete(
    const std::vector<Uuid>& ids) const {
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<std::uint64_t, SqliteAccessError> {
    // Declared inside the unit so that a retry counts from zero instead of adding to the failed
    // attempt's sum.
    std::uint64_t deleted = 0;
    for (const Uuid& id : ids) {
      // An id without a row changes nothing and isn't an error. For the ids A, A and B, where B
      // doesn't exist, the counts are 1, 0 and 0, and the result is 1.
      KR_ASSIGN(std::int64_t changed,
                execute(c, "DELETE FROM integration_field_mappings WHERE id = ?", {id.to_string()}));
      deleted += static_cast<std::uint64_t>(changed);
    }
    return deleted;
  });
}

Result<std::vector<std::string>, CommerceError> SqliteIntegrationFieldMappingRepository::distinct_groups(
    const std::string& integration_account) const {
  // DISTINCT folds the mappings of a group into one entry: three in "color" and one in "size" give
  // two names. An account without mappings gives an empty list.
  return storage::query_rows<std::string>(
      pool_,
      "SELECT DISTINCT mapping_group FROM integration_field_mappings WHERE integration_account = ? ORDER BY "
      "mapping_group",
      {integration_account}, [](const Statement& row) { return row.get_text(0); });
}

}  // namespace kestrune::integrations
