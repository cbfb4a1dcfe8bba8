// SHAKE over OpenSSL and the re-squeezing output stream that the ML-DSA
// samplers read from: known answers, and a stream that starts far too short
// must still yield exactly the bytes of one long squeeze.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/crypto/shake.hpp"

namespace kestrune::crypto::detail {
namespace {

TEST(ShakeTest, KnownAnswersForTheEmptyMessage) {
  struct Case {
    ShakeKind kind;
    const char* first32;
  };
  const Case cases[] = {
      {ShakeKind::k128, "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26"},
      {ShakeKind::k256, "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f"},
  };
  for (const auto& c : cases) {
    Shake shake(c.kind);
    std::vector<uint8_t> out(32);
    shake.squeeze(out);
    EXPECT_EQ(to_hex(out), c.first32);
    // The context is reusable: a second message starts from scratch.
    shake.absorb({});
    shake.squeeze(out);
    EXPECT_EQ(to_hex(out), c.first32);
  }
}

TEST(ShakeTest, StreamThatOutgrowsItsFirstSqueezeContinuesSeamlessly) {
  const std::vector<uint8_t> seed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                     23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 0, 5};
  for (ShakeKind kind : {ShakeKind::k128, ShakeKind::k256}) {
    Shake shake(kind);
    constexpr std::size_t kTotal = 3 * XofStream::kInlineBytes + 7;
    std::vector<uint8_t> expected(kTotal);
    shake.absorb(seed);
    shake.squeeze(expected);

    for (std::size_t first : {std::size_t{1}, std::size_t{3}, XofStream::kInlineBytes}) {
      XofStream stream(shake, seed, first);
      std::vector<uint8_t> got;
      // Mixed read sizes so reads straddle every refill boundary.
      for (std::size_t i = 0; got.size() < kTotal; ++i) {
        const std::size_t n = std::min<std::size_t>(1 + i % 3, kTotal - got.size());
        const uint8_t* p = stream.take(n);
        got.insert(got.end(), p, p + n);
      }
      EXPECT_EQ(got, expected) << "first squeeze " << first;
    }
  }
}

}  // namespace
}  // namespace kestrune::crypto::detail
