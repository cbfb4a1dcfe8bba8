// The storage of bills of materials. Unlike most areas, the single
// operations write in SQLite's autocommit mode, without the write unit's
// busy retry, and report every storage failure as DatabaseError with the
// storage text. The writes that read their result back (update, activate,
// update_component, create with components, the atomic batches) run on one
// connection inside one "BEGIN IMMEDIATE" transaction, so a read-back that
// fails takes the write back with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/manufacturing/bom_model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::manufacturing {

class BomRepository {
 public:
  virtual ~BomRepository() = default;

  // A draft BOM (revision "A" unless given) with its components in input
  // order; nothing is validated. One transaction.
  virtual Result<Bom, CommerceError> create(CreateBom input) const = 0;
  virtual Result<std::optional<Bom>, CommerceError> get(const Uuid& id) const = 0;
  virtual Result<std::optional<Bom>, CommerceError> get_by_number(const std::string& bom_number) const = 0;
  // NotFound for an unknown id; any status over any status.
  virtual Result<Bom, CommerceError> update(const Uuid& id, UpdateBom changes) const = 0;
  // Newest created_at first, 100 rows by default, no maximum.
  virtual Result<std::vector<Bom>, CommerceError> list(BomFilter filter) const = 0;
  // Soft delete: status obsolete, components kept; an unknown id succeeds.
  virtual Status<CommerceError> delete_bom(const Uuid& id) const = 0;
  // An unknown BOM fails on the foreign key.
  virtual Result<BomComponent, CommerceError> add_component(const Uuid& bom_id, CreateBomComponent input) const = 0;
  // "Query returned no rows" for an unknown component, nothing changed.
  virtual Result<BomComponent, CommerceError> update_component(const Uuid& component_id,
                                                               UpdateBomComponent input) const = 0;
  // An unknown id succeeds.
  virtual Status<CommerceError> remove_component(const Uuid& component_id) const = 0;
  virtual Result<std::vector<BomComponent>, CommerceError> get_components(const Uuid& bom_id) const = 0;
  // update with only the status active (so updated_by is cleared).
  virtual Result<Bom, CommerceError> activate(const Uuid& id) const = 0;
  virtual Result<std::int64_t, CommerceError> count(BomFilter filter) const = 0;

  // ---- Batches of up to 1000 items ----
  // Item by item: each item as its single operation, failures reported per
  // item (create without a key, update and delete keyed by the id).
  virtual Result<BatchResult<Bom>, CommerceError> create_batch(std::vector<CreateBom> inputs) const = 0;
  virtual Result<BatchResult<Bom>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateBom>> items) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  // All or nothing, in one transaction on one connection; the first
  // failing item's error ends the call and nothing of the batch stays.
  virtual Result<std::vector<Bom>, CommerceError> create_batch_atomic(std::vector<CreateBom> inputs) const = 0;
  virtual Result<std::vector<Bom>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateBom>> items) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The BOMs found, in the database's order; each id once.
  virtual Result<std::vector<Bom>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class SqliteBomRepository final : public BomRepository {
 public:
  explicit SqliteBomRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Bom, CommerceError> create(CreateBom input) const override;
  Result<std::optional<Bom>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<Bom>, CommerceError> get_by_number(const std::string& bom_number) const override;
  Result<Bom, CommerceError> update(const Uuid& id, UpdateBom changes) const override;
  Result<std::vector<Bom>, CommerceError> list(BomFilter filter) const override;
  Status<CommerceError> delete_bom(const Uuid& id) const override;
  Result<BomComponent, CommerceError> add_component(const Uuid& bom_id, CreateBomComponent input) const override;
  Result<BomComponent, CommerceError> update_component(const Uuid& component_id,
                                                       UpdateBomComponent input) const override;
  Status<CommerceError> remove_component(const Uuid& component_id) const override;
  Result<std::vector<BomComponent>, CommerceError> get_components(const Uuid& bom_id) const override;
  Result<Bom, CommerceError> activate(const Uuid& id) const override;
  Result<std::int64_t, CommerceError> count(BomFilter filter) const override;

  Result<BatchResult<Bom>, CommerceError> create_batch(std::vector<CreateBom> inputs) const override;
  Result<BatchResult<Bom>, CommerceError> update_batch(std::vector<std::pair<Uuid, UpdateBom>> items) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Result<std::vector<Bom>, CommerceError> create_batch_atomic(std::vector<CreateBom> inputs) const override;
  Result<std::vector<Bom>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateBom>> items) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Bom>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::manufacturing
