// x402.settle: records the on-chain settlement of a sequenced x402 payment
// intent under policy, once per idempotency key, with one
// "x402.intent_settled.v1" row. The command trusts the transaction hash and
// block number it is given: no chain is consulted.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kX402Settle = "x402.settle";

struct SettleX402Intent {
  Uuid intent_id;
  std::string tx_hash;
  std::uint64_t block_number = 0;
};

Status<json::JsonError> read_settle_x402_intent(const json::Decoder& dec, const json::Value& v,
                                                SettleX402Intent& out);
json::Value settle_x402_intent_json(const SettleX402Intent& payload);

// The receipt's result: the intent in the intent store's JSON form.
const ResultReader& settled_intent_result_reader();


Result<ExecutionReceipt, CommerceError> run_x402_settle_command(const KernelRunContext& context,
                                                                const CommandEnvelope<SettleX402Intent>& envelope);

}  // namespace kestrune::kernel
