// returns.transition: moves one customer return through its status machine
// under policy, once per idempotency key, with one "returns.updated.v1" row.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/returns/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kReturnsTransition = "returns.transition";

struct TransitionReturn {
  Uuid return_id;
  ReturnStatus status = ReturnStatus::Requested;
};

Status<json::JsonError> read_transition_return(const json::Decoder& dec, const json::Value& v,
                                               TransitionReturn& out);

json::Value return_json(const returns::Return& record);
Status<json::JsonError> read_return(const json::Decoder& dec, const json::Value& v, returns::Return& out);
// Reads the return result of a stored receipt back (replay).
const ResultReader& return_result_reader();

Result<ExecutionReceipt, CommerceError> run_returns_transition_command(
    const KernelRunContext& context, const CommandEnvelope<TransitionReturn>& envelope);

}  // namespace kestrune::kernel
