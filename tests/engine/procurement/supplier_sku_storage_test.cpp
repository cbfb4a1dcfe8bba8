// Supplier SKUs: create, update, list, delete and the bulk upsert, also
// while another connection holds the write lock for a while.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/engine/procurement/receiving_test_support.hpp"

namespace kestrune::procurement::testing {
namespace {

// Gives each test a random supplier and product id to build SKUs around. The helpers cover the two
// ways in: make for a single create, item for an entry of a bulk upsert.
class SupplierSkus : public ReceivingDatabase {
 protected:
  // A failed create is recorded with EXPECT, since ASSERT cannot be used in a function that
  // returns a value. The caller then gets a default SupplierSku and goes on.
  SupplierSku make(const Uuid& product, const std::string& sku, const Uuid& supplier) {
    CreateSupplierSku input;
    input.product_id = product;
    input.supplier_id = supplier;
    input.sku = sku;
    auto created = skus_->create(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : SupplierSku{};
  }
  // With nullopt the item carries no cost, which the bulk upsert stores as "no price" and not as
  // "leave the price alone".
  static SupplierSkuBulkItem item(const Uuid& product, const std::string& sku, std::optional<const char*> cost) {
    SupplierSkuBulkItem out;
    out.product_id = product;
    out.sku = sku;
    if (cost) out.unit_cost = dec(*cost);
    return out;
  }

  Uuid supplier_ = Uuid::new_v4();
  Uuid product_ = Uuid::new_v4();
};

TEST_F(SupplierSkus, CreateStoresDefaultsAndRefusesARepeatedTriple) {
  const SupplierSku s = make(product_, "ACME-1", supplier_);
  EXPECT_EQ(s.currency.to_string(), "USD");
  EXPECT_FALSE(s.is_preferred);
  EXPECT_FALSE(s.unit_cost || s.min_order_qty || s.lead_time_days);
  EXPECT_EQ(s.created_at, s.updated_at);

  // Product, supplier and code are all repeated, which is the one combination refused.
  CreateSupplierSku again{product_, supplier_, "ACME-1"};
  auto clash = skus_->create(again);
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error().kind(), CommerceError::Kind::Conflict);
  // Changing just the product or just the supplier makes a new triple. make records a failure
  // itself, so its result is not needed.
  make(Uuid::new_v4(), "ACME-1", supplier_);
  make(product_, "ACME-1", Uuid::new_v4());

  // The cost is stored as given: the sign and all three decimals survive, whatever the currency.
  CreateSupplierSku odd{product_, supplier_, "ACME-2", dec("-1.125"), CurrencyCode::parse("JPY").value()};
  auto stored = skus_->create(odd);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored.value().unit_cost->to_string(), "-1.125");
  EXPECT_EQ(stored.value().currency.to_string(), "JPY");
}

TEST_F(SupplierSkus, UpdateAssignsOnlyTheGivenFields) {
  const SupplierSku a = make(product_, "A", supplier_);
  const SupplierSku b = make(product_, "B", supplier_);
  ASSERT_TRUE(skus_->update(a.id, {.is_preferred = true}).ok());
  // Both SKUs belong to the same product and supplier, so this also shows that preferring b does
  // not take the mark away from a.
  auto updated = skus_->update(b.id, {.unit_cost = dec("4.50"), .lead_time_days = 7, .is_preferred = true});
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated.value().unit_cost->to_string(), "4.50");
  EXPECT_EQ(updated.value().lead_time_days, 7);
  EXPECT_EQ(updated.value().sku, "B");
  EXPECT_TRUE(skus_->get(a.id).value()->is_preferred);

