// The variant operations: add, read by id or SKU, overwrite under the
// version, deactivate, and list a product's active variants. Each statement
// runs alone in autocommit mode; the UNIQUE SKU and the version clause guard
// against concurrent writers.
#include "engine/core/validators.hpp"
#include "engine/domains/catalog/products/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// Stores and reads product variants, with one pooled connection per operation. The multi-step
// operations run their statements in a local lambda that fails with access-layer errors, which
// mapped then turns into core errors in one place. Adding returns the record built in memory,
// while overwriting reads the stored row back. Deactivated variants stay in the table: the listing
// leaves them out, but the reads by id or SKU have no such filter.
constexpr std::string_view kCountSku = "SELECT COUNT(*) FROM product_variants WHERE sku = ?";
// Fifteen columns but fourteen placeholders: is_active is the literal 1, so created_at and
// updated_at are parameters 13 and 14.
constexpr std::string_view kInsertVariant =
    "INSERT INTO product_variants (id, product_id, sku, name, price, compare_at_price, cost, "
    "barcode, weight, weight_unit, options, is_default, is_active, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";
// Unlike the partial product update, this replaces each listed column, so an optional value
// missing from the input becomes NULL. The columns sku, is_default and is_active are not in the
// list and keep their stored values.
constexpr std::string_view kUpdateVariant =
    "UPDATE product_variants SET name = ?, price = ?, compare_at_price = ?, cost = ?, barcode = ?, "
    "weight = ?, weight_unit = ?, options = ?, updated_at = ?, version = version + 1 "
    "WHERE id = ? AND version = ?";
// is_default is stored as 1 or 0, so DESC puts a default variant first and the rest follow by SKU:
// with B as default, A, B and C come out as B, A, C.
constexpr std::string_view kSelectActiveVariants =
    "SELECT * FROM product_variants WHERE product_id = ? AND is_active = 1 "
    "ORDER BY is_default DESC, sku";

// Absent options count as an empty list, so insert and update both serialize a list and never bind
// NULL for this column.
std::vector<VariantOption> options_of(const CreateProductVariant& input) {
  return input.options ? *input.options : std::vector<VariantOption>();
}

}  // namespace

Result<ProductVariant, CommerceError> SqliteProductRepository::add_variant(
    const Uuid& product_id, const CreateProductVariant& input) const {
  // Checked before a connection is taken, so a rejected SKU costs no pool slot and no query.
  KR_TRY(validate_sku(input.sku));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  ProductVariant v;
  v.id = Uuid::new_v4();
  v.created_at = Instant::now();
  // One clock reading serves both timestamps, and the insert binds its text twice, so a new row
  // has equal created_at and updated_at.
  v.updated_at = v.created_at;
  v.product_id = product_id;
  v.sku = input.sku;
  v.name = input.name ? *input.name : input.sku;
  v.price = input.price;
  v.compare_at_price = input.compare_at_price;
  v.cost = input.cost;
  v.barcode = input.barcode;
  v.weight = input.weight;
  v.weight_unit = input.weight_unit;
  v.options = options_of(input);
  v.is_default = input.is_default.value_or(false);
  // Must agree with the literal 1 in kInsertVariant, because this record is returned without
  // reading the row back.
  v.is_active = true;

  auto run = [&]() -> Status<SqliteAccessError> {
    // The count has no is_active condition, so the SKU of a deactivated variant is still taken.
    KR_ASSIGN(std::int64_t taken, count_with_text_param(*connection, kCountSku, v.sku));
    if (taken > 0) return boxed(CommerceError::duplicate_sku(v.sku));
    const std::string now = v.created_at.to_rfc3339();
    KR_ASSIGN(Statement insert, connection->prepare_cached(kInsertVariant));
    insert.bind_text(1, v.id.to_string())
        .bind_text(2, product_id.to_string())
        .bind_text(3, v.sku)
        .bind_text(4, v.name)
        .bind_text(5, v.price.to_string());
    bind_optional_decimal(insert, 6, v.compare_at_price);
    bind_optional_decimal(insert, 7, v.cost);
    insert.bind_optional_text(8, v.barcode);
    bind_optional_decimal(insert, 9, v.weight);
    insert.bind_optional_text(10, v.weight_unit);
    insert.bind_text(11, serialize_variant_options_json(v.options))
        .bind_int(12, v.is_default ? 1 : 0)
        .bind_text(13, now)
        .bind_text(14, now);
    KR_TRY(insert.execute());
    return Unit{};
  };
  // A failed check or insert returns here, so the caller gets the record only once its row is
  // stored.
  KR_TRY(mapped(run()));
  return v;
}

