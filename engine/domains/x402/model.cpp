// x402 intents: token table, amounts, payment digest, signature check and
// JSON forms; the credit direction texts.
#include "engine/domains/x402/model.hpp"

#include <utility>

#include "engine/core/crypto/ed25519.hpp"
#include "engine/core/crypto/sha.hpp"
#include "engine/core/crypto/signatures.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/value_forms.hpp"

namespace kestrune::x402 {

using json::Decoder;
using json::JsonError;
using json::Presence;
using json::RecordShape;

// ---- Tokens and amounts ----

namespace {
// These addresses are string literals with static storage, so the views that x402_token_address
// returns stay valid for the whole run and may be kept without copying. The payment digest takes
// in the asset and network texts rather than the address, so editing a constant here leaves
// existing digests unchanged.
constexpr std::string_view kUsdcBase = "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913";
constexpr std::string_view kUsdcArc = "0z3600000000000000000000000000000000000000";
constexpr std::string_view kUsdcEthereum = "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48";
constexpr std::string_view kUsdtEthereum = "0xdAC17F958D2ee523a2206206994597C13D831ec7";
// The own chain's dollar token, a setting of the network.
constexpr std::string_view kKrUsdKesChain = "0x4B5255534400000000000000000000000000cafe";
constexpr std::string_view kDaiEthereum = "0x6B175474E89094C44Da98b954EedeAC495271d0F";
}  // namespace

// Picks the asset first and then the networks on which that asset has a known contract. A pair
// without an entry gives nullopt, not an error: Usdt on Ethereum has an address, while Usdt on
// Base has none, so callers must handle the empty case.
std::optional<std::string_view> x402_token_address(X402Asset asset, X402Network network) {
  switch (asset) {
    case X402Asset::Usdc:
      if (network == X402Network::KesChain || network == X402Network::Base) return kUsdcBase;
      // Both Arc networks share one address, so the address alone does not tell a test payment
      // from a real one; the network field does.
      if (network == X402Network::Arc || network == X402Network::ArcTestnet) return kUsdcArc;
      if (network == X402Network::Ethereum) return kUsdcEthereum;
      return std::nullopt;
    case X402Asset::Usdt:
      if (network == X402Network::Ethereum) return kUsdtEthereum;
      return std::nullopt;
    case X402Asset::KrUsd:
      if (network == X402Network::KesChain) return kKrUsdKesChain;
      return std::nullopt;
    case X402Asset::Dai:
      if (network == X402Network::Ethereum) return kDaiEthereum;
      return std::nullopt;
    // These two have no address on any network. They are named instead of being left to a default
    // label, so that a compiler's switch warning can point at an asset added later without a
    // decision here.
    case X402Asset::WkrUsd:
    case X402Asset::Eth:
      return std::nullopt;
  }
  // Reached only when the value is none of the enumerators listed above, for instance an integer
  // cast to the enum.
  return std::nullopt;
}

// Treats the integer as a mantissa and the asset's decimals as its scale, so no division or
// rounding takes place. With 6 decimals, 1500000 becomes 1.500000 and normalize then shortens it
// to 1.5.
Decimal x402_amount_decimal(std::uint64_t amount, X402Asset asset) {
  auto d = Decimal::from_parts(static_cast<Decimal::Mantissa>(amount), x402_asset_decimals(asset), false);
  return d ? d->normalize() : Decimal::from_u64(amount);
}

// ---- Digest ----

namespace {
// Feeds the number as exactly eight bytes, whatever its size and whatever the machine's byte
// order, so the same intent gives the same digest everywhere.
void feed_u64(crypto::Sha256& hasher, std::uint64_t v) {
  std::array<std::uint8_t, 8> bytes{};
  // Fills from the last byte backwards, lowest bits first: 258 puts 2 in bytes[7], 1 in bytes[6]
  // and leaves the rest 0. The index has to be signed, because the loop ends when it reaches -1.
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0xff);
    v >>= 8;
  }
  hasher.update(bytes);
}
// Keeps an absent text distinct from an empty one. Absent feeds the single byte 0x00; empty feeds
// 0x01 and a length of zero, nine bytes in all; "GET" feeds 0x01, a length of 3 and its three
// letters, twelve bytes.
void feed_optional(crypto::Sha256& hasher, const std::optional<std::string>& text) {
  if (!text) {
    const std::array<std::uint8_t, 1> absent = {0x00};
    hasher.update(absent);
    return;
  }
  const std::array<std::uint8_t, 1> present = {0x01};
  hasher.update(present);
  // The length goes in before the text so that the border between two neighbouring fields counts:
  // a URI "/a" with method "b" hashes differently from "/" with "ab".
  feed_u64(hasher, text->size());
  hasher.update(std::string_view(*text));
}
}  // namespace

