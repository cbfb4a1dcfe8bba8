// The command envelope: who asks (the principal), what is asked (the command
// type and its typed payload), under which identifiers, with which evidence
// (an approval, a signed authority), under which constraints, and whether
// the kernel only judges the command (preview) or carries it out (apply).
//
// The envelope reaches the reader as a parsed JSON object; its members are
// read in ascending byte order of their keys, members that name no field are
// skipped, and after the last member the first required field missing in
// declaration order fails ("missing field `mode`"). A reading failure is
// CommerceError::ValidationError "invalid kernel command envelope: " followed
// by the reader's message. The reader judges no content: the contract
// version, blank identifiers and the deadline are the run's checks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/kernel/outbox_stamp.hpp"

namespace kestrune::kernel {

// The one contract version this kernel speaks.
inline constexpr std::string_view kContractVersion = "1.0";

enum class PrincipalKind : std::uint8_t { Human, Agent, System, Integration };
inline constexpr std::array<std::string_view, 4> kPrincipalKindNames = {"human", "agent", "system",
                                                                        "integration"};
std::string_view principal_kind_name(PrincipalKind kind);

enum class ExecutionMode : std::uint8_t { Preview, Apply };
inline constexpr std::array<std::string_view, 2> kExecutionModeNames = {"preview", "apply"};

struct KernelPrincipal {
  std::string id;
  PrincipalKind kind = PrincipalKind::Human;
  std::optional<std::string> tenant_id;
  std::optional<std::string> delegated_by;
  std::vector<std::string> capabilities;  // as given: order and repeats kept
};

struct ApprovalEvidence {
  std::string approval_id;
  std::string approved_by;
  std::string scope;
  std::optional<std::string> tenant_id;
  std::optional<std::string> store_id;
  std::optional<std::string> idempotency_key;
  Instant approved_at;
  std::optional<Instant> expires_at;
};

struct AuthorityEvidence {
  std::string issuer;
  std::string key_id;
  Instant issued_at;
  Instant expires_at;
  std::string signature;  // hexadecimal, judged by the policy
};

// Every envelope field but the payload.
struct EnvelopeHeader {
  std::string contract_version;
  Uuid command_id;
  std::string idempotency_key;
  std::string command_type;
  KernelPrincipal principal;
  std::optional<std::string> store_id;
  std::optional<Uuid> correlation_id;
  std::optional<Uuid> causation_id;
  std::optional<std::int32_t> expected_version;
  std::optional<std::string> policy_version;
  std::optional<ApprovalEvidence> approval;
  std::optional<AuthorityEvidence> authority;
  std::optional<Instant> deadline;
  std::optional<std::string> trace_id;
  ExecutionMode mode = ExecutionMode::Preview;
  Instant issued_at;

  // The identity stamped on the outbox rows the command writes.
  KernelCommandMetadata command_metadata() const;
};

template <typename P>
struct CommandEnvelope : EnvelopeHeader {
  P payload;
};

// Reads the payload value into the caller's record, or fails with the
// reader's message.
using PayloadReader = std::function<Status<json::JsonError>(const json::Decoder&, const json::Value&)>;

// Reads every envelope field of `document` into `header` and hands the
// "payload" member to `payload`. Fails with the "invalid kernel command
// envelope: " validation error.
Status<CommerceError> read_envelope(const json::Value& document, EnvelopeHeader& header,
                                    const PayloadReader& payload);

// The typed envelope, with `read_payload(dec, value, P&)` as payload reader.
template <typename P, typename R>
Result<CommandEnvelope<P>, CommerceError> read_command_envelope(const json::Value& document, R read_payload) {
  CommandEnvelope<P> envelope;
  KR_TRY(read_envelope(document, envelope, [&](const json::Decoder& dec, const json::Value& v) {
    return read_payload(dec, v, envelope.payload);
  }));
  return envelope;
}

// Readers of the sub-records, for records that nest them.
Status<json::JsonError> read_principal(const json::Decoder& dec, const json::Value& v, KernelPrincipal& out);
Status<json::JsonError> read_approval(const json::Decoder& dec, const json::Value& v, ApprovalEvidence& out);
Status<json::JsonError> read_authority(const json::Decoder& dec, const json::Value& v, AuthorityEvidence& out);

// JSON forms of the sub-records (absent values as null). The principal's
// capabilities are written as given; the request hash sorts its own copy.
json::Value principal_json(const KernelPrincipal& principal);
json::Value approval_json(const ApprovalEvidence& approval);
json::Value authority_json(const AuthorityEvidence& authority, bool with_signature);

}  // namespace kestrune::kernel
