// WishlistRepository: storage of wishlists and their items, with its SQLite
// implementation. Lists come with their items, loaded for a whole page with
// at most kWishlistItemChunk ids per query.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/customers/wishlists/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::customers {

// Wishlist ids per item query of a list page.
inline constexpr std::size_t kWishlistItemChunk = 500;

class WishlistRepository {
 public:
  virtual ~WishlistRepository() = default;

  // One write unit: insert and read back (no items).
  virtual Result<Wishlist, CommerceError> create(CreateWishlist input) const = 0;
  virtual Result<std::optional<Wishlist>, CommerceError> get(const Uuid& id) const = 0;
  // Present fields and updated_at; NotFound for an unknown id.
  virtual Result<Wishlist, CommerceError> update(const Uuid& id, UpdateWishlist changes) const = 0;
  // Newest first, each with its items; 500 rows by default, at most 1000.
  virtual Result<std::vector<Wishlist>, CommerceError> list(WishlistFilter filter) const = 0;
  // The list and its items together in one transaction; unknown ids succeed.
  virtual Status<CommerceError> delete_wishlist(const Uuid& id) const = 0;
  // NotFound for an unknown list; Conflict when the product is already on it
  // (whatever the variant). Moves the list's updated_at to the item's added_at.
  virtual Result<WishlistItem, CommerceError> add_item(const Uuid& wishlist_id,
                                                       AddWishlistItem input) const = 0;
  // Removes the product (any variant) and moves updated_at; unknown ids succeed.
  virtual Status<CommerceError> remove_item(const Uuid& wishlist_id,
                                            const Uuid& product_id) const = 0;
};

class SqliteWishlistRepository final : public WishlistRepository {
 public:
  explicit SqliteWishlistRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Wishlist, CommerceError> create(CreateWishlist input) const override;
  Result<std::optional<Wishlist>, CommerceError> get(const Uuid& id) const override;
  Result<Wishlist, CommerceError> update(const Uuid& id, UpdateWishlist changes) const override;
  Result<std::vector<Wishlist>, CommerceError> list(WishlistFilter filter) const override;
  Status<CommerceError> delete_wishlist(const Uuid& id) const override;
  Result<WishlistItem, CommerceError> add_item(const Uuid& wishlist_id,
                                               AddWishlistItem input) const override;
  Status<CommerceError> remove_item(const Uuid& wishlist_id, const Uuid& product_id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::customers
