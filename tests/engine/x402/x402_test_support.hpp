// Fixture of the x402 and A2A engine tests: each test gets its own copy of a
// migrated database file (see migrated_template.hpp), the pool behind it, the
// repositories over it and a raw handle for seeding rows and reading what
// was stored.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/domains/a2a/repository.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::x402::testing {

using storage::testing::migrated_template;

// Sets up one database file per test and offers short helpers around it. SetUp copies the
// template, opens a pool on the copy, builds the three repositories on that pool and opens the raw
// handle on the same path. Tests act through the repositories, then use the raw handle to check a
// column or force a value into it. If the pool does not open, SetUp stops before any repository
// exists. TearDown lets go of the pool last.
class X402Database : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("x402.db");
    // The copy has to exist before the pool opens the path. Without options copy_file throws if
    // the target is already there.
    std::filesystem::copy_file(migrated_template(), path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    intents_ = std::make_unique<SqliteX402PaymentIntentRepository>(pool_);
    credits_ = std::make_unique<SqliteX402CreditRepository>(pool_);
    a2a_ = std::make_unique<a2a::SqliteA2aCommerceRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    raw_.reset();
    intents_.reset();
    credits_.reset();
    a2a_.reset();
    pool_.reset();
  }

  std::string text(const std::string& sql) const { return raw_->text(sql); }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  int exec(const std::string& sql) const { return raw_->exec(sql); }

  static CreateX402PaymentIntent intent_input(const std::string& payer = "0xpayer", std::uint64_t amount = 1500000) {
    CreateX402PaymentIntent input;
    input.payer_address = payer;
    input.payee_address = "0xpayee";
    input.amount = amount;
    input.asset = X402Asset::Usdc;
    input.network = X402Network::Base;
    return input;
  }
  // Uses EXPECT because ASSERT needs a void function. After a failure the caller gets a default
  // intent and the test runs on.
  X402PaymentIntent create(CreateX402PaymentIntent input) {
    auto intent = intents_->create(std::move(input));
    EXPECT_TRUE(intent.ok()) << intent.error().message();
    return intent.ok() ? intent.value() : X402PaymentIntent{};
  }
  std::string stored(const X402PaymentIntent& intent, const std::string& column) const {
    return text("SELECT " + column + " FROM x402_payment_intents WHERE id = '" + intent.id.to_string() + "'");
  }
  // The value is spliced in as SQL, so text needs its own quotes: 'signed' with them, NULL or 5
  // without.
  void set(const X402PaymentIntent& intent, const std::string& column, const std::string& sql_value) const {
    ASSERT_EQ(exec("UPDATE x402_payment_intents SET " + column + " = " + sql_value + " WHERE id = '" +
                   intent.id.to_string() + "'"),
              SQLITE_OK);
  }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteX402PaymentIntentRepository> intents_;
  std::unique_ptr<SqliteX402CreditRepository> credits_;
  std::unique_ptr<a2a::SqliteA2aCommerceRepository> a2a_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::x402::testing
