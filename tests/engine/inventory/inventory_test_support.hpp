// Fixture of the inventory engine tests: a fresh database file with the whole
// schema, the inventory repository over its pool, a raw handle for
// assertions and a way to run a body inside one write unit.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/domains/inventory/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::inventory::testing {

inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class InventoryDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("inventory.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteInventoryRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }

  // An item with `on_hand` at location 1.
  InventoryItem item(const std::string& sku, const char* on_hand) {
    CreateInventoryItem request;
    request.sku = sku;
    request.name = "Item " + sku;
    request.initial_quantity = dec(on_hand);
    auto created = repo_->create_item(request);
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().message());
    return created.value();
  }

  ReserveInventory request(const std::string& sku, const char* quantity,
                           std::optional<std::int64_t> expires_in_seconds = std::nullopt) {
    ReserveInventory r;
    r.sku = sku;
    r.quantity = dec(quantity);
    r.reference_type = "order";
    r.reference_id = "o-1";
    r.expires_in_seconds = expires_in_seconds;
    return r;
  }

  // A text value of a one-row query, or "<null>" / "<none>".
  std::string text(const std::string& sql) const {
    sqlite3_stmt* stmt = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(raw_->get(), sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* p = sqlite3_column_text(stmt, 0);
      out = p ? reinterpret_cast<const char*>(p) : "<null>";
    }
    sqlite3_finalize(stmt);
    return out;
  }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  int exec(const std::string& sql) const { return raw_->exec(sql); }

  // "on_hand/allocated/available@version" of an item's balance at location 1.
  std::string balance(std::int64_t item_id) const {
    return text("SELECT quantity_on_hand || '/' || quantity_allocated || '/' || "
                "quantity_available || '@' || version FROM inventory_balances WHERE item_id = " +
                std::to_string(item_id) + " AND location_id = 1");
  }

  // Runs `body` in one write unit of the pool.
  template <typename F>
  auto in_unit(F&& body) {
    return storage::run_write_unit(pool_, std::forward<F>(body));
  }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteInventoryRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::inventory::testing
