// Loyalty storage: the JSON form of tier lists and what a stored text reads
// back as, the refusal of non-finite multipliers, and the bounds of the
// points adjustment.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/domains/loyalty/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::loyalty {
namespace {

// Checks the tier list codec and the multiplier check as plain functions, then the SQLite
// repository over a database file. The plain tests pass lists and texts straight through
// tiers_to_json, tiers_from_json and check_tier_multipliers and need no fixture. The LoyaltyStore
// tests act through repo_ and use raw SQL beside it, both to plant column values and to read what
// a call left behind. A refusal is therefore judged twice, by its message and by the rows in the
// tables.
TEST(LoyaltyTiers, JsonFormKeepsOrderAndRoundTrips) {
  // Gold comes before Base although its threshold is higher, so a codec that sorted by min_points
  // would fail here. The quotes in the name force escaping, and Base covers zero and an empty perk
  // list.
  std::vector<LoyaltyTier> tiers = {{"Gold \"G\"", 1000, 1.5, {"lounge", "free shipping"}},
                                    {"Base", 0, 0.1, {}}};
  const std::string text = tiers_to_json(tiers);
  // The exact text pins the key order, the lack of spaces and the short number form: 0.1 must not
  // come out as 0.10000000000000001.
  EXPECT_EQ(text,
            "[{\"name\":\"Gold \\\"G\\\"\",\"min_points\":1000,\"multiplier\":1.5,\"perks\":[\"lounge\",\"free "
            "shipping\"]},{\"name\":\"Base\",\"min_points\":0,\"multiplier\":0.1,\"perks\":[]}]");
  const std::vector<LoyaltyTier> back = tiers_from_json(text);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "Gold \"G\"");
  EXPECT_EQ(back[0].perks, tiers[0].perks);
  EXPECT_EQ(back[1].multiplier, 0.1);
  EXPECT_EQ(tiers_to_json({}), "[]");
}

TEST(LoyaltyTiers, StoredTextsAndWhatTheyReadAs) {
  struct Case {
    const char* text;
    std::size_t tiers;
  };
  // A refused text yields an empty list, not an error, so malformed input and "[]" both count 0.
  // Accepted besides the plain form are outer spaces, a tier written as an array in field order,
  // an unknown key with nested content, and 18446744073709551615, the largest unsigned 64-bit
  // value.
  const Case cases[] = {
      {"[]", 0},
      {" [ {\"name\":\"A\",\"min_points\":1,\"multiplier\":2,\"perks\":[]} ] ", 1},
      {"[[\"A\", 5, 1.25, [\"x\"]]]", 1},
      {"[{\"name\":\"A\",\"min_points\":1,\"multiplier\":2,\"perks\":[],\"colour\":{\"deep\":[1]}}]", 1},
      {"[{\"name\":\"A\",\"min_points\":18446744073709551615,\"multiplier\":1,\"perks\":[]}]", 1},
      {"[{\"name\":\"A\",\"min_points\":1,\"multiplier\":2}]", 0},                          // no perks
      {"{\"name\":\"A\",\"min_points\":1,\"multiplier\":2,\"perks\":[]}", 0},               // not a list
      {"[] x", 0},                                                                         // trailing text
      {"[{\"name\":\"A\",\"min_points\":-1,\"multiplier\":2,\"perks\":[]}]", 0},            // negative
      {"[{\"name\":\"A\",\"min_points\":1.0,\"multiplier\":2,\"perks\":[]}]", 0},           // fraction
      {"[{\"name\":\"A\",\"min_points\":1e2,\"multiplier\":2,\"perks\":[]}]", 0},           // exponent
      {"[{\"name\":\"A\",\"min_points\":1,\"multiplier\":null,\"perks\":[]}]", 0},          // null multiplier
      {"[{\"name\":\"A\",\"name\":\"B\",\"min_points\":1,\"multiplier\":2,\"perks\":[]}]", 0},  // repeated key
      {"[{\"name\":\"A\",\"min_points\":1,\"multiplier\":2,\"perks\":[1]}]", 0},            // perk not text
      {"[[\"A\", 5, 1.25]]", 0},                                                           // short array
      {"not json", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tiers_from_json(c.text).size(), c.tiers) << c.text;
}

TEST(LoyaltyTiers, NonFiniteMultipliersAreRefused) {
  // The bad tier stands second, so a check that looked at the first tier alone would miss it.
  for (double m : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    auto checked = check_tier_multipliers({{"ok", 0, 1.0, {}}, {"bad", 0, m, {}}});
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), "Invalid multiplier: expected a finite number");
  }
  // Only finiteness is checked, not the sign: -2.0 passes.
  EXPECT_TRUE(check_tier_multipliers({{"neg", 0, -2.0, {}}}).ok());
}

