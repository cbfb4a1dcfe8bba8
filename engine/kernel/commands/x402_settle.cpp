// x402.settle: payload and intent forms, the intent row, and the apply body.
#include "engine/kernel/commands/x402_settle.hpp"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/value_forms.hpp"
#include "engine/core/x402_vocabulary.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;

namespace {

using json::Presence;
using json::RecordShape;
using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kAggregateType = "x402_payment_intent";
constexpr std::string_view kSettledEvent = "x402.intent_settled.v1";
constexpr std::string_view kRecord = "x402_intent";

constexpr std::array<std::string_view, 6> kAssetJsonNames = {"usdc", "usdt", "krusd", "wkrusd", "dai", "eth"};
constexpr std::array<std::string_view, 10> kNetworkTexts = {
    "kes_chain", "kes_chain_testnet", "base", "arc", "arc-testnet", "base_sepolia",
    "ethereum",  "ethereum_sepolia",  "arbitrum", "optimism"};
constexpr std::array<std::string_view, 10> kNetworkJsonNames = {
    "kes_chain", "kes_chain_testnet", "base", "arc", "arc_testnet", "base_sepolia",
    "ethereum",  "ethereum_sepolia",  "arbitrum", "optimism"};
constexpr std::array<std::string_view, 8> kStatusNames = {"created", "signed",  "sequenced", "batched",
                                                          "settled", "expired", "failed",    "cancelled"};
constexpr std::array<std::string_view, 3> kSchemes = {"ed25519", "ml_dsa65", "ed25519_ml_dsa65"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Stored asset texts: the JSON names and the display texts, any letter case.
std::optional<X402Asset> stored_asset(std::string_view text) {
  const std::string lower = ascii_lower(text);
  for (std::size_t i = 0; i < kAssetJsonNames.size(); ++i) {
    const auto asset = static_cast<X402Asset>(i);
    if (lower == kAssetJsonNames[i] || lower == ascii_lower(x402_asset_text(asset))) return asset;
  }
  if (lower == "kr_usd") return X402Asset::KrUsd;
  return std::nullopt;
}

std::optional<X402Network> stored_network(std::string_view text) {
  const std::string lower = ascii_lower(text);
  for (std::size_t i = 0; i < kNetworkTexts.size(); ++i)
    if (lower == kNetworkTexts[i] || lower == kNetworkJsonNames[i]) return static_cast<X402Network>(i);
  return std::nullopt;
}

SqliteAccessError invalid_column(std::string_view column, std::string_view value, std::string_view reason) {
  return storage::row_parse_failure("Invalid " + std::string(column) + " for " + std::string(kRecord) + "." +
                                    std::string(column) + ": '" + std::string(value) + "' - " + std::string(reason));
}

bool is_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return text.size() % 2 == 0;
}

// A stored bundle: the JSON object {"<key>": "<hex>"}.
Result<std::optional<std::string>, SqliteAccessError> stored_bundle(const std::optional<std::string>& text,
                                                                   std::string_view column, std::string_view key) {
  if (!text) return std::optional<std::string>{};
  auto parsed = json::parse(*text);
  const json::Value* hex = nullptr;
  if (parsed.ok() && parsed.value().is_object()) hex = parsed.value().find(key);
  if (hex == nullptr || !hex->is_string() || !is_hex(hex->as_string()))
    return Err(storage::row_parse_failure("Invalid JSON for " + std::string(kRecord) + "." + std::string(column) +
                                          ": not a bundle with a hexadecimal " + std::string(key)));
  return std::optional<std::string>(ascii_lower(hex->as_string()));
}

constexpr std::string_view kIntentColumns =
    "id, version, status, payer_address, payee_address, amount, amount_decimal, asset, network, chain_id, "
    "token_address, created_at_unix, valid_until, nonce, idempotency_key, resource_uri, resource_method, "
    "description, cart_id, order_id, invoice_id, merchant_id, signing_hash, payer_signature_scheme, "
    "payer_signature, payer_public_key, payer_signature_bundle, payer_public_key_bundle, sequence_number, "
    "sequenced_at, batch_id, batch_merkle_root, inclusion_proof, tx_hash, block_number, gas_used, settled_at, "
    "metadata, created_at, updated_at";

std::optional<std::uint64_t> as_unsigned(std::optional<std::int64_t> v) {
  if (!v) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

Result<SettledIntent, SqliteAccessError> map_intent_row(const Statement& row) {
  SettledIntent i;
  KR_ASSIGN(std::optional<std::string> proof, row.get_optional_text(32));
  if (proof) {
    auto parsed = json::parse(*proof);
    std::vector<std::string> texts;
    bool ok = parsed.ok() && parsed.value().is_array();
    if (ok)
      for (const json::Value& element : parsed.value().as_array()) {
        if (!element.is_string()) {
          ok = false;
          break;
        }
        texts.push_back(element.as_string());
      }
    if (!ok)
      return Err(storage::row_parse_failure("Invalid JSON for x402_intent.inclusion_proof: not an array of strings"));
    i.inclusion_proof = std::move(texts);
  }
  KR_ASSIGN(std::string id, row.get_text(0));
  KR_ASSIGN(i.id, storage::parse_uuid_sql(id, kRecord, "id"));
  KR_ASSIGN(i.version, row.get_text(1));
  KR_ASSIGN(std::string status, row.get_text(2));
  KR_ASSIGN(i.status, storage::parse_x402_intent_status_column(status, kRecord, "status"));
  KR_ASSIGN(i.payer_address, row.get_text(3));
  KR_ASSIGN(i.payee_address, row.get_text(4));
  KR_ASSIGN(std::int64_t amount, row.get_i64(5));
  i.amount = static_cast<std::uint64_t>(amount);
  KR_ASSIGN(std::string amount_decimal, row.get_text(6));
  KR_ASSIGN(i.amount_decimal, storage::parse_decimal_sql(amount_decimal, kRecord, "amount_decimal"));
  KR_ASSIGN(std::string asset, row.get_text(7));
  std::optional<X402Asset> a = stored_asset(asset);
  if (!a) return Err(invalid_column("asset", asset, "Matching variant not found"));
  i.asset = *a;
  KR_ASSIGN(std::string network, row.get_text(8));
  std::optional<X402Network> n = stored_network(network);
  if (!n) return Err(invalid_column("network", network, "Matching variant not found"));
  i.network = *n;
  KR_ASSIGN(std::int64_t chain_id, row.get_i64(9));
  i.chain_id = static_cast<std::uint64_t>(chain_id);
  KR_ASSIGN(i.token_address, row.get_optional_text(10));
  KR_ASSIGN(std::int64_t created_at_unix, row.get_i64(11));
  i.created_at_unix = static_cast<std::uint64_t>(created_at_unix);
  KR_ASSIGN(std::int64_t valid_until, row.get_i64(12));
  i.valid_until = static_cast<std::uint64_t>(valid_until);
  KR_ASSIGN(std::int64_t nonce, row.get_i64(13));
  i.nonce = static_cast<std::uint64_t>(nonce);
  KR_ASSIGN(i.idempotency_key, row.get_optional_text(14));
  KR_ASSIGN(i.resource_uri, row.get_optional_text(15));
  KR_ASSIGN(i.resource_method, row.get_optional_text(16));
  KR_ASSIGN(i.description, row.get_optional_text(17));
  KR_ASSIGN(std::optional<std::string> cart_id, row.get_optional_text(18));
  KR_ASSIGN(i.cart_id, storage::parse_optional_uuid_sql(cart_id, kRecord, "cart_id"));
  KR_ASSIGN(std::optional<std::string> order_id, row.get_optional_text(19));
  KR_ASSIGN(i.order_id, storage::parse_optional_uuid_sql(order_id, kRecord, "order_id"));
  KR_ASSIGN(std::optional<std::string> invoice_id, row.get_optional_text(20));
  KR_ASSIGN(i.invoice_id, storage::parse_optional_uuid_sql(invoice_id, kRecord, "invoice_id"));
  KR_ASSIGN(i.merchant_id, row.get_optional_text(21));
  KR_ASSIGN(i.signing_hash, row.get_optional_text(22));
  KR_ASSIGN(std::optional<std::string> scheme, row.get_optional_text(23));
  if (scheme) {
    const std::string lower = ascii_lower(*scheme);
    bool known = false;
    for (std::string_view s : kSchemes) known = known || lower == s;
    if (!known)
      return Err(storage::row_parse_failure("Invalid x402_intent.payer_signature_scheme '" + *scheme +
                                            "': Matching variant not found"));
    i.payer_signature_scheme = lower;
  }
  KR_ASSIGN(i.payer_signature, row.get_optional_text(24));
  KR_ASSIGN(i.payer_public_key, row.get_optional_text(25));
  KR_ASSIGN(std::optional<std::string> signature_bundle, row.get_optional_text(26));
  KR_ASSIGN(i.payer_signature_bundle,
            stored_bundle(signature_bundle, "payer_signature_bundle", "ml_dsa_65_signature"));
  KR_ASSIGN(std::optional<std::string> key_bundle, row.get_optional_text(27));
  KR_ASSIGN(i.payer_public_key_bundle,
            stored_bundle(key_bundle, "payer_public_key_bundle", "ml_dsa_65_public_key"));
  KR_ASSIGN(std::optional<std::int64_t> sequence_number, row.get_optional_i64(28));
  i.sequence_number = as_unsigned(sequence_number);
  KR_ASSIGN(std::optional<std::string> sequenced_at, row.get_optional_text(29));
  KR_ASSIGN(i.sequenced_at, storage::parse_optional_datetime_sql(sequenced_at, kRecord, "sequenced_at"));
  KR_ASSIGN(std::optional<std::string> batch_id, row.get_optional_text(30));
  KR_ASSIGN(i.batch_id, storage::parse_optional_uuid_sql(batch_id, kRecord, "batch_id"));
  KR_ASSIGN(i.batch_merkle_root, row.get_optional_text(31));
  KR_ASSIGN(i.tx_hash, row.get_optional_text(33));
  KR_ASSIGN(std::optional<std::int64_t> block_number, row.get_optional_i64(34));
  i.block_number = as_unsigned(block_number);
  KR_ASSIGN(std::optional<std::int64_t> gas_used, row.get_optional_i64(35));
  i.gas_used = as_unsigned(gas_used);
  KR_ASSIGN(std::optional<std::string> settled_at, row.get_optional_text(36));
  KR_ASSIGN(i.settled_at, storage::parse_optional_datetime_sql(settled_at, kRecord, "settled_at"));
  KR_ASSIGN(i.metadata, row.get_optional_text(37));
  KR_ASSIGN(std::string created_at, row.get_text(38));
  KR_ASSIGN(i.created_at, storage::parse_datetime_sql(created_at, kRecord, "created_at"));
  KR_ASSIGN(std::string updated_at, row.get_text(39));
  KR_ASSIGN(i.updated_at, storage::parse_datetime_sql(updated_at, kRecord, "updated_at"));
  return i;
}

Result<std::optional<SettledIntent>, SqliteAccessError> load_intent(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached("SELECT " + std::string(kIntentColumns) +
                                                   " FROM x402_payment_intents WHERE id = ?"));
  s.bind_text(1, id.to_string());
  auto has_row = s.step();
  if (!has_row.ok()) {
    s.reset();
    return Err(std::move(has_row).error());
  }
  if (!has_row.value()) {
    s.reset();
    return std::optional<SettledIntent>{};
  }
  auto intent = map_intent_row(s);
  s.reset();
  if (!intent.ok()) return Err(std::move(intent).error());
  return std::optional<SettledIntent>(std::move(intent).value());
}

json::Value opt_u64_json(const std::optional<std::uint64_t>& n) {
  return n ? json::Value::from_u64(*n) : json::Value();
}

json::Value bundle_json(const std::optional<std::string>& hex, std::string_view key) {
  if (!hex) return json::Value();
  json::Value out = json::Value::object();
  out.add(std::string(key), text_json(*hex));
  return out;
}

Result<std::uint64_t, JsonError> read_u64_value(const Decoder& dec, const json::Value& v) { return dec.u64(v); }

Result<X402IntentStatus, JsonError> read_status(const Decoder& dec, const json::Value& v) {
  return read_enum<X402IntentStatus>(dec, v, kStatusNames);
}
Result<X402Asset, JsonError> read_asset(const Decoder& dec, const json::Value& v) {
  return read_enum<X402Asset>(dec, v, kAssetJsonNames);
}
Result<X402Network, JsonError> read_network(const Decoder& dec, const json::Value& v) {
  return read_enum<X402Network>(dec, v, kNetworkJsonNames);
}
Result<std::string, JsonError> read_scheme(const Decoder& dec, const json::Value& v) {
  KR_ASSIGN(std::size_t index, dec.enumeration(v, kSchemes));
  return std::string(kSchemes[index]);
}
auto bundle_reader(std::string_view key) {
  return [key](const Decoder& dec, const json::Value& v) -> Result<std::string, JsonError> {
    static const RecordShape shape{"struct X402SignatureBundle"};
    std::string hex;
    KR_TRY(json::decode_struct(dec, v, shape, {into<read_text>(dec, key, Presence::Required, hex)}));
    if (!is_hex(hex)) return Err(dec.error_after(v, "invalid hexadecimal text"));
    return ascii_lower(hex);
  };
}

Result<ExecutionReceipt, SqliteAccessError> apply_x402_settle(GovernedApply& apply, const SettleX402Intent& payload) {
  storage::Connection& connection = apply.connection();
  KR_ASSIGN(std::optional<SettledIntent> loaded, load_intent(connection, payload.intent_id));
  if (!loaded) return apply.reject("commerce.x402.intent_not_found", "x402 payment intent does not exist");
  SettledIntent intent = std::move(*loaded);
  if (intent.status != X402IntentStatus::Sequenced)
    return apply.reject("commerce.x402.intent_not_sequenced",
                        "cannot settle intent in " + std::string(x402_intent_status_text(intent.status)) + " status");
  const Instant now = Instant::now();
  intent.status = X402IntentStatus::Settled;
  intent.tx_hash = payload.tx_hash;
  intent.block_number = payload.block_number;
  intent.settled_at = now;
  intent.updated_at = now;
  const std::string id_text = intent.id.to_string();
  if (apply.preview()) {
    apply.set_aggregate_id(id_text);
    return apply.previewed(settled_intent_json(intent));
  }
  {
    KR_ASSIGN(Statement s, connection.prepare_cached(
                               "UPDATE x402_payment_intents SET status = ?, tx_hash = ?, block_number = ?, "
                               "settled_at = ?, updated_at = ? WHERE id = ? AND status = ?"));
    const std::string at = now.to_rfc3339();
    s.bind_text(1, "settled")
        .bind_text(2, payload.tx_hash)
        .bind_int(3, static_cast<std::int64_t>(payload.block_number))
        .bind_text(4, at)
        .bind_text(5, at)
        .bind_text(6, id_text)
        .bind_text(7, "sequenced");
    KR_ASSIGN(std::int64_t changed, s.execute());
    if (changed == 0)
      return Err(SqliteAccessError::boxed(CommerceError::conflict("x402 intent was modified concurrently")));
  }
  json::Value event = json::Value::object();
  event.add("intent_id", text_json(id_text));
  event.add("tx_hash", text_json(payload.tx_hash));
  event.add("block_number", json::Value::from_u64(payload.block_number));
  event.add("amount", text_json(std::to_string(intent.amount)));
  event.add("amount_decimal", decimal_json(intent.amount_decimal));
  event.add("asset", text_json(x402_asset_text(intent.asset)));
  event.add("network", text_json(x402_network_text(intent.network)));
  KR_TRY(apply.write_outbox(kSettledEvent, id_text, std::move(event)));
  return apply.succeeded(settled_intent_json(intent), id_text, std::nullopt, std::nullopt);
}

}  // namespace


