#include "engine/domains/carts/cart_discount.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/domains/carts/cart_store.hpp"
#include "engine/domains/pricing/promotion_evaluation.hpp"
#include "engine/domains/pricing/promotion_rows.hpp"
#include "engine/domains/pricing/promotion_usage.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::carts {

namespace {

using storage::Statement;

Err<SqliteAccessError> boxed(CommerceError error) { return Err(SqliteAccessError::boxed(std::move(error))); }

// The per-customer use counts of the evaluation, read on the unit's
// connection.
class CartUsageCounts final : public pricing::UsageCounts {
 public:
  explicit CartUsageCounts(Connection& connection) : connection_(connection) {}
  Result<std::int64_t, CommerceError> promotion_uses(const Uuid& promotion_id,
                                                     const Uuid& customer_id) const override {
    auto count = pricing::count_promotion_uses(connection_, promotion_id.to_string(), customer_id.to_string());
    if (!count.ok()) return Err(storage::map_sqlite_error(std::move(count).error()));
    return count.value();
  }

 private:
  Connection& connection_;
};

// The customer the cart's checkout would be for, as hyphenated text: the
// cart's own, else the one holding the cart's e-mail; none for a shopper
// who is no customer yet.
Result<std::optional<std::string>, SqliteAccessError> shopper_id(Connection& connection, const Cart& cart) {
  if (cart.customer_id) return std::optional<std::string>(cart.customer_id->to_string());
  std::optional<std::string> customer_id;
  if (cart.customer_email) {
    KR_ASSIGN(Statement find, connection.prepare_cached("SELECT id FROM customers WHERE email = ?"));
    find.bind_text(1, *cart.customer_email);
    KR_ASSIGN(bool found, find.step());
    if (found) {
      KR_ASSIGN(customer_id, find.get_optional_text(0));
    }
  }
  return customer_id;
}

// Whether the cart's customer (by id, else by e-mail) has no order yet.
Result<bool, SqliteAccessError> is_first_order(Connection& connection, const Cart& cart) {
  KR_ASSIGN(std::optional<std::string> customer_id, shopper_id(connection, cart));
  if (!customer_id) return true;
  // Whether one order exists, not how many: a count would read every order
  // of a long-standing customer inside the checkout's write unit.
  KR_ASSIGN(Statement any,
            connection.prepare_cached("SELECT EXISTS (SELECT 1 FROM orders WHERE customer_id = ?)"));
  any.bind_text(1, *customer_id);
  KR_ASSIGN(bool has_row, any.step());
  if (!has_row) return true;
  KR_ASSIGN(std::int64_t ordered, any.get_i64(0));
  return ordered == 0;
}

// The cart as the promotion evaluation sees it: its lines at their
// undiscounted amounts, its subtotal, shipping, address and customer. Only a
// first-order condition reads whether the customer has ordered before, so
// the orders are counted only for a promotion that has one.
Result<pricing::ApplyPromotionsRequest, SqliteAccessError> promotion_request(Connection& connection,
                                                                            const Cart& cart,
                                                                            const pricing::Promotion& promotion,
                                                                            const std::string& code) {
  pricing::ApplyPromotionsRequest request;
  request.coupon_codes.push_back(code);
  for (const CartItem& item : cart.items) {
    pricing::PromotionLineItem line;
    line.product_id = item.product_id;
    line.sku = item.sku;
    auto gross = item.unit_price.checked_mul(Decimal::from_i64(item.quantity));
    if (!gross.ok()) return boxed(CommerceError::validation("Cart total out of range: " + gross.error()));
    line.line_total = gross.value();
    line.quantity = item.quantity;
    request.items.push_back(std::move(line));
  }
  if (cart.shipping_address) {
    request.shipping_country = cart.shipping_address->country;
    request.shipping_state = cart.shipping_address->state;
  }
  request.subtotal = cart.subtotal;
  request.shipping_amount = cart.shipping_amount;
  request.customer_id = cart.customer_id;
  const bool asks_first_order =
      std::any_of(promotion.conditions.begin(), promotion.conditions.end(), [](const pricing::PromotionCondition& c) {
        return c.condition_type == pricing::ConditionType::FirstOrder;
      });
  if (asks_first_order) {
    KR_ASSIGN(request.is_first_order, is_first_order(connection, cart));
  }
  request.currency = cart.currency.to_string();
  return request;
}

// The promotion with its conditions, read on the unit's connection; none
// when it is gone.
Result<std::optional<pricing::Promotion>, SqliteAccessError> promotion_by_id(Connection& connection,
                                                                            const Uuid& id) {
  KR_ASSIGN(Statement promotion, connection.prepare_cached("SELECT * FROM promotions WHERE id = ?"));
  promotion.bind_text(1, id.to_string());
  KR_ASSIGN(bool has_promotion, promotion.step());
  if (!has_promotion) {
    promotion.reset();
    return std::optional<pricing::Promotion>();
  }
  auto p = pricing::map_promotion_row(promotion);
  promotion.reset();
  KR_ASSIGN(pricing::Promotion value, std::move(p));
  KR_ASSIGN(value.conditions, pricing::load_promotion_conditions(connection, value.id));
  return std::optional<pricing::Promotion>(std::move(value));
}

// The promotion behind the cart's stored coupon code; none when the code is
// gone.
Result<std::optional<pricing::Promotion>, SqliteAccessError> promotion_of_code(Connection& connection,
                                                                              const std::string& code) {
  KR_ASSIGN(std::optional<pricing::Coupon> c, pricing::find_coupon_by_code_in(connection, code));
  if (!c) return std::optional<pricing::Promotion>();
  return promotion_by_id(connection, c->promotion_id);
}

// Spreads the cart-level discount over the lines in proportion to their
// amounts (the last line takes what rounding leaves), so that the order made
// from the cart carries the same discount line by line.
Status<CommerceError> spread_discount(Cart& cart, const Decimal& discount) {
  auto fail = [](const std::string& reason) { return Err(CommerceError::validation("Discount out of range: " + reason)); };
  const std::uint32_t scale = currency_scale(cart.currency);
  Decimal subtotal = Decimal::zero();
  std::vector<Decimal> gross;
  for (const CartItem& item : cart.items) {
    auto line = item.unit_price.checked_mul(Decimal::from_i64(item.quantity));
    if (!line.ok()) return fail(line.error());
    gross.push_back(line.value());
    auto sum = subtotal.checked_add(gross.back());
    if (!sum.ok()) return fail(sum.error());
    subtotal = sum.value();
  }
  Decimal left = discount;
  for (std::size_t i = 0; i < cart.items.size(); ++i) {
    Decimal share = Decimal::zero();
    if (i + 1 == cart.items.size()) {
      share = left;
    } else if (!subtotal.is_zero()) {
      auto part = discount.checked_mul(gross[i]);
      if (part.ok()) part = part.value().checked_div(subtotal);
      if (!part.ok()) return fail(part.error());
      share = part.value().round_dp(scale);
      if (Decimal::compare(share, left) > 0) share = left;
    }
    cart.items[i].discount_amount = share.rescale(scale);
    auto rest = left.checked_sub(share);
    if (!rest.ok()) return fail(rest.error());
    left = rest.value();
  }
  cart.discount_amount = discount;
  return Unit{};
}

}  // namespace

