// The governed escrow commands: a2a.escrow.create opens an escrow, fund
// marks it active, release hands it to the seller once its conditions hold,
// refund gives it back to the buyer, and dispute flags it without opening a
// dispute record. Each answers with the escrow as it stands afterwards.
//
// No command moves money: the rows record who holds what. No command ties
// the acting principal to the buyer or the seller either; the host's policy
// alone decides who may fund, release, refund or flag (a host's system
// principal is the one to act on time locks and auto_release_after, which
// no engine timer does).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kA2AEscrowCreate = "a2a.escrow.create";
inline constexpr std::string_view kA2AEscrowFund = "a2a.escrow.fund";
inline constexpr std::string_view kA2AEscrowRelease = "a2a.escrow.release";
inline constexpr std::string_view kA2AEscrowRefund = "a2a.escrow.refund";
inline constexpr std::string_view kA2AEscrowDispute = "a2a.escrow.dispute";

struct CreateA2AEscrow {
  std::optional<std::string> quote_id;
  std::optional<std::string> payment_id;
  std::string buyer_address;
  std::string seller_address;
  Decimal amount;
  std::string asset;
  std::string network;
  std::vector<json::Value> release_conditions;
  Instant expires_at;
  std::optional<Instant> auto_release_after;
  std::optional<json::Value> metadata;  // JSON null reads as absent
};

struct FundA2AEscrow {
  std::string escrow_id;
};

struct ReleaseA2AEscrow {
  std::string escrow_id;
};

struct RefundA2AEscrow {
  std::string escrow_id;
  std::optional<std::string> reason;
};

struct DisputeA2AEscrow {
  std::string escrow_id;
  std::string reason;
  std::optional<std::string> category;
};

// The payload readers. An array form needs an element for every field, null
// for an optional one left unset: a short array is refused with the
// record's length text, never read as if its last fields were absent.
// release_conditions alone has a default and may be missing.
Status<json::JsonError> read_create_a2a_escrow(const json::Decoder& dec, const json::Value& v, CreateA2AEscrow& out);
Status<json::JsonError> read_fund_a2a_escrow(const json::Decoder& dec, const json::Value& v, FundA2AEscrow& out);
Status<json::JsonError> read_release_a2a_escrow(const json::Decoder& dec, const json::Value& v,
                                                ReleaseA2AEscrow& out);
Status<json::JsonError> read_refund_a2a_escrow(const json::Decoder& dec, const json::Value& v, RefundA2AEscrow& out);
Status<json::JsonError> read_dispute_a2a_escrow(const json::Decoder& dec, const json::Value& v,
                                                DisputeA2AEscrow& out);

// The payloads as they enter the request hash and the signed message: every
// member, absent values as null, texts untrimmed, amounts at their own scale.
json::Value create_a2a_escrow_semantic_json(const CreateA2AEscrow& payload);
json::Value refund_a2a_escrow_semantic_json(const RefundA2AEscrow& payload);
json::Value dispute_a2a_escrow_semantic_json(const DisputeA2AEscrow& payload);

Result<ExecutionReceipt, CommerceError> run_a2a_escrow_create_command(
    const KernelRunContext& context, const CommandEnvelope<CreateA2AEscrow>& envelope);
Result<ExecutionReceipt, CommerceError> run_a2a_escrow_fund_command(const KernelRunContext& context,
                                                                    const CommandEnvelope<FundA2AEscrow>& envelope);
Result<ExecutionReceipt, CommerceError> run_a2a_escrow_release_command(
    const KernelRunContext& context, const CommandEnvelope<ReleaseA2AEscrow>& envelope);
Result<ExecutionReceipt, CommerceError> run_a2a_escrow_refund_command(
    const KernelRunContext& context, const CommandEnvelope<RefundA2AEscrow>& envelope);
Result<ExecutionReceipt, CommerceError> run_a2a_escrow_dispute_command(
    const KernelRunContext& context, const CommandEnvelope<DisputeA2AEscrow>& envelope);

}  // namespace kestrune::kernel
