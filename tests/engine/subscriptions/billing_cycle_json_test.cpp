// The JSON form of a billing cycle that the charge command carries: the
// object and array forms, the optional members, the status forms and the
// reader's texts for each fault.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"
#include "engine/domains/subscriptions/model.hpp"

namespace kestrune::subscriptions {
namespace {

// object_text writes this as the first member, so replacing its first occurrence changes the id
// and nothing else.
constexpr const char* kId = "6f1c9a7e-1111-4a2b-9c3d-000000000001";
constexpr const char* kSubscription = "6f1c9a7e-1111-4a2b-9c3d-000000000002";

// The required members in field order; `status` and `amount` replaceable.
std::string object_text(const std::string& extra = "", const std::string& status = "\"paid\"",
                        const std::string& amount = "\"26.99\"") {
  // The values are chosen to need work: a period_start with an offset, a discount and a tax as
  // JSON numbers, a currency in lower case. `extra` goes in behind the last member and so must
  // begin with a comma; naming a member again there makes a duplicate. The default total fits the
  // rest: 29.99 - 3.00 + 0 = 26.99.
  return std::string(R"({"id":")") + kId + R"(","subscription_id":")" + kSubscription +
         R"(","cycle_number":3,"status":)" + status +
         R"(,"period_start":"2024-03-01T10:00:00+02:00","period_end":"2024-03-31T08:00:00Z",)"
         R"("subtotal":"29.99","discount":3.00,"tax":0,"total":)" + amount +
         R"(,"currency":"usd","retry_count":1,"created_at":"2024-03-01T08:00:00Z",)"
         R"("updated_at":"2024-03-01T08:00:00.250Z")" + extra + "}";
}

// The values stand in the order of the fields, since an array has no keys to tell them apart.
// There are 20 and one surplus, so `elements` may be 0 to 21.
std::string array_text(int elements) {
  const char* values[] = {"\"6f1c9a7e-1111-4a2b-9c3d-000000000001\"",
                          "\"6f1c9a7e-1111-4a2b-9c3d-000000000002\"",
                          "3",
                          "\"failed\"",
                          "\"2024-03-01T08:00:00Z\"",
                          "\"2024-03-31T08:00:00Z\"",
                          "null",
                          "\"29.99\"",
                          "\"0\"",
                          "\"0\"",
                          "\"29.99\"",
                          "\"EUR\"",
                          "\"pay_1\"",
                          "null",
                          "\"6f1c9a7e-1111-4a2b-9c3d-000000000003\"",
                          "\"card declined\"",
                          "2",
                          "null",
                          "\"2024-03-01T08:00:00Z\"",
                          "\"2024-03-01T08:00:00Z\"",
                          "\"one too many\""};
  std::string out = "[";
  // The comma goes before each element but the first, so 0 elements give "[]".
  for (int i = 0; i < elements; ++i) out += std::string(i ? "," : "") + values[i];
  return out + "]";
}

// The text must be valid JSON, as the tests are about the step from a JSON value to a cycle. The
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
Result<BillingCycle, json::JsonError> read(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return BillingCycle::deserialize(value.value());
}

// A text that reads without a fault gives "<ok>", which differs from each expected message and so
// fails the comparison.
std::string failure(const std::string& text) {
  auto r = read(text);
  return r.ok() ? "<ok>" : r.error().message();
}

TEST(BillingCycleJson, ReadsTheObjectWithoutTheOptionalMembers) {
  // The unknown member must be passed over, whatever its value holds.
  auto r = read(object_text(R"(,"unknown_key":[1,2])"));
  ASSERT_TRUE(r.ok()) << r.error().message();
  const BillingCycle& c = r.value();
  EXPECT_EQ(c.id.to_string(), kId);
  EXPECT_EQ(c.subscription_id.to_string(), kSubscription);
  EXPECT_EQ(c.cycle_number, 3);
  EXPECT_EQ(c.status, BillingCycleStatus::Paid);
  // 10:00 at +02:00 is 08:00 in UTC: the instant is kept, the offset it was written with is not.
  EXPECT_EQ(c.period_start.to_rfc3339(), "2024-03-01T08:00:00+00:00");
  EXPECT_EQ(c.subtotal.to_string(), "29.99");
  // Amounts as JSON numbers and as strings both read.
  EXPECT_EQ(c.discount, Decimal::from_i64(3));
  EXPECT_EQ(c.tax.to_string(), "0");
  EXPECT_EQ(c.total.to_string(), "26.99");
  // Written as "usd" in the text; the reader puts it in upper case.
  EXPECT_EQ(c.currency.to_string(), "USD");
  EXPECT_EQ(c.retry_count, 1);
  EXPECT_EQ(c.updated_at.to_rfc3339(), "2024-03-01T08:00:00.250+00:00");
  EXPECT_FALSE(c.billed_at);
  EXPECT_FALSE(c.payment_id);
  EXPECT_FALSE(c.order_id);
  EXPECT_FALSE(c.invoice_id);
  EXPECT_FALSE(c.failure_reason);
  EXPECT_FALSE(c.next_retry_at);

  auto nulls = read(object_text(R"(,"billed_at":null,"payment_id":null,"order_id":null,"invoice_id":null,)"
                                R"("failure_reason":null,"next_retry_at":null)"));
  ASSERT_TRUE(nulls.ok()) << nulls.error().message();
  // A member given as null reads the same as one left out, for the six optional members together.
  EXPECT_EQ(nulls.value(), r.value());
}

TEST(BillingCycleJson, TheArrayOfTwentyReadsLikeTheObject) {
  auto r = read(array_text(20));
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->status, BillingCycleStatus::Failed);
  EXPECT_EQ(r->payment_id, "pay_1");
  EXPECT_EQ(r->invoice_id->to_string(), "6f1c9a7e-1111-4a2b-9c3d-000000000003");
  EXPECT_FALSE(r->order_id);
  EXPECT_EQ(r->failure_reason, "card declined");
  EXPECT_EQ(r->currency.to_string(), "EUR");
  // One element too few and one too many give different texts: a short array names the 20 it
  // needs, a long one asks for fewer. An empty array counts as a short one.
  EXPECT_EQ(failure(array_text(19)), "invalid length 19, expected struct BillingCycle with 20 elements");
  EXPECT_EQ(failure(array_text(21)), "invalid length 21, expected fewer elements in array");
  EXPECT_EQ(failure("[]"), "invalid length 0, expected struct BillingCycle with 20 elements");
}

