// Records and rules of the product module: the new-product request with its
// variants, the stored product and variant records, the small records kept as
// JSON inside them (attributes, SEO data, variant options), the two
// enumerations, the partial update and the list filter, plus the validation of
// a new product, the slug rule and the JSON text of the three JSON columns.
//
// These rules hold independently of storage; the repository (repository.hpp)
// stores what they accept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::catalog {

// ---- Enumerations (text forms in declaration order) ----

enum class ProductStatus : std::uint8_t { Draft, Active, Archived };
enum class ProductType : std::uint8_t { Simple, Variable, Bundle, Digital };

// "draft", "active", "archived".
std::string_view product_status_text(ProductStatus status);
// "simple", "variable", "bundle", "digital".
std::string_view product_type_text(ProductType type);
// The value whose text form equals `text` ignoring ASCII case; nothing else
// is folded or trimmed.
std::optional<ProductStatus> parse_product_status(std::string_view text);
std::optional<ProductType> parse_product_type(std::string_view text);

// Full type paths named by the row-parse messages.
inline constexpr std::string_view kProductStatusTypePath =
    "kestrune_core::models::product::ProductStatus";
inline constexpr std::string_view kProductTypeTypePath =
    "kestrune_core::models::product::ProductType";

// ---- Records kept as JSON inside a product or variant ----

struct ProductAttribute {
  std::string name;
  std::string value;
  std::optional<std::string> group;
  bool is_visible = false;
  bool is_variation = false;
  bool operator==(const ProductAttribute&) const = default;
};

struct SeoMetadata {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<std::string> keywords;
  bool operator==(const SeoMetadata&) const = default;
};

struct VariantOption {
  std::string name;
  std::string value;
  bool operator==(const VariantOption&) const = default;
};

// ---- Requests ----

// A variant to create, or the new content of a variant (update_variant).
struct CreateProductVariant {
  std::string sku;
  std::optional<std::string> name;
  Decimal price;
  std::optional<Decimal> compare_at_price;
  std::optional<Decimal> cost;
  std::optional<std::string> barcode;
  std::optional<Decimal> weight;
  std::optional<std::string> weight_unit;
  std::optional<std::vector<VariantOption>> options;
  std::optional<bool> is_default;
};

// A new product. Absent fields keep their absence here; storage applies the
// defaults (derived slug, empty description, simple, no attributes, no SEO,
// no variants).
struct CreateProduct {
  std::string name;
  std::optional<std::string> slug;
  std::optional<std::string> description;
  std::optional<ProductType> product_type;
  std::optional<std::vector<ProductAttribute>> attributes;
  std::optional<SeoMetadata> seo;
  std::optional<std::vector<CreateProductVariant>> variants;

  // Name, slug (given or derived) and each variant's SKU, amounts and SKU
  // uniqueness after trimming, in that order; the first failure decides:
  // InvalidInput(name|slug, "cannot be empty"), InvalidInput of the first
  // variant issue, or ValidationError "duplicate product variant SKU: <sku>".
  // The request is not changed.
  Status<CommerceError> validate() const;
};

// A partial update: present fields replace their columns, absent ones stay.
struct UpdateProduct {
  std::optional<std::string> name;
  std::optional<std::string> slug;
  std::optional<std::string> description;
  std::optional<ProductStatus> status;
  std::optional<std::vector<ProductAttribute>> attributes;
  std::optional<SeoMetadata> seo;
};

// ---- Stored records ----

// A stored product; carries neither its variants nor its version.
struct Product {
  Uuid id;
  std::string name;
  std::string slug;
  std::string description;
  ProductStatus status = ProductStatus::Draft;
  ProductType product_type = ProductType::Simple;
  std::vector<ProductAttribute> attributes;
  std::optional<SeoMetadata> seo;
  Instant created_at;
  Instant updated_at;
  bool operator==(const Product&) const = default;
};

struct ProductVariant {
  Uuid id;
  Uuid product_id;
  std::string sku;
  std::string name;
  Decimal price;
  std::optional<Decimal> compare_at_price;
  std::optional<Decimal> cost;
  std::optional<std::string> barcode;
  std::optional<Decimal> weight;
  std::optional<std::string> weight_unit;
  std::vector<VariantOption> options;
  bool is_default = false;
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

// ---- List filter ----

// The (name, id) of the last product of the previous page; id as stored text.
struct ProductCursor {
  std::string name;
  std::string id;
};

struct ProductFilter {
  std::optional<ProductStatus> status;  // absent: archived products are left out
  std::optional<ProductType> product_type;
  std::optional<std::string> search;    // LIKE over name and description
  std::optional<std::string> category;  // an attribute named, or grouped as, category
  std::optional<bool> in_stock;
  std::optional<Decimal> min_price;     // some active variant costs at least this
  std::optional<Decimal> max_price;     // ... and at most this (the same variant)
  std::optional<ProductCursor> cursor;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;

  bool has_price_bound() const { return min_price.has_value() || max_price.has_value(); }
};

// ---- Rules ----

// Lower-cases the name (full Unicode mapping), turns every character that is
// not alphanumeric into "-" (ASCII letters and digits, and non-ASCII
// Alphabetic or numeric characters, stay) and joins the non-empty pieces
// between hyphens with single hyphens. May be empty.
std::string generate_product_slug(std::string_view name);

// Adds the issue ("sku", "must be a valid SKU (alphanumeric, hyphens,
// underscores)") unless the SKU, trimmed of White_Space, has 1 to 100
// characters, each an ASCII letter or digit, "-" or "_". Belongs to the
// inventory area's SKU rules; the catalog is its first user.
void validate_sku_format(std::string_view sku, std::vector<std::pair<std::string, std::string>>& issues);

// ---- JSON forms of the columns ----

// Compact JSON with members in declared order and absent optionals as null.
std::string serialize_product_attributes_json(const std::vector<ProductAttribute>& attributes);
std::string serialize_seo_metadata_json(const SeoMetadata& seo);
std::string serialize_variant_options_json(const std::vector<VariantOption>& options);

// Readers of those forms: objects with members in any order (unknown members
// skipped, repeated members refused, optional members null or missing), or
// arrays of the field values in declared order; nothing may follow.
Result<std::vector<ProductAttribute>, json::JsonError> read_product_attributes_json(std::string_view text);
Result<SeoMetadata, json::JsonError> read_seo_metadata_json(std::string_view text);
Result<std::vector<VariantOption>, json::JsonError> read_variant_options_json(std::string_view text);

// The same records read one at a time from a value of a larger document
// (a governed command's payload, a stored receipt).
Status<json::JsonError> decode_product_attribute(const json::Decoder& dec, const json::Value& v,
                                                 ProductAttribute& out);
Status<json::JsonError> decode_seo_metadata(const json::Decoder& dec, const json::Value& v, SeoMetadata& out);
Status<json::JsonError> decode_variant_option(const json::Decoder& dec, const json::Value& v, VariantOption& out);

}  // namespace kestrune::catalog
