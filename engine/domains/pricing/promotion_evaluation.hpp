// Evaluating promotions: which promotions apply to a subtotal, a shipping
// amount and the coupon codes a shopper entered, in which order and for how
// much. The evaluation only reads; granted uses are recorded separately
// (PromotionRepository::record_usage).
//
// Candidates are the active automatic promotions and the promotions of the
// coupon codes, sorted by priority (stable: automatic ones first among
// equals). Each is checked for activity, customer eligibility, stacking and
// conditions, then its discount is computed on what earlier ones left,
// capped and rounded to 2 places (halves to even). A promotion takes effect
// at most once per evaluation. Conditions whose data the request does not
// carry (customer group, e-mail domain, payment method; cart contents or
// customer when absent) count as not met.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/pricing/promotion_model.hpp"

namespace kestrune::pricing {

struct PromotionLineItem {
  std::optional<Uuid> product_id;
  std::vector<Uuid> category_ids;
  std::optional<std::string> sku;
  Decimal line_total;
  std::int32_t quantity = 0;
};

struct ApplyPromotionsRequest {
  std::vector<std::string> coupon_codes;
  std::vector<PromotionLineItem> items;
  std::optional<std::string> shipping_country;
  std::optional<std::string> shipping_state;
  Decimal subtotal;
  Decimal shipping_amount;
  std::optional<Uuid> customer_id;
  bool is_first_order = false;
  std::string currency;  // carried, not read
};

struct AppliedPromotionRecord {
  Uuid promotion_id;
  std::string promotion_code;
  std::string promotion_name;
  std::string description;
  std::optional<std::string> coupon_code;
  Decimal discount_amount;
  PromotionTarget target = PromotionTarget::Order;
  PromotionType promotion_type = PromotionType::PercentageOff;
};

enum class RejectionKind : std::uint8_t {
  InvalidCoupon, Inactive, LimitReached, CustomerNotEligible, NotCombinable, ConditionsNotMet
};

struct PromotionRejection {
  std::string reason;
  std::optional<std::string> coupon_code;
  std::optional<Uuid> promotion_id;
  RejectionKind kind = RejectionKind::InvalidCoupon;
};

struct PromotionApplicationResult {
  Decimal original_subtotal;
  Decimal total_discount;
  Decimal discounted_subtotal;
  Decimal original_shipping;
  Decimal shipping_discount;
  Decimal final_shipping;
  Decimal grand_total;
  std::vector<AppliedPromotionRecord> applied_promotions;
  std::vector<PromotionRejection> rejected;
};

// The arguments of PromotionRepository::record_usage. `currency` is stored
// as given; the record shows it upper-cased when it is three ASCII letters,
// else "USD".
struct RecordUsage {
  Uuid promotion_id;
  std::optional<Uuid> coupon_id;
  std::optional<Uuid> customer_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> cart_id;
  Decimal discount_amount;
  std::string currency;
};

// A promotion paired with the code that brought it in (none when automatic).
// The promotion is shared, not copied: apply hands out the promotions it
// keeps between calls.
struct PromotionCandidate {
  PromotionCandidate(Promotion p, std::optional<std::string> code)
      : promotion(std::make_shared<const Promotion>(std::move(p))), coupon_code(std::move(code)) {}
  PromotionCandidate(std::shared_ptr<const Promotion> p, std::optional<std::string> code)
      : promotion(std::move(p)), coupon_code(std::move(code)) {}

  std::shared_ptr<const Promotion> promotion;  // never null
  std::optional<std::string> coupon_code;
};

// What the evaluation reads besides the candidates: the per-customer usage
// counts (only asked when a customer is given and a limit is set).
class UsageCounts {
 public:
  virtual ~UsageCounts() = default;
  virtual Result<std::int64_t, CommerceError> promotion_uses(const Uuid& promotion_id,
                                                             const Uuid& customer_id) const = 0;
};

// Stable sort by priority, lowest first.
void sort_promotion_candidates(std::vector<PromotionCandidate>& candidates);

// A signed 32-bit integer: optional sign and digits, nothing else; errors
// "cannot parse integer from empty string", "invalid digit found in
// string", "number too large to fit in target type", "number too small to
// fit in target type".
Result<std::int32_t, std::string> parse_condition_integer(std::string_view value);
// Full Unicode lower-casing of both sides, then the operator.
bool compare_condition_text(std::string_view request_text, ConditionOperator op, std::string_view value);
// Whether one condition holds for the request; a value that cannot be read
// is DatabaseError "Invalid promotion condition value for <Type>: '<v>' - <reason>".
Result<bool, CommerceError> evaluate_promotion_condition(const PromotionCondition& condition,
                                                         const ApplyPromotionsRequest& request);

// Steps 3 onward of the evaluation over already gathered candidates (the
// coupon rejections found while gathering are passed in and kept first).
Result<PromotionApplicationResult, CommerceError> evaluate_candidates(
    const ApplyPromotionsRequest& request, std::vector<PromotionCandidate> candidates,
    std::vector<PromotionRejection> rejected, const UsageCounts& counts);

}  // namespace kestrune::pricing