TEST(BillingCycleJson, WhatTheWriterWritesReadsBackEqual) {
  auto r = read(array_text(20));
  ASSERT_TRUE(r.ok());
  BillingCycle c = r.value();
  // Nine fraction digits, so a writer or reader that cut to milliseconds or microseconds would
  // fail the comparison below.
  c.billed_at = Instant::parse_rfc3339("2024-03-02T00:00:00.123456789Z").value();
  c.order_id = Uuid::new_v4();
  c.next_retry_at = Instant::parse_rfc3339("2024-03-03T00:00:00Z").value();
  // The trailing zero must survive: the written text is "2.9990", not "2.999".
  c.discount = Decimal::parse("2.9990").value();
  const json::Value written = c.to_json();
  const json::Object& members = written.as_object();
  // Every field is written, so the count stays 20 even though some optional fields may have no
  // value.
  ASSERT_EQ(members.size(), 20u);
  const char* keys[] = {"id", "subscription_id", "cycle_number", "status", "period_start", "period_end",
                        "billed_at", "subtotal", "discount", "tax", "total", "currency", "payment_id",
                        "order_id", "invoice_id", "failure_reason", "retry_count", "next_retry_at",
                        "created_at", "updated_at"};
  // The position matters as well as the name, and it is the order in which array_text lists its
  // values.
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(members[i].key, keys[i]);
  EXPECT_EQ(written.find("status")->as_string(), "failed");
  EXPECT_EQ(written.find("discount")->as_string(), "2.9990");
  EXPECT_TRUE(written.find("next_retry_at")->is_string());
  // This round goes through compact text and the parser; the sparse one below hands the JSON value
  // straight to the reader.
  auto back = BillingCycle::deserialize(json::parse(json::to_compact(written)).value());
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back.value(), c);

  c.billed_at.reset();
  c.payment_id.reset();
  const json::Value sparse = c.to_json();
  // A field without a value is written as null, not left out.
  EXPECT_TRUE(sparse.find("billed_at")->is_null());
  EXPECT_TRUE(sparse.find("payment_id")->is_null());
  auto sparse_back = BillingCycle::deserialize(sparse);
  ASSERT_TRUE(sparse_back.ok()) << sparse_back.error().message();
  EXPECT_EQ(sparse_back.value(), c);
}

