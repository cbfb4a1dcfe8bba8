// The SQLite custom object repository and its row mappers. Internal to the
// custom objects module.
#pragma once

#include <string_view>

#include "engine/domains/catalog/custom_objects/repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::catalog {

// Implements the storage interface for both types and records over one connection pool, and
// declares the SQL helpers that the two halves share. Each operation borrows a connection from the
// pool for its own duration, so no state passes from one call to the next except through the
// database. Record writes use query_type to load the type they validate against, and both list
// operations take their page size from page_limit.
class SqliteCustomObjectRepository final : public CustomObjectRepository {
 public:
  explicit SqliteCustomObjectRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<CustomObjectType, CommerceError> create_type(const CreateCustomObjectType& input) const override;
  Result<std::optional<CustomObjectType>, CommerceError> get_type(const Uuid& id) const override;
  Result<std::optional<CustomObjectType>, CommerceError> get_type_by_handle(
      const std::string& handle) const override;
  Result<CustomObjectType, CommerceError> update_type(const Uuid& id,
                                                      const UpdateCustomObjectType& input) const override;
  Result<std::vector<CustomObjectType>, CommerceError> list_types(
      const CustomObjectTypeFilter& filter) const override;
  Status<CommerceError> delete_type(const Uuid& id) const override;

  Result<CustomObject, CommerceError> create_object(const CreateCustomObject& input) const override;
  Result<std::optional<CustomObject>, CommerceError> get_object(const Uuid& id) const override;
  Result<std::optional<CustomObject>, CommerceError> get_object_by_handle(
      const std::string& type_handle, const std::string& handle) const override;
  Result<CustomObject, CommerceError> update_object(const Uuid& id,
                                                    const UpdateCustomObject& input) const override;
  Result<std::vector<CustomObject>, CommerceError> list_objects(const CustomObjectFilter& filter) const override;
  Status<CommerceError> delete_object(const Uuid& id) const override;

 private:
  // The only member; the methods can all be const because what they change lives in the database.
  storage::DbPool pool_;
};

namespace custom_object_sql {

// Ends after the table name so that callers can add a WHERE or ORDER BY clause, which must begin
// with a space. The row mapper needs all eight columns.
inline constexpr std::string_view kTypeColumns =
    "SELECT id, handle, display_name, description, fields_json, created_at, updated_at, version "
    "FROM custom_object_types";

// The page size rule of types and records: 100 by default, at most 1000.
std::uint32_t page_limit(const std::optional<std::uint32_t>& limit);

// Expects a statement already stepped onto a row and an index built from that same statement.
// Field definitions that can't be parsed make it fail instead of giving a type without fields.
Result<CustomObjectType, storage::SqliteAccessError> map_custom_object_type_row(const storage::Statement& row,
                                                                                    const ColumnIndex& columns);
// Runs kTypeColumns + `where` with one text parameter and maps the first row.
Result<std::optional<CustomObjectType>, storage::SqliteAccessError> query_type(storage::Connection& connection,
                                                                               std::string_view where,
                                                                               std::string_view param);

}  // namespace custom_object_sql
}  // namespace kestrune::catalog
