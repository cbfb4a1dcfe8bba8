// The integration storage modules over SQLite, each holding only the pool
// handle: value mappings, field mappings and the EDI document log. Writes of
// more than one statement, bulk writes included, are retrying write units;
// deletes of one id are single autocommit statements. Bulk operations take
// any number of items and write all or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/integrations/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::integrations {

class IntegrationMappingRepository {
 public:
  virtual ~IntegrationMappingRepository() = default;
  // A key that exists is a Conflict.
  virtual Result<IntegrationMapping, CommerceError> create(CreateIntegrationMappingInput input) const = 0;
  virtual Result<std::optional<IntegrationMapping>, CommerceError> get(const Uuid& id) const = 0;
  // updated_at always, then the given values; NotFound for no row.
  virtual Result<IntegrationMapping, CommerceError> update(const Uuid& id,
                                                           const std::optional<std::string>& internal_value,
                                                           std::optional<bool> is_active) const = 0;
  // By mapping group, field name and external value.
  virtual Result<std::vector<IntegrationMapping>, CommerceError> list(
      const IntegrationMappingFilter& filter) const = 0;
  virtual Status<CommerceError> delete_mapping(const Uuid& id) const = 0;
  // Inserts new keys and rewrites existing ones (keeping id and created_at,
  // reactivating them); gives the rows written.
  virtual Result<std::uint64_t, CommerceError> bulk_upsert(
      const std::vector<CreateIntegrationMappingInput>& items) const = 0;
  // The internal value of the active mapping of the exact key, or none. A
  // failing lookup is an error, never "no mapping".
  virtual Result<std::optional<std::string>, CommerceError> resolve(std::string_view integration,
                                                                    std::string_view mapping_group,
                                                                    std::string_view field_name,
                                                                    std::string_view external_value) const = 0;
};

class IntegrationFieldMappingRepository {
 public:
  virtual ~IntegrationFieldMappingRepository() = default;
  virtual Result<IntegrationFieldMapping, CommerceError> create(CreateIntegrationFieldMapping input) const = 0;
  virtual Result<std::optional<IntegrationFieldMapping>, CommerceError> get(const Uuid& id) const = 0;
  virtual Result<IntegrationFieldMapping, CommerceError> update(const Uuid& id,
                                                                const UpdateIntegrationFieldMapping& changes) const = 0;
  // By mapping group and source field.
  virtual Result<std::vector<IntegrationFieldMapping>, CommerceError> list(
      const IntegrationFieldMappingFilter& filter) const = 0;
  virtual Status<CommerceError> delete_mapping(const Uuid& id) const = 0;
  // One unit, one time stamp; gives the number of items.
  virtual Result<std::uint64_t, CommerceError> bulk_create(
      const std::vector<CreateIntegrationFieldMapping>& items) const = 0;
  // One unit; gives the rows deleted (an id given twice counts once).
  virtual Result<std::uint64_t, CommerceError> bulk_delete(const std::vector<Uuid>& ids) const = 0;
  // The account's groups, ascending, inactive mappings included.
  virtual Result<std::vector<std::string>, CommerceError> distinct_groups(
      const std::string& integration_account) const = 0;
};

class EdiDocumentRepository {
 public:
  virtual ~EdiDocumentRepository() = default;
  // Pending, without an error message.
  virtual Result<EdiDocument, CommerceError> create(NewEdiDocument input) const = 0;
  virtual Result<std::optional<EdiDocument>, CommerceError> get(const Uuid& id) const = 0;
  // Newest first.
  virtual Result<std::vector<EdiDocument>, CommerceError> list(const EdiDocumentFilter& filter) const = 0;
  // Any status may follow any other; the message replaces (or clears) the
  // last one. NotFound for no document.
  virtual Result<EdiDocument, CommerceError> update_status(const Uuid& id, EdiStatus status,
                                                           const std::optional<std::string>& error_message) const = 0;
  virtual Result<EdiDocumentStats, CommerceError> get_stats() const = 0;
};

class SqliteIntegrationMappingRepository final : public IntegrationMappingRepository {
 public:
  explicit SqliteIntegrationMappingRepository(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<IntegrationMapping, CommerceError> create(CreateIntegrationMappingInput input) const override;
  Result<std::optional<IntegrationMapping>, CommerceError> get(const Uuid& id) const override;
  Result<IntegrationMapping, CommerceError> update(const Uuid& id, const std::optional<std::string>& internal_value,
                                                   std::optional<bool> is_active) const override;
  Result<std::vector<IntegrationMapping>, CommerceError> list(const IntegrationMappingFilter& filter) const override;
  Status<CommerceError> delete_mapping(const Uuid& id) const override;
  Result<std::uint64_t, CommerceError> bulk_upsert(
      const std::vector<CreateIntegrationMappingInput>& items) const override;
  Result<std::optional<std::string>, CommerceError> resolve(std::string_view integration,
                                                            std::string_view mapping_group,
                                                            std::string_view field_name,
                                                            std::string_view external_value) const override;

 private:
  storage::DbPool pool_;
};

class SqliteIntegrationFieldMappingRepository final : public IntegrationFieldMappingRepository {
 public:
  explicit SqliteIntegrationFieldMappingRepository(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<IntegrationFieldMapping, CommerceError> create(CreateIntegrationFieldMapping input) const override;
  Result<std::optional<IntegrationFieldMapping>, CommerceError> get(const Uuid& id) const override;
  Result<IntegrationFieldMapping, CommerceError> update(const Uuid& id,
                                                        const UpdateIntegrationFieldMapping& changes) const override;
  Result<std::vector<IntegrationFieldMapping>, CommerceError> list(
      const IntegrationFieldMappingFilter& filter) const override;
  Status<CommerceError> delete_mapping(const Uuid& id) const override;
  Result<std::uint64_t, CommerceError> bulk_create(
      const std::vector<CreateIntegrationFieldMapping>& items) const override;
  Result<std::uint64_t, CommerceError> bulk_delete(const std::vector<Uuid>& ids) const override;
  Result<std::vector<std::string>, CommerceError> distinct_groups(
      const std::string& integration_account) const override;

 private:
  storage::DbPool pool_;
};

class SqliteEdiDocumentRepository final : public EdiDocumentRepository {
 public:
  explicit SqliteEdiDocumentRepository(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<EdiDocument, CommerceError> create(NewEdiDocument input) const override;
  Result<std::optional<EdiDocument>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<EdiDocument>, CommerceError> list(const EdiDocumentFilter& filter) const override;
  Result<EdiDocument, CommerceError> update_status(const Uuid& id, EdiStatus status,
                                                   const std::optional<std::string>& error_message) const override;
  Result<EdiDocumentStats, CommerceError> get_stats() const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::integrations
