// Promotions and coupon codes: the records and the eight enumerations, with
// their stored forms, the printed names the Python layer shows and the
// readers that turn stored texts back into values.
//
// The records carry no checks: any combination of fields can be stored and
// read; meaning comes from the evaluation (promotion_evaluation.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/json.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::pricing {

enum class PromotionType : std::uint8_t {
  PercentageOff, FixedAmountOff, BuyXGetY, FreeShipping, TieredDiscount, BundleDiscount,
  FirstOrderDiscount, GiftWithPurchase
};
enum class PromotionTrigger : std::uint8_t { Automatic, CouponCode, Both };
enum class PromotionTarget : std::uint8_t { Order, Product, Category, Shipping, LineItem };
enum class StackingBehavior : std::uint8_t { Stackable, Exclusive, SelectiveStack };
enum class PromotionStatus : std::uint8_t { Draft, Scheduled, Active, Paused, Expired, Exhausted, Archived };
enum class ConditionType : std::uint8_t {
  MinimumSubtotal, MinimumQuantity, ProductInCart, CategoryInCart, SkuInCart, CustomerGroup,
  FirstOrder, CustomerEmailDomain, ShippingCountry, ShippingState, PaymentMethod, CartItemCount,
  CustomerId
};
enum class ConditionOperator : std::uint8_t {
  Equals, NotEquals, GreaterThan, GreaterThanOrEqual, LessThan, LessThanOrEqual, Contains,
  NotContains, In, NotIn
};
enum class CouponStatus : std::uint8_t { Active, Disabled, Exhausted, Expired };

// Stored forms ("percentage_off"), written to rows and SQL filters.
std::string_view stored_form(PromotionType v);
std::string_view stored_form(PromotionTrigger v);
std::string_view stored_form(PromotionTarget v);
std::string_view stored_form(StackingBehavior v);
std::string_view stored_form(PromotionStatus v);
std::string_view stored_form(ConditionType v);
std::string_view stored_form(ConditionOperator v);
std::string_view stored_form(CouponStatus v);

// Printed names ("PercentageOff"); ConditionOperator has none.
std::string_view printed_name(PromotionType v);
std::string_view printed_name(PromotionTrigger v);
std::string_view printed_name(PromotionTarget v);
std::string_view printed_name(StackingBehavior v);
std::string_view printed_name(PromotionStatus v);
std::string_view printed_name(ConditionType v);
std::string_view printed_name(CouponStatus v);

// Readers of stored texts: the stored form or the same without underscores,
// ASCII case ignored, nothing trimmed. Failure reason "Matching variant not found".
Result<PromotionType, std::string> parse_promotion_type(std::string_view text);
Result<PromotionTrigger, std::string> parse_promotion_trigger(std::string_view text);
Result<PromotionTarget, std::string> parse_promotion_target(std::string_view text);
Result<StackingBehavior, std::string> parse_stacking_behavior(std::string_view text);
Result<PromotionStatus, std::string> parse_promotion_status(std::string_view text);
Result<ConditionType, std::string> parse_condition_type(std::string_view text);
Result<ConditionOperator, std::string> parse_condition_operator(std::string_view text);
// Unicode white space trimmed, ASCII lower-cased, then exact; failure
// "Unknown coupon status: <text as given>".
Result<CouponStatus, std::string> parse_coupon_status(std::string_view text);

// Type paths named in row-parse failures.
inline constexpr std::string_view kPromotionTypePath = "kestrune_core::models::promotion::";

struct PromotionCondition {
  Uuid id;
  Uuid promotion_id;
  ConditionType condition_type = ConditionType::MinimumSubtotal;
  ConditionOperator op = ConditionOperator::Equals;
  std::string value;
  bool is_required = true;
};

struct DiscountTier {
  Decimal min_value;
  std::optional<Decimal> max_value;
  std::optional<Decimal> percentage_off;
  std::optional<Decimal> fixed_amount_off;
};

struct Promotion {
  Uuid id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> internal_notes;
  PromotionType promotion_type = PromotionType::PercentageOff;
  PromotionTrigger trigger = PromotionTrigger::Automatic;
  PromotionTarget target = PromotionTarget::Order;
  StackingBehavior stacking = StackingBehavior::Stackable;
  PromotionStatus status = PromotionStatus::Draft;
  std::optional<Decimal> percentage_off;
  std::optional<Decimal> fixed_amount_off;
  std::optional<Decimal> max_discount_amount;
  std::optional<std::int32_t> buy_quantity;
  std::optional<std::int32_t> get_quantity;
  std::optional<Decimal> get_discount_percent;
  std::optional<std::vector<DiscountTier>> tiers;
  std::optional<std::vector<Uuid>> bundle_product_ids;
  std::optional<Decimal> bundle_discount;
  Instant starts_at;
  std::optional<Instant> ends_at;
  std::optional<std::int32_t> total_usage_limit;
  std::optional<std::int32_t> per_customer_limit;
  std::int32_t usage_count = 0;
  std::vector<PromotionCondition> conditions;
  std::vector<Uuid> applicable_product_ids;
  std::vector<Uuid> applicable_category_ids;
  std::vector<std::string> applicable_skus;
  std::vector<Uuid> excluded_product_ids;
  std::vector<Uuid> excluded_category_ids;
  std::vector<Uuid> eligible_customer_ids;
  std::vector<std::string> eligible_customer_groups;
  CurrencyCode currency;
  std::int32_t priority = 0;
  std::optional<json::Value> metadata;
  Instant created_at;
  Instant updated_at;
};

