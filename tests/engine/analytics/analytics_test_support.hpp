// Fixture of the analytics and integration engine tests: a fresh database
// file with the whole schema, its pool, the repositories over it and a raw
// handle beside it for seeding rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/analytics/repository.hpp"
#include "engine/domains/integrations/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::analytics::testing {

// Gives each test a database file of its own, copied from an already migrated template, and opens
// it twice: once through the pool that both repositories share and once through a raw handle.
// Tests seed rows with the raw helpers and read them back through the repositories, so the two
// sides meet only in the file. A derived fixture that seeds in its own SetUp must call this one
// first.
class ReportDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("reports.db");
    // The copy comes before both opens, since the pool and the raw handle work on this same path.
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    // A failure here leaves SetUp with the pointers still empty; TearDown runs all the same, and
    // resetting an empty pointer does nothing.
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    analytics_ = std::make_unique<SqliteAnalyticsRepository>(pool_);
    edi_ = std::make_unique<integrations::SqliteEdiDocumentRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    raw_.reset();
    analytics_.reset();
    edi_.reset();
    pool_.reset();
  }

  // The assertion returns from this helper only: a failed statement marks the test as failed, but
  // the caller runs on.
  void exec(const std::string& sql) { ASSERT_EQ(raw_->exec(sql), SQLITE_OK) << sql; }
  // An instant `days` days before now, as stored text.
  static std::string days_ago(int days) { return Instant::now().plus_days(-days).to_rfc3339(); }

  void customer(const std::string& id) {
    exec("INSERT INTO customers (id, email, first_name, last_name) VALUES ('" + id + "', '" + id +
         "@example.com', 'A', 'B')");
  }
  void order(const std::string& id, const std::string& customer, const std::string& total, const std::string& at,
             const std::string& status = "pending") {
    exec("INSERT INTO orders (id, order_number, customer_id, status, total_amount, created_at, updated_at) VALUES ('" +
         id + "', 'N-" + id + "', '" + customer + "', '" + status + "', '" + total + "', '" + at + "', '" + at + "')");
  }
  // The row id joins order and SKU, as in 'sold-OTHER', so a test can pick out one line by it.
  // Price and total stay '1' whatever the quantity.
  void order_item(const std::string& order, const std::string& sku, int quantity) {
    exec("INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, total) VALUES ('" +
         order + "-" + sku + "', '" + order + "', 'p', '" + sku + "', '" + sku + "', " + std::to_string(quantity) +
         ", '1', '1')");
  }
  void a_return(const std::string& id, const std::string& reason, const std::string& at) {
    exec("INSERT INTO returns (id, order_id, customer_id, reason, created_at, updated_at) VALUES ('" + id +
         "', 'o', 'c', '" + reason + "', '" + at + "', '" + at + "')");
  }
  void return_item(const std::string& ret, const std::string& sku, int quantity, const std::string& name = "") {
    exec("INSERT INTO return_items (id, return_id, order_item_id, sku, name, quantity, refund_amount) VALUES ('" +
         ret + "-" + sku + "', '" + ret + "', 'x', '" + sku + "', '" + (name.empty() ? sku : name) + "', " +
         std::to_string(quantity) + ", '0')");
  }

  // Declared first and so destroyed last, after the members that work on a file in it.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteAnalyticsRepository> analytics_;
  std::unique_ptr<integrations::SqliteEdiDocumentRepository> edi_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::analytics::testing
