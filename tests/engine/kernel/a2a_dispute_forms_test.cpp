// The replay readers of the dispute commands' receipts: a resolution and an
// evidence record in object and array form, the texts a damaged stored
// result fails with, the optional decimals of an array form, and the ids a
// request hash gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/json_write.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/kernel/commands/a2a_dispute_forms.hpp"

namespace kestrune::kernel {
namespace {

using json::DecodeSource;
using json::Decoder;

// Parses a literal with no check of its own: value() is called straight on the result, so both
// one-line helpers are only for texts known to be valid.
Instant at(std::string_view text) { return Instant::parse_rfc3339(text).value(); }
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }
// Unlike the two helpers above, a bad text here records a test failure and yields a null value, so
// the caller goes on and its later comparisons fail as well.
json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? v.value() : json::Value();
}

// Builds a resolved dispute and its escrow that agree with each other: 100.00 is split into 40 for
// the buyer and 60.0 for the seller, and each record names the other by id. The decimals have
// different numbers of places and the times have no fraction, milliseconds or microseconds, so a
// reader that rounds or reformats any of them breaks the equality checks.
A2ADisputeResolution sample() {
  A2ADisputeResolution r;
  a2a::A2ADispute& d = r.dispute;
  d.id = "dsp_0123456789abcdef0123456789abcdef";
  d.tenant_id = "t1";
  d.store_id = "s1";
  d.status = a2a::A2ADisputeStatus::Resolved;
  d.escrow_id = "esc-1";
  d.claimant_address = "0xbuyer";
  d.respondent_address = "0xseller";
  d.reason = "late";
  d.category = "delivery";
  d.amount = dec("100.00");
  d.asset = "USDC";
  d.resolution_type = a2a::A2AResolutionType::Split;
  d.buyer_amount = dec("40");
  d.seller_amount = dec("60.0");
  d.resolved_by = "arbiter-1";
  d.evidence_deadline = at("2026-03-05T10:00:00Z");
  d.review_deadline = at("2026-03-10T10:00:00.120Z");
  d.created_at = at("2026-03-01T10:00:00Z");
  d.updated_at = at("2026-03-02T10:00:00.000001Z");
  d.resolved_at = d.updated_at;
  a2a::A2AEscrow& e = r.escrow;
  e.id = "esc-1";
  e.tenant_id = "t1";
  e.store_id = "s1";
  e.status = a2a::A2AEscrowStatus::Resolved;
  e.buyer_address = "0xbuyer";
  e.seller_address = "0xseller";
  // The escrow holds its amount twice, as a plain number and as a decimal; the two must describe
  // the same sum.
  e.amount = 100;
  e.amount_decimal = dec("100.00");
  e.asset = "USDC";
  e.network = "base";
  // Copied from the dispute, not typed again, so the link between the two records holds if the
  // sample id changes.
  e.dispute_id = d.id;
  e.released_at = d.updated_at;
  e.expires_at = at("2026-04-01T00:00:00Z");
  e.created_at = at("2026-03-01T09:00:00Z");
  e.updated_at = d.updated_at;
  return r;
}

// The values are given by position, so their order must follow the struct's members. The nullopt
// is the description, which the evidence test expects to be written as null.
a2a::A2ADisputeEvidence sample_evidence() {
  return a2a::A2ADisputeEvidence{"evd_0123456789abcdef0123456789abcdef", "t1", "s1", "dsp_1", "0xbuyer", "tracking",
                                 "Carrier record", std::nullopt, "no scan", "sha256:00", at("2026-03-02T10:00:00Z")};
}

// The result reader's output, or its failure text.
std::string replay(const ResultReader& reader, const json::Value& v) {
  // Success and failure both become one string, so a test can compare either outcome with a single
  // EXPECT_EQ. Keys are sorted, which makes the text independent of the order in which members
  // were added.
  auto r = reader(Decoder(DecodeSource::Value), v);
  return r.ok() ? json::to_compact_sorted(r.value()) : "error: " + r.error().message();
}

// Builds the two-element array form. The order of the arguments matters, because an array carries
// no field names: the reader takes the dispute first and the escrow second.
json::Value array_of(const json::Value& first, const json::Value& second) {
  json::Value out = json::Value::array();
  out.push_back(first);
  out.push_back(second);
  return out;
}

