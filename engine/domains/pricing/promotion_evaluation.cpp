// The in-memory part of promotion evaluation: conditions, ordering, bases,
// amounts, capping and totals.
#include "engine/domains/pricing/promotion_evaluation.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "engine/core/unicode_case.hpp"

namespace kestrune::pricing {

namespace {

// Amounts near the limit of the decimal type are outside what the
// evaluation can price; they end it with a validation error.
Result<Decimal, CommerceError> checked(Result<Decimal, std::string> r) {
  // The arithmetic error arrives as plain text; wrapping it here lets every caller below pass it
  // on as the same error type as the rest of the evaluation.
  if (!r.ok()) return Err(CommerceError::validation("Promotion amount out of range: " + r.error()));
  return r.value();
}

// `order` is the sign of a three-way comparison, tested value against condition value: 1 with
// GreaterThanOrEqual holds, 0 with LessThan does not. `known` tells a comparison that is false
// from an operator that has no numeric meaning.
bool compare_numbers(int order, ConditionOperator op, bool* known) {
  *known = true;
  switch (op) {
    case ConditionOperator::Equals: return order == 0;
    case ConditionOperator::NotEquals: return order != 0;
    case ConditionOperator::GreaterThan: return order > 0;
    case ConditionOperator::GreaterThanOrEqual: return order >= 0;
    case ConditionOperator::LessThan: return order < 0;
    case ConditionOperator::LessThanOrEqual: return order <= 0;
    default: *known = false; return false;
  }
}

// An operator without a numeric meaning, such as In or Contains, makes the condition not hold
// instead of raising an error.
bool numeric_holds(int order, ConditionOperator op) {
  bool known = false;
  const bool holds = compare_numbers(order, op, &known);
  return known && holds;
}

CommerceError bad_value(const PromotionCondition& c, const std::string& reason) {
  return CommerceError::database("Invalid promotion condition value for " +
                                 std::string(printed_name(c.condition_type)) + ": '" + c.value +
                                 "' - " + reason);
}

// The elements of a list value, split at "," and trimmed.
std::vector<std::string_view> list_elements(std::string_view value) {
  // The returned views point into `value`, so the text behind it must outlive them. An empty text
  // gives one empty element, and a trailing comma adds one: "a, b," yields "a", "b" and "".
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    out.push_back(trim_unicode_whitespace(value.substr(start, comma == std::string_view::npos
                                                                          ? std::string_view::npos
                                                                          : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Membership tests of the cart conditions: equals, in and contains hold when
// the cart has a listed value; their negations when it has none.
bool membership_holds(bool found, ConditionOperator op) {
  switch (op) {
    case ConditionOperator::Equals:
    case ConditionOperator::In:
    case ConditionOperator::Contains:
      return found;
    case ConditionOperator::NotEquals:
    case ConditionOperator::NotIn:
    case ConditionOperator::NotContains:
      return !found;
    default:
      return false;
  }
}

// Elements that do not parse as a UUID are skipped, so one bad entry in the list neither fails the
// condition nor hides the valid ones.
bool any_uuid_listed(const std::vector<Uuid>& have, std::string_view value) {
  for (std::string_view element : list_elements(value)) {
    auto id = Uuid::parse(element);
    if (!id.ok()) continue;
    if (std::find(have.begin(), have.end(), id.value()) != have.end()) return true;
  }
  return false;
}

// An absent id is in no list. A cart line without a product id therefore matches neither the
// applicable nor the excluded products, and a request without a customer fails a customer list.
bool contains_id(const std::vector<Uuid>& ids, const std::optional<Uuid>& id) {
  return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

// Exclusion lists alone also make a promotion targeted, because its base must then be summed line
// by line instead of taken from the subtotal.
bool is_targeted(const Promotion& p) {
  return !p.applicable_product_ids.empty() || !p.applicable_category_ids.empty() ||
         !p.applicable_skus.empty() || !p.excluded_product_ids.empty() ||
         !p.excluded_category_ids.empty();
}

bool any_category_in(const std::vector<Uuid>& categories, const std::vector<Uuid>& listed) {
  for (const Uuid& c : categories)
    if (std::find(listed.begin(), listed.end(), c) != listed.end()) return true;
  return false;
}

// What a promotion is computed on: the money total of the eligible lines and their unit count. The
// units are needed only for BuyXGetY.
struct Base {
  Decimal amount;
  std::int64_t units = 0;
};

Result<Base, CommerceError> base_of(const Promotion& p, const ApplyPromotionsRequest& request) {
  Base base;
  // An untargeted promotion uses the request's subtotal as given, so it has a base even when the
  // request lists no items; the line totals are not added up here.
  if (!is_targeted(p)) {
    base.amount = request.subtotal;
    for (const auto& item : request.items) base.units += item.quantity;
    return base;
  }
  // With only exclusions set, every line that is not excluded counts.
  const bool all_applicable = p.applicable_product_ids.empty() && p.applicable_category_ids.empty() &&
                              p.applicable_skus.empty();
  for (const auto& item : request.items) {
    // Exclusions are tested before eligibility, so a line that is both listed as applicable and
    // excluded stays out of the base.
    if (contains_id(p.excluded_product_ids, item.product_id)) continue;
    if (any_category_in(item.category_ids, p.excluded_category_ids)) continue;
    bool eligible = all_applicable;
    if (!eligible) {
      // The three applicable lists are alternatives: matching one by SKU, product or category is
      // enough.
      eligible = (item.sku && std::find(p.applicable_skus.begin(), p.applicable_skus.end(), *item.sku) !=
                                  p.applicable_skus.end()) ||
                 contains_id(p.applicable_product_ids, item.product_id) ||
                 any_category_in(item.category_ids, p.applicable_category_ids);
    }
    if (!eligible) continue;
    KR_ASSIGN(base.amount, checked(base.amount.checked_add(item.line_total)));
    base.units += item.quantity;
  }
  return base;
}

// Picks the tier for a base, both bounds inclusive. A bounded tier containing the base replaces
// any earlier choice, while an open-ended one does so only with a higher minimum. With tiers 0 to
// 50 and 50 upward, listed in that order, a base of 50 takes the second, since its minimum of 50
// is above 0.
std::optional<DiscountTier> choose_tier(const std::vector<DiscountTier>& tiers, const Decimal& base) {
  std::optional<DiscountTier> chosen;
  for (const DiscountTier& tier : tiers) {
    if (tier.min_value > base) continue;
    if (tier.max_value) {
      if (base <= *tier.max_value) chosen = tier;
      continue;
    }
    if (!chosen || tier.min_value > chosen->min_value) chosen = tier;
  }
  return chosen;
}

// The discount before the caps and rounding that evaluate_candidates applies. `base` is the full
// eligible total, `effective` the part of it that earlier order discounts left. Missing settings
// give zero, which the caller treats as no discount.
Result<Decimal, CommerceError> raw_amount(const Promotion& p, const ApplyPromotionsRequest& request,
                                          const Base& base, const Decimal& effective) {
  switch (p.promotion_type) {
    case PromotionType::PercentageOff:
    case PromotionType::FirstOrderDiscount:
      if (!p.percentage_off) return Decimal::zero();
      // The percentage is stored as a fraction: 0.10 on an effective base of 90 gives 9.
      return checked(effective.checked_mul(*p.percentage_off));
    case PromotionType::FixedAmountOff: {
      Decimal amount = p.fixed_amount_off.value_or(Decimal::zero());
      // A targeted fixed amount may not exceed its eligible lines. An untargeted one passes
      // unreduced here and is bounded only by the cap on the order total at the end.
      if (is_targeted(p) && amount > effective) amount = effective;
      return amount;
    }
    case PromotionType::BuyXGetY: {
      if (!p.buy_quantity || !p.get_quantity || !p.get_discount_percent) return Decimal::zero();
      // Widened to 64 bits before adding, so two large 32-bit quantities cannot overflow.
      const std::int64_t group = std::int64_t{*p.buy_quantity} + *p.get_quantity;
      if (group <= 0 || base.units < 1) return Decimal::zero();
      // Only complete groups count. Buy 2 get 1 with 7 units worth 70: the group is 3, there are 2
      // complete groups, the average unit price is 10, so 2 discounted units give 20 at a fraction
      // of 1, or 10 at 0.5.
      const std::int64_t free_groups = base.units / group;
      if (free_groups == 0) return Decimal::zero();
      KR_ASSIGN(Decimal unit_price, checked(base.amount.checked_div(Decimal::from_i64(base.units))));
      KR_ASSIGN(Decimal free_units,
                checked(Decimal::from_i64(free_groups).checked_mul(Decimal::from_i64(*p.get_quantity))));
      KR_ASSIGN(Decimal amount, checked(unit_price.checked_mul(free_units)));
      return checked(amount.checked_mul(*p.get_discount_percent));
    }
    case PromotionType::FreeShipping:
      return request.shipping_amount;
    case PromotionType::TieredDiscount: {
      if (!p.tiers) return Decimal::zero();
      // The tier is chosen by what earlier discounts left: a cart of 120 already reduced by 30 is
      // judged as 90 and misses a tier that starts at 100.
      std::optional<DiscountTier> tier = choose_tier(*p.tiers, effective);
      if (!tier) return Decimal::zero();
      // A tier that sets both kinds of discount uses its percentage.
      if (tier->percentage_off) return checked(effective.checked_mul(*tier->percentage_off));
      if (tier->fixed_amount_off) return *tier->fixed_amount_off;
      return Decimal::zero();
    }
    case PromotionType::BundleDiscount:
      return p.bundle_discount.value_or(Decimal::zero());
    case PromotionType::GiftWithPurchase:
      return Decimal::zero();
  }
  return Decimal::zero();
}

// Tells which types evaluate_candidates limits to the effective base. Free shipping must stay out,
// since its amount comes from the shipping cost: shipping of 15 on goods of 10 would otherwise be
// cut to 10.
bool capped_to_base(const Promotion& p) {
  switch (p.promotion_type) {
    case PromotionType::PercentageOff:
    case PromotionType::FirstOrderDiscount:
    case PromotionType::TieredDiscount:
    case PromotionType::BuyXGetY:
    case PromotionType::GiftWithPurchase:
      return true;
    default:
      return false;
  }
}

// All required conditions must hold and, if there are optional ones, at least one of those too. A
// promotion without conditions passes. Evaluation stops at the first decisive result, so an
// unreadable value raises its error only if its condition is reached.
Result<bool, CommerceError> conditions_hold(const Promotion& p, const ApplyPromotionsRequest& request) {
  bool any_optional = false;
  for (const auto& c : p.conditions) {
    if (!c.is_required) {
      any_optional = true;
      continue;
    }
    KR_ASSIGN(bool holds, evaluate_promotion_condition(c, request));
    if (!holds) return false;
  }
  if (!any_optional) return true;
  for (const auto& c : p.conditions) {
    if (c.is_required) continue;
    KR_ASSIGN(bool holds, evaluate_promotion_condition(c, request));
    if (holds) return true;
  }
  return false;
}

}  // namespace

void sort_promotion_candidates(std::vector<PromotionCandidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const PromotionCandidate& a, const PromotionCandidate& b) {
                     // Strictly less, as a sort needs; equal priorities keep their order of
                     // arrival, which decides who discounts first.
                     return a.promotion->priority < b.promotion->priority;
                   });
}

Result<std::int32_t, std::string> parse_condition_integer(std::string_view value) {
  if (value.empty()) return Err(std::string("cannot parse integer from empty string"));
  bool negative = false;
  std::size_t i = 0;
  if (value[0] == '+' || value[0] == '-') {
    negative = value[0] == '-';
    i = 1;
    if (value.size() == 1) return Err(std::string("invalid digit found in string"));
  }
  std::int64_t magnitude = 0;
  bool overflow = false;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c < '0' || c > '9') return Err(std::string("invalid digit found in string"));
    // After an overflow the loop keeps scanning without accumulating, so a bad character later in
    // a long number is still reported as an invalid digit and `magnitude` cannot overflow.
    if (!overflow) {
      magnitude = magnitude * 10 + (c - '0');
      // One above the maximum is let through because -2147483648 is valid; the same magnitude
      // without a minus is turned down after the loop.
      if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) overflow = true;
    }
  }
  if (negative) {
    if (overflow || magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
      return Err(std::string("number too small to fit in target type"));
    return static_cast<std::int32_t>(-magnitude);
  }
  if (overflow || magnitude > std::numeric_limits<std::int32_t>::max())
    return Err(std::string("number too large to fit in target type"));
  return static_cast<std::int32_t>(magnitude);
}

bool compare_condition_text(std::string_view request_text, ConditionOperator op, std::string_view value) {
  const std::string have = to_lower_full(request_text);
  const std::string want = to_lower_full(value);
  switch (op) {
    case ConditionOperator::Equals: return have == want;
    case ConditionOperator::NotEquals: return have != want;
    case ConditionOperator::Contains: return have.find(want) != std::string::npos;
    case ConditionOperator::NotContains: return have.find(want) == std::string::npos;
    case ConditionOperator::In:
    case ConditionOperator::NotIn: {
      bool found = false;
      // The elements are views into `want`, which lives until the function returns. They are
      // trimmed, while `have` is compared as it is.
      for (std::string_view element : list_elements(want))
        if (element == have) found = true;
      return op == ConditionOperator::In ? found : !found;
    }
    default:
      return false;
  }
}

Result<bool, CommerceError> evaluate_promotion_condition(const PromotionCondition& c,
                                                         const ApplyPromotionsRequest& request) {
  switch (c.condition_type) {
    case ConditionType::MinimumSubtotal: {
      auto value = Decimal::parse(c.value);
      if (!value.ok()) return Err(bad_value(c, value.error()));
      return numeric_holds(Decimal::compare(request.subtotal, value.value()), c.op);
    }
    case ConditionType::MinimumQuantity:
    case ConditionType::CartItemCount: {
      auto value = parse_condition_integer(c.value);
      if (!value.ok()) return Err(bad_value(c, value.error()));
      std::int64_t tested = 0;
      if (c.condition_type == ConditionType::CartItemCount) {
        // Counts cart lines, not units: one line with quantity 3 is 1 here but 3 for
        // MinimumQuantity.
        tested = static_cast<std::int64_t>(request.items.size());
      } else {
        for (const auto& item : request.items) tested += item.quantity;
      }
      const std::int64_t want = value.value();
      return numeric_holds(tested < want ? -1 : (tested > want ? 1 : 0), c.op);
    }
    case ConditionType::FirstOrder:
      return request.is_first_order;
    case ConditionType::ShippingCountry:
      // Absent data fails the condition under every operator, including NotEquals and NotIn.
      if (!request.shipping_country) return false;
      return compare_condition_text(*request.shipping_country, c.op, c.value);
    case ConditionType::ShippingState:
      if (!request.shipping_state) return false;
      return compare_condition_text(*request.shipping_state, c.op, c.value);
    case ConditionType::CustomerId:
      if (!request.customer_id) return false;
      return compare_condition_text(request.customer_id->to_string(), c.op, c.value);
    case ConditionType::ProductInCart:
    case ConditionType::CategoryInCart:
    case ConditionType::SkuInCart: {
      // Without cart lines there is nothing to test, so the condition is not met.
      if (request.items.empty()) return false;
      // `found` covers the whole cart before the operator is applied, so NotIn holds only if no
      // line matches. Testing it line by line would let one unrelated item satisfy it.
      bool found = false;
      for (const auto& item : request.items) {
        if (c.condition_type == ConditionType::ProductInCart) {
          if (item.product_id && any_uuid_listed({*item.product_id}, c.value)) found = true;
        } else if (c.condition_type == ConditionType::CategoryInCart) {
          if (any_uuid_listed(item.category_ids, c.value)) found = true;
        } else if (item.sku) {
          // SKUs must match exactly, including case, unlike the text conditions above.
          for (std::string_view element : list_elements(c.value))
            if (element == *item.sku) found = true;
        }
      }
      return membership_holds(found, c.op);
    }
    case ConditionType::CustomerGroup:
    case ConditionType::CustomerEmailDomain:
    case ConditionType::PaymentMethod:
      // The request carries no group, e-mail or payment method: such a
      // condition cannot be shown to hold, so it does not grant the discount.
      return false;
  }
  return false;
}

Result<PromotionApplicationResult, CommerceError> evaluate_candidates(
    const ApplyPromotionsRequest& request, std::vector<PromotionCandidate> candidates,
    std::vector<PromotionRejection> rejected, const UsageCounts& counts) {
  // The same stable order as sort_promotion_candidates, over pointers: the
  // candidates are large and need not move.
  std::vector<PromotionCandidate*> order;
  order.reserve(candidates.size());
  // The pointers refer into `candidates`, so that vector must not grow or be reordered while
  // `order` is in use.
  for (PromotionCandidate& c : candidates) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const PromotionCandidate* a, const PromotionCandidate* b) {
    return a->promotion->priority < b->promotion->priority;
  });
  PromotionApplicationResult result;
  result.rejected = std::move(rejected);
  Decimal order_discount_total;
  Decimal shipping_discount_total;
  bool exclusive_applied = false;
  std::unordered_set<Uuid> applied_ids;

