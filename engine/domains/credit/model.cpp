// Texts of the credit enumerations, their column parsers, and the number of
// a credit application.
#include "engine/domains/credit/model.hpp"

#include <array>
#include <cctype>
#include <utility>

#include "engine/core/enum_table.hpp"

namespace kestrune::credit {

namespace {

// The texts carry no enumerator, so their position is the only link: entry 2, "on_hold", belongs
// to OnHold. Reordering the enumeration without this array would change the meaning of stored
// rows. Too many entries do not compile, but a missing one leaves an empty text at the end.
constexpr std::array<std::string_view, kCreditAccountStatusCount> kAccountStatusTexts = {
    "active", "suspended", "on_hold", "closed", "pending_review"};
// Display names in the same order as the stored texts above; the two arrays have to change
// together.
constexpr std::array<std::string_view, kCreditAccountStatusCount> kAccountStatusNames = {
    "Active", "Suspended", "OnHold", "Closed", "PendingReview"};
constexpr std::array<std::string_view, kRiskRatingCount> kRiskTexts = {"low", "medium", "high", "critical"};
constexpr std::array<std::string_view, kCreditTransactionTypeCount> kTransactionTexts = {
    "charge", "payment", "credit_memo", "adjustment", "write_off", "limit_change"};
constexpr std::array<std::string_view, kCreditHoldTypeCount> kHoldTypeTexts = {
    "over_limit", "past_due", "manual", "new_customer", "high_risk"};
constexpr std::array<std::string_view, kCreditHoldStatusCount> kHoldStatusTexts = {"active", "released", "expired"};
constexpr std::array<std::string_view, kCreditApplicationStatusCount> kApplicationTexts = {
    "pending", "under_review", "approved", "rejected", "more_info_needed", "withdrawn"};

// The column parsers fold ASCII case and still read older spellings.
using AS = CreditAccountStatus;
// Each alias names its enumerator, so the order here is free. Aliases serve reading only: "ONHOLD"
// parses as OnHold, but writing that status gives "on_hold".
constexpr EnumSpelling kAccountStatusAliases[] = {spelling("onhold", AS::OnHold),
                                                  spelling("pendingreview", AS::PendingReview)};
using TT = CreditTransactionType;
constexpr EnumSpelling kTransactionAliases[] = {spelling("creditmemo", TT::CreditMemo),
                                                spelling("writeoff", TT::WriteOff),
                                                spelling("limitchange", TT::LimitChange)};
using HT = CreditHoldType;
constexpr EnumSpelling kHoldTypeAliases[] = {spelling("overlimit", HT::OverLimit), spelling("pastdue", HT::PastDue),
                                             spelling("newcustomer", HT::NewCustomer),
                                             spelling("highrisk", HT::HighRisk)};
using AP = CreditApplicationStatus;
// Several spellings may lead to one status, as with the two for MoreInfoNeeded. A row read as
// "denied" becomes Rejected and would be written again as "rejected".
constexpr EnumSpelling kApplicationAliases[] = {
    spelling("underreview", AP::UnderReview), spelling("denied", AP::Rejected),
    spelling("info_needed", AP::MoreInfoNeeded), spelling("moreinfoneeded", AP::MoreInfoNeeded)};

// One table serves both directions, so the text that is written and the text that is parsed come
// from the same array and cannot drift apart.
constexpr EnumTable<CreditAccountStatus> kAccountStatusTable{
    {.texts = kAccountStatusTexts, .spellings = kAccountStatusAliases, .fold = TextFold::AsciiCase}};
// This table has neither aliases nor case folding, since it is used only to turn a status into its
// name.
constexpr EnumTable<CreditAccountStatus> kAccountStatusNameTable{{.texts = kAccountStatusNames}};
// Without aliases, only the four texts, in upper or lower case, are read as a rating.
constexpr EnumTable<RiskRating> kRiskTable{{.texts = kRiskTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CreditTransactionType> kTransactionTable{
    {.texts = kTransactionTexts, .spellings = kTransactionAliases, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CreditHoldType> kHoldTypeTable{
    {.texts = kHoldTypeTexts, .spellings = kHoldTypeAliases, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CreditHoldStatus> kHoldStatusTable{{.texts = kHoldStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CreditApplicationStatus> kApplicationTable{
    {.texts = kApplicationTexts, .spellings = kApplicationAliases, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view credit_account_status_text(CreditAccountStatus status) { return kAccountStatusTable.text(status); }
std::string_view credit_account_status_variant_name(CreditAccountStatus status) {
  return kAccountStatusNameTable.text(status);
}
// The result is empty when the text matches no status; the caller has to decide what an unreadable
// column means.
std::optional<CreditAccountStatus> parse_credit_account_status(std::string_view text) {
  return kAccountStatusTable.find(text);
}

std::string_view risk_rating_text(RiskRating rating) { return kRiskTable.text(rating); }
std::optional<RiskRating> parse_risk_rating(std::string_view text) { return kRiskTable.find(text); }

std::string_view credit_transaction_type_text(CreditTransactionType type) { return kTransactionTable.text(type); }
std::optional<CreditTransactionType> parse_credit_transaction_type(std::string_view text) {
  return kTransactionTable.find(text);
}

std::string_view credit_hold_type_text(CreditHoldType type) { return kHoldTypeTable.text(type); }
std::optional<CreditHoldType> parse_credit_hold_type(std::string_view text) { return kHoldTypeTable.find(text); }

std::string_view credit_hold_status_text(CreditHoldStatus status) { return kHoldStatusTable.text(status); }
std::optional<CreditHoldStatus> parse_credit_hold_status(std::string_view text) {
  return kHoldStatusTable.find(text);
}

std::string_view credit_application_status_text(CreditApplicationStatus status) {
  return kApplicationTable.text(status);
}
std::optional<CreditApplicationStatus> parse_credit_application_status(std::string_view text) {
  return kApplicationTable.find(text);
}

// The open statuses are listed one by one, so a status added to the enumeration later counts as
// not reviewable until it is named here.
bool is_reviewable(CreditApplicationStatus status) {
  return status == CreditApplicationStatus::Pending || status == CreditApplicationStatus::UnderReview ||
         status == CreditApplicationStatus::MoreInfoNeeded;
}

// The result depends only on the day and the salt, so the same pair gives the same number again.
// With a four-digit year it is 20 characters long: 5 for the prefix, 8 for the date, 1 hyphen and
// 6 for the suffix.
std::string credit_application_number(const Instant& now, const Uuid& salt) {
  // The first hyphen of a UUID's text comes after eight characters, so these six are hexadecimal
  // digits only. A salt starting with 3fa85f64 gives the suffix 3FA85F.
  std::string suffix = salt.to_string().substr(0, 6);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, and plain char may be signed. Digits pass through unchanged.
  for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "CAPP-" + now.format("%Y%m%d") + "-" + suffix;
}

}  // namespace kestrune::credit
