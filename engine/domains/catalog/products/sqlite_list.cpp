// Product list and count. Every condition SQL can express (status, type,
// text search, category, stock) goes into the WHERE clause; price bounds
// cannot, because prices live on the variants, so with a bound the candidate
// products are read unpaged and kept when one active variant lies within the
// bounds, and paging happens afterwards in memory.
#include <algorithm>
#include <vector>

#include "engine/domains/catalog/products/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/json1_probe.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Looks at each element of the attributes array and accepts one whose name or group is 'category'
// and whose value equals the parameter. Both tests apply to the same element, so a matching value
// under another attribute does not count.
constexpr std::string_view kCategoryJsonClause =
    "EXISTS (SELECT 1 FROM json_each(attributes) attr WHERE "
    "(json_extract(attr.value, '$.name') = 'category' OR json_extract(attr.value, '$.group') = "
    "'category') AND json_extract(attr.value, '$.value') = ?)";
constexpr std::string_view kCategoryLikeClause = "(attributes LIKE ? OR attributes LIKE ?)";
// Starts with a space because it is appended directly after EXISTS or NOT EXISTS. The cast forces
// a numeric comparison: a quantity held as the text "0.00" would otherwise compare as greater than
// 0. One active variant with one positive balance is enough.
constexpr std::string_view kStockSubquery =
    " (SELECT 1 FROM product_variants pv_stock JOIN inventory_items ii ON ii.sku = pv_stock.sku "
    "JOIN inventory_balances ib ON ib.item_id = ii.id WHERE pv_stock.product_id = products.id AND "
    "pv_stock.is_active = 1 AND CAST(ib.quantity_available AS REAL) > 0)";

// Appends the filter's WHERE conditions in their fixed order and collects
// their parameters in the same order.
void append_filter_clauses(storage::StatementBuilder& q, const ProductFilter& filter, bool json_functions) {
  // Without a status filter, archived products are hidden. They appear only when the filter asks
  // for that status.
  if (filter.status) {
    q.equal("status", std::string(product_status_text(*filter.status)));
  } else {
    q.where("status != 'archived'");
  }
  if (filter.product_type) q.equal("product_type", std::string(product_type_text(*filter.product_type)));
  if (filter.search) {
    // Escaping makes % and _ in the search text match themselves, so "50%" finds that text and not
    // everything starting with 50. The ESCAPE clause below has to name the same character that
    // escape_like_pattern uses.
    const std::string pattern = "%" + storage::escape_like_pattern(*filter.search) + "%";
    q.where("(name LIKE ? ESCAPE '\\' OR description LIKE ? ESCAPE '\\')", {pattern, pattern});
  }
  if (filter.category) {
    if (json_functions) {
      q.where(kCategoryJsonClause, {*filter.category});
    } else {
      // Fragments exactly as the attribute writer lays the members out.
      q.where(kCategoryLikeClause, {"%\"name\":\"category\",\"value\":\"" + *filter.category + "\"%",
                                    "%\"value\":\"" + *filter.category + "\",\"group\":\"category\"%"});
    }
  }
  // An unset filter adds no condition. False asks for products without available stock, which
  // includes those that have no inventory rows at all.
  if (filter.in_stock) q.where(*filter.in_stock ? "EXISTS" : "NOT EXISTS").append(kStockSubquery);
}

// The values are bound and not written into the SQL, so filters of the same shape share one cached
// statement. Parameters must have been collected in the order of their placeholders.
Result<Statement, SqliteAccessError> prepare_with(Connection& connection, const storage::StatementBuilder& q) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(q.sql()));
  storage::bind_params(statement, q.params());
  return statement;
}

}  // namespace

// Both bounds are inclusive and must be met by the same active variant. With bounds 10 and 20,
// variants at 5 and 25 do not pass, while one at 20 does. A product without active variants never
// passes.
Result<bool, CommerceError> SqliteProductRepository::passes_price_bounds(
    const Uuid& product_id, const ProductFilter& filter) const {
  KR_ASSIGN(std::vector<ProductVariant> variants, get_variants(product_id));
  for (const ProductVariant& v : variants) {
    if (!v.is_active) continue;
    if (filter.min_price && v.price < *filter.min_price) continue;
    if (filter.max_price && v.price > *filter.max_price) continue;
    return true;
  }
  return false;
}

