// Texts, names and parsers of the quality enumerations; document numbers.
#include "engine/domains/quality/model.hpp"

#include <array>

#include "engine/core/enum_texts.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::quality {

namespace {

template <std::size_t N>
using Texts = std::array<std::string_view, N>;

constexpr Texts<kInspectionTypeCount> kTypeTexts = {"incoming", "receiving", "in_process", "final", "random", "return"};
constexpr Texts<kInspectionTypeCount> kTypeNames = {"Incoming", "Receiving", "InProcess", "Final", "Random", "Return"};
constexpr Texts<kInspectionStatusCount> kInspectionStatusTexts = {
    "pending", "scheduled", "in_progress", "passed", "failed", "partial_pass", "on_hold", "cancelled"};
constexpr Texts<kInspectionStatusCount> kInspectionStatusNames = {
    "Pending", "Scheduled", "InProgress", "Passed", "Failed", "PartialPass", "OnHold", "Cancelled"};
constexpr Texts<kInspectionResultCount> kResultTexts = {"pending", "pass", "fail", "conditional_pass"};
constexpr Texts<kNcrStatusCount> kNcrStatusTexts = {"open",           "under_review",      "pending_disposition",
                                                    "corrective_action", "preventive_action", "verification",
                                                    "closed",         "cancelled"};
constexpr Texts<kNcrStatusCount> kNcrStatusNames = {"Open",           "UnderReview",      "PendingDisposition",
                                                    "CorrectiveAction", "PreventiveAction", "Verification",
                                                    "Closed",         "Cancelled"};
constexpr Texts<kNonConformanceSourceCount> kSourceTexts = {"inspection",      "customer_complaint", "internal_audit",
                                                            "supplier_issue",  "production_defect",  "shipping_damage"};
constexpr Texts<kNonConformanceSourceCount> kSourceNames = {"Inspection",    "CustomerComplaint", "InternalAudit",
                                                            "SupplierIssue", "ProductionDefect",  "ShippingDamage"};
constexpr Texts<kSeverityCount> kSeverityTexts = {"critical", "major", "minor", "observation"};
constexpr Texts<kSeverityCount> kSeverityNames = {"Critical", "Major", "Minor", "Observation"};
constexpr Texts<kDispositionCount> kDispositionTexts = {"use_as_is", "rework",    "repair",         "scrap",
                                                        "return_to_vendor", "downgrade", "sort_and_screen"};
constexpr Texts<kHoldTypeCount> kHoldTexts = {"quality_inspection", "customer_return", "recall",         "damaged",
                                              "expired",            "quarantine",      "regulatory_hold",
                                              "investigation_hold"};
constexpr Texts<kHoldTypeCount> kHoldNames = {"QualityInspection", "CustomerReturn", "Recall",         "Damaged",
                                              "Expired",           "Quarantine",     "RegulatoryHold",
                                              "InvestigationHold"};

template <typename E, std::size_t N>
std::optional<E> find(const Texts<N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (str_eq_ignore_ascii_case(text, texts[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view at(const Texts<N>& texts, E v) {
  return texts[static_cast<std::size_t>(v)];
}

std::string document_number(std::string_view prefix) {
  std::string number(prefix);
  number += Instant::now().format("%Y%m%d%H%M%S%3f");
  number += '-';
  number += Uuid::new_v4().to_string().substr(0, 8);
  return number;
}

}  // namespace

std::string_view inspection_type_text(InspectionType v) { return at(kTypeTexts, v); }
std::string_view inspection_type_name(InspectionType v) { return at(kTypeNames, v); }
std::optional<InspectionType> parse_inspection_type(std::string_view text) {
  return find<InspectionType>(kTypeTexts, text);
}

std::string_view inspection_status_text(InspectionStatus v) { return at(kInspectionStatusTexts, v); }
std::string_view inspection_status_name(InspectionStatus v) { return at(kInspectionStatusNames, v); }
std::optional<InspectionStatus> parse_inspection_status(std::string_view text) {
  return find<InspectionStatus>(kInspectionStatusTexts, text);
}

std::string_view inspection_result_text(InspectionResult v) { return at(kResultTexts, v); }
std::optional<InspectionResult> parse_inspection_result(std::string_view text) {
  return find<InspectionResult>(kResultTexts, text);
}

std::string_view ncr_status_text(NcrStatus v) { return at(kNcrStatusTexts, v); }
std::string_view ncr_status_name(NcrStatus v) { return at(kNcrStatusNames, v); }
Result<NcrStatus, std::string> parse_ncr_status(std::string_view text) {
  const std::string lowered = to_lower_full(text);
  for (std::size_t i = 0; i < kNcrStatusCount; ++i) {
    if (lowered == kNcrStatusTexts[i]) return static_cast<NcrStatus>(i);
  }
  return Err("Unknown NCR status: " + std::string(text));
}

std::string_view ncr_source_text(NonConformanceSource v) { return at(kSourceTexts, v); }
std::string_view ncr_source_name(NonConformanceSource v) { return at(kSourceNames, v); }
std::optional<NonConformanceSource> parse_ncr_source(std::string_view text) {
  return find<NonConformanceSource>(kSourceTexts, text);
}

std::string_view severity_text(Severity v) { return at(kSeverityTexts, v); }
std::string_view severity_name(Severity v) { return at(kSeverityNames, v); }
std::optional<Severity> parse_severity(std::string_view text) { return find<Severity>(kSeverityTexts, text); }

std::string_view disposition_text(Disposition v) { return at(kDispositionTexts, v); }
std::optional<Disposition> parse_disposition(std::string_view text) {
  return find<Disposition>(kDispositionTexts, text);
}

std::string_view hold_type_text(HoldType v) { return at(kHoldTexts, v); }
std::string_view hold_type_name(HoldType v) { return at(kHoldNames, v); }
std::optional<HoldType> parse_hold_type(std::string_view text) { return find<HoldType>(kHoldTexts, text); }

std::string generate_inspection_number() { return document_number("INS-"); }
std::string generate_ncr_number() { return document_number("NCR-"); }

}  // namespace kestrune::quality
