// Identity methods of Erc8004: each converts its arguments, checks the
// values whose text has a meaning (card id, proof type, chain id, deadline)
// in a fixed order, runs one identity registry operation and hands back
// AgentIdentity objects. Registry addresses, agent ids, URIs and proofs pass
// through exactly as given.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/agent_identity/bindings.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/agent_identity/repository.hpp"

namespace kestrune::py {
namespace {

using agent_identity::AgentIdentity;
using agent_identity::AgentIdentityFilter;
using agent_identity::AgentWalletProofType;

// The Method constants here are passed to run_method and take as template arguments by reference,
// which is why they sit at namespace scope: such an argument needs static storage. The third text
// is a prefix ending in ": ", so the reason for a failure can follow it.
constexpr Method kRegister{"Erc8004.register_identity()", kErc8004RegisterIdentityParams,
                           "Failed to register agent identity: "};
constexpr Method kUpdate{"Erc8004.update_identity()", kErc8004UpdateIdentityParams,
                         "Failed to update agent identity: "};
constexpr Method kGet{"Erc8004.get_identity()", kErc8004GetIdentityParams, "Failed to get agent identity: "};
constexpr Method kClearWallet{"Erc8004.clear_agent_wallet()", kErc8004ClearAgentWalletParams,
                              "Failed to clear agent wallet: "};
constexpr Method kByWallet{"Erc8004.get_identity_by_wallet()", kErc8004GetIdentityByWalletParams,
                           "Failed to get agent identity by wallet: "};
constexpr Method kSetWallet{"Erc8004.set_agent_wallet()", kErc8004SetAgentWalletParams,
                            "Failed to set agent wallet: "};
constexpr Method kList{"Erc8004.list_identities()", kErc8004ListIdentitiesParams,
                       "Failed to list agent identities: "};
constexpr Method kCount{"Erc8004.count_identities()", kErc8004CountIdentitiesParams,
                        "Failed to count agent identities: "};

// "Invalid agent wallet proof type: <text as given>" for anything but the
// four accepted spellings.
bool parse_proof_type(const std::optional<std::string>& text, std::optional<AgentWalletProofType>& out) {
  // Clearing first means that an omitted text leaves no value from before in out.
  out.reset();
  // Omitted is valid and leaves out empty. An empty string is not the same as omitted: it is still
  // handed to the parser below.
  if (!text) return true;
  // The parser answers with an optional, so an empty result here means the text was given but not
  // recognised.
  out = agent_identity::parse_wallet_proof_type(*text);
  if (!out) return fail_value("Invalid agent wallet proof type: " + *text);
  return true;
}

// The texts of a wallet binding as Python passed them.
struct WalletTexts {
  // Kept as text while the arguments are read. The conversion waits for parse_wallet_values, so
  // errors of type and errors of meaning come up in separate steps.
  std::optional<std::string> proof_type;
  std::optional<std::string> chain_id;
  std::optional<std::string> deadline;
};

// The proof type, chain id and deadline checked in that order; the labels
// name the arguments as the method calls them.
bool parse_wallet_values(const WalletTexts& texts, const char* chain_label, const char* deadline_label,
                         std::optional<AgentWalletProofType>& proof_type, std::optional<std::uint64_t>& chain_id,
                         std::optional<Instant>& deadline) {
  // The && chain stops at the first bad value, so a call with both a bad proof type and a bad
  // chain id reports the proof type. On failure the outputs before the bad one may already be set,
  // so callers must not use them after a false return.
  return parse_proof_type(texts.proof_type, proof_type) &&
         parse_optional_u64_text_arg(texts.chain_id, chain_label, chain_id) &&
         parse_optional_timestamp_arg(texts.deadline, deadline_label, deadline);
}

// The optional arguments shared by register_identity and update_identity.
struct IdentityArgs {
  // An unset optional stands for an argument that was not given, which stays distinct from one
  // given as empty text.
  std::optional<std::string> agent_wallet;
  std::optional<std::string> owner_address;
  // Raw text of the card id; into() parses it and writes the result to the record, so this field
  // itself is not passed on.
  std::optional<std::string> card_text;
  std::optional<std::string> registration;
  std::optional<std::string> registration_hash;
  WalletTexts wallet;
  // Held outside WalletTexts because the proof is moved on unparsed, while the three texts in
  // there are converted.
  std::optional<std::string> wallet_proof;
  // Three states: unset, true and false. Reducing this to a plain bool would lose the difference
  // between omitted and false.
  std::optional<bool> active;

