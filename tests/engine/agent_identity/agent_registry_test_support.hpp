// Fixture of the agent registry engine tests: a fresh database file with the
// whole schema, its pool, the four registry repositories over it and a raw
// handle beside it for seeding rows and reading what was stored.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/domains/agent_identity/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::agent_identity::testing {

// Whether `text` holds `part`, showing both when it does not.
inline ::testing::AssertionResult contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << text << "' does not contain '" << part << "'";
}

class AgentRegistryDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("agents.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    cards_ = std::make_unique<SqliteAgentCardRepository>(pool_);
    identities_ = std::make_unique<SqliteAgentIdentityRepository>(pool_);
    reputation_ = std::make_unique<SqliteAgentReputationRepository>(pool_);
    validation_ = std::make_unique<SqliteAgentValidationRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    raw_.reset();
    cards_.reset();
    identities_.reset();
    reputation_.reset();
    validation_.reset();
    pool_.reset();
  }

  static RegisterAgentCard card_input(const std::string& wallet, const std::string& name = "Seller bot") {
    RegisterAgentCard input;
    input.name = name;
    input.wallet_address = wallet;
    input.public_key = "ed25519:key";
    return input;
  }
  AgentCard register_card(RegisterAgentCard input) {
    auto card = cards_->register_card(std::move(input));
    EXPECT_TRUE(card.ok()) << card.error().message();
    return card.ok() ? card.value() : AgentCard{};
  }
  AgentCard register_card(const std::string& wallet) { return register_card(card_input(wallet)); }
  // Sets one column of a card directly (the value is SQL text).
  void set(const AgentCard& card, const std::string& column, const std::string& sql_value) {
    ASSERT_EQ(raw_->exec("UPDATE agent_cards SET " + column + " = " + sql_value + " WHERE id = '" +
                         card.id.to_string() + "'"),
              SQLITE_OK);
  }
  std::string stored(const AgentCard& card, const std::string& column) {
    return raw_->text("SELECT " + column + " FROM agent_cards WHERE id = '" + card.id.to_string() + "'");
  }
  long long value(const std::string& sql) { return raw_->value(sql); }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteAgentCardRepository> cards_;
  std::unique_ptr<SqliteAgentIdentityRepository> identities_;
  std::unique_ptr<SqliteAgentReputationRepository> reputation_;
  std::unique_ptr<SqliteAgentValidationRepository> validation_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::agent_identity::testing
