// Execution receipts: the durable statement of what happened to a governed
// command (previewed, carried out or refused), with its result record, the
// error, a retry hint, the aggregate it touched, the outbox rows it wrote,
// the policy decision it was judged by and its audit-chain hash.
//
// The stored JSON form and the response document are one and the same: all
// 19 members, absent values as null, members of every object in ascending
// byte order once written as text. The result record is held as its JSON
// form; reading a stored receipt back runs the record's own reader over it
// and keeps what that reader writes back, so a replay answers exactly what
// a fresh run of the record's writer would.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/kernel/policy.hpp"

namespace kestrune::kernel {

enum class ExecutionStatus : std::uint8_t { Previewed, Succeeded, Rejected, Failed };
inline constexpr std::array<std::string_view, 4> kExecutionStatusNames = {"previewed", "succeeded", "rejected",
                                                                          "failed"};
std::string_view execution_status_name(ExecutionStatus status);

enum class RetryDisposition : std::uint8_t { Never, SameKey, AfterConflict, AfterDelay };
inline constexpr std::array<std::string_view, 4> kRetryDispositionNames = {"never", "same_key", "after_conflict",
                                                                           "after_delay"};

struct ExecutionReceipt {
  std::string contract_version;
  Uuid receipt_id;
  Uuid command_id;
  std::string idempotency_key;
  std::string command_type;
  ExecutionStatus status = ExecutionStatus::Rejected;
  std::optional<json::Value> result;  // the result record's JSON form
  std::optional<std::string> error_code;
  std::optional<std::string> error_message;
  RetryDisposition retry = RetryDisposition::Never;
  std::optional<std::string> aggregate_type;
  std::optional<std::string> aggregate_id;
  std::optional<std::int32_t> version_before;
  std::optional<std::int32_t> version_after;
  std::vector<Uuid> event_ids;
  std::optional<PolicyDecisionEvidence> policy;
  std::optional<std::string> audit_hash;
  Instant started_at;
  Instant completed_at;
};

// The 19-member JSON object (the stored form and the response document).
json::Value receipt_json(const ExecutionReceipt& receipt);
// The same, taking the result record's JSON over instead of copying it.
json::Value receipt_json(ExecutionReceipt&& receipt);

// Reads a result record from JSON and gives back its JSON form as the
// record's writer produces it.
using ResultReader = std::function<Result<json::Value, json::JsonError>(const json::Decoder&, const json::Value&)>;

// Reads a stored receipt (object or array form); its `result` through
// `read_result`.
Status<json::JsonError> read_receipt(const json::Decoder& dec, const json::Value& v, const ResultReader& read_result,
                                     ExecutionReceipt& out);

}  // namespace kestrune::kernel
