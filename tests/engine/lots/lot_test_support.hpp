// Fixture of the lot engine tests: a fresh database file with the whole
// schema, its pool, the lot repository over it and a raw handle beside it
// for seeding rows and reading what was stored.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/domains/lots/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::lots::testing {

inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class LotDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("lots.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteLotRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }

  // A lot of `sku` with `quantity` under `number`, optionally at a location.
  Lot make(const std::string& number, const char* quantity, const std::string& sku = "SKU-1",
           std::optional<std::int32_t> location = std::nullopt) {
    CreateLot input;
    input.sku = sku;
    input.lot_number = number;
    input.quantity = dec(quantity);
    input.location_id = location;
    auto created = repo_->create(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Lot{};
  }
  // Sets one column of a lot directly.
  void set(const Lot& lot, const std::string& column, const std::string& value) {
    ASSERT_EQ(raw_->exec("UPDATE lots SET " + column + " = '" + value + "' WHERE id = '" + lot.id.to_string() + "'"),
              SQLITE_OK);
  }
  // One column of a lot as stored.
  std::string stored(const Lot& lot, const std::string& column) {
    return raw_->text("SELECT " + column + " FROM lots WHERE id = '" + lot.id.to_string() + "'");
  }
  long long value(const std::string& sql) { return raw_->value(sql); }
  long long journal_rows(const Lot& lot) {
    return value("SELECT COUNT(*) FROM lot_transactions WHERE lot_id = '" + lot.id.to_string() + "'");
  }
  // The whole database as one text, to show that a refused call wrote nothing.
  std::string snapshot() {
    static const char* const kTables[][2] = {
        {"lots", "id || lot_number || status || quantity_remaining || quantity_reserved || quantity_quarantined"
                 " || updated_at"},
        {"lot_transactions", "id || transaction_type || quantity"},
        {"lot_reservations", "id || quantity || COALESCE(released_at, '-') || COALESCE(confirmed_at, '-')"},
        {"lot_locations", "lot_id || location_id || quantity || updated_at"},
        {"lot_certificates", "id"},
    };
    std::string out;
    for (const auto& [table, row] : kTables) {
      out += raw_->text(std::string("SELECT COALESCE(group_concat(r, '|'), '') FROM (SELECT ") + row +
                        " AS r FROM " + table + " ORDER BY 1)") +
             "\n";
    }
    return out;
  }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteLotRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::lots::testing
