// Row mapping of products and product_variants: column by column, by name,
// stopping at the first value that does not read. Every failure is a row
// conversion failure naming the record ("product" or "product_variant") and
// the column, which users see after "Database error: Conversion error from
// type Text at index: 0, ".
#include "engine/domains/catalog/products/sqlite_repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/row_parse_json.hpp"

namespace kestrune::catalog::product_sql {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kProduct = "product";
constexpr std::string_view kVariant = "product_variant";

// The raw column text goes into the message together with the reader's own error text, so the JSON
// columns of both records fail with the same wording.
SqliteAccessError json_failure(std::string_view entity, std::string_view column,
                               std::string_view value, const json::JsonError& error) {
  return storage::row_parse_failure(
      storage::json_row_parse_message(value, entity, column, error.message()));
}

// A text that parse_product_status does not find fails the row instead of falling back to a
// default. Case is folded for ASCII, so a stored "Active" still reads as the status written
// "active", while "deleted" is a failure.
Result<ProductStatus, SqliteAccessError> parse_product_status_sql(std::string_view text) {
  if (auto s = parse_product_status(text)) return *s;
  return Err(storage::no_matching_variant(kProductStatusTypePath, kProduct, "status", text));
}

// Works like the status parser: the lookup folds ASCII case, and a text outside the type table
// ends the mapping with a failure that quotes it.
Result<ProductType, SqliteAccessError> parse_product_type_sql(std::string_view text) {
  if (auto t = parse_product_type(text)) return *t;
  return Err(storage::no_matching_variant(kProductTypeTypePath, kProduct, "product_type", text));
}

Result<std::vector<ProductAttribute>, SqliteAccessError> parse_product_attributes_json_sql(
    std::string_view text) {
  // Most products carry no attributes; the empty list needs no JSON reader.
  if (text == "[]") return std::vector<ProductAttribute>();
  // The shortcut above compares exact bytes, so an empty list written differently, such as "[ ]",
  // is still read here.
  auto read = read_product_attributes_json(text);
  if (!read.ok()) return Err(json_failure(kProduct, "attributes", text, read.error()));
  return std::move(read).value();
}

// SQL NULL and an empty text both read as no SEO data. Any other text has to be readable JSON, or
// the whole row fails.
Result<std::optional<SeoMetadata>, SqliteAccessError> parse_seo_metadata_json_sql(
    const std::optional<std::string_view>& text) {
  if (!text || text->empty()) return std::optional<SeoMetadata>();
  auto read = read_seo_metadata_json(*text);
  if (!read.ok()) return Err(json_failure(kProduct, "seo", *text, read.error()));
  return std::optional<SeoMetadata>(std::move(read).value());
}

Result<std::vector<VariantOption>, SqliteAccessError> parse_variant_options_json_sql(
    std::string_view text) {
  // There is no case for an empty text here: it goes to the reader like any other value.
  // insert_variant stores "[]" for a variant without options, so the column holds JSON even then.
  auto read = read_variant_options_json(text);
  if (!read.ok()) return Err(json_failure(kVariant, "options", text, read.error()));
  return std::move(read).value();
}

}  // namespace

// Looks the positions up by name once per statement, so that a row loop can reuse them for each
// row. The result fits only a statement with the same column layout. get_batch and list call this
// before their first step.
Result<ProductColumns, SqliteAccessError> product_columns(const Statement& statement) {
  ProductColumns c;  // asked in table order, the order "SELECT *" gives
  // A failed lookup returns from here, before a row has been touched, so the mappers can use the
  // positions without checking them again.
  KR_TRY(storage::resolve_columns(statement, {{"id", &c.id},
                                     {"name", &c.name},
                                     {"slug", &c.slug},
                                     {"description", &c.description},
                                     {"status", &c.status},
                                     {"product_type", &c.product_type},
                                     {"attributes", &c.attributes},
                                     {"seo", &c.seo},
                                     {"created_at", &c.created_at},
                                     {"updated_at", &c.updated_at}}));
  return c;
}

