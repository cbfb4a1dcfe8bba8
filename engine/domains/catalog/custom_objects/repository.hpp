// CustomObjectRepository: the storage interface of custom object types and
// records, handed out by Database::custom_objects (no capability check).
// Every operation is synchronous and returns its value or a CommerceError.
//
// Creates and updates run one plain "BEGIN IMMEDIATE" ... "COMMIT"
// transaction each (rolled back on failure, not retried); deletes and reads
// run on a pooled connection without a transaction.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/catalog/custom_objects/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::catalog {

class CustomObjectRepository {
 public:
  virtual ~CustomObjectRepository() = default;

  // Checks the handle (validate_sku), the display name (1 to 128 after
  // trimming) and the field definitions before storage; Conflict
  // "custom_object_type.handle already exists: <handle>" for a taken handle.
  virtual Result<CustomObjectType, CommerceError> create_type(const CreateCustomObjectType& input) const = 0;
  virtual Result<std::optional<CustomObjectType>, CommerceError> get_type(const Uuid& id) const = 0;
  virtual Result<std::optional<CustomObjectType>, CommerceError> get_type_by_handle(
      const std::string& handle) const = 0;
  // NotFound for an unknown id; VersionConflict on a lost race. Every update
  // moves updated_at and the version; records are not re-examined.
  virtual Result<CustomObjectType, CommerceError> update_type(const Uuid& id,
                                                              const UpdateCustomObjectType& input) const = 0;
  // Ordered by handle; 100 by default, at most 1000.
  virtual Result<std::vector<CustomObjectType>, CommerceError> list_types(
      const CustomObjectTypeFilter& filter) const = 0;
  // Removes the type and, through the foreign key, its records; NotFound when
  // no row was deleted.
  virtual Status<CommerceError> delete_type(const Uuid& id) const = 0;

  // Reads the type by handle and validates the values inside the write
  // transaction; NotFound for an unknown type, Conflict
  // "custom_object.handle already exists for type <type>: <handle>".
  virtual Result<CustomObject, CommerceError> create_object(const CreateCustomObject& input) const = 0;
  virtual Result<std::optional<CustomObject>, CommerceError> get_object(const Uuid& id) const = 0;
  virtual Result<std::optional<CustomObject>, CommerceError> get_object_by_handle(
      const std::string& type_handle, const std::string& handle) const = 0;
  // Replaces the given parts, validating new values against the type's
  // current fields; returns the record read back after the commit.
  virtual Result<CustomObject, CommerceError> update_object(const Uuid& id,
                                                            const UpdateCustomObject& input) const = 0;
  // Newest first; 100 by default, at most 1000.
  virtual Result<std::vector<CustomObject>, CommerceError> list_objects(
      const CustomObjectFilter& filter) const = 0;
  // NotFound when no row was deleted.
  virtual Status<CommerceError> delete_object(const Uuid& id) const = 0;
};

std::unique_ptr<CustomObjectRepository> make_sqlite_custom_object_repository(storage::DbPool pool);

}  // namespace kestrune::catalog
