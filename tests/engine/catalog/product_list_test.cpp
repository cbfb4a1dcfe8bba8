// Product list and count: the default filter, status and type filters, text
// search with LIKE wildcards taken literally, category, stock, price bounds
// with in-memory paging, limits, offsets and keyset paging over equal names.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/domains/catalog/products/repository.hpp"
#include "tests/engine/catalog/catalog_test_support.hpp"

namespace kestrune::catalog {
namespace {

using testing::dec;

class ProductListTest : public testing::CatalogDbTest {
 protected:
  void SetUp() override {
    CatalogDbTest::SetUp();
    repo_ = make_sqlite_product_repository(pool_);
  }
  // Variants are given as pairs of SKU and price text. On failure it records the error and returns
  // an empty Product, because ASSERT cannot be used in a function that returns a value.
  Product make(const std::string& name, std::vector<std::pair<std::string, const char*>> variants = {},
               std::optional<std::string> slug = std::nullopt) {
    CreateProduct p;
    p.name = name;
    p.slug = slug;
    if (!variants.empty()) {
      p.variants.emplace();
      for (auto& [sku, price] : variants) {
        CreateProductVariant v;
        v.sku = sku;
        v.price = dec(price);
        p.variants->push_back(v);
      }
    }
    auto r = repo_->create(p);
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? r.value() : Product{};
  }
  // Keeps the order of the list, so each comparison of names also checks the sorting.
  std::vector<std::string> names(const ProductFilter& f) {
    auto r = repo_->list(f);
    EXPECT_TRUE(r.ok()) << r.error().message();
    std::vector<std::string> out;
    if (r.ok())
      for (auto& p : *r) out.push_back(p.name);
    return out;
  }
  std::uint64_t count(const ProductFilter& f) {
    auto r = repo_->count(f);
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? r.value() : 0;
  }
  // Writes columns directly, past the repository, to set up states such as raw attribute text. The
  // assignments are joined into the SQL, so quotes in them must already be SQL quotes.
  void set(const Product& p, const std::string& assignments) {
    exec("UPDATE products SET " + assignments + " WHERE id = '" + p.id.to_string() + "'");
  }

