// The RFC 8785 writer: number forms, key order by UTF-16 code units, string
// escapes, nested sorting, the non-finite failure; and the CryptoError texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/canonical_json.hpp"
#include "engine/core/crypto_error.hpp"
#include "engine/core/json.hpp"

namespace kestrune::json {
namespace {

// A failure is recorded and gives an empty string, so the caller's comparison normally fails as
// well and the test goes on.
std::string canonical(const Value& v) {
  auto r = jcs_canonical_bytes(v);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? *r : std::string();
}

// The text passes through the project's own parser first, so results here depend on how it reads
// numbers and repeated keys as well as on the writer.
std::string canonical_text(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.ok()) << v.error().message();
  return v.ok() ? canonical(*v) : std::string();
}

// Copying the bytes gives the exact bit pattern without breaking the aliasing rules, and so avoids
// any rounding of a decimal literal.
double from_bits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The output is the shortest digit string that reads back as the same double. Plain notation is
// used from 1e-6 up to but not including 1e21, and an exponent outside that range: 1e20 is written
// out in full while 1e21 becomes "1e+21". Negative zero loses its sign. The literal
// 9007199254740993.0 is already rounded to ...992 when compiled, as a double has 53 significant
// bits.
TEST(CanonicalJson, NumbersInTheEcmaScriptForm) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {100.0, "100"},
      {0.1, "0.1"},
      {-1.5, "-1.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {123e-20, "1.23e-18"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {333333333.3333333, "333333333.3333333"},
      {9007199254740993.0, "9007199254740992"},
      // The number samples of RFC 8785, by their IEEE 754 bit patterns.
      {from_bits(0x0000000000000001), "5e-324"},
      {from_bits(0x8000000000000001), "-5e-324"},
      {from_bits(0xffefffffffffffff), "-1.7976931348623157e+308"},
      {from_bits(0x4340000000000000), "9007199254740992"},
      {from_bits(0xc340000000000000), "-9007199254740992"},
      {from_bits(0x4430000000000000), "295147905179352830000"},
      {from_bits(0x44b52d02c7e14af5), "9.999999999999997e+22"},
      {from_bits(0x44b52d02c7e14af6), "1e+23"},
      {from_bits(0x44b52d02c7e14af7), "1.0000000000000001e+23"},
      {from_bits(0x444b1ae4d6e2ef4e), "999999999999999700000"},
      {from_bits(0x444b1ae4d6e2ef4f), "999999999999999900000"},
      {from_bits(0x444b1ae4d6e2ef50), "1e+21"},
      {from_bits(0x3eb0c6f7a0b5ed8c), "9.999999999999997e-7"},
      {from_bits(0x3eb0c6f7a0b5ed8d), "0.000001"},
      {from_bits(0x41b3de4355555553), "333333333.3333332"},
      {from_bits(0x41b3de4355555554), "333333333.33333325"},
      {from_bits(0x41b3de4355555555), "333333333.3333333"},
      {from_bits(0x41b3de4355555556), "333333333.3333334"},
      {from_bits(0x41b3de4355555557), "333333333.33333343"},
      {from_bits(0xbecbf647612f3696), "-0.0000033333333333333333"},
      {from_bits(0x43143ff3c1cb0959), "1424953923781206.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(canonical(Value::from_f64(c.d)), c.text);
  }
}

TEST(CanonicalJson, IntegersAreWrittenAsDoubles) {
  // The largest value, 18446744073709551615, becomes the double 2^64. Its shortest digits are
  // 18446744073709552, padded with zeros to full length.
  EXPECT_EQ(canonical(Value::from_u64(std::numeric_limits<std::uint64_t>::max())), "18446744073709552000");
  EXPECT_EQ(canonical(Value::from_i64(std::numeric_limits<std::int64_t>::min())), "-9223372036854776000");
  // Above 2^53 neighbouring integers can share one canonical text, so such values cannot be told
  // apart by their canonical bytes.
  EXPECT_EQ(canonical(Value::from_u64(9007199254740993u)), "9007199254740992");
  EXPECT_EQ(canonical_text("[-0, -0.0, 0.0, 1.0, 100, 0.1, 1E2]"), "[0,0,0,1,100,0.1,100]");
}

// The bad number sits in an array inside an object, so the error has to travel up through both
// levels. In the expected texts the literal is split after \xa7, because a hex escape would
// otherwise take in the 3 that follows.
TEST(CanonicalJson, NonFiniteNumbersFail) {
  struct Case {
    double d;
    const char* message;
  } cases[] = {
      {std::numeric_limits<double>::infinity(),
       "Serialization error: non-finite number inf cannot be canonicalized (RFC 8785 \xc2\xa7" "3.2.2.3)"},
      {-std::numeric_limits<double>::infinity(),
       "Serialization error: non-finite number -inf cannot be canonicalized (RFC 8785 \xc2\xa7" "3.2.2.3)"},
      {std::nan(""),
       "Serialization error: non-finite number NaN cannot be canonicalized (RFC 8785 \xc2\xa7" "3.2.2.3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Value v = Value::object();
    v.add("a", Value(Array{Value::from_u64(1), Value::from_f64(c.d)}));
    auto r = jcs_canonical_bytes(v);
    ASSERT_FALSE(r.ok());
    // The writer reports this failure as Serialization. NonFiniteNumber is a separate kind with a
    // different text, so code that tests for it will not match here.
    EXPECT_EQ(r.error().kind(), CryptoError::Kind::Serialization);
    EXPECT_EQ(r.error().message(), c.message);
    std::string buffer = "keep:";
    EXPECT_FALSE(write_canonical_json(v, buffer).ok());
    // Only the prefix is checked, so a caller must not use what follows it after a failure.
    EXPECT_EQ(buffer.rfind("keep:", 0), 0u);  // the writer only appends
  }
}

TEST(CanonicalJson, KeysSortByUtf16CodeUnits) {
  // Capital letters come first because B is 0x42 and a is 0x61. The next line adds that the empty
  // key leads and that a key comes before any longer key it begins.
  EXPECT_EQ(canonical_text(R"({"b":1,"a":2,"B":3})"), R"({"B":3,"a":2,"b":1})");
  EXPECT_EQ(canonical_text(R"({"ab":1,"a":2,"":3})"), R"({"":3,"a":2,"ab":1})");
  // The key-sorting sample of RFC 8785: by code units, U+1F600 (D83D DE00)
  // sorts between U+20AC and U+FB33.
  EXPECT_EQ(canonical_text(R"({"\u20ac":"Euro Sign","\r":"Carriage Return","\ufb33":"Hebrew Letter Dalet With Dagesh",)"
                           R"("1":"One","\ud83d\ude00":"Emoji: Grinning Face","\u0080":"Control","\u00f6":"Latin Small Letter O With Diaeresis"})"),
            "{\"\\r\":\"Carriage Return\",\"1\":\"One\",\"\xc2\x80\":\"Control\","
            "\"\xc3\xb6\":\"Latin Small Letter O With Diaeresis\",\"\xe2\x82\xac\":\"Euro Sign\","
            "\"\xf0\x9f\x98\x80\":\"Emoji: Grinning Face\",\"\xef\xac\xb3\":\"Hebrew Letter Dalet With Dagesh\"}");

  // Comparing UTF-8 bytes would give a different order: U+1F600 starts with F0 and U+FB33 with EF,
  // so the emoji would come last. In UTF-16 its first unit is D83D, which is below FB33, so it
  // comes first.
  struct Pair {
    const char* a;
    const char* b;
    bool less;
  } pairs[] = {
      {"a", "b", true},           {"b", "a", false},          {"a", "ab", true},
      {"ab", "a", false},         {"a", "a", false},          {"", "a", true},
      {"\xe2\x82\xac", "\xf0\x9f\x98\x80", true},              // U+20AC < U+1F600
      {"\xf0\x9f\x98\x80", "\xef\xac\xb3", true},              // U+1F600 < U+FB33
      {"\xef\xac\xb3", "\xf0\x9f\x98\x80", false},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x81", true},          // same high surrogate
      {"\xf0\x90\x80\x80", "\xf0\x9f\x98\x80", true},          // U+10000 < U+1F600
      {"x\xed\x9f\xbf", "x\xf0\x90\x80\x80", true},            // U+D7FF < U+10000
      {"B", "a", true},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::string(p.a) + " vs " + p.b);
    // Equal keys must give false, and a reversed pair must not also give true, since sorting needs
    // a strict order.
    EXPECT_EQ(utf16_key_less(p.a, p.b), p.less);
  }
}

TEST(CanonicalJson, StringEscapes) {
  std::string out;
  // The zero byte is added as a string of its own, because building a string from a literal stops
  // at the first zero.
  write_canonical_json_string(out, std::string("\x07 \x7f / \b\t\n\f\r \" \\ ") + std::string(1, '\0') +
                                       "\x1f \xe2\x80\xa8\xe2\x80\xa9 \xc3\xa9");
  // Escaped are the quote, the backslash and control characters below 0x20, with short forms where
  // JSON has them and lower-case hex otherwise. The slash, 0x7f, U+2028, U+2029 and é pass through
  // as raw bytes.
  EXPECT_EQ(out, "\"\\u0007 \x7f / \\b\\t\\n\\f\\r \\\" \\\\ \\u0000\\u001f \xe2\x80\xa8\xe2\x80\xa9 \xc3\xa9\"");
}

TEST(CanonicalJson, NestedObjectsSortOnTheirOwnLevelAndArraysKeepOrder) {
  EXPECT_EQ(canonical_text(R"({"a": [1, {"c": true, "b": null}], "": "x"})"),
            R"({"":"x","a":[1,{"b":null,"c":true}]})");
  // Sorting reaches objects inside arrays inside objects, while the array elements 3, object, {}
  // stay in their places.
  EXPECT_EQ(canonical_text(R"([3, {"z": {"y": [{"b": 1, "a": 2}]}, "x": []}, {}])"),
            R"([3,{"x":[],"z":{"y":[{"a":2,"b":1}]}},{}])");
  EXPECT_EQ(canonical_text(" { \"b\" : 1 , \"a\" : [ 1.0 , -0 ] } "), R"({"a":[1,0],"b":1})");
}

TEST(CanonicalJson, RepeatedKeyKeepsItsLastValue) {
  // The second "a" replaces the number 1 with an object, and the keys of that object are sorted in
  // turn.
  EXPECT_EQ(canonical_text(R"({"a": 1, "b": 0, "a": {"y": 2, "x": 1}})"), R"({"a":{"x":1,"y":2},"b":0})");
}

TEST(CanonicalJson, WriterAppendsToTheCallersBuffer) {
  std::string out = "prefix|";
  // A default-built Value is written as null.
  ASSERT_TRUE(write_canonical_json(Value(Array{Value(true), Value(false), Value(), Value("s")}), out).ok());
  EXPECT_EQ(out, "prefix|[true,false,null,\"s\"]");
}

}  // namespace
}  // namespace kestrune::json