Result<std::vector<Product>, CommerceError> SqliteProductRepository::list(const ProductFilter& filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  const bool price_bound = filter.has_price_bound();

  // The condition 1=1 is always true and gives every optional condition something to follow,
  // whichever of them are present.
  storage::StatementBuilder q("SELECT * FROM products WHERE 1=1");
  append_filter_clauses(q, filter, storage::probe_json1_support(*connection));
  if (filter.cursor) {
    // Continues after the last product seen: later names, or the same name with a greater id. This
    // works only while it agrees with the ORDER BY below, where id separates products of equal
    // name.
    q.where("(name > ? OR (name = ? AND id > ?))", {filter.cursor->name, filter.cursor->name, filter.cursor->id});
  }
  q.append(" ORDER BY name ASC, id ASC");
  // With a price bound, a LIMIT in SQL would count products that are dropped later and return
  // short pages. Here a cursor replaces the offset, since it already marks where the page starts.
  if (!price_bound) q.page(filter.limit, filter.cursor ? std::nullopt : filter.offset);

  auto read = [&]() -> Result<std::vector<Product>, SqliteAccessError> {
    KR_ASSIGN(Statement select, prepare_with(*connection, q));
    std::vector<Product> out;
    // The reserve is capped at kMaxPageSize, so a huge limit does not allocate memory for rows
    // that may not exist.
    if (!price_bound) out.reserve(filter.limit ? std::min(*filter.limit, storage::kMaxPageSize) : storage::kDefaultPageSize);
    KR_ASSIGN(const product_sql::ProductColumns columns, product_sql::product_columns(select));
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(Product p, product_sql::map_product_row(select, columns));
      out.push_back(std::move(p));
    }
    return out;
  };
  KR_ASSIGN(std::vector<Product> products, mapped(read()));
  if (!price_bound) return products;

  std::vector<Product> kept;
  for (Product& p : products) {
    // Reads the variants once per candidate, so the cost of a price bound grows with the number of
    // products the other conditions let through, not with the page size.
    KR_ASSIGN(bool passes, passes_price_bounds(p.id, filter));
    if (passes) kept.push_back(std::move(p));
  }
  // Clamped to the number kept, so an offset past the end empties the list instead of moving the
  // iterator beyond it. With 7 kept, offset 2 and limit 3, two are erased and the remaining 5 are
  // cut to 3.
  const std::size_t skip = filter.offset ? std::min<std::size_t>(*filter.offset, kept.size()) : 0;
  kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(skip));
  if (filter.limit && kept.size() > *filter.limit) kept.resize(*filter.limit);
  return kept;
}

// Ignores cursor, limit and offset, so it gives the total over all pages. It shares
// append_filter_clauses and passes_price_bounds with list, which keeps the two in agreement about
// which products match.
Result<std::uint64_t, CommerceError> SqliteProductRepository::count(const ProductFilter& filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  storage::StatementBuilder q("SELECT id FROM products WHERE 1=1");
  append_filter_clauses(q, filter, storage::probe_json1_support(*connection));

  auto read = [&]() -> Result<std::vector<std::string>, SqliteAccessError> {
    KR_ASSIGN(Statement select, prepare_with(*connection, q));
    std::vector<std::string> ids;
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(std::string id, select.get_text(0));
      ids.push_back(std::move(id));
    }
    return ids;
  };
  KR_ASSIGN(std::vector<std::string> ids, mapped(read()));

  std::vector<Uuid> parsed;
  parsed.reserve(ids.size());
  for (const std::string& text : ids) {
    // Ids are parsed even when only their number is needed, so a malformed id fails the count
    // instead of being included in it.
    KR_ASSIGN(Uuid id, storage::parse_uuid_field(text, "product", "id"));
    parsed.push_back(id);
  }
  if (!filter.has_price_bound()) return static_cast<std::uint64_t>(parsed.size());

  std::uint64_t n = 0;
  for (const Uuid& id : parsed) {
    // A failure while reading one product's variants ends the count with that error, and no
    // partial number is returned.
    KR_ASSIGN(bool passes, passes_price_bounds(id, filter));
    if (passes) ++n;
  }
  return n;
}

}  // namespace kestrune::catalog
