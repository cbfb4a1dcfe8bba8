// x402 rows: intents, credit accounts and credit transactions.
#include "engine/domains/x402/rows.hpp"

#include <string>
#include <utility>

#include "engine/core/json_write.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::x402 {

using storage::SqliteAccessError;
using storage::Statement;

namespace {

// These three names go with a column name to the conversion helpers and say which record a failing
// value belongs to. The credit direction failure below shows the form: "x402_credit_tx.direction".
// They are labels for error texts, not SQL names: the intents are selected from
// x402_payment_intents.
constexpr std::string_view kIntent = "x402_intent";
constexpr std::string_view kAccount = "x402_credit_account";
constexpr std::string_view kTransaction = "x402_credit_tx";

// One result-set index per intent column, filled by resolve. Since every member is an int, the
// order here carries no meaning for the SQL. A new column needs three edits that agree: a member
// here, a pair in resolve and a read in map_x402_payment_intent_row.
struct IntentColumns {
  int id, version, status, payer_address, payee_address, amount, amount_decimal, asset, network, chain_id,
      token_address, created_at_unix, valid_until, nonce, idempotency_key, resource_uri, resource_method,
      description, cart_id, order_id, invoice_id, merchant_id, signing_hash, payer_signature, payer_public_key,
      sequence_number, sequenced_at, batch_id, batch_merkle_root, inclusion_proof, tx_hash, block_number, gas_used,
      settled_at, metadata, created_at, updated_at, payer_signature_scheme, payer_signature_bundle,
      payer_public_key_bundle;
};

// Ties each column name to the member that receives its index. The compiler cannot catch a crossed
// pair: pointing "tx_hash" at &c.batch_merkle_root would still build, and the mapper would then
// put one text in the other's field.
Status<SqliteAccessError> resolve(const Statement& row, IntentColumns& c) {
  return storage::resolve_columns(
      row, {{"id", &c.id},
            {"version", &c.version},
            {"status", &c.status},
            {"payer_address", &c.payer_address},
            {"payee_address", &c.payee_address},
            {"amount", &c.amount},
            {"amount_decimal", &c.amount_decimal},
            {"asset", &c.asset},
            {"network", &c.network},
            {"chain_id", &c.chain_id},
            {"token_address", &c.token_address},
            {"created_at_unix", &c.created_at_unix},
            {"valid_until", &c.valid_until},
            {"nonce", &c.nonce},
            {"idempotency_key", &c.idempotency_key},
            {"resource_uri", &c.resource_uri},
            {"resource_method", &c.resource_method},
            {"description", &c.description},
            {"cart_id", &c.cart_id},
            {"order_id", &c.order_id},
            {"invoice_id", &c.invoice_id},
            {"merchant_id", &c.merchant_id},
            {"signing_hash", &c.signing_hash},
            {"payer_signature", &c.payer_signature},
            {"payer_public_key", &c.payer_public_key},
            {"sequence_number", &c.sequence_number},
            {"sequenced_at", &c.sequenced_at},
            {"batch_id", &c.batch_id},
            {"batch_merkle_root", &c.batch_merkle_root},
            {"inclusion_proof", &c.inclusion_proof},
            {"tx_hash", &c.tx_hash},
            {"block_number", &c.block_number},
            {"gas_used", &c.gas_used},
            {"settled_at", &c.settled_at},
            {"metadata", &c.metadata},
            {"created_at", &c.created_at},
            {"updated_at", &c.updated_at},
            {"payer_signature_scheme", &c.payer_signature_scheme},
            {"payer_signature_bundle", &c.payer_signature_bundle},
            {"payer_public_key_bundle", &c.payer_public_key_bundle}});
}

// Reinterprets the signed column value as unsigned, modulo 2^64, so no stored value is rejected:
// -1 reads as 18446744073709551615. Values from 0 to 2^63 - 1 come out unchanged.
std::uint64_t bits(std::int64_t v) { return static_cast<std::uint64_t>(v); }
// The same conversion for nullable columns. An absent value stays absent and does not become 0, so
// block 0 and "no block yet" remain distinct.
std::optional<std::uint64_t> bits(const std::optional<std::int64_t>& v) {
  if (!v) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

// Decodes the JSON text of the proof column into a list of strings. A failure in the text or in
// its shape returns through KR_TRY before `out` is handed back, so the caller never receives a
// partly read list.
Result<std::vector<std::string>, json::JsonError> inclusion_proof_list(std::string_view text) {
  std::vector<std::string> out;
  // The lambda spells out its return type because KR_ASSIGN returns the error from the lambda, not
  // from the outer function. The decoded value leaves only through the captured `out`.
  KR_TRY(json::decode_text(text, [&out](const json::Decoder& dec, const json::Value& v) -> Status<json::JsonError> {
    KR_ASSIGN(out, json::read_text_list(dec, v));
    return Unit{};
  }));
  return out;
}

// The reader is a template argument, not a parameter, so each instantiation is a plain function
// from text to Result, the same shape as inclusion_proof_list, and can be passed to
// optional_decoded_at in the same way. Bundle must be default constructible.
template <typename Bundle, auto Read>
Result<Bundle, json::JsonError> bundle_json(std::string_view text) {
  Bundle out;
  KR_TRY(json::decode_text(text, [&out](const json::Decoder& dec, const json::Value& v) -> Status<json::JsonError> {
    KR_ASSIGN(out, Read(dec, v));
    return Unit{};
  }));
  return out;
}

// Turns an unknown scheme name into a row failure that quotes the stored text, instead of falling
// back to a default scheme, which could misstate how the signature was made.
Result<X402SignatureScheme, SqliteAccessError> signature_scheme(std::string_view text) {
  auto scheme = parse_x402_signature_scheme(text);
  if (!scheme) {
    return Err(storage::row_parse_failure("Invalid x402_intent.payer_signature_scheme '" + std::string(text) +
                                          "': " + std::string(kMatchingVariantNotFound)));
  }
  return *scheme;
}

}  // namespace

Result<X402PaymentIntent, SqliteAccessError> map_x402_payment_intent_row(const Statement& row) {
  IntentColumns c{};
  // Must come before any read: `c` starts zeroed, so an index left unresolved would quietly mean
  // column 0.
  KR_TRY(resolve(row, c));
  X402PaymentIntent i;
  // Being first decides which error a doubly broken row reports: with both a bad proof and a bad
  // id, the caller sees the proof failure.
  KR_ASSIGN(i.inclusion_proof,
            storage::optional_decoded_at(row, c.inclusion_proof, kIntent, "inclusion_proof", inclusion_proof_list,
                                         storage::Absence::kNullOnly, storage::JsonUnreadable::kReason));
  {
    // The view borrows the statement's own text, so it is parsed at once and confined to this
    // block. Fields that keep their text use get_text instead, because the intent outlives the
    // current row.
    KR_ASSIGN(std::string_view id, row.get_text_view(c.id));
    KR_ASSIGN(i.id, storage::parse_uuid_sql(id, kIntent, "id"));
  }
  KR_ASSIGN(i.version, row.get_text(c.version));
  {
    KR_ASSIGN(std::string_view status, row.get_text_view(c.status));
    KR_ASSIGN(i.status, storage::parse_x402_intent_status_column(status, kIntent, "status"));
  }
  KR_ASSIGN(i.payer_address, row.get_text(c.payer_address));
  KR_ASSIGN(i.payee_address, row.get_text(c.payee_address));
  // SQLite integers are signed 64-bit, so the read goes through int64 and bits restores the
  // unsigned value: a stored -9223372036854775808 becomes the amount 9223372036854775808.
  KR_ASSIGN(std::int64_t amount, row.get_i64(c.amount));
  i.amount = bits(amount);
  {
    // Taken from its own column, not computed from the integer amount read above.
    KR_ASSIGN(std::string_view text, row.get_text_view(c.amount_decimal));
    KR_ASSIGN(i.amount_decimal, storage::parse_decimal_sql(text, kIntent, "amount_decimal"));
  }
  {
    KR_ASSIGN(std::string_view asset, row.get_text_view(c.asset));
    KR_ASSIGN(i.asset, storage::parse_x402_asset_column(asset, kIntent, "asset"));
    KR_ASSIGN(std::string_view network, row.get_text_view(c.network));
    KR_ASSIGN(i.network, storage::parse_x402_network_column(network, kIntent, "network"));
  }
  KR_ASSIGN(std::int64_t chain_id, row.get_i64(c.chain_id));
  i.chain_id = bits(chain_id);
  KR_ASSIGN(i.token_address, row.get_optional_text(c.token_address));
  KR_ASSIGN(std::int64_t created_at_unix, row.get_i64(c.created_at_unix));
  i.created_at_unix = bits(created_at_unix);
  KR_ASSIGN(std::int64_t valid_until, row.get_i64(c.valid_until));
  i.valid_until = bits(valid_until);
  KR_ASSIGN(std::int64_t nonce, row.get_i64(c.nonce));
  i.nonce = bits(nonce);
  KR_ASSIGN(i.idempotency_key, row.get_optional_text(c.idempotency_key));
  KR_ASSIGN(i.resource_uri, row.get_optional_text(c.resource_uri));
  KR_ASSIGN(i.resource_method, row.get_optional_text(c.resource_method));
  KR_ASSIGN(i.description, row.get_optional_text(c.description));
  KR_ASSIGN(i.cart_id, storage::optional_uuid_at(row, c.cart_id, kIntent, "cart_id"));
  KR_ASSIGN(i.order_id, storage::optional_uuid_at(row, c.order_id, kIntent, "order_id"));
  KR_ASSIGN(i.invoice_id, storage::optional_uuid_at(row, c.invoice_id, kIntent, "invoice_id"));
  KR_ASSIGN(i.merchant_id, row.get_optional_text(c.merchant_id));
  KR_ASSIGN(i.signing_hash, row.get_optional_text(c.signing_hash));
  // The scheme comes before the signature fields although IntentColumns lists it near the end.
  // Reads go by index, so this order affects only which failure is reported first.
  KR_ASSIGN(i.payer_signature_scheme, storage::optional_read_at(row, c.payer_signature_scheme, signature_scheme,
                                                                 storage::Absence::kNullOnly));
  KR_ASSIGN(i.payer_signature, row.get_optional_text(c.payer_signature));
  KR_ASSIGN(i.payer_public_key, row.get_optional_text(c.payer_public_key));
  // The column holds the JSON that x402_signature_bundle_text writes; the reader named here has to
  // accept whatever that function produces.
  KR_ASSIGN(i.payer_signature_bundle,
            storage::optional_decoded_at(row, c.payer_signature_bundle, kIntent, "payer_signature_bundle",
                                         bundle_json<X402SignatureBundle, read_x402_signature_bundle>,
                                         storage::Absence::kNullOnly, storage::JsonUnreadable::kReason));
  KR_ASSIGN(i.payer_public_key_bundle,
            storage::optional_decoded_at(row, c.payer_public_key_bundle, kIntent, "payer_public_key_bundle",
                                         bundle_json<X402PublicKeyBundle, read_x402_public_key_bundle>,
                                         storage::Absence::kNullOnly, storage::JsonUnreadable::kReason));
  KR_ASSIGN(std::optional<std::int64_t> sequence_number, row.get_optional_i64(c.sequence_number));
  i.sequence_number = bits(sequence_number);
  KR_ASSIGN(i.sequenced_at, storage::optional_instant_at(row, c.sequenced_at, kIntent, "sequenced_at"));
  KR_ASSIGN(i.batch_id, storage::optional_uuid_at(row, c.batch_id, kIntent, "batch_id"));
  KR_ASSIGN(i.batch_merkle_root, row.get_optional_text(c.batch_merkle_root));
  KR_ASSIGN(i.tx_hash, row.get_optional_text(c.tx_hash));
  KR_ASSIGN(std::optional<std::int64_t> block_number, row.get_optional_i64(c.block_number));
  i.block_number = bits(block_number);
  KR_ASSIGN(std::optional<std::int64_t> gas_used, row.get_optional_i64(c.gas_used));
  i.gas_used = bits(gas_used);
  KR_ASSIGN(i.settled_at, storage::optional_instant_at(row, c.settled_at, kIntent, "settled_at"));
  // Kept as raw text and not decoded here, so metadata that is not valid JSON does not stop the
  // intent from loading.
  KR_ASSIGN(i.metadata, row.get_optional_text(c.metadata));
  KR_ASSIGN(i.created_at, storage::instant_at(row, c.created_at, kIntent, "created_at"));
  KR_ASSIGN(i.updated_at, storage::instant_at(row, c.updated_at, kIntent, "updated_at"));
  return i;
}

Result<X402PaymentIntent, SqliteAccessError> query_x402_payment_intent_row(Statement& statement,
                                                                          std::string_view id) {
  // Checked before binding because SQLite treats an unbound parameter as NULL: a statement with
  // two placeholders would otherwise run and could simply match nothing. Here it fails with
  // expected 1, found 2.
  if (statement.parameter_count() != 1) {
    return Err(SqliteAccessError::wrong_parameter_count(1, statement.parameter_count()));
  }
  statement.bind_text(1, id);
  return storage::single_row<X402PaymentIntent>(statement, map_x402_payment_intent_row);
}

// Separates "no such intent" from a failed read: the first is a successful empty optional, the
// second an error. It runs on the caller's connection, so inside a transaction it also sees that
// transaction's uncommitted changes.
Result<std::optional<X402PaymentIntent>, SqliteAccessError> find_x402_payment_intent(storage::Connection& connection,
                                                                                    const Uuid& id) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(kSelectIntentById));
  // The temporary string made from the id lives until this full expression ends, which covers both
  // the bind and the step inside the call.
  auto intent = query_x402_payment_intent_row(statement, id.to_string());
  if (!intent.ok()) {
    // Only the no-row kind becomes an empty result. Other failures, such as a column that does not
    // parse, are passed on, so a damaged row is not mistaken for a missing one.
    if (intent.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<X402PaymentIntent>();
    return Err(std::move(intent).error());
  }
  return std::optional<X402PaymentIntent>(std::move(intent).value());
}

