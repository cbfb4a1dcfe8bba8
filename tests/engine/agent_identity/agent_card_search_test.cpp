// Agent card queries and batches in the engine: the filter conditions of
// search and count, the active-only list, trust and suspension changes, the
// item-by-item and all-or-nothing registrations and the read by ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/agent_identity/agent_registry_test_support.hpp"

namespace kestrune::agent_identity {
namespace {

// Every test starts from the same five seeded cards, and the expected names and counts below are
// read off that table. SetUp goes through the registry's own register and update calls, then
// writes created_at straight into the rows so that newest-first order is fixed. CardFilters reuses
// the fixture to run each filter through both search and count, while the plain tests change the
// seed through cards_ or by raw column writes and check what comes back. The copies in `cards` are
// those returned at registration, so later changes to the rows do not show in them.
class AgentCardSearch : public testing::AgentRegistryDatabase {
 protected:
  // Five cards created one minute apart (c0 oldest):
  //   c0 sandbox,    [base_sepolia],            [usdc],        no skills,    merchant m1
  //   c1 standard,   [base, arc_testnet],       [usdt],        [sell, buy]
  //   c2 verified,   [kes_chain_testnet],       [krusd, eth],  [buy],        merchant m1, inactive
  //   c3 enterprise, [kes_chain],               [usdc],        [sell]
  //   c4 standard,   [ethereum],                [dai],         [request_quote]
  void SetUp() override {
    // This override replaces the base version, so the base must be called explicitly, and before
    // the registrations below use cards_.
    AgentRegistryDatabase::SetUp();
    struct Seed {
      TrustLevel level;
      std::vector<X402Network> networks;
      std::vector<X402Asset> assets;
      std::vector<A2aSkill> skills;
      std::optional<std::string> merchant;
    };
    const std::vector<Seed> seeds = {
        {TrustLevel::Sandbox, {X402Network::BaseSepolia}, {X402Asset::Usdc}, {}, "m1"},
        {TrustLevel::Standard, {X402Network::Base, X402Network::ArcTestnet}, {X402Asset::Usdt},
         {A2aSkill::Sell, A2aSkill::Buy}, std::nullopt},
        {TrustLevel::Verified, {X402Network::KesChainTestnet}, {X402Asset::KrUsd, X402Asset::Eth}, {A2aSkill::Buy},
         "m1"},
        {TrustLevel::Enterprise, {X402Network::KesChain}, {X402Asset::Usdc}, {A2aSkill::Sell}, std::nullopt},
        {TrustLevel::Standard, {X402Network::Ethereum}, {X402Asset::Dai}, {A2aSkill::RequestQuote}, std::nullopt},
    };
    // The index supplies the wallet, the name and the creation minute: i = 4 gives 0xc4, c4 and
    // 00:04:00. The minute is built for one digit, so an eleventh seed would produce the malformed
    // 00:010:00.
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      RegisterAgentCard input = card_input("0xc" + std::to_string(i), "c" + std::to_string(i));
      input.trust_level = seeds[i].level;
      input.supported_networks = seeds[i].networks;
      input.supported_assets = seeds[i].assets;
      input.a2a_skills = seeds[i].skills;
      input.merchant_id = seeds[i].merchant;
      cards.push_back(register_card(std::move(input)));
      set(cards.back(), "created_at", "'2025-01-01T00:0" + std::to_string(i) + ":00+00:00'");
    }
    // Only `active` is filled in, and c2 keeps its assets and merchant, which the "asset eth" and
    // "merchant and active" cases depend on. A failed assertion here is fatal, so the test body
    // does not run on a half-built seed.
    UpdateAgentCard off;
    off.active = false;
    ASSERT_TRUE(cards_->update(cards[2].id, off).ok());
  }

  // Keeps the order of the result, so comparing the names checks the sorting as well as the
  // selection.
  static std::vector<std::string> names(const std::vector<AgentCard>& found) {
    std::vector<std::string> out;
    for (const AgentCard& c : found) out.push_back(c.name);
    return out;
  }