// The variant counterpart of product_columns. The positions belong to the layout of the statement
// passed in and must not be reused for a query that selects its columns in another order.
Result<VariantColumns, SqliteAccessError> variant_columns(const Statement& statement) {
  VariantColumns c;  // asked in table order
  KR_TRY(storage::resolve_columns(statement, {{"id", &c.id},
                                     {"product_id", &c.product_id},
                                     {"sku", &c.sku},
                                     {"name", &c.name},
                                     {"price", &c.price},
                                     {"compare_at_price", &c.compare_at_price},
                                     {"cost", &c.cost},
                                     {"barcode", &c.barcode},
                                     {"weight", &c.weight},
                                     {"weight_unit", &c.weight_unit},
                                     {"options", &c.options},
                                     {"is_default", &c.is_default},
                                     {"is_active", &c.is_active},
                                     {"created_at", &c.created_at},
                                     {"updated_at", &c.updated_at}}));
  return c;
}

// Fills p in place, one field at a time, so after a failure p holds a mix of new and old values
// and must not be used. known_id may be null, in which case the id is always parsed. When it is
// set, known_id_text must be the text of that same id, because a match copies the id without
// parsing it.
Status<SqliteAccessError> fill_product_row(const Statement& row, const ProductColumns& c, Product& p,
                                           const Uuid* known_id, std::string_view known_id_text) {
  // The texts of attributes, seo and id are fetched before the other columns, but the JSON is
  // parsed further down. A value that cannot be fetched as text here is therefore reported before
  // a bad id, while malformed JSON is reported after a bad status or type. The views point into
  // the current row, so the statement must not step before they have been parsed.
  KR_ASSIGN(std::string_view attributes_text, row.get_text_view(c.attributes));
  KR_ASSIGN(std::optional<std::string_view> seo_text, row.get_optional_text_view(c.seo));
  KR_ASSIGN(std::string_view id_text, row.get_text_view(c.id));
  // The same text as the id the caller looked up reads as that id.
  if (known_id != nullptr && id_text == known_id_text) {
    p.id = *known_id;
  } else {
    KR_ASSIGN(p.id, storage::parse_uuid_sql(id_text, kProduct, "id"));
  }
  KR_ASSIGN(p.name, row.get_text(c.name));
  KR_ASSIGN(p.slug, row.get_text(c.slug));
  KR_ASSIGN(p.description, row.get_text(c.description));
  KR_ASSIGN(std::string_view status_text, row.get_text_view(c.status));
  KR_ASSIGN(p.status, parse_product_status_sql(status_text));
  KR_ASSIGN(std::string_view type_text, row.get_text_view(c.product_type));
  KR_ASSIGN(p.product_type, parse_product_type_sql(type_text));
  KR_ASSIGN(p.attributes, parse_product_attributes_json_sql(attributes_text));
  KR_ASSIGN(p.seo, parse_seo_metadata_json_sql(seo_text));
  KR_ASSIGN(std::string_view created_text, row.get_text_view(c.created_at));
  KR_ASSIGN(p.created_at, storage::parse_stored_instant(created_text, kProduct, "created_at"));
  KR_ASSIGN(std::string_view updated_text, row.get_text_view(c.updated_at));
  KR_ASSIGN(p.updated_at, storage::parse_stored_instant(updated_text, kProduct, "updated_at"));
  return Unit{};
}

// Passes no known id, so every row's id is parsed. The product is local, so a row that fails
// halfway is dropped and the caller sees only the failure.
Result<Product, SqliteAccessError> map_product_row(const Statement& row, const ProductColumns& c) {
  Product p;
  KR_TRY(fill_product_row(row, c, p, nullptr, {}));
  return p;
}

