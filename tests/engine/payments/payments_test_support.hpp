// Fixture of the payments-area engine tests: a fresh database file with the
// whole schema, the pool behind it, the payment repository and a raw handle
// for seeding orders and reading rows back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/payments/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::payments::testing {

// Gives every test its own database file, copied from a migrated template, and two ways into it:
// the repository over a pool, and a raw SQLite handle that bypasses the repository's rules. Tests
// act through the repository and seed or inspect rows through the raw handle. Setup must copy the
// file before anything opens it.
class PaymentsDb : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("payments.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    // SQLite keeps this setting per connection, so it affects the raw handle alone. order() relies
    // on it to insert random customer ids without storing customers.
    raw_->exec("PRAGMA foreign_keys = OFF");
    repo_ = std::make_unique<SqlitePaymentRepository>(pool_);
  }
  void TearDown() override {
    // The users of the database go before the pool, and the temporary directory, a member, is
    // destroyed only after this method.
    repo_.reset();
    raw_.reset();
    pool_.reset();
  }

  // An order row with the given total; its id.
  Uuid order(const std::string& total) {
    const Uuid id = Uuid::new_v4();
    exec("INSERT INTO orders (id, order_number, customer_id, total_amount) VALUES ('" +
         id.to_string() + "', 'ORD-" + id.to_string() + "', '" + Uuid::new_v4().to_string() +
         "', '" + total + "')");
    return id;
  }

  static CreatePayment payment_input(const std::string& amount,
                                     std::optional<Uuid> order_id = std::nullopt) {
    CreatePayment input;
    input.amount = Decimal::parse(amount).value();
    input.order_id = order_id;
    return input;
  }

  Payment create(const std::string& amount, std::optional<Uuid> order_id = std::nullopt) {
    auto p = repo_->create(payment_input(amount, order_id));
    EXPECT_TRUE(p.ok()) << p.error();
    // ASSERT macros need a void function, so a failure is recorded with EXPECT and an empty
    // Payment is returned; the test keeps running.
    return p.ok() ? p.value() : Payment{};
  }

  Payment completed(const std::string& amount, std::optional<Uuid> order_id = std::nullopt) {
    Payment p = create(amount, order_id);
    auto done = repo_->complete(p.id);
    EXPECT_TRUE(done.ok()) << done.error();
    return done.ok() ? done.value() : p;
  }

  void set_status(const Uuid& id, const std::string& status) {
    exec("UPDATE payments SET status = '" + status + "' WHERE id = '" + id.to_string() + "'");
  }

  // A text value of a one-row query, or "<null>" / "<none>".
  std::string text(const std::string& sql) const {
    sqlite3_stmt* stmt = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(raw_->get(), sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* p = sqlite3_column_text(stmt, 0);
      // The text belongs to the statement and is gone after finalize, so it is copied first. A
      // null pointer here means SQL NULL.
      out = p ? reinterpret_cast<const char*>(p) : "<null>";
    }
    // Also reached when prepare failed; finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
    return out;
  }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  // A failed ASSERT leaves this method only, and the calling test goes on.
  void exec(const std::string& sql) const { ASSERT_EQ(raw_->exec(sql), SQLITE_OK) << sql; }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<storage::testing::RawDb> raw_;
  std::unique_ptr<SqlitePaymentRepository> repo_;
};

}  // namespace kestrune::payments::testing