// Reads one resolution back from three shapes (object, array, object with an unknown member) and
// expects the same text from each, so a stored result replays alike whichever form it was kept in.
TEST(A2ADisputeResolutionReader, ObjectAndArrayFormsReadBackToTheSameResult) {
  const A2ADisputeResolution r = sample();
  const json::Value object = a2a_dispute_resolution_json(r);
  const std::string text = json::to_compact_sorted(object);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // text starts with this prefix.
  EXPECT_EQ(text.rfind(R"({"dispute":{"amount":"100.00","asset":"USDC","buyer_amount":"40",)", 0), 0u) << text;
  // The trailing zero must survive: 60.0 is written as "60.0", not as "60", since decimals keep
  // their scale in the text.
  EXPECT_NE(text.find(R"("seller_amount":"60.0")"), std::string::npos);
  EXPECT_EQ(replay(a2a_dispute_resolution_result_reader(), object), text);
  A2ADisputeResolution back;
  // The typed reader is checked as well as the replay text, because comparing structs also covers
  // a field that the JSON writer might leave out.
  ASSERT_TRUE(read_a2a_dispute_resolution(Decoder(DecodeSource::Value), object, back).ok());
  EXPECT_EQ(back, r);

  // find gives a pointer to the member, which is dereferenced unchecked; both members were just
  // written by the JSON function.
  const json::Value array = array_of(*object.find("dispute"), *object.find("escrow"));
  EXPECT_EQ(replay(a2a_dispute_resolution_result_reader(), array), text);
  json::Value with_extra = object;
  with_extra.add("note", "ignored");
  EXPECT_EQ(replay(a2a_dispute_resolution_result_reader(), with_extra), text);
}

// Each damaged value breaks one thing: the element count, a missing member, the outer type, an
// inner type, or the order. The messages are compared whole, so a change in the reader's wording
// fails here.
TEST(A2ADisputeResolutionReader, DamagedResultsFailWithTheReaderText) {
  const json::Value object = a2a_dispute_resolution_json(sample());
  const json::Value& dispute = *object.find("dispute");
  const json::Value& escrow = *object.find("escrow");
  json::Value one = json::Value::array();
  one.push_back(dispute);
  json::Value three = array_of(dispute, escrow);
  // The third element is null, and it still counts: a surplus element is refused for being there,
  // whatever it holds.
  three.push_back(json::Value());
  json::Value no_escrow = json::Value::object();
  no_escrow.add("dispute", dispute);
  json::Value null_dispute = object;
  // set replaces the member that is already there, so the object still has both keys and the
  // failure concerns the type of the dispute, not its absence.
  null_dispute.set("dispute", json::Value());
  // Both elements are objects, and both records have an id, tenant_id, store_id and status, so the
  // mix-up comes to light only at a field that an escrow does not have.
  json::Value swapped = array_of(escrow, dispute);

  const auto& reader = a2a_dispute_resolution_result_reader();
  // Too few and too many elements give different texts: a short array names the struct and the
  // count it needs, a long one says only that fewer were expected.
  EXPECT_EQ(replay(reader, one), "error: invalid length 1, expected struct A2ADisputeResolution with 2 elements");
  EXPECT_EQ(replay(reader, three), "error: invalid length 3, expected fewer elements in array");
  EXPECT_EQ(replay(reader, no_escrow), "error: missing field `escrow`");
  EXPECT_EQ(replay(reader, json::Value("resolved")),
            "error: invalid type: string \"resolved\", expected struct A2ADisputeResolution");
  EXPECT_EQ(replay(reader, json::Value::from_u64(5)), "error: invalid type: integer `5`, expected struct "
                                                       "A2ADisputeResolution");
  EXPECT_EQ(replay(reader, null_dispute), "error: invalid type: null, expected struct A2ADispute");
  // An escrow where the dispute belongs: its first dispute field it lacks.
  EXPECT_EQ(replay(reader, swapped), "error: missing field `escrow_id`");
}

