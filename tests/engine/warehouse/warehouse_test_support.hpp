// Fixture of the warehouse engine tests: a fresh database file with the whole
// schema, its pool, the warehouse repository over it and a raw handle; two
// warehouses (1, 2) with locations 1 and 2 in warehouse 1 and 3 in 2.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/domains/warehouse/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::warehouse::testing {

inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class WarehouseDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("warehouse.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteWarehouseRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    ASSERT_EQ(raw_->exec("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'One'), (2, 'W2', 'Two');"
                         "INSERT INTO locations (id, warehouse_id, code) VALUES (1, 1, 'B'), (2, 1, 'A'),"
                         " (3, 2, 'A')"),
              SQLITE_OK);
  }
  void TearDown() override {
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }
  long long value(const std::string& sql) { return raw_->value(sql); }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteWarehouseRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::warehouse::testing
