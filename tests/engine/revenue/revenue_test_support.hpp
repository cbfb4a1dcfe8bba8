// Fixture of the revenue recognition engine tests: a fresh database file
// with the whole schema, the repository over its pool, and small builders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/revenue/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::revenue::testing {

// Builds inputs from short texts and keeps a repository over a new database for each test. Tests
// describe a contract with the builders, store it through make, and then use the repository or the
// SQL helpers to plant and read rows. The helpers that write rows go around the repository and its
// rules, which lets a test start from any state. The parsing builders expect valid text, as they
// take the value without checking the result.
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }
inline Date day(const char* text) { return Date::parse(text).value(); }

inline CreatePerformanceObligation obligation(const char* amount, RecognitionMethod method = RecognitionMethod::point_in_time(),
                                              std::string description = "Support") {
  CreatePerformanceObligation o;
  o.description = std::move(description);
  o.allocated_amount = dec(amount);
  o.recognition_method = method;
  return o;
}

// The price is not compared with the sum of the obligations, so the caller keeps them in step. The
// customer id is random and no customer row is added for it.
inline CreateRevenueContract contract(const char* price, std::vector<CreatePerformanceObligation> obligations,
                                      const char* effective = "2025-01-15") {
  CreateRevenueContract c;
  c.customer_id = Uuid::new_v4();
  c.transaction_price = dec(price);
  c.effective_date = day(effective);
  c.obligations = std::move(obligations);
  return c;
}

class RevenueStore : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    // Must come first: the repository is built on the pool that the base fixture provides.
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteRevenueRecognitionRepository>(pool_);
  }

  RevenueContract make(CreateRevenueContract input = contract("100.00", {obligation("100.00")})) {
    auto created = repo_->create_contract(std::move(input));
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. On
    // failure the test goes on with an empty contract.
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : RevenueContract{};
  }
  void set_status(const RevenueContract& c, const char* status) const {
    // Changes the row only; the status in c stays as it was. A failed ASSERT leaves this helper,
    // not the calling test.
    ASSERT_EQ(exec("UPDATE revenue_contracts SET status = '" + std::string(status) + "' WHERE id = '" +
                   c.id.to_string() + "'"),
              0);
  }
  // One schedule row of the obligation.
  void add_entry(const PerformanceObligation& o, int period, const char* start, const char* amount,
                 const char* status = "deferred") const {
    // Goes around schedule generation, so period, date and amount may be any combination a test
    // needs.
    ASSERT_EQ(exec("INSERT INTO revenue_schedule_entries (obligation_id, period, period_start, amount, status) "
                   "VALUES ('" + o.id.to_string() + "', " + std::to_string(period) + ", '" + start + "', '" +
                   amount + "', '" + status + "')"),
              0);
  }
  std::string entry_status(const PerformanceObligation& o, int period) const {
    return text("SELECT status FROM revenue_schedule_entries WHERE obligation_id = '" + o.id.to_string() +
                "' AND period = " + std::to_string(period));
  }
  std::string obligation_column(const PerformanceObligation& o, const std::string& column) const {
    // The column name is pasted into the query and must exist in the table.
    return text("SELECT " + column + " FROM performance_obligations WHERE id = '" + o.id.to_string() + "'");
  }
  std::string contract_status(const RevenueContract& c) const {
    // Reads the row, because c is a copy that later updates do not touch.
    return text("SELECT status FROM revenue_contracts WHERE id = '" + c.id.to_string() + "'");
  }

  std::unique_ptr<SqliteRevenueRecognitionRepository> repo_;
};

}  // namespace kestrune::revenue::testing
