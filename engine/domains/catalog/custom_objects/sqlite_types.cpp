// Custom object types over SQLite: create and update inside one plain
// "BEGIN IMMEDIATE" transaction each, reads and deletes without one.
#include <algorithm>

#include "engine/storage/sql_text.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"
#include "engine/domains/catalog/custom_objects/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace custom_object_sql {

namespace {
// Keeps custom object types, with their field definitions held as JSON text in one column. Lookups
// by id and by handle share query_type, which the record operations also call inside their own
// transactions; it and list_types build their results with the same row mapper. Creation returns
// the type it assembled in memory, while an update commits first and then reads the row again
// through get_type. Domain errors raised inside a transaction are boxed and come out through
// mapped as the original kind of error.
constexpr std::string_view kTypeRecord = "custom_object_type";
}  // namespace

// No limit gives the default of 100, 250 stays 250 and 5000 is cut to 1000. A limit of 0 stays 0,
// which selects no rows.
std::uint32_t page_limit(const std::optional<std::uint32_t>& limit) {
  return limit ? std::min(*limit, kMaxCustomObjectPage) : kDefaultCustomObjectPage;
}

Result<CustomObjectType, storage::SqliteAccessError> map_custom_object_type_row(const storage::Statement& row, const ColumnIndex& cols) {
  CustomObjectType t;
  KR_ASSIGN(std::string fields_text, text_at(row, cols, "fields_json"));
  auto fields = read_custom_fields_json(fields_text);
  // The field reader reports its own kind of error, so it is rewritten as a row parse failure
  // naming the record and the column, in line with the other columns.
  if (!fields.ok())
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(fields_text, kTypeRecord, "fields_json", fields.error().message())));
  t.fields = std::move(fields).value();
  KR_ASSIGN(std::string id_text, text_at(row, cols, "id"));
  KR_ASSIGN(t.id, storage::parse_uuid_sql(id_text, kTypeRecord, "id"));
  KR_ASSIGN(t.handle, text_at(row, cols, "handle"));
  KR_ASSIGN(t.display_name, text_at(row, cols, "display_name"));
  KR_ASSIGN(t.description, text_at(row, cols, "description"));
  KR_ASSIGN(std::string created_text, text_at(row, cols, "created_at"));
  KR_ASSIGN(t.created_at, storage::parse_datetime_sql(created_text, kTypeRecord, "created_at"));
  KR_ASSIGN(std::string updated_text, text_at(row, cols, "updated_at"));
  KR_ASSIGN(t.updated_at, storage::parse_datetime_sql(updated_text, kTypeRecord, "updated_at"));
  KR_ASSIGN(int version_index, cols("version"));
  KR_ASSIGN(std::optional<std::int32_t> version, storage::row_get_optional_i32_by_index(row, version_index));
  // A NULL version reads as 1, the number that create_type writes.
  t.version = version.value_or(1);
  return t;
}

// The where text is appended directly to the column list, so it must begin with a space and
// contain exactly one placeholder. It is SQL and must come from fixed text; the value to look for
// goes into param, which is bound. Only the first row is read, which suits lookups by id or
// handle.
Result<std::optional<CustomObjectType>, storage::SqliteAccessError> query_type(storage::Connection& connection,
                                                                               std::string_view where,
                                                                               std::string_view param) {
  std::string sql(kTypeColumns);
  sql += where;
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(sql));
  select.bind_text(1, param);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return std::optional<CustomObjectType>();
  KR_ASSIGN(CustomObjectType t, map_custom_object_type_row(select, ColumnIndex(select)));
  return std::optional<CustomObjectType>(std::move(t));
}

}  // namespace custom_object_sql

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kDisplayNameField = "custom_object_type.display_name";

// Shared by create_type and update_type, so both apply the same limit and report the same field
// name.
Status<CommerceError> check_display_name(const std::string& display_name) {
  return validate_text_length(kDisplayNameField, display_name, kMaxTypeDisplayNameLength);
}

}  // namespace

