// Strict Ed25519 verification: every Wycheproof case as labelled, the
// tampering cases (bit flips, S + L, a key that is no point), and the
// small-order forgery that the strict encoding checks exist to stop.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/crypto/signatures.hpp"
#include "tests/engine/crypto/ed25519_signer.hpp"
#include "tests/engine/crypto/wycheproof_files.hpp"

namespace kestrune::crypto {
namespace {

using testing::load_wycheproof;
using testing::unhex;

using Bytes32 = std::array<uint8_t, 32>;
using Bytes64 = std::array<uint8_t, 64>;

// The group order L, little-endian.
constexpr Bytes32 kGroupOrder = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                 0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// A wrong length fails the test but does not stop it, so the copy is bounded by the shorter size
// and any missing bytes stay zero.
Bytes32 bytes32(const std::string& hex) {
  const auto v = unhex(hex);
  Bytes32 out{};
  EXPECT_EQ(v.size(), out.size()) << hex;
  std::copy_n(v.begin(), std::min(v.size(), out.size()), out.begin());
  return out;
}

using Signed = testing::Ed25519Signed;

// Seed and message are fixed, so each call yields the same signature and a failing bit number can
// be reproduced.
Signed sample() { return testing::ed25519_sign(0x42, sha256(std::string_view("kestrune commitment"))); }

bool verify(const Signed& s) { return verify_ed25519_signature(s.message, s.signature, s.public_key); }

// OpenSSL's verifier on its own, to show a forged case is really accepted
// without the strict encoding checks.
bool openssl_alone_accepts(const Bytes32& pk, const Bytes32& msg, const Bytes64& sig) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pk.data(), pk.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // A key OpenSSL will not load counts as a rejection, because the null check ends the chain
  // before the verifier is set up.
  return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), msg.data(), msg.size()) == 1;
}

TEST(Ed25519Test, WycheproofVectorsComeOutAsLabelled) {
  const auto doc = load_wycheproof("ed25519_test.json");
  ASSERT_FALSE(doc.is_null());
  std::size_t checked = 0;
  for (const auto& group : doc["testGroups"]) {
    // The cases of a group share one public key, so it is decoded once per group.
    const auto pk = unhex(group["publicKey"]["pk"]);
    for (const auto& test : group["tests"]) {
      const std::string result = test["result"];
      // The file has no "acceptable" cases; should one appear it must be
      // rejected, the strict reading.
      const bool expected = result == "valid";
      // Goes through the form that takes byte ranges of any length, since vectors may carry
      // messages and signatures that would not fit the fixed-size arrays.
      EXPECT_EQ(verify_ed25519_internal(pk, unhex(test["msg"]), unhex(test["sig"])), expected)
          << "tcId " << test["tcId"] << " (" << result << "): " << test["comment"];
      ++checked;
    }
  }
  // Guards against a loop that passes because it visited too little: the number of cases run must
  // match the count the file declares.
  EXPECT_EQ(checked, doc["numberOfTests"].get<std::size_t>());
}

