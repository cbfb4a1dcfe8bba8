// The method entry points of Erc8004 that classes.cpp lists. The data
// classes hold the engine's records as read and render an attribute (UUID
// and instant texts, 64- and 128-bit integers as decimal text) only when
// Python reads it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// Expands to the signature CPython uses for METH_FASTCALL | METH_KEYWORDS functions: args holds
// nargs positional values followed by the values of the keywords named in kwnames, which is null
// when there are none. The macro is undefined at the end of the header, so it doesn't reach the
// files that include it.
#define KPY_ERC8004_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// Identities.
KPY_ERC8004_METHOD(erc8004_register_identity);
// Rows with two texts are required parameters; a third text gives the default. The name after "@!"
// must match an entry of kErc8004Enums in classes.cpp, so renaming that enum means changing these
// rows too.
inline constexpr Param kErc8004RegisterIdentityParams[] = {
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"agent_uri", "str"},
    {"agent_wallet", "str | None", "None"},
    {"owner_address", "str | None", "None"},
    {"agent_card_id", "str | None", "None"},
    {"registration", "str | None", "None"},
    {"registration_hash", "str | None", "None"},
    {"wallet_proof_type", "str | None @!WalletProofType", "None"},
    {"wallet_proof", "str | None", "None"},
    {"wallet_proof_chain_id", "str | None", "None"},
    {"wallet_proof_deadline", "str | None", "None"},
    {"active", "bool | None", "None"},
};
KPY_ERC8004_METHOD(erc8004_get_identity);
// Both parts are needed, since an agent id is unique only within its registry.
inline constexpr Param kErc8004GetIdentityParams[] = {{"agent_registry", "str"}, {"agent_id", "str"}};
KPY_ERC8004_METHOD(erc8004_get_identity_by_wallet);
inline constexpr Param kErc8004GetIdentityByWalletParams[] = {{"agent_wallet", "str"}};
KPY_ERC8004_METHOD(erc8004_update_identity);
// Takes the same names as registration, but agent_uri becomes optional. None stands for "keep the
// stored value", so it can't also ask for a field to be emptied.
inline constexpr Param kErc8004UpdateIdentityParams[] = {
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"agent_uri", "str | None", "None"},
    {"agent_wallet", "str | None", "None"},
    {"owner_address", "str | None", "None"},
    {"agent_card_id", "str | None", "None"},
    {"registration", "str | None", "None"},
    {"registration_hash", "str | None", "None"},
    {"wallet_proof_type", "str | None @!WalletProofType", "None"},
    {"wallet_proof", "str | None", "None"},
    {"wallet_proof_chain_id", "str | None", "None"},
    {"wallet_proof_deadline", "str | None", "None"},
    {"active", "bool | None", "None"},
};
KPY_ERC8004_METHOD(erc8004_set_agent_wallet);
// The proof names have no wallet_ prefix here, unlike in registration and update, so keywords
// can't be carried over unchanged. None also differs: it empties a proof field instead of keeping
// it.
inline constexpr Param kErc8004SetAgentWalletParams[] = {
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"agent_wallet", "str"},
    {"proof_type", "str | None @!WalletProofType", "None"},
    {"proof", "str | None", "None"},
    {"proof_chain_id", "str | None", "None"},
    {"proof_deadline", "str | None", "None"},
};
KPY_ERC8004_METHOD(erc8004_clear_agent_wallet);
inline constexpr Param kErc8004ClearAgentWalletParams[] = {{"agent_registry", "str"}, {"agent_id", "str"}};
KPY_ERC8004_METHOD(erc8004_list_identities);
// No filter is required; a call without arguments lists identities of every registry.
inline constexpr Param kErc8004ListIdentitiesParams[] = {
    {"agent_registry", "str | None", "None"},
    {"agent_id", "str | None", "None"},
    {"agent_wallet", "str | None", "None"},
    {"owner_address", "str | None", "None"},
    {"agent_card_id", "str | None", "None"},
    {"active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_ERC8004_METHOD(erc8004_count_identities);
// Matches the rows of kErc8004ListIdentitiesParams, so one set of keyword arguments serves both
// calls. A filter added to one belongs in the other.
inline constexpr Param kErc8004CountIdentitiesParams[] = {
    {"agent_registry", "str | None", "None"},
    {"agent_id", "str | None", "None"},
    {"agent_wallet", "str | None", "None"},
    {"owner_address", "str | None", "None"},
    {"agent_card_id", "str | None", "None"},
    {"active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};

// Reputation.
KPY_ERC8004_METHOD(erc8004_give_feedback);
// value is text and value_decimals a number: "-5" with 1 stands for -0.5.
inline constexpr Param kErc8004GiveFeedbackParams[] = {
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"client_address", "str"},
    {"value", "str"},
    {"value_decimals", "int"},
    {"tag1", "str | None", "None"},
    {"tag2", "str | None", "None"},
    {"endpoint", "str | None", "None"},
    {"feedback_uri", "str | None", "None"},
    {"feedback_hash", "str | None", "None"},
};
KPY_ERC8004_METHOD(erc8004_revoke_feedback);
// An index is counted per client and agent, so all four values are needed to name one entry. The
// index is text, the same form in which AgentFeedback.feedback_index is read.
inline constexpr Param kErc8004RevokeFeedbackParams[] = {
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"client_address", "str"},
    {"feedback_index", "str"},
};
KPY_ERC8004_METHOD(erc8004_read_feedback);
inline constexpr Param kErc8004ReadFeedbackParams[] = {
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"client_address", "str"},
    {"feedback_index", "str"},
};
KPY_ERC8004_METHOD(erc8004_read_all_feedback);
// Registry and agent id are filters here, not a required key as in the summary.
inline constexpr Param kErc8004ReadAllFeedbackParams[] = {
    {"agent_registry", "str | None", "None"},
    {"agent_id", "str | None", "None"},
    {"client_addresses", "Sequence[str] | None", "None"},
    {"tag1", "str | None", "None"},
    {"tag2", "str | None", "None"},
    {"include_revoked", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_ERC8004_METHOD(erc8004_feedback_summary);
// Has no include_revoked, limit or offset, because the result is one aggregate that leaves revoked
// entries out.
inline constexpr Param kErc8004FeedbackSummaryParams[] = {
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"client_addresses", "Sequence[str] | None", "None"},
    {"tag1", "str | None", "None"},
    {"tag2", "str | None", "None"},
};

// Validation.
KPY_ERC8004_METHOD(erc8004_request_validation);
inline constexpr Param kErc8004RequestValidationParams[] = {
    {"request_hash", "str"},
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"validator_address", "str"},
    {"request_uri", "str"},
};
KPY_ERC8004_METHOD(erc8004_respond_validation);
// Takes no agent or validator: request_hash leads to the request that names them.
inline constexpr Param kErc8004RespondValidationParams[] = {
    {"request_hash", "str"},
    {"response", "int"},
    {"response_uri", "str | None", "None"},
    {"response_hash", "str | None", "None"},
    {"tag", "str | None", "None"},
};
KPY_ERC8004_METHOD(erc8004_validation_status);
inline constexpr Param kErc8004ValidationStatusParams[] = {{"request_hash", "str"}};
KPY_ERC8004_METHOD(erc8004_validation_summary);
// Here a missing or empty address list means every validator, unlike the client list of
// feedback_summary.
inline constexpr Param kErc8004ValidationSummaryParams[] = {
    {"agent_registry", "str"},
    {"agent_id", "str"},
    {"validator_addresses", "Sequence[str] | None", "None"},
    {"tag", "str | None", "None"},
};

#undef KPY_ERC8004_METHOD

}  // namespace kestrune::py