  // Position i holds card ci, which is why tests can write cards[3].id for c3.
  std::vector<AgentCard> cards;
};

struct FilterCase {
  const char* label;
  AgentCardFilter filter;
  std::vector<std::string> found;  // newest first
  // Left empty, the expected count is the size of `found`. The "page" case needs it: two names
  // come back, but five cards match.
  std::optional<std::size_t> count = std::nullopt;  // when paging leaves cards out of `found`
};

// The fixture is already a gtest fixture, so only the parameter interface is added, not a second
// test base.
class CardFilters : public AgentCardSearch, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(CardFilters, SearchAndCountAgree) {
  const FilterCase& c = GetParam();
  auto found = cards_->search(c.filter);
  ASSERT_TRUE(found.ok()) << found.error().message();
  EXPECT_EQ(names(found.value()), c.found) << c.label;
  // Count must ignore paging. For "exact standard" the expected count is 2, although limit 1 with
  // offset 3 would leave no card on the page.
  AgentCardFilter paged = c.filter;
  paged.limit = 1;
  paged.offset = 3;
  EXPECT_EQ(cards_->count(paged).value(), c.count.value_or(c.found.size())) << c.label;
}

// Lets a table row build its filter inline, starting from the defaults. The parameter is a plain
// function pointer, so the lambdas passed in cannot capture anything.
AgentCardFilter with(void (*fill)(AgentCardFilter&)) {
  AgentCardFilter f;
  fill(f);
  return f;
}

// The cases are built outside any fixture, so they can use fixed wallets and merchants but not the
// ids created in SetUp. Names such as base and base_sepolia, or quote and request_quote, overlap
// on purpose: a substring match on the stored lists would return extra cards. Tests are named by
// index because the labels contain spaces, which gtest does not accept in names; inserting a row
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardFilters,
    ::testing::Values(
        FilterCase{"all", {}, {"c4", "c3", "c2", "c1", "c0"}},
        FilterCase{"min standard", with([](AgentCardFilter& f) { f.min_trust_level = TrustLevel::Standard; }),
                   {"c4", "c3", "c2", "c1"}},
        FilterCase{"min verified", with([](AgentCardFilter& f) { f.min_trust_level = TrustLevel::Verified; }),
                   {"c3", "c2"}},
        FilterCase{"min sandbox", with([](AgentCardFilter& f) { f.min_trust_level = TrustLevel::Sandbox; }),
                   {"c4", "c3", "c2", "c1", "c0"}},
        FilterCase{"enterprise and sandbox",
                   with([](AgentCardFilter& f) {
                     // Both trust conditions apply together. The minimum leaves only c3 and the
                     // exact level only c0, so nothing satisfies both.
                     f.min_trust_level = TrustLevel::Enterprise;
                     f.trust_level = TrustLevel::Sandbox;
                   }),
                   {}},
        FilterCase{"exact standard", with([](AgentCardFilter& f) { f.trust_level = TrustLevel::Standard; }),
                   {"c4", "c1"}},
        FilterCase{"base is not base_sepolia",
                   with([](AgentCardFilter& f) { f.supported_network = X402Network::Base; }), {"c1"}},
        FilterCase{"kes_chain is not kes_chain_testnet",
                   with([](AgentCardFilter& f) { f.supported_network = X402Network::KesChain; }), {"c3"}},
        FilterCase{"arc test net by its JSON name",
                   with([](AgentCardFilter& f) { f.supported_network = X402Network::ArcTestnet; }), {"c1"}},
        FilterCase{"asset eth", with([](AgentCardFilter& f) { f.supported_asset = X402Asset::Eth; }), {"c2"}},
        FilterCase{"asset usdc", with([](AgentCardFilter& f) { f.supported_asset = X402Asset::Usdc; }),
                   {"c3", "c0"}},
        FilterCase{"skill sell", with([](AgentCardFilter& f) { f.skill = A2aSkill::Sell; }), {"c3", "c1"}},
        FilterCase{"skill quote is not request_quote", with([](AgentCardFilter& f) { f.skill = A2aSkill::Quote; }),
                   {}},
        FilterCase{"inactive", with([](AgentCardFilter& f) { f.active = false; }), {"c2"}},
        FilterCase{"merchant and active",
                   with([](AgentCardFilter& f) {
                     // Merchant m1 owns c0 and c2, and the active condition then drops c2.
                     f.merchant_id = "m1";
                     f.active = true;
                   }),
                   {"c0"}},
        FilterCase{"wallet", with([](AgentCardFilter& f) { f.wallet_address = "0xc4"; }), {"c4"}},
        FilterCase{"page", with([](AgentCardFilter& f) {
                     // From c4, c3, c2, c1, c0 the offset skips c4 and the limit takes the next
                     // two.
                     f.limit = 2;
                     f.offset = 1;
                   }),
                   {"c3", "c2"}, 5},
        FilterCase{"limit 0", with([](AgentCardFilter& f) { f.limit = 0; }), {}, 5}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(AgentCardSearch, ListShowsActiveCardsWhateverTheFilterSays) {
  AgentCardFilter filter;
  // If list honoured this value the answer would be c2. It overrides the active condition yet
  // still applies the merchant, which leaves c0.
  filter.active = false;
  filter.merchant_id = "m1";
  EXPECT_EQ(names(cards_->list(filter).value()), std::vector<std::string>{"c0"});
  EXPECT_EQ(names(cards_->list({}).value()), (std::vector<std::string>{"c4", "c3", "c1", "c0"}));
}

TEST_F(AgentCardSearch, SearchPagesAHundredByDefaultAndAThousandAtMost) {
  std::vector<RegisterAgentCard> items;
  // A thousand items is the largest batch accepted, and with the five seeds it gives 1005 rows,
  // just enough to exceed the page cap.
  for (int i = 0; i < 1000; ++i) items.push_back(card_input("0xbulk" + std::to_string(i)));
  ASSERT_TRUE(cards_->register_batch_atomic(std::move(items)).ok());
  EXPECT_EQ(cards_->search({}).value().size(), 100u);
  AgentCardFilter big;
  // An oversized limit is cut down to 1000 rather than refused.
  big.limit = 5000;
  EXPECT_EQ(cards_->search(big).value().size(), 1000u);
  EXPECT_EQ(cards_->count({}).value(), 1005u);
}

TEST_F(AgentCardSearch, SetTrustLevelStampsTheVerificationEvenWhenLowering) {
  const AgentCard lowered = cards_->set_trust_level(cards[3].id, TrustLevel::Sandbox, "manual review").value();
  EXPECT_EQ(lowered.trust_level, TrustLevel::Sandbox);
  EXPECT_EQ(lowered.verification_method, "manual review");
  ASSERT_NE(lowered.verified_at, std::nullopt);
  // Equality is allowed because both timestamps may fall on the same clock tick.
  EXPECT_GE(lowered.updated_at, cards[3].updated_at);
  EXPECT_EQ(stored(lowered, "trust_level"), "sandbox");
  auto unknown = cards_->set_trust_level(Uuid::new_v4(), TrustLevel::Verified, "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
}

TEST_F(AgentCardSearch, SuspendThenReactivate) {
  const AgentCard suspended = cards_->suspend(cards[1].id, "chargebacks").value();
  EXPECT_FALSE(suspended.active);
  EXPECT_EQ(suspended.suspension_reason, "chargebacks");
  ASSERT_NE(suspended.suspended_at, std::nullopt);
  set(suspended, "updated_at", "'2020-01-01T00:00:00+00:00'");
  // Suspending a card that is already suspended succeeds and replaces the reason.
  const AgentCard again = cards_->suspend(cards[1].id, "still").value();
  EXPECT_EQ(again.suspension_reason, "still");
  const AgentCard active = cards_->reactivate(cards[1].id).value();
  EXPECT_TRUE(active.active);
  EXPECT_EQ(active.suspended_at, std::nullopt);
  EXPECT_EQ(active.suspension_reason, std::nullopt);
  // 1577836800 is 2020-01-01T00:00:00 UTC, the value written into the row above, so a strictly
  // greater time shows that updated_at has moved since that write.
  EXPECT_GT(active.updated_at, Instant::from_unix_seconds(1577836800));
  // c4 was never suspended, and reactivating it still succeeds.
  EXPECT_EQ(cards_->reactivate(cards[4].id).value().suspended_at, std::nullopt);
  for (auto result : {cards_->suspend(Uuid::new_v4(), "x"), cards_->reactivate(Uuid::new_v4())}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Record not found");
  }
}

TEST_F(AgentCardSearch, ABatchItemByItemReportsEachFailure) {
  std::vector<RegisterAgentCard> items = {card_input("0xn1"), card_input("0xn1"), card_input("0xn2")};
  const BatchResult<AgentCard> result = cards_->register_batch(std::move(items)).value();
  EXPECT_EQ(result.total, 3u);
  EXPECT_EQ(result.succeeded_count, 2u);
  EXPECT_EQ(result.failed_count, 1u);
  ASSERT_EQ(result.failed.size(), 1u);
  // The index is the zero-based position in the input, here the second 0xn1. The succeeded list is
  // packed instead, so 0xn2, input item 2, appears at succeeded[1].
  EXPECT_EQ(result.failed[0].index, 1u);
  EXPECT_EQ(result.failed[0].key, std::nullopt);
  EXPECT_EQ(result.failed[0].category, 2);
  EXPECT_EQ(result.failed[0].message, "Conflict: UNIQUE constraint failed: agent_cards.wallet_address");
  EXPECT_EQ(result.succeeded[0].wallet_address, "0xn1");
  EXPECT_EQ(result.succeeded[1].wallet_address, "0xn2");
}

TEST_F(AgentCardSearch, AnAtomicBatchStoresAllOrNothing) {
  const long long before = value("SELECT COUNT(*) FROM agent_cards");
  std::vector<RegisterAgentCard> items = {card_input("0xn1"), card_input("0xn1"), card_input("0xn2")};
  auto failed = cards_->register_batch_atomic(std::move(items));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Conflict: UNIQUE constraint failed: agent_cards.wallet_address");
  // The first 0xn1 was valid on its own, so an unchanged count shows that it was rolled back too.
  EXPECT_EQ(value("SELECT COUNT(*) FROM agent_cards"), before);

  // Registering 0xn1 again can only work because the failed batch left no row holding that wallet.
  std::vector<RegisterAgentCard> good = {card_input("0xn1"), card_input("0xn2")};
  good[1].trust_level = TrustLevel::Verified;
  const std::vector<AgentCard> stored_cards = cards_->register_batch_atomic(std::move(good)).value();
  ASSERT_EQ(stored_cards.size(), 2u);
  EXPECT_EQ(stored_cards[0].wallet_address, "0xn1");
  EXPECT_EQ(stored_cards[1].trust_level, TrustLevel::Verified);
  EXPECT_EQ(stored_cards[1].supported_networks, std::vector<X402Network>{X402Network::KesChain});
  EXPECT_TRUE(cards_->register_batch_atomic({}).value().empty());
}

TEST_F(AgentCardSearch, BatchesOfMoreThanAThousandAreRefusedWhole) {
  std::vector<RegisterAgentCard> items;
  for (int i = 0; i < 1001; ++i) items.push_back(card_input("0xover" + std::to_string(i)));
  // One id repeated 1001 times shows that the limit counts the entries given, not the distinct
  // cards.
  std::vector<Uuid> ids(1001, cards[0].id);
  const std::string message = "Validation error: Batch size 1001 exceeds maximum of 1000";
  // The items are passed as a copy, not moved, so the next call still receives all 1001.
  EXPECT_EQ(cards_->register_batch(items).error().message(), message);
  EXPECT_EQ(cards_->register_batch_atomic(items).error().message(), message);
  EXPECT_EQ(cards_->get_batch(ids).error().message(), message);
  EXPECT_EQ(value("SELECT COUNT(*) FROM agent_cards"), 5);
  // With 1000 entries the request is accepted, and the repeats collapse into one card.
  ids.pop_back();
  EXPECT_EQ(cards_->get_batch(ids).value().size(), 1u);
}

TEST_F(AgentCardSearch, GetBatchGivesEachFoundCardOnce) {
  const std::vector<AgentCard> found =
      cards_->get_batch({cards[1].id, Uuid::new_v4(), cards[3].id, cards[1].id}).value();
  // The set makes the check independent of the order returned. It would also hide duplicates, so
  // the size of `found` is checked separately.
  std::set<std::string> ids;
  for (const AgentCard& c : found) ids.insert(c.id.to_string());
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(ids, (std::set<std::string>{cards[1].id.to_string(), cards[3].id.to_string()}));
  EXPECT_TRUE(cards_->get_batch({}).value().empty());
}

TEST_F(AgentCardSearch, AnUnreadableCardFailsTheWholeSearch) {
  set(cards[0], "supported_assets", "'[\"bitcoin\"]'");
  // The stored text is well-formed JSON but names an asset that cannot be read back. The bad row
  // is not skipped: one such card makes the whole search an error, while count still includes it.
  auto found = cards_->search({});
  ASSERT_FALSE(found.ok());
  EXPECT_TRUE(testing::contains(found.error().message(), "Invalid JSON for agent_card.supported_assets"));
  EXPECT_FALSE(cards_->get_batch({cards[0].id}).ok());
  EXPECT_EQ(cards_->count({}).value(), 5u);
}

}  // namespace
}  // namespace kestrune::agent_identity
