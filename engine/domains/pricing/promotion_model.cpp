// Text forms of the promotion enumerations, the activity tests and the
// discount description.
#include "engine/domains/pricing/promotion_model.hpp"

#include <array>

#include "engine/core/enum_texts.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::pricing {

namespace {

template <typename E>
struct EnumForms {
  E value;
  std::string_view stored;
  std::string_view printed;
};

constexpr std::array<EnumForms<PromotionType>, 8> kTypes{{
    {PromotionType::PercentageOff, "percentage_off", "PercentageOff"},
    {PromotionType::FixedAmountOff, "fixed_amount_off", "FixedAmountOff"},
    {PromotionType::BuyXGetY, "buy_x_get_y", "BuyXGetY"},
    {PromotionType::FreeShipping, "free_shipping", "FreeShipping"},
    {PromotionType::TieredDiscount, "tiered_discount", "TieredDiscount"},
    {PromotionType::BundleDiscount, "bundle_discount", "BundleDiscount"},
    {PromotionType::FirstOrderDiscount, "first_order_discount", "FirstOrderDiscount"},
    {PromotionType::GiftWithPurchase, "gift_with_purchase", "GiftWithPurchase"},
}};
constexpr std::array<EnumForms<PromotionTrigger>, 3> kTriggers{{
    {PromotionTrigger::Automatic, "automatic", "Automatic"},
    {PromotionTrigger::CouponCode, "coupon_code", "CouponCode"},
    {PromotionTrigger::Both, "both", "Both"},
}};
constexpr std::array<EnumForms<PromotionTarget>, 5> kTargets{{
    {PromotionTarget::Order, "order", "Order"},
    {PromotionTarget::Product, "product", "Product"},
    {PromotionTarget::Category, "category", "Category"},
    {PromotionTarget::Shipping, "shipping", "Shipping"},
    {PromotionTarget::LineItem, "line_item", "LineItem"},
}};
constexpr std::array<EnumForms<StackingBehavior>, 3> kStackings{{
    {StackingBehavior::Stackable, "stackable", "Stackable"},
    {StackingBehavior::Exclusive, "exclusive", "Exclusive"},
    {StackingBehavior::SelectiveStack, "selective_stack", "SelectiveStack"},
}};
constexpr std::array<EnumForms<PromotionStatus>, 7> kStatuses{{
    {PromotionStatus::Draft, "draft", "Draft"},
    {PromotionStatus::Scheduled, "scheduled", "Scheduled"},
    {PromotionStatus::Active, "active", "Active"},
    {PromotionStatus::Paused, "paused", "Paused"},
    {PromotionStatus::Expired, "expired", "Expired"},
    {PromotionStatus::Exhausted, "exhausted", "Exhausted"},
    {PromotionStatus::Archived, "archived", "Archived"},
}};
constexpr std::array<EnumForms<ConditionType>, 13> kConditionTypes{{
    {ConditionType::MinimumSubtotal, "minimum_subtotal", "MinimumSubtotal"},
    {ConditionType::MinimumQuantity, "minimum_quantity", "MinimumQuantity"},
    {ConditionType::ProductInCart, "product_in_cart", "ProductInCart"},
    {ConditionType::CategoryInCart, "category_in_cart", "CategoryInCart"},
    {ConditionType::SkuInCart, "sku_in_cart", "SkuInCart"},
    {ConditionType::CustomerGroup, "customer_group", "CustomerGroup"},
    {ConditionType::FirstOrder, "first_order", "FirstOrder"},
    {ConditionType::CustomerEmailDomain, "customer_email_domain", "CustomerEmailDomain"},
    {ConditionType::ShippingCountry, "shipping_country", "ShippingCountry"},
    {ConditionType::ShippingState, "shipping_state", "ShippingState"},
    {ConditionType::PaymentMethod, "payment_method", "PaymentMethod"},
    {ConditionType::CartItemCount, "cart_item_count", "CartItemCount"},
    {ConditionType::CustomerId, "customer_id", "CustomerId"},
}};
constexpr std::array<EnumForms<ConditionOperator>, 10> kOperators{{
    {ConditionOperator::Equals, "equals", ""},
    {ConditionOperator::NotEquals, "not_equals", ""},
    {ConditionOperator::GreaterThan, "greater_than", ""},
    {ConditionOperator::GreaterThanOrEqual, "greater_than_or_equal", ""},
    {ConditionOperator::LessThan, "less_than", ""},
    {ConditionOperator::LessThanOrEqual, "less_than_or_equal", ""},
    {ConditionOperator::Contains, "contains", ""},
    {ConditionOperator::NotContains, "not_contains", ""},
    {ConditionOperator::In, "in", ""},
    {ConditionOperator::NotIn, "not_in", ""},
}};
constexpr std::array<EnumForms<CouponStatus>, 4> kCouponStatuses{{
    {CouponStatus::Active, "active", "Active"},
    {CouponStatus::Disabled, "disabled", "Disabled"},
    {CouponStatus::Exhausted, "exhausted", "Exhausted"},
    {CouponStatus::Expired, "expired", "Expired"},
}};

template <typename E, std::size_t N>
const EnumForms<E>& forms_of(const std::array<EnumForms<E>, N>& table, E v) {
  return table[static_cast<std::size_t>(v)];
}

// The stored form without its underscores equals `text`, ASCII case ignored.
bool matches_compact(std::string_view stored, std::string_view text) {
  std::size_t j = 0;
  for (char c : stored) {
    if (c == '_') continue;
    if (j >= text.size()) return false;
    char t = text[j++];
    if (t >= 'A' && t <= 'Z') t = static_cast<char>(t - 'A' + 'a');
    if (t != c) return false;
  }
  return j == text.size();
}

template <typename E, std::size_t N>
Result<E, std::string> parse_lenient(const std::array<EnumForms<E>, N>& table, std::string_view text) {
  // Stored rows hold the exact forms; no stored form matches another one
  // leniently, so trying them first changes no result.
  for (const auto& f : table)
    if (f.stored == text) return f.value;
  for (const auto& f : table)
    if (str_eq_ignore_ascii_case(f.stored, text) || matches_compact(f.stored, text)) return f.value;
  return Err(std::string(kMatchingVariantNotFound));
}

// A fraction as a whole percentage, halves to even (0.205 -> "20", 0.215 -> "22").
std::string percent_text(const Decimal& fraction) {
  auto scaled = fraction.checked_mul(Decimal::from_i64(100));
  if (!scaled.ok()) return fraction.to_string();
  Decimal p = scaled->round_dp(0);
  if (p.is_zero()) return "0";
  return p.to_string();
}

std::string int_or_one(const std::optional<std::int32_t>& v) {
  return std::to_string(v.value_or(1));
}

}  // namespace

