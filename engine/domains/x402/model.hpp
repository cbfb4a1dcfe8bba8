// x402 payments: an off-chain payment request of a payer wallet to a payee
// (pay this amount of this asset on this network before this time, under
// this nonce), which the payer signs, a sequencer batches and a chain
// settles; and the prepaid x402 credit ledger of a payer.
//
// What a payer signs is the payment digest: SHA-256 over the tag
// "X402_PAYMENT_V1" and the signed fields in a fixed binary layout. A
// signature proves that the key given with it signed that digest; nothing
// here ties the key to the payer's address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/status_enums.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/core/x402_vocabulary.hpp"

namespace kestrune::x402 {

// ---- Signature bundles (bytes in memory, one-key hex objects when stored) ----

struct X402SignatureBundle {
  std::vector<std::uint8_t> ml_dsa_65_signature;
  bool operator==(const X402SignatureBundle&) const = default;
};
struct X402PublicKeyBundle {
  std::vector<std::uint8_t> ml_dsa_65_public_key;
  bool operator==(const X402PublicKeyBundle&) const = default;
};

// ---- The intent ----

inline constexpr std::string_view kIntentVersion = "1.0";

struct X402PaymentIntent {
  Uuid id;
  std::string version{kIntentVersion};
  X402IntentStatus status = X402IntentStatus::Created;
  std::string payer_address;  // signed
  std::string payee_address;  // signed
  // Unsigned 64-bit values are stored as SQLite's signed integers bit for
  // bit: a stored -1 reads as 18446744073709551615.
  std::uint64_t amount = 0;  // smallest unit; signed
  Decimal amount_decimal;    // amount / 10^decimals
  X402Asset asset = X402Asset::Usdc;           // signed
  X402Network network = X402Network::KesChain;  // signed
  std::uint64_t chain_id = 0;                   // signed
  std::optional<std::string> token_address;
  std::uint64_t created_at_unix = 0;
  std::uint64_t valid_until = 0;  // signed
  std::uint64_t nonce = 0;        // signed; unique per payer
  std::optional<std::string> idempotency_key;
  std::optional<std::string> resource_uri;     // signed
  std::optional<std::string> resource_method;  // signed
  std::optional<std::string> description;
  std::optional<Uuid> cart_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<std::string> merchant_id;
  std::optional<std::string> signing_hash;  // "0x" + 64 lower-case hex digits
  std::optional<X402SignatureScheme> payer_signature_scheme;
  std::optional<std::string> payer_signature;   // Ed25519, hex
  std::optional<std::string> payer_public_key;  // Ed25519, hex
  std::optional<X402SignatureBundle> payer_signature_bundle;
  std::optional<X402PublicKeyBundle> payer_public_key_bundle;
  std::optional<std::uint64_t> sequence_number;
  std::optional<Instant> sequenced_at;
  std::optional<Uuid> batch_id;
  std::optional<std::string> batch_merkle_root;
  std::optional<std::vector<std::string>> inclusion_proof;
  std::optional<std::string> tx_hash;
  std::optional<std::uint64_t> block_number;
  std::optional<std::uint64_t> gas_used;
  std::optional<Instant> settled_at;
  std::optional<std::string> metadata;  // JSON text, kept as stored
  Instant created_at;
  Instant updated_at;

