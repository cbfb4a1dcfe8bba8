// The cart's discount code priced by the promotion evaluation: the one
// order-level discount a cart holds, computed from the code's promotion as
// it stands, spread over the lines so that the order made from the cart
// carries it line by line. Every step runs on the caller's connection inside
// its open write transaction and begins or ends none.
#pragma once

#include <optional>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/carts/model.hpp"
#include "engine/domains/pricing/promotion_evaluation.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::carts {

using storage::Connection;
using storage::SqliteAccessError;

// Whether a promotion can discount a cart at all: the cart holds one
// order-level discount, so shipping discounts and gifts have no place in it.
bool discounts_the_order(const pricing::Promotion& promotion);

// The discount the coupon's promotion gives the cart, by the promotion
// evaluation (its eligibility, conditions, kind, caps and per-customer
// limit), at the currency's scale; or why it gives none.
struct CouponOutcome {
  Decimal discount;
  std::optional<std::string> refusal;
};
Result<CouponOutcome, SqliteAccessError> evaluate_coupon(Connection& connection, const Cart& cart,
                                                         const pricing::Promotion& promotion,
                                                         const std::string& code);

// Whether a coupon, and a promotion, are in force at `now` by their status
// and dates alone (their usage limits aside): what a code must be to be
// applied or charged at all.
bool coupon_in_force(const pricing::Coupon& coupon, const Instant& now);
bool promotion_in_force(const pricing::Promotion& promotion, const Instant& now);

// The usage limit of the code that is reached for this cart, read on the
// unit's connection, as the checkout would find it: the coupon's
// ("Coupon usage limit reached"), the promotion's ("Promotion usage limit
// reached"), then, for the cart's shopper (its customer, else the customer
// holding its e-mail; a shopper who is no customer yet has used it none),
// the coupon's per-customer limit ("Per-customer coupon usage limit
// reached") and the promotion's ("Per-customer usage limit reached"); none
// when the code has uses left, or no longer names a coupon.
Result<std::optional<std::string>, SqliteAccessError> reached_usage_limit(Connection& connection, const Cart& cart,
                                                                         const std::string& code);

// Totals of the cart after a change: the coupon (when one is applied) is
// recomputed on the new subtotal; a coupon whose promotion does not hold for
// the cart stays on it and gives nothing. Usage limits are not read here: a
// code used up since it was applied keeps its discount on the cart, and the
// checkout refuses it naming the limit.
Status<SqliteAccessError> refresh_totals(Connection& connection, Cart& cart);

// The cart's discount at checkout, in memory: the code must still apply (its
// coupon and promotion exist, are active and within their dates; otherwise
// ValidationError "Invalid or expired discount code: <code>"), and its
// discount is computed again from the promotion as it stands, as every cart
// change computes it, with the totals that follow. Usage limits are left to
// the recording of the use, which refuses a used-up code in pricing's own
// words. A cart without a code is left as it is.
Status<SqliteAccessError> price_discount_code(Connection& connection, Cart& cart);

// price_discount_code, then the cart row and its lines written when the
// discount changed, so that the cart shows what the checkout charges.
Status<SqliteAccessError> charge_discount_code(Connection& connection, Cart& cart);

}  // namespace kestrune::carts
