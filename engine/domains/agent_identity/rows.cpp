// Row readers of identities, feedback, responses, validation requests and
// answers, and agent cards with their JSON list columns.
#include "engine/domains/agent_identity/rows.hpp"

#include <span>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/events/event_field.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::agent_identity {

namespace {

using storage::SqliteAccessError;
using storage::Statement;
using storage::instant_at;
using storage::optional_instant_at;
using storage::optional_uuid_at;
using storage::uuid_at;

// Labels that the row readers hand to the storage error helpers, so that a failed read names the
// kind of record and the column. They are not SQL names: kCard says "agent_card" while the queries
// read the table agent_cards.
constexpr std::string_view kIdentity = "agent_identity";
constexpr std::string_view kFeedback = "agent_feedback";
constexpr std::string_view kFeedbackResponse = "agent_feedback_response";
constexpr std::string_view kValidationRequest = "agent_validation_request";
constexpr std::string_view kValidationResponse = "agent_validation_response";
constexpr std::string_view kCard = "agent_card";

// Column names in table order, so that finding them costs one compare each.
constexpr std::array<std::string_view, kIdentityColumnCount> kIdentityNames = {
    "id", "agent_registry", "agent_id", "agent_uri", "agent_wallet", "owner_address", "agent_card_id",
    "registration", "registration_hash", "wallet_proof_type", "wallet_proof", "wallet_proof_chain_id",
    "wallet_proof_deadline", "active", "created_at", "updated_at"};
// Each enumerator is the index of its name in kIdentityNames, and so of its slot in the
// IdentityColumns array. For example kIdProofType is 9 and kIdentityNames[9] is
// "wallet_proof_type". A new column has to go in at the same place in both lists, and
// kIdentityColumnCount has to grow with them; a shift in just one list makes the reader take its
// values from the wrong columns.
enum IdentityColumn : std::size_t {
  kIdId, kIdRegistry, kIdAgentId, kIdUri, kIdWallet, kIdOwner, kIdCard, kIdRegistration, kIdRegistrationHash,
  kIdProofType, kIdProof, kIdProofChain, kIdProofDeadline, kIdActive, kIdCreated, kIdUpdated
};

// The order here is bound to FeedbackColumn below. An array with fewer names than
// kFeedbackColumnCount would still compile and leave empty names at its end, so the count has to
// follow the list.
constexpr std::array<std::string_view, kFeedbackColumnCount> kFeedbackNames = {
    "id", "agent_registry", "agent_id", "client_address", "feedback_index", "value", "value_decimals", "tag1",
    "tag2", "endpoint", "feedback_uri", "feedback_hash", "is_revoked", "created_at", "revoked_at"};
// Indexes into kFeedbackNames, entry for entry: kFbRevoked is 12, the place of "is_revoked".
enum FeedbackColumn : std::size_t {
  kFbId, kFbRegistry, kFbAgentId, kFbClient, kFbIndex, kFbValue, kFbDecimals, kFbTag1, kFbTag2, kFbEndpoint,
  kFbUri, kFbHash, kFbRevoked, kFbCreated, kFbRevokedAt
};

// This table has no enum. map_feedback_response_row uses the plain numbers 0 to 8 in this order,
// so moving a name here means changing the numbers there.
constexpr std::array<std::string_view, kFeedbackResponseColumnCount> kFeedbackResponseNames = {
    "id", "agent_registry", "agent_id", "client_address", "feedback_index", "responder_address", "response_uri",
    "response_hash", "created_at"};

// Read by the plain numbers 0 to 5 in map_validation_request_row, where 0 is the request hash, as
// these rows have no separate id column.
constexpr std::array<std::string_view, kValidationRequestColumnCount> kValidationRequestNames = {
    "request_hash", "agent_registry", "agent_id", "validator_address", "request_uri", "created_at"};

// Read by the plain numbers 0 to 9 in map_validation_response_row. The id comes first here, so
// request_hash is at 1 and not at 0 as in the request table.
constexpr std::array<std::string_view, kValidationResponseColumnCount> kValidationResponseNames = {
    "id", "request_hash", "agent_registry", "agent_id", "validator_address", "response", "response_uri",
    "response_hash", "tag", "created_at"};

constexpr std::array<std::string_view, kCardColumnCount> kCardNames = {
    "id", "name", "description", "wallet_address", "public_key", "supported_networks", "supported_assets",
    "a2a_skills", "trust_level", "verified_at", "verification_method", "endpoint_url", "endpoint_protocol",
    "merchant_id", "merchant_name", "business_category", "max_transaction_amount", "daily_volume_limit",
    "requires_kyc", "active", "suspended_at", "suspension_reason", "metadata", "created_at", "updated_at"};
// Indexes into kCardNames, from kCdId at 0 to kCdUpdated at 24. For example kCdTrust is 8, the
// place of "trust_level". map_card_row reads the fields in another order than this, which is fine
// because it goes by these names.
enum CardColumn : std::size_t {
  kCdId, kCdName, kCdDescription, kCdWallet, kCdPublicKey, kCdNetworks, kCdAssets, kCdSkills, kCdTrust,
  kCdVerifiedAt, kCdVerificationMethod, kCdEndpointUrl, kCdEndpointProtocol, kCdMerchantId, kCdMerchantName,
  kCdCategory, kCdMaxAmount, kCdDailyLimit, kCdKyc, kCdActive, kCdSuspendedAt, kCdSuspensionReason, kCdMetadata,
  kCdCreated, kCdUpdated
};

// A list column of JSON names read into values: each element a name out of
// `names` (as a string or as {name: null}); `value_of(i)` maps the index of
// the accepted name to its value.
template <typename E, typename ValueOf>
Result<std::vector<E>, SqliteAccessError> enum_list(std::string_view text, std::span<const std::string_view> names,
                                                    ValueOf&& value_of, std::string_view column) {
  // Filled from inside the decoder callback, one push for each accepted element, so order and
  // duplicates in the stored array are kept and an empty array gives an empty vector.
  std::vector<E> out;
  auto decoded = json::decode_text(text, [&](const json::Decoder& dec, const json::Value& v) {
    return dec.sequence(v, [&](const json::Value& element) -> Status<json::JsonError> {
      // The index is a position in `names`, not yet an enum value. A name outside the list ends
      // the decoding with an error, so one unknown element refuses the whole list instead of being
      // skipped.
      KR_ASSIGN(std::size_t index, dec.enumeration(element, names));
      out.push_back(value_of(index));
      return Unit{};
    });
  });
  // By now `out` may hold the elements before the bad one. They are dropped with this return, and
  // the JSON error is rewritten as a row failure that carries the text, the record label and the
  // column.
  if (!decoded.ok()) {
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(text, kCard, column, decoded.error().message())));
  }
  return out;
}

