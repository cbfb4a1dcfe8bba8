// SHA-2, HMAC, hex and randomness wrappers: known answers, the incremental
// hasher against the one-shot, every Wycheproof HMAC-SHA-256 case, and the
// hex decoder's error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/crypto/sha.hpp"
#include "tests/engine/crypto/wycheproof_files.hpp"

namespace kestrune::crypto {
namespace {

using testing::load_wycheproof;
using testing::unhex;

// Compares the hash, HMAC, hex and random helpers with published answers, with each other and with
// the Wycheproof file. bytes_of views a string as bytes without copying, which lets the same input
// go through the text and the byte overloads.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Sha2Test, KnownAnswers) {
  struct Case {
    std::string input;
    const char* sha256;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    // The text overload, the byte overload and the hex shortcut must agree, the empty input
    // included.
    EXPECT_EQ(to_hex(sha256(c.input)), c.sha256) << c.input;
    EXPECT_EQ(to_hex(sha256(bytes_of(c.input))), c.sha256) << c.input;
    EXPECT_EQ(sha256_hex(c.input), c.sha256) << c.input;
  }
  // The temporary string behind the view lives until the end of this statement, long enough for
  // the hash.
  EXPECT_EQ(to_hex(sha512(bytes_of("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Sha2Test, IncrementalMatchesOneShotAtEverySplitAndResetsAfterFinish) {
  std::string message;
  for (int i = 0; i < 300; ++i) message.push_back(static_cast<char>('a' + i % 26));
  const auto expected = sha256(message);
  Sha256 hasher;
  // SHA-256 works on 64-byte blocks, so 63, 64 and 65 fall on either side of a block edge, while 0
  // and 300 make one of the two updates empty. One hasher serves all splits, so from the second
  // round on the digest is right only if finish has reset it.
  for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                            std::size_t{65}, std::size_t{299}, std::size_t{300}}) {
    hasher.update(std::string_view(message).substr(0, split));
    hasher.update(bytes_of(message.substr(split)));
    EXPECT_EQ(hasher.finish(), expected) << "split at " << split;
  }
  // A moved hasher carries its state along.
  hasher.update(std::string_view("ab"));
  Sha256 moved(std::move(hasher));
  moved.update(std::string_view("c"));
  // The digest of "abc": "ab" went in before the move and "c" after it.
  EXPECT_EQ(to_hex(moved.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HmacSha256Test, WycheproofVectorsComeOutAsLabelled) {
  const auto doc = load_wycheproof("hmac_sha256_test.json");
  ASSERT_FALSE(doc.is_null());
  std::size_t checked = 0;
  for (const auto& group : doc["testGroups"]) {
    // tagSize counts bits, so 128 means a tag of 16 bytes.
    const std::size_t tag_bytes = group["tagSize"].get<std::size_t>() / 8;
    for (const auto& test : group["tests"]) {
      const auto key = unhex(test["key"]);
      const auto msg = unhex(test["msg"]);
      const auto tag = unhex(test["tag"]);
      const auto mac = hmac_sha256(key, msg);
      // Keeps the comparison below from reading past the end of mac.
      ASSERT_LE(tag_bytes, mac.size());
      // A shortened tag is compared with the leading bytes of the full MAC; a tag of another
      // length than the group's never matches.
      const bool matches =
          tag.size() == tag_bytes && std::equal(tag.begin(), tag.end(), mac.begin());
      EXPECT_EQ(matches, test["result"] == "valid")
          << "tcId " << test["tcId"] << ": " << test["comment"];
      ++checked;
    }
  }
  // Shows that no case in the file was passed over.
  EXPECT_EQ(checked, doc["numberOfTests"].get<std::size_t>());
}

TEST(HexTest, EncodesLowerCaseAndDecodesEitherCase) {
  // 0x00 and 0x0f show that each byte keeps its leading zero.
  const std::vector<uint8_t> bytes = {0x00, 0x0f, 0xab, 0xff};
  EXPECT_EQ(to_hex(bytes), "000fabff");
  EXPECT_EQ(to_hex({}), "");
  const auto upper = from_hex("000FABff");
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(*upper, bytes);
  const auto empty = from_hex("");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(HexTest, RejectsMalformedTextWithTheDecoderMessage) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Positions count bytes from zero, and the first bad one is reported: "zz" fails at 0, not 1.
  // The two-byte character in the last row has an even length, so it gets as far as the character
  // check.
  const Case cases[] = {
      {"abc", "Odd number of digits"},
      {"0g0", "Odd number of digits"},  // length is judged before characters
      {"0g", "Invalid character 'g' at position 1"},
      {"0x00", "Invalid character 'x' at position 1"},
      {"zz", "Invalid character 'z' at position 0"},
      {"00 1", "Invalid character ' ' at position 2"},
      {"\xc3\xa9", "Invalid character '\xc3\x83' at position 0"},  // byte 0xC3 shown as U+00C3
  };
  for (const auto& c : cases) {
    const auto r = from_hex(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(RandomBytesTest, FillsTheBufferWithFreshBytes) {
  std::array<uint8_t, 32> a{};
  std::array<uint8_t, 32> b{};
  ASSERT_TRUE(random_bytes(a).ok());
  ASSERT_TRUE(random_bytes(b).ok());
  // Two independent draws of 32 bytes are equal with a chance of 1 in 2^256.
  EXPECT_NE(a, b);
  // The arrays start zeroed, so a call that wrote nothing would show here.
  EXPECT_NE(a, (std::array<uint8_t, 32>{}));
  // An empty buffer is a success, not an error.
  EXPECT_TRUE(random_bytes({}).ok());
}

}  // namespace
}  // namespace kestrune::crypto
