// Product batches in both forms: the 1000-item limit, per-item outcomes with
// their categories and keys, all-or-nothing rollback, and get_batch.
#include <gtest/gtest.h>

#include "engine/domains/catalog/products/repository.hpp"
#include "tests/engine/catalog/catalog_test_support.hpp"

namespace kestrune::catalog {
namespace {

using testing::dec;

// Without a slug argument the slug stays unset and is derived from the name on creation. Each
// variant gets the same price of 1, since only the SKUs matter in these tests.
CreateProduct item(std::string name, std::vector<std::string> skus = {}, std::optional<std::string> slug = {}) {
  CreateProduct p;
  p.name = std::move(name);
  p.slug = std::move(slug);
  // With no SKUs the variants member stays unset instead of becoming an empty list.
  if (!skus.empty()) {
    p.variants.emplace();
    for (auto& s : skus) {
      CreateProductVariant v;
      v.sku = s;
      v.price = dec("1");
      p.variants->push_back(v);
    }
  }
  return p;
}

// Sets the name alone. The slug stays unset and the stored one is kept, which the update test
// below depends on.
UpdateProduct rename(std::string name) {
  UpdateProduct u;
  u.name = std::move(name);
  return u;
}

UpdateProduct reslug(std::string slug) {
  UpdateProduct u;
  u.slug = std::move(slug);
  return u;
}

class ProductBatchTest : public testing::CatalogDbTest {
 protected:
  // The base set-up runs first, then the repository is built on pool_.
  void SetUp() override {
    CatalogDbTest::SetUp();
    repo_ = make_sqlite_product_repository(pool_);
  }
  // The table name is joined into the SQL text, so pass plain literals only.
  long long rows(const std::string& table) { return value("SELECT COUNT(*) FROM " + table); }
  // Takes value() without a check, so the name must give a slug that is still free.
  Product make(const std::string& name) { return repo_->create(item(name)).value(); }