// A position in Names::accepted need not equal the enumerator, so it goes through
// value_of_accepted before the cast. Casting the position directly would tie the enum to the order
// of the accepted names.
Result<std::vector<X402Network>, SqliteAccessError> read_networks(std::string_view text) {
  using Names = events::EventEnumNames<X402Network>;
  return enum_list<X402Network>(
      text, Names::accepted, [](std::size_t i) { return static_cast<X402Network>(Names::value_of_accepted(i)); },
      "supported_networks");
}

Result<std::vector<X402Asset>, SqliteAccessError> read_assets(std::string_view text) {
  using Names = events::EventEnumNames<X402Asset>;
  return enum_list<X402Asset>(
      text, Names::accepted, [](std::size_t i) { return static_cast<X402Asset>(Names::value_of_accepted(i)); },
      "supported_assets");
}

// Unlike networks and assets, the position itself is cast to the enum here. a2a_skill_names()
// therefore has to list the names in enumerator order, starting from 0.
Result<std::vector<A2aSkill>, SqliteAccessError> read_skills(std::string_view text) {
  return enum_list<A2aSkill>(
      text, a2a_skill_names(), [](std::size_t i) { return static_cast<A2aSkill>(i); }, "a2a_skills");
}

// Builds the text that enum_list reads back. Names are put between quotes without escaping, so
// `name_of` has to give names that hold no quote or backslash. An empty vector gives "[]". No
// spaces are written, and the quotes around each name are what the patterns of list_pattern look
// for.
template <typename E, typename NameOf>
std::string names_json(const std::vector<E>& values, NameOf&& name_of) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The comma goes before every element but the first, so none trails at the end, which JSON
    // would not allow.
    if (i) out += ',';
    out += '"';
    out += name_of(values[i]);
    out += '"';
  }
  out += ']';
  return out;
}

