// Custom object records over SQLite. Create and update read the record's
// type and check the values inside their own "BEGIN IMMEDIATE" transaction,
// so the type cannot change between the check and the write.
#include "engine/core/json_write.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"
#include "engine/domains/catalog/custom_objects/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Stores, reads, lists and deletes custom object records, with each method borrowing a pooled
// connection for its work. Reads share one joined query and one row mapper, so a record carries
// its type's handle without a second lookup. Inside a transaction or a read lambda errors travel
// as SqliteAccessError: boxed wraps a CommerceError for that trip and mapped turns the outcome
// back at the end. Checks that need only the input run before a connection is taken, while those
// that need the type or other records run inside the transaction.
constexpr std::string_view kRecord = "custom_object";
// Callers append their own conditions and must use the r. and t. prefixes, since both tables have
// columns such as id, handle and created_at. The alias type_handle keeps the type's handle apart
// from the record's own, because the mapper finds columns by name.
constexpr std::string_view kRecordQuery =
    "SELECT r.id, r.type_id, t.handle AS type_handle, r.handle, r.owner_type, r.owner_id, "
    "r.values_json, r.created_at, r.updated_at, r.version "
    "FROM custom_object_records r JOIN custom_object_types t ON t.id = r.type_id";
// Counts within one type, so two types may each have a record with the same handle.
constexpr std::string_view kCountHandle =
    "SELECT COUNT(*) FROM custom_object_records WHERE type_id = ? AND handle = ?";

// Builds a record from the row the statement currently stands on. Columns are looked up by name,
// so their order in the query is free, but each name used here must be selected. The first column
// that can't be read or parsed ends the mapping with an error that names the record and the
// column, and no partly filled record gets out.
Result<CustomObject, SqliteAccessError> map_custom_object_row(const Statement& row, const ColumnIndex& cols) {
  CustomObject o;
  KR_ASSIGN(std::string values_text, text_at(row, cols, "values_json"));
  KR_ASSIGN(o.values, storage::parse_json_value_sql(values_text, kRecord, "values_json"));
  KR_ASSIGN(std::string id_text, text_at(row, cols, "id"));
  KR_ASSIGN(o.id, storage::parse_uuid_sql(id_text, kRecord, "id"));
  KR_ASSIGN(std::string type_id_text, text_at(row, cols, "type_id"));
  KR_ASSIGN(o.type_id, storage::parse_uuid_sql(type_id_text, kRecord, "type_id"));
  KR_ASSIGN(o.type_handle, text_at(row, cols, "type_handle"));
  KR_ASSIGN(o.handle, optional_text_at(row, cols, "handle"));
  KR_ASSIGN(o.owner_type, optional_text_at(row, cols, "owner_type"));
  KR_ASSIGN(o.owner_id, optional_text_at(row, cols, "owner_id"));
  KR_ASSIGN(std::string created_text, text_at(row, cols, "created_at"));
  KR_ASSIGN(o.created_at, storage::parse_datetime_sql(created_text, kRecord, "created_at"));
  KR_ASSIGN(std::string updated_text, text_at(row, cols, "updated_at"));
  KR_ASSIGN(o.updated_at, storage::parse_datetime_sql(updated_text, kRecord, "updated_at"));
  KR_ASSIGN(int version_index, cols("version"));
  KR_ASSIGN(std::optional<std::int32_t> version, storage::row_get_optional_i32_by_index(row, version_index));
  // A NULL version reads as 1, the number a new record starts with.
  o.version = version.value_or(1);
  return o;
}

CommerceError handle_taken(const std::string& type_handle, const std::string& handle) {
  return CommerceError::conflict("custom_object.handle already exists for type " + type_handle + ": " + handle);
}