  std::unique_ptr<ProductRepository> repo_;
};

TEST_F(ProductBatchTest, EveryOperationAcceptsOneThousandAndRefusesOneMore) {
  const std::string too_many = "Validation error: Batch size 1001 exceeds maximum of 1000";
  // Numbered names give distinct slugs, so no duplicate can interfere with the limit check.
  auto items = [](std::size_t n) {
    std::vector<CreateProduct> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(item("Item " + std::to_string(i)));
    return v;
  };
  auto atomic = repo_->create_batch_atomic(items(1000));
  ASSERT_TRUE(atomic.ok()) << atomic.error().message();
  std::vector<Uuid> ids;
  std::vector<std::pair<Uuid, UpdateProduct>> updates;
  // The updates carry no changes; they are there to fill the batch and to show what an empty
  // update does to the version.
  for (const Product& p : *atomic) {
    ids.push_back(p.id);
    updates.emplace_back(p.id, UpdateProduct{});
  }
  // The 1001st id is unknown to the store. The calls below still report the batch size, not a
  // missing product.
  ids.push_back(Uuid::new_v4());
  updates.emplace_back(Uuid::new_v4(), UpdateProduct{});

  EXPECT_EQ(repo_->create_batch_atomic(items(1001)).error().message(), too_many);
  EXPECT_EQ(repo_->create_batch(items(1001)).error().message(), too_many);
  EXPECT_EQ(repo_->update_batch(updates).error().message(), too_many);
  EXPECT_EQ(repo_->update_batch_atomic(updates).error().message(), too_many);
  EXPECT_EQ(repo_->delete_batch(ids).error().message(), too_many);
  EXPECT_EQ(repo_->delete_batch_atomic(ids).error().message(), too_many);
  EXPECT_EQ(repo_->get_batch(ids).error().message(), too_many);
  // The refused calls wrote nothing: the 1000 rows are all there, and each is still at version 1.
  EXPECT_EQ(rows("products"), 1000);
  EXPECT_EQ(value("SELECT MAX(version) FROM products"), 1);

  // Dropping the extra entry brings both lists back to exactly 1000, the largest size allowed.
  ids.pop_back();
  updates.pop_back();
  EXPECT_EQ(repo_->get_batch(ids)->size(), 1000u);
  EXPECT_EQ(repo_->update_batch_atomic(updates)->size(), 1000u);
  EXPECT_EQ(repo_->update_batch(updates)->succeeded_count, 1000u);
  // Even an update without changes raises the version: 1 on creation, 2 after the atomic form, 3
  // after the item-by-item form.
  EXPECT_EQ(value("SELECT MIN(version) FROM products"), 3);
  EXPECT_TRUE(repo_->delete_batch_atomic(ids).ok());
  // The same ids were archived one line earlier, so this shows that deleting an archived product
  // counts as success.
  EXPECT_EQ(repo_->delete_batch(ids)->succeeded_count, 1000u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM products WHERE status = 'archived'"), 1000);
  std::vector<CreateProduct> more = items(1000);
  // The first thousand rows are archived but still in the table, so new names are needed to get
  // new slugs.
  for (auto& p : more) p.name += " more";
  auto each = repo_->create_batch(more);
  ASSERT_TRUE(each.ok());
  EXPECT_EQ(each->succeeded_count, 1000u);
}

TEST_F(ProductBatchTest, EmptyBatchesTouchNothing) {
  // An empty batch is a success with zero totals or an empty list, not an error.
  EXPECT_EQ(repo_->create_batch({})->total, 0u);
  EXPECT_TRUE(repo_->create_batch_atomic({})->empty());
  EXPECT_EQ(repo_->update_batch({})->total, 0u);
  EXPECT_TRUE(repo_->update_batch_atomic({})->empty());
  EXPECT_EQ(repo_->delete_batch({})->total, 0u);
  EXPECT_TRUE(repo_->delete_batch_atomic({}).ok());
  EXPECT_TRUE(repo_->get_batch({})->empty());
}

TEST_F(ProductBatchTest, CreateItemByItemReportsFailuresAndKeepsTheRest) {
  // Item 0 takes slug "alpha" and SKU "A-1". Item 1 fails on the slug and item 2 on the SKU, then
  // item 3 goes through, so a failure does not stop the loop.
  auto r = repo_->create_batch({item("Alpha", {"A-1"}), item("Alpha"), item("Beta", {"A-1"}), item("Gamma", {"G-1"})});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->total, 4u);
  EXPECT_EQ(r->succeeded_count, 2u);
  EXPECT_EQ(r->failed_count, 2u);
  ASSERT_EQ(r->failed.size(), 2u);
  // The first number is the zero-based place in the input. There is no key because a product that
  // was not created has no id. The last number is 2 for both kinds of duplicate.
  EXPECT_EQ(r->failed[0], (BatchItemError{1, std::nullopt, "Duplicate product slug: alpha", 2}));
  EXPECT_EQ(r->failed[1], (BatchItemError{2, std::nullopt, "Duplicate SKU: A-1", 2}));
  EXPECT_EQ(r->succeeded[0].name, "Alpha");
  EXPECT_EQ(r->succeeded[1].name, "Gamma");
  // "Beta" had a free slug and failed only on its SKU, yet left no product row: each item is
  // undone as a whole.
  EXPECT_EQ(rows("products"), 2);
  EXPECT_EQ(rows("product_variants"), 2);
}

TEST_F(ProductBatchTest, CreateAtomicIsAllOrNothing) {
  struct Case {
    std::vector<CreateProduct> items;
    std::string message;
  } cases[] = {
      {{item("Alpha", {"A-1"}), item("Alpha", {"B-1"}), item("Gamma")}, "Duplicate product slug: alpha"},
      {{item("One", {"X-1"}), item("Two", {"X-1"})}, "Duplicate SKU: X-1"},
      {{item("Same Name"), item("same  name!")}, "Duplicate product slug: same-name"},
  };
  // Each case must leave the tables empty, search table included, or the next one would start from
  // leftover rows. In the third case "Same Name" and "same  name!" differ as text but give the
  // same slug.
  for (const Case& c : cases) {
    auto r = repo_->create_batch_atomic(c.items);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(rows("products"), 0);
    EXPECT_EQ(rows("product_variants"), 0);
    EXPECT_EQ(rows("product_fts"), 0);
  }
  // Reuses nothing from the refused batches; the results come back in input order.
  auto ok = repo_->create_batch_atomic({item("First", {"F-1", "F-2"}), item("Second", {"S-1"})});
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].name, "First");
  EXPECT_EQ((*ok)[1].status, ProductStatus::Draft);
  // The first variant of each product becomes the default. Of F-1, F-2 and S-1 these are F-1 and
  // S-1, hence 2.
  EXPECT_EQ(value("SELECT COUNT(*) FROM product_variants WHERE is_default = 1"), 2);
  EXPECT_EQ(value("SELECT is_default FROM product_variants WHERE sku = 'F-1'"), 1);
}