// Looks up each column by name as it reads it, with no index struct as for intents, so the column
// order of the query does not matter. The first failing column ends the mapping and no partial
// account is returned.
Result<X402CreditAccount, SqliteAccessError> map_x402_credit_account_row(const Statement& row) {
  X402CreditAccount a;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(a.id, storage::parse_uuid_sql(id, kAccount, "id"));
  KR_ASSIGN(a.payer_address, text_column(row, "payer_address"));
  KR_ASSIGN(std::string asset, text_column(row, "asset"));
  KR_ASSIGN(a.asset, storage::parse_x402_asset_column(asset, kAccount, "asset"));
  KR_ASSIGN(std::string network, text_column(row, "network"));
  KR_ASSIGN(a.network, storage::parse_x402_network_column(network, kAccount, "network"));
  // Stays signed, unlike the intent amounts: it does not pass through bits, so a negative stored
  // value reads as negative.
  KR_ASSIGN(a.balance, i64_column(row, "balance"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(a.created_at, storage::parse_datetime_sql(created, kAccount, "created_at"));
  KR_ASSIGN(std::string updated, text_column(row, "updated_at"));
  KR_ASSIGN(a.updated_at, storage::parse_datetime_sql(updated, kAccount, "updated_at"));
  return a;
}

// Maps one ledger entry. Asset and network use the same column parsers as accounts, but under the
// transaction label, so an error tells which of the two records was bad.
Result<X402CreditTransaction, SqliteAccessError> map_x402_credit_transaction_row(const Statement& row) {
  X402CreditTransaction t;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(t.id, storage::parse_uuid_sql(id, kTransaction, "id"));
  KR_ASSIGN(std::string account_id, text_column(row, "account_id"));
  KR_ASSIGN(t.account_id, storage::parse_uuid_sql(account_id, kTransaction, "account_id"));
  KR_ASSIGN(t.payer_address, text_column(row, "payer_address"));
  KR_ASSIGN(std::string asset, text_column(row, "asset"));
  KR_ASSIGN(t.asset, storage::parse_x402_asset_column(asset, kTransaction, "asset"));
  KR_ASSIGN(std::string network, text_column(row, "network"));
  KR_ASSIGN(t.network, storage::parse_x402_network_column(network, kTransaction, "network"));
  KR_ASSIGN(std::string direction, text_column(row, "direction"));
  // The direction parser returns no error text of its own, so the message is built here. A stored
  // 'sideways' fails the row with "x402_credit_tx.direction: 'sideways'" in the text, followed by
  // the shared variant-not-found wording.
  auto parsed = parse_x402_credit_direction(direction);
  if (!parsed) {
    return Err(storage::row_parse_failure("Invalid kestrune_core::models::x402::X402CreditDirection for " +
                                          std::string(kTransaction) + ".direction: '" + direction + "' - " +
                                          std::string(kMatchingVariantNotFound)));
  }
  t.direction = *parsed;
  KR_ASSIGN(t.amount, i64_column(row, "amount"));
  // The balance as recorded in this row, not recomputed from the amount and direction, so listing
  // entries needs no other rows.
  KR_ASSIGN(t.balance_after, i64_column(row, "balance_after"));
  KR_ASSIGN(t.reason, optional_text_column(row, "reason"));
  KR_ASSIGN(t.reference_id, optional_text_column(row, "reference_id"));
  KR_ASSIGN(t.metadata, optional_text_column(row, "metadata"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(t.created_at, storage::parse_datetime_sql(created, kTransaction, "created_at"));
  return t;
}

// The writing side of the payer_signature_bundle column. A change to this JSON must stay readable
// by read_x402_signature_bundle, or intents already stored or newly written will fail to map.
std::string x402_signature_bundle_text(const X402SignatureBundle& bundle) {
  return json::to_compact(x402_signature_bundle_json(bundle));
}
// The counterpart for payer_public_key_bundle, read back through read_x402_public_key_bundle under
// the same rule.
std::string x402_public_key_bundle_text(const X402PublicKeyBundle& bundle) {
  return json::to_compact(x402_public_key_bundle_json(bundle));
}

}  // namespace kestrune::x402