  std::unique_ptr<ProductRepository> repo_;
};

TEST_F(ProductListTest, DefaultFilterStatusAndType) {
  make("Cherry");
  Product apple = make("Apple");
  Product banana = make("Banana");
  Product date = make("Date");
  ASSERT_TRUE(repo_->delete_product(banana.id).ok());
  set(date, "status = 'active', product_type = 'digital'");

  // Created as Cherry, Apple, Banana, Date but listed by name. Without a status filter the
  // archived Banana is left out, while drafts and the active Date are both included.
  EXPECT_EQ(names({}), (std::vector<std::string>{"Apple", "Cherry", "Date"}));
  EXPECT_EQ(count({}), 3u);
  ProductFilter archived;
  // Asking for the archived status by name replaces the default exclusion.
  archived.status = ProductStatus::Archived;
  EXPECT_EQ(names(archived), (std::vector<std::string>{"Banana"}));
  ProductFilter drafts;
  drafts.status = ProductStatus::Draft;
  EXPECT_EQ(names(drafts), (std::vector<std::string>{"Apple", "Cherry"}));
  ProductFilter digital;
  digital.product_type = ProductType::Digital;
  EXPECT_EQ(names(digital), (std::vector<std::string>{"Date"}));
  EXPECT_EQ(count(digital), 1u);
  (void)apple;
}

TEST_F(ProductListTest, SearchTakesWildcardsLiterally) {
  make("Sale 50% off");
  make("Sale 500 units");
  make("a_b");
  make("axb");
  Product described = make("Plain");
  set(described, "description = 'has 50% in text'");

  ProductFilter f;
  // As a wildcard, "50%" would also match "Sale 500 units". "Plain" is found through its
  // description, so the search covers more than the name.
  f.search = "50%";
  EXPECT_EQ(names(f), (std::vector<std::string>{"Plain", "Sale 50% off"}));
  // As a wildcard, the underscore would match "axb" too.
  f.search = "a_b";
  EXPECT_EQ(names(f), (std::vector<std::string>{"a_b"}));
  f.search = "SALE";  // ASCII letters match regardless of case
  EXPECT_EQ(count(f), 2u);
  // An empty search text does not filter, so all five products count.
  f.search = "";
  EXPECT_EQ(count(f), 5u);
}

TEST_F(ProductListTest, CategoryMatchesNameOrGroupExactly) {
  Product named = make("Named");
  Product grouped = make("Grouped");
  Product other = make("Other");
  set(named, "attributes = '[{\"name\":\"category\",\"value\":\"Shoes\",\"group\":null,\"is_visible\":true,\"is_variation\":false}]'");
  set(grouped, "attributes = '[{\"name\":\"kind\",\"value\":\"Shoes\",\"group\":\"category\",\"is_visible\":true,\"is_variation\":false}]'");
  set(other, "attributes = '[{\"name\":\"color\",\"value\":\"Shoes\",\"group\":null,\"is_visible\":true,\"is_variation\":false}]'");
  ProductFilter f;
  // "Named" has an attribute called category and "Grouped" has one in the group category. "Other"
  // holds the same value under color, which shows that the value alone is not enough.
  f.category = "Shoes";
  EXPECT_EQ(names(f), (std::vector<std::string>{"Grouped", "Named"}));
  // Unlike the text search, the category is compared with case.
  f.category = "shoes";
  EXPECT_TRUE(names(f).empty());
}

TEST_F(ProductListTest, InStockReadsActiveVariantsWithPositiveBalances) {
  make("Stocked", {{"S-1", "1"}});
  make("Half", {{"H-1", "1"}});
  make("Zero", {{"Z-1", "1"}});
  make("Inactive", {{"I-1", "1"}});
  make("NoItem", {{"N-1", "1"}});
  make("NoVariants");
  exec("INSERT INTO inventory_items (sku, name) VALUES ('S-1','s'),('H-1','h'),('Z-1','z'),('I-1','i')");
  // The balances below refer to this location as id 2 and to an existing one as id 1.
  exec("INSERT INTO inventory_locations (name, code) VALUES ('Second', 'SECOND')");
  exec("INSERT INTO inventory_balances (item_id, location_id, quantity_available) SELECT id, 1, '3' FROM inventory_items WHERE sku = 'S-1'");
  exec("INSERT INTO inventory_balances (item_id, location_id, quantity_available) SELECT id, 1, '0' FROM inventory_items WHERE sku = 'H-1'");
  // "Half" has 0 in one location and 0.5 in the other. It must count as stocked, so neither a zero
  // balance elsewhere nor a fraction below one may rule it out.
  exec("INSERT INTO inventory_balances (item_id, location_id, quantity_available) SELECT id, 2, '0.5' FROM inventory_items WHERE sku = 'H-1'");
  exec("INSERT INTO inventory_balances (item_id, quantity_available) SELECT id, '0' FROM inventory_items WHERE sku = 'Z-1'");
  exec("INSERT INTO inventory_balances (item_id, quantity_available) SELECT id, '9' FROM inventory_items WHERE sku = 'I-1'");
  // Nine units are available for I-1, but an inactive variant does not count.
  exec("UPDATE product_variants SET is_active = 0 WHERE sku = 'I-1'");

  ProductFilter f;
  f.in_stock = true;
  EXPECT_EQ(names(f), (std::vector<std::string>{"Half", "Stocked"}));
  // False selects the complement and is not the same as leaving the filter unset: of six products,
  // two are in stock and four are not. A product without variants or without an inventory item
  // belongs to the second group.
  f.in_stock = false;
  EXPECT_EQ(names(f), (std::vector<std::string>{"Inactive", "NoItem", "NoVariants", "Zero"}));
  EXPECT_EQ(count(f), 4u);
}

TEST_F(ProductListTest, PriceBoundsTestOneActiveVariantAndPageInMemory) {
  make("Exact", {{"E-1", "10.00"}});
  make("Spread", {{"SP-5", "5"}, {"SP-15", "15"}});
  make("Inactive", {{"IN-1", "10"}});
  make("Cheap", {{"C-1", "9.99"}});
  make("Free", {{"F-1", "0"}});
  make("Bare");
  exec("UPDATE product_variants SET is_active = 0 WHERE sku = 'IN-1'");

  ProductFilter ten;
  // Both bounds are inclusive and compared as numbers, so "10.00" meets a range from 10 to 10. The
  // inactive variant priced 10 does not.
  ten.min_price = dec("10");
  ten.max_price = dec("10");
  EXPECT_EQ(names(ten), (std::vector<std::string>{"Exact"}));
  ProductFilter middle;
  // "Spread" has prices 5 and 15, one on each side of the range 8 to 12. It is left out because a
  // single variant must satisfy both bounds.
  middle.min_price = dec("8");
  middle.max_price = dec("12");
  EXPECT_EQ(names(middle), (std::vector<std::string>{"Cheap", "Exact"}));
  ProductFilter upto;
  // "Cheap" sits exactly on the bound, "Free" passes with price 0 and "Spread" through its variant
  // at 5. "Bare" has no price to test and drops out.
  upto.max_price = dec("9.99");
  EXPECT_EQ(names(upto), (std::vector<std::string>{"Cheap", "Free", "Spread"}));
  EXPECT_EQ(count(upto), 3u);
  // A lower bound above the upper one gives an empty list, not an error.
  ProductFilter inverted;
  inverted.min_price = dec("12");
  inverted.max_price = dec("8");
  EXPECT_TRUE(names(inverted).empty());

  // Offset and limit apply to the qualifying products, even with a cursor.
  upto.offset = 1;
  // The qualifying names are Cheap, Free, Spread; skipping one and taking one gives Free.
  upto.limit = 1;
  EXPECT_EQ(names(upto), (std::vector<std::string>{"Free"}));
  // The id of all f digits sorts after other ids, so the cursor passes everything named "Cheap".
  // Free and Spread remain, and offset 1 is still applied, which gives Spread.
  upto.cursor = ProductCursor{"Cheap", "ffffffff-ffff-ffff-ffff-ffffffffffff"};
  EXPECT_EQ(names(upto), (std::vector<std::string>{"Spread"}));
  EXPECT_EQ(count(upto), 3u);  // count ignores cursor, limit and offset
}

TEST_F(ProductListTest, PagingAndKeysetOverEqualNames) {
  // The names are equal, so the slugs must be given; derived ones would clash.
  Product a = make("Same", {}, std::string("same-a"));
  Product b = make("Same", {}, std::string("same-b"));
  make("Zed");
  make("Alpha");
  // The ids are random, so which product comes first has to be worked out at run time. Equal names
  // are ordered by id text.
  const Product& first = a.id.to_string() < b.id.to_string() ? a : b;
  const Product& second = a.id.to_string() < b.id.to_string() ? b : a;

  auto listed = repo_->list({});
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 4u);
  // Alpha holds place 0 and Zed place 3, so the two equal names sit at 1 and 2.
  EXPECT_EQ((*listed)[1].id, first.id);
  EXPECT_EQ((*listed)[2].id, second.id);

