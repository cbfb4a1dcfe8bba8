// Fixture of the warranty storage tests: a database file with the whole
// schema, the warranty repository over its pool, and a few builders.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/domains/warranties/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::warranties::testing {

inline Instant at(const char* text) { return Instant::parse_rfc3339(text).value(); }
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class WarrantyStore : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteWarrantyRepository>(pool_);
  }
  void TearDown() override {
    repo_.reset();
    DatabaseFile::TearDown();
  }

  Warranty make(CreateWarranty input) {
    auto w = repo_->create(std::move(input));
    EXPECT_TRUE(w.ok()) << w.error();
    return w.ok() ? w.value() : Warranty{};
  }
  Warranty make(const Uuid& customer = Uuid::new_v4()) { return make(CreateWarranty{customer}); }

  WarrantyClaim file(const Uuid& warranty_id, std::string description = "broken") {
    CreateWarrantyClaim input;
    input.warranty_id = warranty_id;
    input.issue_description = std::move(description);
    auto c = repo_->create_claim(std::move(input));
    EXPECT_TRUE(c.ok()) << c.error();
    return c.ok() ? c.value() : WarrantyClaim{};
  }

  // The row's status forced to `status` (any text).
  void set_status(const std::string& table, const Uuid& id, const std::string& status) {
    ASSERT_EQ(exec("UPDATE " + table + " SET status = '" + status + "' WHERE id = '" + id.to_string() + "'"),
              SQLITE_OK);
  }
  std::string column(const std::string& table, const std::string& col, const Uuid& id) const {
    return text("SELECT " + col + " FROM " + table + " WHERE id = '" + id.to_string() + "'");
  }

  std::unique_ptr<SqliteWarrantyRepository> repo_;
};

// The display text of a failed result, or "ok".
template <typename R>
std::string failure(const R& result) {
  return result.ok() ? std::string("ok") : result.error().message();
}

}  // namespace kestrune::warranties::testing
