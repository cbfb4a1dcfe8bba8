// Agent cards in the engine: registration defaults and the JSON list
// columns, the row reader with its accepted spellings and failure texts,
// the merged update, deletion reaching the identities that name a card,
// and the text forms of the card vocabulary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/domains/agent_identity/rows.hpp"
#include "tests/engine/agent_identity/agent_registry_test_support.hpp"

namespace kestrune::agent_identity {
namespace {


using testing::contains;

// Exercises the card repository against a migrated SQLite file, checking both the decoded
// AgentCard and the column text seen through the raw handle. The row reader tests register a valid
// card, overwrite one column as SQL text and read the card back, because the typed input cannot
// carry a bad spelling. The vocabulary tests touch no database and use plain tests or a parameter
// table. The fixture adds nothing to its base; each test gets its own directory and database file,
// so row counts hold without any cleanup.
class AgentCards : public testing::AgentRegistryDatabase {};

// ---- Vocabulary ----

struct TrustCase {
  const char* text;
  // An empty level means the text must be refused, not that it falls back to Standard.
  std::optional<TrustLevel> level;
};

class TrustTexts : public ::testing::TestWithParam<TrustCase> {};

// The text is streamed because GoogleTest has no printer for this struct and would show a failing
// parameter as raw bytes.
TEST_P(TrustTexts, ReadIgnoringAsciiCaseWithTheOldAliases) {
  EXPECT_EQ(parse_trust_level(GetParam().text), GetParam().level) << GetParam().text;
}

// test, default and business are aliases of Sandbox, Standard and Enterprise. The entry with a
// leading blank shows that the parser does not trim its input.
INSTANTIATE_TEST_SUITE_P(
    Cards, TrustTexts,
    ::testing::Values(TrustCase{"sandbox", TrustLevel::Sandbox}, TrustCase{"TEST", TrustLevel::Sandbox},
                      TrustCase{"Standard", TrustLevel::Standard}, TrustCase{"default", TrustLevel::Standard},
                      TrustCase{"VERIFIED", TrustLevel::Verified}, TrustCase{"Business", TrustLevel::Enterprise},
                      TrustCase{"enterprise", TrustLevel::Enterprise}, TrustCase{"premium", std::nullopt},
                      TrustCase{" standard", std::nullopt}, TrustCase{"", std::nullopt}));

TEST(CardVocabulary, SkillNamesAndCapabilities) {
  EXPECT_EQ(a2a_skill_name(A2aSkill::RequestQuote), "request_quote");
  // The capability form has a prefix that the skill list column does not accept; a later test
  // stores one there and expects the read to fail.
  EXPECT_EQ(a2a_skill_capability(A2aSkill::RequestQuote), "commerce.request_quote");
  EXPECT_EQ(a2a_skill_names().size(), kA2aSkillCount);
  // Pins the last name, so a skill added after support has to change this line too.
  EXPECT_EQ(a2a_skill_names().back(), "support");
  EXPECT_EQ(trust_level_text(TrustLevel::Enterprise), "enterprise");
}

TEST(CardVocabulary, ListColumnsAreCompactJsonNames) {
  // Order and duplicates are kept: the writer neither sorts nor removes repeats.
  EXPECT_EQ(networks_json({X402Network::ArcTestnet, X402Network::Base, X402Network::ArcTestnet}),
            R"(["arc_testnet","base","arc_testnet"])");
  EXPECT_EQ(assets_json({X402Asset::Usdt, X402Asset::KrUsd, X402Asset::Eth}), R"(["usdt","krusd","eth"])");
  EXPECT_EQ(assets_json({}), "[]");
  // An empty skill list gives no text at all, which is stored as NULL, while an empty asset list
  // gives "[]". The registration and update tests rely on this difference.
  EXPECT_EQ(skills_json({}), std::nullopt);
  EXPECT_EQ(skills_json({A2aSkill::Sell, A2aSkill::DigitalDeliver}), R"(["sell","digital_deliver"])");
  // The quotes stay inside the percent signs so that a LIKE search matches a whole list element;
  // without them a name contained in a longer one would match as well.
  EXPECT_EQ(network_list_pattern(X402Network::ArcTestnet), R"(%"arc_testnet"%)");
}

// ---- Registration ----

TEST_F(AgentCards, ABareCardTakesTheDefaults) {
  const AgentCard card = register_card("0xAbC");
  EXPECT_EQ(card.supported_networks, std::vector<X402Network>{X402Network::KesChain});
  EXPECT_EQ(card.supported_assets, std::vector<X402Asset>{X402Asset::Usdc});
  EXPECT_TRUE(card.a2a_skills.empty());
  EXPECT_EQ(card.trust_level, TrustLevel::Standard);
  EXPECT_FALSE(card.requires_kyc);
  EXPECT_TRUE(card.active);
  EXPECT_EQ(card.endpoint_protocol, std::nullopt);
  EXPECT_EQ(card.verified_at, std::nullopt);
  EXPECT_EQ(card.verification_method, std::nullopt);
  EXPECT_EQ(card.suspended_at, std::nullopt);
  EXPECT_EQ(card.suspension_reason, std::nullopt);
  // Equal only if one instant is used for both columns; two separate clock reads could differ.
  EXPECT_EQ(card.created_at, card.updated_at);
  // The stored text is checked as well, since a reader that filled in the defaults by itself would
  // pass the checks above.
  EXPECT_EQ(stored(card, "supported_networks"), R"(["kes_chain"])");
  EXPECT_EQ(stored(card, "supported_assets"), R"(["usdc"])");
  EXPECT_EQ(stored(card, "a2a_skills"), "<null>");
  EXPECT_EQ(stored(card, "endpoint_protocol"), "<null>");
  EXPECT_EQ(stored(card, "trust_level"), "standard");
}

// Registration does not judge these values: an empty name, a negative limit, a repeated asset and
// metadata that is not JSON all come back unchanged.
TEST_F(AgentCards, GivenValuesAreStoredAsGivenAndEmptyListsStayEmpty) {
  RegisterAgentCard input = card_input("0x1", "");
  input.description = "sells coffee";
  // A list that is given but empty is not the same as one left out: this stores "[]", while an
  // unset list would become kes_chain.
  input.supported_networks = std::vector<X402Network>{};
  input.supported_assets = std::vector<X402Asset>{X402Asset::Usdt, X402Asset::Usdt};
  input.a2a_skills = std::vector<A2aSkill>{};
  input.trust_level = TrustLevel::Verified;
  input.endpoint_url = "https://bot.example/a2a";
  input.endpoint_protocol = "grpc";
  input.merchant_id = "m-1";
  input.merchant_name = "Beans";
  input.business_category = "food";
  input.max_transaction_amount = -5;
  // The largest signed 64-bit value; a narrower integer or a detour through a double would change
  // it.
  input.daily_volume_limit = 9223372036854775807;
  input.requires_kyc = true;
  input.metadata = "{not json";
  const AgentCard card = register_card(std::move(input));
  EXPECT_EQ(card.name, "");
  EXPECT_TRUE(card.supported_networks.empty());
  EXPECT_EQ(card.supported_assets, (std::vector<X402Asset>{X402Asset::Usdt, X402Asset::Usdt}));
  EXPECT_TRUE(card.a2a_skills.empty());
  EXPECT_EQ(stored(card, "supported_networks"), "[]");
  EXPECT_EQ(stored(card, "supported_assets"), R"(["usdt","usdt"])");
  // For skills the difference between empty and left out is lost: both are stored as NULL, and
  // NULL reads back as an empty list.
  EXPECT_EQ(stored(card, "a2a_skills"), "<null>");
  EXPECT_EQ(card.trust_level, TrustLevel::Verified);
  EXPECT_EQ(card.endpoint_protocol, "grpc");
  EXPECT_EQ(card.max_transaction_amount, -5);
  EXPECT_EQ(card.daily_volume_limit, 9223372036854775807);
  EXPECT_TRUE(card.requires_kyc);
  EXPECT_EQ(card.metadata, "{not json");
  EXPECT_EQ(card.description, "sells coffee");
}

TEST_F(AgentCards, ASecondCardForAWalletConflictsAndTheFirstStays) {
  const AgentCard first = register_card("0xw");
  // Calls the repository directly because the fixture's register_card helper would record the
  // expected refusal as a test failure.
  auto second = cards_->register_card(card_input("0xw", "other"));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message(), "Conflict: UNIQUE constraint failed: agent_cards.wallet_address");
  EXPECT_EQ(value("SELECT COUNT(*) FROM agent_cards"), 1);
  // The first name is still there, so the second registration did not act as an update of the
  // existing row.
  EXPECT_EQ(cards_->get(first.id).value()->name, "Seller bot");
  // Wallets that differ only in letter case are different wallets to the unique constraint.
  EXPECT_TRUE(cards_->register_card(card_input("0xW")).ok());
}

TEST_F(AgentCards, LookupsByIdAndByExactWallet) {
  const AgentCard card = register_card("0xAbC");
  EXPECT_EQ(cards_->get(card.id).value()->wallet_address, "0xAbC");
  // An unknown id is a successful read with no card in it, whereas update and delete_card report
  // "Record not found" as an error.
  EXPECT_EQ(cards_->get(Uuid::new_v4()).value(), std::nullopt);
  EXPECT_EQ(cards_->get_by_wallet("0xAbC").value()->id, card.id);
  EXPECT_EQ(cards_->get_by_wallet("0xabc").value(), std::nullopt);
}

// ---- The row reader ----

TEST_F(AgentCards, StoredTrustSpellingsReadAsTheirLevels) {
  const AgentCard card = register_card("0x1");
  // The inner single quotes belong to the SQL, because set pastes its value straight into the
  // UPDATE statement.
  for (const auto& [text, level] : std::vector<std::pair<std::string, TrustLevel>>{
           {"'BUSINESS'", TrustLevel::Enterprise}, {"'Test'", TrustLevel::Sandbox}, {"'default'", TrustLevel::Standard}}) {
    set(card, "trust_level", text);
    EXPECT_EQ(cards_->get(card.id).value()->trust_level, level) << text;
  }
  set(card, "trust_level", "'gold'");
  // parse_trust_level answers an unknown text with nullopt; the row reader turns that into an
  // error for the whole card instead of choosing a default level.
  auto read = cards_->get(card.id);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::agent_card::TrustLevel for agent_card.trust_level: 'gold' - Matching variant not "
            "found");
}