TEST_F(ProductBatchTest, UpdateFormsReportKeysAndRollBack) {
  Product a = make("A");
  Product b = make("B");
  const Uuid unknown = Uuid::new_v4();

  // The rename to "A2" leaves the slug of a at "a", so the third item, which wants that slug for
  // b, is refused.
  auto each = repo_->update_batch({{unknown, rename("X")}, {a.id, rename("A2")}, {b.id, reslug("a")}});
  ASSERT_TRUE(each.ok());
  EXPECT_EQ(each->succeeded_count, 1u);
  ASSERT_EQ(each->failed.size(), 2u);
  // Updates know their target, so the key is the id as text. The last number is 0 for a product
  // that was not found, against 2 for a duplicate.
  EXPECT_EQ(each->failed[0],
            (BatchItemError{0, unknown.to_string(), "Product not found: " + unknown.to_string(), 0}));
  EXPECT_EQ(each->failed[1], (BatchItemError{2, b.id.to_string(), "Duplicate product slug: a", 2}));
  EXPECT_EQ(repo_->get(a.id).value()->name, "A2");

  // Neither slug exists beforehand; the second item clashes with the first one inside the same
  // batch. The first change must then be taken back as well.
  auto clash = repo_->update_batch_atomic({{a.id, reslug("shared")}, {b.id, reslug("shared")}});
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error().message(), "Duplicate product slug: shared");
  EXPECT_EQ(repo_->get(a.id).value()->slug, "a");
  // Version 2 comes from creation and the rename to "A2"; the rolled-back change left no trace in
  // it.
  EXPECT_EQ(value("SELECT version FROM products WHERE id = '" + a.id.to_string() + "'"), 2);
  auto missing = repo_->update_batch_atomic({{a.id, rename("Z")}, {unknown, rename("Y")}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Product not found: " + unknown.to_string());
  EXPECT_EQ(repo_->get(a.id).value()->name, "A2");

  // One product may appear twice. The items apply in order, each result shows the state after its
  // own step, and the version goes from 2 to 4.
  auto twice = repo_->update_batch_atomic({{a.id, rename("A3")}, {a.id, rename("A4")}});
  ASSERT_TRUE(twice.ok());
  ASSERT_EQ(twice->size(), 2u);
  EXPECT_EQ((*twice)[0].name, "A3");
  EXPECT_EQ((*twice)[1].name, "A4");
  EXPECT_EQ(value("SELECT version FROM products WHERE id = '" + a.id.to_string() + "'"), 4);
}

TEST_F(ProductBatchTest, DeleteFormsArchiveAndIgnoreUnknownIds) {
  Product a = make("A");
  Product b = make("B");
  Product c = make("C");
  const Uuid unknown = Uuid::new_v4();
  auto each = repo_->delete_batch({a.id, unknown});
  ASSERT_TRUE(each.ok());
  // An unknown id is listed as succeeded, so this result does not tell whether a product existed.
  EXPECT_EQ(each->succeeded, (std::vector<Uuid>{a.id, unknown}));
  EXPECT_EQ(each->failed_count, 0u);
  // The repeated id and the unknown one do not make the atomic form fail either.
  ASSERT_TRUE(repo_->delete_batch_atomic({b.id, unknown, b.id}).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM products WHERE status = 'archived'"), 2);
  EXPECT_EQ(repo_->get(c.id).value()->status, ProductStatus::Draft);
  // Archiving does not raise the version, unlike an update.
  EXPECT_EQ(value("SELECT MAX(version) FROM products"), 1);
}

TEST_F(ProductBatchTest, GetBatchReturnsStoredProductsOnce) {
  Product a = make("A");
  Product b = make("B");
  // An archived product is still returned by id, although the default list leaves it out.
  ASSERT_TRUE(repo_->delete_product(b.id).ok());
  // Four ids go in, two products come out: the unknown id is skipped without an error and b
  // appears once.
  auto r = repo_->get_batch({b.id, Uuid::new_v4(), a.id, b.id});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 2u);
  std::vector<Uuid> got{(*r)[0].id, (*r)[1].id};
  // The order of the result is left open. The size is asserted beforehand because this form of
  // is_permutation reads as many elements from the second range as the first one holds.
  EXPECT_TRUE(std::is_permutation(got.begin(), got.end(), std::vector<Uuid>{a.id, b.id}.begin()));
}

}  // namespace
}  // namespace kestrune::catalog
