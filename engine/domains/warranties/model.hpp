// Warranties and warranty claims: the records, their four enumerations, the
// warranty number and the rule that decides whether a warranty takes a
// claim now.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::warranties {

enum class WarrantyStatus : std::uint8_t { Active, Expired, Voided, Transferred };
enum class WarrantyType : std::uint8_t { Standard, Extended, Limited, Lifetime, AccidentalDamage, Comprehensive };
enum class ClaimStatus : std::uint8_t {
  Submitted, UnderReview, InfoRequested, Approved, Denied, InProgress, Completed, Cancelled
};
enum class ClaimResolution : std::uint8_t { None, Repair, Replacement, Refund, StoreCredit, Denied };

inline constexpr std::array<std::string_view, 4> kWarrantyStatusTexts = {"active", "expired", "voided",
                                                                         "transferred"};
inline constexpr std::array<std::string_view, 6> kWarrantyTypeTexts = {
    "standard", "extended", "limited", "lifetime", "accidental_damage", "comprehensive"};
inline constexpr std::array<std::string_view, 8> kClaimStatusTexts = {
    "submitted", "under_review", "info_requested", "approved", "denied", "in_progress", "completed", "cancelled"};
inline constexpr std::array<std::string_view, 6> kClaimResolutionTexts = {"none",   "repair",       "replacement",
                                                                          "refund", "store_credit", "denied"};

std::string_view warranty_status_text(WarrantyStatus status);
std::string_view warranty_type_text(WarrantyType type);
std::string_view claim_status_text(ClaimStatus status);
std::string_view claim_resolution_text(ClaimResolution resolution);

// Column parsers: ASCII case ignored; a claim status also reads "canceled".
std::optional<WarrantyStatus> parse_warranty_status(std::string_view text);
std::optional<WarrantyType> parse_warranty_type(std::string_view text);
std::optional<ClaimStatus> parse_claim_status(std::string_view text);
std::optional<ClaimResolution> parse_claim_resolution(std::string_view text);

// The claim review machine: whether a claim stored in `from` may move to the
// different status `to`. Denied, completed and cancelled are final.
bool claim_transition_allowed(ClaimStatus from, ClaimStatus to);

struct Warranty {
  Uuid id;
  std::string warranty_number;
  Uuid customer_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> order_item_id;
  std::optional<Uuid> product_id;
  std::optional<std::string> sku;
  std::optional<std::string> serial_number;
  WarrantyStatus status = WarrantyStatus::Active;
  WarrantyType warranty_type = WarrantyType::Standard;
  std::optional<std::string> provider;
  std::optional<std::string> coverage_description;
  Instant purchase_date;
  Instant start_date;
  std::optional<Instant> end_date;  // none: the cover does not end
  std::optional<std::int32_t> duration_months;
  std::optional<Decimal> max_coverage_amount;
  std::optional<Decimal> deductible;
  std::optional<std::int32_t> max_claims;  // none: no limit
  std::int32_t claims_used = 0;
  std::optional<std::string> terms;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;

  // Active, started (now not before start_date), not ended (now not after
  // end_date) and below its claim limit, compared at full precision.
  bool is_valid_for_claims_at(const Instant& now) const;
  bool is_valid_for_claims() const { return is_valid_for_claims_at(Instant::now()); }
};

struct WarrantyClaim {
  Uuid id;
  std::string claim_number;
  Uuid warranty_id;
  Uuid customer_id;
  ClaimStatus status = ClaimStatus::Submitted;
  ClaimResolution resolution = ClaimResolution::None;
  std::string issue_description;
  std::optional<std::string> issue_category;
  std::optional<Instant> issue_date;
  std::optional<std::string> contact_phone;
  std::optional<std::string> contact_email;
  std::optional<std::string> shipping_address;
  std::optional<Decimal> repair_cost;
  std::optional<Uuid> replacement_product_id;
  std::optional<Decimal> refund_amount;
  std::optional<std::string> denial_reason;
  std::optional<std::string> internal_notes;
  std::optional<std::string> customer_notes;
  Instant submitted_at;
  std::optional<Instant> approved_at;
  std::optional<Instant> resolved_at;
  Instant created_at;
  Instant updated_at;
};

// "WRN-" + UTC now as "%Y%m%d%H%M%S%3f" + "-" + 8 lower-case hex digits of a
// new random UUID: 30 characters. No uniqueness check.
std::string generate_warranty_number();
// The same pattern with "CLM-".
std::string generate_claim_number();

// A month of cover is 30 days.
inline constexpr std::int64_t kSecondsPerWarrantyMonth = 2592000;

}  // namespace kestrune::warranties
