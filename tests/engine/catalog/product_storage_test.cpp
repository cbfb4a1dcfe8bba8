// Product storage: create and read, row mapping failures, variants, the
// versioned update and archiving, and product creation with its event.
#include <gtest/gtest.h>

#include "engine/domains/catalog/products/repository.hpp"
#include "engine/domains/catalog/products/service.hpp"
#include "tests/engine/catalog/catalog_test_support.hpp"

namespace kestrune::catalog {
namespace {

using testing::dec;

// Only the SKU and price are set, so name, weight, options and flags keep their defaults, and the
// fallback checks below rest on that. The price is passed as text so that its scale survives:
// "19.90" must come back with its last zero.
CreateProductVariant variant(std::string sku, const char* price = "19.90") {
  CreateProductVariant v;
  v.sku = std::move(sku);
  v.price = dec(price);
  return v;
}

// With no variants given, the field is left at its default instead of being set to an empty list.
CreateProduct product(std::string name, std::vector<CreateProductVariant> variants = {}) {
  CreateProduct p;
  p.name = std::move(name);
  if (!variants.empty()) p.variants = std::move(variants);
  return p;
}

// Many checks count whole tables or select without a WHERE clause, so they hold only while the
// database contains nothing but the rows of the running test.
class ProductStorageTest : public testing::CatalogDbTest {
 protected:
  // The base runs first because the repository is built on its pool_.
  void SetUp() override {
    CatalogDbTest::SetUp();
    repo_ = make_sqlite_product_repository(pool_);
  }
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed create is
  // recorded as a test failure and the test goes on with an empty Product.
  Product create(CreateProduct p) {
    auto r = repo_->create(p);
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? r.value() : Product{};
  }
  std::string error_of(const CommerceError& e) { return e.message(); }
  // The name is pasted into the SQL because a table name cannot be a bound parameter, so pass
  // fixed names only.
  long long rows(const std::string& table) { return value("SELECT COUNT(*) FROM " + table); }