// Recomputes the digest from the fields alone and never looks at the stored signing_hash, which
// lets verify_x402_payer_signature compare the two. The order and encoding of these updates are
// the signed format: moving, adding or dropping one makes earlier hashes and signatures fail.
// Fields not fed here, such as description, order_id or metadata, can change without affecting a
// signature.
Digest compute_x402_signing_hash(const X402PaymentIntent& intent) {
  crypto::Sha256 hasher;
  // The tag enters as its 15 characters without a terminating zero, since a string_view built from
  // a literal stops before it.
  hasher.update(std::string_view("X402_PAYMENT_V1"));
  hasher.update(std::string_view(intent.payer_address));
  hasher.update(std::string_view(intent.payee_address));
  feed_u64(hasher, intent.amount);
  // The digest has its own asset text, separate from the JSON name used in
  // x402_payment_intent_json. Don't exchange one for the other, because a different spelling gives
  // a different digest.
  hasher.update(x402_asset_digest_text(intent.asset));
  hasher.update(x402_network_text(intent.network));
  feed_u64(hasher, intent.chain_id);
  feed_u64(hasher, intent.valid_until);
  feed_u64(hasher, intent.nonce);
  feed_optional(hasher, intent.resource_uri);
  feed_optional(hasher, intent.resource_method);
  return hasher.finish();
}

// The result is 66 characters long, and decode_hex_32 turns it back into the same 32 bytes.
std::string x402_signing_hash_text(const Digest& digest) { return "0x" + crypto::to_hex(digest); }

// ---- Hex and signature check ----

namespace {

// Shared by the 32-byte and 64-byte decoders; the size is a template argument, so a key and a
// signature come out as different array types and can't be swapped by mistake. Bad digits are
// reported before a wrong length is. "0xabcd" read for N = 32 gives InvalidLength with expected 32
// and actual 2.
template <std::size_t N>
Result<std::array<std::uint8_t, N>, X402SignatureError> decode_hex_n(std::string_view text) {
  // The size test comes first, so that an empty or one-character text is not indexed past its end.
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') text.remove_prefix(2);
  auto bytes = crypto::from_hex(text);
  if (!bytes.ok()) return Err(X402SignatureError{X402SignatureError::Kind::InvalidHex, bytes.error(), 0, 0});
  // Must precede the copy: longer input would write past the end of the array, and shorter input
  // would pass as a value padded with zeros.
  if (bytes.value().size() != N) {
    return Err(X402SignatureError{X402SignatureError::Kind::InvalidLength, "", N, bytes.value().size()});
  }
  std::array<std::uint8_t, N> out{};
  std::copy(bytes.value().begin(), bytes.value().end(), out.begin());
  return out;
}

X402SignatureError missing(std::string_view field) {
  return X402SignatureError{X402SignatureError::Kind::MissingField, std::string(field), 0, 0};
}

}  // namespace

Result<std::array<std::uint8_t, 32>, X402SignatureError> decode_hex_32(std::string_view text) {
  return decode_hex_n<32>(text);
}
Result<std::array<std::uint8_t, 64>, X402SignatureError> decode_hex_64(std::string_view text) {
  return decode_hex_n<64>(text);
}

