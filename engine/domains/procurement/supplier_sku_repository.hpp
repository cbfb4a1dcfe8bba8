// Supplier SKUs: for one product and one supplier, the supplier's own code,
// an optional unit-cost override with its currency, an order minimum, a lead
// time and a preferred flag. The record, the repository inputs, the storage
// interface and its SQLite implementation, which holds nothing but the pool
// handle. Product and supplier ids are stored as given (no foreign keys);
// only the (product, supplier, code) triple is unique. No rule on values is
// applied: codes may be empty, costs negative or of any scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::procurement {

// One row of `supplier_skus`.
struct SupplierSku {
  Uuid id;
  Uuid product_id;
  Uuid supplier_id;
  std::string sku;
  std::optional<Decimal> unit_cost;
  CurrencyCode currency;
  std::optional<Decimal> min_order_qty;
  std::optional<std::int32_t> lead_time_days;
  bool is_preferred = false;
  Instant created_at;
  Instant updated_at;
};

// A new row is never preferred; the currency defaults to USD.
struct CreateSupplierSku {
  Uuid product_id;
  Uuid supplier_id;
  std::string sku;
  std::optional<Decimal> unit_cost;
  std::optional<CurrencyCode> currency;
  std::optional<Decimal> min_order_qty;
  std::optional<std::int32_t> lead_time_days;
};

// Absent fields leave their column; nothing can be cleared to NULL.
struct UpdateSupplierSku {
  std::optional<std::string> sku;
  std::optional<Decimal> unit_cost;
  std::optional<CurrencyCode> currency;
  std::optional<Decimal> min_order_qty;
  std::optional<std::int32_t> lead_time_days;
  std::optional<bool> is_preferred;
};

struct SupplierSkuFilter {
  std::optional<std::uint32_t> limit;  // 500 by default, at most 1000
  std::optional<std::uint32_t> offset;
  std::optional<Uuid> supplier_id;
  std::optional<Uuid> product_id;
};

struct SupplierSkuBulkItem {
  Uuid product_id;
  std::string sku;
  std::optional<Decimal> unit_cost;  // absent writes NULL over a stored cost
};

class SupplierSkuRepository {
 public:
  virtual ~SupplierSkuRepository() = default;

  // An existing triple is a Conflict. Read back in the same unit.
  virtual Result<SupplierSku, CommerceError> create(CreateSupplierSku input) const = 0;
  virtual Result<std::optional<SupplierSku>, CommerceError> get(const Uuid& id) const = 0;
  // updated_at and the given fields only; NotFound for an unknown id (nothing
  // written). Marking one row preferred leaves the others' flags alone.
  virtual Result<SupplierSku, CommerceError> update(const Uuid& id, UpdateSupplierSku changes) const = 0;
  // Preferred rows first, then by code ascending.
  virtual Result<std::vector<SupplierSku>, CommerceError> list(SupplierSkuFilter filter) const = 0;
  // An unknown id succeeds.
  virtual Status<CommerceError> delete_sku(const Uuid& id) const = 0;
  // All or nothing, any number of items: a new triple is inserted (USD, not
  // preferred), an existing one gets the item's unit cost (NULL when it has
  // none) and a new updated_at and keeps everything else. Gives the number
  // of rows written, one per item.
  virtual Result<std::uint64_t, CommerceError> bulk_upsert(const Uuid& supplier_id,
                                                           std::vector<SupplierSkuBulkItem> items) const = 0;
};

class SqliteSupplierSkuRepository final : public SupplierSkuRepository {
 public:
  explicit SqliteSupplierSkuRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<SupplierSku, CommerceError> create(CreateSupplierSku input) const override;
  Result<std::optional<SupplierSku>, CommerceError> get(const Uuid& id) const override;
  Result<SupplierSku, CommerceError> update(const Uuid& id, UpdateSupplierSku changes) const override;
  Result<std::vector<SupplierSku>, CommerceError> list(SupplierSkuFilter filter) const override;
  Status<CommerceError> delete_sku(const Uuid& id) const override;
  Result<std::uint64_t, CommerceError> bulk_upsert(const Uuid& supplier_id,
                                                   std::vector<SupplierSkuBulkItem> items) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::procurement