  std::unique_ptr<ProductRepository> repo_;
};

// Columns are checked with plain SQL as well as through the repository, so a mistake made the same
// way in writing and in reading cannot cancel itself out.
TEST_F(ProductStorageTest, CreateStoresProductVariantsAndSearchRow) {
  CreateProductVariant second = variant("TS-2", "5");
  second.name = "Second";
  second.is_default = true;  // ignored: the first variant is the default
  second.compare_at_price = dec("7.50");
  second.options = std::vector<VariantOption>{{"size", "M"}};
  CreateProductVariant third = variant("TS-3", "0");
  third.weight = dec("1.250");
  third.barcode = "123";
  Product p = create(product("Blue Shirt", {variant("TS-1"), second, third}));

  EXPECT_EQ(p.slug, "blue-shirt");
  EXPECT_EQ(p.status, ProductStatus::Draft);
  EXPECT_EQ(p.product_type, ProductType::Simple);
  EXPECT_EQ(p.description, "");
  EXPECT_TRUE(p.attributes.empty());
  EXPECT_FALSE(p.seo.has_value());
  // One instant serves the whole create: both product stamps are equal, and the variant rows
  // checked below carry it too.
  EXPECT_EQ(p.created_at, p.updated_at);

  EXPECT_EQ(value("SELECT COUNT(*) FROM product_variants WHERE is_default = 1 AND sku = 'TS-1'"), 1);
  // The sum covers all three variants. Together with the count above it proves that TS-1 holds the
  // flag and that the one requested for TS-2 was dropped.
  EXPECT_EQ(value("SELECT SUM(is_default) FROM product_variants"), 1);
  // A variant without a name takes its SKU as its name.
  EXPECT_EQ(text("SELECT name FROM product_variants WHERE sku = 'TS-1'"), "TS-1");
  EXPECT_EQ(text("SELECT price FROM product_variants WHERE sku = 'TS-1'"), "19.90");
  // An absent amount is stored as SQL NULL, which text() shows as "<null>", while absent options
  // are stored as an empty JSON array.
  EXPECT_EQ(text("SELECT compare_at_price FROM product_variants WHERE sku = 'TS-1'"), "<null>");
  EXPECT_EQ(text("SELECT options FROM product_variants WHERE sku = 'TS-1'"), "[]");
  EXPECT_EQ(text("SELECT options FROM product_variants WHERE sku = 'TS-2'"),
            "[{\"name\":\"size\",\"value\":\"M\"}]");
  EXPECT_EQ(text("SELECT weight FROM product_variants WHERE sku = 'TS-3'"), "1.250");
  EXPECT_EQ(text("SELECT seo FROM products"), "<null>");
  EXPECT_EQ(text("SELECT created_at FROM products"), p.created_at.to_rfc3339());
  EXPECT_EQ(text("SELECT created_at FROM product_variants WHERE sku = 'TS-3'"), p.created_at.to_rfc3339());
  EXPECT_EQ(text("SELECT slug FROM product_fts WHERE entity_id = '" + p.id.to_string() + "'"), "blue-shirt");

  // A lookup has two layers: the result says whether the read worked, and the optional inside says
  // whether a row was found. An unknown id is therefore ok but empty, hence the double
  // dereference.
  auto again = repo_->get(p.id);
  ASSERT_TRUE(again.ok() && again->has_value());
  EXPECT_EQ(**again, p);
  auto by_slug = repo_->get_by_slug("blue-shirt");
  ASSERT_TRUE(by_slug.ok() && by_slug->has_value());
  EXPECT_EQ((*by_slug)->id, p.id);
  // Slugs match by exact case, so "Blue-Shirt" does not find "blue-shirt".
  EXPECT_FALSE(repo_->get_by_slug("Blue-Shirt")->has_value());
  EXPECT_FALSE(repo_->get(Uuid::new_v4())->has_value());

  Product into;
  bool found = false;
  ASSERT_TRUE(repo_->get_into(p.id, into, found).ok());
  ASSERT_TRUE(found);
  EXPECT_EQ(into, p);
  // A miss says so and leaves the record as it was.
  Product missing = p;
  // found is still true from the hit above and missing starts as a copy of p, so the checks show
  // that a miss clears the flag itself and does not touch the record.
  ASSERT_TRUE(repo_->get_into(Uuid::new_v4(), missing, found).ok());
  EXPECT_FALSE(found);
  EXPECT_EQ(missing, p);
}

TEST_F(ProductStorageTest, CreateKeepsGivenFieldsAndJson) {
  CreateProduct p = product("Widget");
  // A given slug is stored as it stands, with its capital letters and space. Only a slug derived
  // from the name is turned into the "blue-shirt" form.
  p.slug = "My Slug";
  p.description = "desc";
  p.product_type = ProductType::Digital;
  p.attributes = std::vector<ProductAttribute>{{"category", "tools", std::nullopt, true, false}};
  p.seo = SeoMetadata{"Title", std::nullopt, {"a"}};
  Product stored = create(p);
  auto read = repo_->get(stored.id);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ(**read, stored);
  EXPECT_EQ((*read)->slug, "My Slug");
  EXPECT_EQ(text("SELECT product_type FROM products"), "digital");
  // An absent description inside seo is written as an explicit null, not left out, and the text
  // comparison also fixes the key order.
  EXPECT_EQ(text("SELECT seo FROM products"), "{\"title\":\"Title\",\"description\":null,\"keywords\":[\"a\"]}");
}

TEST_F(ProductStorageTest, FailedCreateLeavesNothingBehind) {
  Product first = create(product("Taken", {variant("SKU-1")}));
  ASSERT_TRUE(repo_->delete_product(first.id).ok());  // archived still holds its slug
  // The lambda looks up the variant's id inside the call. It dereferences the lookup without a
  // check, so it relies on the create above having stored SKU-1.
  ASSERT_TRUE(repo_->delete_variant(*([&] {
    auto v = repo_->get_variant_by_sku("SKU-1");
    return std::optional<Uuid>((*v)->id);
  }())).ok());  // an inactive variant still holds its SKU

  // In the second and third cases the first variant is acceptable and the second one collides, so
  // a create that stopped halfway would leave a product and a variant behind. The slug message
  // shows "taken" because the slug derived from the name is compared, not the name.
  struct Case {
    CreateProduct input;
    std::string message;
  } cases[] = {
      {product("Taken"), "Duplicate product slug: taken"},
      {product("Fresh", {variant("NEW-1"), variant("SKU-1")}), "Duplicate SKU: SKU-1"},
      {product("Fresh", {variant("DUP"), variant("DUP")}), "Duplicate SKU: DUP"},
  };
  for (Case& c : cases) {
    auto r = repo_->create(c.input);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
    // The single row in each table belongs to the first product: archiving and deactivating kept
    // the rows, and the refused create added none.
    EXPECT_EQ(rows("products"), 1);
    EXPECT_EQ(rows("product_variants"), 1);
    EXPECT_EQ(rows("product_fts"), 1);
  }
}

TEST_F(ProductStorageTest, StoredRowsThatDoNotReadFailTheRead) {
  Product p = create(product("Odd", {variant("ODD-1")}));
  const std::string where = " WHERE id = '" + p.id.to_string() + "'";
  // The expected index is 0 whichever column is at fault, so the same prefix serves all the
  // product cases.
  const std::string prefix = "Database error: Conversion error from type Text at index: 0, ";
  // Two deviations are tolerated: status is matched without regard to case, and an empty seo text
  // reads as no seo. Empty attributes get no such leniency further down.
  exec("UPDATE products SET status = 'ACTIVE', seo = ''" + where);
  auto ok = repo_->get(p.id);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ((*ok)->status, ProductStatus::Active);
  EXPECT_FALSE((*ok)->seo.has_value());

  struct Case {
    std::string update;
    std::string message;
  } cases[] = {
      {"status = 'active '",
       "Invalid kestrune_core::models::product::ProductStatus for product.status: 'active ' - Matching variant not found"},
      {"product_type = 'kit'",
       "Invalid kestrune_core::models::product::ProductType for product.product_type: 'kit' - Matching variant not found"},
      {"created_at = 'yesterday'",
       "Invalid datetime for product.created_at: 'yesterday' - expected RFC3339 or SQLite datetime"},
  };
  for (const Case& c : cases) {
    // All three columns are reset on each pass, since a bad value left by the previous case could
    // be reported in place of the one under test. The status case shows that a trailing space is
    // not trimmed, although case is ignored.
    exec("UPDATE products SET status = 'draft', product_type = 'simple', created_at = '2024-01-01 10:00:00'" + where);
    exec("UPDATE products SET " + c.update + where);
    auto r = repo_->get(p.id);
    ASSERT_FALSE(r.ok()) << c.update;
    EXPECT_EQ(r.error().message(), prefix + c.message);
  }
  // created_at is repaired here as well, because the last case left it as 'yesterday' and that
  // could fail the read first.
  exec("UPDATE products SET created_at = '2024-01-01 10:00:00', attributes = ''" + where);
  auto empty_attributes = repo_->get(p.id);
  ASSERT_FALSE(empty_attributes.ok());
  // rfind with position 0 is a starts-with test, which leaves the JSON parser's own wording after
  // the dash open. The quoted excerpt always gets three dots, so an empty text appears as '...'.
  EXPECT_EQ(empty_attributes.error().message().rfind(prefix + "Invalid JSON for product.attributes: '...' - ", 0), 0u)
      << empty_attributes.error().message();
  exec("UPDATE products SET attributes = '[]'" + where);
  ASSERT_TRUE(repo_->get(p.id).ok());
  // SQLite's form carries no offset and is read as UTC, so 10:00:00 comes back as 10:00:00+00:00.
  EXPECT_EQ(repo_->get(p.id).value()->created_at.to_rfc3339(), "2024-01-01T10:00:00+00:00");

  // The text null is valid JSON but not a list, and it is refused instead of being read as no
  // options.
  exec("UPDATE product_variants SET options = 'null'");
  auto variant_read = repo_->get_variant_by_sku("ODD-1");
  ASSERT_FALSE(variant_read.ok());
  EXPECT_NE(variant_read.error().message().find("Invalid JSON for product_variant.options: 'null...' - "),
            std::string::npos);
}

TEST_F(ProductStorageTest, VariantsAddReadUpdateDeactivate) {
  Product p = create(product("Shirt"));
  CreateProductVariant b = variant("B");
  // Unlike create, which gives the default flag to the first variant, add_variant honours the flag
  // it is given.
  b.is_default = true;
  auto added = repo_->add_variant(p.id, b);
  ASSERT_TRUE(added.ok()) << added.error().message();
  EXPECT_EQ(added->name, "B");
  EXPECT_TRUE(added->is_active);
  EXPECT_TRUE(added->is_default);
  EXPECT_EQ(added->created_at, added->updated_at);
  ASSERT_TRUE(repo_->add_variant(p.id, variant("C")).ok());
  auto a = repo_->add_variant(p.id, variant("A"));
  ASSERT_TRUE(a.ok());
  EXPECT_FALSE(a->is_default);
  EXPECT_EQ(text("SELECT options FROM product_variants WHERE sku = 'A'"), "[]");
  EXPECT_EQ(value("SELECT is_default FROM product_variants WHERE sku = 'A'"), 0);

  auto listed = repo_->get_variants(p.id);
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> skus;
  for (auto& v : *listed) skus.push_back(v.sku);
  // The variants were added as B, C, A. The default comes first and the rest follow by SKU, giving
  // B, A, C.
  EXPECT_EQ(skus, (std::vector<std::string>{"B", "A", "C"}));

  // SKU rules of add_variant: the shared validator, judged trimmed, stored as given.
  auto spaced = repo_->add_variant(p.id, variant(" AB-1 "));
  ASSERT_TRUE(spaced.ok());
  EXPECT_EQ(spaced->sku, " AB-1 ");
  // Lookup compares the stored text exactly, so the spaces accepted by add_variant are part of the
  // SKU from then on.
  EXPECT_FALSE(repo_->get_variant_by_sku("AB-1")->has_value());
  EXPECT_TRUE(repo_->get_variant_by_sku(" AB-1 ")->has_value());
  // Letters outside ASCII count as alphanumeric. The next line takes the longest SKU allowed, 100
  // characters, and the first refusal below is one longer.
  EXPECT_TRUE(repo_->add_variant(p.id, variant("é-1")).ok());
  EXPECT_TRUE(repo_->add_variant(p.id, variant(std::string(100, 'x'))).ok());
  // Two spaces trim to nothing and so get the empty message, not the character one. "A" passes the
  // format rules and is refused only because it is already stored.
  struct Refusal {
    std::string sku;
    std::string message;
  } refusals[] = {
      {std::string(101, 'y'), "Validation error: SKU cannot exceed 100 characters"},
      {"  ", "Validation error: SKU cannot be empty"},
      {"a b", "Validation error: SKU can only contain alphanumeric characters, hyphens, and underscores"},
      {"A", "Duplicate SKU: A"},
  };
  for (const Refusal& r : refusals) {
    auto out = repo_->add_variant(p.id, variant(r.sku));
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message(), r.message);
  }
  // This depends on SQLite enforcing foreign keys, which is a setting of each connection. The
  // constraint failure surfaces as a validation error.
  auto orphan = repo_->add_variant(Uuid::new_v4(), variant("ORPHAN"));
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message(), "Validation error: FOREIGN KEY constraint failed");

