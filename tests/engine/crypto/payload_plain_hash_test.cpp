// The payload-plain hash of JSON values: independent of member order and
// layout of the text read, salted variants, and the failure for a value that
// cannot be canonicalised.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/core/crypto/payload_plain_hash.hpp"
#include "engine/core/crypto/sha.hpp"
#include "engine/core/json.hpp"

namespace kestrune::crypto {
namespace {

// Parses JSON text with read, hashes the value with compute_payload_plain_hash and compares
// digests, so parsing, canonical form and tag are tested together. When parsing fails, read
// records it and returns a default value, and the calling test runs on.
json::Value read(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(v).value() : json::Value();
}

TEST(ComputePayloadPlainHashTest, HashesTheCanonicalFormBehindTheTag) {
  // Canonical form sorts the members and writes 1.0 as 1, which yields {"a":1,"b":[true,null]}.
  const auto value = read(R"({"b":[true,null],"a":1.0})");
  const auto digest = compute_payload_plain_hash(value, nullptr);
  ASSERT_TRUE(digest.ok());
  // SHA-256("ZEL_PAYLOAD_PLAIN_V1" || {"a":1,"b":[true,null]}), computed outside the engine.
  EXPECT_EQ(to_hex(*digest), "ccbfce0cbdfae7feb96e347f7b49eeef96a8033bb7113ff3b03a32a92bdb5580");

  PayloadSalt salt;
  for (uint8_t i = 0; i < salt.size(); ++i) salt[i] = i;
  const auto salted = compute_payload_plain_hash(value, &salt);
  ASSERT_TRUE(salted.ok());
  EXPECT_EQ(to_hex(*salted), "97b8358ad8a36e98141738a0617a91ea23e6c3d01734a8e4ae0a1b274bc72d71");
}

TEST(ComputePayloadPlainHashTest, MemberOrderAndBlanksDoNotMatterButValuesDo) {
  // a and b differ in member order, in the outer and the nested object, and in blanks; c matches b
  // except that its array is reversed.
  const auto a = compute_payload_plain_hash(read(R"({"b":2,"a":{"y":[1,2],"x":"s"}})"), nullptr);
  const auto b = compute_payload_plain_hash(read("{ \"a\" : {\"x\" : \"s\", \"y\":[1, 2]},\n \"b\" : 2 }"), nullptr);
  const auto c = compute_payload_plain_hash(read(R"({"a":{"x":"s","y":[2,1]},"b":2})"), nullptr);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);  // array order is data
}

TEST(ComputePayloadPlainHashTest, NonFiniteNumberFailsWithSerialization) {
  // Built by hand, since JSON text has no way to write infinity.
  json::Object members;
  members.push_back(json::Member{"amount", json::Value::from_f64(std::numeric_limits<double>::infinity()), {}});
  const json::Value value{std::move(members)};
  const auto digest = compute_payload_plain_hash(value, nullptr);
  ASSERT_FALSE(digest.ok());
  EXPECT_EQ(digest.error().kind(), CryptoError::Kind::Serialization);
  // The literal is split after \xA7 because a hex escape takes in every hex digit that follows, so
  // the 3 would become part of it.
  EXPECT_EQ(digest.error().message(),
            "Serialization error: non-finite number inf cannot be canonicalized (RFC 8785 \xC2\xA7" "3.2.2.3)");
}

}  // namespace
}  // namespace kestrune::crypto