// Returns how many records of the type hold the handle. A non-null except_id is bound as the third
// parameter, so the SQL passed with it must have a third placeholder, and SQL passed with nullptr
// just two.
Result<std::int64_t, SqliteAccessError> count_handle(Connection& c, std::string_view sql,
                                                     const std::string& type_id, const std::string& handle,
                                                     const std::string* except_id) {
  KR_ASSIGN(Statement count, c.prepare_cached(sql));
  count.bind_text(1, type_id).bind_text(2, handle);
  if (except_id) count.bind_text(3, *except_id);
  KR_ASSIGN(bool has_row, count.step());
  // COUNT(*) yields one row even when nothing matches, so a missing row is reported as an error
  // and not as zero.
  if (!has_row) return Err(SqliteAccessError::no_row());
  return count.get_i64(0);
}

}  // namespace

Result<CustomObject, CommerceError> SqliteCustomObjectRepository::create_object(
    const CreateCustomObject& input) const {
  // The type handle is only checked for length here; whether it names a type is settled by the
  // query inside the transaction.
  KR_TRY(validate_text_length("custom_object.type_handle", input.type_handle, kMaxTypeHandleLookupLength));
  if (input.handle) KR_TRY(validate_sku(*input.handle));
  KR_TRY(check_owner_pair(input.owner_type, input.owner_id));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<CustomObject, SqliteAccessError> {
        KR_ASSIGN(std::optional<CustomObjectType> type,
                  custom_object_sql::query_type(c, " WHERE handle = ?", input.type_handle));
        if (!type) return boxed(CommerceError::not_found());
        if (auto valid = validate_custom_object_values(input.values, type->fields); !valid.ok())
          return boxed(std::move(valid).error());
        const std::string type_id = type->id.to_string();
        // A record without a handle skips the uniqueness check. The lookup precedes the insert so
        // that a taken handle gives a conflict naming both type and handle.
        if (input.handle) {
          KR_ASSIGN(std::int64_t taken, count_handle(c, kCountHandle, type_id, *input.handle, nullptr));
          if (taken > 0) return boxed(handle_taken(type->handle, *input.handle));
        }
        // The record returned to the caller is this one, not a row read back, so a value added to
        // the insert must be set here too.
        CustomObject o;
        o.id = Uuid::new_v4();
        o.created_at = Instant::now();
        o.updated_at = o.created_at;
        o.type_id = type->id;
        o.type_handle = type->handle;
        o.handle = input.handle;
        o.owner_type = input.owner_type;
        o.owner_id = input.owner_id;
        o.values = input.values;
        o.version = 1;
        const std::string now = o.created_at.to_rfc3339();
        KR_ASSIGN(Statement insert,
                  c.prepare_cached("INSERT INTO custom_object_records (id, type_id, handle, owner_type, owner_id, "
                                   "values_json, created_at, updated_at, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)"));
        // Eight values are bound for nine columns, as version is the literal 1 in the SQL. Both
        // timestamps use the same text, so a new record has equal created_at and updated_at.
        insert.bind_text(1, o.id.to_string())
            .bind_text(2, type_id)
            .bind_optional_text(3, o.handle)
            .bind_optional_text(4, o.owner_type)
            .bind_optional_text(5, o.owner_id)
            .bind_text(6, json::to_compact_sorted(o.values))
            .bind_text(7, now)
            .bind_text(8, now);
        KR_TRY(insert.execute());
        return o;
      }));
}

Result<std::optional<CustomObject>, CommerceError> SqliteCustomObjectRepository::get_object(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda gives the early returns of KR_ASSIGN a SqliteAccessError result to return into, so
  // that one mapped call at the end converts whichever step failed. A missing row is a success
  // with an empty optional.
  auto read = [&]() -> Result<std::optional<CustomObject>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(std::string(kRecordQuery) + " WHERE r.id = ?"));
    select.bind_text(1, id.to_string());
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) return std::optional<CustomObject>();
    KR_ASSIGN(CustomObject o, map_custom_object_row(select, ColumnIndex(select)));
    return std::optional<CustomObject>(std::move(o));
  };
  return mapped(read());
}