json::Value settled_intent_json(const SettledIntent& i) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(i.id));
  out.add("version", text_json(i.version));
  out.add("status", text_json(x402_intent_status_text(i.status)));
  out.add("payer_address", text_json(i.payer_address));
  out.add("payee_address", text_json(i.payee_address));
  out.add("amount", json::Value::from_u64(i.amount));
  out.add("amount_decimal", decimal_json(i.amount_decimal));
  out.add("asset", text_json(x402_asset_json_name(i.asset)));
  out.add("network", text_json(x402_network_json_name(i.network)));
  out.add("chain_id", json::Value::from_u64(i.chain_id));
  out.add("token_address", opt_text_json(i.token_address));
  out.add("created_at_unix", json::Value::from_u64(i.created_at_unix));
  out.add("valid_until", json::Value::from_u64(i.valid_until));
  out.add("nonce", json::Value::from_u64(i.nonce));
  out.add("idempotency_key", opt_text_json(i.idempotency_key));
  out.add("resource_uri", opt_text_json(i.resource_uri));
  out.add("resource_method", opt_text_json(i.resource_method));
  out.add("description", opt_text_json(i.description));
  out.add("cart_id", opt_uuid_json(i.cart_id));
  out.add("order_id", opt_uuid_json(i.order_id));
  out.add("invoice_id", opt_uuid_json(i.invoice_id));
  out.add("merchant_id", opt_text_json(i.merchant_id));
  out.add("signing_hash", opt_text_json(i.signing_hash));
  out.add("payer_signature_scheme", opt_text_json(i.payer_signature_scheme));
  out.add("payer_signature", opt_text_json(i.payer_signature));
  out.add("payer_public_key", opt_text_json(i.payer_public_key));
  out.add("payer_signature_bundle", bundle_json(i.payer_signature_bundle, "ml_dsa_65_signature"));
  out.add("payer_public_key_bundle", bundle_json(i.payer_public_key_bundle, "ml_dsa_65_public_key"));
  out.add("sequence_number", opt_u64_json(i.sequence_number));
  out.add("sequenced_at", opt_instant_json(i.sequenced_at));
  out.add("batch_id", opt_uuid_json(i.batch_id));
  out.add("batch_merkle_root", opt_text_json(i.batch_merkle_root));
  out.add("inclusion_proof", i.inclusion_proof ? text_list_json(*i.inclusion_proof) : json::Value());
  out.add("tx_hash", opt_text_json(i.tx_hash));
  out.add("block_number", opt_u64_json(i.block_number));
  out.add("gas_used", opt_u64_json(i.gas_used));
  out.add("settled_at", opt_instant_json(i.settled_at));
  out.add("metadata", opt_text_json(i.metadata));
  out.add("created_at", instant_json(i.created_at));
  out.add("updated_at", instant_json(i.updated_at));
  return out;
}