  ProductFilter next;
  // The cursor names the last item already seen, and the page starts strictly after it. Comparing
  // the name alone would either repeat the first "Same" or skip the second.
  next.cursor = ProductCursor{"Same", first.id.to_string()};
  next.offset = 5;  // ignored with a cursor and no price bound
  auto page = repo_->list(next);
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[0].id, second.id);
  EXPECT_EQ((*page)[1].name, "Zed");

  ProductFilter zero;
  // A limit of zero is taken as given and returns nothing; it does not fall back to the default.
  zero.limit = 0;
  EXPECT_TRUE(names(zero).empty());
  ProductFilter beyond;
  beyond.offset = 10;
  EXPECT_TRUE(names(beyond).empty());
  ProductFilter window;
  // Of Alpha, Same, Same, Zed, offset 1 and limit 2 leave the middle pair.
  window.limit = 2;
  window.offset = 1;
  EXPECT_EQ(names(window), (std::vector<std::string>{"Same", "Same"}));
}

TEST_F(ProductListTest, LimitsCapAtOneThousandAndDefaultToFiveHundred) {
  // One vector serves both rounds; only the names change, with the round number in them to keep
  // the slugs distinct. Two rounds stay within the batch limit and give 2000 products.
  std::vector<CreateProduct> items(1000);
  for (int batch = 0; batch < 2; ++batch) {
    for (int i = 0; i < 1000; ++i) items[i].name = "P" + std::to_string(batch) + "-" + std::to_string(i);
    ASSERT_TRUE(repo_->create_batch_atomic(items).ok());
  }
  make("Priced", {{"PR-1", "1"}});
  // The table now holds 2001 products, so the default limit and the cap below both have something
  // to cut off.
  EXPECT_EQ(repo_->list({})->size(), 500u);
  ProductFilter big;
  // A limit that is too large is lowered to 1000 without an error.
  big.limit = 5000;
  EXPECT_EQ(repo_->list(big)->size(), 1000u);
  EXPECT_EQ(count({}), 2001u);
  // With a price bound and no limit, every qualifying product comes back.
  exec("INSERT INTO product_variants (id, product_id, sku, name, price) "
       "SELECT lower(hex(randomblob(16))), id, 'V' || rowid, 'v', '2' FROM products");
  ProductFilter priced;
  // Every product now has a variant priced 2, and "Priced" has one at 1 as well. It is still
  // listed once, so the total is 2001 and not 2002.
  priced.min_price = dec("0");
  EXPECT_EQ(repo_->list(priced)->size(), 2001u);
}

TEST_F(ProductListTest, CountFailsOnAStoredIdThatIsNoUuid) {
  make("Fine");
  // Inserted directly, since the repository creates its own ids.
  exec("INSERT INTO products (id, name, slug) VALUES ('not-a-uuid', 'Bad', 'bad')");
  auto r = repo_->count({});
  ASSERT_FALSE(r.ok());
  // rfind with position 0 tests for a prefix. The rest of the message, after the dash, is left
  // open.
  EXPECT_EQ(r.error().message().rfind("Database error: Invalid UUID for product.id: 'not-a-uuid' - ", 0), 0u)
      << r.error().message();
  // One bad row fails the whole list instead of being skipped. The message is searched for a part
  // because it is worded differently from the one for count.
  auto listed = repo_->list({});
  ASSERT_FALSE(listed.ok());
  EXPECT_NE(listed.error().message().find("Conversion error from type Text at index: 0, Invalid UUID for product.id"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrune::catalog