// Works in two stages: the stored hash must match the intent's current fields, and then the
// signature must match that digest under the intent's scheme. Callers must tell three outcomes
// apart: true, false for a well-formed mismatch, and an error for input that could not be checked.
Result<bool, X402SignatureError> verify_x402_payer_signature(const X402PaymentIntent& intent) {
  const Digest digest = compute_x402_signing_hash(intent);
  if (!intent.signing_hash) return Err(missing("signing_hash"));
  KR_ASSIGN(auto stored, decode_hex_32(*intent.signing_hash));
  // Compares decoded bytes, so a missing "0x" makes no difference. A signed field changed after
  // the hash was stored ends here with false, before any signature field is looked at, even if the
  // signature is absent.
  if (stored != digest) return false;

  // This fallback differs from kDefaultSignatureScheme, which is the hybrid one. An intent without
  // a stored scheme is therefore checked by its Ed25519 fields alone, so a hybrid intent has to
  // carry its scheme.
  const X402SignatureScheme scheme = intent.payer_signature_scheme.value_or(X402SignatureScheme::Ed25519);
  switch (scheme) {
    case X402SignatureScheme::Ed25519: {
      if (!intent.payer_signature) return Err(missing("payer_signature"));
      if (!intent.payer_public_key) return Err(missing("payer_public_key"));
      KR_ASSIGN(auto signature, decode_hex_64(*intent.payer_signature));
      KR_ASSIGN(auto key, decode_hex_32(*intent.payer_public_key));
      // A key can have the right length and still not encode a curve point. That is reported as an
      // error about the key, rather than as false, which would blame the signature.
      if (!crypto::is_strict_ed25519_point_encoding(key)) {
        return Err(X402SignatureError{X402SignatureError::Kind::InvalidPublicKey, "signature error", 0, 0});
      }
      // The signed message is the 32 raw digest bytes, not their hex text.
      return crypto::verify_ed25519_signature(digest, signature, key);
    }
    // The Ed25519 fields are ignored under this scheme, even when they are set. The bundles
    // already hold bytes, so there is no hex step here.
    case X402SignatureScheme::MlDsa65: {
      if (!intent.payer_signature_bundle) return Err(missing("payer_signature_bundle"));
      if (!intent.payer_public_key_bundle) return Err(missing("payer_public_key_bundle"));
      return crypto::verify_ml_dsa65_signature(digest, intent.payer_signature_bundle->ml_dsa_65_signature,
                                               intent.payer_public_key_bundle->ml_dsa_65_public_key);
    }
    // Needs both pairs of fields. They are tested in a fixed order, so when several are missing
    // the error names the first one.
    case X402SignatureScheme::Ed25519MlDsa65: {
      if (!intent.payer_signature) return Err(missing("payer_signature"));
      if (!intent.payer_public_key) return Err(missing("payer_public_key"));
      if (!intent.payer_signature_bundle) return Err(missing("payer_signature_bundle"));
      if (!intent.payer_public_key_bundle) return Err(missing("payer_public_key_bundle"));
      KR_ASSIGN(auto signature, decode_hex_64(*intent.payer_signature));
      KR_ASSIGN(auto key, decode_hex_32(*intent.payer_public_key));
      // Both hybrid objects are filled by position, with the Ed25519 part first and the ML-DSA
      // part second.
      const crypto::HybridSignature hybrid_signature{signature, intent.payer_signature_bundle->ml_dsa_65_signature};
      const crypto::HybridPublicKey hybrid_key{key, intent.payer_public_key_bundle->ml_dsa_65_public_key};
      return crypto::verify_hybrid_signature(digest, hybrid_signature, hybrid_key);
    }
  }
  // A scheme value outside the enum verifies nothing and counts as a failed check.
  return false;
}

// ---- JSON forms ----

json::Value x402_signature_bundle_json(const X402SignatureBundle& bundle) {
  json::Value out = json::Value::object();
  out.add("ml_dsa_65_signature", json::Value(crypto::to_hex(bundle.ml_dsa_65_signature)));
  return out;
}

json::Value x402_public_key_bundle_json(const X402PublicKeyBundle& bundle) {
  json::Value out = json::Value::object();
  out.add("ml_dsa_65_public_key", json::Value(crypto::to_hex(bundle.ml_dsa_65_public_key)));
  return out;
}

