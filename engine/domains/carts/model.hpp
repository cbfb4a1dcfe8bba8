// Carts and their lines: the records, the cart status with its texts, the
// inputs of the cart operations and the totals rule. Every amount is exact
// and kept at the cart currency's scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/orders/model.hpp"
#include "engine/storage/row_parse_json.hpp"

namespace kestrune::carts {

using storage::CartAddress;

enum class CartStatus : std::uint8_t {
  Active,
  ReadyForPayment,
  PaymentPending,
  Completed,
  Abandoned,
  Cancelled,
  Expired,
};

std::string_view cart_status_text(CartStatus status);
std::optional<CartStatus> parse_cart_status(std::string_view text);
// A cart in one of these can still change and be checked out.
bool cart_status_is_open(CartStatus status);

// The order address of a cart address: names, company, phone and e-mail
// stay with the cart.
orders::Address into_address(const CartAddress& address);

struct CartItem {
  Uuid id;
  Uuid cart_id;
  std::optional<Uuid> product_id;
  std::optional<Uuid> variant_id;
  std::string sku;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> image_url;
  std::int32_t quantity = 0;
  Decimal unit_price;
  std::optional<Decimal> original_price;
  Decimal discount_amount;
  Decimal tax_amount;
  Decimal total;  // quantity x unit price - discount + tax
  std::optional<Decimal> weight;
  bool requires_shipping = true;
};

struct Cart {
  Uuid id;
  std::optional<Uuid> customer_id;
  std::optional<std::string> customer_email;
  CartStatus status = CartStatus::Active;
  CurrencyCode currency;
  Decimal subtotal;
  Decimal discount_amount;
  Decimal shipping_amount;
  Decimal tax_amount;
  Decimal grand_total;
  std::optional<std::string> coupon_code;
  std::optional<CartAddress> shipping_address;
  std::optional<CartAddress> billing_address;
  bool billing_same_as_shipping = true;
  std::optional<std::string> shipping_method;
  std::optional<std::string> shipping_carrier;
  std::optional<Uuid> order_id;
  std::optional<std::string> order_number;
  std::optional<std::string> notes;
  std::optional<std::string> metadata;  // JSON text
  // The x402 payment intent that pays the cart, when it pays by x402; set
  // by the x402 flow, never by a cart change.
  std::optional<std::string> x402_intent_id;
  std::vector<CartItem> items;
  std::optional<Instant> expires_at;
  std::optional<Instant> completed_at;
  Instant created_at;
  Instant updated_at;

  // Units in the cart (the sum of the line quantities).
  std::int64_t item_count() const;
};

struct CheckoutResult {
  Uuid cart_id;
  Uuid order_id;
  std::string order_number;
  std::optional<Uuid> payment_id;
  Decimal total_charged;
  CurrencyCode currency;
};

struct CreateCart {
  std::optional<Uuid> customer_id;
  std::optional<std::string> customer_email;
  std::optional<CurrencyCode> currency;  // absent: USD
  std::optional<std::int64_t> expires_in_hours;  // absent: 72
};

struct AddCartItem {
  std::optional<Uuid> product_id;
  std::optional<Uuid> variant_id;
  std::string sku;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> image_url;
  std::int32_t quantity = 0;
  Decimal unit_price;
  std::optional<Decimal> original_price;
  std::optional<Decimal> weight;
  std::optional<bool> requires_shipping;  // absent: true
};

struct CartFilter {
  std::optional<Uuid> customer_id;
  std::optional<std::string> customer_email;
  std::optional<CartStatus> status;
  std::optional<std::uint32_t> limit;  // list only: 100 by default, at most 1000
  std::optional<std::uint32_t> offset;
};

inline constexpr std::int64_t kDefaultCartLifetimeHours = 72;

// Sku and name present, quantity at least 1, prices not negative and
// within the currency's scale.
Status<CommerceError> validate_add_cart_item(const AddCartItem& item, const CurrencyCode& currency);
Status<CommerceError> validate_cart_address(const CartAddress& address);

// Recomputes every line total and the cart totals from the lines, the
// discount, shipping and tax already on the cart. The discount never
// exceeds the subtotal and nothing goes below zero.
Status<CommerceError> recompute_totals(Cart& cart);

}  // namespace kestrune::carts