  bool operator==(const X402PaymentIntent&) const = default;
};

struct CreateX402PaymentIntent {
  std::string payer_address;
  std::string payee_address;
  std::uint64_t amount = 0;  // must be above 0
  X402Asset asset = X402Asset::Usdc;
  X402Network network = X402Network::KesChain;
  std::optional<std::uint64_t> nonce;              // absent: the payer's next nonce
  std::optional<std::uint64_t> valid_for_seconds;  // absent: 3600
  std::optional<std::string> idempotency_key;
  std::optional<std::string> resource_uri;
  std::optional<std::string> resource_method;
  std::optional<std::string> description;
  std::optional<Uuid> cart_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<std::string> merchant_id;
  std::optional<std::string> metadata;
  std::optional<X402SignatureScheme> payer_signature_scheme;  // absent: hybrid
};

inline constexpr std::uint64_t kDefaultValidForSeconds = 3600;
inline constexpr X402SignatureScheme kDefaultSignatureScheme = X402SignatureScheme::Ed25519MlDsa65;

struct SignX402PaymentIntent {
  Uuid intent_id;
  std::string payer_signature;   // Ed25519, hex; may be empty
  std::string payer_public_key;  // Ed25519, hex; may be empty
  std::optional<std::vector<std::uint8_t>> ml_dsa_65_signature;
  std::optional<std::vector<std::uint8_t>> ml_dsa_65_public_key;
  std::optional<X402SignatureScheme> payer_signature_scheme;
};

struct X402PaymentIntentFilter {
  std::optional<std::string> payer_address;
  std::optional<std::string> payee_address;
  std::optional<X402IntentStatus> status;
  std::optional<X402Network> network;
  std::optional<X402Asset> asset;
  std::optional<Uuid> order_id;
  std::optional<Uuid> batch_id;
  std::optional<Instant> created_after;
  std::optional<Instant> created_before;
  std::optional<std::uint32_t> limit;  // at most 1000; 100 when absent
  std::optional<std::uint32_t> offset;
};

// The token contract of an asset on a network, when one is known.
std::optional<std::string_view> x402_token_address(X402Asset asset, X402Network network);
// amount / 10^decimals of the asset, exact, without trailing zeros.
Decimal x402_amount_decimal(std::uint64_t amount, X402Asset asset);

// ---- Digest and signature check ----

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 over "X402_PAYMENT_V1", payer and payee bytes (no separator), the
// amount, the asset's digest text, the network's text form, chain id,
// valid_until and nonce (8 bytes big-endian each), then resource_uri and
// resource_method (0x00 when absent, else 0x01, 8-byte length and bytes).
Digest compute_x402_signing_hash(const X402PaymentIntent& intent);
// "0x" and the 64 lower-case hex digits.
std::string x402_signing_hash_text(const Digest& digest);

struct X402SignatureError {
  enum class Kind : std::uint8_t { MissingField, InvalidHex, InvalidLength, InvalidPublicKey };
  Kind kind = Kind::MissingField;
  std::string text;  // the field name, the hex decoder's message or "signature error"
  std::size_t expected = 0;
  std::size_t actual = 0;
  bool operator==(const X402SignatureError&) const = default;
};

// Hex of exactly 32 or 64 bytes, with or without a leading "0x" (lower-case
// x only); a bad digit is reported at its position after the prefix.
Result<std::array<std::uint8_t, 32>, X402SignatureError> decode_hex_32(std::string_view text);
Result<std::array<std::uint8_t, 64>, X402SignatureError> decode_hex_64(std::string_view text);

// Whether the intent's signing hash is its digest and its signature fields
// verify over it under its scheme (ed25519 when none). A hash of another,
// well-formed digest and a wrong signature give false; a missing or
// undecodable field gives the error.
Result<bool, X402SignatureError> verify_x402_payer_signature(const X402PaymentIntent& intent);

// ---- JSON forms ----

// The bundle column and JSON form: {"ml_dsa_65_signature":"<hex>"} and
// {"ml_dsa_65_public_key":"<hex>"}, lower-case hex without prefix.
json::Value x402_signature_bundle_json(const X402SignatureBundle& bundle);
json::Value x402_public_key_bundle_json(const X402PublicKeyBundle& bundle);
Result<X402SignatureBundle, json::JsonError> read_x402_signature_bundle(const json::Decoder& dec,
                                                                        const json::Value& v);
Result<X402PublicKeyBundle, json::JsonError> read_x402_public_key_bundle(const json::Decoder& dec,
                                                                         const json::Value& v);

// The intent with its forty members (absent ones as null); asset and network
// by their JSON names.
json::Value x402_payment_intent_json(const X402PaymentIntent& intent);
// The object form (fifteen required members) or the array of forty values.
Status<json::JsonError> read_x402_payment_intent(const json::Decoder& dec, const json::Value& v,
                                                 X402PaymentIntent& out);
Result<X402Network, json::JsonError> read_x402_network(const json::Decoder& dec, const json::Value& v);
Result<X402Asset, json::JsonError> read_x402_asset(const json::Decoder& dec, const json::Value& v);

// ---- Credit ledger ----

enum class X402CreditDirection : std::uint8_t { Credit, Debit };
std::string_view x402_credit_direction_text(X402CreditDirection direction);
// "credit"/"cr" and "debit"/"dr", ASCII case ignored.
std::optional<X402CreditDirection> parse_x402_credit_direction(std::string_view text);

struct X402CreditAccount {
  Uuid id;
  std::string payer_address;
  X402Asset asset = X402Asset::Usdc;
  X402Network network = X402Network::KesChain;
  std::int64_t balance = 0;
  Instant created_at;
  Instant updated_at;
  bool operator==(const X402CreditAccount&) const = default;
};

struct X402CreditTransaction {
  Uuid id;
  Uuid account_id;
  std::string payer_address;
  X402Asset asset = X402Asset::Usdc;
  X402Network network = X402Network::KesChain;
  X402CreditDirection direction = X402CreditDirection::Credit;
  std::int64_t amount = 0;
  std::int64_t balance_after = 0;
  std::optional<std::string> reason;
  std::optional<std::string> reference_id;
  std::optional<std::string> metadata;
  Instant created_at;
  bool operator==(const X402CreditTransaction&) const = default;
};

struct ApplyX402CreditTransaction {
  std::string payer_address;
  X402Asset asset = X402Asset::Usdc;
  X402Network network = X402Network::KesChain;
  X402CreditDirection direction = X402CreditDirection::Credit;
  std::uint64_t amount = 0;  // at most 9223372036854775807
  std::optional<std::string> reason;
  std::optional<std::string> reference_id;
  std::optional<std::string> metadata;
};

struct X402CreditTransactionFilter {
  std::optional<std::string> payer_address;
  std::optional<X402Asset> asset;
  std::optional<X402Network> network;
  std::optional<X402CreditDirection> direction;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::x402