  for (PromotionCandidate* next : order) {
    const PromotionCandidate& candidate = *next;
    const Promotion& p = *candidate.promotion;
    // A promotion entered twice, or found both as automatic and by its
    // code, takes effect once.
    if (applied_ids.count(p.id)) continue;
    auto reject = [&](std::string reason, RejectionKind kind) {
      result.rejected.push_back(PromotionRejection{std::move(reason), candidate.coupon_code, p.id, kind});
    };
    const Instant now = Instant::now();
    if (!promotion_is_active_at(p, now)) {
      reject("Promotion is not active", RejectionKind::Inactive);
      continue;
    }
    if (!p.eligible_customer_groups.empty()) {
      // The request names no customer group, so membership cannot be shown.
      reject("Customer is not eligible for this promotion", RejectionKind::CustomerNotEligible);
      continue;
    }
    if (!p.eligible_customer_ids.empty() && !contains_id(p.eligible_customer_ids, request.customer_id)) {
      reject("Customer is not eligible for this promotion", RejectionKind::CustomerNotEligible);
      continue;
    }
    if (p.stacking == StackingBehavior::Exclusive && exclusive_applied) {
      reject("Cannot combine with other promotions", RejectionKind::NotCombinable);
      continue;
    }
    KR_ASSIGN(bool met, conditions_hold(p, request));
    if (!met) {
      reject("Promotion conditions not met", RejectionKind::ConditionsNotMet);
      continue;
    }
    // Without a customer id there is nobody to count uses for, so the limit is not tested.
    if (p.per_customer_limit && request.customer_id) {
      KR_ASSIGN(std::int64_t uses, counts.promotion_uses(p.id, *request.customer_id));
      // The limit is the number of uses allowed: with a limit of 2, a customer with 2 recorded
      // uses is turned away.
      if (uses >= *p.per_customer_limit) {
        reject("Per-customer usage limit reached", RejectionKind::LimitReached);
        continue;
      }
    }

    KR_ASSIGN(Base base, base_of(p, request));
    // Order discounts build on each other. On a subtotal of 100, 10% takes 10, and a following 20%
    // is computed on 90 and takes 18, for a total of 28. Shipping discounts do not reduce this
    // remainder.
    KR_ASSIGN(Decimal remaining, checked(request.subtotal.checked_sub(order_discount_total)));
    Decimal effective = base.amount;
    if (remaining < effective) effective = remaining;
    // Fixed and bundle amounts are not limited to the remainder, so it can drop below zero; a
    // negative base would turn percentages into surcharges.
    if (effective.is_negative()) effective = Decimal::zero();

    KR_ASSIGN(Decimal amount, raw_amount(p, request, base, effective));
    if (capped_to_base(p) && amount > effective) amount = effective;
    // Caps come before rounding, and the positive test comes after it, so an amount of 0.004
    // becomes zero and is dropped. Such a promotion is neither recorded as applied nor listed as
    // rejected.
    if (p.max_discount_amount && *p.max_discount_amount < amount) amount = *p.max_discount_amount;
    amount = amount.round_dp(2);
    if (!amount.is_positive()) continue;

    if (p.target == PromotionTarget::Shipping) {
      KR_ASSIGN(shipping_discount_total, checked(shipping_discount_total.checked_add(amount)));
    } else {
      KR_ASSIGN(order_discount_total, checked(order_discount_total.checked_add(amount)));
    }
    result.applied_promotions.push_back(AppliedPromotionRecord{
        p.id, p.code, p.name, describe_promotion_discount(p), candidate.coupon_code, amount, p.target,
        p.promotion_type});
    // Reached only once a discount was granted, so an exclusive promotion that yields nothing does
    // not block a later exclusive one.
    applied_ids.insert(p.id);
    if (p.stacking == StackingBehavior::Exclusive) exclusive_applied = true;
  }

  result.original_subtotal = request.subtotal;
  result.original_shipping = request.shipping_amount;
  // Both totals are capped here, not in the individual records, so the recorded amounts can add up
  // to more than the totals. With shipping of 8 and two shipping discounts of 5, the total is 8
  // and final shipping is 0.
  result.shipping_discount =
      shipping_discount_total > request.shipping_amount ? request.shipping_amount : shipping_discount_total;
  result.total_discount = order_discount_total > request.subtotal ? request.subtotal : order_discount_total;
  KR_ASSIGN(result.discounted_subtotal, checked(request.subtotal.checked_sub(result.total_discount)));
  KR_ASSIGN(result.final_shipping, checked(request.shipping_amount.checked_sub(result.shipping_discount)));
  KR_ASSIGN(result.grand_total, checked(result.discounted_subtotal.checked_add(result.final_shipping)));
  return result;
}

}  // namespace kestrune::pricing
