// Fixture of the credit engine tests: a fresh database file with the whole
// schema, the credit repository over its pool, a raw handle for seeding rows
// and reading what was stored, and a snapshot of every credit table to show
// that a refused call wrote nothing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/domains/credit/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::credit::testing {

inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class Credit : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteCreditRepository>(pool_);
  }
  void TearDown() override {
    repo_.reset();
    DatabaseFile::TearDown();
  }

  // A new account of a new customer with `limit`.
  CreditAccount open(const char* limit) {
    CreateCreditAccount input;
    input.customer_id = Uuid::new_v4();
    input.credit_limit = dec(limit);
    auto created = repo_->create_credit_account(input);
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : CreditAccount{};
  }
  CreditAccount account(const Uuid& customer) {
    auto found = repo_->get_credit_account_by_customer(customer);
    EXPECT_TRUE(found.ok() && found.value().has_value());
    return found.ok() && found.value() ? *found.value() : CreditAccount{};
  }
  // One column of the customer's account as stored.
  std::string stored(const Uuid& customer, const std::string& column) {
    return text("SELECT " + column + " FROM credit_accounts WHERE customer_id = '" + customer.to_string() + "'");
  }
  void set(const Uuid& customer, const std::string& column, const std::string& value) {
    ASSERT_EQ(exec("UPDATE credit_accounts SET " + column + " = '" + value + "' WHERE customer_id = '" +
                   customer.to_string() + "'"),
              SQLITE_OK);
  }
  // A trigger that refuses every row of `event` on `table` ("INSERT",
  // "UPDATE OF available_credit", ...): the way a later step of a write is
  // made to fail.
  void refuse(const std::string& event, const std::string& table) {
    ASSERT_EQ(exec("CREATE TRIGGER refuse_step BEFORE " + event + " ON " + table +
                   " BEGIN SELECT RAISE(ABORT, 'step refused'); END"),
              SQLITE_OK);
  }
  long long journal_rows() { return value("SELECT COUNT(*) FROM credit_transactions"); }

  // Every credit table as one text.
  std::string snapshot() {
    static const char* const kTables[][2] = {
        {"credit_accounts",
         "id || credit_limit || available_credit || current_balance || hold_amount || status || "
         "COALESCE(notes, '-') || updated_at"},
        {"credit_reservations", "id || amount || status || COALESCE(released_at, '-')"},
        {"credit_transactions", "id || transaction_type || amount"},
        {"credit_holds", "id || status"},
        {"credit_applications",
         "id || status || COALESCE(approved_limit, '-') || COALESCE(reviewed_by, '-') || updated_at"},
    };
    std::string out;
    for (const auto& [table, row] : kTables) {
      out += text(std::string("SELECT COALESCE(group_concat(r, '|'), '') FROM (SELECT ") + row + " AS r FROM " +
                  table + " ORDER BY 1)") +
             "\n";
    }
    return out;
  }

  std::unique_ptr<SqliteCreditRepository> repo_;
};

// The message of a failed call.
template <typename T>
std::string failure(const Result<T, CommerceError>& r) {
  return r.ok() ? std::string("<ok>") : r.error().message();
}

}  // namespace kestrune::credit::testing