  template <const Method& M>
  bool take(MethodSlots<M> s) {
    // M is the calling method's own constant, so one body serves both methods as long as both
    // parameter lists contain these names. Renaming a parameter in one list means changing this
    // lookup as well. Reading stops at the first argument that fails.
    return optional_text_arg(s, M["agent_wallet"], agent_wallet) &&
           optional_text_arg(s, M["owner_address"], owner_address) &&
           optional_text_arg(s, M["agent_card_id"], card_text) &&
           optional_text_arg(s, M["registration"], registration) &&
           optional_text_arg(s, M["registration_hash"], registration_hash) &&
           optional_text_arg(s, M["wallet_proof_type"], wallet.proof_type) &&
           optional_text_arg(s, M["wallet_proof"], wallet_proof) &&
           optional_text_arg(s, M["wallet_proof_chain_id"], wallet.chain_id) &&
           optional_text_arg(s, M["wallet_proof_deadline"], wallet.deadline) &&
           optional_bool_arg(s, M["active"], active);
  }

  // The card id, then the wallet values; moves the texts into `out`.
  template <typename Record>
  bool into(Record& out) {
    // The checks come before the first move, so a failure leaves the texts here intact. The record
    // may be half written by then: with a good card id and a bad chain id, agent_card_id and
    // wallet_proof_type are set already. Callers join this with && so that such a record does not
    // reach the registry.
    if (!parse_optional_uuid_arg(card_text, "agent_card_id", out.agent_card_id) ||
        !parse_wallet_values(wallet, "wallet_proof_chain_id", "wallet_proof_deadline", out.wallet_proof_type,
                             out.wallet_proof_chain_id, out.wallet_proof_deadline)) {
      return false;
    }
    // From here on the texts are spent. A moved-from optional still says it holds a value, so a
    // second call to into() would pass on strings of unspecified content; call it once per object.
    out.agent_wallet = std::move(agent_wallet);
    out.owner_address = std::move(owner_address);
    out.registration = std::move(registration);
    out.registration_hash = std::move(registration_hash);
    out.wallet_proof = std::move(wallet_proof);
    out.active = active;
    return true;
  }
};

// The filter of list_identities and count_identities.
struct FilterArgs {
  // The slots are read straight into the engine's filter, apart from the card id, which has to be
  // parsed first.
  AgentIdentityFilter filter;
  std::optional<std::string> card_text;

  template <const Method& M>
  bool take(MethodSlots<M> s) {
    // Fills the whole filter except agent_card_id. Call check() before using the filter, or a card
    // id given by the caller would be silently left out of the query.
    return optional_text_arg(s, M["agent_registry"], filter.agent_registry) &&
           optional_text_arg(s, M["agent_id"], filter.agent_id) &&
           optional_text_arg(s, M["agent_wallet"], filter.agent_wallet) &&
           optional_text_arg(s, M["owner_address"], filter.owner_address) &&
           optional_text_arg(s, M["agent_card_id"], card_text) && optional_bool_arg(s, M["active"], filter.active) &&
           optional_u32_arg(s, M["limit"], filter.limit) && optional_u32_arg(s, M["offset"], filter.offset);
  }
  bool check() { return parse_optional_uuid_arg(card_text, "agent_card_id", filter.agent_card_id); }
};

// Takes a non-const reference because it moves the record into the Python object; the caller's
// record is spent afterwards.
PyObject* identity_object(AgentIdentity& record) { return create_py_object(cls::AgentIdentity, std::move(record)); }

}  // namespace

// The locals carry data between the three lambdas: the first fills input and more from the
// arguments, the second merges them and stores the registry's answer, the third turns that answer
// into a Python object. The lambdas capture by reference, so they depend on these locals outliving
// run_method.
KPY_API_METHOD(erc8004_register_identity) {
  agent_identity::RegisterAgentIdentity input;
  IdentityArgs more;
  AgentIdentity stored;
  return run_method<kRegister>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The three required texts go directly into input. They and the optional ones held in more
        // set different fields, so the later merge overwrites nothing read here.
        return text_arg(s, kRegister["agent_registry"], input.agent_registry) &&
               text_arg(s, kRegister["agent_id"], input.agent_id) &&
               text_arg(s, kRegister["agent_uri"], input.agent_uri) && more.take<kRegister>(s);
      },
      [&](Call& c) {
        // The && guarantees that into() has finished with input before input is moved into the
        // registry call.
        return more.into(input) &&
               c.take(c.database().agent_identities()->register_identity(std::move(input)), stored);
      },
      [&] { return identity_object(stored); });
}

KPY_API_METHOD(erc8004_get_identity) {
  // Views rather than copies, enough for a lookup that hands them on once. They do not keep the
  // text alive, so they must not be stored beyond this call.
  std::string_view registry;
  std::string_view agent_id;
  // A lookup can succeed and still find nothing, so found may be empty when optional_record
  // receives it.
  std::optional<AgentIdentity> found;
  return run_method<kGet>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kGet["agent_registry"], registry) && text_view_arg(s, kGet["agent_id"], agent_id);
      },
      [&](Call& c) { return c.take(c.database().agent_identities()->get_identity(registry, agent_id), found); },
      [&] { return optional_record(cls::AgentIdentity, found); });
}

