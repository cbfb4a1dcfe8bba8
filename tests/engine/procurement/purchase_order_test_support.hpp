// Fixture of the purchase-order engine tests: a database file with the whole
// schema (copied from one migrated once per test process), its pool, the
// purchase-order repository over it and a raw handle beside it for seeding
// rows and reading what was stored.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::procurement::testing {

// Gives each test its own copy of a migrated database and short helpers for filling and inspecting
// it. Requests are built in memory from decimal texts, passed through the repository, and checked
// through a second, raw connection to the same file. The creating helpers record a failure and
// return an empty object, because a function with a return value cannot use ASSERT. Parsing
// helpers take the value directly, so their texts must be valid.
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

using storage::testing::migrated_template;

// Base of the fixtures in both test files; a fixture with its own SetUp calls this one before
// using any helper.
class PurchaseOrderDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("procurement.db");
    // The copy has to be in place before the pool and the raw handle open the path.
    std::filesystem::copy_file(migrated_template(), path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqlitePurchaseOrderRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    // The users of the database go before the pool the repository was built on.
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }

  Supplier supplier(const std::string& name = "Acme", std::optional<PaymentTerms> terms = std::nullopt,
                    std::optional<std::string> currency = std::nullopt) {
    CreateSupplier input;
    input.name = name;
    input.payment_terms = terms;
    if (currency) input.currency = CurrencyCode::parse(*currency).value();
    auto created = repo_->create_supplier(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Supplier{};
  }

  // A null discount or tax leaves the field unset, which differs from passing "0" and lets tests
  // reach the defaults.
  static CreatePurchaseOrderItem line(const char* quantity, const char* cost, const char* discount = nullptr,
                                      const char* tax = nullptr, const std::string& sku = "SKU-1") {
    CreatePurchaseOrderItem item;
    item.sku = sku;
    item.name = "Widget " + sku;
    item.quantity = dec(quantity);
    item.unit_cost = dec(cost);
    if (discount) item.discount_amount = dec(discount);
    if (tax) item.tax_amount = dec(tax);
    return item;
  }

  // Only builds the request; nothing is stored until it is passed to create.
  CreatePurchaseOrder request(const Supplier& s, std::vector<CreatePurchaseOrderItem> items = {}) const {
    CreatePurchaseOrder input;
    input.supplier_id = s.id;
    input.items = std::move(items);
    return input;
  }

  PurchaseOrder order(const Supplier& s, std::vector<CreatePurchaseOrderItem> items = {}) {
    auto created = repo_->create(request(s, std::move(items)));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : PurchaseOrder{};
  }

  // Sets the stored status directly, whatever the status machine says.
  void set_status(const PurchaseOrder& o, const std::string& status) {
    // The text is not checked, so unreadable statuses can be stored too. The object passed in
    // keeps its old status.
    ASSERT_EQ(raw_->exec("UPDATE purchase_orders SET status = '" + status + "' WHERE id = '" + o.id.to_string() +
                         "'"),
              SQLITE_OK);
  }
  // Uses only the order's id, so an old snapshot still gives the current column text.
  std::string stored(const PurchaseOrder& o, const std::string& column) const {
    return raw_->text("SELECT " + column + " FROM purchase_orders WHERE id = '" + o.id.to_string() + "'");
  }
  std::string stored_line(const PurchaseOrderItem& i, const std::string& column) const {
    return raw_->text("SELECT " + column + " FROM purchase_order_items WHERE id = '" + i.id.to_string() + "'");
  }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  long long orders() const { return value("SELECT COUNT(*) FROM purchase_orders"); }
  long long lines() const { return value("SELECT COUNT(*) FROM purchase_order_items"); }

  // Declared first and therefore destroyed last, after everything that uses files inside it.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqlitePurchaseOrderRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::procurement::testing