Result<std::optional<ProductVariant>, CommerceError> SqliteProductRepository::get_variant(
    const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(product_sql::query_one_variant(*connection, product_sql::kSelectVariantById, id.to_string()));
}

Result<std::optional<ProductVariant>, CommerceError> SqliteProductRepository::get_variant_by_sku(
    const std::string& sku) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The SKU is matched as given, without the validation that add_variant applies.
  return mapped(product_sql::query_one_variant(*connection, product_sql::kSelectVariantBySku, sku));
}

Result<ProductVariant, CommerceError> SqliteProductRepository::update_variant(
    const Uuid& id, const CreateProductVariant& input) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  const std::string now = Instant::now().to_rfc3339();
  const std::string id_text = id.to_string();
  auto run = [&]() -> Result<ProductVariant, SqliteAccessError> {
    std::int32_t version = 0;
    {
      KR_ASSIGN(Statement select,
                connection->prepare_cached("SELECT version FROM product_variants WHERE id = ?"));
      select.bind_text(1, id_text);
      KR_ASSIGN(bool found, select.step());
      if (!found) return boxed(CommerceError::product_variant_not_found(id_text));
      KR_ASSIGN(version, select.get_i32(0));
    }
    {
      KR_ASSIGN(Statement update, connection->prepare_cached(kUpdateVariant));
      // An omitted name does not keep the stored one; it is replaced by the input's SKU, the same
      // fallback as in add_variant.
      update.bind_text(1, input.name ? *input.name : input.sku).bind_text(2, input.price.to_string());
      bind_optional_decimal(update, 3, input.compare_at_price);
      bind_optional_decimal(update, 4, input.cost);
      update.bind_optional_text(5, input.barcode);
      bind_optional_decimal(update, 6, input.weight);
      update.bind_optional_text(7, input.weight_unit)
          .bind_text(8, serialize_variant_options_json(options_of(input)))
          .bind_text(9, now)
          .bind_text(10, id_text)
          .bind_int(11, version);
      KR_ASSIGN(std::int64_t changed, update.execute());
      // The row existed a moment ago, so no match means another writer came first. For example,
      // version 3 was read here, the other write made it 4, and "version = 3" finds nothing.
      if (changed == 0) return boxed(CommerceError::version_conflict("product_variant", id_text, version));
    }
    KR_ASSIGN(std::optional<ProductVariant> stored,
              product_sql::query_one_variant(*connection, product_sql::kSelectVariantById, id_text));
    // No transaction spans the statements, so the row can disappear between the update and this
    // read.
    if (!stored) return boxed(CommerceError::product_variant_not_found(id_text));
    return std::move(*stored);
  };
  return mapped(run());
}

Status<CommerceError> SqliteProductRepository::delete_variant(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Status<SqliteAccessError> {
    KR_ASSIGN(Statement deactivate,
              connection->prepare_cached(
                  "UPDATE product_variants SET is_active = 0, updated_at = ? WHERE id = ?"));
    deactivate.bind_text(1, Instant::now().to_rfc3339()).bind_text(2, id.to_string());
    // The changed-row count is not looked at: an unknown id succeeds, and repeating the call on an
    // inactive variant just renews updated_at.
    KR_TRY(deactivate.execute());
    return Unit{};
  };
  return mapped(run());
}

Result<std::vector<ProductVariant>, CommerceError> SqliteProductRepository::get_variants(
    const Uuid& product_id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Result<std::vector<ProductVariant>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(kSelectActiveVariants));
    select.bind_text(1, product_id.to_string());
    std::vector<ProductVariant> out;
    // "SELECT *" leaves the column order to the table, so positions are found by name, once before
    // the loop, and reused for each row.
    KR_ASSIGN(const product_sql::VariantColumns columns, product_sql::variant_columns(select));
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      // One row that cannot be converted fails the whole call, and the variants gathered so far
      // are discarded.
      KR_ASSIGN(ProductVariant v, product_sql::map_product_variant_row(select, columns));
      out.push_back(std::move(v));
    }
    // An unknown product and one without active variants both give an empty list.
    return out;
  };
  return mapped(run());
}

}  // namespace kestrune::catalog
