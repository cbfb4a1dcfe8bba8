// The storage of production batches. Creating, updating and changing the
// work-order list are write units that read the batch back before they
// commit; reads and the (physical) delete run on their own.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/manufacturing/production_batch_model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::manufacturing {

class ProductionBatchRepository {
 public:
  virtual ~ProductionBatchRepository() = default;

  // A planned batch; nothing is validated.
  virtual Result<ProductionBatch, CommerceError> create(CreateProductionBatch input) const = 0;
  virtual Result<std::optional<ProductionBatch>, CommerceError> get(const Uuid& id) const = 0;
  // Renews updated_at and writes the given fields; NotFound for an unknown id.
  virtual Result<ProductionBatch, CommerceError> update(const Uuid& id, UpdateProductionBatch changes) const = 0;
  // Newest created_at first; 500 rows by default, 1000 at most.
  virtual Result<std::vector<ProductionBatch>, CommerceError> list(ProductionBatchFilter filter) const = 0;
  // An unknown id succeeds.
  virtual Status<CommerceError> delete_batch(const Uuid& id) const = 0;
  // Appends each id not yet listed (earlier ones of the same call count).
  virtual Result<ProductionBatch, CommerceError> add_work_orders(const Uuid& id,
                                                                 std::vector<Uuid> work_order_ids) const = 0;
  // Removes every occurrence; an id not listed changes only updated_at.
  virtual Result<ProductionBatch, CommerceError> remove_work_order(const Uuid& id,
                                                                   const Uuid& work_order_id) const = 0;
};

class SqliteProductionBatchRepository final : public ProductionBatchRepository {
 public:
  explicit SqliteProductionBatchRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<ProductionBatch, CommerceError> create(CreateProductionBatch input) const override;
  Result<std::optional<ProductionBatch>, CommerceError> get(const Uuid& id) const override;
  Result<ProductionBatch, CommerceError> update(const Uuid& id, UpdateProductionBatch changes) const override;
  Result<std::vector<ProductionBatch>, CommerceError> list(ProductionBatchFilter filter) const override;
  Status<CommerceError> delete_batch(const Uuid& id) const override;
  Result<ProductionBatch, CommerceError> add_work_orders(const Uuid& id,
                                                         std::vector<Uuid> work_order_ids) const override;
  Result<ProductionBatch, CommerceError> remove_work_order(const Uuid& id, const Uuid& work_order_id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::manufacturing
