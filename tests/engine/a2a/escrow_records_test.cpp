// Escrow and dispute records: their JSON forms read back to equal records,
// the readers refuse what they must with the texts replays report, and the
// row readers convert the stored columns in their order and scope.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/json_write.hpp"
#include "engine/domains/a2a/escrow_model.hpp"
#include "engine/domains/a2a/escrow_rows.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/row_support.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::a2a {
namespace {

using json::DecodeSource;
using json::Decoder;

// For literals that are known to parse, as is dec below; a text under test for refusal has to go
// through a reader instead.
Instant at(std::string_view text) { return Instant::parse_rfc3339(text).value(); }
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }
// A googletest ASSERT cannot be used in a function that returns a value, so a bad literal is
// recorded with EXPECT and the test goes on with a null value.
json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : json::Value();
}

// The values are chosen to show losses: an amount with a trailing zero, an expiry with a single
// nanosecond, metadata with its keys out of order. Members such as payment_id and released_at stay
// unset so that their nulls are covered. The amount 125 is 12.50 without its trailing zero and
// decimal point.
A2AEscrow sample_escrow() {
  A2AEscrow e;
  e.id = "esc-1";
  e.tenant_id = "tenant-a";
  e.store_id = "store-a";
  e.status = A2AEscrowStatus::Active;
  e.quote_id = "qte-1";
  e.buyer_address = "0xbuyer";
  e.seller_address = "0xseller";
  e.amount = 125;
  e.amount_decimal = dec("12.50");
  e.asset = "USDC";
  e.network = "base";
  e.release_conditions = {parsed(R"({"type":"quote_fulfilled"})"), json::Value::from_u64(3)};
  e.funded_at = at("2026-03-01T12:00:00.250Z");
  e.expires_at = at("2026-04-01T00:00:00.000000001Z");
  e.metadata = parsed(R"({"b":1,"a":[true,null]})");
  e.created_at = at("2026-03-01T11:00:00Z");
  e.updated_at = at("2026-03-01T12:00:00.250Z");
  return e;
}

// An open dispute with no quote, resolution or metadata. WrittenSortedWithNullsAndReadBack
// compares its JSON letter by letter, so a change of a value here must be made there too.
A2ADispute sample_dispute() {
  A2ADispute d;
  d.id = "dsp-1";
  d.tenant_id = "tenant-a";
  d.store_id = "store-a";
  d.status = A2ADisputeStatus::Filed;
  d.escrow_id = "esc-1";
  d.claimant_address = "0xbuyer";
  d.respondent_address = "0xseller";
  d.reason = "not delivered";
  d.category = "delivery";
  d.amount = dec("12.50");
  d.asset = "USDC";
  d.evidence_deadline = at("2026-03-05T10:00:00Z");
  d.review_deadline = at("2026-03-10T10:00:00.120Z");
  d.created_at = at("2026-03-01T10:00:00Z");
  d.updated_at = at("2026-03-01T10:00:00Z");
  return d;
}

// Folds success and failure into one text, so a table row can state either outcome in the same
// column.
std::string read_escrow_error(std::string_view text) {
  A2AEscrow out;
  auto r = read_a2a_escrow(Decoder(DecodeSource::Value), parsed(text), out);
  return r.ok() ? std::string("<ok>") : r.error().message();
}

// Takes a built value and not a text, because the dispute tests pass on arrays and objects they
// have put together themselves.
std::string read_dispute_error(const json::Value& v) {
  A2ADispute out;
  auto r = read_a2a_dispute(Decoder(DecodeSource::Value), v, out);
  return r.ok() ? std::string("<ok>") : r.error().message();
}

// The escrow's JSON with one member replaced (or removed when `value` is empty).
std::string escrow_with(std::string_view key, std::string_view value) {
  json::Value v = a2a_escrow_json(sample_escrow());
  json::Object kept;
  // The replaced member is dropped here and added again at the end. Its place in the object
  // changes, which does not matter to a reader that goes by key.
  for (json::Member& m : v.as_object()) {
    if (m.key != key) kept.push_back(m);
  }
  json::Value out(std::move(kept));
  // A JSON null has to be passed as the text "null". That keeps the member, and is a different
  // case from the removal that an empty text asks for.
  if (!value.empty()) out.add(std::string(key), parsed(value));
  return json::to_compact(out);
}

// The counterpart of escrow_with, but it returns the value itself, so that
// AmountDecimalKeyIsNotTheAmount can change it further before reading.
json::Value dispute_with(std::string_view key, std::string_view value) {
  json::Value v = a2a_dispute_json(sample_dispute());
  json::Object kept;
  for (json::Member& m : v.as_object()) {
    if (m.key != key) kept.push_back(m);
  }
  json::Value out(std::move(kept));
  if (!value.empty()) out.add(std::string(key), parsed(value));
  return out;
}

