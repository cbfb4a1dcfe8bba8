// Fixture of the receiving and supplier-SKU engine tests: a fresh database
// file with the whole schema, its pool, the two repositories over it and a
// raw handle beside it for seeding warehouses, locations and purchase orders
// and for reading what was stored.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/domains/procurement/receiving_repository.hpp"
#include "engine/domains/procurement/supplier_sku_repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::procurement::testing {

// Gives each test its own migrated database file, the repositories over it and short helpers for
// building input and reading results. SetUp copies the schema, opens the pool, builds both
// repositories on it and seeds one warehouse with two locations; TearDown releases everything in
// reverse order. Helpers that return plain values record a failure and hand back an empty object,
// while receive() passes the result on for the test to judge. Decimals are parsed from literals
// that have to be valid, since the result is unwrapped unchecked.
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class ReceivingDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("receiving.db");
    // The file has to be in place before the pool and the raw handle open it.
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteReceivingRepository>(pool_);
    skus_ = std::make_unique<SqliteSupplierSkuRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    // The warehouse goes in first because both locations refer to it.
    ASSERT_EQ(raw_->exec("INSERT INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main')"), SQLITE_OK);
    ASSERT_EQ(raw_->exec("INSERT INTO locations (id, warehouse_id, code) VALUES (10, 1, 'A-1'), (11, 1, 'A-2')"),
              SQLITE_OK);
  }
  void TearDown() override {
    // The raw handle and the repositories go before the pool they share a file with, so the
    // handles are released before dir_ is destroyed.
    raw_.reset();
    skus_.reset();
    repo_.reset();
    pool_.reset();
  }

  static CreateReceiptItem line(const std::string& sku, const char* expected) {
    CreateReceiptItem item;
    item.sku = sku;
    item.expected_quantity = dec(expected);
    return item;
  }

  // A receipt at warehouse 1 with one line per (sku, expected quantity).
  Receipt receipt(std::vector<CreateReceiptItem> items = {}) {
    CreateReceipt input;
    input.warehouse_id = 1;
    input.items = std::move(items);
    auto created = repo_->create_receipt(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Receipt{};
  }
  std::vector<ReceiptLine> lines(const Receipt& r) {
    auto read = repo_->get_receipt_items(r.id);
    EXPECT_TRUE(read.ok()) << read.error();
    return read.ok() ? read.value() : std::vector<ReceiptLine>{};
  }
  Receipt reread(const Receipt& r) {
    auto read = repo_->get_receipt(r.id);
    // Tells a failed read from a missing row: the latter is reported as "gone".
    EXPECT_TRUE(read.ok() && read.value()) << (read.ok() ? "gone" : read.error().message());
    return read.ok() && read.value() ? *read.value() : Receipt{};
  }

  // Without `rejected` the field stays unset, which is not the same input as a rejected quantity
  // of 0.
  static ReceiveItemInput goods(const ReceiptLine& l, const char* received,
                                std::optional<const char*> rejected = std::nullopt) {
    ReceiveItemInput item;
    item.receipt_item_id = l.id;
    item.received_quantity = dec(received);
    if (rejected) item.rejected_quantity = dec(*rejected);
    return item;
  }
  Result<Receipt, CommerceError> receive(const Receipt& r, std::vector<ReceiveItemInput> items) {
    ReceiveItemsInput input;
    input.receipt_id = r.id;
    input.items = std::move(items);
    return repo_->receive_items(std::move(input));
  }

  long long value(const std::string& sql) { return raw_->value(sql); }
  std::string text(const std::string& sql) { return raw_->text(sql); }
  // The receiving tables as one text, to show that a refused call wrote nothing.
  std::string snapshot() {
    // A change shows only if its column is listed here. Nullable columns need COALESCE, because ||
    // with a NULL makes the whole row NULL and group_concat would drop it.
    static const char* const kTables[][2] = {
        {"receipts", "id || receipt_number || status || expected_quantity || received_quantity || put_away_quantity"
                     " || COALESCE(received_date, '-') || updated_at"},
        {"receipt_items", "id || received_quantity || rejected_quantity || status || updated_at"},
        {"put_aways", "id || status || to_location_id || COALESCE(completed_at, '-')"},
    };
    std::string out;
    for (const auto& [table, row] : kTables) {
      // Sorting the rows makes two snapshots of the same data equal; the outer COALESCE covers an
      // empty table, for which group_concat gives NULL.
      out += raw_->text(std::string("SELECT COALESCE(group_concat(r, '|'), '') FROM (SELECT ") + row +
                        " AS r FROM " + table + " ORDER BY 1)") +
             "\n";
    }
    return out;
  }

  // Declared first and so destroyed last, after the members that use files in it.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteReceivingRepository> repo_;
  std::unique_ptr<SqliteSupplierSkuRepository> skus_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::procurement::testing