namespace kestrune {
namespace {

// These texts are compared in full, so any change of wording fails here. The recipient case uses
// the largest 32-bit unsigned number to show that it is not printed as a negative one.
TEST(CryptoErrorText, EveryVariantHasItsText) {
  struct Case {
    CryptoError error;
    CryptoError::Kind kind;
    const char* text;
  } cases[] = {
      {CryptoError::non_finite_number(), CryptoError::Kind::NonFiniteNumber, "JCS does not support Infinity or NaN"},
      {CryptoError::unsupported_type(), CryptoError::Kind::UnsupportedType, "Cannot canonicalize type"},
      {CryptoError::invalid_uuid("zz"), CryptoError::Kind::InvalidUuid, "Invalid UUID: zz"},
      {CryptoError::invalid_hex("0g"), CryptoError::Kind::InvalidHex, "Invalid hex: 0g"},
      {CryptoError::invalid_salt_length(), CryptoError::Kind::InvalidSaltLength, "Salt must be 16 bytes"},
      {CryptoError::no_recipients(), CryptoError::Kind::NoRecipients, "At least one recipient required"},
      {CryptoError::recipient_not_found(4294967295u), CryptoError::Kind::RecipientNotFound,
       "Recipient 4294967295 not found"},
      {CryptoError::payload_hash_mismatch(), CryptoError::Kind::PayloadHashMismatch, "Payload hash mismatch"},
      {CryptoError::signature_verification("bad"), CryptoError::Kind::SignatureVerification,
       "Signature verification failed: bad"},
      {CryptoError::encryption("e"), CryptoError::Kind::Encryption, "Encryption error: e"},
      {CryptoError::decryption("d"), CryptoError::Kind::Decryption, "Decryption error: d"},
      {CryptoError::key_wrapping("k"), CryptoError::Kind::KeyWrapping, "Key wrapping error: k"},
      {CryptoError::serialization("s"), CryptoError::Kind::Serialization, "Serialization error: s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.text);
  }
  // This pins the numeric value of the kind, so renumbering that moves Serialization away from 12
  // is caught even when all the texts still match.
  EXPECT_EQ(static_cast<int>(CryptoError::Kind::Serialization), 12);
}

}  // namespace
}  // namespace kestrune