// Whether a promotion can discount a cart at all: the cart holds one
// order-level discount, so shipping discounts and gifts have no place in it.
// A cart takes the order-level kinds whose amount it can spread over its
// lines: a percentage (with its cap) or a fixed amount off. Line-targeted
// kinds (buy-x-get-y, tiers, bundles) and shipping kinds belong to pricing's
// own apply.
bool discounts_the_order(const pricing::Promotion& promotion) {
  return promotion.target != pricing::PromotionTarget::Shipping &&
         (promotion.promotion_type == pricing::PromotionType::PercentageOff ||
          promotion.promotion_type == pricing::PromotionType::FixedAmountOff);
}

bool coupon_in_force(const pricing::Coupon& coupon, const Instant& now) {
  return coupon.status == pricing::CouponStatus::Active && !(coupon.starts_at && now < *coupon.starts_at) &&
         !(coupon.ends_at && now > *coupon.ends_at);
}

bool promotion_in_force(const pricing::Promotion& promotion, const Instant& now) {
  return promotion.status == pricing::PromotionStatus::Active && !(now < promotion.starts_at) &&
         !(promotion.ends_at && now > *promotion.ends_at);
}

// The counters are read in the caller's write unit, so the answer is the
// one a checkout committed just before gives; the checkout still checks
// them again when it records the use, as a limit may be reached between.
Result<std::optional<std::string>, SqliteAccessError> reached_usage_limit(Connection& connection, const Cart& cart,
                                                                         const std::string& code) {
  using Reason = std::optional<std::string>;
  KR_ASSIGN(std::optional<pricing::Coupon> coupon, pricing::find_coupon_by_code_in(connection, code));
  if (!coupon) return Reason();
  KR_ASSIGN(std::optional<pricing::Promotion> promotion, promotion_by_id(connection, coupon->promotion_id));
  if (!promotion) return Reason();
  if (coupon->usage_limit && coupon->usage_count >= *coupon->usage_limit) return Reason("Coupon usage limit reached");
  if (promotion->total_usage_limit && promotion->usage_count >= *promotion->total_usage_limit)
    return Reason("Promotion usage limit reached");
  if (!coupon->per_customer_limit && !promotion->per_customer_limit) return Reason();
  // A shopper who is no customer yet has no use, yet is still measured: the
  // checkout records every use for a customer (the guest it makes, at the
  // latest), so a limit of 0 refuses this shopper there too.
  KR_ASSIGN(std::optional<std::string> customer, shopper_id(connection, cart));
  if (coupon->per_customer_limit) {
    std::int64_t uses = 0;
    if (customer) {
      KR_ASSIGN(uses, pricing::count_coupon_uses(connection, coupon->id.to_string(), *customer));
    }
    if (uses >= *coupon->per_customer_limit) return Reason("Per-customer coupon usage limit reached");
  }
  if (promotion->per_customer_limit) {
    std::int64_t uses = 0;
    if (customer) {
      KR_ASSIGN(uses, pricing::count_promotion_uses(connection, promotion->id.to_string(), *customer));
    }
    if (uses >= *promotion->per_customer_limit) return Reason("Per-customer usage limit reached");
  }
  return Reason();
}

