// Product rules that hold without storage: enumeration texts, validation of
// a new product, the slug rule and the SKU format check of new variants.
#include <unicode/utf8.h>

#include <set>

#include "engine/core/enum_table.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"
#include "engine/domains/catalog/products/model.hpp"

namespace kestrune::catalog {

namespace {

// These texts are stored in the database and read back by the row mapping, so changing one makes
// existing rows fail to read. The list query also names 'archived' literally.
constexpr std::string_view kStatusTexts[] = {"draft", "active", "archived"};
constexpr std::string_view kTypeTexts[] = {"simple", "variable", "bundle", "digital"};

// Read whole with ASCII case folded.
constexpr EnumTable<ProductStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<ProductType> kTypeTable{{.texts = kTypeTexts, .fold = TextFold::AsciiCase}};

// Counted in bytes after trimming. A SKU that passes is pure ASCII, so bytes and characters are
// the same there.
constexpr std::size_t kMaxVariantSkuLength = 100;

// Compares explicit ranges and so does not depend on the locale, as std::isalnum would.
bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string_view product_status_text(ProductStatus status) { return kStatusTable.text(status); }

std::string_view product_type_text(ProductType type) { return kTypeTable.text(type); }

std::optional<ProductStatus> parse_product_status(std::string_view text) { return kStatusTable.find(text); }

std::optional<ProductType> parse_product_type(std::string_view text) { return kTypeTable.find(text); }

// Lower-cases the name, keeps letters and digits of any script, and turns each run of other
// characters between kept ones into one hyphen. "  Blue & Green!" becomes "blue-green". A name
// without a letter or digit gives an empty slug, which CreateProduct::validate rejects.
std::string generate_product_slug(std::string_view name) {
  const std::string lowered = to_lower_full(name);
  std::string slug;
  slug.reserve(lowered.size());
  bool pending_hyphen = false;  // a separator run seen since the last kept char
  const auto* bytes = reinterpret_cast<const uint8_t*>(lowered.data());
  const int32_t length = static_cast<int32_t>(lowered.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // Moves i past one whole UTF-8 sequence and sets c negative when the bytes are ill-formed.
    // Such bytes then count as a separator and never reach the slug.
    U8_NEXT(bytes, i, length, c);
    const bool keep = c >= 0 && (c < 0x80 ? is_ascii_alnum(static_cast<char32_t>(c))
                                          : is_unicode_alphanumeric(static_cast<char32_t>(c)));
    if (!keep) {
      pending_hyphen = true;
      continue;
    }
    // The hyphen is written only when another kept character follows, so trailing separators
    // vanish. The check for an empty slug drops leading ones.
    if (pending_hyphen && !slug.empty()) slug += '-';
    pending_hyphen = false;
    // Copies the bytes from start to i, so a character of several bytes is kept whole.
    slug.append(lowered, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
  return slug;
}

// Checks the trimmed SKU and adds at most one issue instead of returning an error. " AB-1 "
// passes, as do 100 characters; a blank SKU, 101 characters or an inner space do not.
void validate_sku_format(std::string_view sku, std::vector<std::pair<std::string, std::string>>& issues) {
  const std::string_view trimmed = trim_unicode_whitespace(sku);
  bool valid = !trimmed.empty() && trimmed.size() <= kMaxVariantSkuLength;
  for (char c : trimmed) {
    if (!valid) break;
    valid = is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  }
  if (!valid) issues.emplace_back("sku", "must be a valid SKU (alphanumeric, hyphens, underscores)");
}

// Stops at the first problem, going from name to slug and then through the variants in request
// order.
Status<CommerceError> CreateProduct::validate() const {
  if (is_blank(name)) return Err(CommerceError::invalid_input("name", "cannot be empty"));
  // A name such as "!!!" is not blank but derives an empty slug, so the error then names slug and
  // not name.
  const std::string slug_to_check = slug ? *slug : generate_product_slug(name);
  if (is_blank(slug_to_check)) return Err(CommerceError::invalid_input("slug", "cannot be empty"));
  if (!variants) return Unit{};

  std::set<std::string, std::less<>> seen;
  for (const CreateProductVariant& variant : *variants) {
    FieldIssues issues;
    validate_sku_format(variant.sku, issues);
    if (variant.price.is_negative()) issues.emplace_back("price", "cannot be negative");
    if (variant.compare_at_price && variant.compare_at_price->is_negative())
      issues.emplace_back("compare_at_price", "cannot be negative");
    if (variant.cost && variant.cost->is_negative()) issues.emplace_back("cost", "cannot be negative");
    if (variant.weight && variant.weight->is_negative())
      issues.emplace_back("weight", "cannot be negative");
    KR_TRY(first_invalid_input_error(std::move(issues)));
    // Compares trimmed SKUs with case kept: "A1" and " A1 " collide, "A1" and "a1" do not.
    if (!seen.emplace(trim_unicode_whitespace(variant.sku)).second)
      return Err(CommerceError::validation_error("duplicate product variant SKU: " + variant.sku));
  }
  return Unit{};
}

}  // namespace kestrune::catalog
