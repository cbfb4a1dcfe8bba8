// The JSON forms of payments and payment requests.
#include "engine/domains/payments/json_forms.hpp"

#include <array>
#include <limits>

#include "engine/core/value_forms.hpp"

namespace kestrune::payments {

namespace {

using json::Decoder;
using json::Field;
using json::JsonError;
using json::Presence;
using json::read_decimal;
using json::read_uuid;
using json::Value;

// Turns payments into JSON values and back, and payment requests into JSON. Writing sets the keys
// one by one, with absent values as null. Reading hands a list of fields to the struct decoder,
// each pairing a key with a small function that parses the value and stores it in the payment
// being built; the first error ends the read. Enumerations are read through name lists built once
// from the same functions that write them, so both directions use the same spellings. The key
// order is part of the format, because a payment may also arrive as an array.
template <std::size_t N>
using Names = std::array<std::string_view, N>;

// Lists the JSON name of each value by casting 0 to N - 1 to the enumeration. This needs values
// that run from zero without gaps and an N equal to their count: too small an N makes the last
// values unreadable. The list holds views, so json_of must return text that outlives it.
template <typename E, std::size_t N>
Names<N> json_names(std::string_view (*json_of)(E)) {
  Names<N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = json_of(static_cast<E>(i));
  return names;
}

// Payment and refund statuses have no separate JSON spelling; their stored text serves for both.
std::string_view status_json(PaymentTransactionStatus s) { return payment_status_text(s); }
std::string_view refund_json(RefundStatus s) { return refund_status_text(s); }

// The list is built on the first call and shared afterwards; C++ makes the initialisation of a
// local static happen once even when threads race. The other lists below work the same way, and
// each count must grow with its enumeration.
const Names<9>& status_names() {
  static const Names<9> names = json_names<PaymentTransactionStatus, 9>(status_json);
  return names;
}
// Uses the JSON names, which differ from the stored texts for two methods: "pay_pal" for "paypal"
// and "crypto" for "cryptocurrency".
const Names<13>& method_names() {
  static const Names<13> names = json_names<PaymentMethodType, 13>(payment_method_json);
  return names;
}
const Names<8>& brand_names() {
  static const Names<8> names = json_names<CardBrand, 8>(card_brand_json);
  return names;
}
const Names<9>& network_names() {
  static const Names<9> names = json_names<BlockchainNetwork, 9>(blockchain_network_json);
  return names;
}
const Names<5>& coin_names() {
  static const Names<5> names = json_names<StablecoinType, 5>(stablecoin_type_json);
  return names;
}
const Names<5>& refund_names() {
  static const Names<5> names = json_names<RefundStatus, 5>(refund_json);
  return names;
}

// The position of the matching name is the enumeration value, since json_names filled slot i from
// value i. If "amex" is found at index 3, the result is the CardBrand whose value is 3. Other
// spellings that the text parsers take, such as "canceled", are not in the lists.
template <typename E, std::size_t N>
Result<E, JsonError> read_enum(const Decoder& dec, const Value& v, const Names<N>& names) {
  KR_ASSIGN(std::size_t index, dec.enumeration(v, std::span<const std::string_view>(names)));
  return static_cast<E>(index);
}

// Two failures are possible: the value is not a string, or the string is not a currency code. The
// second keeps the parser's own message, reported through the decoder.
Result<CurrencyCode, JsonError> read_currency(const Decoder& dec, const Value& v) {
  KR_ASSIGN(std::string text, dec.string(v));
  auto code = CurrencyCode::parse(text);
  if (!code.ok()) return Err(dec.error_after(v, code.error().message()));
  return code.value();
}

// Strict RFC 3339 (the payment JSON form), unlike the lenient json::read_instant.
Result<Instant, JsonError> read_strict_instant(const Decoder& dec, const Value& v) {
  // The type is checked before as_string is called, so a number or null is reported as a wrong
  // type and not as a badly formed time.
  if (!v.is_string()) return Err(dec.invalid_type(v, json::kExpectTimestamp));
  auto instant = Instant::parse_rfc3339(v.as_string());
  if (!instant.ok()) return Err(dec.error_after(v, instant.error()));
  return instant.value();
}

// A default-made Value is JSON null, so an absent field is still written under its key instead of
// being left out.
Value optional_string(const std::optional<std::string>& s) { return s ? Value(*s) : Value(); }
Value optional_uuid(const std::optional<Uuid>& id) { return id ? Value(id->to_string()) : Value(); }
Value optional_i32(const std::optional<std::int32_t>& n) {
  return n ? Value::from_i64(*n) : Value();
}
// The value and the naming function must agree on E, so passing the namer of another enumeration
// does not compile.
template <typename E>
Value optional_enum(const std::optional<E>& e, std::string_view (*json_of)(E)) {
  return e ? Value(json_of(*e)) : Value();
}

// Field readers storing into a target.
template <typename T, typename Read>
auto into(T& target, Read read) {
  // The target is held by reference and the reader by value. The returned function must therefore
  // not outlive the target; here both are used up within a single decode_struct call.
  return [&target, read](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(target, read(v));
    return Unit{};
  };
}
// Separate from into because the reader yields a plain T, not an optional. The value is read first
// and stored only on success, so a failed read leaves the target as it was.
template <typename T, typename Read>
auto optional_into(std::optional<T>& target, Read read) {
  return [&target, read](const Value& v) -> Status<JsonError> {
    KR_ASSIGN(T value, read(v));
    target = std::move(value);
    return Unit{};
  };
}

}  // namespace

// Keys are set in the same order as the field list in deserialize_payment. A new field has to be
// added to both, at the same place.
json::Value serialize_payment(const Payment& p) {
  Value v = Value::object();
  v.set("id", Value(p.id.to_string()));
  v.set("payment_number", Value(p.payment_number));
  v.set("order_id", optional_uuid(p.order_id));
  v.set("invoice_id", optional_uuid(p.invoice_id));
  v.set("customer_id", optional_uuid(p.customer_id));
  // Statuses go out as stored text, which is also what status_names is built from, so a written
  // status can be read back.
  v.set("status", Value(payment_status_text(p.status)));
  v.set("payment_method", Value(payment_method_json(p.payment_method)));
  // Amounts are written as text, so no digits are lost to a reader that holds JSON numbers as
  // binary floating point.
  v.set("amount", Value(p.amount.to_string()));
  v.set("currency", Value(p.currency.to_string()));
  v.set("amount_refunded", Value(p.amount_refunded.to_string()));
  v.set("external_id", optional_string(p.external_id));
  v.set("idempotency_key", optional_string(p.idempotency_key));
  v.set("processor", optional_string(p.processor));
  v.set("card_brand", optional_enum(p.card_brand, card_brand_json));
  v.set("card_last4", optional_string(p.card_last4));
  v.set("card_exp_month", optional_i32(p.card_exp_month));
  v.set("card_exp_year", optional_i32(p.card_exp_year));
  v.set("blockchain_network", optional_enum(p.blockchain_network, blockchain_network_json));
  v.set("stablecoin_type", optional_enum(p.stablecoin_type, stablecoin_type_json));
  v.set("from_wallet_address", optional_string(p.from_wallet_address));
  v.set("to_wallet_address", optional_string(p.to_wallet_address));
  v.set("tx_hash", optional_string(p.tx_hash));
  v.set("block_number", p.block_number ? Value::from_i64(*p.block_number) : Value());
  v.set("confirmations", optional_i32(p.confirmations));
  v.set("token_address", optional_string(p.token_address));
  v.set("zel_intent_id", optional_string(p.zel_intent_id));
  v.set("billing_email", optional_string(p.billing_email));
  v.set("billing_name", optional_string(p.billing_name));
  v.set("billing_address", optional_string(p.billing_address));
  v.set("description", optional_string(p.description));
  v.set("failure_reason", optional_string(p.failure_reason));
  v.set("failure_code", optional_string(p.failure_code));
  v.set("metadata", optional_string(p.metadata));
  v.set("paid_at", p.paid_at ? Value(p.paid_at->to_rfc3339_z()) : Value());
  v.set("version", Value::from_i64(p.version));
  v.set("created_at", Value(p.created_at.to_rfc3339_z()));
  v.set("updated_at", Value(p.updated_at.to_rfc3339_z()));
  return v;
}

// Fills a local Payment field by field and returns it only when the whole decode has succeeded, so
// a caller never sees a partly read one.
Result<Payment, JsonError> deserialize_payment(const Decoder& dec, const Value& v) {
  static const json::RecordShape shape{"struct Payment"};
  Payment p;
  // These small readers bind the decoder, giving into and optional_into a function of the value
  // alone. They hold dec by reference, which is fine while they are used only during this call.
  auto uuid = [&dec](const Value& x) { return read_uuid(dec, x); };
  auto string = [&dec](const Value& x) { return dec.string(x); };
  auto decimal = [&dec](const Value& x) { return read_decimal(dec, x); };
  auto i32 = [&dec](const Value& x) { return dec.i32(x); };
  auto i64 = [&dec](const Value& x) { return dec.i64(x); };
  auto instant = [&dec](const Value& x) { return read_strict_instant(dec, x); };
  // Shortens the many optional text fields. The target is passed by reference, so the decoded
  // string lands directly in the member of p.
  auto text = [&](std::string_view name, std::optional<std::string>& target) {
    return Field{name, Presence::Optional, optional_into(target, string)};
  };
  // The list order matters as well as the names: the array form carries no keys, so only the
  // position tells which field a value belongs to. Required entries are those without an optional
  // member in Payment.
  KR_TRY(json::decode_struct(
      dec, v, shape,
      {
          Field{"id", Presence::Required, into(p.id, uuid)},
          Field{"payment_number", Presence::Required, into(p.payment_number, string)},
          Field{"order_id", Presence::Optional, optional_into(p.order_id, uuid)},
          Field{"invoice_id", Presence::Optional, optional_into(p.invoice_id, uuid)},
          Field{"customer_id", Presence::Optional, optional_into(p.customer_id, uuid)},
          Field{"status", Presence::Required,
                into(p.status, [&dec](const Value& x) { return read_payment_status_json(dec, x); })},
          Field{"payment_method", Presence::Required,
                into(p.payment_method, [&dec](const Value& x) { return read_payment_method_json(dec, x); })},
          Field{"amount", Presence::Required, into(p.amount, decimal)},
          Field{"currency", Presence::Required,
                into(p.currency, [&dec](const Value& x) { return read_currency(dec, x); })},
          Field{"amount_refunded", Presence::Required, into(p.amount_refunded, decimal)},
          text("external_id", p.external_id),
          text("idempotency_key", p.idempotency_key),
          text("processor", p.processor),
          Field{"card_brand", Presence::Optional,
                optional_into(p.card_brand,
                              [&dec](const Value& x) { return read_enum<CardBrand>(dec, x, brand_names()); })},
          text("card_last4", p.card_last4),
          Field{"card_exp_month", Presence::Optional, optional_into(p.card_exp_month, i32)},
          Field{"card_exp_year", Presence::Optional, optional_into(p.card_exp_year, i32)},
          Field{"blockchain_network", Presence::Optional,
                optional_into(p.blockchain_network,
                              [&dec](const Value& x) {
                                return read_enum<BlockchainNetwork>(dec, x, network_names());
                              })},
          Field{"stablecoin_type", Presence::Optional,
                optional_into(p.stablecoin_type,
                              [&dec](const Value& x) { return read_enum<StablecoinType>(dec, x, coin_names()); })},
          text("from_wallet_address", p.from_wallet_address),
          text("to_wallet_address", p.to_wallet_address),
          text("tx_hash", p.tx_hash),
          Field{"block_number", Presence::Optional, optional_into(p.block_number, i64)},
          Field{"confirmations", Presence::Optional, optional_into(p.confirmations, i32)},
          text("token_address", p.token_address),
          text("zel_intent_id", p.zel_intent_id),
          text("billing_email", p.billing_email),
          text("billing_name", p.billing_name),
          text("billing_address", p.billing_address),
          text("description", p.description),
          text("failure_reason", p.failure_reason),
          text("failure_code", p.failure_code),
          text("metadata", p.metadata),
          Field{"paid_at", Presence::Optional, optional_into(p.paid_at, instant)},
          Field{"version", Presence::Required, into(p.version, i32)},
          Field{"created_at", Presence::Required, into(p.created_at, instant)},
          Field{"updated_at", Presence::Required, into(p.updated_at, instant)},
      }));
  return p;
}

// The callback can report only success or failure, so the payment is carried out through the
// captured optional.
Result<Payment, JsonError> deserialize_payment_text(std::string_view text) {
  std::optional<Payment> out;
  KR_TRY(json::decode_text(text, [&](const Decoder& dec, const Value& v) -> Status<JsonError> {
    KR_ASSIGN(Payment p, deserialize_payment(dec, v));
    out = std::move(p);
    return Unit{};
  }));
  // KR_TRY has already returned on any error, and the callback fills out before reporting success,
  // so there is a value to move from here.
  return std::move(*out);
}

// Keys are set in byte order, and a new one must go in its sorted place, because this form is
// hashed and a different order would give a different hash. The underscore sorts before lower-case
// letters, so to_wallet_address comes before token_address.
json::Value serialize_create_payment(const CreatePayment& c) {
  Value v = Value::object();
  v.set("amount", Value(c.amount.to_string()));
  v.set("billing_address", optional_string(c.billing_address));
  v.set("billing_email", optional_string(c.billing_email));
  v.set("billing_name", optional_string(c.billing_name));
  v.set("blockchain_network", optional_enum(c.blockchain_network, blockchain_network_json));
  v.set("card_brand", optional_enum(c.card_brand, card_brand_json));
  v.set("card_exp_month", optional_i32(c.card_exp_month));
  v.set("card_exp_year", optional_i32(c.card_exp_year));
  v.set("card_last4", optional_string(c.card_last4));
  // An absent currency stays null and is not replaced by the default, so a request that leaves it
  // out differs in this form from one that names the default currency.
  v.set("currency", c.currency ? Value(c.currency->to_string()) : Value());
  v.set("customer_id", optional_uuid(c.customer_id));
  v.set("description", optional_string(c.description));
  v.set("external_id", optional_string(c.external_id));
  v.set("from_wallet_address", optional_string(c.from_wallet_address));
  v.set("idempotency_key", optional_string(c.idempotency_key));
  v.set("invoice_id", optional_uuid(c.invoice_id));
  v.set("metadata", optional_string(c.metadata));
  v.set("order_id", optional_uuid(c.order_id));
  v.set("payment_method", Value(payment_method_json(c.payment_method)));
  v.set("processor", optional_string(c.processor));
  v.set("stablecoin_type", optional_enum(c.stablecoin_type, stablecoin_type_json));
  v.set("to_wallet_address", optional_string(c.to_wallet_address));
  v.set("token_address", optional_string(c.token_address));
  return v;
}

// Public so that single values can be read outside a payment; deserialize_payment uses it too,
// which keeps one set of accepted names. The two readers below follow the same pattern.
Result<PaymentTransactionStatus, JsonError> read_payment_status_json(const Decoder& dec, const Value& v) {
  return read_enum<PaymentTransactionStatus>(dec, v, status_names());
}

Result<PaymentMethodType, JsonError> read_payment_method_json(const Decoder& dec, const Value& v) {
  return read_enum<PaymentMethodType>(dec, v, method_names());
}

Result<RefundStatus, JsonError> read_refund_status_json(const Decoder& dec, const Value& v) {
  return read_enum<RefundStatus>(dec, v, refund_names());
}

}  // namespace kestrune::payments
