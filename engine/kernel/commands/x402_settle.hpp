// x402.settle: records the on-chain settlement of a sequenced x402 payment
// intent under policy, once per idempotency key, with one
// "x402.intent_settled.v1" row. The command trusts the transaction hash and
// block number it is given: no chain is consulted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/enum_texts.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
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

// One row of x402_payment_intents as the settlement reads, changes and
// reports it (fields in the record's declaration order). The signature
// bundles are kept as their lower-case hexadecimal text.
struct SettledIntent {
  Uuid id;
  std::string version;
  X402IntentStatus status = X402IntentStatus::Created;
  std::string payer_address;
  std::string payee_address;
  std::uint64_t amount = 0;
  Decimal amount_decimal;
  X402Asset asset = X402Asset::Usdc;
  X402Network network = X402Network::KesChain;
  std::uint64_t chain_id = 0;
  std::optional<std::string> token_address;
  std::uint64_t created_at_unix = 0;
  std::uint64_t valid_until = 0;
  std::uint64_t nonce = 0;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> resource_uri;
  std::optional<std::string> resource_method;
  std::optional<std::string> description;
  std::optional<Uuid> cart_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<std::string> merchant_id;
  std::optional<std::string> signing_hash;
  std::optional<std::string> payer_signature_scheme;  // "ed25519", "ml_dsa65", "ed25519_ml_dsa65"
  std::optional<std::string> payer_signature;
  std::optional<std::string> payer_public_key;
  std::optional<std::string> payer_signature_bundle;   // hex of ml_dsa_65_signature
  std::optional<std::string> payer_public_key_bundle;  // hex of ml_dsa_65_public_key
  std::optional<std::uint64_t> sequence_number;
  std::optional<Instant> sequenced_at;
  std::optional<Uuid> batch_id;
  std::optional<std::string> batch_merkle_root;
  std::optional<std::vector<std::string>> inclusion_proof;
  std::optional<std::string> tx_hash;
  std::optional<std::uint64_t> block_number;
  std::optional<std::uint64_t> gas_used;
  std::optional<Instant> settled_at;
  std::optional<std::string> metadata;
  Instant created_at;
  Instant updated_at;
};

Status<json::JsonError> read_settle_x402_intent(const json::Decoder& dec, const json::Value& v,
                                                SettleX402Intent& out);
json::Value settle_x402_intent_json(const SettleX402Intent& payload);

json::Value settled_intent_json(const SettledIntent& intent);
Status<json::JsonError> read_settled_intent(const json::Decoder& dec, const json::Value& v, SettledIntent& out);
const ResultReader& settled_intent_result_reader();


Result<ExecutionReceipt, CommerceError> run_x402_settle_command(const KernelRunContext& context,
                                                                const CommandEnvelope<SettleX402Intent>& envelope);

}  // namespace kestrune::kernel
