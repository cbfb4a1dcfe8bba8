// The cart steps that run on a caller's connection inside its open write
// transaction: reading a cart and its lines, writing them back, and the
// checkout body that turns a cart into a confirmed order. None of them begins
// or ends a transaction; a CommerceError raised inside travels boxed in the
// access-layer failure and comes out unchanged through map_sqlite_error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/carts/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sql_param.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::carts {

using storage::Connection;
using storage::SqliteAccessError;

// "SELECT * FROM carts WHERE id = ?": the cart without its lines, or the
// no-row failure.
Result<Cart, SqliteAccessError> query_cart_by_id(Connection& connection, std::string_view cart_id);
// The cart with its lines, in the order they were added.
Result<Cart, CommerceError> load_cart_items(Connection& connection, Cart cart);
// The carts of a page statement ("SELECT * FROM carts ...", bound to
// `params`) with their lines, each cart's as load_cart_items gives them: the
// lines of the whole page are read by one statement, in one snapshot with
// the page.
Result<std::vector<Cart>, SqliteAccessError> read_cart_page(Connection& connection, const std::string& sql,
                                                            const storage::SqlParams& params);
// The cart with its lines; NotFound for an unknown id.
Result<Cart, SqliteAccessError> read_full_cart(Connection& connection, const Uuid& cart_id);

Status<SqliteAccessError> insert_cart_row(Connection& connection, const Cart& cart);
// Writes every changeable column of the cart row (not its lines).
Status<SqliteAccessError> write_cart_row(Connection& connection, const Cart& cart);

// The changeable columns of a cart that its indexes hold. SQLite rewrites
// every index holding a column an UPDATE sets, even to the value it had, so
// a write that changes none of these leaves them out.
struct CartIndexedColumns {
  std::optional<Uuid> customer_id;
  std::optional<std::string> customer_email;
  CartStatus status = CartStatus::Active;
  std::optional<Instant> expires_at;

  static CartIndexedColumns of(const Cart& cart) {
    return {cart.customer_id, cart.customer_email, cart.status, cart.expires_at};
  }
  friend bool operator==(const CartIndexedColumns&, const CartIndexedColumns&) = default;
};

// Writes the cart row as write_cart_row does; when `stored` (the columns as
// the row holds them, read in the same write unit) equals the cart's own,
// the indexed columns are not set.
Status<SqliteAccessError> write_cart_row(Connection& connection, const Cart& cart,
                                         const CartIndexedColumns& stored);
Status<SqliteAccessError> insert_cart_item_row(Connection& connection, const CartItem& item, const Instant& now);
// Quantity, amounts and total of the line.
Status<SqliteAccessError> write_cart_item_amounts(Connection& connection, const CartItem& item,
                                                  const Instant& now);
Status<SqliteAccessError> write_all_item_totals(Connection& connection, const Cart& cart, const Instant& now);

// When the checkout needs the cart's x402 payment intent settled.
enum class X402Settlement : std::uint8_t {
  NotRequired,
  // The cart must record an intent, and that intent must be settled.
  Required,
  // A cart that records an intent needs it settled; a cart without one
  // checks out as any other.
  WhenRecorded,
};

// The checkout body: reads and checks the cart, prices its discount code at
// the promotion's current terms (charge_discount_code: the cart is written
// with what it is charged), resolves (or creates as a guest) its customer, creates the cart's order (or finds the one already
// made from it), records the use of the cart's discount code under the
// coupon's and the promotion's limits (pricing's refusal, such as "Coupon
// not found or usage limit reached", fails the checkout), confirms the
// order and marks the cart completed. A completed cart answers with the
// order it records (and no payment id), recording nothing again.
//
// `capture`: records a completed payment of the cart's grand total for the
// order (refused with CaptureExceedsOrderTotal when that takes the order's
// payments above that grand total, the cap of an order made from a cart),
// sets the order's payment status to paid and returns the payment's id. `x402_settled`: the cart must record an x402
// payment intent whose status is settled; otherwise the checkout fails
// before anything is written. With both off the body takes no payment and
// leaves every payment status as it is.
Result<CheckoutResult, SqliteAccessError> checkout_cart_in_tx(Connection& connection, const Uuid& cart_id,
                                                              bool capture, bool x402_settled);
// The same body with the x402 rule spelled out.
Result<CheckoutResult, SqliteAccessError> checkout_cart(Connection& connection, const Uuid& cart_id, bool capture,
                                                        X402Settlement x402);

// The x402 rule of the checkout, without writing: a cart that records an
// x402 payment intent needs it settled and paying the cart on its terms
// (its own cart and grand total, an asset worth its currency, a network the
// store accepts, the asset, network and payer the cart recorded); the
// refusal is a boxed ValidationError. A cart without an intent passes.
Status<SqliteAccessError> check_recorded_x402_payment(Connection& connection, const Cart& cart);

// The order request the checkout body builds from a cart for `customer_id`
// (strict stock off): what a preview of the checkout validates.
orders::CreateOrder checkout_order_request(const Cart& cart, const Uuid& customer_id);

inline constexpr std::string_view kNotReadyForCheckout =
    "Cart is not ready for checkout - ensure items, customer info, and shipping address are set";
inline constexpr std::string_view kX402IntentMissing = "Cart has no x402 payment intent";

}  // namespace kestrune::carts