KPY_API_METHOD(erc8004_get_identity_by_wallet) {
  std::string_view wallet;
  std::optional<AgentIdentity> found;
  return run_method<kByWallet>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kByWallet["agent_wallet"], wallet); },
      [&](Call& c) { return c.take(c.database().agent_identities()->get_identity_by_wallet(wallet), found); },
      [&] { return optional_record(cls::AgentIdentity, found); });
}

KPY_API_METHOD(erc8004_update_identity) {
  // The registry and agent id select the record and travel apart from changes, which carries the
  // new values.
  std::string registry;
  std::string agent_id;
  agent_identity::UpdateAgentIdentity changes;
  IdentityArgs more;
  AgentIdentity stored;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Unlike in register_identity, agent_uri is optional here.
        return text_arg(s, kUpdate["agent_registry"], registry) && text_arg(s, kUpdate["agent_id"], agent_id) &&
               optional_text_arg(s, kUpdate["agent_uri"], changes.agent_uri) && more.take<kUpdate>(s);
      },
      [&](Call& c) {
        return more.into(changes) &&
               c.take(c.database().agent_identities()->update_identity(registry, agent_id, std::move(changes)),
                      stored);
      },
      [&] { return identity_object(stored); });
}

KPY_API_METHOD(erc8004_set_agent_wallet) {
  std::string registry;
  std::string agent_id;
  std::string wallet;
  WalletTexts texts;
  std::optional<std::string> proof;
  AgentIdentity stored;
  return run_method<kSetWallet>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kSetWallet["agent_registry"], registry) && text_arg(s, kSetWallet["agent_id"], agent_id) &&
               text_arg(s, kSetWallet["agent_wallet"], wallet) &&
               optional_text_arg(s, kSetWallet["proof_type"], texts.proof_type) &&
               optional_text_arg(s, kSetWallet["proof"], proof) &&
               optional_text_arg(s, kSetWallet["proof_chain_id"], texts.chain_id) &&
               optional_text_arg(s, kSetWallet["proof_deadline"], texts.deadline);
      },
      [&](Call& c) {
        // Parsed forms are needed for this one registry call, so they live inside the lambda
        // rather than beside the texts.
        std::optional<AgentWalletProofType> proof_type;
        std::optional<std::uint64_t> chain_id;
        std::optional<Instant> deadline;
        // The labels lack the "wallet_" prefix used by register_identity and update_identity,
        // since this method names its arguments differently; an error should name what the caller
        // typed. The proof is moved once the three values have passed.
        return parse_wallet_values(texts, "proof_chain_id", "proof_deadline", proof_type, chain_id, deadline) &&
               c.take(c.database().agent_identities()->set_agent_wallet(registry, agent_id, wallet, proof_type,
                                                                         std::move(proof), chain_id, deadline),
                      stored);
      },
      [&] { return identity_object(stored); });
}

// Both arguments are plain texts without a format checked at this layer, so the second lambda goes
// straight to the registry. The updated record comes back as the result.
KPY_API_METHOD(erc8004_clear_agent_wallet) {
  std::string registry;
  std::string agent_id;
  AgentIdentity stored;
  return run_method<kClearWallet>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_arg(s, kClearWallet["agent_registry"], registry) &&
                            text_arg(s, kClearWallet["agent_id"], agent_id); },
      [&](Call& c) { return c.take(c.database().agent_identities()->clear_agent_wallet(registry, agent_id), stored); },
      [&] { return identity_object(stored); });
}

KPY_API_METHOD(erc8004_list_identities) {
  FilterArgs filter;
  std::vector<AgentIdentity> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS, [&](auto s) { return filter.take<kList>(s); },
      [&](Call& c) {
        // check() completes the filter with the card id; a malformed id stops here and no query
        // runs.
        return filter.check() && c.take(c.database().agent_identities()->list_identities(filter.filter), rows);
      },
      [&] { return create_py_list(cls::AgentIdentity, std::move(rows)); });
}

KPY_API_METHOD(erc8004_count_identities) {
  FilterArgs filter;
  // Returned to Python as decimal text, not as an int: a count of 42 arrives as the string "42".
  // Callers must convert it before doing arithmetic.
  std::uint64_t count = 0;
  return run_method<kCount>(
      KPY_ROAD_ARGS, [&](auto s) { return filter.take<kCount>(s); },
      [&](Call& c) {
        // The same filter type as for listing is handed on, with limit and offset included.
        return filter.check() && c.take(c.database().agent_identities()->count_identities(filter.filter), count);
      },
      [&] { return PyUnicode_FromString(std::to_string(count).c_str()); });
}

}  // namespace kestrune::py