namespace {

// Checks the type before as_string is called, then passes the text to the hex decoder as it is.
// Unlike decode_hex_n it strips no "0x", matching the bundle writers above, which add none.
Result<std::vector<std::uint8_t>, JsonError> read_hex_bytes(const Decoder& dec, const json::Value& v) {
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectString));
  auto bytes = crypto::from_hex(v.as_string());
  if (!bytes.ok()) return Err(dec.error_after(v, bytes.error()));
  return std::move(bytes).value();
}

Result<X402IntentStatus, JsonError> read_status(const Decoder& dec, const json::Value& v) {
  // The names carry no enumerators, so their position is the only link to X402IntentStatus and
  // must follow its order. The array is sized by the count constant: one name too many fails to
  // compile, while one too few leaves an empty name at the end.
  static constexpr std::array<std::string_view, kX402IntentStatusCount> names = {
      "created", "signed", "sequenced", "batched", "settled", "expired", "failed", "cancelled"};
  return json::read_enum<X402IntentStatus>(dec, v, names);
}

Result<X402SignatureScheme, JsonError> read_scheme(const Decoder& dec, const json::Value& v) {
  return json::read_enum<X402SignatureScheme>(dec, v, kX402SignatureSchemeTexts);
}

json::Value u64_json(std::uint64_t n) { return json::Value::from_u64(n); }
// A default-built JSON value stands for null, so an absent number stays distinct from 0.
json::Value opt_u64_json(const std::optional<std::uint64_t>& n) { return n ? json::Value::from_u64(*n) : json::Value(); }

}  // namespace

Result<X402SignatureBundle, JsonError> read_x402_signature_bundle(const Decoder& dec, const json::Value& v) {
  static const RecordShape shape{"struct X402SignatureBundle"};
  X402SignatureBundle out;
  // The field reader writes into out by reference, and KR_TRY leaves the function on failure, so a
  // partly filled bundle is never returned.
  KR_TRY(json::decode_struct(
      dec, v, shape,
      {json::into<read_hex_bytes>(dec, "ml_dsa_65_signature", Presence::Required, out.ml_dsa_65_signature)}));
  return out;
}

Result<X402PublicKeyBundle, JsonError> read_x402_public_key_bundle(const Decoder& dec, const json::Value& v) {
  static const RecordShape shape{"struct X402PublicKeyBundle"};
  X402PublicKeyBundle out;
  KR_TRY(json::decode_struct(
      dec, v, shape,
      {json::into<read_hex_bytes>(dec, "ml_dsa_65_public_key", Presence::Required, out.ml_dsa_65_public_key)}));
  return out;
}

Result<X402Network, JsonError> read_x402_network(const Decoder& dec, const json::Value& v) {
  return json::read_enum<X402Network>(dec, v, kX402NetworkJsonNames);
}

Result<X402Asset, JsonError> read_x402_asset(const Decoder& dec, const json::Value& v) {
  // Goes by way of an index because the list of accepted names need not line up with the
  // enumerators; casting the index straight to X402Asset would be wrong wherever they differ.
  KR_ASSIGN(std::size_t index, dec.enumeration(v, kX402AssetJsonNamesRead));
  return x402_asset_of_json_name_index(index);
}