std::unique_ptr<CustomObjectRepository> make_sqlite_custom_object_repository(storage::DbPool pool) {
  return std::make_unique<SqliteCustomObjectRepository>(std::move(pool));
}

Result<CustomObjectType, CommerceError> SqliteCustomObjectRepository::create_type(
    const CreateCustomObjectType& input) const {
  // These checks need nothing from the database, so bad input is turned away before a connection
  // is taken or the write lock requested.
  KR_TRY(validate_sku(input.handle));
  KR_TRY(check_display_name(input.display_name));
  KR_TRY(validate_custom_field_definitions(input.fields));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<CustomObjectType, SqliteAccessError> {
        // Counting inside the immediate transaction means no other connection can add the same
        // handle between this check and the insert.
        KR_ASSIGN(std::int64_t taken,
                  count_with_text_param(c, "SELECT COUNT(*) FROM custom_object_types WHERE handle = ?",
                                        input.handle));
        if (taken > 0)
          return boxed(CommerceError::conflict("custom_object_type.handle already exists: " + input.handle));
        CustomObjectType t;
        t.id = Uuid::new_v4();
        t.created_at = Instant::now();
        t.updated_at = t.created_at;
        t.handle = input.handle;
        t.display_name = input.display_name;
        // An absent description is stored as empty text, never as NULL, which lets the mapper read
        // the column as plain text.
        t.description = input.description.value_or("");
        t.fields = input.fields;
        t.version = 1;
        const std::string now = t.created_at.to_rfc3339();
        KR_ASSIGN(Statement insert,
                  c.prepare_cached("INSERT INTO custom_object_types (id, handle, display_name, description, "
                                   "fields_json, created_at, updated_at, version) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"));
        // Seven values are bound for eight columns, since version is the literal 1 in the SQL. Any
        // value added here must also be set on t, which is what the caller receives.
        insert.bind_text(1, t.id.to_string())
            .bind_text(2, t.handle)
            .bind_text(3, t.display_name)
            .bind_text(4, t.description)
            .bind_text(5, serialize_custom_fields_json(t.fields))
            .bind_text(6, now)
            .bind_text(7, now);
        KR_TRY(insert.execute());
        return t;
      }));
}

Result<std::optional<CustomObjectType>, CommerceError> SqliteCustomObjectRepository::get_type(
    const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(custom_object_sql::query_type(*connection, " WHERE id = ?", id.to_string()));
}

Result<std::optional<CustomObjectType>, CommerceError> SqliteCustomObjectRepository::get_type_by_handle(
    const std::string& handle) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(custom_object_sql::query_type(*connection, " WHERE handle = ?", handle));
}

