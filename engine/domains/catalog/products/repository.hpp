// ProductRepository: the storage interface of products and their variants,
// handed out by Database::products. Every operation is synchronous, takes
// its own pooled connection and returns its value or a CommerceError.
//
// Write styles (each operation below names its own):
//   - create and the three atomic batches run one plain "BEGIN IMMEDIATE" ...
//     "COMMIT" transaction, rolled back on any failure and not retried;
//   - update, delete and every variant write run their statements one by one
//     in autocommit mode, guarded by the version column and the UNIQUE
//     constraints rather than by a transaction.
// Only SQLite's own busy time-out waits on a busy database; no operation here
// retries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/catalog/products/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::catalog {

class ProductRepository {
 public:
  virtual ~ProductRepository() = default;

  // Stores the product (status draft, slug given or derived from the name)
  // and its variants (the first one the default, unnamed ones named by their
  // SKU) in one transaction. Does not validate: callers run
  // CreateProduct::validate first. DuplicateSlug / DuplicateSku when the slug
  // or a SKU is already stored (archived products and inactive variants
  // included); nothing is kept on any failure. The variants are not returned.
  virtual Result<Product, CommerceError> create(const CreateProduct& input) const = 0;
  // None when no product has the id; archived products are found too.
  virtual Result<std::optional<Product>, CommerceError> get(const Uuid& id) const = 0;
  // get read straight into `out`, a record the caller has made where it will
  // keep it (`found` false and `out` untouched when no product has the id),
  // which spares the moves of the result on the hot path. On failure `out`
  // may hold a partly read product.
  virtual Status<CommerceError> get_into(const Uuid& id, Product& out, bool& found) const = 0;
  // Exact match on the stored slug.
  virtual Result<std::optional<Product>, CommerceError> get_by_slug(const std::string& slug) const = 0;
  // Writes the given fields, renews updated_at and raises the version under
  // "WHERE id = ? AND version = ?". ProductNotFound, DuplicateSlug (another
  // product has the slug) or VersionConflict; returns the row read back.
  virtual Result<Product, CommerceError> update(const Uuid& id, const UpdateProduct& input) const = 0;
  // One page of products ordered by name then id (see ProductFilter).
  virtual Result<std::vector<Product>, CommerceError> list(const ProductFilter& filter) const = 0;
  // Archives the product ("delete" is the interface's name for it); an
  // unknown id succeeds without effect. Variants and version stay.
  virtual Status<CommerceError> delete_product(const Uuid& id) const = 0;

  // Checks the SKU with validate_sku, refuses a SKU any variant has
  // (DuplicateSku) and inserts an active variant; returns it as written.
  virtual Result<ProductVariant, CommerceError> add_variant(const Uuid& product_id,
                                                            const CreateProductVariant& input) const = 0;
  virtual Result<std::optional<ProductVariant>, CommerceError> get_variant(const Uuid& id) const = 0;
  // Exact match on the stored SKU; inactive variants are found too.
  virtual Result<std::optional<ProductVariant>, CommerceError> get_variant_by_sku(
      const std::string& sku) const = 0;
  // Overwrites name, amounts, texts and options (not SKU, not is_default)
  // under the version check. ProductVariantNotFound or VersionConflict.
  virtual Result<ProductVariant, CommerceError> update_variant(const Uuid& id,
                                                               const CreateProductVariant& input) const = 0;
  // Deactivates the variant; an unknown id succeeds without effect.
  virtual Status<CommerceError> delete_variant(const Uuid& id) const = 0;
  // The active variants, default ones first, then by SKU.
  virtual Result<std::vector<ProductVariant>, CommerceError> get_variants(const Uuid& product_id) const = 0;

  // How many products match (cursor, limit and offset play no part).
  virtual Result<std::uint64_t, CommerceError> count(const ProductFilter& filter) const = 0;

  // Batches: at most kMaxBatchSize items, else ValidationError "Batch size
  // <n> exceeds maximum of 1000" before anything is read or written. The
  // item-by-item forms commit each item by itself and report failures per
  // item; the atomic forms write all items in one transaction or nothing.
  virtual Result<BatchResult<Product>, CommerceError> create_batch(std::vector<CreateProduct> items) const = 0;
  virtual Result<std::vector<Product>, CommerceError> create_batch_atomic(
      std::vector<CreateProduct> items) const = 0;
  virtual Result<BatchResult<Product>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateProduct>> items) const = 0;
  virtual Result<std::vector<Product>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateProduct>> items) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The stored products among the ids, in the database's order (not the
  // input order); unknown ids are left out, repeated ids give one product.
  virtual Result<std::vector<Product>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

// The SQLite implementation; it holds only the pool handle.
std::unique_ptr<ProductRepository> make_sqlite_product_repository(storage::DbPool pool);

}  // namespace kestrune::catalog