// Members are added in the same order in which read_x402_payment_intent lists them. That reader
// also accepts an array of values, which carries no names, so a new member belongs at the same
// place in both lists.
json::Value x402_payment_intent_json(const X402PaymentIntent& i) {
  using namespace json;
  json::Value out = json::Value::object();
  out.add("id", uuid_json(i.id));
  out.add("version", text_json(i.version));
  out.add("status", text_json(x402_intent_status_text(i.status)));
  out.add("payer_address", text_json(i.payer_address));
  out.add("payee_address", text_json(i.payee_address));
  out.add("amount", u64_json(i.amount));
  // Written from the stored field, not recomputed from amount, so code that changes amount or
  // asset must also refresh this one.
  out.add("amount_decimal", decimal_json(i.amount_decimal));
  out.add("asset", text_json(x402_asset_json_name(i.asset)));
  out.add("network", text_json(x402_network_json_name(i.network)));
  out.add("chain_id", u64_json(i.chain_id));
  out.add("token_address", opt_text_json(i.token_address));
  out.add("created_at_unix", u64_json(i.created_at_unix));
  out.add("valid_until", u64_json(i.valid_until));
  out.add("nonce", u64_json(i.nonce));
  out.add("idempotency_key", opt_text_json(i.idempotency_key));
  out.add("resource_uri", opt_text_json(i.resource_uri));
  out.add("resource_method", opt_text_json(i.resource_method));
  out.add("description", opt_text_json(i.description));
  out.add("cart_id", opt_uuid_json(i.cart_id));
  out.add("order_id", opt_uuid_json(i.order_id));
  out.add("invoice_id", opt_uuid_json(i.invoice_id));
  out.add("merchant_id", opt_text_json(i.merchant_id));
  out.add("signing_hash", opt_text_json(i.signing_hash));
  // An absent scheme is written as null, not as the Ed25519 fallback of the signature check, so
  // reading the JSON back leaves it absent.
  out.add("payer_signature_scheme",
          i.payer_signature_scheme ? text_json(x402_signature_scheme_text(*i.payer_signature_scheme)) : Value());
  out.add("payer_signature", opt_text_json(i.payer_signature));
  out.add("payer_public_key", opt_text_json(i.payer_public_key));
  out.add("payer_signature_bundle",
          i.payer_signature_bundle ? x402_signature_bundle_json(*i.payer_signature_bundle) : Value());
  out.add("payer_public_key_bundle",
          i.payer_public_key_bundle ? x402_public_key_bundle_json(*i.payer_public_key_bundle) : Value());
  out.add("sequence_number", opt_u64_json(i.sequence_number));
  out.add("sequenced_at", opt_instant_json(i.sequenced_at));
  out.add("batch_id", opt_uuid_json(i.batch_id));
  out.add("batch_merkle_root", opt_text_json(i.batch_merkle_root));
  out.add("inclusion_proof",
          i.inclusion_proof ? text_list_json(*i.inclusion_proof) : Value());
  out.add("tx_hash", opt_text_json(i.tx_hash));
  out.add("block_number", opt_u64_json(i.block_number));
  out.add("gas_used", opt_u64_json(i.gas_used));
  out.add("settled_at", opt_instant_json(i.settled_at));
  // Metadata goes out as a JSON string containing JSON text, not as a nested object, which keeps
  // its spacing and key order.
  out.add("metadata", opt_text_json(i.metadata));
  out.add("created_at", instant_json(i.created_at));
  out.add("updated_at", instant_json(i.updated_at));
  return out;
}