TEST(BillingCycleJson, StatusIsAnExactStoredTextOrASingleKeyObject) {
  // A status may also be an object whose single key is the status name, here with null as its
  // value.
  auto keyed = read(object_text("", R"({"paid":null})"));
  ASSERT_TRUE(keyed.ok()) << keyed.error().message();
  EXPECT_EQ(keyed->status, BillingCycleStatus::Paid);
  const std::string variants =
      "expected one of `scheduled`, `processing`, `paid`, `failed`, `skipped`, `refunded`, `voided`";
  // The column reader folds case; the JSON form does not.
  EXPECT_EQ(failure(object_text("", "\"Paid\"")), "unknown variant `Paid`, " + variants);
  // A near miss of `voided`: shortened forms are refused too.
  EXPECT_EQ(failure(object_text("", "\"void\"")), "unknown variant `void`, " + variants);
  // The key of the object form is matched as exactly as the plain string.
  EXPECT_EQ(failure(object_text("", R"({"Paid":null})")), "unknown variant `Paid`, " + variants);
  EXPECT_EQ(failure(object_text("", "5")), "invalid type: integer `5`, expected string or map");
  EXPECT_EQ(failure(object_text("", "null")), "invalid type: null, expected string or map");
  // Exactly one key is needed, so no key and two keys give the same text, even where both keys are
  // known names.
  EXPECT_EQ(failure(object_text("", "{}")), "invalid value: map, expected map with a single key");
  EXPECT_EQ(failure(object_text("", R"({"paid":null,"failed":null})")),
            "invalid value: map, expected map with a single key");
}

// A JSON text and the complete message that reading it must give.
struct Fault {
  std::string text;
  std::string message;
};

class BillingCycleJsonFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(BillingCycleJsonFaults, NameTheFault) { EXPECT_EQ(failure(GetParam().text), GetParam().message); }

// Replaces the first occurrence. `from` must be in the text: otherwise find gives npos and
// std::string::replace throws std::out_of_range, so a pattern that no longer fits object_text
// cannot go unnoticed. The text is taken by value, which lets calls nest, as in the case that
// removes both currency and id.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// A value of the wrong JSON type is an "invalid type", one of the right type that does not fit an
// "invalid value": the string "3" is the first for cycle_number, and 2147483648, one above the i32
// maximum, is the second. "US" fails the currency's length check, while "U5D" has three characters
// and fails on the digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, BillingCycleJsonFaults,
    ::testing::Values(
        Fault{replaced(object_text(), R"(,"currency":"usd")", ""), "missing field `currency`"},
        // Checked in field order: id comes before currency.
        Fault{replaced(replaced(object_text(), R"(,"currency":"usd")", ""), R"("id":"6f1c9a7e-1111-4a2b-9c3d-000000000001",)", ""),
              "missing field `id`"},
        Fault{replaced(object_text(), R"(,"retry_count":1)", ""), "missing field `retry_count`"},
        Fault{object_text(R"(,"status":"paid")"), "duplicate field `status`"},
        Fault{"\"x\"", "invalid type: string \"x\", expected struct BillingCycle"},
        Fault{"7", "invalid type: integer `7`, expected struct BillingCycle"},
        Fault{"null", "invalid type: null, expected struct BillingCycle"},
        Fault{replaced(object_text(), R"("period_end":"2024-03-31T08:00:00Z")", R"("period_end":1)"),
              "invalid type: integer `1`, expected an RFC 3339 formatted date and time string"},
        Fault{replaced(object_text(), R"("cycle_number":3)", R"("cycle_number":"3")"),
              "invalid type: string \"3\", expected i32"},
        Fault{replaced(object_text(), R"("cycle_number":3)", R"("cycle_number":2147483648)"),
              "invalid value: integer `2147483648`, expected i32"},
        Fault{object_text(R"(,"payment_id":7)"), "invalid type: integer `7`, expected a string"},
        Fault{replaced(object_text(), R"("currency":"usd")", R"("currency":"US")"),
              "currency code must be exactly 3 characters, got 2"},
        Fault{replaced(object_text(), R"("currency":"usd")", R"("currency":"U5D")"),
              "currency code must contain only ASCII letters"},
        Fault{replaced(object_text(), R"("id":"6f1c9a7e-1111-4a2b-9c3d-000000000001")", R"("id":5)"),
              "invalid type: integer `5`, expected a formatted UUID string"}));

TEST(BillingCycleJson, ABadUuidTextSaysUuidParsingFailed) {
  const std::string text = replaced(object_text(), kId, "not-a-uuid");
  // rfind with position 0 can match at the very start alone, so this tests for a prefix. What
  // follows the prefix is left open.
  EXPECT_EQ(failure(text).rfind("UUID parsing failed: ", 0), 0u) << failure(text);
}

}  // namespace
}  // namespace kestrune::subscriptions
