// CartRepository: every cart operation, each one write unit (or one read) on
// the pool. Content changes recompute the totals in the same unit; changes
// are refused once a cart has left the open statuses. Carts publish no
// events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/carts/model.hpp"
#include "engine/domains/shipping/zone_rates.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::carts {

class CartRepository {
 public:
  explicit CartRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Cart, CommerceError> create(CreateCart input) const;
  Result<std::optional<Cart>, CommerceError> get(const Uuid& id) const;
  // Newest first, lines included.
  Result<std::vector<Cart>, CommerceError> list(const CartFilter& filter) const;
  Result<std::int64_t, CommerceError> count(const CartFilter& filter) const;
  // The customer's newest open cart, or none.
  Result<std::optional<Cart>, CommerceError> find_open_for_customer(const Uuid& customer_id) const;

  // A line with the SKU, variant and unit price of an existing line adds to
  // its quantity. A line naming a variant or product needs it to exist, the
  // variant active and the product not archived.
  Result<Cart, CommerceError> add_item(const Uuid& cart_id, AddCartItem item) const;
  // Quantity 0 removes the line.
  Result<Cart, CommerceError> update_item_quantity(const Uuid& cart_id, const Uuid& item_id,
                                                   std::int32_t quantity) const;
  Result<Cart, CommerceError> remove_item(const Uuid& cart_id, const Uuid& item_id) const;
  Result<Cart, CommerceError> clear_items(const Uuid& cart_id) const;

  Result<Cart, CommerceError> set_customer(const Uuid& cart_id, const Uuid& customer_id) const;
  Result<Cart, CommerceError> set_email(const Uuid& cart_id, const std::string& email) const;
  Result<Cart, CommerceError> set_shipping_address(const Uuid& cart_id, CartAddress address) const;
  // Also turns billing-same-as-shipping off.
  Result<Cart, CommerceError> set_billing_address(const Uuid& cart_id, CartAddress address) const;
  // On drops a separate billing address.
  Result<Cart, CommerceError> set_billing_same_as_shipping(const Uuid& cart_id, bool same) const;
  Result<Cart, CommerceError> set_shipping(const Uuid& cart_id, std::string method,
                                           std::optional<std::string> carrier, Decimal amount) const;
  // The zone rates for the cart's shipping address, weight and total, in its
  // currency; ValidationError when the cart has no shipping address.
  Result<std::vector<shipping::ZoneShippingRate>, CommerceError> shipping_rates(const Uuid& cart_id) const;
  // Takes the rate of one of those methods as the cart's shipping, rounded
  // to the currency's scale.
  Result<Cart, CommerceError> select_shipping_rate(const Uuid& cart_id, const Uuid& method_id) const;
  Result<Cart, CommerceError> apply_discount(const Uuid& cart_id, const std::string& code) const;
  Result<Cart, CommerceError> remove_discount(const Uuid& cart_id) const;
  Result<Cart, CommerceError> set_notes(const Uuid& cart_id, std::optional<std::string> notes) const;
  Result<Cart, CommerceError> set_metadata(const Uuid& cart_id, std::optional<std::string> metadata) const;
  Result<Cart, CommerceError> recalculate(const Uuid& cart_id) const;

  // Status moves.
  Result<Cart, CommerceError> mark_ready_for_payment(const Uuid& cart_id) const;
  Result<Cart, CommerceError> mark_payment_pending(const Uuid& cart_id) const;
  Result<Cart, CommerceError> abandon(const Uuid& cart_id) const;
  Result<Cart, CommerceError> cancel(const Uuid& cart_id) const;
  Result<Cart, CommerceError> reactivate(const Uuid& cart_id) const;
  Result<Cart, CommerceError> extend_expiry(const Uuid& cart_id, std::int64_t hours) const;
  // Open carts whose expiry has passed become expired; gives how many.
  Result<std::int64_t, CommerceError> expire_stale(const Instant& now) const;

  // The checkout in one write unit. It takes no payment (the order stays
  // payment-pending); a cart that records an x402 payment intent is checked
  // out only when that intent is settled.
  Result<CheckoutResult, CommerceError> complete(const Uuid& cart_id) const;
  // Completed carts stay: their order points at them. False for an unknown id.
  Result<bool, CommerceError> remove(const Uuid& cart_id) const;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::carts