  // An update without fields is no error and returns the row as it stands.
  auto nothing = skus_->update(a.id, {});
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(nothing.value().sku, "A");
  auto missing = skus_->update(Uuid::new_v4(), {.sku = "Z"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
  // Uniqueness holds on update too: b shares product and supplier with a, so taking its code would
  // repeat the triple.
  auto clash = skus_->update(b.id, {.sku = "A"});
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error().kind(), CommerceError::Kind::Conflict);
}

TEST_F(SupplierSkus, ListPutsPreferredFirstThenCodes) {
  const Uuid other_supplier = Uuid::new_v4();
  // Created out of code order, so the expected lists cannot come from insertion order.
  make(product_, "C", supplier_);
  const SupplierSku b = make(product_, "B", supplier_);
  make(product_, "A", supplier_);
  make(Uuid::new_v4(), "D", supplier_);
  make(product_, "E", other_supplier);
  ASSERT_TRUE(skus_->update(b.id, {.is_preferred = true}).ok());
  struct Case {
    SupplierSkuFilter filter;
    std::vector<std::string> want;
  };
  // B leads because it is preferred, and the rest follow by code. Paging comes after sorting:
  // skipping one of B, A, C, D, E and taking two gives A, C.
  const Case cases[] = {
      {{}, {"B", "A", "C", "D", "E"}},
      {{.supplier_id = supplier_}, {"B", "A", "C", "D"}},
      {{.supplier_id = supplier_, .product_id = product_}, {"B", "A", "C"}},
      {{.limit = 2, .offset = 1}, {"A", "C"}},
  };
  for (const Case& c : cases) {
    auto listed = skus_->list(c.filter);
    ASSERT_TRUE(listed.ok()) << listed.error();
    std::vector<std::string> got;
    for (const SupplierSku& s : listed.value()) got.push_back(s.sku);
    EXPECT_EQ(got, c.want);
  }
  ASSERT_TRUE(skus_->delete_sku(b.id).ok());
  // Deleting the same id again finds no row and still succeeds.
  ASSERT_TRUE(skus_->delete_sku(b.id).ok());
  EXPECT_FALSE(skus_->get(b.id).value());
}

TEST_F(SupplierSkus, BulkUpsertInsertsNewTriplesAndOnlyRepricesExistingOnes) {
  const SupplierSku existing = make(product_, "A", supplier_);
  // Fills the fields with values other than the defaults, so that a reset by the upsert below
  // would show.
  ASSERT_TRUE(skus_->update(existing.id, {.unit_cost = dec("9"), .currency = CurrencyCode::parse("EUR").value(),
                                          .lead_time_days = 3, .is_preferred = true})
                  .ok());
  const Uuid fresh = Uuid::new_v4();
  // The result counts items handled, not rows: three items give 3, yet only two rows exist
  // afterwards, because N comes twice. The later item wins, so its cost ends at 1.20.
  auto written = skus_->bulk_upsert(
      supplier_, {item(product_, "A", std::nullopt), item(fresh, "N", "1.10"), item(fresh, "N", "1.20")});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), 3u);

  const SupplierSku kept = *skus_->get(existing.id).value();
  // The missing cost replaced the stored 9 with nothing; on an existing triple the cost is
  // overwritten even when the item has none.
  EXPECT_FALSE(kept.unit_cost);
  EXPECT_EQ(kept.currency.to_string(), "EUR");
  EXPECT_EQ(kept.lead_time_days, 3);
  EXPECT_TRUE(kept.is_preferred);
  EXPECT_EQ(kept.created_at, existing.created_at);
  // At least, not greater: both writes may fall on the same clock reading.
  EXPECT_GE(kept.updated_at, existing.updated_at);
  auto added = skus_->list({.product_id = fresh});
  ASSERT_TRUE(added.ok());
  ASSERT_EQ(added.value().size(), 1u);
  EXPECT_EQ(added.value()[0].unit_cost->to_string(), "1.20");
  EXPECT_EQ(added.value()[0].currency.to_string(), "USD");

  auto empty = skus_->bulk_upsert(supplier_, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), 0u);
}

TEST_F(SupplierSkus, ARefusedItemStoresNoneOfTheBatch) {
  // The refusal comes from the database in the middle of the batch, and the trigger's own text
  // must reach the caller as a validation error.
  ASSERT_EQ(raw_->exec("CREATE TRIGGER no_bad BEFORE INSERT ON supplier_skus WHEN NEW.sku = 'BAD' "
                       "BEGIN SELECT RAISE(ABORT, 'bad code'); END;"),
            SQLITE_OK);
  // The good item goes first, so its insert has to be undone for the count to be 0.
  auto written = skus_->bulk_upsert(supplier_, {item(product_, "OK", "1"), item(product_, "BAD", "1")});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message(), "Validation error: bad code");
  EXPECT_EQ(value("SELECT COUNT(*) FROM supplier_skus"), 0);
}

TEST_F(SupplierSkus, BulkUpsertWaitsForAnotherWriter) {
  // Tells the main thread that the lock is held. Without it the upsert could run before the other
  // writer has begun, and there would be nothing to wait for.
  std::atomic<bool> locked{false};
  std::thread holder([&] {
    storage::testing::RawDb other(path_);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would put it off until the first
    // write, which never comes here.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto written = skus_->bulk_upsert(supplier_, {item(product_, "A", "1"), item(Uuid::new_v4(), "B", "2")});
  // Joined before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the program.
  holder.join();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), 2u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM supplier_skus"), 2);
}

TEST_F(SupplierSkus, UnreadableRowsFailTheRead) {
  const SupplierSku s = make(product_, "A", supplier_);
  // Lower-case currency and a time with a space and no offset are both still readable; the
  // two-letter code further down is not.
  ASSERT_EQ(raw_->exec("UPDATE supplier_skus SET currency = 'usd', created_at = '2024-01-02 03:04:05'"), SQLITE_OK);
  auto read = skus_->get(s.id);
  // Tells a failed read from a missing row, which is an ok result without a value.
  ASSERT_TRUE(read.ok() && read.value()) << (read.ok() ? "gone" : read.error().message());
  EXPECT_EQ(read.value()->currency.to_string(), "USD");
  ASSERT_EQ(raw_->exec("UPDATE supplier_skus SET currency = 'US'"), SQLITE_OK);
  auto bad = skus_->get(s.id);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message().find(
                "Invalid kestrune_primitives::money::CurrencyCode for supplier_sku.currency: 'US' - "),
            std::string::npos)
      << bad.error().message();
}

}  // namespace
}  // namespace kestrune::procurement::testing