// The enum value indexes `written` directly, the reverse of read_networks, which starts from a
// position in `accepted`. What is written here has to be among the accepted names, or a stored
// card could not be read again.
std::string_view network_name(X402Network network) {
  return events::EventEnumNames<X402Network>::written[static_cast<std::size_t>(network)];
}
std::string_view asset_name(X402Asset asset) {
  return events::EventEnumNames<X402Asset>::written[static_cast<std::size_t>(asset)];
}

// The percent signs let the name stand anywhere in the array, and the quotes tie the match to both
// ends of an element. This works only while names_json writes its names quoted and unescaped.
std::string list_pattern(std::string_view name) {
  std::string out = "%\"";
  out += name;
  out += "\"%";
  return out;
}

}  // namespace

// Slot i of the result is the position of kIdentityNames[i] in the row. The reader can then index
// by the enum, whatever place the column has in the table. The five functions below do the same
// with their own name lists.
Result<IdentityColumns, SqliteAccessError> identity_columns(const Statement& row) {
  return storage::column_positions(row, kIdentityNames);
}
Result<FeedbackColumns, SqliteAccessError> feedback_columns(const Statement& row) {
  return storage::column_positions(row, kFeedbackNames);
}
Result<FeedbackResponseColumns, SqliteAccessError> feedback_response_columns(const Statement& row) {
  return storage::column_positions(row, kFeedbackResponseNames);
}
Result<ValidationRequestColumns, SqliteAccessError> validation_request_columns(const Statement& row) {
  return storage::column_positions(row, kValidationRequestNames);
}
Result<ValidationResponseColumns, SqliteAccessError> validation_response_columns(const Statement& row) {
  return storage::column_positions(row, kValidationResponseNames);
}
Result<CardColumns, SqliteAccessError> card_columns(const Statement& row) {
  return storage::column_positions(row, kCardNames);
}

