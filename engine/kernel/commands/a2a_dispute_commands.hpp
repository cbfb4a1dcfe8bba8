// The governed dispute commands: a2a.dispute.file opens a dispute that
// freezes a funded escrow, a2a.dispute.evidence.submit attaches hashed
// evidence from a party until the evidence deadline, and a2a.dispute.resolve
// decides it (full refund, release to the seller, an exact split, or an
// escalation that keeps the escrow frozen) and moves the escrow with it.
//
// Filing and evidence must come from a party (the principal or its
// delegator is the claimant or submitter); resolving must not: neither
// party, nor an agent acting for one, may decide its own dispute.
#pragma once

#include <optional>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/domains/a2a/escrow_model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kA2ADisputeFile = "a2a.dispute.file";
inline constexpr std::string_view kA2ADisputeEvidenceSubmit = "a2a.dispute.evidence.submit";
inline constexpr std::string_view kA2ADisputeResolve = "a2a.dispute.resolve";

struct FileA2ADispute {
  std::string escrow_id;
  std::string claimant_address;
  std::string reason;
  std::string category;
  Instant evidence_deadline;
  Instant review_deadline;
  std::optional<json::Value> metadata;
};

struct SubmitA2ADisputeEvidence {
  std::string dispute_id;
  std::string submitted_by;
  std::string evidence_type;
  std::string title;
  std::optional<std::string> description;
  std::string content;
};

struct ResolveA2ADispute {
  std::string dispute_id;
  a2a::A2AResolutionType resolution_type = a2a::A2AResolutionType::FullRefund;
  std::optional<Decimal> buyer_amount;
  std::optional<Decimal> seller_amount;
  std::optional<std::string> note;
};

// The payload readers. An array form needs an element for every field, null
// for an optional one left unset; a short array is refused with the
// record's length text.
Status<json::JsonError> read_file_a2a_dispute(const json::Decoder& dec, const json::Value& v, FileA2ADispute& out);
Status<json::JsonError> read_submit_a2a_dispute_evidence(const json::Decoder& dec, const json::Value& v,
                                                         SubmitA2ADisputeEvidence& out);
Status<json::JsonError> read_resolve_a2a_dispute(const json::Decoder& dec, const json::Value& v,
                                                 ResolveA2ADispute& out);

json::Value file_a2a_dispute_semantic_json(const FileA2ADispute& payload);
json::Value submit_a2a_dispute_evidence_semantic_json(const SubmitA2ADisputeEvidence& payload);
json::Value resolve_a2a_dispute_semantic_json(const ResolveA2ADispute& payload);

Result<ExecutionReceipt, CommerceError> run_a2a_dispute_file_command(const KernelRunContext& context,
                                                                     const CommandEnvelope<FileA2ADispute>& envelope);
Result<ExecutionReceipt, CommerceError> run_a2a_dispute_evidence_submit_command(
    const KernelRunContext& context, const CommandEnvelope<SubmitA2ADisputeEvidence>& envelope);
Result<ExecutionReceipt, CommerceError> run_a2a_dispute_resolve_command(
    const KernelRunContext& context, const CommandEnvelope<ResolveA2ADispute>& envelope);

}  // namespace kestrune::kernel
