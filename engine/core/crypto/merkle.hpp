// Merkle roots over lists of 32-byte leaves, as the event-sync protocol
// computes them: the leaves are padded to a power of two with a fixed pad leaf
// and every inner node is SHA-256 over a node tag and its two children. Leaves
// enter the tree unhashed.
#pragma once

#include <span>

#include "engine/core/crypto/digest.hpp"

namespace kestrune::crypto {

inline constexpr char kPadLeafTag[] = "ZEL_PAD_LEAF_V1";  // 15 bytes, hashed as they stand
inline constexpr char kNodeTag[] = "ZEL_NODE_V1";         // 11 bytes

// SHA-256 of the pad-leaf tag; computed on first use under a once-only guard
// and kept for the life of the process.
const Digest& merkle_pad_leaf();

// Root of the leaves in the caller's order: the pad leaf for none, the leaf
// itself for one, otherwise the tree over the leaves padded with pad leaves to
// the next power of two. Cannot fail.
Digest compute_merkle_root(std::span<const Digest> leaves);

}  // namespace kestrune::crypto
