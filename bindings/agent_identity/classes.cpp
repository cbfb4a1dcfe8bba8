// Python classes of the agent identity and reputation area: Erc8004 and the
// seven read-only data classes it hands out. Each data class holds the
// engine's record as read and renders an attribute when Python reads it:
// identifiers and instants as text, unsigned 64-bit counts, indexes and
// chain ids and signed 128-bit values as decimal text, small numbers as int.

#include <optional>
#include <string>
#include <vector>

#include "bindings/agent_identity/bindings.hpp"
#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/agent_identity/model.hpp"

namespace kestrune::py {
namespace {

using agent_identity::AgentFeedback;
using agent_identity::AgentIdentity;
using agent_identity::AgentValidationRequest;
using agent_identity::AgentValidationResponse;
using agent_identity::AgentValidationStatus;
using agent_identity::FeedbackSummary;
using agent_identity::ValidationSummary;


// The proof types in the forms the wallet-proof parser takes: each type's
// stored text and that text without its underscore, kept only where the
// parser reads it back as the same type.
std::vector<std::string> wallet_proof_type_texts() {
  using agent_identity::AgentWalletProofType;
  std::vector<std::string> out;
  // The proof types are listed by hand. An enumerator added to AgentWalletProofType shows up among
  // the WalletProofType texts only once it is named here as well.
  for (AgentWalletProofType type : {AgentWalletProofType::Eip712, AgentWalletProofType::Erc1271}) {
    const std::string stored(agent_identity::wallet_proof_type_text(type));
    std::string joined = stored;
    // The underscore is removed from a copy because the stored spelling is still needed for the
    // loop below. A text such as "ab_12" would give the pair "ab_12" and "ab12".
    std::erase(joined, '_');
    // The stored spelling is tried first, so for each type it comes before the joined one in the
    // published list.
    for (const std::string& form : {stored, joined}) {
      // This round trip ties the list to the parser: a form that the parser reads as anything but
      // this type is left out. Should the parser stop taking one spelling, that text drops out of
      // the list without a change here.
      if (agent_identity::parse_wallet_proof_type(form) == type) out.push_back(form);
    }
  }
  return out;
}

// One enum describes what callers may pass, the other what they get back. The parameter rows in
// bindings.hpp refer to the first as "@!WalletProofType", and the wallet_proof_type row of
// kAgentIdentityFields refers to the second as "@WalletProofRecordType". These links are plain
// strings, so the compiler won't notice a name changed on one side only.
const EnumDecl kErc8004Enums[] = {
    {"WalletProofType", wallet_proof_type_texts},
    // An identity reads its proof's type by the stored text alone, from the
    // table the getter renders by.
    {"WalletProofRecordType", enum_texts<agent_identity::AgentWalletProofType, agent_identity::wallet_proof_type_text>,
     "the texts a record reads back"},
};

// Each row joins a Python name to its entry point, its parameter array from bindings.hpp, a
// summary, a return annotation and the longer help text. The entry point and the array must belong
// to the same method; since all entry points share one signature, the compiler can't catch a
// mix-up. The class names in the annotations are those declared in namespace cls below.
// Neighbouring string literals are joined without a separator, so each line of help text needs its
// own \n.
const MethodRow kErc8004Methods[] = {
    {"register_identity", KPY_METHOD(erc8004_register_identity), kErc8004RegisterIdentityParams,
     "Register a new agent identity.\n\n`wallet_proof_type` is eip712 or erc1271.",
     "-> AgentIdentity",
     "Nothing is verified or computed: addresses, URIs, hashes and proofs are stored as given. The pair\n"
     "(agent_registry, agent_id) is unique.\n\n"
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    agent_uri: URI under which the agent describes itself\n"
     "    agent_wallet: Wallet address bound to the agent (default None: none)\n"
     "    owner_address: Address of the agent's owner (default None: none)\n"
     "    agent_card_id: UUID of an existing agent card (default None: none)\n"
     "    registration: The registration document as text (default None: none)\n"
     "    registration_hash: Hash of the registration document, as the caller computed it (default None: none)\n"
     "    wallet_proof_type: Standard the wallet proof follows, a WalletProofType text (default None: none)\n"
     "    wallet_proof: The wallet proof as text (default None: none)\n"
     "    wallet_proof_chain_id: Chain id of the proof as unsigned decimal text, up to 2**64 - 1\n"
     "        (default None: none)\n"
     "    wallet_proof_deadline: Deadline of the proof as an RFC 3339 timestamp (default None: none)\n"
     "    active: Whether the identity is active (default None: True)"},
    {"get_identity", KPY_METHOD(erc8004_get_identity), kErc8004GetIdentityParams,
     "Get an agent identity by registry and agent id.",
     "-> AgentIdentity | None",
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "\n"
     "Returns:\n"
     "    The identity, or None when none has that pair"},
    {"get_identity_by_wallet", KPY_METHOD(erc8004_get_identity_by_wallet), kErc8004GetIdentityByWalletParams,
     "Get an agent identity by its bound wallet address.",
     "-> AgentIdentity | None",
     "Args:\n"
     "    agent_wallet: The wallet address, compared exactly (case included); when several identities carry it,\n"
     "        one of them is returned\n\n"
     "Returns:\n"
     "    An identity bound to that wallet, or None"},
    {"update_identity", KPY_METHOD(erc8004_update_identity), kErc8004UpdateIdentityParams,
     "Update an agent identity.",
     "-> AgentIdentity",
     "A value left out keeps the stored one; no field can be cleared here (clear_agent_wallet clears the\n"
     "wallet).\n\n"
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    agent_uri: New agent URI (default None: unchanged)\n"
     "    agent_wallet: New wallet address (default None: unchanged)\n"
     "    owner_address: New owner address (default None: unchanged)\n"
     "    agent_card_id: UUID of an existing agent card (default None: unchanged)\n"
     "    registration: New registration document (default None: unchanged)\n"
     "    registration_hash: New registration hash (default None: unchanged)\n"
     "    wallet_proof_type: New proof type, a WalletProofType text (default None: unchanged)\n"
     "    wallet_proof: New wallet proof (default None: unchanged)\n"
     "    wallet_proof_chain_id: New chain id as unsigned decimal text (default None: unchanged)\n"
     "    wallet_proof_deadline: New proof deadline, RFC 3339 (default None: unchanged)\n"
     "    active: New active flag (default None: unchanged)"},
    {"set_agent_wallet", KPY_METHOD(erc8004_set_agent_wallet), kErc8004SetAgentWalletParams,
     "Bind a wallet to an agent identity, with optional on-chain proof data.",
     "-> AgentIdentity",
     "The wallet and all four proof fields are replaced together: a proof field left out becomes None.\n\n"
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    agent_wallet: Wallet address to bind\n"
     "    proof_type: Standard the proof follows, a WalletProofType text (default None: none)\n"
     "    proof: The wallet proof as text, not verified (default None: none)\n"
     "    proof_chain_id: Chain id of the proof as unsigned decimal text (default None: none)\n"
     "    proof_deadline: Deadline of the proof as an RFC 3339 timestamp (default None: none)"},
    {"clear_agent_wallet", KPY_METHOD(erc8004_clear_agent_wallet), kErc8004ClearAgentWalletParams,
     "Clear the wallet binding on an agent identity.",
     "-> AgentIdentity",
     "The wallet and its four proof fields all become None.\n\n"
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text"},
    {"list_identities", KPY_METHOD(erc8004_list_identities), kErc8004ListIdentitiesParams,
     "List agent identities matching the filter.",
     "-> list[AgentIdentity]",
     "At most 100 rows without a limit; a larger limit counts as 1,000 (docs/lists.md).\n\n"
     "Args:\n"
     "    agent_registry: Only identities of this registry (default None: any)\n"
     "    agent_id: Only identities with this agent id (default None: any)\n"
     "    agent_wallet: Only identities bound to this wallet, compared exactly (default None: any)\n"
     "    owner_address: Only identities of this owner, compared exactly (default None: any)\n"
     "    agent_card_id: Only identities pointing to this agent card's UUID (default None: any)\n"
     "    active: Only active (True) or inactive (False) identities (default None: both)\n"
     "    limit: Most identities to return, capped at 1000 (default None: 100)\n"
     "    offset: Identities to skip first, newest first order (default None: 0)"},
    {"count_identities", KPY_METHOD(erc8004_count_identities), kErc8004CountIdentitiesParams,
     "Count identities matching a filter (returned as a decimal string).",
     "-> str",
     "Args:\n"
     "    agent_registry: Only identities of this registry (default None: any)\n"
     "    agent_id: Only identities with this agent id (default None: any)\n"
     "    agent_wallet: Only identities bound to this wallet, compared exactly (default None: any)\n"
     "    owner_address: Only identities of this owner, compared exactly (default None: any)\n"
     "    agent_card_id: Only identities pointing to this agent card's UUID (default None: any)\n"
     "    active: Only active (True) or inactive (False) identities (default None: both)\n"
     "    limit: Accepted so the filter matches list_identities; the count ignores it\n"
     "    offset: Accepted so the filter matches list_identities; the count ignores it"},
    {"give_feedback", KPY_METHOD(erc8004_give_feedback), kErc8004GiveFeedbackParams,
     "Give feedback about an agent.\n\n`value` is a signed integer decimal string scaled by `value_decimals`.",
     "-> AgentFeedback",
     "Each client's feedback to an agent is numbered 1, 2, 3, ... in feedback_index.\n\n"
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    client_address: Address of the client giving the feedback\n"
     "    value: The score as signed integer text, scaled: \"1234\" with value_decimals 2 means 12.34\n"
     "        (must fit a signed 64-bit integer)\n"
     "    value_decimals: Decimal places of value, 0 to 18\n"
     "    tag1: First free-text tag (default None: none)\n"
     "    tag2: Second free-text tag (default None: none)\n"
     "    endpoint: The agent endpoint the feedback is about (default None: none)\n"
     "    feedback_uri: URI of a feedback document (default None: none)\n"
     "    feedback_hash: Hash of that document, as the caller computed it (default None: none)"},
    {"revoke_feedback", KPY_METHOD(erc8004_revoke_feedback), kErc8004RevokeFeedbackParams,
     "Revoke a previously given feedback entry.",
     "-> AgentFeedback",
     "The entry is marked revoked, never deleted; revoking it again only moves revoked_at.\n\n"
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    client_address: Address of the client that gave the feedback\n"
     "    feedback_index: The entry's number for that client, as unsigned decimal text"},
    {"read_feedback", KPY_METHOD(erc8004_read_feedback), kErc8004ReadFeedbackParams,
     "Read a single feedback entry.",
     "-> AgentFeedback | None",
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    client_address: Address of the client that gave the feedback\n"
     "    feedback_index: The entry's number for that client, as unsigned decimal text\n\n"
     "Returns:\n"
     "    The entry, revoked or not, or None when there is none"},
    {"read_all_feedback", KPY_METHOD(erc8004_read_all_feedback), kErc8004ReadAllFeedbackParams,
     "Read all feedback entries matching the filter.",
     "-> list[AgentFeedback]",
     "At most 100 rows without a limit; a larger limit counts as 1,000 (docs/lists.md).\n\n"
     "Args:\n"
     "    agent_registry: Only feedback about agents of this registry (default None: any)\n"
     "    agent_id: Only feedback about this agent id (default None: any)\n"
     "    client_addresses: Only feedback from these clients (default None or empty: any client)\n"
     "    tag1: Only feedback with this first tag (default None: any)\n"
     "    tag2: Only feedback with this second tag (default None: any)\n"
     "    include_revoked: True also lists revoked entries (default None, like False: left out)\n"
     "    limit: Most entries to return, capped at 1000 (default None: 100)\n"
     "    offset: Entries to skip first, newest first order (default None: 0)"},
    {"feedback_summary", KPY_METHOD(erc8004_feedback_summary), kErc8004FeedbackSummaryParams,
     "Aggregate feedback summary for an agent.",
     "-> FeedbackSummary",
     "Revoked entries are not counted; the values are summed at the largest number of decimals among them.\n\n"
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    client_addresses: The clients whose feedback counts; required in practice: None or an empty\n"
     "        list raises RuntimeError\n"
     "    tag1: Only feedback with this first tag (default None: any)\n"
     "    tag2: Only feedback with this second tag (default None: any)"},
    {"request_validation", KPY_METHOD(erc8004_request_validation), kErc8004RequestValidationParams,
     "Submit a validation request for an agent.",
     "-> AgentValidationRequest",
     "Args:\n"
     "    request_hash: Hash identifying the request, as the caller computed it; unique\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    validator_address: Address of the validator asked to validate the agent\n"
     "    request_uri: URI of the request document"},
    {"respond_validation", KPY_METHOD(erc8004_respond_validation), kErc8004RespondValidationParams,
     "Record a validator's response to a validation request.\n\n"
     "`response` is a validation score in the range 0-100.",
     "-> AgentValidationResponse",
     "Every call adds an answer; the latest one is the request's status.\n\n"
     "Args:\n"
     "    request_hash: Hash of an existing validation request\n"
     "    response: The validator's score, 0 to 100\n"
     "    response_uri: URI of the response document (default None: none)\n"
     "    response_hash: Hash of that document (default None: none)\n"
     "    tag: Free-text tag (default None: none)"},
    {"validation_status", KPY_METHOD(erc8004_validation_status), kErc8004ValidationStatusParams,
     "Current validation status for a request hash.",
     "-> AgentValidationStatus | None",
     "Args:\n"
     "    request_hash: Hash of the validation request\n\n"
     "Returns:\n"
     "    The status as of the latest answer, or None for an unknown or unanswered request"},
    {"validation_summary", KPY_METHOD(erc8004_validation_summary), kErc8004ValidationSummaryParams,
     "Aggregate validation summary for an agent.",
     "-> ValidationSummary",
     "Every answer counts, several to one request too; the average is rounded down.\n\n"
     "Args:\n"
     "    agent_registry: Address of the identity registry the agent belongs to, as given\n"
     "    agent_id: The agent's id within that registry, as text\n"
     "    validator_addresses: Only answers from these validators (default None or empty: any validator)\n"
     "    tag: Only answers with this tag (default None: any)"},
};

// ---- Renderers of the fields that are not plain texts or flags ----

PyObject* u64_text(std::uint64_t value) { return text_to_py(std::to_string(value)); }
// std::to_string has no overload for 128-bit integers, so these values go through i128_to_text,
// while u64_text above can use the standard function.
PyObject* i128_text(agent_identity::FeedbackValue value) { return text_to_py(i128_to_text(value)); }
// An eight-bit value widens to unsigned long without loss, so 0 to 255 arrive as exact Python
// ints. PyLong_FromUnsignedLong returns a new reference, or null with a Python exception set when
// it fails.
PyObject* small_int(std::uint8_t value) { return PyLong_FromUnsignedLong(value); }

// The field is a template argument, not run-time data. Each combination of record and member thus
// becomes a separate plain function with the getter signature CPython expects, and the closure
// pointer stays unused.
template <typename R, auto Member>
PyObject* get_u64_text(PyObject* self, void*) {
  // Associates this instantiation with the Python type of the rendered attribute. TextTypeOf is
  // used because the member is a number in the record but text in Python. This is why the rows
  // using this getter carry no type text of their own.
  KPY_ATTR_TYPE(get_u64_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  // Text keeps every digit wherever the value goes next. 18446744073709551615, the largest
  // unsigned 64-bit value, would lose digits if a consumer turned it into a double, which is exact
  // for all integers only up to 2**53.
  return read_converted<R, Member>(self, [](std::uint64_t v) { return u64_text(v); });
}

// The signed counterpart of get_u64_text, for fields of type FeedbackValue. A negative score is
// possible, so the unsigned getter can't stand in for it.
template <typename R, auto Member>
PyObject* get_i128_text(PyObject* self, void*) {
  // As with the unsigned getter, the declared type has to describe the text handed to Python and
  // not the wide integer in the record.
  KPY_ATTR_TYPE(get_i128_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](agent_identity::FeedbackValue v) { return i128_text(v); });
}

// For eight-bit members, whose values any consumer can hold exactly as a number. Decimal places
// from 0 to 18 and scores from 0 to 100 both fit well within the range of 0 to 255.
template <typename R, auto Member>
PyObject* get_small_int(PyObject* self, void*) {
  // FieldTypeOf takes the place of TextTypeOf here because the attribute stays a number in Python.
  // Using the text form would declare a type that the getter doesn't return.
  KPY_ATTR_TYPE(get_small_int<R, Member>, FieldTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](std::uint8_t v) { return small_int(v); });
}

// Renders instants that may be missing, such as a proof deadline or the time of a revocation.
// Required instants use get_instant_text instead.
template <typename R, auto Member>
PyObject* get_optional_instant_text(PyObject* self, void*) {
  // The whole optional member type is passed on, not just the Instant inside it, since the getter
  // can return None as well as text.
  KPY_ATTR_TYPE(get_optional_instant_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](const std::optional<Instant>& at) -> PyObject* {
    // The check has to come first, because dereferencing an empty optional is undefined behaviour.
    // Py_RETURN_NONE leaves only the lambda; its None is then the converted value.
    if (!at) Py_RETURN_NONE;
    return text_to_py(at->to_rfc3339());
  });
}

// Written for one field, since get_u64_text takes a plain integer and this one is optional. It has
// no KPY_ATTR_TYPE line, so its row in kAgentIdentityFields spells out "str | None" itself. If the
// result type changes here, that text must change too.
PyObject* get_chain_id(PyObject* self, void*) {
  return read_converted<AgentIdentity, &AgentIdentity::wallet_proof_chain_id>(
      self, [](const std::optional<std::uint64_t>& id) -> PyObject* {
        // Only a missing id becomes None. The test asks whether a value is present, not whether it
        // is nonzero, so a stored 0 is rendered as "0".
        if (!id) Py_RETURN_NONE;
        return u64_text(*id);
      });
}

// Renders by wallet_proof_type_text, the same function that supplies the WalletProofRecordType
// texts, so the attribute and its declared values stay in step. A caller who passed the spelling
// without the underscore reads back the stored one, and code comparing the two must allow for
// that. The type text is again given in the row.
PyObject* get_proof_type(PyObject* self, void*) {
  return read_converted<AgentIdentity, &AgentIdentity::wallet_proof_type>(
      self, [](const std::optional<agent_identity::AgentWalletProofType>& type) -> PyObject* {
        // An identity may have no proof type, for instance after its wallet was cleared, and there
        // is then no enumerator to turn into text.
        if (!type) Py_RETURN_NONE;
        return text_to_py(agent_identity::wallet_proof_type_text(*type));
      });
}

// For members that get_field can hand over without a special renderer, such as texts and flags.
// The Python name is made from the member name by the # operator, so renaming a member in the
// engine's record also renames the attribute that Python code reads. A field that must keep its
// old Python name then needs a row written out in full.
#define ERC_FIELD(R, member) AttrRow{#member, get_field<R, &R::member>, nullptr, nullptr}

// Rows without the macro are those whose value changes form on the way to Python. The getter has
// to suit the member: id is required and uses get_uuid_text, while agent_card_id may be missing
// and uses the optional variant. The proof type and chain id rows fill the sixth place with a type
// text, because their getters declare none. No row supplies any function besides its getter, which
// keeps the attributes read-only.
const AttrRow kAgentIdentityFields[] = {
    {"id", get_uuid_text<AgentIdentity, &AgentIdentity::id>, nullptr, nullptr},
    ERC_FIELD(AgentIdentity, agent_registry),
    ERC_FIELD(AgentIdentity, agent_id),
    ERC_FIELD(AgentIdentity, agent_uri),
    ERC_FIELD(AgentIdentity, agent_wallet),
    ERC_FIELD(AgentIdentity, owner_address),
    {"agent_card_id", get_optional_uuid_text<AgentIdentity, &AgentIdentity::agent_card_id>, nullptr, nullptr},
    ERC_FIELD(AgentIdentity, registration),
    ERC_FIELD(AgentIdentity, registration_hash),
    {"wallet_proof_type", get_proof_type, nullptr, nullptr, nullptr, "str | None @WalletProofRecordType"},
    ERC_FIELD(AgentIdentity, wallet_proof),
    {"wallet_proof_chain_id", get_chain_id, nullptr, nullptr, nullptr, "str | None"},
    {"wallet_proof_deadline", get_optional_instant_text<AgentIdentity, &AgentIdentity::wallet_proof_deadline>, nullptr,
     nullptr},
    ERC_FIELD(AgentIdentity, active),
    {"created_at", get_instant_text<AgentIdentity, &AgentIdentity::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<AgentIdentity, &AgentIdentity::updated_at>, nullptr, nullptr},
};

// value means little without value_decimals: "1234" with 2 is 12.34, but with 0 it is 1234. The
// first is text and the second an int, so a caller converts only the first. A revocation shows in
// two places, the is_revoked flag and revoked_at, which is None when no time is stored.
const AttrRow kAgentFeedbackFields[] = {
    {"id", get_uuid_text<AgentFeedback, &AgentFeedback::id>, nullptr, nullptr},
    ERC_FIELD(AgentFeedback, agent_registry),
    ERC_FIELD(AgentFeedback, agent_id),
    ERC_FIELD(AgentFeedback, client_address),
    {"feedback_index", get_u64_text<AgentFeedback, &AgentFeedback::feedback_index>, nullptr, nullptr},
    {"value", get_i128_text<AgentFeedback, &AgentFeedback::value>, nullptr, nullptr},
    {"value_decimals", get_small_int<AgentFeedback, &AgentFeedback::value_decimals>, nullptr, nullptr},
    ERC_FIELD(AgentFeedback, tag1),
    ERC_FIELD(AgentFeedback, tag2),
    ERC_FIELD(AgentFeedback, endpoint),
    ERC_FIELD(AgentFeedback, feedback_uri),
    ERC_FIELD(AgentFeedback, feedback_hash),
    ERC_FIELD(AgentFeedback, is_revoked),
    {"created_at", get_instant_text<AgentFeedback, &AgentFeedback::created_at>, nullptr, nullptr},
    {"revoked_at", get_optional_instant_text<AgentFeedback, &AgentFeedback::revoked_at>, nullptr, nullptr},
};

// An aggregate has no id or timestamps. By the rule in the feedback_summary help, 5 with 0
// decimals and 1234 with 2 are summed at two decimals: 500 + 1234 gives summary_value "1734" with
// summary_value_decimals 2, or 17.34. count is text too, so a caller must convert it before doing
// arithmetic.
const AttrRow kFeedbackSummaryFields[] = {
    {"count", get_u64_text<FeedbackSummary, &FeedbackSummary::count>, nullptr, nullptr},
    {"summary_value", get_i128_text<FeedbackSummary, &FeedbackSummary::summary_value>, nullptr, nullptr},
    {"summary_value_decimals", get_small_int<FeedbackSummary, &FeedbackSummary::summary_value_decimals>, nullptr,
     nullptr},
};

// There is no id attribute: request_hash is unique and is what respond_validation and
// validation_status take to find the request again.
const AttrRow kValidationRequestFields[] = {
    ERC_FIELD(AgentValidationRequest, request_hash),
    ERC_FIELD(AgentValidationRequest, agent_registry),
    ERC_FIELD(AgentValidationRequest, agent_id),
    ERC_FIELD(AgentValidationRequest, validator_address),
    ERC_FIELD(AgentValidationRequest, request_uri),
    {"created_at", get_instant_text<AgentValidationRequest, &AgentValidationRequest::created_at>, nullptr, nullptr},
};

// Answers do have an id, because one request can receive several and request_hash alone doesn't
// tell them apart. response is an int, in the same form in which respond_validation takes it.
const AttrRow kValidationResponseFields[] = {
    {"id", get_uuid_text<AgentValidationResponse, &AgentValidationResponse::id>, nullptr, nullptr},
    ERC_FIELD(AgentValidationResponse, request_hash),
    ERC_FIELD(AgentValidationResponse, agent_registry),
    ERC_FIELD(AgentValidationResponse, agent_id),
    ERC_FIELD(AgentValidationResponse, validator_address),
    {"response", get_small_int<AgentValidationResponse, &AgentValidationResponse::response>, nullptr, nullptr},
    ERC_FIELD(AgentValidationResponse, response_uri),
    ERC_FIELD(AgentValidationResponse, response_hash),
    ERC_FIELD(AgentValidationResponse, tag),
    {"created_at", get_instant_text<AgentValidationResponse, &AgentValidationResponse::created_at>, nullptr, nullptr},
};

// Describes the latest answer, so it has last_update where the response class has created_at. The
// request hash is not among the attributes; a caller checking several requests has to remember
// which hash each status belongs to.
const AttrRow kValidationStatusFields[] = {
    ERC_FIELD(AgentValidationStatus, validator_address),
    ERC_FIELD(AgentValidationStatus, agent_registry),
    ERC_FIELD(AgentValidationStatus, agent_id),
    {"response", get_small_int<AgentValidationStatus, &AgentValidationStatus::response>, nullptr, nullptr},
    ERC_FIELD(AgentValidationStatus, response_hash),
    ERC_FIELD(AgentValidationStatus, tag),
    {"last_update", get_instant_text<AgentValidationStatus, &AgentValidationStatus::last_update>, nullptr, nullptr},
};

// The average is a whole number: scores of 80 and 85 sum to 165, and half of that, 82.5, is given
// as 82. The two attributes differ in type, count being text and average_response an int.
const AttrRow kValidationSummaryFields[] = {
    {"count", get_u64_text<ValidationSummary, &ValidationSummary::count>, nullptr, nullptr},
    {"average_response", get_small_int<ValidationSummary, &ValidationSummary::average_response>, nullptr, nullptr},
};

#undef ERC_FIELD

}  // namespace

