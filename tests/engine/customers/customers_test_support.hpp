// Fixture of the customers-area engine tests: a fresh database file with the
// whole schema, the pool behind it and a raw handle for assertions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::customers::testing {

// The scripts that build this area's tables (and the ones they lean on), in
// order; the tests need no other part of the schema.
inline std::span<const storage::Migration> area_scripts() {
  static const std::vector<storage::Migration> scripts = [] {
    const std::vector<std::string_view> wanted = {"00", "010_", "011_", "012_", "028_", "037_",
                                                  "039_", "047_", "058_"};
    std::vector<storage::Migration> out;
    for (const storage::Migration& m : storage::migrations())
      for (std::string_view prefix : wanted)
        if (m.name.substr(0, prefix.size()) == prefix) out.push_back(m);
    return out;
  }();
  return scripts;
}

class DatabaseFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("customers.db");
    auto pool = storage::open_database(storage::default_database_config(path_),
                                       storage::PoolSettings{}, area_scripts());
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
