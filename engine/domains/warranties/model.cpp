/*
 * Converts the warranty enumerations to and from their stored texts, decides which claim status
 * changes and which warranties are acceptable, and makes document numbers. Each enumeration has
 * one constant table, used for both writing and parsing, so the two directions share the same
 * texts. Apart from the number generators, which read the clock and draw a random UUID, results
 * depend only on the values given.
 */
#include "engine/domains/warranties/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::warranties {

namespace {

// The readers fold ASCII case; a claim also takes the American "canceled".
constexpr EnumTable<WarrantyStatus> kWarrantyStatusTable{{.texts = kWarrantyStatusTexts, .fold = TextFold::AsciiCase}};
// The text arrays name no enumerators, so position is the only link: a new enumerator needs its
// text at the same place in the array.
constexpr EnumTable<WarrantyType> kWarrantyTypeTable{{.texts = kWarrantyTypeTexts, .fold = TextFold::AsciiCase}};
constexpr EnumSpelling kClaimStatusSpellings[] = {spelling("canceled", ClaimStatus::Cancelled)};
constexpr EnumTable<ClaimStatus> kClaimStatusTable{
    {.texts = kClaimStatusTexts, .spellings = kClaimStatusSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<ClaimResolution> kClaimResolutionTable{
    {.texts = kClaimResolutionTexts, .fold = TextFold::AsciiCase}};

// After the prefix come 8 date digits, 6 time digits, 3 for milliseconds, a hyphen and 8 hex
// digits: 4 + 17 + 1 + 8 = 30 characters. The random tail separates numbers made in the same
// millisecond.
std::string document_number(std::string_view prefix) {
  return std::string(prefix) + Instant::now().format("%Y%m%d%H%M%S%3f") + "-" +
         Uuid::new_v4().to_simple_string().substr(0, 8);
}

}  // namespace

std::string_view warranty_status_text(WarrantyStatus s) { return kWarrantyStatusTable.text(s); }
std::string_view warranty_type_text(WarrantyType t) { return kWarrantyTypeTable.text(t); }
std::string_view claim_status_text(ClaimStatus s) { return kClaimStatusTable.text(s); }
std::string_view claim_resolution_text(ClaimResolution r) { return kClaimResolutionTable.text(r); }

std::optional<WarrantyStatus> parse_warranty_status(std::string_view t) { return kWarrantyStatusTable.find(t); }
std::optional<WarrantyType> parse_warranty_type(std::string_view t) { return kWarrantyTypeTable.find(t); }
std::optional<ClaimStatus> parse_claim_status(std::string_view t) { return kClaimStatusTable.find(t); }
std::optional<ClaimResolution> parse_claim_resolution(std::string_view t) { return kClaimResolutionTable.find(t); }

// No status may move to itself, so a caller must handle an unchanged status before asking. Nothing
// returns to Submitted, and UnderReview can go straight to InProgress while Submitted cannot.
bool claim_transition_allowed(ClaimStatus from, ClaimStatus to) {
  using S = ClaimStatus;
  switch (from) {
    case S::Submitted:
      return to == S::UnderReview || to == S::InfoRequested || to == S::Approved || to == S::Denied ||
             to == S::Cancelled;
    case S::UnderReview:
      return to == S::InfoRequested || to == S::Approved || to == S::Denied || to == S::InProgress ||
             to == S::Cancelled;
    case S::InfoRequested:
      return to == S::UnderReview || to == S::Approved || to == S::Denied || to == S::Cancelled;
    case S::Approved: return to == S::InProgress || to == S::Completed || to == S::Cancelled;
    case S::InProgress: return to == S::Completed || to == S::Cancelled;
    case S::Denied:
    case S::Completed:
    case S::Cancelled: return false;
  }
  // Reached only by a value outside the enumerators, which is refused.
  return false;
}

bool Warranty::is_valid_for_claims_at(const Instant& now) const {
  if (status != WarrantyStatus::Active) return false;
  if (now < start_date) return false;
  // Both ends are inclusive: a claim at exactly start_date or end_date still counts.
  if (end_date && now > *end_date) return false;
  // With a limit of 3, a warranty with 2 claims used passes and one with 3 does not; a limit of 0
  // refuses the first claim.
  if (max_claims && claims_used >= *max_claims) return false;
  return true;
}

std::string generate_warranty_number() { return document_number("WRN-"); }
std::string generate_claim_number() { return document_number("CLM-"); }

}  // namespace kestrune::warranties