Result<ProductVariant, SqliteAccessError> map_product_variant_row(const Statement& row, const VariantColumns& c) {
  // Fetched first but parsed only after weight_unit, so malformed options are reported only when
  // the ids, prices and weight before them have been read.
  KR_ASSIGN(std::string_view options_text, row.get_text_view(c.options));
  ProductVariant v;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(c.id));
  KR_ASSIGN(v.id, storage::parse_uuid_sql(id_text, kVariant, "id"));
  KR_ASSIGN(std::string_view product_id_text, row.get_text_view(c.product_id));
  KR_ASSIGN(v.product_id, storage::parse_uuid_sql(product_id_text, kVariant, "product_id"));
  KR_ASSIGN(v.sku, row.get_text(c.sku));
  KR_ASSIGN(v.name, row.get_text(c.name));
  // Prices are stored as decimal text, as insert_variant writes them, and are parsed from that
  // text, so no binary floating point value comes in between to round them.
  KR_ASSIGN(std::string_view price_text, row.get_text_view(c.price));
  KR_ASSIGN(v.price, storage::parse_decimal_sql(price_text, kVariant, "price"));
  // These columns may hold no value: insert_variant binds compare_at_price, cost and weight as
  // optional decimals, whereas price has to be present.
  KR_ASSIGN(v.compare_at_price, storage::optional_decimal_at(row, c.compare_at_price, kVariant, "compare_at_price"));
  KR_ASSIGN(v.cost, storage::optional_decimal_at(row, c.cost, kVariant, "cost"));
  KR_ASSIGN(v.barcode, row.get_optional_text(c.barcode));
  KR_ASSIGN(v.weight, storage::optional_decimal_at(row, c.weight, kVariant, "weight"));
  KR_ASSIGN(v.weight_unit, row.get_optional_text(c.weight_unit));
  KR_ASSIGN(v.options, parse_variant_options_json_sql(options_text));
  KR_ASSIGN(std::int64_t is_default, row.get_i64(c.is_default));
  KR_ASSIGN(std::int64_t is_active, row.get_i64(c.is_active));
  // Any non-zero integer counts as true. The insert writes 1 or 0 for is_default and a constant 1
  // for is_active.
  v.is_default = is_default != 0;
  v.is_active = is_active != 0;
  KR_ASSIGN(std::string_view created_text, row.get_text_view(c.created_at));
  KR_ASSIGN(v.created_at, storage::parse_stored_instant(created_text, kVariant, "created_at"));
  KR_ASSIGN(std::string_view updated_text, row.get_text_view(c.updated_at));
  KR_ASSIGN(v.updated_at, storage::parse_stored_instant(updated_text, kVariant, "updated_at"));
  return v;
}

// Turns the out-parameter form into an optional: no row gives an empty optional, and a row that
// does not read gives an error. It passes no known id because param need not be an id; get_by_slug
// passes a slug.
Result<std::optional<Product>, SqliteAccessError> query_one_product(storage::Connection& connection,
                                                                    std::string_view sql,
                                                                    std::string_view param) {
  Product product;
  bool found = false;
  KR_TRY(read_one_product(connection, sql, param, nullptr, product, found));
  if (!found) return std::optional<Product>();
  return std::optional<Product>(std::move(product));
}

// Reads at most one row into out. A caller that passes param_id must pass its text as param, since
// fill_product_row relies on the two being the same id. Use out only when the call succeeds and
// found is true.
Status<SqliteAccessError> read_one_product(storage::Connection& connection, std::string_view sql,
                                           std::string_view param, const Uuid* param_id, Product& out,
                                           bool& found) {
  // Cleared before anything can fail, and set only after the whole row has been mapped, so neither
  // a missing row nor a failed one leaves it true.
  found = false;
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  statement.bind_text_borrowed(1, param);  // param outlives the statement
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return Unit{};
  // The positions are fixed here and not looked up by name, so sql has to select its columns in
  // the layout that kNamedProductColumns describes. With another column order, fields would be
  // read from the wrong columns.
  KR_TRY(fill_product_row(statement, kNamedProductColumns, out, param_id, param));
  found = true;
  return Unit{};
}

// Does for variants what read_one_product does for products, with the same demand on sql: its
// columns must lie where kNamedVariantColumns expects them. Only the first row is read, and no row
// is an empty optional, not an error.
Result<std::optional<ProductVariant>, SqliteAccessError> query_one_variant(
    storage::Connection& connection, std::string_view sql, std::string_view param) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  statement.bind_text_borrowed(1, param);  // param outlives the statement
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return std::optional<ProductVariant>();
  KR_ASSIGN(ProductVariant v, map_product_variant_row(statement, kNamedVariantColumns));
  return std::optional<ProductVariant>(std::move(v));
}

}  // namespace kestrune::catalog::product_sql