// Takes both handles because a record handle is checked for uniqueness only within its type. They
// are compared as given, without the trimming that list_objects applies.
Result<std::optional<CustomObject>, CommerceError> SqliteCustomObjectRepository::get_object_by_handle(
    const std::string& type_handle, const std::string& handle) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto read = [&]() -> Result<std::optional<CustomObject>, SqliteAccessError> {
    KR_ASSIGN(Statement select,
              connection->prepare_cached(std::string(kRecordQuery) + " WHERE t.handle = ? AND r.handle = ?"));
    select.bind_text(1, type_handle).bind_text(2, handle);
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) return std::optional<CustomObject>();
    KR_ASSIGN(CustomObject o, map_custom_object_row(select, ColumnIndex(select)));
    return std::optional<CustomObject>(std::move(o));
  };
  return mapped(read());
}

// Merges the given parts over the stored row and writes all of them back in one statement. An
// absent handle, owner or values keeps what is stored, so absence can't be used to clear a part.
Result<CustomObject, CommerceError> SqliteCustomObjectRepository::update_object(
    const Uuid& id, const UpdateCustomObject& input) const {
  if (input.handle) KR_TRY(validate_sku(*input.handle));
  KR_TRY(check_owner_pair(input.owner_type, input.owner_id));
  const std::string id_text = id.to_string();
  {
    // This block ends before get_object runs below, which gives the connection back first; the
    // call then never holds two pooled connections at once.
    KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
    KR_TRY(mapped(storage::run_immediate_transaction(*connection, [&](Connection& c) -> Status<SqliteAccessError> {
      KR_ASSIGN(Statement current,
                c.prepare_cached("SELECT r.type_id, t.handle AS type_handle, r.handle, r.owner_type, r.owner_id, "
                                 "r.values_json, r.version FROM custom_object_records r "
                                 "JOIN custom_object_types t ON t.id = r.type_id WHERE r.id = ?"));
      current.bind_text(1, id_text);
      KR_ASSIGN(bool found, current.step());
      if (!found) return boxed(CommerceError::not_found());
      KR_ASSIGN(std::string type_id, text_column(current, "type_id"));
      KR_ASSIGN(std::optional<std::string> stored_handle, optional_text_column(current, "handle"));
      KR_ASSIGN(std::optional<std::string> owner_type, optional_text_column(current, "owner_type"));
      KR_ASSIGN(std::optional<std::string> owner_id, optional_text_column(current, "owner_id"));
      KR_ASSIGN(std::string values_text, text_column(current, "values_json"));
      // Read by zero-based position: version is the seventh column of the select above, so
      // inserting a column before it means changing the 6.
      KR_ASSIGN(std::int32_t version, current.get_i32(6));
      // The columns were copied into locals above because the row can't be read after the reset.
      current.reset();

      KR_ASSIGN(std::optional<CustomObjectType> type, custom_object_sql::query_type(c, " WHERE id = ?", type_id));
      if (!type) return boxed(CommerceError::not_found());

      const std::optional<std::string> handle = input.handle ? input.handle : stored_handle;
      // Only a real change of handle is checked. With "red" stored, giving "red" again skips the
      // count, while giving "blue" counts the other records of the type that hold "blue".
      if (handle && (!stored_handle || *stored_handle != *handle)) {
        KR_ASSIGN(std::int64_t taken,
                  count_handle(c, "SELECT COUNT(*) FROM custom_object_records WHERE type_id = ? AND handle = ? AND id != ?",
                               type_id, *handle, &id_text));
        if (taken > 0) return boxed(handle_taken(type->handle, *handle));
      }
      // The owner is replaced as a pair, so a new owner_type is never joined with the stored
      // owner_id.
      if (input.owner_type || input.owner_id) {
        owner_type = input.owner_type;
        owner_id = input.owner_id;
      }
      if (auto pair = check_owner_pair(owner_type, owner_id); !pair.ok()) return boxed(std::move(pair).error());
      // Only newly given values are checked against the type's current fields. Stored values go
      // back as the same text, so changing just the handle works even if the type's fields have
      // changed since the values were written.
      if (input.values) {
        if (auto valid = validate_custom_object_values(*input.values, type->fields); !valid.ok())
          return boxed(std::move(valid).error());
        values_text = json::to_compact_sorted(*input.values);
      }
      KR_ASSIGN(Statement update,
                c.prepare_cached("UPDATE custom_object_records SET handle = ?, owner_type = ?, owner_id = ?, "
                                 "values_json = ?, updated_at = ?, version = version + 1 WHERE id = ? AND version = ?"));
      update.bind_optional_text(1, handle)
          .bind_optional_text(2, owner_type)
          .bind_optional_text(3, owner_id)
          .bind_text(4, values_text)
          .bind_text(5, Instant::now().to_rfc3339())
          .bind_text(6, id_text)
          .bind_int(7, version);
      KR_ASSIGN(std::int64_t changed, update.execute());
      // The row was found above, so zero changed rows points to a version that no longer matches
      // rather than to an unknown id. Returning the error makes the transaction roll back.
      if (changed == 0) return boxed(CommerceError::version_conflict("custom_object", id_text, version));
      return Unit{};
    })));
  }
  // Reading after the commit picks up the version and updated_at set by the UPDATE. A record
  // deleted in between gives NotFound.
  KR_ASSIGN(std::optional<CustomObject> stored, get_object(id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::vector<CustomObject>, CommerceError> SqliteCustomObjectRepository::list_objects(
    const CustomObjectFilter& filter) const {
  KR_TRY(check_owner_pair(filter.owner_type, filter.owner_id));
  std::vector<std::string> conditions;
  std::vector<std::string> params;
  // A filter that is blank after trimming counts as not given, so a type_handle of "  " lists
  // records of all types instead of none.
  auto trimmed_condition = [&](const std::optional<std::string>& value, const char* condition) {
    if (!value) return;
    const std::string_view t = trim_unicode_whitespace(*value);
    if (t.empty()) return;
    conditions.emplace_back(condition);
    params.emplace_back(t);
  };
  trimmed_condition(filter.type_handle, "t.handle = ?");
  trimmed_condition(filter.handle, "r.handle = ?");
  if (filter.owner_type && filter.owner_id) {
    // One condition carries two placeholders here, so conditions and params may differ in length.
    // What must agree is the order of the placeholders and the params.
    conditions.emplace_back("r.owner_type = ? AND r.owner_id = ?");
    params.push_back(*filter.owner_type);
    params.push_back(*filter.owner_id);
  }
  std::string sql(kRecordQuery);
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    sql += i == 0 ? " WHERE " : " AND ";
    sql += conditions[i];
  }
  sql += " ORDER BY r.created_at DESC LIMIT ? OFFSET ?";

  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto read = [&]() -> Result<std::vector<CustomObject>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    int index = 1;
    // Filter values take the first positions, then limit and offset follow. With type_handle and
    // an owner given, params fill 1 to 3, the limit is 4 and the offset 5; with no filter they are
    // 1 and 2.
    for (const std::string& p : params) select.bind_text(index++, p);
    select.bind_int(index++, custom_object_sql::page_limit(filter.limit));
    select.bind_int(index, filter.offset.value_or(0));
    std::vector<CustomObject> out;
    const ColumnIndex columns(select);
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(CustomObject o, map_custom_object_row(select, columns));
      out.push_back(std::move(o));
    }
    return out;
  };
  return mapped(read());
}

Status<CommerceError> SqliteCustomObjectRepository::delete_object(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The single DELETE is atomic by itself in SQLite, and its row count tells a removed record from
  // an unknown id.
  auto run = [&]() -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement remove, connection->prepare_cached("DELETE FROM custom_object_records WHERE id = ?"));
    remove.bind_text(1, id.to_string());
    return remove.execute();
  };
  KR_ASSIGN(std::int64_t deleted, mapped(run()));
  if (deleted == 0) return Err(CommerceError::not_found());
  return Unit{};
}

}  // namespace kestrune::catalog