// Copies one row into a record field by field. The first column that fails to read ends the
// function with its error, and the half-filled record is dropped, so a caller gets a full identity
// or none.
Result<AgentIdentity, SqliteAccessError> map_identity_row(const Statement& row, const IdentityColumns& at) {
  AgentIdentity r;
  KR_ASSIGN(r.id, uuid_at(row, at[kIdId], kIdentity, "id"));
  KR_ASSIGN(r.agent_registry, row.get_text(at[kIdRegistry]));
  KR_ASSIGN(r.agent_id, row.get_text(at[kIdAgentId]));
  KR_ASSIGN(r.agent_uri, row.get_text(at[kIdUri]));
  KR_ASSIGN(r.agent_wallet, row.get_optional_text(at[kIdWallet]));
  KR_ASSIGN(r.owner_address, row.get_optional_text(at[kIdOwner]));
  KR_ASSIGN(r.agent_card_id, optional_uuid_at(row, at[kIdCard], kIdentity, "agent_card_id"));
  KR_ASSIGN(r.registration, row.get_optional_text(at[kIdRegistration]));
  KR_ASSIGN(r.registration_hash, row.get_optional_text(at[kIdRegistrationHash]));
  // Taken as a view because the text is parsed at once and not kept.
  KR_ASSIGN(std::optional<std::string_view> proof_type, row.get_optional_text_view(at[kIdProofType]));
  if (proof_type) {
    r.wallet_proof_type = parse_wallet_proof_type(*proof_type);
    // NULL leaves the field empty, but text that is no known proof type is an error. Leaving it
    // empty as well would make a bad value look like an identity without a proof.
    if (!r.wallet_proof_type) {
      return Err(
          storage::no_matching_variant(kAgentWalletProofTypeTypePath, kIdentity, "wallet_proof_type", *proof_type));
    }
  }
  KR_ASSIGN(r.wallet_proof, row.get_optional_text(at[kIdProof]));
  // A worked case: a stored -1 becomes 18446744073709551615, the same 64 bits read as unsigned.
  // optional_u64_param does the opposite cast when writing, so each value comes back as it went
  // in.
  KR_ASSIGN(std::optional<std::int64_t> chain_id, row.get_optional_i64(at[kIdProofChain]));
  // Chain ids are unsigned 64-bit; the column keeps the same bits signed.
  if (chain_id) r.wallet_proof_chain_id = static_cast<std::uint64_t>(*chain_id);
  KR_ASSIGN(r.wallet_proof_deadline,
            optional_instant_at(row, at[kIdProofDeadline], kIdentity, "wallet_proof_deadline"));
  KR_ASSIGN(r.active, storage::flag_at(row, at[kIdActive], storage::Flag::kOne));
  KR_ASSIGN(r.created_at, instant_at(row, at[kIdCreated], kIdentity, "created_at"));
  KR_ASSIGN(r.updated_at, instant_at(row, at[kIdUpdated], kIdentity, "updated_at"));
  return r;
}

Result<AgentFeedback, SqliteAccessError> map_feedback_row(const Statement& row, const FeedbackColumns& at) {
  AgentFeedback r;
  KR_ASSIGN(r.id, uuid_at(row, at[kFbId], kFeedback, "id"));
  KR_ASSIGN(r.agent_registry, row.get_text(at[kFbRegistry]));
  KR_ASSIGN(r.agent_id, row.get_text(at[kFbAgentId]));
  KR_ASSIGN(r.client_address, row.get_text(at[kFbClient]));
  KR_ASSIGN(std::int64_t index, row.get_i64(at[kFbIndex]));
  // The index is unsigned in the record and signed in SQLite, so the cast restores the upper half
  // of the range: a stored -1 reads as 18446744073709551615.
  r.feedback_index = static_cast<std::uint64_t>(index);
  KR_ASSIGN(std::int64_t value, row.get_i64(at[kFbValue]));
  r.value = value;
  KR_ASSIGN(std::int64_t decimals, row.get_i64(at[kFbDecimals]));
  r.value_decimals = static_cast<std::uint8_t>(decimals);
  KR_ASSIGN(r.tag1, row.get_optional_text(at[kFbTag1]));
  KR_ASSIGN(r.tag2, row.get_optional_text(at[kFbTag2]));
  KR_ASSIGN(r.endpoint, row.get_optional_text(at[kFbEndpoint]));
  KR_ASSIGN(r.feedback_uri, row.get_optional_text(at[kFbUri]));
  KR_ASSIGN(r.feedback_hash, row.get_optional_text(at[kFbHash]));
  KR_ASSIGN(r.is_revoked, storage::flag_at(row, at[kFbRevoked], storage::Flag::kOne));
  KR_ASSIGN(r.created_at, instant_at(row, at[kFbCreated], kFeedback, "created_at"));
  // Read on its own, without regard to is_revoked: a NULL here leaves the time empty even when the
  // flag is set.
  KR_ASSIGN(r.revoked_at, optional_instant_at(row, at[kFbRevokedAt], kFeedback, "revoked_at"));
  return r;
}