namespace cls {

// Inside cls this name means the Python class declaration and hides the record type of the same
// name, so the record must be written as agent_identity::AgentIdentity. The size, the dealloc
// function and the getters in the field table must all name the same record type, since each
// treats the object's memory as holding that record. The initializers must follow the order of
// ClassDecl's members, as C++ requires.
ClassDecl AgentIdentity{
    .name = "AgentIdentity",
    .doc = "An ERC-8004 agent identity record.",
    .basicsize = sizeof(RecordObject<agent_identity::AgentIdentity>),
    .dealloc = dealloc_record<agent_identity::AgentIdentity>,
    .fields = kAgentIdentityFields,
};

// Both give_feedback and revoke_feedback return this class, so a caller sees the entry's revoked
// state without reading it again.
ClassDecl AgentFeedback{
    .name = "AgentFeedback",
    .doc = "A feedback entry about an agent.",
    .basicsize = sizeof(RecordObject<agent_identity::AgentFeedback>),
    .dealloc = dealloc_record<agent_identity::AgentFeedback>,
    .fields = kAgentFeedbackFields,
};

// Instances hold a result computed for one call. Feedback given or revoked later doesn't change a
// summary that Python already has.
ClassDecl FeedbackSummary{
    .name = "FeedbackSummary",
    .doc = "Aggregate feedback summary for an agent.",
    .basicsize = sizeof(RecordObject<agent_identity::FeedbackSummary>),
    .dealloc = dealloc_record<agent_identity::FeedbackSummary>,
    .fields = kFeedbackSummaryFields,
};

// Returned by request_validation only; no method in the table reads a request back, so later calls
// work from its hash.
ClassDecl AgentValidationRequest{
    .name = "AgentValidationRequest",
    .doc = "A validation request submitted for an agent.",
    .basicsize = sizeof(RecordObject<agent_identity::AgentValidationRequest>),
    .dealloc = dealloc_record<agent_identity::AgentValidationRequest>,
    .fields = kValidationRequestFields,
};

// Represents one recorded answer, whereas AgentValidationStatus gives the state of the request as
// of its latest one.
ClassDecl AgentValidationResponse{
    .name = "AgentValidationResponse",
    .doc = "A validator's response to a validation request.",
    .basicsize = sizeof(RecordObject<agent_identity::AgentValidationResponse>),
    .dealloc = dealloc_record<agent_identity::AgentValidationResponse>,
    .fields = kValidationResponseFields,
};

// validation_status returns None instead of an instance when a request has no answer yet, so an
// instance stands for at least one answer.
ClassDecl AgentValidationStatus{
    .name = "AgentValidationStatus",
    .doc = "Current validation status for a request hash.",
    .basicsize = sizeof(RecordObject<agent_identity::AgentValidationStatus>),
    .dealloc = dealloc_record<agent_identity::AgentValidationStatus>,
    .fields = kValidationStatusFields,
};

// Covers all matching answers, including earlier ones to the same request, so its average can
// differ from the response in AgentValidationStatus.
ClassDecl ValidationSummary{
    .name = "ValidationSummary",
    .doc = "Aggregate validation summary for an agent.",
    .basicsize = sizeof(RecordObject<agent_identity::ValidationSummary>),
    .dealloc = dealloc_record<agent_identity::ValidationSummary>,
    .fields = kValidationSummaryFields,
};

// The only class here with methods. It is laid out as an ApiObject and not a RecordObject, so it
// must be paired with dealloc_api_object; dealloc_record would treat its memory as a record. It
// has no field table, and its enum table supplies the names used by both the parameter rows and
// the identity's proof type attribute.
ClassDecl Erc8004{
    .name = "Erc8004",
    .doc = "ERC-8004 trustless agent registries: identity, reputation and validation.\n"
        "\n"
        "Large integers (chain ids, feedback indexes, counts, signed feedback values)\n"
        "cross as exact decimal strings; timestamps as RFC3339 strings; enums as\n"
        "snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kErc8004Methods,
    .enums = kErc8004Enums,
};

}  // namespace cls
}  // namespace kestrune::py
