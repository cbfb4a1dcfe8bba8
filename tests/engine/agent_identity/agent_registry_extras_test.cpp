// The registry operations no Python method reaches: identity metadata,
// feedback responses, the clients and last index of an agent's feedback,
// the request hashes of an agent or a validator; and the wallet proof
// spellings the identity registry reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/agent_identity/agent_registry_test_support.hpp"

namespace kestrune::agent_identity {
namespace {

// Drives the identity, reputation and validation repositories directly, mostly for agent "7" of
// registry "r". Of the two helpers, give stores feedback at once, while response_to only fills a
// request that a test may still change. Feedback indexes count from 1 for each client, so the
// order of give calls decides which entry a later revoke or response refers to. No identity is
// registered in these tests, and metadata, feedback and validation requests are accepted without
// one.
class AgentRegistryExtras : public testing::AgentRegistryDatabase {
 protected:
  AgentFeedback give(const std::string& client, FeedbackValue value = 1, std::uint8_t decimals = 0) {
    GiveFeedback input;
    input.agent_registry = "r";
    input.agent_id = "7";
    input.client_address = client;
    input.value = value;
    input.value_decimals = decimals;
    auto stored = reputation_->give_feedback(std::move(input));
    // An ASSERT macro cannot be used in a function that returns a value, so a failure is recorded
    // here and a blank feedback is returned. The streamed error is only evaluated when the check
    // fails.
    EXPECT_TRUE(stored.ok()) << stored.error().message();
    return stored.ok() ? stored.value() : AgentFeedback{};
  }
  // Does not check that the index exists, so it can also build a request that must be refused.
  AppendFeedbackResponse response_to(const std::string& client, std::uint64_t index, const std::string& responder) {
    AppendFeedbackResponse input;
    input.agent_registry = "r";
    input.agent_id = "7";
    input.client_address = client;
    input.feedback_index = index;
    input.responder_address = responder;
    input.response_uri = "ipfs://reply";
    return input;
  }
};

TEST(WalletProofTypes, ExactSpellingsOnly) {
  EXPECT_EQ(parse_wallet_proof_type("eip_712"), AgentWalletProofType::Eip712);
  EXPECT_EQ(parse_wallet_proof_type("eip712"), AgentWalletProofType::Eip712);
  EXPECT_EQ(parse_wallet_proof_type("erc_1271"), AgentWalletProofType::Erc1271);
  EXPECT_EQ(parse_wallet_proof_type("erc1271"), AgentWalletProofType::Erc1271);
  // Unlike trust levels, these texts are compared with their letter case, and neither hyphens nor
  // blanks are accepted.
  for (const char* text : {"EIP_712", "Eip712", "erc-1271", "", " eip712"}) {
    EXPECT_EQ(parse_wallet_proof_type(text), std::nullopt) << text;
  }
  // Two spellings are read for each type, but the form with the underscore is the one written.
  EXPECT_EQ(wallet_proof_type_text(AgentWalletProofType::Erc1271), "erc_1271");
}

TEST_F(AgentRegistryExtras, MetadataIsKeptPerKeyWhetherOrNotTheIdentityExists) {
  // The zero byte comes first on purpose: handling the value as a C string would cut it to
  // nothing, and 0xff is not valid UTF-8.
  const std::vector<std::uint8_t> first = {0x00, 0xff, 0x10};
  ASSERT_TRUE(identities_->set_metadata("r", "ghost", "avatar", first).ok());
  EXPECT_EQ(identities_->get_metadata("r", "ghost", "avatar").value(), first);
  EXPECT_EQ(raw_->text("SELECT typeof(metadata_value) FROM agent_identity_metadata"), "blob");
  // Backdates both columns so that the second write shows what it touches: created_at must
  // survive, which deleting and inserting the row again would not ensure.
  ASSERT_TRUE(raw_->exec("UPDATE agent_identity_metadata SET created_at = '2020-01-01T00:00:00+00:00', "
                         "updated_at = '2020-01-01T00:00:00+00:00'") == SQLITE_OK);
  const std::vector<std::uint8_t> second = {0x42};
  ASSERT_TRUE(identities_->set_metadata("r", "ghost", "avatar", second).ok());
  EXPECT_EQ(identities_->get_metadata("r", "ghost", "avatar").value(), second);
  EXPECT_EQ(raw_->text("SELECT created_at FROM agent_identity_metadata"), "2020-01-01T00:00:00+00:00");
  EXPECT_NE(raw_->text("SELECT updated_at FROM agent_identity_metadata"), "2020-01-01T00:00:00+00:00");
  EXPECT_EQ(identities_->get_metadata("r", "ghost", "missing").value(), std::nullopt);
  EXPECT_EQ(identities_->get_metadata("r", "other", "avatar").value(), std::nullopt);
  ASSERT_TRUE(identities_->delete_metadata("r", "ghost", "avatar").ok());
  // Deleting a key that is already gone succeeds, unlike a second delete_card.
  ASSERT_TRUE(identities_->delete_metadata("r", "ghost", "avatar").ok());
  EXPECT_EQ(identities_->get_metadata("r", "ghost", "avatar").value(), std::nullopt);
}

TEST_F(AgentRegistryExtras, ResponsesAreAppendedToExistingFeedbackEvenRevoked) {
  give("0xa");
  // The first feedback of a client has index 1; revoking it does not close it for responses.
  ASSERT_TRUE(reputation_->revoke_feedback("r", "7", "0xa", 1).ok());
  const AgentFeedbackResponse first = reputation_->append_response(response_to("0xa", 1, "0xagent")).value();
  EXPECT_EQ(first.responder_address, "0xagent");
  EXPECT_EQ(first.feedback_index, 1u);
  EXPECT_EQ(first.response_hash, std::nullopt);
  AppendFeedbackResponse with_hash = response_to("0xa", 1, "0xauditor");
  with_hash.response_hash = "0xh";
  EXPECT_EQ(reputation_->append_response(with_hash).value().response_hash, "0xh");
  // The same responder may answer one feedback more than once.
  ASSERT_TRUE(reputation_->append_response(response_to("0xa", 1, "0xagent")).ok());

  // Client 0xa has a single feedback, so index 2 does not exist and nothing may be stored; the
  // count below stays at two responses from 0xagent and one from 0xauditor.
  auto missing = reputation_->append_response(response_to("0xa", 2, "0xagent"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
  EXPECT_EQ(value("SELECT COUNT(*) FROM agent_feedback_responses"), 3);

  EXPECT_EQ(reputation_->count_responses("r", "7", "0xa", 1, std::nullopt).value(), 3u);
  // An empty responder list means no filter, just like nullopt; it does not mean nobody.
  EXPECT_EQ(reputation_->count_responses("r", "7", "0xa", 1, std::vector<std::string>{}).value(), 3u);
  EXPECT_EQ(reputation_->count_responses("r", "7", "0xa", 1, std::vector<std::string>{"0xagent"}).value(), 2u);
  EXPECT_EQ(reputation_->count_responses("r", "7", "0xa", 1, std::vector<std::string>{"0xauditor", "0xnone"})
                .value(),
            1u);
  // Counting for a feedback that does not exist gives zero, although appending to it is an error.
  EXPECT_EQ(reputation_->count_responses("r", "7", "0xa", 2, std::nullopt).value(), 0u);
}

TEST_F(AgentRegistryExtras, ClientsAndLastIndexesCountRevokedFeedback) {
  EXPECT_TRUE(reputation_->get_clients("r", "7").value().empty());
  // Zero stands for no feedback yet, which is unambiguous because real indexes start at 1.
  EXPECT_EQ(reputation_->get_last_feedback_index("r", "7", "0xa").value(), 0u);
  give("0xa");
  give("0xa");
  give("0xb");
  ASSERT_TRUE(reputation_->revoke_feedback("r", "7", "0xa", 2).ok());
  std::vector<std::string> clients = reputation_->get_clients("r", "7").value();
  // Sorted because the test does not rely on the order of the clients; 0xa is listed once despite
  // its two entries.
  std::sort(clients.begin(), clients.end());
  EXPECT_EQ(clients, (std::vector<std::string>{"0xa", "0xb"}));
  // The revoked entry with index 2 still counts as the last one.
  EXPECT_EQ(reputation_->get_last_feedback_index("r", "7", "0xa").value(), 2u);
  EXPECT_EQ(reputation_->get_last_feedback_index("r", "7", "0xb").value(), 1u);
  EXPECT_EQ(reputation_->get_last_feedback_index("r", "8", "0xa").value(), 0u);
}

TEST_F(AgentRegistryExtras, FeedbackLimitsAreCheckedBeforeAnyWrite) {
  GiveFeedback input;
  input.agent_registry = "r";
  input.agent_id = "7";
  input.client_address = "0xa";
  input.value_decimals = 19;
  // Two to the power of 70 does not fit 64 bits, so both limits are broken at once and the first
  // message shows that the decimals are checked first. Lowering them to 18 then brings out the
  // range error.
  input.value = static_cast<FeedbackValue>(1) << 70;
  EXPECT_EQ(reputation_->give_feedback(input).error().message(),
            "Validation error: value_decimals must be between 0 and 18");
  input.value_decimals = 18;
  EXPECT_EQ(reputation_->give_feedback(input).error().message(),
            "Validation error: feedback value exceeds i64 range");
  EXPECT_EQ(value("SELECT COUNT(*) FROM agent_feedback"), 0);
  // An empty client list is refused here, whereas count_responses takes an empty responder list as
  // everyone.
  EXPECT_EQ(reputation_->feedback_summary("r", "7", {}, std::nullopt, std::nullopt).error().message(),
            "Validation error: client_addresses must be provided");
}

TEST_F(AgentRegistryExtras, SummaryScalesUpwardAndKeepsEveryDigit) {
  give("0xa", 1, 18);
  // The smallest signed 64-bit value, written as a subtraction because its positive counterpart
  // does not fit the type as a literal.
  give("0xb", -9223372036854775807 - 1, 0);
  const FeedbackSummary summary =
      reputation_->feedback_summary("r", "7", {"0xa", "0xb"}, std::nullopt, std::nullopt).value();
  EXPECT_EQ(summary.count, 2u);
  EXPECT_EQ(summary.summary_value_decimals, 18);
  // The sum is brought to the larger scale of 18 decimals: the second value is multiplied by 10^18
  // and the first stays 1, giving -9223372036854775807999999999999999999. Arithmetic in 64 bits
  // would overflow, and a double would lose the final 1.
  const FeedbackValue expected =
      static_cast<FeedbackValue>(-9223372036854775807 - 1) * static_cast<FeedbackValue>(1000000000000000000LL) + 1;
  EXPECT_TRUE(summary.summary_value == expected);
}

TEST_F(AgentRegistryExtras, RequestHashesOfAnAgentAndOfAValidator) {
  // Agent 7 and validator v1 share only h1, so a query that filtered by the wrong column would
  // return a different pair.
  for (const auto& [hash, agent, validator] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"h1", "7", "v1"}, {"h2", "7", "v2"}, {"h3", "8", "v1"}}) {
    // The fields are filled by position and are all strings, so swapping two of them would still
    // compile.
    RequestValidation input{hash, "r", agent, validator, "ipfs://req"};
    ASSERT_TRUE(validation_->request_validation(input).ok());
  }
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(validation_->get_agent_request_hashes("r", "7").value()),
            (std::vector<std::string>{"h1", "h2"}));
  EXPECT_EQ(sorted(validation_->get_validator_request_hashes("v1").value()),
            (std::vector<std::string>{"h1", "h3"}));
  EXPECT_TRUE(validation_->get_agent_request_hashes("r", "9").value().empty());
  EXPECT_TRUE(validation_->get_validator_request_hashes("nobody").value().empty());
}

TEST_F(AgentRegistryExtras, AnAnswerAboveOneHundredTouchesNoDatabase) {
  RespondValidation answer;
  // 101 is the smallest score over the limit.
  answer.response = 101;
  // No such request either: the score is refused first.
  EXPECT_EQ(validation_->respond_validation("none", answer).error().message(),
            "Validation error: validation response must be between 0 and 100");
}

}  // namespace
}  // namespace kestrune::agent_identity