Result<CouponOutcome, SqliteAccessError> evaluate_coupon(Connection& connection, const Cart& cart,
                                                         const pricing::Promotion& promotion,
                                                         const std::string& code) {
  KR_ASSIGN(pricing::ApplyPromotionsRequest request, promotion_request(connection, cart, promotion, code));
  std::vector<pricing::PromotionCandidate> candidates;
  candidates.push_back(pricing::PromotionCandidate{promotion, code});
  auto evaluated = pricing::evaluate_candidates(request, std::move(candidates), {}, CartUsageCounts(connection));
  if (!evaluated.ok()) return boxed(std::move(evaluated).error());
  CouponOutcome outcome;
  outcome.discount = Decimal::zero();
  for (const pricing::PromotionRejection& rejection : evaluated->rejected) outcome.refusal = rejection.reason;
  if (!outcome.refusal) outcome.discount = evaluated->total_discount;
  const std::uint32_t scale = currency_scale(cart.currency);
  outcome.discount = outcome.discount.round_dp(scale).rescale(scale);
  return outcome;
}

namespace {

// Whether the promotion can discount this cart: an order-level kind, and a
// fixed amount only in the cart's own currency.
bool discounts_this_cart(const pricing::Promotion& promotion, const Cart& cart) {
  if (!discounts_the_order(promotion)) return false;
  return promotion.promotion_type != pricing::PromotionType::FixedAmountOff || promotion.currency == cart.currency;
}

// The totals of the cart with `promotion` as its code's promotion (none: no
// discount). A promotion that does not hold for the cart gives nothing. Its
// usage limits play no part: apply_discount refuses a code used up, and the
// checkout's recording refuses one used up since, naming the limit; a cart
// that dropped the discount meanwhile would show a total its checkout then
// refuses for a discount it does not show (and a coupon's own limit, which
// the evaluation does not read, would keep it).
Status<SqliteAccessError> price_with(Connection& connection, Cart& cart,
                                     std::optional<pricing::Promotion> promotion) {
  if (promotion) {
    promotion->total_usage_limit.reset();
    promotion->per_customer_limit.reset();
  }
  for (CartItem& item : cart.items) item.discount_amount = Decimal::zero();
  cart.discount_amount = Decimal::zero();
  auto plain = recompute_totals(cart);
  if (!plain.ok()) return boxed(std::move(plain).error());
  if (!promotion || !cart.coupon_code || cart.items.empty() || !discounts_this_cart(*promotion, cart)) return Unit{};
  KR_ASSIGN(CouponOutcome outcome, evaluate_coupon(connection, cart, *promotion, *cart.coupon_code));
  auto spread = spread_discount(cart, outcome.discount);
  if (!spread.ok()) return boxed(std::move(spread).error());
  auto r = recompute_totals(cart);
  if (!r.ok()) return boxed(std::move(r).error());
  return Unit{};
}

bool same_amount(const Decimal& a, const Decimal& b) { return a == b && a.scale() == b.scale(); }

}  // namespace

