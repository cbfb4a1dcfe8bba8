// Fixture of the customers-area engine tests: a fresh database file with the
// whole schema, the pool behind it and a raw handle for assertions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::customers::testing {

class DatabaseFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("customers.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    raw_.reset();
    pool_.reset();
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

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::customers::testing
