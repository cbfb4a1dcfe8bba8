// ML-DSA-65 verification: every Wycheproof case (any message length, with
// and without context) as labelled, the length and tampering cases of the
// 32-byte check, the internal failure texts, and the hybrid combinations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/crypto/ml_dsa65.hpp"
#include "engine/core/crypto/signatures.hpp"
#include "tests/engine/crypto/ed25519_signer.hpp"
#include "tests/engine/crypto/wycheproof_files.hpp"

namespace kestrune::crypto {
namespace {

using testing::load_wycheproof;
using testing::unhex;

using Bytes = std::vector<uint8_t>;

// Runs ML-DSA-65 verification through two entry points: verify_ml_dsa65_internal, which takes a
// context and reports an error text, and verify_ml_dsa65_signature, which takes a 32-byte message
// and answers true or false. vector_case fetches single cases by tcId, and most tests copy a valid
// one and change its length, a byte or its context. failure_of turns a result into one string, so
// success and the three texts here compare alike. The hybrid test pairs the same vector with an
// Ed25519 signature over its message.
constexpr char kBadKey[] = "Invalid ML-DSA-65 public key";
constexpr char kBadSig[] = "Invalid ML-DSA-65 signature";
constexpr char kFailed[] = "ML-DSA-65 verification failed";

// One case taken from the vector file.
struct VectorCase {
  Bytes public_key;
  Bytes message;
  Bytes context;
  Bytes signature;
  // Tells a case without a ctx member from one whose ctx is present but empty; both leave context
  // empty.
  bool has_context = false;
};

// The first case with the given tcId.
VectorCase vector_case(int tc_id) {
  // Static, so the file is parsed on the first call and reused by later ones.
  static const nlohmann::json doc = load_wycheproof("mldsa_65_verify_test.json");
  for (const auto& group : doc["testGroups"]) {
    for (const auto& test : group["tests"]) {
      if (test["tcId"] == tc_id) {
        // The public key belongs to the group and is shared by its tests; message and signature
        // belong to the single test.
        VectorCase c{unhex(group["publicKey"]), unhex(test["msg"]), {}, unhex(test["sig"])};
        if (test.contains("ctx")) {
          c.context = unhex(test["ctx"]);
          c.has_context = true;
        }
        return c;
      }
    }
  }
  // ASSERT macros need a function returning void, so the failure is only recorded and the caller
  // goes on with an empty case.
  ADD_FAILURE() << "no tcId " << tc_id;
  return {};
}

// A valid signature over a 32-byte message with the empty context, for the
// caller-facing check. tcId 21 is such a case.
VectorCase valid_32_byte_case() {
  VectorCase c = vector_case(21);
  // msg32 relies on this length.
  EXPECT_EQ(c.message.size(), 32u);
  EXPECT_FALSE(c.has_context);
  return c;
}

// A view, not a copy: m must hold at least 32 bytes and outlive the span.
std::span<const uint8_t, 32> msg32(const Bytes& m) { return std::span<const uint8_t, 32>(m.data(), 32); }

std::string failure_of(const VectorCase& c) {
  const auto r = verify_ml_dsa65_internal(c.public_key, c.message, c.context, c.signature);
  return r.ok() ? "ok" : r.error();
}

TEST(MlDsa65Test, WycheproofVectorsComeOutAsLabelled) {
  const auto doc = load_wycheproof("mldsa_65_verify_test.json");
  // Stops here when loading failed, before the null document is indexed.
  ASSERT_FALSE(doc.is_null());
  std::size_t checked = 0;
  std::size_t valid_32_byte_empty_context = 0;
  for (const auto& group : doc["testGroups"]) {
    const Bytes pk = unhex(group["publicKey"]);
    for (const auto& test : group["tests"]) {
      const Bytes msg = unhex(test["msg"]);
      const Bytes sig = unhex(test["sig"]);
      const Bytes ctx = test.contains("ctx") ? unhex(test["ctx"]) : Bytes{};
      // Any label other than "valid" counts as a case that must be rejected.
      const bool expected = test["result"] == "valid";
      const auto r = verify_ml_dsa65_internal(pk, msg, ctx, sig);
      EXPECT_EQ(r.ok(), expected) << "tcId " << test["tcId"] << ": " << test["comment"]
                                  << (r.ok() ? "" : " -> " + r.error());
      // Where the case fits the caller-facing form, that form must agree.
      if (msg.size() == 32 && ctx.empty()) {
        EXPECT_EQ(verify_ml_dsa65_signature(msg32(msg), sig, pk), expected) << "tcId " << test["tcId"];
        if (expected) ++valid_32_byte_empty_context;
      }
      ++checked;
    }
  }
  // Compares with the total the file states, so a loop that skipped cases cannot pass unnoticed.
  EXPECT_EQ(checked, doc["numberOfTests"].get<std::size_t>());
  // Guards against the caller-facing form having been tried on rejected cases alone.
  EXPECT_GT(valid_32_byte_empty_context, 0u);
}

TEST(MlDsa65Test, WrongLengthsFailWithoutFurtherWork) {
  const VectorCase good = valid_32_byte_case();
  // The untouched case must pass first, or the failures below would prove nothing about length.
  ASSERT_TRUE(verify_ml_dsa65_signature(msg32(good.message), good.signature, good.public_key));
  struct Case {
    int key_delta;
    int sig_delta;
    const char* error;
  };
  // A valid key has 1952 bytes and a signature 3309, so the last two rows test an empty key and an
  // empty signature, the others one byte too few or too many.
  const Case cases[] = {
      {-1, 0, kBadKey}, {+1, 0, kBadKey}, {0, -1, kBadSig}, {0, +1, kBadSig}, {-1952, 0, kBadKey}, {0, -3309, kBadSig},
  };
  for (const auto& c : cases) {
    VectorCase v = good;
    // A negative delta wraps in the unsigned sum and still lands right: 1952 + (-1) gives 1951.
    // Growing appends a zero byte.
    v.public_key.resize(v.public_key.size() + c.key_delta);
    v.signature.resize(v.signature.size() + c.sig_delta);
    EXPECT_FALSE(verify_ml_dsa65_signature(msg32(v.message), v.signature, v.public_key))
        << v.public_key.size() << "/" << v.signature.size();
    EXPECT_EQ(failure_of(v), c.error) << v.public_key.size() << "/" << v.signature.size();
  }
}

TEST(MlDsa65Test, TamperingAnywhereFails) {
  const VectorCase good = valid_32_byte_case();
  // Offsets: c~ (0..47), z (48..3247), hint positions (3248..3302), row ends
  // (3303..3308); and the message and public key.
  const std::size_t sig_offsets[] = {0, 47, 48, 1000, 3247, 3248, 3302, 3303, 3308};
  for (std::size_t off : sig_offsets) {
    // A fresh copy each round, so exactly one bit differs from the valid case.
    VectorCase v = good;
    v.signature[off] ^= 0x01;
    EXPECT_FALSE(verify_ml_dsa65_signature(msg32(v.message), v.signature, v.public_key)) << "sig byte " << off;
  }
  // Both ends of the 32-byte seed and of the packed vector that follows it.
  const std::size_t key_offsets[] = {0, 31, 32, 1951};
  for (std::size_t off : key_offsets) {
    VectorCase v = good;
    v.public_key[off] ^= 0x01;
    EXPECT_FALSE(verify_ml_dsa65_signature(msg32(v.message), v.signature, v.public_key)) << "key byte " << off;
  }
  for (std::size_t off : {std::size_t{0}, std::size_t{31}}) {
    VectorCase v = good;
    v.message[off] ^= 0x80;
    EXPECT_FALSE(verify_ml_dsa65_signature(msg32(v.message), v.signature, v.public_key)) << "msg byte " << off;
  }
}

TEST(MlDsa65Test, InternalFailureTexts) {
  EXPECT_EQ(failure_of(valid_32_byte_case()), "ok");
  // A malformed hint encoding is reported as an invalid signature, whereas one that decodes but
  // does not verify gets the general failure text.
  EXPECT_EQ(failure_of(vector_case(16)), kBadSig);  // hints in reverse order
  EXPECT_EQ(failure_of(vector_case(18)), kBadSig);  // non-zero padding in hints
  EXPECT_EQ(failure_of(vector_case(8)), kFailed);   // bit flip in c~
  // The bound on z is strict: a value exactly on it is already rejected, with the general text.
  EXPECT_EQ(failure_of(vector_case(138)), kFailed); // z exactly at gamma1 - beta
  // One byte over the 255 that a context may have.
  EXPECT_EQ(failure_of(vector_case(5)), kFailed);   // 256-byte context
}

TEST(MlDsa65Test, ContextStringIsBoundIntoTheSignature) {
  const VectorCase with_context = vector_case(3);  // signed with a 7-byte context
  ASSERT_TRUE(with_context.has_context);
  ASSERT_EQ(with_context.context.size(), 7u);
  EXPECT_EQ(failure_of(with_context), "ok");
  // Only the context changes; key, message and signature stay those of the passing case.
  VectorCase empty = with_context;
  empty.context.clear();
  EXPECT_EQ(failure_of(empty), kFailed);
  VectorCase altered = with_context;
  altered.context.back() ^= 1;
  EXPECT_EQ(failure_of(altered), kFailed);

  // And the other way round: signed with the empty context, checked with one.
  VectorCase plain = valid_32_byte_case();
  // A single zero byte is not the empty context, because the context's length is signed too: 1
  // here against 0.
  plain.context = {0x00};
  EXPECT_EQ(failure_of(plain), kFailed);
}

TEST(HybridSignatureTest, BothPartsMustPass) {
  const VectorCase ml = valid_32_byte_case();
  std::array<uint8_t, 32> message;
  // Fits the array because valid_32_byte_case delivers 32 bytes. Both schemes must sign this same
  // message, as the hybrid check takes only one.
  std::copy(ml.message.begin(), ml.message.end(), message.begin());
  const testing::Ed25519Signed ed = testing::ed25519_sign(0x17, message);

  auto ed_sig = ed.signature;
  auto bad_ed_sig = ed.signature;
  // Byte 40 lies in the second half of the Ed25519 signature; byte 10 of the other one lies in c~.
  bad_ed_sig[40] ^= 1;
  Bytes bad_ml_sig = ml.signature;
  bad_ml_sig[10] ^= 1;
  const Bytes short_ml_key(ml.public_key.begin(), ml.public_key.end() - 1);

  // The rows hold references, so each variant has to be a named local that outlives the table.
  struct Case {
    const char* name;
    const std::array<uint8_t, 64>& ed_signature;
    const Bytes& ml_signature;
    const Bytes& ml_key;
    bool expected;
  };
  // The four combinations of good and bad parts, then a key of the wrong length beside two good
  // signatures. Only the first row may pass.
  const Case cases[] = {
      {"both valid", ed_sig, ml.signature, ml.public_key, true},
      {"Ed25519 part invalid", bad_ed_sig, ml.signature, ml.public_key, false},
      {"ML-DSA-65 part invalid", ed_sig, bad_ml_sig, ml.public_key, false},
      {"both invalid", bad_ed_sig, bad_ml_sig, ml.public_key, false},
      {"ML-DSA-65 key of 1951 bytes", ed_sig, ml.signature, short_ml_key, false},
  };
  for (const auto& c : cases) {
    const HybridSignature sig{c.ed_signature, c.ml_signature};
    const HybridPublicKey key{ed.public_key, c.ml_key};
    EXPECT_EQ(verify_hybrid_signature(message, sig, key), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kestrune::crypto
