// Creating a product with its variants in one transaction, and reading one
// product by id or slug.
#include "engine/domains/catalog/products/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace product_sql {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kCountSlug = "SELECT COUNT(*) FROM products WHERE slug = ?";
constexpr std::string_view kCountSku = "SELECT COUNT(*) FROM product_variants WHERE sku = ?";
constexpr std::string_view kInsertProduct =
    "INSERT INTO products (id, name, slug, description, status, product_type, attributes, seo, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// is_active is the constant 1 in the text, so fifteen columns take fourteen parameters, and the
// two timestamps bind to 13 and 14 although they are columns 14 and 15.
constexpr std::string_view kInsertVariant =
    "INSERT INTO product_variants (id, product_id, sku, name, price, compare_at_price, cost, "
    "barcode, weight, weight_unit, options, is_default, is_active, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)";

// Has to run inside the caller's write transaction. The SKU is counted first and inserted
// afterwards, and without the lock another writer could add the same SKU in between.
Status<SqliteAccessError> insert_variant(Connection& connection, const std::string& product_id,
                                         const CreateProductVariant& v, bool is_default,
                                         const std::string& now) {
  const std::string id = Uuid::new_v4().to_string();
  // Counts over all products and also sees variants inserted earlier in this transaction, so a SKU
  // repeated within one request or batch is caught too.
  KR_ASSIGN(std::int64_t taken, count_with_text_param(connection, kCountSku, v.sku));
  // boxed carries the domain error in the storage error type, which lets it pass through the
  // transaction helper.
  if (taken > 0) return boxed(CommerceError::duplicate_sku(v.sku));
  KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertVariant));
  // A variant without a name is stored under its SKU, because the row mapping reads name as a
  // required text.
  insert.bind_text(1, id)
      .bind_text(2, product_id)
      .bind_text(3, v.sku)
      .bind_text(4, v.name ? *v.name : v.sku)
      .bind_text(5, v.price.to_string());
  bind_optional_decimal(insert, 6, v.compare_at_price);
  bind_optional_decimal(insert, 7, v.cost);
  insert.bind_optional_text(8, v.barcode);
  bind_optional_decimal(insert, 9, v.weight);
  insert.bind_optional_text(10, v.weight_unit);
  // Missing options are stored as "[]" and not as NULL, since map_product_variant_row reads this
  // column as required text.
  insert.bind_text(11, v.options ? serialize_variant_options_json(*v.options) : "[]")
      .bind_int(12, is_default ? 1 : 0)
      .bind_text(13, now)
      .bind_text(14, now);
  KR_TRY(insert.execute());
  return Unit{};
}

}  // namespace

// Builds the product in memory, binds the columns from it and returns it without reading the row
// back, so any value changed for storage must be changed in p as well. The caller provides the
// transaction; a failure halfway relies on it to undo the rows already inserted.
Result<Product, SqliteAccessError> insert_new_product(Connection& connection,
                                                      const CreateProduct& input) {
  Product p;
  p.id = Uuid::new_v4();
  p.created_at = Instant::now();
  p.updated_at = p.created_at;
  p.name = input.name;
  // A slug given by the caller is stored as it stands; only a missing one is derived from the
  // name.
  p.slug = input.slug ? *input.slug : generate_product_slug(input.name);
  p.description = input.description.value_or("");
  p.status = ProductStatus::Draft;
  p.product_type = input.product_type.value_or(ProductType::Simple);
  if (input.attributes) p.attributes = *input.attributes;
  p.seo = input.seo;

  // Counting first allows an error that names the slug. The callers run this under "BEGIN
  // IMMEDIATE", which holds SQLite's write lock, so no other connection can insert the slug
  // between the count and the insert.
  KR_ASSIGN(std::int64_t taken, count_with_text_param(connection, kCountSlug, p.slug));
  if (taken > 0) return boxed(CommerceError::duplicate_slug(p.slug));

  const std::string id = p.id.to_string();
  // The product and its variants share this one text, so their created_at and updated_at are all
  // equal.
  const std::string now = p.created_at.to_rfc3339();
  {
    // The inner scope ends this statement's use before the variants are inserted.
    KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertProduct));
    insert.bind_text(1, id)
        .bind_text(2, p.name)
        .bind_text(3, p.slug)
        .bind_text(4, p.description)
        .bind_text(5, product_status_text(ProductStatus::Draft))
        .bind_text(6, product_type_text(p.product_type))
        .bind_text(7, serialize_product_attributes_json(p.attributes));
    // NULL stands for no SEO data, and parse_seo_metadata_json_sql reads it back as an empty
    // optional.
    if (p.seo) insert.bind_text(8, serialize_seo_metadata_json(*p.seo));
    else insert.bind_null(8);
    insert.bind_text(9, now).bind_text(10, now);
    KR_TRY(insert.execute());
  }
  if (input.variants) {
    for (std::size_t k = 0; k < input.variants->size(); ++k) {
      // The first variant of the request becomes the default, so the order of input.variants
      // matters. The first variant that fails ends the whole creation.
      KR_TRY(insert_variant(connection, id, (*input.variants)[k], k == 0, now));
    }
  }
  return p;
}

}  // namespace product_sql

std::unique_ptr<ProductRepository> make_sqlite_product_repository(storage::DbPool pool) {
  return std::make_unique<SqliteProductRepository>(std::move(pool));
}

Result<Product, CommerceError> SqliteProductRepository::create(const CreateProduct& input) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(*connection, [&](storage::Connection& c) {
    return product_sql::insert_new_product(c, input);
  }));
}

// Wraps get_into for callers that prefer an optional; an unknown id gives an empty optional and
// not an error.
Result<std::optional<Product>, CommerceError> SqliteProductRepository::get(const Uuid& id) const {
  Product product;
  bool found = false;
  KR_TRY(get_into(id, product, found));
  if (!found) return std::optional<Product>();
  return std::optional<Product>(std::move(product));
}

// Hands the id over both as text for the query and as a value, so a row whose id text matches
// needs no UUID parsing. When found is false, out holds no result.
Status<CommerceError> SqliteProductRepository::get_into(const Uuid& id, Product& out, bool& found) const {
  found = false;
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // Kept in a named local because read_one_product binds the text without copying it, so it must
  // live until that call returns.
  const Uuid::Text id_text = id.to_text();
  return mapped(product_sql::read_one_product(*connection, product_sql::kSelectById, id_text, &id, out, found));
}

Result<std::optional<Product>, CommerceError> SqliteProductRepository::get_by_slug(
    const std::string& slug) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The slug is looked up as given. It is not run through generate_product_slug, so "Blue Mug" is
  // not turned into "blue-mug" first.
  return mapped(product_sql::query_one_product(*connection, product_sql::kSelectBySlug, slug));
}

}  // namespace kestrune::catalog