// The numbers below are places in kFeedbackResponseNames. Registry, agent id, client address and
// feedback index sit at 1 to 4, the same places they have in kFeedbackNames.
Result<AgentFeedbackResponse, SqliteAccessError> map_feedback_response_row(const Statement& row,
                                                                           const FeedbackResponseColumns& at) {
  AgentFeedbackResponse r;
  KR_ASSIGN(r.id, uuid_at(row, at[0], kFeedbackResponse, "id"));
  KR_ASSIGN(r.agent_registry, row.get_text(at[1]));
  KR_ASSIGN(r.agent_id, row.get_text(at[2]));
  KR_ASSIGN(r.client_address, row.get_text(at[3]));
  KR_ASSIGN(std::int64_t index, row.get_i64(at[4]));
  // The same cast as in map_feedback_row, so that the index of a response compares equal to that
  // of its feedback over the whole unsigned range.
  r.feedback_index = static_cast<std::uint64_t>(index);
  KR_ASSIGN(r.responder_address, row.get_text(at[5]));
  KR_ASSIGN(r.response_uri, row.get_text(at[6]));
  KR_ASSIGN(r.response_hash, row.get_optional_text(at[7]));
  KR_ASSIGN(r.created_at, instant_at(row, at[8], kFeedbackResponse, "created_at"));
  return r;
}

Result<AgentValidationRequest, SqliteAccessError> map_validation_request_row(const Statement& row,
                                                                             const ValidationRequestColumns& at) {
  AgentValidationRequest r;
  KR_ASSIGN(r.request_hash, row.get_text(at[0]));
  KR_ASSIGN(r.agent_registry, row.get_text(at[1]));
  KR_ASSIGN(r.agent_id, row.get_text(at[2]));
  KR_ASSIGN(r.validator_address, row.get_text(at[3]));
  KR_ASSIGN(r.request_uri, row.get_text(at[4]));
  KR_ASSIGN(r.created_at, instant_at(row, at[5], kValidationRequest, "created_at"));
  return r;
}

// The numbers below are places in kValidationResponseNames. Only the URI, hash and tag, at 6 to 8,
// may be NULL; the other columns are read with the readers for required values.
Result<AgentValidationResponse, SqliteAccessError> map_validation_response_row(
    const Statement& row, const ValidationResponseColumns& at) {
  AgentValidationResponse r;
  KR_ASSIGN(r.id, uuid_at(row, at[0], kValidationResponse, "id"));
  KR_ASSIGN(r.request_hash, row.get_text(at[1]));
  KR_ASSIGN(r.agent_registry, row.get_text(at[2]));
  KR_ASSIGN(r.agent_id, row.get_text(at[3]));
  KR_ASSIGN(r.validator_address, row.get_text(at[4]));
  KR_ASSIGN(std::int64_t score, row.get_i64(at[5]));
  r.response = static_cast<std::uint8_t>(score);
  KR_ASSIGN(r.response_uri, row.get_optional_text(at[6]));
  KR_ASSIGN(r.response_hash, row.get_optional_text(at[7]));
  KR_ASSIGN(r.tag, row.get_optional_text(at[8]));
  KR_ASSIGN(r.created_at, instant_at(row, at[9], kValidationResponse, "created_at"));
  return r;
}