// Checks the array form of a single evidence record, where position alone decides which field a
// value belongs to, and then the ways in which it can be damaged.
TEST(A2ADisputeEvidenceReplay, ArrayFormTakesElevenElementsWithNullsForOptionalOnes) {
  const json::Value object = a2a::a2a_dispute_evidence_json(sample_evidence());
  const std::string text = json::to_compact_sorted(object);
  EXPECT_EQ(text,
            R"({"content":"no scan","content_hash":"sha256:00","created_at":"2026-03-02T10:00:00Z",)"
            R"("description":null,"dispute_id":"dsp_1","evidence_type":"tracking",)"
            R"("id":"evd_0123456789abcdef0123456789abcdef","store_id":"s1","submitted_by":"0xbuyer",)"
            R"("tenant_id":"t1","title":"Carrier record"})");
  json::Value array = json::Value::array();
  // This list is the positional order the reader expects, not the alphabetical order of the sorted
  // text above. The null description is pushed too; leaving it out would shift each later field by
  // one place.
  for (const char* key : {"id", "tenant_id", "store_id", "dispute_id", "submitted_by", "evidence_type", "title",
                          "description", "content", "content_hash", "created_at"})
    array.push_back(*object.find(key));
  const auto& reader = a2a_dispute_evidence_result_reader();
  EXPECT_EQ(replay(reader, array), text);
  // A stored null is no failure for this reader: it is handed back as null, whereas the resolution
  // reader is only shown refusing a null inside its record.
  EXPECT_EQ(replay(reader, json::Value()), "null");

  json::Value longer = array;
  longer.push_back("extra");
  EXPECT_EQ(replay(reader, longer), "error: invalid length 12, expected fewer elements in array");
  json::Value shorter = array;
  // Drops created_at, the last of the eleven elements, which leaves 10.
  shorter.as_array().pop_back();
  EXPECT_EQ(replay(reader, shorter), "error: invalid length 10, expected struct A2ADisputeEvidence with 11 elements");
  json::Value bad_time = array;
  // Index 10 is created_at. The length is right, so reading gets as far as the time and fails with
  // the time parser's own text, which names no field.
  bad_time.as_array()[10] = json::Value("yesterday");
  EXPECT_EQ(replay(reader, bad_time), "error: input contains invalid characters");
  json::Value no_hash = json::Value::object();
  // Copies each member but one, so content_hash is truly absent and not null.
  for (const json::Member& m : object.as_object())
    if (m.key != "content_hash") no_hash.add(m.key, m.value);
  EXPECT_EQ(replay(reader, no_hash), "error: missing field `content_hash`");
  EXPECT_EQ(replay(reader, parsed("true")), "error: invalid type: boolean `true`, expected struct A2ADisputeEvidence");
}

// The result holds two nested optionals: the outer one is empty when the array has no element
// left, the inner one is empty when the element is null. The leading null therefore gives "none"
// and does not end the loop.
TEST(JsonSeqNextOptionalDecimal, TakesElementsInTurnAndSaysWhenNoneIsLeft) {
  const json::Value array = parsed(R"([null, "12.50", 1.5, "1.5e2", 7])");
  const Decoder dec(DecodeSource::Value);
  std::size_t next = 0;
  std::vector<std::string> seen;
  for (;;) {
    auto r = json::json_seq_next_optional_decimal(dec, array.as_array(), &next);
    ASSERT_TRUE(r.ok()) << r.error().message();
    if (!r.value()) break;
    seen.push_back(*r.value() ? (*r.value())->to_string() : "none");
  }
  // The string "12.50" keeps its two places, the number 1.5 and the integer 7 are taken as they
  // are, and the exponent form "1.5e2" is written out as 150.
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "12.50", "1.5", "150", "7"}));
  // Five elements move the cursor from 0 to 5; the sixth call, which finds nothing, leaves it at
  // the array's length.
  EXPECT_EQ(next, 5u);
}

// The cursor moves past an element even when it is refused. Otherwise the three calls would all
// report the boolean, and not the boolean, the string and the map in turn.
TEST(JsonSeqNextOptionalDecimal, RefusesWhatIsNoDecimal) {
  const Decoder dec(DecodeSource::Value);
  const json::Value array = parsed(R"([true, "abc", {}])");
  std::size_t next = 0;
  std::vector<std::string> errors;
  for (int i = 0; i < 3; ++i) {
    auto r = json::json_seq_next_optional_decimal(dec, array.as_array(), &next);
    ASSERT_FALSE(r.ok());
    errors.push_back(r.error().message());
  }
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number",
                        "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number",
                        "invalid type: map, expected a Decimal type representing a fixed-point number"}));
}

// The hash has 64 digits, of which the ids keep the first half. With the four-character prefix
// that makes 4 + 32 = 36 characters. Both ids come from the hash alone, so the same request gives
// the same id again.
TEST(A2ADerivedIds, PrefixAndTheFirst32HexDigitsOfTheRequestHash) {
  const std::string hash = "0123456789abcdef0123456789abcdefffffffffffffffffffffffffffffffff";
  EXPECT_EQ(a2a_dispute_id(hash), "dsp_0123456789abcdef0123456789abcdef");
  EXPECT_EQ(a2a_evidence_id(hash), "evd_0123456789abcdef0123456789abcdef");
  EXPECT_EQ(a2a_dispute_id(hash).size(), 36u);
}

}  // namespace
}  // namespace kestrune::kernel