Status<JsonError> read_settled_intent(const Decoder& dec, const json::Value& v, SettledIntent& out) {
  static const RecordShape shape{"struct X402PaymentIntent"};
  constexpr Presence kReq = Presence::Required;
  constexpr Presence kOpt = Presence::Optional;
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "id", kReq, out.id),
          into<read_text>(dec, "version", kReq, out.version),
          into(dec, "status", kReq, out.status, read_status),
          into<read_text>(dec, "payer_address", kReq, out.payer_address),
          into<read_text>(dec, "payee_address", kReq, out.payee_address),
          into<read_u64_value>(dec, "amount", kReq, out.amount),
          into<read_decimal>(dec, "amount_decimal", kReq, out.amount_decimal),
          into(dec, "asset", kReq, out.asset, read_asset),
          into(dec, "network", kReq, out.network, read_network),
          into<read_u64_value>(dec, "chain_id", kReq, out.chain_id),
          into<read_text>(dec, "token_address", kOpt, out.token_address),
          into<read_u64_value>(dec, "created_at_unix", kReq, out.created_at_unix),
          into<read_u64_value>(dec, "valid_until", kReq, out.valid_until),
          into<read_u64_value>(dec, "nonce", kReq, out.nonce),
          into<read_text>(dec, "idempotency_key", kOpt, out.idempotency_key),
          into<read_text>(dec, "resource_uri", kOpt, out.resource_uri),
          into<read_text>(dec, "resource_method", kOpt, out.resource_method),
          into<read_text>(dec, "description", kOpt, out.description),
          into<read_uuid>(dec, "cart_id", kOpt, out.cart_id),
          into<read_uuid>(dec, "order_id", kOpt, out.order_id),
          into<read_uuid>(dec, "invoice_id", kOpt, out.invoice_id),
          into<read_text>(dec, "merchant_id", kOpt, out.merchant_id),
          into<read_text>(dec, "signing_hash", kOpt, out.signing_hash),
          into(dec, "payer_signature_scheme", kOpt, out.payer_signature_scheme, read_scheme),
          into<read_text>(dec, "payer_signature", kOpt, out.payer_signature),
          into<read_text>(dec, "payer_public_key", kOpt, out.payer_public_key),
          into(dec, "payer_signature_bundle", kOpt, out.payer_signature_bundle, bundle_reader("ml_dsa_65_signature")),
          into(dec, "payer_public_key_bundle", kOpt, out.payer_public_key_bundle,
               bundle_reader("ml_dsa_65_public_key")),
          into<read_u64_value>(dec, "sequence_number", kOpt, out.sequence_number),
          into<read_instant>(dec, "sequenced_at", kOpt, out.sequenced_at),
          into<read_uuid>(dec, "batch_id", kOpt, out.batch_id),
          into<read_text>(dec, "batch_merkle_root", kOpt, out.batch_merkle_root),
          into<read_text_list>(dec, "inclusion_proof", kOpt, out.inclusion_proof),
          into<read_text>(dec, "tx_hash", kOpt, out.tx_hash),
          into<read_u64_value>(dec, "block_number", kOpt, out.block_number),
          into<read_u64_value>(dec, "gas_used", kOpt, out.gas_used),
          into<read_instant>(dec, "settled_at", kOpt, out.settled_at),
          into<read_text>(dec, "metadata", kOpt, out.metadata),
          into<read_instant>(dec, "created_at", kReq, out.created_at),
          into<read_instant>(dec, "updated_at", kReq, out.updated_at),
      });
}

