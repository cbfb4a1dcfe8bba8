// Texts, names and parsers of the quality enumerations; document numbers.
#include "engine/domains/quality/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

namespace kestrune::quality {

namespace {

// The size comes from the enumeration's count constant. Too many texts do not compile, but too few
// do: the remaining entries become empty views without any error.
template <std::size_t N>
using Texts = std::array<std::string_view, N>;

// The arrays name no enumerators, so the position is the only link between a text and its value.
// Texts and names must follow the same order: index 2 is "in_process" here and "InProcess" below.
// Swapping two entries still compiles but changes what stored texts mean.
constexpr Texts<kInspectionTypeCount> kTypeTexts = {"incoming", "receiving", "in_process", "final", "random", "return"};
constexpr Texts<kInspectionTypeCount> kTypeNames = {"Incoming", "Receiving", "InProcess", "Final", "Random", "Return"};
// These lower-case texts are the ones the parser accepts; the names that follow are for output and
// are not read back.
constexpr Texts<kInspectionStatusCount> kInspectionStatusTexts = {
    "pending", "scheduled", "in_progress", "passed", "failed", "partial_pass", "on_hold", "cancelled"};
constexpr Texts<kInspectionStatusCount> kInspectionStatusNames = {
    "Pending", "Scheduled", "InProgress", "Passed", "Failed", "PartialPass", "OnHold", "Cancelled"};
// The words differ from those of the status: a result is "pass" or "fail", a status "passed" or
// "failed". Folding case does not bridge that, so "passed" is not found as a result.
constexpr Texts<kInspectionResultCount> kResultTexts = {"pending", "pass", "fail", "conditional_pass"};
// Lower-case entries are required here, because the reader lower-cases its input before looking
// for it.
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
// Dispositions have a text and no separate name, so there is one array and one table for them.
constexpr Texts<kDispositionCount> kDispositionTexts = {"use_as_is", "rework",    "repair",         "scrap",
                                                        "return_to_vendor", "downgrade", "sort_and_screen"};
constexpr Texts<kHoldTypeCount> kHoldTexts = {"quality_inspection", "customer_return", "recall",         "damaged",
                                              "expired",            "quarantine",      "regulatory_hold",
                                              "investigation_hold"};
constexpr Texts<kHoldTypeCount> kHoldNames = {"QualityInspection", "CustomerReturn", "Recall",         "Damaged",
                                              "Expired",           "Quarantine",     "RegulatoryHold",
                                              "InvestigationHold"};

// The readers fold ASCII case; the NCR status reader lower-cases in full and
// names the text it refuses.
constexpr EnumTable<InspectionType> kTypeTable{{.texts = kTypeTexts, .fold = TextFold::AsciiCase}};
// The name tables set no folding, since they are used to turn a value into its name and not to
// search.
constexpr EnumTable<InspectionType> kTypeNamesTable{{.texts = kTypeNames}};
// Folding changes case and nothing else: "In_Progress" finds "in_progress", while "InProgress" and
// "in-progress" do not.
constexpr EnumTable<InspectionStatus> kInspectionStatusTable{
    {.texts = kInspectionStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<InspectionStatus> kInspectionStatusNamesTable{{.texts = kInspectionStatusNames}};
constexpr EnumTable<InspectionResult> kResultTable{{.texts = kResultTexts, .fold = TextFold::AsciiCase}};
// The refusal text is the start of the error message that parse_ncr_status hands back, so changing
// it changes what callers see.
constexpr EnumTable<NcrStatus> kNcrStatusTable{
    {.texts = kNcrStatusTexts, .fold = TextFold::UnicodeLower, .refusal = "Unknown NCR status: "}};
constexpr EnumTable<NcrStatus> kNcrStatusNamesTable{{.texts = kNcrStatusNames}};
constexpr EnumTable<NonConformanceSource> kSourceTable{{.texts = kSourceTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<NonConformanceSource> kSourceNamesTable{{.texts = kSourceNames}};
constexpr EnumTable<Severity> kSeverityTable{{.texts = kSeverityTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<Severity> kSeverityNamesTable{{.texts = kSeverityNames}};
constexpr EnumTable<Disposition> kDispositionTable{{.texts = kDispositionTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<HoldType> kHoldTable{{.texts = kHoldTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<HoldType> kHoldNamesTable{{.texts = kHoldNames}};

// Joins the prefix, the current time down to the millisecond, a hyphen and eight characters of a
// random id. At 14:07:09.042 on 5 March 2024 an inspection could get
// "INS-20240305140709042-1a2b3c4d". No counter or database is involved, so a number can be drawn
// before the document is stored.
std::string document_number(std::string_view prefix) {
  std::string number(prefix);
  // The parts run from year to millisecond at a fixed width, so numbers with the same prefix sort
  // by time when compared as text.
  number += Instant::now().format("%Y%m%d%H%M%S%3f");
  number += '-';
  // The first eight characters of a UUID text are the hex digits before its first hyphen. They
  // tell apart numbers drawn in the same millisecond; a clash becomes very unlikely but is not
  // ruled out.
  number += Uuid::new_v4().to_string().substr(0, 8);
  return number;
}

}  // namespace

// The returned view refers to a string literal, which lives as long as the program, so callers may
// keep it without copying.
std::string_view inspection_type_text(InspectionType v) { return kTypeTable.text(v); }
std::string_view inspection_type_name(InspectionType v) { return kTypeNamesTable.text(v); }
// A text that is not in the table gives an empty optional, and the caller decides whether that is
// an error.
std::optional<InspectionType> parse_inspection_type(std::string_view text) { return kTypeTable.find(text); }

std::string_view inspection_status_text(InspectionStatus v) { return kInspectionStatusTable.text(v); }
std::string_view inspection_status_name(InspectionStatus v) { return kInspectionStatusNamesTable.text(v); }
// Searches the texts and not the names, so the output of inspection_status_name cannot in general
// be read back here: "OnHold" is not found, "on_hold" is.
std::optional<InspectionStatus> parse_inspection_status(std::string_view text) {
  return kInspectionStatusTable.find(text);
}

std::string_view inspection_result_text(InspectionResult v) { return kResultTable.text(v); }
std::optional<InspectionResult> parse_inspection_result(std::string_view text) {
  return kResultTable.find(text);
}

std::string_view ncr_status_text(NcrStatus v) { return kNcrStatusTable.text(v); }
std::string_view ncr_status_name(NcrStatus v) { return kNcrStatusNamesTable.text(v); }
// Unlike the other readers, which return an empty optional, this one returns an error message that
// contains the refused text, so a caller can pass the reason on.
Result<NcrStatus, std::string> parse_ncr_status(std::string_view text) { return kNcrStatusTable.parse(text); }

std::string_view ncr_source_text(NonConformanceSource v) { return kSourceTable.text(v); }
std::string_view ncr_source_name(NonConformanceSource v) { return kSourceNamesTable.text(v); }
// Reads back what ncr_source_text writes, in any ASCII case.
std::optional<NonConformanceSource> parse_ncr_source(std::string_view text) {
  return kSourceTable.find(text);
}

std::string_view severity_text(Severity v) { return kSeverityTable.text(v); }
std::string_view severity_name(Severity v) { return kSeverityNamesTable.text(v); }
// The severity names are single words that differ from their texts in case alone, so this reader
// accepts both forms: "major" and "Major" give the same value.
std::optional<Severity> parse_severity(std::string_view text) { return kSeverityTable.find(text); }

std::string_view disposition_text(Disposition v) { return kDispositionTable.text(v); }
// Multi-word texts need their underscores: "Use_As_Is" is found, "use as is" is not.
std::optional<Disposition> parse_disposition(std::string_view text) {
  return kDispositionTable.find(text);
}

std::string_view hold_type_text(HoldType v) { return kHoldTable.text(v); }
std::string_view hold_type_name(HoldType v) { return kHoldNamesTable.text(v); }
// An empty result covers any text outside the table, including a multi-word name such as
// "RegulatoryHold", which lacks the underscore.
std::optional<HoldType> parse_hold_type(std::string_view text) { return kHoldTable.find(text); }

// Each call draws a new number, so a caller has to keep the one it received; calling again for the
// same document gives a different one.
std::string generate_inspection_number() { return document_number("INS-"); }
std::string generate_ncr_number() { return document_number("NCR-"); }

}  // namespace kestrune::quality