std::string_view stored_form(PromotionType v) { return forms_of(kTypes, v).stored; }
std::string_view stored_form(PromotionTrigger v) { return forms_of(kTriggers, v).stored; }
std::string_view stored_form(PromotionTarget v) { return forms_of(kTargets, v).stored; }
std::string_view stored_form(StackingBehavior v) { return forms_of(kStackings, v).stored; }
std::string_view stored_form(PromotionStatus v) { return forms_of(kStatuses, v).stored; }
std::string_view stored_form(ConditionType v) { return forms_of(kConditionTypes, v).stored; }
std::string_view stored_form(ConditionOperator v) { return forms_of(kOperators, v).stored; }
std::string_view stored_form(CouponStatus v) { return forms_of(kCouponStatuses, v).stored; }

std::string_view printed_name(PromotionType v) { return forms_of(kTypes, v).printed; }
std::string_view printed_name(PromotionTrigger v) { return forms_of(kTriggers, v).printed; }
std::string_view printed_name(PromotionTarget v) { return forms_of(kTargets, v).printed; }
std::string_view printed_name(StackingBehavior v) { return forms_of(kStackings, v).printed; }
std::string_view printed_name(PromotionStatus v) { return forms_of(kStatuses, v).printed; }
std::string_view printed_name(ConditionType v) { return forms_of(kConditionTypes, v).printed; }
std::string_view printed_name(CouponStatus v) { return forms_of(kCouponStatuses, v).printed; }

Result<PromotionType, std::string> parse_promotion_type(std::string_view t) { return parse_lenient(kTypes, t); }
Result<PromotionTrigger, std::string> parse_promotion_trigger(std::string_view t) { return parse_lenient(kTriggers, t); }
Result<PromotionTarget, std::string> parse_promotion_target(std::string_view t) { return parse_lenient(kTargets, t); }
Result<StackingBehavior, std::string> parse_stacking_behavior(std::string_view t) { return parse_lenient(kStackings, t); }
Result<PromotionStatus, std::string> parse_promotion_status(std::string_view t) { return parse_lenient(kStatuses, t); }
Result<ConditionType, std::string> parse_condition_type(std::string_view t) { return parse_lenient(kConditionTypes, t); }
Result<ConditionOperator, std::string> parse_condition_operator(std::string_view t) { return parse_lenient(kOperators, t); }

Result<CouponStatus, std::string> parse_coupon_status(std::string_view text) {
  std::string folded(trim_unicode_whitespace(text));
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& f : kCouponStatuses)
    if (f.stored == folded) return f.value;
  return Err("Unknown coupon status: " + std::string(text));
}

bool promotion_is_active_at(const Promotion& p, const Instant& now) {
  if (p.status != PromotionStatus::Active) return false;
  if (now < p.starts_at) return false;
  if (p.ends_at && now > *p.ends_at) return false;
  if (p.total_usage_limit && p.usage_count >= *p.total_usage_limit) return false;
  return true;
}

bool coupon_is_usable_at(const Coupon& c, const Instant& now) {
  if (c.status != CouponStatus::Active) return false;
  if (c.usage_limit && c.usage_count >= *c.usage_limit) return false;
  if (c.starts_at && now < *c.starts_at) return false;
  if (c.ends_at && now > *c.ends_at) return false;
  return true;
}

std::string describe_promotion_discount(const Promotion& p) {
  switch (p.promotion_type) {
    case PromotionType::PercentageOff:
      if (p.percentage_off) return percent_text(*p.percentage_off) + "% off";
      return "Percentage discount";
    case PromotionType::FixedAmountOff:
      if (p.fixed_amount_off) return "$" + p.fixed_amount_off->to_string() + " off";
      return "Fixed discount";
    case PromotionType::BuyXGetY: {
      const Decimal d = p.get_discount_percent.value_or(Decimal::one());
      std::string text = "Buy " + int_or_one(p.buy_quantity) + " get " + int_or_one(p.get_quantity);
      if (d == Decimal::one()) return text + " free";
      return text + " at " + percent_text(d) + "% off";
    }
    case PromotionType::FreeShipping:
      return "Free shipping";
    case PromotionType::TieredDiscount:
      return "Tiered discount";
    case PromotionType::BundleDiscount:
      return "Bundle discount";
    case PromotionType::FirstOrderDiscount:
      if (p.percentage_off) return percent_text(*p.percentage_off) + "% off first order";
      if (p.fixed_amount_off) return "$" + p.fixed_amount_off->to_string() + " off first order";
      return "First order discount";
    case PromotionType::GiftWithPurchase:
      return "Gift with purchase";
  }
  return "";
}

}  // namespace kestrune::pricing