TEST_F(AgentCards, ListElementsMayBeOneKeyObjectsAndBlanksAreAllowed) {
  const AgentCard card = register_card("0x1");
  set(card, "supported_networks", R"(' [ {"arc_testnet": null} , "base" ] ')");
  set(card, "supported_assets", R"('["kr_usd","tether"]')");
  auto read = cards_->get(card.id);
  ASSERT_FALSE(read.ok());  // "tether" is a storage text, not a JSON name
  // The dots follow the preview even when nothing was cut: this list has only 19 characters.
  EXPECT_TRUE(contains(read.error().message(),
              "Invalid JSON for agent_card.supported_assets: '[\"kr_usd\",\"tether\"]...' - unknown "
                        "variant `tether`"));
  set(card, "supported_assets", R"('["kr_usd","wkr_usd","eth"]')");
  // Only the assets were replaced, so this read also covers the networks text with its blanks and
  // its one-key object. The reader takes kr_usd although assets_json writes krusd.
  const AgentCard again = cards_->get(card.id).value().value();
  EXPECT_EQ(again.supported_networks, (std::vector<X402Network>{X402Network::ArcTestnet, X402Network::Base}));
  EXPECT_EQ(again.supported_assets, (std::vector<X402Asset>{X402Asset::KrUsd, X402Asset::WkrUsd, X402Asset::Eth}));
}