  // Update: SKU and default flag stay, options cleared when absent, version +1 each.
  CreateProductVariant change = variant("IGNORED", "3.5");
  change.options = std::vector<VariantOption>{{"c", "r"}};
  auto u1 = repo_->update_variant(a->id, change);
  ASSERT_TRUE(u1.ok()) << u1.error().message();
  EXPECT_EQ(u1->sku, "A");
  // The input has no name, so the name falls back to the input's SKU even though that SKU itself
  // is not stored.
  EXPECT_EQ(u1->name, "IGNORED");
  EXPECT_EQ(u1->price.to_string(), "3.5");
  EXPECT_EQ(u1->options, (std::vector<VariantOption>{{"c", "r"}}));
  auto u2 = repo_->update_variant(a->id, variant("A2", "4"));
  ASSERT_TRUE(u2.ok());
  EXPECT_TRUE(u2->options.empty());
  // The row starts at version 1, so two updates give 3. It is still found under 'A' although the
  // second update named A2.
  EXPECT_EQ(value("SELECT version FROM product_variants WHERE sku = 'A'"), 3);
  auto missing = repo_->update_variant(Uuid::nil(), variant("Z"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Product variant not found: 00000000-0000-0000-0000-000000000000");

  // Deactivate: idempotent, unknown ids succeed, the SKU stays taken.
  ASSERT_TRUE(repo_->delete_variant(added->id).ok());
  ASSERT_TRUE(repo_->delete_variant(added->id).ok());
  ASSERT_TRUE(repo_->delete_variant(Uuid::new_v4()).ok());
  auto inactive = repo_->get_variant(added->id);
  ASSERT_TRUE(inactive.ok() && inactive->has_value());
  EXPECT_FALSE((*inactive)->is_active);
  EXPECT_TRUE((*inactive)->is_default);
  // Deactivation does not raise the version, so a caller cannot detect it from the version number.
  EXPECT_EQ(value("SELECT version FROM product_variants WHERE sku = 'B'"), 1);
  EXPECT_EQ(repo_->add_variant(p.id, variant("B")).error().message(), "Duplicate SKU: B");
  auto after = repo_->get_variants(p.id);
  ASSERT_TRUE(after.ok());
  // B still carries its default flag but no longer leads the list once inactive. A space (0x20)
  // sorts before 'A' (0x41), which puts " AB-1 " first.
  EXPECT_EQ(after->front().sku, " AB-1 ");  // binary order once no default is active
}

TEST_F(ProductStorageTest, UpdateIsPartialAndVersioned) {
  Product p = create(product("Lamp", {variant("L-1")}));
  Product other = create(product("Desk"));

  // An update with no fields set still counts as a write: the name stays and the version goes from
  // 1 to 2.
  auto touched = repo_->update(p.id, UpdateProduct{});
  ASSERT_TRUE(touched.ok());
  EXPECT_EQ(touched->name, "Lamp");
  EXPECT_EQ(value("SELECT version FROM products WHERE slug = 'lamp'"), 2);

  UpdateProduct rename;
  rename.name = "Table Lamp";
  auto renamed = repo_->update(p.id, rename);
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(renamed->slug, "lamp");  // no slug derived from a new name

  // Sending a product its own slug is no duplicate, so the uniqueness check must leave out the row
  // being updated.
  UpdateProduct own_slug;
  own_slug.slug = "lamp";
  EXPECT_TRUE(repo_->update(p.id, own_slug).ok());
  UpdateProduct taken;
  taken.slug = "desk";
  // The name goes along with the refused slug to show that nothing from a failed update is stored.
  taken.name = "Should not be stored";
  auto dup = repo_->update(p.id, taken);
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message(), "Duplicate product slug: desk");
  EXPECT_EQ(repo_->get(p.id).value()->name, "Table Lamp");
  UpdateProduct raw_slug;
  raw_slug.slug = "Big Lamp";
  EXPECT_EQ(repo_->update(p.id, raw_slug)->slug, "Big Lamp");

  UpdateProduct full;
  full.description = "";
  full.status = ProductStatus::Archived;
  full.attributes = std::vector<ProductAttribute>{{"a", "b", "g", false, false}};
  full.seo = SeoMetadata{std::nullopt, "d", {}};
  auto archived = repo_->update(p.id, full);
  ASSERT_TRUE(archived.ok());
  EXPECT_EQ(archived->status, ProductStatus::Archived);
  EXPECT_EQ(archived->attributes, full.attributes);
  EXPECT_EQ(archived->seo, full.seo);
  UpdateProduct revive;
  revive.status = ProductStatus::Active;
  // Archiving is not final, as an update may set the status back to active.
  EXPECT_EQ(repo_->update(p.id, revive)->status, ProductStatus::Active);
  // Six successful updates after version 1 give 7: empty, rename, own slug, raw slug, full and
  // revive. The refused duplicate slug does not count.
  EXPECT_EQ(value("SELECT version FROM products WHERE id = '" + p.id.to_string() + "'"), 7);
  EXPECT_EQ(text("SELECT name FROM product_fts WHERE entity_id = '" + p.id.to_string() + "'"), "Table Lamp");

  auto missing = repo_->update(Uuid::nil(), rename);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Product not found: 00000000-0000-0000-0000-000000000000");

  // Archive: status only, version kept, variants untouched, idempotent.
  ASSERT_TRUE(repo_->delete_product(other.id).ok());
  ASSERT_TRUE(repo_->delete_product(other.id).ok());
  ASSERT_TRUE(repo_->delete_product(Uuid::new_v4()).ok());
  EXPECT_EQ(repo_->get(other.id).value()->status, ProductStatus::Archived);
  EXPECT_EQ(value("SELECT version FROM products WHERE id = '" + other.id.to_string() + "'"), 1);
  ASSERT_TRUE(repo_->delete_product(p.id).ok());
  EXPECT_EQ(value("SELECT is_active FROM product_variants WHERE sku = 'L-1'"), 1);
}

// create_product stores through the repository and then announces the product on the bus, so both
// the tables and the bus are checked.
TEST_F(ProductStorageTest, CreateServicePublishesOneEventPerSuccess) {
  events::EventBus bus;
  // The subscription is made before the first create, so that the drain at the end can show what
  // was broadcast.
  auto subscriber = bus.subscribe();
  auto made = create_product(*repo_, bus, product("Blue Shirt", {variant("TS-1")}));
  ASSERT_TRUE(made.ok());
  ASSERT_EQ(bus.store().size(), 1u);
  const events::CommerceEvent event = bus.store().snapshot().front();
  EXPECT_EQ(event.event_type(), "product_created");
  const auto* created = event.get<events::ProductCreated>();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->product_id, made->id);
  EXPECT_EQ(created->name, "Blue Shirt");
  EXPECT_EQ(created->slug, "blue-shirt");
  EXPECT_EQ(created->timestamp, made->created_at);