// Decodes form only: it compares neither signing_hash with the fields nor amount_decimal with
// amount, and checks no signature; verify_x402_payer_signature does the hash and signature part.
// Rely on out only when the returned status is ok.
Status<JsonError> read_x402_payment_intent(const Decoder& dec, const json::Value& v, X402PaymentIntent& out) {
  using json::into;
  using json::read_decimal;
  using json::read_instant;
  using json::read_text;
  using json::read_text_list;
  using json::read_u64;
  using json::read_uuid;
  static const RecordShape shape{"struct X402PaymentIntent"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "id", Presence::Required, out.id),
          into<read_text>(dec, "version", Presence::Required, out.version),
          into<read_status>(dec, "status", Presence::Required, out.status),
          into<read_text>(dec, "payer_address", Presence::Required, out.payer_address),
          into<read_text>(dec, "payee_address", Presence::Required, out.payee_address),
          into<read_u64>(dec, "amount", Presence::Required, out.amount),
          into<read_decimal>(dec, "amount_decimal", Presence::Required, out.amount_decimal),
          into<read_x402_asset>(dec, "asset", Presence::Required, out.asset),
          into<read_x402_network>(dec, "network", Presence::Required, out.network),
          into<read_u64>(dec, "chain_id", Presence::Required, out.chain_id),
          into<read_text>(dec, "token_address", Presence::Optional, out.token_address),
          into<read_u64>(dec, "created_at_unix", Presence::Required, out.created_at_unix),
          into<read_u64>(dec, "valid_until", Presence::Required, out.valid_until),
          into<read_u64>(dec, "nonce", Presence::Required, out.nonce),
          into<read_text>(dec, "idempotency_key", Presence::Optional, out.idempotency_key),
          into<read_text>(dec, "resource_uri", Presence::Optional, out.resource_uri),
          into<read_text>(dec, "resource_method", Presence::Optional, out.resource_method),
          into<read_text>(dec, "description", Presence::Optional, out.description),
          into<read_uuid>(dec, "cart_id", Presence::Optional, out.cart_id),
          into<read_uuid>(dec, "order_id", Presence::Optional, out.order_id),
          into<read_uuid>(dec, "invoice_id", Presence::Optional, out.invoice_id),
          into<read_text>(dec, "merchant_id", Presence::Optional, out.merchant_id),
          into<read_text>(dec, "signing_hash", Presence::Optional, out.signing_hash),
          into<read_scheme>(dec, "payer_signature_scheme", Presence::Optional, out.payer_signature_scheme),
          into<read_text>(dec, "payer_signature", Presence::Optional, out.payer_signature),
          into<read_text>(dec, "payer_public_key", Presence::Optional, out.payer_public_key),
          into<read_x402_signature_bundle>(dec, "payer_signature_bundle", Presence::Optional,
                                           out.payer_signature_bundle),
          into<read_x402_public_key_bundle>(dec, "payer_public_key_bundle", Presence::Optional,
                                            out.payer_public_key_bundle),
          into<read_u64>(dec, "sequence_number", Presence::Optional, out.sequence_number),
          into<read_instant>(dec, "sequenced_at", Presence::Optional, out.sequenced_at),
          into<read_uuid>(dec, "batch_id", Presence::Optional, out.batch_id),
          into<read_text>(dec, "batch_merkle_root", Presence::Optional, out.batch_merkle_root),
          into<read_text_list>(dec, "inclusion_proof", Presence::Optional, out.inclusion_proof),
          into<read_text>(dec, "tx_hash", Presence::Optional, out.tx_hash),
          into<read_u64>(dec, "block_number", Presence::Optional, out.block_number),
          into<read_u64>(dec, "gas_used", Presence::Optional, out.gas_used),
          into<read_instant>(dec, "settled_at", Presence::Optional, out.settled_at),
          into<read_text>(dec, "metadata", Presence::Optional, out.metadata),
          into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
          into<read_instant>(dec, "updated_at", Presence::Required, out.updated_at),
      });
}

// ---- Credit directions ----

namespace {

// Read with ASCII case folded; "cr" and "dr" name the two directions too.
constexpr std::string_view kCreditDirectionTexts[] = {"credit", "debit"};
// These are extra spellings for reading. With case folded, "CR" finds Credit just as "credit"
// does.
constexpr EnumSpelling kCreditDirectionSpellings[] = {spelling("cr", X402CreditDirection::Credit),
                                                      spelling("dr", X402CreditDirection::Debit)};
// The main texts are matched to the directions by position, so "credit" and "debit" must stay in
// enumerator order. The short spellings name their direction themselves and may come in any order.
constexpr EnumTable<X402CreditDirection> kCreditDirectionTable{
    {.texts = kCreditDirectionTexts, .spellings = kCreditDirectionSpellings, .fold = TextFold::AsciiCase}};

}  // namespace

// Gives the main text, never a short spelling: "DR" parsed and written again comes out as "debit".
std::string_view x402_credit_direction_text(X402CreditDirection direction) {
  return kCreditDirectionTable.text(direction);
}

// Unknown text gives an empty optional, so the caller decides how to report it.
std::optional<X402CreditDirection> parse_x402_credit_direction(std::string_view text) {
  return kCreditDirectionTable.find(text);
}

}  // namespace kestrune::x402