TEST_F(AgentCards, NetworkTextFormsAreNotJsonNames) {
  const AgentCard card = register_card("0x1");
  set(card, "supported_networks", R"('["arc-testnet"]')");
  auto read = cards_->get(card.id);
  ASSERT_FALSE(read.ok());
  // Only the start of the list of expected names is matched, so a network added further down does
  // not break the test.
  EXPECT_TRUE(contains(read.error().message(), "unknown variant `arc-testnet`, expected one of `kes_chain`"));
}

TEST_F(AgentCards, ACapabilityNameInTheSkillListFailsWithA50BytePreview) {
  const AgentCard card = register_card("0x1");
  // The text has 54 characters, so the 50 character preview ends inside the last element, at
  // "commerce.se, while the error still names the whole variant.
  const std::string skills = R"(["sell","buy","quote","request_quote","commerce.sell"])";
  set(card, "a2a_skills", "'" + skills + "'");
  auto read = cards_->get(card.id);
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(contains(read.error().message(),
              "Invalid JSON for agent_card.a2a_skills: '" + skills.substr(0, 50) + "...' - unknown variant "
                        "`commerce.sell`, expected one of `sell`, `buy`"));
  // The lists are read before anything else: a bad id behind them is not reported.
  set(card, "id", "'not-a-uuid'");
  // With the id overwritten, a lookup by card.id would find no row, so the wallet is used. The set
  // helper also selects by id, so no further column of this card could be changed after that step.
  auto by_wallet = cards_->get_by_wallet("0x1");
  ASSERT_FALSE(by_wallet.ok());
  EXPECT_TRUE(contains(by_wallet.error().message(), "agent_card.a2a_skills"));
}