// Writes the sample, reads the sorted text back, and writes the result again. The second text must
// equal the first, so a member lost or changed on the way shows up even if the struct comparison
// misses it.
TEST(A2AEscrowJson, RoundTripKeepsScaleInstantsAndEveryMember) {
  const A2AEscrow e = sample_escrow();
  const json::Value written = a2a_escrow_json(e);
  const std::string text = json::to_compact_sorted(written);
  // In sorted order the two amounts stand side by side, so one search covers the integer, the
  // decimal as a text, and its trailing zero.
  EXPECT_NE(text.find(R"("amount":125,"amount_decimal":"12.50")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("auto_release_after":null)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("payment_id":null)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("funded_at":"2026-03-01T12:00:00.250Z")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("metadata":{"a":[true,null],"b":1})"), std::string::npos) << text;
  // Counts all members, the unset ones included: they are written as null and not left out.
  EXPECT_EQ(written.as_object().size(), 22u);

  A2AEscrow back;
  ASSERT_TRUE(read_a2a_escrow(Decoder(DecodeSource::Value), parsed(text), back).ok());
  // The metadata object comes back with its members in key order.
  A2AEscrow expected = e;
  // The text that was read had its keys sorted, at the inner level as well, so the expected
  // metadata must have `a` before `b`.
  expected.metadata = parsed(R"({"a":[true,null],"b":1})");
  EXPECT_EQ(back, expected);
  EXPECT_EQ(json::to_compact_sorted(a2a_escrow_json(back)), text);
  // Asked apart from the comparison above because this test is also about scale: 12.50 must not
  // come back as 12.5.
  EXPECT_TRUE(back.amount_decimal.identical(e.amount_decimal));
  EXPECT_EQ(back.expires_at.subsec_nanos(), 1u);
}

// Builds the array form from the object form and reads it, then tries one element fewer and one
// more.
TEST(A2AEscrowJson, ArrayFormTakesExactlyTheFields) {
  json::Value array = json::Value::array();
  const A2AEscrow e = sample_escrow();
  // The array has no keys, so this order is the contract with the reader. It is not alphabetical;
  // a new field has to be added at the matching place, and the lengths in the messages below
  // change with it.
  const char* order[] = {"id", "tenant_id", "store_id", "status", "quote_id", "payment_id", "buyer_address",
                         "seller_address", "amount", "amount_decimal", "asset", "network", "release_conditions",
                         "funded_at", "released_at", "disputed_at", "dispute_id", "expires_at",
                         "auto_release_after", "metadata", "created_at", "updated_at"};
  const json::Value object = a2a_escrow_json(e);
  for (const char* key : order) array.push_back(*object.find(key));
  A2AEscrow back;
  ASSERT_TRUE(read_a2a_escrow(Decoder(DecodeSource::Value), array, back).ok());
  EXPECT_EQ(back, e);

  // Too short and too long give different messages. The short one names the struct and its 22
  // elements.
  json::Value short_array = array;
  short_array.as_array().pop_back();
  EXPECT_EQ(read_escrow_error(json::to_compact(short_array)),
            "invalid length 21, expected struct A2AEscrow with 22 elements");
  json::Value long_array = array;
  // The extra element is a null, and the array is still refused: the number of elements counts,
  // not what they hold.
  long_array.push_back(json::Value());
  EXPECT_EQ(read_escrow_error(json::to_compact(long_array)), "invalid length 23, expected fewer elements in array");
}

// One row of FieldRules: `value` is the JSON text that replaces the member `key` of the sample
// escrow. A string therefore needs its own quotes inside the literal, as in R"("funded")".
struct EscrowReadCase {
  const char* name;
  const char* key;
  const char* value;  // empty: member removed
  const char* error;  // "<ok>" when it reads
};

class A2AEscrowRead : public ::testing::TestWithParam<EscrowReadCase> {};

// Only one member differs from a sample that reads without error, so the expected message can come
// from that member alone.
TEST_P(A2AEscrowRead, FieldRules) {
  const EscrowReadCase& c = GetParam();
  EXPECT_EQ(read_escrow_error(escrow_with(c.key, c.value)), c.error);
}