class LoyaltyStore : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    // The base set-up comes first because the repository is built on the inherited pool_.
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteLoyaltyRepository>(pool_);
  }
  // Returns the result unopened, so that a test can look at the refusal as well as the success.
  Result<LoyaltyTransaction, CommerceError> adjust(const Uuid& account, std::int64_t points) {
    AdjustLoyaltyPoints input;
    input.account_id = account;
    input.points = points;
    input.transaction_type = LoyaltyTransactionType::Earn;
    return repo_->adjust_points(input);
  }
  std::unique_ptr<SqliteLoyaltyRepository> repo_;
};

TEST_F(LoyaltyStore, NonFiniteMultiplierStoresNoProgram) {
  CreateLoyaltyProgram input;
  input.name = "P";
  input.tiers = {{"T", 0, std::numeric_limits<double>::infinity(), {}}};
  auto created = repo_->create_program(input);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message(), "Validation error: Invalid multiplier: expected a finite number");
  // The refusal must come without a stored row, not merely with an error.
  EXPECT_EQ(value("SELECT COUNT(*) FROM loyalty_programs"), 0);
}

// The lifetime total is the sum of the positive adjustments; one that would
// leave the 64-bit range is refused like a balance that would.
TEST_F(LoyaltyStore, LifetimeTotalThatWouldOverflowIsRefused) {
  auto account = repo_->enroll(Uuid::new_v4(), Uuid::new_v4());
  ASSERT_TRUE(account.ok()) << account.error();
  const std::string id = account->id.to_string();
  // The column now stands 7 below the largest signed 64-bit value, 9223372036854775807. The
  // balance is still 0, so adding 100 fits there and only the lifetime total can cause the
  // refusal.
  ASSERT_EQ(exec("UPDATE loyalty_accounts SET lifetime_points = 9223372036854775800 WHERE id = '" + id + "'"),
            SQLITE_OK);
  auto refused = adjust(account->id, 100);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Points adjustment overflows");
  EXPECT_EQ(value("SELECT points_balance FROM loyalty_accounts"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM loyalty_transactions"), 0);
  // 9223372036854775800 + 7 lands exactly on the maximum, which is still allowed.
  ASSERT_TRUE(adjust(account->id, 7).ok());
  EXPECT_EQ(value("SELECT lifetime_points FROM loyalty_accounts"), 9223372036854775807LL);
}

TEST_F(LoyaltyStore, UnreadableLifetimeTotalReadsAsZero) {
  auto account = repo_->enroll(Uuid::new_v4(), Uuid::new_v4());
  ASSERT_TRUE(account.ok());
  // SQLite keeps a text that does not convert to a number as text even in an integer column, so
  // this update succeeds.
  ASSERT_EQ(exec("UPDATE loyalty_accounts SET lifetime_points = 'lots'"), SQLITE_OK);
  auto read = repo_->get_account(account->id);
  // Two layers are checked: the call worked, and it found an account. The conditional keeps
  // error() from being called on a successful result.
  ASSERT_TRUE(read.ok() && read->has_value()) << (read.ok() ? "" : read.error().message());
  EXPECT_EQ((*read)->lifetime_points, 0);
  // An adjustment must also cope with the unreadable total, not just a plain read.
  ASSERT_TRUE(adjust(account->id, 0).ok());
}

}  // namespace
}  // namespace kestrune::loyalty