  // The two SKUs of the last input differ as exact text, so only a comparison of trimmed values
  // finds the duplicate.
  const CreateProduct failing[] = {
      product("Blue Shirt"),                                // duplicate slug (storage)
      product("  "),                                        // validation
      product("Other", {variant("X-1"), variant("X-1 ")}),  // duplicate SKU after trimming
  };
  for (const CreateProduct& p : failing) EXPECT_FALSE(create_product(*repo_, bus, p).ok());
  EXPECT_EQ(bus.store().size(), 1u);
  // The bus keeps a store and also delivers to subscribers. Both must hold the one success and
  // nothing from the three failures.
  const auto broadcast = subscriber->drain();
  ASSERT_EQ(broadcast.size(), 1u);
  EXPECT_EQ(broadcast[0], event);
  EXPECT_EQ(rows("products"), 1);
}

}  // namespace
}  // namespace kestrune::catalog

namespace kestrune::catalog {
namespace {

// A trigger that silently skips every update of a table stands in for a
// writer that changed the version between the read and the guarded write.
TEST_F(ProductStorageTest, LostRacesAreVersionConflicts) {
  Product p = create(product("Racy", {variant("R-1")}));
  auto v = repo_->get_variant_by_sku("R-1");
  ASSERT_TRUE(v.ok() && v->has_value());
  // RAISE(IGNORE) abandons the row's update without an error, so the statement succeeds but
  // changes no row. The earlier read still finds the row at version 1, which is why the outcome is
  // a conflict and not a missing record.
  exec("CREATE TRIGGER skip_products BEFORE UPDATE ON products BEGIN SELECT RAISE(IGNORE); END");
  exec("CREATE TRIGGER skip_variants BEFORE UPDATE ON product_variants BEGIN SELECT RAISE(IGNORE); END");
  auto product_conflict = repo_->update(p.id, UpdateProduct{});
  ASSERT_FALSE(product_conflict.ok());
  EXPECT_EQ(product_conflict.error().message(),
            "Version conflict on product " + p.id.to_string() + ": expected version 1");
  EXPECT_EQ(product_conflict.error().batch_category(), 2);
  auto variant_conflict = repo_->update_variant((*v)->id, variant("R-1", "2"));
  ASSERT_FALSE(variant_conflict.ok());
  EXPECT_EQ(variant_conflict.error().message(),
            "Version conflict on product_variant " + (*v)->id.to_string() + ": expected version 1");
  // The batch call itself succeeds and the conflict becomes a failed item, with the same category
  // 2 as the single update.
  auto batch = repo_->update_batch({{p.id, UpdateProduct{}}});
  ASSERT_TRUE(batch.ok());
  ASSERT_EQ(batch->failed.size(), 1u);
  EXPECT_EQ(batch->failed[0].category, 2);
}

}  // namespace
}  // namespace kestrune::catalog
