// Fixture of the tax engine tests: a fresh database file with the whole
// schema and its seed rows, the tax repository over it, raw SQLite access
// for assertions and helpers that build jurisdictions, rates and customers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/tax/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::tax::testing {

// Gives each tax test a database of its own: SetUp copies a migrated template to a new path, opens
// a pool on it and puts a repository and a separate raw connection over that same file.
// Jurisdictions and rates are then written through the repository, customers by plain SQL. The
// text parsers unwrap their result at once, so literals passed to them must be well formed.
inline Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }
inline Date day(std::string_view text) { return Date::parse(text).value(); }

class TaxDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    // Table tests start over within one test: each start gets a new file.
    path_ = dir_.file("tax" + std::to_string(++starts_) + ".db");
    // The template must be in place before the pool and the raw connection open this path.
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteTaxRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    // Everything that uses the database is let go in the reverse of the order SetUp built it,
    // while the directory still exists.
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }

  std::string text(const std::string& sql) const { return raw_->text(sql); }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  int exec(const std::string& sql) const { return raw_->exec(sql); }

  TaxJurisdiction jurisdiction(const std::string& code, const std::string& country,
                               std::optional<std::string> state = std::nullopt,
                               JurisdictionLevel level = JurisdictionLevel::Country,
                               std::optional<Uuid> parent = std::nullopt) {
    CreateTaxJurisdiction in;
    in.name = "J " + code;
    in.code = code;
    in.level = level;
    in.country_code = country;
    in.state_code = std::move(state);
    in.parent_id = parent;
    auto j = repo_->create_jurisdiction(in);
    EXPECT_TRUE(j.ok()) << (j.ok() ? "" : j.error().message());
    return j.value();
  }

  // Fills a request and writes nothing, so a test can alter fields before handing it to rate().
  CreateTaxRate rate_input(const Uuid& jurisdiction, std::string_view rate, const std::string& name) {
    CreateTaxRate in;
    in.jurisdiction_id = jurisdiction;
    in.rate = dec(rate);
    in.name = name;
    in.effective_from = day("2020-01-01");
    return in;
  }

  TaxRate rate(const CreateTaxRate& in) {
    auto r = repo_->create_rate(in);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.value();
  }

  Uuid customer() {
    const Uuid id = Uuid::new_v4();
    // The new id also forms the email, so repeated calls give customers with different addresses.
    exec("INSERT INTO customers (id, email, first_name, last_name) VALUES ('" + id.to_string() +
         "', '" + id.to_string() + "@example.com', 'A', 'B')");
    return id;
  }

  // Declared first and so destroyed last, after the members that use files inside it.
  storage::testing::TempDir dir_;
  int starts_ = 0;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteTaxRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::tax::testing