Result<AgentCard, SqliteAccessError> map_card_row(const Statement& row, const CardColumns& at) {
  AgentCard c;
  // The lists first: a card whose lists do not read is refused before
  // anything else is looked at.
  KR_ASSIGN(std::string_view networks, row.get_text_view(at[kCdNetworks]));
  KR_ASSIGN(std::string_view assets, row.get_text_view(at[kCdAssets]));
  // Skills may be NULL while networks and assets may not, which matches the writers: skills_json
  // gives no value for an empty list, networks_json and assets_json give "[]".
  KR_ASSIGN(std::optional<std::string_view> skills, row.get_optional_text_view(at[kCdSkills]));
  KR_ASSIGN(c.supported_networks, read_networks(networks));
  KR_ASSIGN(c.supported_assets, read_assets(assets));
  // With NULL the vector keeps its empty start value, so a card stored without skills reads back
  // as one with an empty list.
  if (skills) {
    KR_ASSIGN(c.a2a_skills, read_skills(*skills));
  }
  KR_ASSIGN(c.id, uuid_at(row, at[kCdId], kCard, "id"));
  KR_ASSIGN(c.name, row.get_text(at[kCdName]));
  KR_ASSIGN(c.wallet_address, row.get_text(at[kCdWallet]));
  KR_ASSIGN(c.public_key, row.get_text(at[kCdPublicKey]));
  KR_ASSIGN(c.description, row.get_optional_text(at[kCdDescription]));
  KR_ASSIGN(std::string_view trust, row.get_text_view(at[kCdTrust]));
  auto level = parse_trust_level(trust);
  // The trust level is required and has no fallback: unknown text refuses the card instead of
  // giving it some default level.
  if (!level) return Err(storage::no_matching_variant(kTrustLevelTypePath, kCard, "trust_level", trust));
  c.trust_level = *level;
  KR_ASSIGN(c.verified_at, optional_instant_at(row, at[kCdVerifiedAt], kCard, "verified_at"));
  KR_ASSIGN(c.verification_method, row.get_optional_text(at[kCdVerificationMethod]));
  KR_ASSIGN(c.endpoint_url, row.get_optional_text(at[kCdEndpointUrl]));
  KR_ASSIGN(c.endpoint_protocol, row.get_optional_text(at[kCdEndpointProtocol]));
  KR_ASSIGN(c.merchant_id, row.get_optional_text(at[kCdMerchantId]));
  KR_ASSIGN(c.merchant_name, row.get_optional_text(at[kCdMerchantName]));
  KR_ASSIGN(c.business_category, row.get_optional_text(at[kCdCategory]));
  // Both limits stay optional, so a NULL column remains distinct from a stored 0.
  KR_ASSIGN(c.max_transaction_amount, row.get_optional_i64(at[kCdMaxAmount]));
  KR_ASSIGN(c.daily_volume_limit, row.get_optional_i64(at[kCdDailyLimit]));
  KR_ASSIGN(c.requires_kyc, storage::flag_at(row, at[kCdKyc], storage::Flag::kOne));
  KR_ASSIGN(c.active, storage::flag_at(row, at[kCdActive], storage::Flag::kOne));
  KR_ASSIGN(c.suspended_at, optional_instant_at(row, at[kCdSuspendedAt], kCard, "suspended_at"));
  KR_ASSIGN(c.suspension_reason, row.get_optional_text(at[kCdSuspensionReason]));
  KR_ASSIGN(c.metadata, row.get_optional_text(at[kCdMetadata]));
  KR_ASSIGN(c.created_at, instant_at(row, at[kCdCreated], kCard, "created_at"));
  KR_ASSIGN(c.updated_at, instant_at(row, at[kCdUpdated], kCard, "updated_at"));
  return c;
}

// Values go to the question marks by position, so `params` has to follow their order in `sql`.
// Binding has to come after preparing and before execute. For an UPDATE or DELETE a result of 0
// means that no row matched, which is not an error.
Result<std::int64_t, SqliteAccessError> execute_counted(storage::Connection& connection, std::string_view sql,
                                                        const storage::SqlParams& params) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  storage::bind_params(statement, params);
  return statement.execute();
}

std::string networks_json(const std::vector<X402Network>& networks) { return names_json(networks, network_name); }

std::string assets_json(const std::vector<X402Asset>& assets) { return names_json(assets, asset_name); }

// No value stands for an empty list and is stored as NULL; map_card_row turns it back into an
// empty vector.
std::optional<std::string> skills_json(const std::vector<A2aSkill>& skills) {
  if (skills.empty()) return std::nullopt;
  return names_json(skills, a2a_skill_name);
}

// The pattern takes its name from the same function as networks_json, so a filter looks for
// exactly the spelling that was stored. The two functions below keep the same pairing for assets
// and skills.
std::string network_list_pattern(X402Network network) { return list_pattern(network_name(network)); }
std::string asset_list_pattern(X402Asset asset) { return list_pattern(asset_name(asset)); }
std::string skill_list_pattern(A2aSkill skill) { return list_pattern(a2a_skill_name(skill)); }

}  // namespace kestrune::agent_identity
