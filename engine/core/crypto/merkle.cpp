// Merkle root construction: one level buffer of P entries, each higher level
// built into a buffer of half the size, one reused incremental SHA-256 for all
// node hashes.
#include "engine/core/crypto/merkle.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/core/crypto/sha.hpp"

namespace kestrune::crypto {

const Digest& merkle_pad_leaf() {
  // Function-local static initialisation is the once-only guard: a thread
  // that arrives during the first computation waits for it.
  static const Digest pad = sha256(std::string_view(kPadLeafTag));
  return pad;
}

Digest compute_merkle_root(std::span<const Digest> leaves) {
  const std::size_t n = leaves.size();
  if (n == 0) return merkle_pad_leaf();
  if (n == 1) return leaves[0];

  std::size_t width = 1;
  while (width < n) width <<= 1;

  std::vector<Digest> level(width, merkle_pad_leaf());
  std::copy(leaves.begin(), leaves.end(), level.begin());

  Sha256 hasher;
  const std::string_view node_tag(kNodeTag);
  while (width > 1) {
    std::vector<Digest> parent(width / 2);
    for (std::size_t i = 0; i < parent.size(); ++i) {
      hasher.update(node_tag);
      hasher.update(level[2 * i]);
      hasher.update(level[2 * i + 1]);
      parent[i] = hasher.finish();
    }
    level = std::move(parent);
    width /= 2;
  }
  return level[0];
}

}  // namespace kestrune::crypto
