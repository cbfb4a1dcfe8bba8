// Text forms of the promotion enumerations, the activity tests and the
// discount description.
#include "engine/domains/pricing/promotion_model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

namespace kestrune::pricing {

namespace {

// The stored form of each value and the name it is printed with. The readers
// fold ASCII case, also take the stored form without its underscores, and
// refuse with one fixed text; a coupon status is read trimmed, ASCII case
// folded, and refused naming the text.
constexpr std::string_view kTypesStored[] = {
    "percentage_off", "fixed_amount_off", "buy_x_get_y", "free_shipping", "tiered_discount", "bundle_discount",
    "first_order_discount", "gift_with_purchase"};
// The table is given the texts and the enumeration type and nothing else, so a text's position is
// its only tie to a value: kTypesStored[2], "buy_x_get_y", stands for BuyXGetY because that is the
// third enumerator. An enumerator added in the middle needs its text at the same place in both the
// stored and the printed array. The same holds for the other tables below.
constexpr EnumTable<PromotionType> kTypesTable{
    {.texts = kTypesStored, .fold = TextFold::AsciiCaseOrCompact, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr std::string_view kTypesPrinted[] = {
    "PercentageOff", "FixedAmountOff", "BuyXGetY", "FreeShipping", "TieredDiscount", "BundleDiscount",
    "FirstOrderDiscount", "GiftWithPurchase"};
// Used for output only, so it sets no folding and no refusal text; reading goes through the stored
// table above.
constexpr EnumTable<PromotionType> kTypesPrintedTable{{.texts = kTypesPrinted}};
constexpr std::string_view kTriggersStored[] = {"automatic", "coupon_code", "both"};
constexpr EnumTable<PromotionTrigger> kTriggersTable{
    {.texts = kTriggersStored, .fold = TextFold::AsciiCaseOrCompact, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr std::string_view kTriggersPrinted[] = {"Automatic", "CouponCode", "Both"};
constexpr EnumTable<PromotionTrigger> kTriggersPrintedTable{{.texts = kTriggersPrinted}};
constexpr std::string_view kTargetsStored[] = {"order", "product", "category", "shipping", "line_item"};
constexpr EnumTable<PromotionTarget> kTargetsTable{
    {.texts = kTargetsStored, .fold = TextFold::AsciiCaseOrCompact, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr std::string_view kTargetsPrinted[] = {"Order", "Product", "Category", "Shipping", "LineItem"};
constexpr EnumTable<PromotionTarget> kTargetsPrintedTable{{.texts = kTargetsPrinted}};
constexpr std::string_view kStackingsStored[] = {"stackable", "exclusive", "selective_stack"};
constexpr EnumTable<StackingBehavior> kStackingsTable{
    {.texts = kStackingsStored, .fold = TextFold::AsciiCaseOrCompact, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr std::string_view kStackingsPrinted[] = {"Stackable", "Exclusive", "SelectiveStack"};
constexpr EnumTable<StackingBehavior> kStackingsPrintedTable{{.texts = kStackingsPrinted}};
constexpr std::string_view kStatusesStored[] = {
    "draft", "scheduled", "active", "paused", "expired", "exhausted", "archived"};
constexpr EnumTable<PromotionStatus> kStatusesTable{
    {.texts = kStatusesStored, .fold = TextFold::AsciiCaseOrCompact, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr std::string_view kStatusesPrinted[] = {
    "Draft", "Scheduled", "Active", "Paused", "Expired", "Exhausted", "Archived"};
constexpr EnumTable<PromotionStatus> kStatusesPrintedTable{{.texts = kStatusesPrinted}};
constexpr std::string_view kConditionTypesStored[] = {
    "minimum_subtotal", "minimum_quantity", "product_in_cart", "category_in_cart", "sku_in_cart", "customer_group",
    "first_order", "customer_email_domain", "shipping_country", "shipping_state", "payment_method", "cart_item_count",
    "customer_id"};
constexpr EnumTable<ConditionType> kConditionTypesTable{
    {.texts = kConditionTypesStored, .fold = TextFold::AsciiCaseOrCompact, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr std::string_view kConditionTypesPrinted[] = {
    "MinimumSubtotal", "MinimumQuantity", "ProductInCart", "CategoryInCart", "SkuInCart", "CustomerGroup",
    "FirstOrder", "CustomerEmailDomain", "ShippingCountry", "ShippingState", "PaymentMethod", "CartItemCount",
    "CustomerId"};
constexpr EnumTable<ConditionType> kConditionTypesPrintedTable{{.texts = kConditionTypesPrinted}};
constexpr std::string_view kOperatorsStored[] = {
    "equals", "not_equals", "greater_than", "greater_than_or_equal", "less_than", "less_than_or_equal", "contains",
    "not_contains", "in", "not_in"};
constexpr EnumTable<ConditionOperator> kOperatorsTable{
    {.texts = kOperatorsStored, .fold = TextFold::AsciiCaseOrCompact, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
// The order differs from the promotion statuses: here exhausted comes before expired, as in
// CouponStatus, while PromotionStatus has Expired before Exhausted. Copying the order from one
// list to the other would swap the two meanings.
constexpr std::string_view kCouponStatusesStored[] = {"active", "disabled", "exhausted", "expired"};
constexpr std::string_view kCouponStatusesPrinted[] = {"Active", "Disabled", "Exhausted", "Expired"};
constexpr EnumTable<CouponStatus> kCouponStatusesPrintedTable{{.texts = kCouponStatusesPrinted}};
// None of the four texts holds an underscore, so plain case folding already accepts as much as the
// compact form would.
constexpr EnumTable<CouponStatus> kCouponStatusesTable{{.texts = kCouponStatusesStored, .fold = TextFold::AsciiCase,
                                                        .trim = TextTrim::UnicodeWhitespace,
                                                        .refusal = "Unknown coupon status: "}};

// A fraction as a whole percentage, halves to even (0.205 -> "20", 0.215 -> "22").
std::string percent_text(const Decimal& fraction) {
  // The product is checked because a very large fraction can overflow; in that case the text is
  // the fraction itself, unscaled.
  auto scaled = fraction.checked_mul(Decimal::from_i64(100));
  if (!scaled.ok()) return fraction.to_string();
  Decimal p = scaled->round_dp(0);
  // Anything that rounds to nothing takes this path, so the text does not depend on how Decimal
  // writes a zero: 0.004 becomes 0.4, then "0".
  if (p.is_zero()) return "0";
  return p.to_string();
}

// Only a missing quantity becomes 1; a stored 0 is printed as 0.
std::string int_or_one(const std::optional<std::int32_t>& v) {
  return std::to_string(v.value_or(1));
}

}  // namespace

// The argument's type picks the overload and so the table. Writing uses the same table as the
// matching parse function, so a text written here reads back as the same value.
std::string_view stored_form(PromotionType v) { return kTypesTable.text(v); }
std::string_view stored_form(PromotionTrigger v) { return kTriggersTable.text(v); }
std::string_view stored_form(PromotionTarget v) { return kTargetsTable.text(v); }
std::string_view stored_form(StackingBehavior v) { return kStackingsTable.text(v); }
std::string_view stored_form(PromotionStatus v) { return kStatusesTable.text(v); }
std::string_view stored_form(ConditionType v) { return kConditionTypesTable.text(v); }
std::string_view stored_form(ConditionOperator v) { return kOperatorsTable.text(v); }
std::string_view stored_form(CouponStatus v) { return kCouponStatusesTable.text(v); }

// Each printed name is its stored form without underscores in another case, so the parse functions
// accept it too: "BuyXGetY" and "buy_x_get_y" both read as BuyXGetY.
std::string_view printed_name(PromotionType v) { return kTypesPrintedTable.text(v); }
std::string_view printed_name(PromotionTrigger v) { return kTriggersPrintedTable.text(v); }
std::string_view printed_name(PromotionTarget v) { return kTargetsPrintedTable.text(v); }
std::string_view printed_name(StackingBehavior v) { return kStackingsPrintedTable.text(v); }
std::string_view printed_name(PromotionStatus v) { return kStatusesPrintedTable.text(v); }
std::string_view printed_name(ConditionType v) { return kConditionTypesPrintedTable.text(v); }
std::string_view printed_name(CouponStatus v) { return kCouponStatusesPrintedTable.text(v); }

// These readers are passed by name to storage::enum_at when rows are mapped. Their refusal leaves
// out the offending text, so the caller has to supply the type and column. Nothing is trimmed:
// "PERCENTAGE_OFF" is accepted, " percentage_off" is refused.
Result<PromotionType, std::string> parse_promotion_type(std::string_view t) { return kTypesTable.parse(t); }
Result<PromotionTrigger, std::string> parse_promotion_trigger(std::string_view t) { return kTriggersTable.parse(t); }
Result<PromotionTarget, std::string> parse_promotion_target(std::string_view t) { return kTargetsTable.parse(t); }
Result<StackingBehavior, std::string> parse_stacking_behavior(std::string_view t) { return kStackingsTable.parse(t); }
Result<PromotionStatus, std::string> parse_promotion_status(std::string_view t) { return kStatusesTable.parse(t); }
Result<ConditionType, std::string> parse_condition_type(std::string_view t) { return kConditionTypesTable.parse(t); }
Result<ConditionOperator, std::string> parse_condition_operator(std::string_view t) { return kOperatorsTable.parse(t); }

// More lenient on white space than the readers above: " Active " gives Active.
Result<CouponStatus, std::string> parse_coupon_status(std::string_view text) {
  return kCouponStatusesTable.parse(text);
}

// Reads the record only and changes nothing. The stored status decides first, so a Scheduled
// promotion stays inactive after starts_at has passed until its status is set to Active. The
// per-customer limit and the conditions play no part here.
bool promotion_is_active_at(const Promotion& p, const Instant& now) {
  if (p.status != PromotionStatus::Active) return false;
  if (now < p.starts_at) return false;
  // A missing ends_at means the promotion has no end; starts_at is not optional and is tested in
  // every case.
  if (p.ends_at && now > *p.ends_at) return false;
  // With a limit of 100, a count of 99 still passes and 100 does not. A limit of 0 refuses from
  // the start, and a missing limit never refuses.
  if (p.total_usage_limit && p.usage_count >= *p.total_usage_limit) return false;
  return true;
}

// Looks at the coupon's own record alone. The promotion it belongs to has its own status, window
// and limit, which promotion_is_active_at tests separately, and per_customer_limit is not
// consulted.
bool coupon_is_usable_at(const Coupon& c, const Instant& now) {
  if (c.status != CouponStatus::Active) return false;
  if (c.usage_limit && c.usage_count >= *c.usage_limit) return false;
  // Both bounds are optional here, unlike a promotion's start; with neither set, every instant
  // passes.
  if (c.starts_at && now < *c.starts_at) return false;
  if (c.ends_at && now > *c.ends_at) return false;
  return true;
}

// The records carry no checks, so a type's amount may be missing; each case that prints an amount
// has a general wording to fall back on.
std::string describe_promotion_discount(const Promotion& p) {
  switch (p.promotion_type) {
    case PromotionType::PercentageOff:
      // The percentage is stored as a fraction: 0.2 prints as "20% off".
      if (p.percentage_off) return percent_text(*p.percentage_off) + "% off";
      return "Percentage discount";
    case PromotionType::FixedAmountOff:
      if (p.fixed_amount_off) return "$" + p.fixed_amount_off->to_string() + " off";
      return "Fixed discount";
    case PromotionType::BuyXGetY: {
      // A missing percentage counts as one, the whole price, so the items gained are described as
      // free.
      const Decimal d = p.get_discount_percent.value_or(Decimal::one());
      std::string text = "Buy " + int_or_one(p.buy_quantity) + " get " + int_or_one(p.get_quantity);
      // The exact fraction is compared, not the rounded percentage. Buy 2 get 1 with 0.5 gives
      // "Buy 2 get 1 at 50% off", and 0.999 gives "at 100% off" rather than "free".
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
      // The percentage wins when both amounts are set; the fixed amount is described only without
      // it.
      if (p.percentage_off) return percent_text(*p.percentage_off) + "% off first order";
      if (p.fixed_amount_off) return "$" + p.fixed_amount_off->to_string() + " off first order";
      return "First order discount";
    case PromotionType::GiftWithPurchase:
      return "Gift with purchase";
  }
  // Every enumerator returns inside the switch, so this is reached only by a value outside the
  // enumeration. Having no default label lets compilers warn when a new enumerator has no case.
  return "";
}

}  // namespace kestrune::pricing
