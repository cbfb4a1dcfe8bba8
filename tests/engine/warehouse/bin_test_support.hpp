// Fixture of the bin tests: a fresh database file with the whole schema, the
// bin repository over its pool and a raw handle; warehouses 3 ("MAIN") and 4
// ("EAST") and the inventory items S and T. Bins are made through the
// repository; `footprint` snapshots every table a bin change may write, so a
// refusal can be shown to have written nothing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/domains/warehouse/bin_repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::warehouse::testing {

inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class BinDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("bins.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    bins_ = std::make_unique<SqliteBinRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    ASSERT_EQ(exec("INSERT INTO warehouses (id, code, name) VALUES (3, 'MAIN', 'Main hall'), (4, 'EAST', 'East');"
                   "INSERT INTO inventory_items (sku, name) VALUES ('S', 'S'), ('T', 'T')"),
              SQLITE_OK);
  }
  void TearDown() override {
    raw_.reset();
    bins_.reset();
    pool_.reset();
  }

  int exec(const std::string& sql) const { return raw_->exec(sql); }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  std::string text(const std::string& sql) const { return raw_->text(sql); }

  // A new bin of the warehouse; its id.
  std::int32_t bin(std::int32_t warehouse_id, const std::string& code, std::optional<const char*> capacity = {}) {
    CreateWarehouseBin request;
    request.warehouse_id = warehouse_id;
    request.code = code;
    if (capacity) request.capacity = dec(*capacity);
    auto made = bins_->create(request);
    EXPECT_TRUE(made.ok()) << made.error();
    return made.ok() ? made->id : 0;
  }

  AdjustBinLevel adjustment(std::int32_t bin_id, const char* quantity, const std::string& sku = "S") const {
    AdjustBinLevel a;
    a.bin_id = bin_id;
    a.sku = sku;
    a.quantity = dec(quantity);
    a.reason = "cycle count";
    return a;
  }
  // Adjusts and expects success.
  void stock(std::int32_t bin_id, const char* quantity, const std::string& sku = "S") {
    auto done = bins_->adjust_bin_level(adjustment(bin_id, quantity, sku));
    ASSERT_TRUE(done.ok()) << done.error();
  }

  MoveBinStock move(std::int32_t from, std::int32_t to, const char* quantity, const std::string& sku = "S") const {
    MoveBinStock m;
    m.from_bin_id = from;
    m.to_bin_id = to;
    m.sku = sku;
    m.quantity = dec(quantity);
    m.reason = "replenish";
    m.performed_by = "picker";
    return m;
  }

  // "on hand/allocated" of the bin's level, or "<none>".
  std::string level(std::int32_t bin_id, const std::string& sku = "S") const {
    return text("SELECT quantity_on_hand || '/' || quantity_allocated FROM inventory_bin_levels WHERE bin_id = " +
                std::to_string(bin_id) + " AND sku = '" + sku + "'");
  }
  // "on hand/allocated/available/version" of the warehouse's balance of the
  // SKU, or "<none>".
  std::string balance(std::int32_t warehouse_id, const std::string& sku = "S") const {
    return text("SELECT b.quantity_on_hand || '/' || b.quantity_allocated || '/' || b.quantity_available || '/' || "
                "b.version FROM inventory_balances b JOIN inventory_items i ON i.id = b.item_id WHERE i.sku = '" +
                sku + "' AND b.location_id = " + std::to_string(warehouse_id));
  }
  long long rows(const std::string& table) const { return value("SELECT COUNT(*) FROM " + table); }

  // Every row of every table a bin change or a bin deletion may write.
  std::string footprint() const {
    std::string out;
    for (const char* sql :
         {"SELECT group_concat(bin_id || ',' || sku || ',' || quantity_on_hand || ',' || quantity_allocated || ',' || "
          "updated_at, ';') FROM (SELECT * FROM inventory_bin_levels ORDER BY bin_id, sku)",
          "SELECT group_concat(id || ',' || item_id || ',' || location_id || ',' || quantity_on_hand || ',' || "
          "quantity_allocated || ',' || quantity_available || ',' || version || ',' || updated_at, ';') "
          "FROM (SELECT * FROM inventory_balances ORDER BY id)",
          "SELECT group_concat(id || ',' || quantity, ';') FROM (SELECT * FROM inventory_transactions ORDER BY id)",
          "SELECT group_concat(id || ',' || code, ';') FROM (SELECT * FROM inventory_locations ORDER BY id)",
          "SELECT group_concat(id || ',' || quantity, ';') FROM (SELECT * FROM inventory_bin_movements ORDER BY id)",
          "SELECT group_concat(id || ',' || code || ',' || is_active || ',' || COALESCE(capacity, '-') || ',' || "
          "updated_at, ';') FROM (SELECT * FROM warehouse_bins ORDER BY id)"})
      out += text(sql) + "\n";
    return out;
  }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteBinRepository> bins_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::warehouse::testing
