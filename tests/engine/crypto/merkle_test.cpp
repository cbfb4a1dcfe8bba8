// Merkle roots and the payload-plain hash: the tree shapes for 0 to 8
// leaves, ordering, padding, and the tag/salt layout of the payload hash,
// against digests computed independently.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/crypto/merkle.hpp"
#include "engine/core/crypto/payload_plain_hash.hpp"
#include "engine/core/crypto/sha.hpp"

namespace kestrune::crypto {
namespace {

// Checks Merkle roots and the payload hash against digests pinned as hex and against trees rebuilt
// by hand. leaf makes digests of one repeated byte, node hashes a tagged pair from a single
// buffer, and the tests nest node calls into the tree they expect, with merkle_pad_leaf in the
// empty slots. The payload test feeds bytes that are already canonical, so only the layout of tag,
// salt and text is at stake.
Digest leaf(uint8_t fill) {
  Digest d;
  d.fill(fill);
  return d;
}

// node(x, y) written out as one buffer, independent of the incremental path.
Digest node(const Digest& left, const Digest& right) {
  // The 11-byte tag and two 32-byte digests make 75 bytes; the size check below catches a change
  // to either length.
  std::string buf = "ZEL_NODE_V1";
  buf.append(reinterpret_cast<const char*>(left.data()), left.size());
  buf.append(reinterpret_cast<const char*>(right.data()), right.size());
  EXPECT_EQ(buf.size(), 75u);
  return sha256(buf);
}

TEST(MerkleTest, PadLeafIsTheTagDigestAndStableAcrossThreads) {
  EXPECT_EQ(to_hex(merkle_pad_leaf()), "148001b01b1173c25131b64d4a1c1e2f426804620670619a789eea38718df755");
  EXPECT_EQ(merkle_pad_leaf(), sha256(std::string_view("ZEL_PAD_LEAF_V1")));
  // Sized before the threads start, so each thread writes its own slot without a lock and the
  // storage never moves.
  std::vector<const Digest*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // i is captured by value, because the loop goes on changing it while the thread runs.
    threads.emplace_back([&seen, i] { seen[i] = &merkle_pad_leaf(); });
  }
  for (auto& t : threads) t.join();
  // Addresses are compared, not digests: a copy per thread would hold the right bytes and still
  // fail here.
  for (const Digest* p : seen) EXPECT_EQ(p, &merkle_pad_leaf());
}

TEST(MerkleTest, RootsOfSmallTrees) {
  const Digest a = leaf(1), b = leaf(2), c = leaf(3), d = leaf(4), e = leaf(5);
  const Digest& pad = merkle_pad_leaf();
  struct Case {
    std::vector<Digest> leaves;
    Digest expected;
    const char* expected_hex;  // computed outside the engine; empty when not pinned
  };
  // Leaves are padded up to the next power of two: three become four, five become eight. No leaves
  // at all give the pad leaf itself, and one leaf is its own root.
  const Case cases[] = {
      {{}, pad, "148001b01b1173c25131b64d4a1c1e2f426804620670619a789eea38718df755"},
      {{a}, a, ""},
      {{a, b}, node(a, b), "47700cf146babd4e073c0b8b11320a1667724cfbf49956cd8bf6136f1e488102"},
      {{a, b, c}, node(node(a, b), node(c, pad)),
       "aa982e26d04e2489f1dbce202cd19e1cf9dbf2337b8552febd89aa18c59cb294"},
      {{a, b, c, d}, node(node(a, b), node(c, d)), ""},
      {{a, b, c, d, e}, node(node(node(a, b), node(c, d)), node(node(e, pad), node(pad, pad))),
       "52f10b7c1876e258d46ef09b4ef487883e508b8a9482d70594a25f907c4c13ba"},
  };
  for (const auto& tc : cases) {
    const Digest root = compute_merkle_root(tc.leaves);
    EXPECT_EQ(root, tc.expected) << tc.leaves.size() << " leaves";
    // An empty string starts with its terminator, so rows without a pinned digest skip this check.
    if (*tc.expected_hex) EXPECT_EQ(to_hex(root), tc.expected_hex) << tc.leaves.size() << " leaves";
  }
}

TEST(MerkleTest, SingleLeafIsReturnedUnhashedAndOrderMatters) {
  const Digest a = leaf(0xaa), b = leaf(0xbb);
  EXPECT_EQ(compute_merkle_root(std::vector<Digest>{a}), a);
  const Digest ab = compute_merkle_root(std::vector<Digest>{a, b});
  const Digest ba = compute_merkle_root(std::vector<Digest>{b, a});
  EXPECT_NE(ab, ba);
  // Padding is not the same as an explicit trailing pad leaf in a different
  // position: [a, b, c] equals [a, b, c, pad] but not [a, b, pad, c].
  const Digest c = leaf(0xcc);
  const Digest& pad = merkle_pad_leaf();
  // Padding puts the pad leaf in slot four, so both calls hash node(c, pad) on the right; with pad
  // in slot three that half becomes node(pad, c).
  EXPECT_EQ(compute_merkle_root(std::vector<Digest>{a, b, c}),
            compute_merkle_root(std::vector<Digest>{a, b, c, pad}));
  EXPECT_NE(compute_merkle_root(std::vector<Digest>{a, b, c}),
            compute_merkle_root(std::vector<Digest>{a, b, pad, c}));
}

TEST(MerkleTest, EightLeavesNeedNoPaddingNineLeavesPadToSixteen) {
  std::vector<Digest> leaves;
  for (uint8_t i = 0; i < 9; ++i) leaves.push_back(leaf(i));
  const std::vector<Digest> eight(leaves.begin(), leaves.begin() + 8);
  // Reference fold that halves the level until one digest is left, 16 to 8 to 4 to 2 to 1. The
  // length must be a power of two, since level[i + 1] would run past the end of an odd level.
  auto level_up = [](std::vector<Digest> level) {
    while (level.size() > 1) {
      std::vector<Digest> next;
      for (std::size_t i = 0; i < level.size(); i += 2) next.push_back(node(level[i], level[i + 1]));
      level = std::move(next);
    }
    return level[0];
  };
  EXPECT_EQ(compute_merkle_root(eight), level_up(eight));
  std::vector<Digest> sixteen = leaves;
  // Keeps the nine leaves and fills slots 9 to 15 with the pad leaf.
  sixteen.resize(16, merkle_pad_leaf());
  EXPECT_EQ(compute_merkle_root(leaves), level_up(sixteen));
}

TEST(PayloadPlainHashTest, TagSaltAndCanonicalBytesInOrder) {
  const std::string canonical = R"({"a":1,"b":[true,null]})";
  EXPECT_EQ(to_hex(payload_plain_hash_of_canonical(canonical, nullptr)),
            "ccbfce0cbdfae7feb96e347f7b49eeef96a8033bb7113ff3b03a32a92bdb5580");
  PayloadSalt salt;
  // A different value at each position, so a reversed or shifted salt would change the digest.
  for (uint8_t i = 0; i < salt.size(); ++i) salt[i] = i;
  EXPECT_EQ(to_hex(payload_plain_hash_of_canonical(canonical, &salt)),
            "97b8358ad8a36e98141738a0617a91ea23e6c3d01734a8e4ae0a1b274bc72d71");
  PayloadSalt other = salt;
  // One flipped bit in byte 15 must reach the hash.
  other[15] ^= 1;
  EXPECT_NE(payload_plain_hash_of_canonical(canonical, &salt),
            payload_plain_hash_of_canonical(canonical, &other));
  // Even without a salt the tag goes in front, so the result differs from a bare SHA-256 of the
  // text.
  EXPECT_NE(payload_plain_hash_of_canonical(canonical, nullptr),
            sha256(std::string_view(canonical)));
}

}  // namespace
}  // namespace kestrune::crypto
