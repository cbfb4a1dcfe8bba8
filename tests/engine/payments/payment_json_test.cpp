// The JSON forms of payments: reading the object and array forms with their
// errors, writing a payment and a payment request.
#include <gtest/gtest.h>

#include "engine/core/json_write.hpp"
#include "engine/domains/payments/json_forms.hpp"

namespace kestrune::payments {
namespace {

// Reads payment JSON text into a Payment, writes it back, and compares values and error texts
// without a database. Most cases start from this fragment of required keys, which the helpers wrap
// in braces, extend or edit by text replacement. Its values are deliberately uneven: a numeric
// amount beside a string one, a lower-case currency and a time with an offset. Later tests turn
// the written object into the positional array form and read that back.
const char* kRequired =
    "\"id\":\"5f0c6d1e-8a5b-4c1d-9e2f-3a4b5c6d7e8f\",\"payment_number\":\"PAY-1-ABCDEF012345\","
    "\"status\":\"completed\",\"payment_method\":\"pay_pal\",\"amount\":19.99,\"currency\":\"usd\","
    "\"amount_refunded\":\"0\",\"version\":1,\"created_at\":\"2025-01-02T03:04:05Z\","
    "\"updated_at\":\"2025-01-02T03:04:05+02:00\"";

// Extra members go after the required ones, with the comma added here, so callers pass bare
// "key":value text.
std::string object(const std::string& extra = "") {
  return "{" + std::string(kRequired) + (extra.empty() ? "" : "," + extra) + "}";
}

Result<Payment, json::JsonError> read(const std::string& text) { return deserialize_payment_text(text); }

// Gives "<ok>" for text that parses, so a case expecting an error fails with a readable mismatch
// instead of reading the error of a good result.
std::string error_of(const std::string& text) {
  auto r = read(text);
  return r.ok() ? "<ok>" : r.error().description;
}

TEST(PaymentJson, ObjectWithOnlyTheRequiredKeys) {
  // A key the reader does not know is skipped together with its nested value.
  auto p = read(object("\"unknown_key\":[1,{\"x\":2}]"));
  ASSERT_TRUE(p.ok()) << p.error().description;
  EXPECT_EQ(p->payment_method, PaymentMethodType::PayPal);
  EXPECT_EQ(p->amount.to_string(), "19.99");
  EXPECT_EQ(p->currency.to_string(), "USD");
  EXPECT_FALSE(p->order_id || p->card_brand || p->block_number || p->paid_at || p->metadata);
  // Times are normalised to UTC: 03:04:05 at +02:00 becomes 01:04:05.
  EXPECT_EQ(p->updated_at.to_rfc3339(), "2025-01-02T01:04:05+00:00");
}

TEST(PaymentJson, FieldReadersAndTheirRefusals) {
  EXPECT_EQ(read(object("\"block_number\":-1"))->block_number, -1);
  // An enumeration value may also be written as a map with one key and a null value, and it reads
  // the same as the plain string.
  EXPECT_EQ(read(object("\"card_brand\":{\"amex\":null}"))->card_brand, CardBrand::AmericanExpress);
  EXPECT_FALSE(read(object("\"card_brand\":null"))->card_brand.has_value());

  struct Case {
    std::string text;
    std::string error_start;
  };
  // The two range cases sit past different limits: 10000000000000000000 is above the signed 64-bit
  // maximum 9223372036854775807, and 3000000000 is above the signed 32-bit maximum 2147483647. The
  // duplicate case puts a second id ahead of the required keys, so the repeat is met while reading
  // them.
  const Case cases[] = {
      {object("\"block_number\":1.5"), "invalid type: floating point `1.5`"},
      {object("\"block_number\":10000000000000000000"), "invalid value"},
      {object("\"confirmations\":3000000000"), "invalid value"},
      {object("\"card_brand\":\"american_express\""), "unknown variant `american_express`"},
      {object("\"card_brand\":{\"amex\":1}"), "invalid type"},
      {object("\"card_brand\":{\"amex\":null,\"visa\":null}"), "invalid value: map, expected map with a single key"},
      {object("\"order_id\":7"), "invalid type: integer `7`, expected a formatted UUID string"},
      {"{\"id\":\"5f0c6d1e-8a5b-4c1d-9e2f-3a4b5c6d7e8f\"," + std::string(kRequired) + "}",
       "duplicate field `id`"},
      {"\"payment\"", "invalid type: string \"payment\", expected struct Payment"},
  };
  for (const Case& c : cases) {
    // rfind with position 0 is a starts-with test; whatever follows the expected beginning of the
    // message is left open.
    EXPECT_EQ(error_of(c.text).rfind(c.error_start, 0), 0u) << c.text << " -> " << error_of(c.text);
  }
  std::string without_refunded = object();
  // The 22 characters include the trailing comma, so the text stays valid JSON and the missing
  // field is the only error.
  without_refunded.replace(without_refunded.find("\"amount_refunded\":\"0\","), 22, "");
  EXPECT_EQ(error_of(without_refunded).rfind("missing field `amount_refunded`", 0), 0u)
      << error_of(without_refunded);
  std::string bad_currency = object();
  bad_currency.replace(bad_currency.find("\"usd\""), 5, "\"usdollar\"");
  EXPECT_NE(error_of(bad_currency), "<ok>");
  std::string scientific = object();
  // The five characters 19.99 become a quoted string in exponent form: 1.5e2 is 1.5 × 100 = 150.
  scientific.replace(scientific.find("19.99"), 5, "\"1.5e2\"");
  EXPECT_EQ(read(scientific)->amount, Decimal::from_i64(150));
}

TEST(PaymentJson, ArrayFormAndTheWriterAgree) {
  Payment p = read(object("\"order_id\":\"0e6f1c1a-1111-4222-8333-944455566677\",\"card_exp_month\":12"))
                  .value();
  json::Value written = serialize_payment(p);
  ASSERT_EQ(written.as_object().size(), 37u);
  json::Value array = json::Value::array();
  // Array elements carry no names, so this order is the format itself: moving one entry would put
  // values into the wrong fields.
  const char* order[] = {"id", "payment_number", "order_id", "invoice_id", "customer_id", "status",
                         "payment_method", "amount", "currency", "amount_refunded", "external_id",
                         "idempotency_key", "processor", "card_brand", "card_last4", "card_exp_month",
                         "card_exp_year", "blockchain_network", "stablecoin_type", "from_wallet_address",
                         "to_wallet_address", "tx_hash", "block_number", "confirmations", "token_address",
                         "zel_intent_id", "billing_email", "billing_name", "billing_address", "description",
                         "failure_reason", "failure_code", "metadata", "paid_at", "version", "created_at",
                         "updated_at"};
  for (const char* key : order) array.push_back(*written.find(key));
  const std::string array_text = json::to_compact(array);
  auto back = read(array_text);
  ASSERT_TRUE(back.ok()) << back.error().description;
  EXPECT_EQ(back->order_id, p.order_id);
  EXPECT_EQ(back->card_exp_month, 12);
  // Comparing the sorted text of both payments covers the fields that have no check of their own
  // above.
  EXPECT_EQ(json::to_compact_sorted(serialize_payment(back.value())), json::to_compact_sorted(written));

  json::Value short_array = array;
  // Dropping the last element leaves 36, and the reader names both that length and the 37 it
  // needs.
  short_array.as_array().pop_back();
  EXPECT_EQ(error_of(json::to_compact(short_array)).rfind("invalid length 36, expected struct Payment with 37 elements", 0), 0u)
      << error_of(json::to_compact(short_array));
  json::Value long_array = array;
  // A 38th element is refused too, even when it is null.
  long_array.push_back(json::Value());
  EXPECT_NE(error_of(json::to_compact(long_array)), "<ok>");
  json::Value null_id = array;
  // The first position is id, a required field, so null is not accepted there.
  null_id.as_array()[0] = json::Value();
  EXPECT_NE(error_of(json::to_compact(null_id)), "<ok>");
}

TEST(PaymentJson, RequestObjectListsAllKeysWithNulls) {
  CreatePayment c;
  c.amount = Decimal::parse("10.50").value();
  c.payment_method = PaymentMethodType::Cryptocurrency;
  // Sorted keys let the whole text be compared. Unset optionals are written as null rather than
  // left out, the amount keeps its scale as "10.50", and an unset currency stays null instead of
  // showing a default.
  const std::string text = json::to_compact_sorted(serialize_create_payment(c));
  EXPECT_EQ(text,
            "{\"amount\":\"10.50\",\"billing_address\":null,\"billing_email\":null,\"billing_name\":null,"
            "\"blockchain_network\":null,\"card_brand\":null,\"card_exp_month\":null,\"card_exp_year\":null,"
            "\"card_last4\":null,\"currency\":null,\"customer_id\":null,\"description\":null,"
            "\"external_id\":null,\"from_wallet_address\":null,\"idempotency_key\":null,\"invoice_id\":null,"
            "\"metadata\":null,\"order_id\":null,\"payment_method\":\"crypto\",\"processor\":null,"
            "\"stablecoin_type\":null,\"to_wallet_address\":null,\"token_address\":null}");
}

}  // namespace
}  // namespace kestrune::payments
