#include "engine/domains/warranties/model.hpp"

#include <span>

#include "engine/core/enum_texts.hpp"

namespace kestrune::warranties {

namespace {

template <typename E>
std::optional<E> parse_text(std::span<const std::string_view> texts, std::string_view text) {
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (str_eq_ignore_ascii_case(texts[i], text)) return static_cast<E>(i);
  return std::nullopt;
}

std::string document_number(std::string_view prefix) {
  return std::string(prefix) + Instant::now().format("%Y%m%d%H%M%S%3f") + "-" +
         Uuid::new_v4().to_simple_string().substr(0, 8);
}

}  // namespace

std::string_view warranty_status_text(WarrantyStatus s) { return kWarrantyStatusTexts[static_cast<std::size_t>(s)]; }
std::string_view warranty_type_text(WarrantyType t) { return kWarrantyTypeTexts[static_cast<std::size_t>(t)]; }
std::string_view claim_status_text(ClaimStatus s) { return kClaimStatusTexts[static_cast<std::size_t>(s)]; }
std::string_view claim_resolution_text(ClaimResolution r) {
  return kClaimResolutionTexts[static_cast<std::size_t>(r)];
}

std::optional<WarrantyStatus> parse_warranty_status(std::string_view t) {
  return parse_text<WarrantyStatus>(kWarrantyStatusTexts, t);
}
std::optional<WarrantyType> parse_warranty_type(std::string_view t) {
  return parse_text<WarrantyType>(kWarrantyTypeTexts, t);
}
std::optional<ClaimStatus> parse_claim_status(std::string_view t) {
  if (str_eq_ignore_ascii_case(t, "canceled")) return ClaimStatus::Cancelled;
  return parse_text<ClaimStatus>(kClaimStatusTexts, t);
}
std::optional<ClaimResolution> parse_claim_resolution(std::string_view t) {
  return parse_text<ClaimResolution>(kClaimResolutionTexts, t);
}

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
  return false;
}

bool Warranty::is_valid_for_claims_at(const Instant& now) const {
  if (status != WarrantyStatus::Active) return false;
  if (now < start_date) return false;
  if (end_date && now > *end_date) return false;
  if (max_claims && claims_used >= *max_claims) return false;
  return true;
}

std::string generate_warranty_number() { return document_number("WRN-"); }
std::string generate_claim_number() { return document_number("CLM-"); }

}  // namespace kestrune::warranties