// The rows set pairs side by side. Metadata may be missing or null, but release_conditions may not
// be missing, though it may be empty. 9223372036854775807 is the largest signed 64-bit integer and
// reads, while one more is refused. A status may be a text or an object with a single null member,
// and its spelling must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, A2AEscrowRead,
    ::testing::Values(
        EscrowReadCase{"extra_key_ignored", "note", R"("hello")", "<ok>"},
        EscrowReadCase{"status_text", "status", R"("funded")", "<ok>"},
        EscrowReadCase{"status_unit_object", "status", R"({"funded":null})", "<ok>"},
        EscrowReadCase{"status_capitalised", "status", R"("Funded")",
                       "unknown variant `Funded`, expected one of `created`, `funded`, `active`, `released`, "
                       "`refunded`, `disputed`, `resolved`, `expired`"},
        EscrowReadCase{"status_object_true", "status", R"({"funded":true})", "invalid type: boolean `true`, expected unit"},
        EscrowReadCase{"status_two_keys", "status", R"({"funded":null,"active":null})",
                       "invalid value: map, expected map with a single key"},
        EscrowReadCase{"metadata_null", "metadata", "null", "<ok>"},
        EscrowReadCase{"metadata_missing", "metadata", "", "<ok>"},
        EscrowReadCase{"release_conditions_missing", "release_conditions", "", "missing field `release_conditions`"},
        EscrowReadCase{"release_conditions_empty", "release_conditions", "[]", "<ok>"},
        EscrowReadCase{"release_conditions_object", "release_conditions", "{}",
                       "invalid type: map, expected a sequence"},
        EscrowReadCase{"amount_max", "amount", "9223372036854775807", "<ok>"},
        EscrowReadCase{"amount_too_large", "amount", "9223372036854775808",
                       "invalid value: integer `9223372036854775808`, expected i64"},
        EscrowReadCase{"amount_fraction", "amount", "1.5", "invalid type: floating point `1.5`, expected i64"},
        EscrowReadCase{"amount_decimal_number", "amount_decimal", "12.5", "<ok>"},
        EscrowReadCase{"amount_decimal_text", "amount_decimal", R"("abc")",
                       "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number"},
        EscrowReadCase{"expires_not_text", "expires_at", "5",
                       "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
        EscrowReadCase{"quote_null", "quote_id", "null", "<ok>"},
        EscrowReadCase{"buyer_null", "buyer_address", "null", "invalid type: null, expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

// Null in the JSON gives an empty optional, and an empty optional is written as null again. The
// last check covers input that is neither an object nor an array.
TEST(A2AEscrowJson, NullMetadataReadsAbsentAndWritesNull) {
  A2AEscrow back;
  ASSERT_TRUE(read_a2a_escrow(Decoder(DecodeSource::Value), parsed(escrow_with("metadata", "null")), back).ok());
  EXPECT_FALSE(back.metadata.has_value());
  EXPECT_TRUE(a2a_escrow_json(back).find("metadata")->is_null());
  EXPECT_EQ(read_escrow_error("7"), "invalid type: integer `7`, expected struct A2AEscrow");
}

TEST(A2AEscrowAmount, LegacyAmountIsTheNormalisedMantissa) {
  EXPECT_EQ(a2a_legacy_amount(dec("12.50")), 125);
  EXPECT_EQ(a2a_legacy_amount(dec("12.5")), 125);
  EXPECT_EQ(a2a_legacy_amount(dec("100.00")), 100);
  EXPECT_EQ(a2a_legacy_amount(dec("100")), 100);
  EXPECT_EQ(a2a_legacy_amount(dec("0.000001")), 1);
  EXPECT_EQ(a2a_legacy_amount(dec("-3.10")), -31);
  // Both ends of the signed 64-bit range are still representable; the next value up gives no
  // amount.
  EXPECT_EQ(a2a_legacy_amount(dec("9223372036854775807")), 9223372036854775807LL);
  EXPECT_EQ(a2a_legacy_amount(dec("-9223372036854775808")), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(a2a_legacy_amount(dec("9223372036854775808")), std::nullopt);
  // The value itself is far below the limit, but its digits without the point are
  // 9223372036854775808, one more than fits.
  EXPECT_EQ(a2a_legacy_amount(dec("92233720368547758.08")), std::nullopt);
}

// Fixes the exact text for an open dispute, then takes a resolved one through the reader so that
// the optional members are covered with values as well.
TEST(A2ADisputeJson, WrittenSortedWithNullsAndReadBack) {
  const A2ADispute d = sample_dispute();
  const std::string text = json::to_compact_sorted(a2a_dispute_json(d));
  EXPECT_EQ(text,
            R"({"amount":"12.50","asset":"USDC","buyer_amount":null,"category":"delivery",)"
            R"("claimant_address":"0xbuyer","created_at":"2026-03-01T10:00:00Z","escrow_id":"esc-1",)"
            R"("evidence_deadline":"2026-03-05T10:00:00Z","id":"dsp-1","metadata":null,"quote_id":null,)"
            R"("reason":"not delivered","resolution_note":null,"resolution_type":null,"resolved_at":null,)"
            R"("resolved_by":null,"respondent_address":"0xseller","review_deadline":"2026-03-10T10:00:00.120Z",)"
            R"("seller_amount":null,"status":"filed","store_id":"store-a","tenant_id":"tenant-a",)"
            R"("updated_at":"2026-03-01T10:00:00Z"})");
  // Fills the members that the sample leaves empty. The two shares, 2.50 and 10.00, add up to the
  // disputed 12.50.
  A2ADispute resolved = d;
  resolved.status = A2ADisputeStatus::Resolved;
  resolved.resolution_type = A2AResolutionType::Split;
  resolved.buyer_amount = dec("2.50");
  resolved.seller_amount = dec("10.00");
  resolved.resolved_at = at("2026-03-09T00:00:00.000001Z");
  resolved.metadata = parsed(R"({"x":"y"})");
  A2ADispute back;
  ASSERT_TRUE(read_a2a_dispute(Decoder(DecodeSource::Value), a2a_dispute_json(resolved), back).ok());
  EXPECT_EQ(back, resolved);
  // The share of 10.00 must keep its two decimal places through the round trip.
  EXPECT_TRUE(back.seller_amount->identical(dec("10.00")));
}

// Has the same layout as EscrowReadCase: an empty `value` removes the member, and `name` becomes
// the suffix of the generated test, so it must be unique and made of letters, digits and
// underscores.
struct DisputeReadCase {
  const char* name;
  const char* key;
  const char* value;
  const char* error;
};

class A2ADisputeRead : public ::testing::TestWithParam<DisputeReadCase> {};

TEST_P(A2ADisputeRead, FieldRules) {
  const DisputeReadCase& c = GetParam();
  EXPECT_EQ(read_dispute_error(dispute_with(c.key, c.value)), c.error);
}

// The amount may be a number, a plain decimal text or scientific notation, where 1.25e1 stands for
// 12.5. An empty status object fails like one with two keys, because exactly one is expected. The
// last row has month 13: its shape is right, so the message speaks of the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, A2ADisputeRead,
    ::testing::Values(
        DisputeReadCase{"amount_number", "amount", "12.5", "<ok>"},
        DisputeReadCase{"amount_scientific", "amount", R"("1.25e1")", "<ok>"},
        DisputeReadCase{"amount_missing", "amount", "", "missing field `amount`"},
        DisputeReadCase{"created_missing", "created_at", "", "missing field `created_at`"},
        DisputeReadCase{"status_capital", "status", R"("Filed")",
                        "unknown variant `Filed`, expected one of `filed`, `evidence_period`, `under_review`, "
                        "`escalated`, `resolved`, `cancelled`"},
        DisputeReadCase{"status_unit_object", "status", R"({"escalated":null})", "<ok>"},
        DisputeReadCase{"status_object_value", "status", R"({"escalated":1})",
                        "invalid type: integer `1`, expected unit"},
        DisputeReadCase{"status_empty_object", "status", "{}", "invalid value: map, expected map with a single key"},
        DisputeReadCase{"status_number", "status", "3", "invalid type: integer `3`, expected string or map"},
        DisputeReadCase{"resolution_unknown", "resolution_type", R"("partial")",
                        "unknown variant `partial`, expected one of `full_refund`, `release_to_seller`, `split`, "
                        "`escalated`"},
        DisputeReadCase{"buyer_amount_bool", "buyer_amount", "true",
                        "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number"},
        DisputeReadCase{"created_bad", "created_at", R"("2026-13-01T00:00:00Z")", "input is out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// Escrows have both an `amount` and an `amount_decimal`; a dispute has only `amount`. The other
// key is not accepted in its place, so the amount is still reported missing.
TEST(A2ADisputeJson, AmountDecimalKeyIsNotTheAmount) {
  json::Value v = dispute_with("amount", "");
  v.add("amount_decimal", json::Value("12.50"));
  EXPECT_EQ(read_dispute_error(v), "missing field `amount`");
  // With two members gone, the reader names `id`, which comes before `status` in the field order.
  json::Value no_status_no_id = dispute_with("status", "");
  json::Object kept;
  for (json::Member& m : no_status_no_id.as_object())
    if (m.key != "id") kept.push_back(m);
  EXPECT_EQ(read_dispute_error(json::Value(std::move(kept))), "missing field `id`");
}

TEST(A2ADisputeJson, OffsetInstantsComeBackInUtc) {
  A2ADispute back;
  // The text has a space where RFC 3339 examples usually show a T, and an offset of two hours.
  // 10:00 at +02:00 is 08:00 in UTC, and that is the form in which it is written back.
  ASSERT_TRUE(read_a2a_dispute(Decoder(DecodeSource::Value), dispute_with("created_at", R"("2026-03-01 10:00:00+02:00")"),
                               back)
                  .ok());
  EXPECT_EQ(json::to_compact(*a2a_dispute_json(back).find("created_at")), R"("2026-03-01T08:00:00Z")");
  A2ADispute null_meta;
  ASSERT_TRUE(read_a2a_dispute(Decoder(DecodeSource::Value), dispute_with("metadata", "null"), null_meta).ok());
  EXPECT_FALSE(null_meta.metadata.has_value());
}

// The same checks as for the escrow array, with 23 elements.
TEST(A2ADisputeJson, ArrayFormLengths) {
  const json::Value object = a2a_dispute_json(sample_dispute());
  // resolved_at comes last, after updated_at and away from the other resolution members. The
  // reader goes by position, so grouping the names differently here would put values into the
  // wrong fields.
  const char* order[] = {"id", "tenant_id", "store_id", "status", "escrow_id", "quote_id", "claimant_address",
                         "respondent_address", "reason", "category", "amount", "asset", "resolution_type",
                         "buyer_amount", "seller_amount", "resolution_note", "resolved_by", "evidence_deadline",
                         "review_deadline", "metadata", "created_at", "updated_at", "resolved_at"};
  json::Value array = json::Value::array();
  for (const char* key : order) array.push_back(*object.find(key));
  A2ADispute back;
  ASSERT_TRUE(read_a2a_dispute(Decoder(DecodeSource::Value), array, back).ok());
  EXPECT_EQ(back, sample_dispute());
  json::Value short_array = array;
  // The element removed is resolved_at, which is null in the sample. Leaving it out is still an
  // error, so the array form has no optional tail.
  short_array.as_array().pop_back();
  EXPECT_EQ(read_dispute_error(short_array), "invalid length 22, expected struct A2ADispute with 23 elements");
  json::Value long_array = array;
  long_array.push_back(json::Value());
  EXPECT_EQ(read_dispute_error(long_array), "invalid length 24, expected fewer elements in array");
}

// This reader returns an optional instead of filling a struct passed to it, so a null document is
// a successful read of no evidence.
TEST(A2ADisputeEvidenceJson, NullIsNoneAndArrayTakesElevenElements) {
  auto none = read_a2a_dispute_evidence(Decoder(DecodeSource::Value), json::Value());
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());
  // The members are set by position, in the order of the struct; the empty one is the description.
  A2ADisputeEvidence e{"ev-1", "t", "s", "dsp-1", "0xbuyer", "photo", "Box", std::nullopt, "bytes", "0xabc",
                       at("2026-03-02T00:00:00Z")};
  const json::Value object = a2a_dispute_evidence_json(e);
  // The first 48 characters end inside the key `created_at`, which is enough to show the sorted
  // order and that `content` and `content_hash` are written as given.
  EXPECT_EQ(json::to_compact_sorted(object).substr(0, 48), R"({"content":"bytes","content_hash":"0xabc","creat)");
  auto back = read_a2a_dispute_evidence(Decoder(DecodeSource::Value), object);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back.value(), e);
  json::Value array = json::Value::array();
  // Ten of the eleven names: created_at is left out on purpose to make the array too short.
  for (const char* key : {"id", "tenant_id", "store_id", "dispute_id", "submitted_by", "evidence_type", "title",
                          "description", "content", "content_hash"})
    array.push_back(*object.find(key));
  auto short_read = read_a2a_dispute_evidence(Decoder(DecodeSource::Value), array);
  ASSERT_FALSE(short_read.ok());
  EXPECT_EQ(short_read.error().message(), "invalid length 10, expected struct A2ADisputeEvidence with 11 elements");
}

// These parsers serve the stored columns and ignore case, whereas the JSON readers above refuse
// "Funded" and "Filed". An empty text is an unknown variant, not a default.
TEST(A2AStatusTexts, StoredTextsFoldCaseAndUnknownOnesFail) {
  EXPECT_EQ(parse_a2a_escrow_status("ACTIVE").value(), A2AEscrowStatus::Active);
  EXPECT_EQ(parse_a2a_dispute_status("Evidence_Period").value(), A2ADisputeStatus::EvidencePeriod);
  EXPECT_EQ(parse_a2a_resolution_type("SPLIT").value(), A2AResolutionType::Split);
  EXPECT_EQ(parse_a2a_escrow_status("pending").error(), "Matching variant not found");
  EXPECT_EQ(parse_a2a_escrow_status("").error(), "Matching variant not found");
  EXPECT_EQ(parse_a2a_resolution_type("partial").error(), "Matching variant not found");
  // An escalated dispute still counts as open; a resolved or cancelled one does not.
  EXPECT_TRUE(is_open_dispute_status(A2ADisputeStatus::Escalated));
  EXPECT_FALSE(is_open_dispute_status(A2ADisputeStatus::Resolved));
  EXPECT_FALSE(is_open_dispute_status(A2ADisputeStatus::Cancelled));
}

// ---- Rows ----

class A2ARows : public ::testing::Test {
 protected:
  // The order matters: the migrated file must be in place before the pool opens it, and raw_ must
  // exist before insert_escrow uses it. The raw connection writes rows directly, so tests can
  // store values that the model would not produce. Each test starts with one escrow, esc-1 in
  // store-a.
  void SetUp() override {
    path_ = dir_.file("a2a.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    insert_escrow("esc-1", "store-a", "'active'");
  }
  // Lets go of both database handles while the directory that holds the file still exists.
  void TearDown() override {
    raw_.reset();
    pool_.reset();
  }
  // `status` goes into the statement as an SQL expression, so the caller supplies the quotes, as
  // in "'active'". created_at is stored in the SQLite form without an offset and the other
  // instants as RFC 3339 texts, so one row exercises both.
  void insert_escrow(const std::string& id, const std::string& store, const std::string& status) {
    ASSERT_EQ(raw_->exec("INSERT INTO a2a_escrows (id, status, quote_id, buyer_address, seller_address, amount, "
                         "amount_decimal, asset, network, release_conditions, funded_at, expires_at, metadata, "
                         "created_at, updated_at, tenant_id, store_id) VALUES ('" +
                         id + "', " + status +
                         ", 'qte-1', '0xbuyer', '0xseller', 125, '12.50', 'USDC', 'base', "
                         "'[{\"type\":\"quote_fulfilled\"}]', '2026-03-01T12:00:00.250+00:00', "
                         "'2026-04-01T00:00:00+00:00', NULL, '2026-03-01 11:00:00', "
                         "'2026-03-01T12:00:00.250+00:00', 'tenant-a', '" +
                         store + "')"),
              SQLITE_OK);
  }
  // Unlike insert_escrow, this puts the quotes around `status` itself; pass a bare word. The row
  // refers to esc-1, which SetUp has inserted.
  void insert_dispute(const std::string& id, const std::string& status) {
    ASSERT_EQ(raw_->exec("INSERT INTO a2a_disputes (id, tenant_id, store_id, status, escrow_id, claimant_address, "
                         "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, "
                         "review_deadline, created_at, updated_at) VALUES ('" +
                         id + "', 'tenant-a', 'store-a', '" + status +
                         "', 'esc-1', '0xbuyer', '0xseller', 'late', 'delivery', '12.50', 'USDC', "
                         "'2026-03-05T10:00:00+00:00', '2026-03-10T10:00:00+00:00', '2026-03-01T10:00:00+00:00', "
                         "'2026-03-01T10:00:00+00:00')"),
              SQLITE_OK);
  }
  // There is no WHERE clause, so each row of the table changes. `sql_value` is SQL and needs its
  // own quotes for a text. A failed ASSERT leaves this helper but does not stop the test that
  // called it.
  void set(const std::string& table, const std::string& column, const std::string& sql_value) {
    ASSERT_EQ(raw_->exec("UPDATE " + table + " SET " + column + " = " + sql_value), SQLITE_OK);
  }
  // Asks for esc-1 of tenant-a; only the store varies. There are three outcomes: an error, success
  // with an empty optional for no row in that scope, and success with a record.
  Result<std::optional<A2AEscrow>, storage::SqliteAccessError> load(const std::string& store = "store-a") {
    auto connection = storage::pooled(pool_);
    EXPECT_TRUE(connection.ok());
    return load_a2a_escrow(**connection, "esc-1", "tenant-a", store);
  }
  Result<std::optional<A2ADispute>, storage::SqliteAccessError> load_dispute(const std::string& store = "store-a") {
    auto connection = storage::pooled(pool_);
    EXPECT_TRUE(connection.ok());
    return load_a2a_dispute(**connection, "dsp-1", "tenant-a", store);
  }
  // A missing row also gives "<ok>", because only the error is looked at. Tests that need the
  // record itself check has_value first.
  std::string escrow_error() {
    auto r = load();
    return r.ok() ? std::string("<ok>") : r.error().render();
  }
  std::string dispute_error() {
    auto r = load_dispute();
    return r.ok() ? std::string("<ok>") : r.error().render();
  }

  // Declared first, so it is destroyed last, after the pool and the raw connection that use a file
  // inside it.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

// The second escrow gives store-b a row of its own, so an empty answer for esc-1 there shows that
// the store is part of the lookup.
TEST_F(A2ARows, EscrowLoadsInItsScopeOnly) {
  insert_escrow("esc-b", "store-b", "'Funded'");
  auto loaded = load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().render();
  ASSERT_TRUE(loaded.value().has_value());
  const A2AEscrow& e = *loaded.value();
  EXPECT_EQ(e.status, A2AEscrowStatus::Active);
  EXPECT_TRUE(e.amount_decimal.identical(dec("12.50")));
  EXPECT_EQ(e.amount, 125);
  EXPECT_EQ(e.release_conditions.size(), 1u);
  EXPECT_FALSE(e.metadata.has_value());
  // The stored text has no offset and is taken as UTC.
  EXPECT_EQ(e.created_at, at("2026-03-01T11:00:00Z"));
  EXPECT_EQ(e.funded_at, at("2026-03-01T12:00:00.250Z"));
  EXPECT_EQ(e.tenant_id, "tenant-a");
  EXPECT_EQ(e.store_id, "store-a");

  // An escrow in another store is reported as not found, not as an error.
  auto other_store = load("store-b");
  ASSERT_TRUE(other_store.ok());
  EXPECT_FALSE(other_store.value().has_value());
  auto connection = storage::pooled(pool_);
  // Calls the loader directly because load() is bound to esc-1. The status was stored as 'Funded'
  // and still reads, since stored texts ignore case.
  auto b = load_a2a_escrow(**connection, "esc-b", "tenant-a", "store-b");
  ASSERT_TRUE(b.ok() && b.value().has_value());
  EXPECT_EQ(b.value()->status, A2AEscrowStatus::Funded);
}

// One row of ColumnConversions: `sql_value` is written into `column` as SQL, so 'pending' carries
// its quotes and 12.5 without them is a number.
struct EscrowRowCase {
  const char* name;
  const char* column;
  const char* sql_value;
  const char* error;  // rendered failure, "<ok>" when it loads
};

class A2AEscrowRow : public A2ARows, public ::testing::WithParamInterface<EscrowRowCase> {};

// Changes one column of the row from SetUp and reads it again, so the expected failure belongs to
// that column.
TEST_P(A2AEscrowRow, ColumnConversions) {
  const EscrowRowCase& c = GetParam();
  set("a2a_escrows", c.column, c.sql_value);
  EXPECT_EQ(escrow_error(), c.error);
}

// The index in a message is the position of the column in the reader's query, so reordering that
// query changes these texts. Decimal failures report index 0 and name the field in the text
// instead. A real number is refused for the integer `amount` but loads for `amount_decimal`. In
// '[] x' the stray character is the fourth, hence column 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, A2AEscrowRow,
    ::testing::Values(
        EscrowRowCase{"status_unknown", "status", "'pending'",
                      "Conversion error from type Text at index: 1, Matching variant not found"},
        EscrowRowCase{"conditions_spaced_empty", "release_conditions", "'  [] '", "<ok>"},
        EscrowRowCase{"conditions_object", "release_conditions", "'{}'",
                      "Conversion error from type Text at index: 10, invalid type: map, expected a sequence at line 1 "
                      "column 0"},
        EscrowRowCase{"conditions_trailing", "release_conditions", "'[] x'",
                      "Conversion error from type Text at index: 10, trailing characters at line 1 column 4"},
        EscrowRowCase{"metadata_null_text", "metadata", "'null'", "<ok>"},
        EscrowRowCase{"metadata_broken", "metadata", "'{'",
                      "Conversion error from type Text at index: 17, EOF while parsing an object at line 1 column 1"},
        EscrowRowCase{"amount_real", "amount", "12.5", "Invalid column type Real at index: 6, name: amount"},
        EscrowRowCase{"amount_decimal_number", "amount_decimal", "12.5", "<ok>"},
        EscrowRowCase{"amount_decimal_bad", "amount_decimal", "'abc'",
                      "Conversion error from type Text at index: 0, Invalid decimal for a2a_escrow.amount_decimal: "
                      "'abc' - Invalid decimal: unknown character"}),
    [](const auto& info) { return std::string(info.param.name); });

// Breaks two columns at once to fix which failure is reported. It then repairs them and looks at a
// metadata column that holds the text null.
TEST_F(A2ARows, StatusFailureComesBeforeOthers) {
  set("a2a_escrows", "amount_decimal", "'abc'");
  set("a2a_escrows", "status", "'pending'");
  EXPECT_EQ(escrow_error(), "Conversion error from type Text at index: 1, Matching variant not found");
  set("a2a_escrows", "status", "'active'");
  set("a2a_escrows", "metadata", "'null'");
  set("a2a_escrows", "amount_decimal", "'1'");
  auto loaded = load();
  ASSERT_TRUE(loaded.ok());
  // The stored text 'null' gives metadata that is present and holds a JSON null. An SQL NULL gives
  // no metadata, as EscrowLoadsInItsScopeOnly shows, and so does a null member in the JSON form.
  ASSERT_TRUE(loaded.value()->metadata.has_value());
  EXPECT_TRUE(loaded.value()->metadata->is_null());
}

// Loads a valid dispute, then breaks one column after another. Each is repaired before the next is
// broken, so that every message can be traced to a single fault.
TEST_F(A2ARows, DisputeLoadsAndReadsItsColumns) {
  insert_dispute("dsp-1", "Filed");
  set("a2a_disputes", "resolution_type", "'SPLIT'");
  set("a2a_disputes", "buyer_amount_decimal", "'2.50'");
  auto loaded = load_dispute();
  ASSERT_TRUE(loaded.ok()) << loaded.error().render();
  ASSERT_TRUE(loaded.value().has_value());
  const A2ADispute& d = *loaded.value();
  EXPECT_EQ(d.status, A2ADisputeStatus::Filed);
  EXPECT_EQ(d.resolution_type, A2AResolutionType::Split);
  EXPECT_TRUE(d.buyer_amount->identical(dec("2.50")));
  // Only the buyer's share was stored; the seller's column was left NULL and must read as absent,
  // not as zero.
  EXPECT_FALSE(d.seller_amount.has_value());
  EXPECT_TRUE(d.amount.identical(dec("12.50")));
  auto other_store = load_dispute("store-b");
  ASSERT_TRUE(other_store.ok());
  EXPECT_FALSE(other_store.value().has_value());

  set("a2a_disputes", "resolution_type", "'partial'");
  EXPECT_EQ(dispute_error(), "Conversion error from type Text at index: 12, Matching variant not found");
  set("a2a_disputes", "resolution_type", "NULL");
  set("a2a_disputes", "status", "'open'");
  EXPECT_EQ(dispute_error(), "Conversion error from type Text at index: 3, Matching variant not found");
  set("a2a_disputes", "status", "'filed'");
  set("a2a_disputes", "amount_decimal", "'abc'");
  EXPECT_EQ(dispute_error(),
            "Conversion error from type Text at index: 0, Invalid decimal for a2a_dispute.amount_decimal: 'abc' - "
            "Invalid decimal: unknown character");
  set("a2a_disputes", "amount_decimal", "'1'");
  set("a2a_disputes", "review_deadline", "'soon'");
  // The deadline accepts two notations, and the message names both. Like a bad decimal, a bad
  // instant reports index 0 and is identified by its field name.
  EXPECT_EQ(dispute_error(),
            "Conversion error from type Text at index: 0, Invalid datetime for a2a_dispute.review_deadline: 'soon' - "
            "expected RFC3339 or SQLite datetime");
}

// The limit is held by the database schema and not by a reader, so the test goes through raw SQL.
TEST_F(A2ARows, OneOpenDisputePerEscrow) {
  insert_dispute("dsp-1", "escalated");
  // Copies the one existing dispute under a new id, with the status filed. An escalated dispute on
  // the same escrow is enough to refuse it. The SELECT has no filter and relies on there being a
  // single row in the table.
  EXPECT_NE(raw_->exec("INSERT INTO a2a_disputes (id, tenant_id, store_id, status, escrow_id, claimant_address, "
                       "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, "
                       "review_deadline, created_at, updated_at) SELECT 'dsp-2', tenant_id, store_id, 'filed', "
                       "escrow_id, claimant_address, respondent_address, reason, category, amount_decimal, asset, "
                       "evidence_deadline, review_deadline, created_at, updated_at FROM a2a_disputes"),
            SQLITE_OK);
  set("a2a_disputes", "status", "'resolved'");
  // The same statement succeeds once the first dispute is resolved, which shows that its open
  // status caused the refusal and not some other column.
  EXPECT_EQ(raw_->exec("INSERT INTO a2a_disputes (id, tenant_id, store_id, status, escrow_id, claimant_address, "
                       "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, "
                       "review_deadline, created_at, updated_at) SELECT 'dsp-2', tenant_id, store_id, 'filed', "
                       "escrow_id, claimant_address, respondent_address, reason, category, amount_decimal, asset, "
                       "evidence_deadline, review_deadline, created_at, updated_at FROM a2a_disputes"),
            SQLITE_OK);
}

}  // namespace
}  // namespace kestrune::a2a
