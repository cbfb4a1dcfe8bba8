// Fixture of the fixed-asset engine tests: a fresh database file with the
// whole schema, the repository over its pool, and small builders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/fixed_assets/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::fixed_assets::testing {

// Gives the fixed-asset tests short ways to build values and a fixture with a repository over a
// SQLite file. dec() and day() parse literals, new_asset() makes a valid creation input, and
// build() fills in a default one. AssetStore creates assets through the repository and reaches the
// stored rows by raw SQL, so tests can compare both views.
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }
inline Date day(const char* text) { return Date::parse(text).value(); }

// A value-initialised T with `fill` applied: inputs with a few fields set.
template <typename T, typename F>
T build(F fill) {
  // The braces zero the plain members that have no initialiser, so fields that the caller leaves
  // alone have known values.
  T value{};
  fill(value);
  return value;
}

// The defaults are easy to check by hand: (1000.00 - 100.00) / 3 months is 300.00 a month by
// straight line. No in-service date is set, so create gives a draft.
inline CreateFixedAsset new_asset(const char* cost = "1000.00", const char* salvage = "100.00",
                                  std::uint32_t months = 3,
                                  DepreciationMethod method = DepreciationMethod::straight_line()) {
  CreateFixedAsset input;
  input.name = "Lathe";
  input.category = FixedAssetCategory::Machinery;
  input.acquisition_date = day("2024-01-15");
  input.acquisition_cost = dec(cost);
  input.salvage_value = dec(salvage);
  input.useful_life_months = months;
  input.depreciation_method = method;
  return input;
}

class AssetStore : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the repository is built from the pool_ it
    // provides.
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteFixedAssetRepository>(pool_);
  }

  FixedAsset make(CreateFixedAsset input = new_asset()) {
    auto created = repo_->create(std::move(input));
    // A failed create marks the test as failed but does not stop it; the caller then gets a
    // default asset that has no row behind it.
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : FixedAsset{};
  }
  FixedAsset in_service(CreateFixedAsset input = new_asset()) {
    // Overwrites any date the caller put in the input.
    input.in_service_date = day("2024-02-01");
    return make(std::move(input));
  }
  std::string column(const FixedAsset& a, const std::string& name) const {
    return text("SELECT " + name + " FROM fixed_assets WHERE id = '" + a.id.to_string() + "'");
  }
  // sql_value goes into the statement as SQL, so text needs its own quotes, as in "'disposed'".
  // The repository's checks are bypassed, which is how tests store values it would refuse.
  void set_column(const FixedAsset& a, const std::string& name, const std::string& sql_value) const {
    ASSERT_EQ(exec("UPDATE fixed_assets SET " + name + " = " + sql_value + " WHERE id = '" + a.id.to_string() + "'"),
              0);
  }
  std::string error_of(const Result<FixedAsset, CommerceError>& r) const {
    // Turns success into "<ok>", so one string comparison covers both outcomes.
    return r.ok() ? "<ok>" : r.error().message();
  }

  std::unique_ptr<SqliteFixedAssetRepository> repo_;
};

}  // namespace kestrune::fixed_assets::testing