TEST_F(AgentCards, FlagsAreTrueOnlyForOne) {
  const AgentCard card = register_card("0x1");
  set(card, "active", "2");
  set(card, "requires_kyc", "1");
  const AgentCard read = cards_->get(card.id).value().value();
  // A stored 2 is neither an error nor true.
  EXPECT_FALSE(read.active);
  EXPECT_TRUE(read.requires_kyc);
  set(card, "requires_kyc", "NULL");
  // NULL in a flag column fails the read; it does not count as false.
  EXPECT_FALSE(cards_->get(card.id).ok());
}

// ---- Update and delete ----

TEST_F(AgentCards, UpdateMergesGivenFieldsAndLeavesSuspensionAlone) {
  const AgentCard card = register_card("0x1");
  ASSERT_TRUE(cards_->suspend(card.id, "fraud check").ok());
  set(card, "updated_at", "'2020-01-01T00:00:00+00:00'");
  UpdateAgentCard changes;
  changes.active = true;
  changes.a2a_skills = std::vector<A2aSkill>{A2aSkill::Ship};
  // An empty list that is given replaces the stored one, while supported_assets is left unset here
  // and keeps its usdc.
  changes.supported_networks = std::vector<X402Network>{};
  const AgentCard updated = cards_->update(card.id, changes).value();
  EXPECT_TRUE(updated.active);
  // Making the card active again through update does not clear the suspension reason or time.
  EXPECT_EQ(updated.suspension_reason, "fraud check");
  EXPECT_NE(updated.suspended_at, std::nullopt);
  EXPECT_EQ(updated.a2a_skills, std::vector<A2aSkill>{A2aSkill::Ship});
  EXPECT_TRUE(updated.supported_networks.empty());
  EXPECT_EQ(updated.supported_assets, std::vector<X402Asset>{X402Asset::Usdc});
  EXPECT_EQ(updated.wallet_address, "0x1");
  // The number is the same instant as the 2020 date written before the update. Backdating the row
  // makes the check independent of how finely the clock ticks.
  EXPECT_GT(updated.updated_at, Instant::from_unix_seconds(1577836800));

  UpdateAgentCard clear_skills;
  clear_skills.a2a_skills = std::vector<A2aSkill>{};
  cards_->update(card.id, clear_skills).value();
  EXPECT_EQ(stored(card, "a2a_skills"), "<null>");
  set(card, "updated_at", "'2020-01-01T00:00:00+00:00'");
  // A change set with no fields still moves updated_at forward, and created_at stays as it was.
  const AgentCard untouched = cards_->update(card.id, UpdateAgentCard{}).value();
  EXPECT_GT(untouched.updated_at, Instant::from_unix_seconds(1577836800));
  EXPECT_EQ(untouched.created_at, card.created_at);
}

TEST_F(AgentCards, UpdateOfAnUnknownCardWritesNothing) {
  UpdateAgentCard changes;
  changes.name = "x";
  // A random id matches no row, and the miss comes back as an error rather than as an empty
  // success.
  auto updated = cards_->update(Uuid::new_v4(), changes);
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error().message(), "Record not found");
}

TEST_F(AgentCards, DeletingACardUnlinksItsIdentitiesAndASecondDeleteFindsNothing) {
  const AgentCard card = register_card("0x1");
  RegisterAgentIdentity agent;
  agent.agent_registry = "r";
  agent.agent_id = "1";
  agent.agent_uri = "u";
  agent.agent_card_id = card.id;
  // The link has to be seen in place first, or finding it empty after the delete would prove
  // nothing.
  ASSERT_EQ(identities_->register_identity(agent).value().agent_card_id, card.id);
  ASSERT_TRUE(cards_->delete_card(card.id).ok());
  // The identity itself survives the deletion; only its reference to the card is cleared.
  EXPECT_EQ(identities_->get_identity("r", "1").value()->agent_card_id, std::nullopt);
  auto again = cards_->delete_card(card.id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Record not found");
}

}  // namespace
}  // namespace kestrune::agent_identity