// Loads the stored row, lays the given parts over it and writes all three editable columns back.
// The handle isn't among them, so it stays fixed after creation.
Result<CustomObjectType, CommerceError> SqliteCustomObjectRepository::update_type(
    const Uuid& id, const UpdateCustomObjectType& input) const {
  const std::string id_text = id.to_string();
  {
    // The enclosing block returns this connection to the pool before get_type below borrows its
    // own, so the call needs only one at a time.
    KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
    KR_TRY(mapped(storage::run_immediate_transaction(
        *connection, [&](Connection& c) -> Status<SqliteAccessError> {
          KR_ASSIGN(Statement current,
                    c.prepare_cached("SELECT version, handle, display_name, description, fields_json "
                                     "FROM custom_object_types WHERE id = ?"));
          current.bind_text(1, id_text);
          KR_ASSIGN(bool found, current.step());
          if (!found) return boxed(CommerceError::not_found());
          // These reads go by zero-based position in the select list above, so reordering that
          // list means changing the numbers here.
          KR_ASSIGN(std::int32_t version, current.get_i32(0));
          KR_ASSIGN(std::string stored_display_name, current.get_text(2));
          KR_ASSIGN(std::string stored_description, current.get_text(3));
          KR_ASSIGN(std::string fields_json, current.get_text(4));

          const std::string display_name = input.display_name.value_or(stored_display_name);
          // The merged name is checked, so a stored name also has to pass when the caller gives
          // none.
          if (auto checked = check_display_name(display_name); !checked.ok())
            return boxed(std::move(checked).error());
          const std::string description = input.description.value_or(stored_description);
          // Without new fields the stored JSON text is written back unchanged, with no parsing or
          // new serialization.
          if (input.fields) {
            if (auto checked = validate_custom_field_definitions(*input.fields); !checked.ok())
              return boxed(std::move(checked).error());
            fields_json = serialize_custom_fields_json(*input.fields);
          }
          KR_ASSIGN(Statement update,
                    c.prepare_cached("UPDATE custom_object_types SET display_name = ?, description = ?, "
                                     "fields_json = ?, updated_at = ?, version = version + 1 "
                                     "WHERE id = ? AND version = ?"));
          update.bind_text(1, display_name)
              .bind_text(2, description)
              .bind_text(3, fields_json)
              .bind_text(4, Instant::now().to_rfc3339())
              .bind_text(5, id_text)
              .bind_int(6, version);
          KR_ASSIGN(std::int64_t changed, update.execute());
          // The id was found at the start of the transaction, so zero changed rows means that the
          // version differs. The error carries the version that was read and causes a rollback.
          if (changed == 0)
            return boxed(CommerceError::version_conflict("custom_object_type", id_text, version));
          return Unit{};
        })));
  }
  // The row is read again to return the version and updated_at as stored. If the type has been
  // deleted since the commit, the result is NotFound.
  KR_ASSIGN(std::optional<CustomObjectType> stored, get_type(id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::vector<CustomObjectType>, CommerceError> SqliteCustomObjectRepository::list_types(
    const CustomObjectTypeFilter& filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  std::string sql(custom_object_sql::kTypeColumns);
  std::optional<std::string> pattern;
  if (filter.search) {
    const std::string_view trimmed = trim_unicode_whitespace(*filter.search);
    // A blank search lists all types. Otherwise the trimmed text may occur anywhere in the handle
    // or the display name: " ring " becomes the pattern "%ring%".
    if (!trimmed.empty()) {
      sql += " WHERE handle LIKE ? OR display_name LIKE ?";
      pattern = "%" + std::string(trimmed) + "%";
    }
  }
  sql += " ORDER BY handle ASC LIMIT ? OFFSET ?";
  auto read = [&]() -> Result<std::vector<CustomObjectType>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    int index = 1;
    // The pattern is bound twice, once for each LIKE. With a search the limit is parameter 3 and
    // the offset 4; without one they are 1 and 2.
    if (pattern) {
      select.bind_text(index++, *pattern);
      select.bind_text(index++, *pattern);
    }
    select.bind_int(index++, custom_object_sql::page_limit(filter.limit));
    select.bind_int(index, filter.offset.value_or(0));
    std::vector<CustomObjectType> out;
    // The column index is built once before the loop and serves all rows, as the columns of a
    // statement don't change from row to row.
    const ColumnIndex columns(select);
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(CustomObjectType t, custom_object_sql::map_custom_object_type_row(select, columns));
      out.push_back(std::move(t));
    }
    return out;
  };
  return mapped(read());
}

Status<CommerceError> SqliteCustomObjectRepository::delete_type(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement remove, connection->prepare_cached("DELETE FROM custom_object_types WHERE id = ?"));
    remove.bind_text(1, id.to_string());
    return remove.execute();
  };
  // The count covers rows of the types table only, so it is 1 for a deleted type however many
  // records went with it.
  KR_ASSIGN(std::int64_t deleted, mapped(run()));
  if (deleted == 0) return Err(CommerceError::not_found());
  return Unit{};
}

}  // namespace kestrune::catalog