TEST(Ed25519Test, ValidSignatureAndEverySingleBitFlipInMessageRAndS) {
  const Signed good = sample();
  // Without this, a verifier that rejected everything would pass all the loops below.
  ASSERT_TRUE(verify(good));
  for (std::size_t bit = 0; bit < 256; ++bit) {
    Signed m = good;
    m.message[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(verify(m)) << "message bit " << bit;
  }
  // Bits 0 to 255 lie in R and 256 to 511 in S. Bit 300, for example, is byte 37 with mask 1 << 4,
  // hence in S.
  for (std::size_t bit = 0; bit < 512; ++bit) {
    Signed s = good;
    s.signature[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(verify(s)) << "signature bit " << bit;
  }
  Signed other_key = good;
  // A well-formed key of a different signer over the same message: nothing is malformed, so only
  // the signature equation can reject it.
  other_key.public_key = testing::ed25519_sign(0x43, good.message).public_key;
  EXPECT_FALSE(verify(other_key));
}

TEST(Ed25519Test, RejectsSPlusGroupOrder) {
  Signed s = sample();
  // Adds L to S, the second half of the signature, byte by byte from the least significant end. A
  // byte sum of 0x1f0 stores 0xf0 and carries 1 into the next byte.
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = s.signature[32 + i] + kGroupOrder[i] + carry;
    s.signature[32 + i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  // S is below L and L is just above 2^252, so the sum fits in 32 bytes. A carry left over would
  // mean the stored value is no longer S + L.
  ASSERT_EQ(carry, 0u);
  // The base point has order L, so S + L satisfies the same curve equation as S. Only a check that
  // S is below L tells them apart; without it, anyone could turn one valid signature into a
  // second.
  EXPECT_FALSE(verify(s));
}

TEST(Ed25519Test, RejectsAKeyThatIsNoCurvePoint) {
  Signed s = sample();
  // The encoding is little-endian, which is why the 2 stands in the first byte.
  s.public_key = bytes32("0200000000000000000000000000000000000000000000000000000000000000");  // y = 2
  EXPECT_FALSE(verify(s));
}

TEST(Ed25519Test, RejectsTheSmallOrderKeyForgery) {
  // A = identity, R = identity, S = 0: [S]B - [k]A = identity = R for every
  // message, so a plain cofactorless verifier accepts it.
  const Bytes32 identity = bytes32("0100000000000000000000000000000000000000000000000000000000000000");
  // The text is arbitrary: the message only affects the factor k, and any multiple of the identity
  // is still the identity.
  const Bytes32 msg = sha256(std::string_view("pay 1000 to anyone"));
  Bytes64 sig{};
  // Fills the R half only; S stays zero from the initialisation above.
  std::copy(identity.begin(), identity.end(), sig.begin());
  // Establishes the premise. If OpenSSL itself refused the signature, the rejection below would
  // prove nothing about the strict checks.
  ASSERT_TRUE(openssl_alone_accepts(identity, msg, sig));
  EXPECT_FALSE(verify_ed25519_signature(msg, sig, identity));
}

TEST(Ed25519Test, StrictEncodingRejectsSmallOrderAndNonCanonicalPoints) {
  struct Case {
    const char* hex;
    bool strict;
  };
  const Case cases[] = {
      // the eight small-order points, canonical
      {"0100000000000000000000000000000000000000000000000000000000000000", false},
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
      {"0000000000000000000000000000000000000000000000000000000000000000", false},
      {"0000000000000000000000000000000000000000000000000000000000000080", false},
      {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", false},
      {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa", false},
      {"26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05", false},
      {"26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85", false},
      // x = 0 with the sign bit set
      {"0100000000000000000000000000000000000000000000000000000000000080", false},
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
      // y >= p: y = p (0), p + 1 (1), 2^255 - 1, with either sign
      {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
      {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
      // y = p - 2 and ordinary keys are fine
      {"ebffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true},
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", true},
  };
  // Points are 32 little-endian bytes with the sign of x in the top bit of the last one, so
  // entries that differ only there share a y. The accepted rows matter as much as the refused
  // ones, since a check that refused everything would otherwise pass.
  for (const auto& c : cases) {
    EXPECT_EQ(is_strict_ed25519_point_encoding(bytes32(c.hex)), c.strict) << c.hex;
  }
}

TEST(Ed25519Test, InternalFormRejectsWrongLengths) {
  const Signed good = sample();
  // Shows that the key, message and signature are good at their proper lengths, so each rejection
  // below comes from the length alone.
  ASSERT_TRUE(verify_ed25519_internal(good.public_key, good.message, good.signature));
  // The first 64 bytes are the valid signature and one zero byte follows. Code that read just the
  // part it needed would accept it.
  const std::vector<uint8_t> long_sig = [&] {
    std::vector<uint8_t> v(good.signature.begin(), good.signature.end());
    v.push_back(0);
    return v;
  }();
  EXPECT_FALSE(verify_ed25519_internal(good.public_key, good.message, long_sig));
  EXPECT_FALSE(verify_ed25519_internal(good.public_key, good.message,
                                       std::span<const uint8_t>(good.signature).first(63)));
  // The key is one byte short; it must be turned down by its size before 32 bytes are read from
  // it.
  EXPECT_FALSE(verify_ed25519_internal(std::span<const uint8_t>(good.public_key).first(31), good.message,
                                       good.signature));
}

}  // namespace
}  // namespace kestrune::crypto
