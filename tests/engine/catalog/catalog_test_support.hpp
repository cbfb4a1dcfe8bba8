// Fixtures of the catalog engine tests: a fully migrated database file of its
// own per test (a copy of the migrated template), raw SQLite access for assertions and for planting rows the
// engine would never write, and short builders of decimals and requests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/decimal.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::catalog::testing {

inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class CatalogDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::testing::copy_migrated_template(dir_.file("catalog.db"));
    auto pool = storage::open_database(storage::default_database_config(dir_.file("catalog.db")));
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    pool_ = pool.value();
  }

  // A raw handle of its own on the same file.
  storage::testing::RawDb raw() const { return storage::testing::RawDb(dir_.file("catalog.db")); }
  long long value(const std::string& sql) const { return raw().value(sql); }
  std::string text(const std::string& sql) const {
    storage::testing::RawDb db(dir_.file("catalog.db"));
    sqlite3_stmt* stmt = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(stmt, 0);
      out = t ? reinterpret_cast<const char*>(t) : "<null>";
    }
    sqlite3_finalize(stmt);
    return out;
  }
  void exec(const std::string& sql) const { ASSERT_EQ(raw().exec(sql), SQLITE_OK) << sql; }

  storage::testing::TempDir dir_;
  storage::DbPool pool_;
};

}  // namespace kestrune::catalog::testing