const ResultReader& settled_intent_result_reader() {
  static const ResultReader reader = [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
    SettledIntent intent;
    KR_TRY(read_settled_intent(dec, v, intent));
    return settled_intent_json(intent);
  };
  return reader;
}

Status<JsonError> read_settle_x402_intent(const Decoder& dec, const json::Value& v, SettleX402Intent& out) {
  static const RecordShape shape{"struct SettleX402Intent"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "intent_id", Presence::Required, out.intent_id),
                                 into<read_text>(dec, "tx_hash", Presence::Required, out.tx_hash),
                                 into<read_u64_value>(dec, "block_number", Presence::Required, out.block_number),
                             });
}

json::Value settle_x402_intent_json(const SettleX402Intent& payload) {
  json::Value out = json::Value::object();
  out.add("intent_id", uuid_json(payload.intent_id));
  out.add("tx_hash", text_json(payload.tx_hash));
  out.add("block_number", json::Value::from_u64(payload.block_number));
  return out;
}

Result<ExecutionReceipt, CommerceError> run_x402_settle_command(const KernelRunContext& context,
                                                                const CommandEnvelope<SettleX402Intent>& envelope) {
  static const CommandTraits traits{kX402Settle, kAggregateType, settled_intent_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const SettleX402Intent& payload = envelope.payload;
  const json::Value payload_json = settle_x402_intent_json(payload);
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  if (envelope.command_type != kX402Settle)
    judgement.rejection = KernelRejection{"kernel.command_type_mismatch", "expected x402.settle command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      if (payload.intent_id.is_nil() || is_blank(payload.tx_hash))
        return KernelRejection{"commerce.x402.validation_failed", "intent_id and tx_hash are required"};
      // The column holds a signed 64-bit integer: a larger block is refused
      // before anything is judged against the intent.
      if (payload.block_number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return KernelRejection{"commerce.x402.validation_failed", "block_number exceeds the storable range"};
      if (envelope.expected_version)
        return KernelRejection{"kernel.expected_version_not_applicable",
                               "x402 payment intents do not expose an aggregate version"};
      return std::nullopt;
    });
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return apply_x402_settle(apply, payload); });
}

}  // namespace kestrune::kernel
