// checkout.commit: checks one cart out into a confirmed order under policy,
// once per idempotency key, with one "checkout.committed.v1" row. The cart
// body runs inside a savepoint of the command's unit, so a refused checkout
// is undone while the receipt that records the refusal stays.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/carts/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kCheckoutCommit = "checkout.commit";

struct CommitCheckout {
  Uuid cart_id;
};

Status<json::JsonError> read_commit_checkout(const json::Decoder& dec, const json::Value& v, CommitCheckout& out);
json::Value commit_checkout_json(const CommitCheckout& payload);

json::Value checkout_result_json(const carts::CheckoutResult& result);
Status<json::JsonError> read_checkout_result(const json::Decoder& dec, const json::Value& v,
                                             carts::CheckoutResult& out);
const ResultReader& checkout_result_reader();

// The rejection code of a refused checkout, by the error's kind.
std::string checkout_error_code(const CommerceError& error);

Result<ExecutionReceipt, CommerceError> run_checkout_commit_command(const KernelRunContext& context,
                                                                    const CommandEnvelope<CommitCheckout>& envelope);

}  // namespace kestrune::kernel
