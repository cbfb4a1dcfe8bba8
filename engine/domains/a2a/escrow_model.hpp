// Agent-to-agent escrows and disputes: an escrow holds a buyer agent's
// payment for a seller agent until it is released, refunded or settled
// through a dispute; a dispute is a claim filed against one escrow, with
// evidence and review deadlines and, at the end, a resolution that may split
// the money.
//
// The records carry their status but do not move it: the governed escrow and
// dispute commands write every change. What this header fixes is shared by
// all of them: the status and resolution texts they store, the JSON form in
// which a record travels as a receipt's result, and the reading of that form
// back when a stored receipt is replayed. Whatever the writer produces reads
// back to an equal record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"

namespace kestrune::a2a {

// ---- Statuses and resolution types ----

enum class A2AEscrowStatus : std::uint8_t { Created, Funded, Active, Released, Refunded, Disputed, Resolved, Expired };
inline constexpr std::array<std::string_view, 8> kA2AEscrowStatusTexts = {
    "created", "funded", "active", "released", "refunded", "disputed", "resolved", "expired"};

// The first four are open (an escrow has at most one open dispute); the
// commands compare statuses by this order.
enum class A2ADisputeStatus : std::uint8_t { Filed, EvidencePeriod, UnderReview, Escalated, Resolved, Cancelled };
inline constexpr std::array<std::string_view, 6> kA2ADisputeStatusTexts = {
    "filed", "evidence_period", "under_review", "escalated", "resolved", "cancelled"};

enum class A2AResolutionType : std::uint8_t { FullRefund, ReleaseToSeller, Split, Escalated };
inline constexpr std::array<std::string_view, 4> kA2AResolutionTypeTexts = {"full_refund", "release_to_seller",
                                                                            "split", "escalated"};

std::string_view a2a_escrow_status_text(A2AEscrowStatus status);
std::string_view a2a_dispute_status_text(A2ADisputeStatus status);
std::string_view a2a_resolution_type_text(A2AResolutionType type);
bool is_open_dispute_status(A2ADisputeStatus status);

// Stored texts, ASCII case ignored ("FUNDED" is funded); any other text,
// the empty one included, fails with "Matching variant not found".
Result<A2AEscrowStatus, std::string> parse_a2a_escrow_status(std::string_view text);
Result<A2ADisputeStatus, std::string> parse_a2a_dispute_status(std::string_view text);
Result<A2AResolutionType, std::string> parse_a2a_resolution_type(std::string_view text);

// ---- Records ----

struct A2AEscrow {
  std::string id;
  std::string tenant_id;  // "legacy" for rows older than the tenant columns
  std::string store_id;
  A2AEscrowStatus status = A2AEscrowStatus::Created;
  std::optional<std::string> quote_id;
  std::optional<std::string> payment_id;
  std::string buyer_address;
  std::string seller_address;
  // The integer digits of amount_decimal once trailing fraction zeros are
  // dropped (12.50 gives 125); kept for older readers, never computed with.
  std::int64_t amount = 0;
  Decimal amount_decimal;  // the amount of record, with its own scale
  std::string asset;       // free text ("USDC"), not an x402 asset
  std::string network;     // free text, not an x402 network
  std::vector<json::Value> release_conditions;
  std::optional<Instant> funded_at;
  std::optional<Instant> released_at;
  std::optional<Instant> disputed_at;
  std::optional<std::string> dispute_id;
  Instant expires_at;
  std::optional<Instant> auto_release_after;
  // Absent, or any JSON value; a stored "null" is a present null.
  std::optional<json::Value> metadata;
  Instant created_at;
  Instant updated_at;

  bool operator==(const A2AEscrow&) const = default;
};

struct A2ADispute {
  std::string id;
  std::string tenant_id;
  std::string store_id;
  A2ADisputeStatus status = A2ADisputeStatus::Filed;
  std::string escrow_id;
  std::optional<std::string> quote_id;
  std::string claimant_address;
  std::string respondent_address;
  std::string reason;
  std::string category;
  Decimal amount;  // column amount_decimal
  std::string asset;
  std::optional<A2AResolutionType> resolution_type;
  std::optional<Decimal> buyer_amount;   // column buyer_amount_decimal
  std::optional<Decimal> seller_amount;  // column seller_amount_decimal
  std::optional<std::string> resolution_note;
  std::optional<std::string> resolved_by;
  Instant evidence_deadline;
  Instant review_deadline;
  std::optional<json::Value> metadata;
  Instant created_at;
  Instant updated_at;
  std::optional<Instant> resolved_at;  // an escalation leaves it absent

  bool operator==(const A2ADispute&) const = default;
};

struct A2ADisputeEvidence {
  std::string id;
  std::string tenant_id;
  std::string store_id;
  std::string dispute_id;
  std::string submitted_by;
  std::string evidence_type;
  std::string title;
  std::optional<std::string> description;
  std::string content;
  std::string content_hash;
  Instant created_at;

  bool operator==(const A2ADisputeEvidence&) const = default;
};

// The legacy integer amount of a decimal: the signed mantissa of the
// normalised value (12.50 and 12.5 give 125, 100.00 gives 100, 0.000001
// gives 1); none when it does not fit 64 bits.
std::optional<std::int64_t> a2a_legacy_amount(const Decimal& amount);

// ---- JSON forms ----
// Objects with every member (absent values as null); written as text their
// members come out in ascending key order. Decimals are strings at their own
// scale, instants RFC 3339 UTC ending in "Z", the escrow's amount an integer.

json::Value a2a_escrow_json(const A2AEscrow& escrow);
json::Value a2a_dispute_json(const A2ADispute& dispute);
json::Value a2a_dispute_evidence_json(const A2ADisputeEvidence& evidence);
json::Value a2a_resolution_type_json(A2AResolutionType type);
// The release conditions as a JSON array (a copy of the list).
json::Value a2a_release_conditions_json(const std::vector<json::Value>& conditions);

// Readers of the object form (exact keys, other members skipped, the first
// missing required field named in declaration order) and of the array form
// (the fields in declaration order, optional ones as null); anything else
// fails "invalid type: ..., expected struct A2AEscrow" (A2ADispute,
// A2ADisputeEvidence). Statuses and resolution types take only their exact
// texts, as a string or as {text: null}.
Status<json::JsonError> read_a2a_escrow(const json::Decoder& dec, const json::Value& v, A2AEscrow& out);
Status<json::JsonError> read_a2a_dispute(const json::Decoder& dec, const json::Value& v, A2ADispute& out);
// null gives none.
Result<std::optional<A2ADisputeEvidence>, json::JsonError> read_a2a_dispute_evidence(const json::Decoder& dec,
                                                                                      const json::Value& v);
Result<A2AEscrowStatus, json::JsonError> read_a2a_escrow_status(const json::Decoder& dec, const json::Value& v);
Result<A2ADisputeStatus, json::JsonError> read_a2a_dispute_status(const json::Decoder& dec, const json::Value& v);
Result<A2AResolutionType, json::JsonError> read_a2a_resolution_type(const json::Decoder& dec,
                                                                    const json::Value& v);

}  // namespace kestrune::a2a