struct Coupon {
  Uuid id;
  Uuid promotion_id;
  std::string code;
  CouponStatus status = CouponStatus::Active;
  std::optional<std::int32_t> usage_limit;
  std::optional<std::int32_t> per_customer_limit;
  std::int32_t usage_count = 0;
  std::optional<Instant> starts_at;
  std::optional<Instant> ends_at;
  std::optional<json::Value> metadata;
  Instant created_at;
  Instant updated_at;
};

// Whether a promotion can be granted at `now`: status active, inside its
// window (both bounds inclusive) and below its total usage limit.
bool promotion_is_active_at(const Promotion& promotion, const Instant& now);
// Whether a coupon code can be used at `now` by its own rules: status
// active, below its usage limit, inside its own window.
bool coupon_is_usable_at(const Coupon& coupon, const Instant& now);

// The text describing a promotion's discount ("20% off", "Buy 2 get 1 free").
std::string describe_promotion_discount(const Promotion& promotion);

// Inputs of the storage operations.
struct CreatePromotionCondition {
  ConditionType condition_type = ConditionType::MinimumSubtotal;
  ConditionOperator op = ConditionOperator::Equals;
  std::string value;
  bool is_required = true;
};

struct CreatePromotion {
  std::string name;
  std::optional<std::string> code;
  std::optional<std::string> description;
  std::optional<std::string> internal_notes;
  PromotionType promotion_type = PromotionType::PercentageOff;
  PromotionTrigger trigger = PromotionTrigger::Automatic;
  PromotionTarget target = PromotionTarget::Order;
  StackingBehavior stacking = StackingBehavior::Stackable;
  std::optional<Decimal> percentage_off;
  std::optional<Decimal> fixed_amount_off;
  std::optional<Decimal> max_discount_amount;
  std::optional<std::int32_t> buy_quantity;
  std::optional<std::int32_t> get_quantity;
  std::optional<Decimal> get_discount_percent;
  std::optional<std::vector<DiscountTier>> tiers;
  std::optional<std::vector<Uuid>> bundle_product_ids;
  std::optional<Decimal> bundle_discount;
  std::optional<Instant> starts_at;
  std::optional<Instant> ends_at;
  std::optional<std::int32_t> total_usage_limit;
  std::optional<std::int32_t> per_customer_limit;
  std::optional<std::vector<Uuid>> applicable_product_ids;
  std::optional<std::vector<Uuid>> applicable_category_ids;
  std::optional<std::vector<std::string>> applicable_skus;
  std::optional<std::vector<Uuid>> excluded_product_ids;
  std::optional<std::vector<Uuid>> excluded_category_ids;
  std::optional<std::vector<Uuid>> eligible_customer_ids;
  std::optional<std::vector<std::string>> eligible_customer_groups;
  std::optional<CurrencyCode> currency;
  std::optional<std::int32_t> priority;
  std::optional<json::Value> metadata;
  std::vector<CreatePromotionCondition> conditions;
};

struct UpdatePromotion {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> internal_notes;
  std::optional<PromotionStatus> status;
  std::optional<Decimal> percentage_off;
  std::optional<Decimal> fixed_amount_off;
  std::optional<Decimal> max_discount_amount;
  std::optional<Instant> starts_at;
  std::optional<Instant> ends_at;
  std::optional<std::int32_t> total_usage_limit;
  std::optional<std::int32_t> per_customer_limit;
  std::optional<std::int32_t> priority;
};

struct PromotionFilter {
  std::optional<PromotionStatus> status;
  std::optional<PromotionType> promotion_type;
  std::optional<PromotionTrigger> trigger;
  std::optional<bool> is_active;
  std::optional<std::string> search;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct CreateCoupon {
  Uuid promotion_id;
  std::string code;
  std::optional<std::int32_t> usage_limit;
  std::optional<std::int32_t> per_customer_limit;
  std::optional<Instant> starts_at;
  std::optional<Instant> ends_at;
  std::optional<json::Value> metadata;
};

struct CouponFilter {
  std::optional<Uuid> promotion_id;
  std::optional<CouponStatus> status;
  std::optional<std::string> code;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// One recorded use of a promotion.
struct PromotionUsage {
  Uuid id;
  Uuid promotion_id;
  std::optional<Uuid> coupon_id;
  std::optional<Uuid> customer_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> cart_id;
  Decimal discount_amount;
  CurrencyCode currency;
  Instant used_at;
};

}  // namespace kestrune::pricing