Status<SqliteAccessError> refresh_totals(Connection& connection, Cart& cart) {
  // A coupon whose promotion no longer holds for the changed cart stays on
  // it and gives nothing until it holds again.
  std::optional<pricing::Promotion> promotion;
  if (cart.coupon_code && !cart.items.empty()) {
    KR_ASSIGN(promotion, promotion_of_code(connection, *cart.coupon_code));
  }
  return price_with(connection, cart, std::move(promotion));
}

// The discount stored with the cart was computed when the cart last changed;
// the shop may have paused, ended, lowered or raised its promotion since.
// The checkout charges the promotion as it stands, read in the checkout's
// own transaction.
Status<SqliteAccessError> price_discount_code(Connection& connection, Cart& cart) {
  if (!cart.coupon_code) return Unit{};
  const std::string& code = *cart.coupon_code;
  const Instant now = Instant::now();
  KR_ASSIGN(std::optional<pricing::Coupon> coupon, pricing::find_coupon_by_code_in(connection, code));
  std::optional<pricing::Promotion> promotion;
  if (coupon && coupon_in_force(*coupon, now)) {
    KR_ASSIGN(promotion, promotion_by_id(connection, coupon->promotion_id));
  }
  if (!promotion || !promotion_in_force(*promotion, now)) {
    return boxed(CommerceError::validation("Invalid or expired discount code: " + code));
  }
  // The limits are the recording's (price_with sets them aside): it counts
  // the uses inside this same transaction and refuses a used-up code in
  // pricing's own words.
  return price_with(connection, cart, std::move(promotion));
}

Status<SqliteAccessError> charge_discount_code(Connection& connection, Cart& cart) {
  if (!cart.coupon_code) return Unit{};
  std::vector<Decimal> line_discounts;
  for (const CartItem& item : cart.items) line_discounts.push_back(item.discount_amount);
  const Decimal discount = cart.discount_amount;
  const Decimal grand_total = cart.grand_total;
  KR_TRY(price_discount_code(connection, cart));
  bool changed = !same_amount(discount, cart.discount_amount) || !same_amount(grand_total, cart.grand_total);
  for (std::size_t i = 0; i < cart.items.size(); ++i) {
    changed = changed || !same_amount(line_discounts[i], cart.items[i].discount_amount);
  }
  if (!changed) return Unit{};
  const Instant now = Instant::now();
  cart.updated_at = now;
  KR_TRY(write_cart_row(connection, cart));
  return write_all_item_totals(connection, cart, now);
}

}  // namespace kestrune::carts
