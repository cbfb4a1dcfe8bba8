// Wishlists: named lists of products kept for one customer, each product
// once per list with an optional variant, note, quantity and priority.
// Customer, product and variant ids are stored as given, never looked up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::customers {

inline constexpr std::uint32_t kDefaultWishlistItemQuantity = 1;

struct WishlistItem {
  Uuid product_id;
  std::optional<std::string> variant_id;  // free text, not necessarily a UUID
  Instant added_at;
  std::optional<std::string> note;
  std::uint32_t quantity = kDefaultWishlistItemQuantity;
  std::optional<std::int32_t> priority;
  bool operator==(const WishlistItem&) const = default;
};

struct Wishlist {
  Uuid id;
  Uuid customer_id;
  std::string name;
  bool is_public = false;
  std::vector<WishlistItem> items;  // oldest first
  Instant created_at;
  Instant updated_at;
  bool operator==(const Wishlist&) const = default;
};

struct CreateWishlist {
  Uuid customer_id;
  std::string name;
  bool is_public = false;
};

struct UpdateWishlist {
  std::optional<std::string> name;
  std::optional<bool> is_public;
};

struct WishlistFilter {
  std::optional<Uuid> customer_id;
  std::optional<bool> is_public;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct AddWishlistItem {
  Uuid product_id;
  std::optional<std::string> variant_id;
  std::optional<std::string> note;
  std::optional<std::uint32_t> quantity;  // absent: 1
  std::optional<std::int32_t> priority;
};

}  // namespace kestrune::customers
