// The SQLite product repository and the pieces its operations share: the row
// mappers of products and product_variants, and the write steps that both a
// single operation and its atomic batch run on one connection. Internal to
// the product module.
#pragma once

#include <optional>
#include <string_view>

#include "engine/domains/catalog/products/repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::catalog {

class SqliteProductRepository final : public ProductRepository {
 public:
  explicit SqliteProductRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Product, CommerceError> create(const CreateProduct& input) const override;
  Result<std::optional<Product>, CommerceError> get(const Uuid& id) const override;
  Status<CommerceError> get_into(const Uuid& id, Product& out, bool& found) const override;
  Result<std::optional<Product>, CommerceError> get_by_slug(const std::string& slug) const override;
  Result<Product, CommerceError> update(const Uuid& id, const UpdateProduct& input) const override;
  Result<std::vector<Product>, CommerceError> list(const ProductFilter& filter) const override;
  Status<CommerceError> delete_product(const Uuid& id) const override;

  Result<ProductVariant, CommerceError> add_variant(const Uuid& product_id,
                                                    const CreateProductVariant& input) const override;
  Result<std::optional<ProductVariant>, CommerceError> get_variant(const Uuid& id) const override;
  Result<std::optional<ProductVariant>, CommerceError> get_variant_by_sku(
      const std::string& sku) const override;
  Result<ProductVariant, CommerceError> update_variant(const Uuid& id,
                                                       const CreateProductVariant& input) const override;
  Status<CommerceError> delete_variant(const Uuid& id) const override;
  Result<std::vector<ProductVariant>, CommerceError> get_variants(const Uuid& product_id) const override;

  Result<std::uint64_t, CommerceError> count(const ProductFilter& filter) const override;

  Result<BatchResult<Product>, CommerceError> create_batch(std::vector<CreateProduct> items) const override;
  Result<std::vector<Product>, CommerceError> create_batch_atomic(
      std::vector<CreateProduct> items) const override;
  Result<BatchResult<Product>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateProduct>> items) const override;
  Result<std::vector<Product>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateProduct>> items) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Product>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  // The price test of list and count: some active variant within the bounds.
  Result<bool, CommerceError> passes_price_bounds(const Uuid& product_id,
                                                  const ProductFilter& filter) const;

  storage::DbPool pool_;
};

namespace product_sql {


// Where the mappers' columns stand in a result, looked up by name once per
// statement (rows of "SELECT *" over products and product_variants).
struct ProductColumns {
  int attributes, seo, id, name, slug, description, status, product_type, created_at, updated_at;
};
struct VariantColumns {
  int options, id, product_id, sku, name, price, compare_at_price, cost, barcode, weight, weight_unit,
      is_default, is_active, created_at, updated_at;
};
Result<ProductColumns, storage::SqliteAccessError> product_columns(const storage::Statement& statement);
Result<VariantColumns, storage::SqliteAccessError> variant_columns(const storage::Statement& statement);

// A products row as a Product; failures are row conversion failures naming
// record "product".
Result<Product, storage::SqliteAccessError> map_product_row(const storage::Statement& row,
                                                           const ProductColumns& columns);
// map_product_row into `p`. When `known_id` is given and the row's id text
// is `known_id_text` (its canonical text), the id is `*known_id` unparsed.
Status<storage::SqliteAccessError> fill_product_row(const storage::Statement& row, const ProductColumns& columns,
                                                   Product& p, const Uuid* known_id,
                                                   std::string_view known_id_text);
// A product_variants row as a ProductVariant (record "product_variant").
Result<ProductVariant, storage::SqliteAccessError> map_product_variant_row(const storage::Statement& row,
                                                                          const VariantColumns& columns);

// The single-row reads name their columns, so that the mapper knows where
// each one stands without asking SQLite for the names on every read.
#define KESTRUNE_PRODUCT_COLUMNS \
  "SELECT id, name, slug, description, status, product_type, attributes, seo, created_at, updated_at FROM products"
#define KESTRUNE_VARIANT_COLUMNS                                                                              \
  "SELECT id, product_id, sku, name, price, compare_at_price, cost, barcode, weight, weight_unit, options, " \
  "is_default, is_active, created_at, updated_at FROM product_variants"
inline constexpr std::string_view kSelectById = KESTRUNE_PRODUCT_COLUMNS " WHERE id = ?";
inline constexpr std::string_view kSelectBySlug = KESTRUNE_PRODUCT_COLUMNS " WHERE slug = ?";
inline constexpr std::string_view kSelectVariantById = KESTRUNE_VARIANT_COLUMNS " WHERE id = ?";
inline constexpr std::string_view kSelectVariantBySku = KESTRUNE_VARIANT_COLUMNS " WHERE sku = ?";
#undef KESTRUNE_PRODUCT_COLUMNS
#undef KESTRUNE_VARIANT_COLUMNS
inline constexpr ProductColumns kNamedProductColumns{6, 7, 0, 1, 2, 3, 4, 5, 8, 9};
inline constexpr VariantColumns kNamedVariantColumns{10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14};

// Runs one of the single-row reads above with its parameter and maps the
// first row, if any.
Result<std::optional<Product>, storage::SqliteAccessError> query_one_product(
    storage::Connection& connection, std::string_view sql, std::string_view param);
// query_one_product into `out` (left empty when there is no row); when the
// parameter is the canonical text of an id, `param_id` may give that id.
// On failure `out` may hold a partly read product.
Status<storage::SqliteAccessError> read_one_product(storage::Connection& connection, std::string_view sql,
                                                   std::string_view param, const Uuid* param_id,
                                                   Product& out, bool& found);
Result<std::optional<ProductVariant>, storage::SqliteAccessError> query_one_variant(
    storage::Connection& connection, std::string_view sql, std::string_view param);

// Steps of create after the transaction has begun: the slug check, the
// product row and each variant (first one default) with its SKU check.
// Duplicates fail with the boxed DuplicateSlug / DuplicateSku.
Result<Product, storage::SqliteAccessError> insert_new_product(storage::Connection& connection,
                                                               const CreateProduct& input);
// Steps of update from the version read to the read-back, on `connection`
// (autocommit or inside the caller's transaction). Core failures are boxed.
Result<Product, storage::SqliteAccessError> apply_product_update(storage::Connection& connection,
                                                                 const Uuid& id,
                                                                 const UpdateProduct& input);

}  // namespace product_sql
}  // namespace kestrune::catalog
