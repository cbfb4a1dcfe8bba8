// Texts of the credit enumerations, their column parsers, and the number of
// a credit application.
#include "engine/domains/credit/model.hpp"

#include <array>
#include <cctype>
#include <span>
#include <utility>

#include "engine/core/enum_texts.hpp"

namespace kestrune::credit {

namespace {

constexpr std::array<std::string_view, kCreditAccountStatusCount> kAccountStatusTexts = {
    "active", "suspended", "on_hold", "closed", "pending_review"};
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

// Older spellings the column parsers still read.
template <typename E>
struct Alias {
  std::string_view text;
  E value;
};
constexpr Alias<CreditAccountStatus> kAccountStatusAliases[] = {
    {"onhold", CreditAccountStatus::OnHold}, {"pendingreview", CreditAccountStatus::PendingReview}};
constexpr Alias<CreditTransactionType> kTransactionAliases[] = {{"creditmemo", CreditTransactionType::CreditMemo},
                                                                {"writeoff", CreditTransactionType::WriteOff},
                                                                {"limitchange", CreditTransactionType::LimitChange}};
constexpr Alias<CreditHoldType> kHoldTypeAliases[] = {{"overlimit", CreditHoldType::OverLimit},
                                                      {"pastdue", CreditHoldType::PastDue},
                                                      {"newcustomer", CreditHoldType::NewCustomer},
                                                      {"highrisk", CreditHoldType::HighRisk}};
constexpr Alias<CreditApplicationStatus> kApplicationAliases[] = {
    {"underreview", CreditApplicationStatus::UnderReview},
    {"denied", CreditApplicationStatus::Rejected},
    {"info_needed", CreditApplicationStatus::MoreInfoNeeded},
    {"moreinfoneeded", CreditApplicationStatus::MoreInfoNeeded}};

template <typename E, std::size_t N>
std::optional<E> find_form(const std::array<std::string_view, N>& texts, std::string_view text,
                           std::span<const Alias<E>> aliases = {}) {
  for (std::size_t i = 0; i < N; ++i) {
    if (str_eq_ignore_ascii_case(text, texts[i])) return static_cast<E>(i);
  }
  for (const Alias<E>& alias : aliases) {
    if (str_eq_ignore_ascii_case(text, alias.text)) return alias.value;
  }
  return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view text_of(const std::array<std::string_view, N>& texts, E value) {
  return texts[static_cast<std::size_t>(value)];
}

}  // namespace

std::string_view credit_account_status_text(CreditAccountStatus status) {
  return text_of(kAccountStatusTexts, status);
}
std::string_view credit_account_status_variant_name(CreditAccountStatus status) {
  return text_of(kAccountStatusNames, status);
}
std::optional<CreditAccountStatus> parse_credit_account_status(std::string_view text) {
  return find_form(kAccountStatusTexts, text, std::span<const Alias<CreditAccountStatus>>(kAccountStatusAliases));
}

std::string_view risk_rating_text(RiskRating rating) { return text_of(kRiskTexts, rating); }
std::optional<RiskRating> parse_risk_rating(std::string_view text) {
  return find_form<RiskRating>(kRiskTexts, text);
}

std::string_view credit_transaction_type_text(CreditTransactionType type) {
  return text_of(kTransactionTexts, type);
}
std::optional<CreditTransactionType> parse_credit_transaction_type(std::string_view text) {
  return find_form(kTransactionTexts, text, std::span<const Alias<CreditTransactionType>>(kTransactionAliases));
}

std::string_view credit_hold_type_text(CreditHoldType type) { return text_of(kHoldTypeTexts, type); }
std::optional<CreditHoldType> parse_credit_hold_type(std::string_view text) {
  return find_form(kHoldTypeTexts, text, std::span<const Alias<CreditHoldType>>(kHoldTypeAliases));
}

std::string_view credit_hold_status_text(CreditHoldStatus status) { return text_of(kHoldStatusTexts, status); }
std::optional<CreditHoldStatus> parse_credit_hold_status(std::string_view text) {
  return find_form<CreditHoldStatus>(kHoldStatusTexts, text);
}

std::string_view credit_application_status_text(CreditApplicationStatus status) {
  return text_of(kApplicationTexts, status);
}
std::optional<CreditApplicationStatus> parse_credit_application_status(std::string_view text) {
  return find_form(kApplicationTexts, text, std::span<const Alias<CreditApplicationStatus>>(kApplicationAliases));
}

bool is_reviewable(CreditApplicationStatus status) {
  return status == CreditApplicationStatus::Pending || status == CreditApplicationStatus::UnderReview ||
         status == CreditApplicationStatus::MoreInfoNeeded;
}

std::string credit_application_number(const Instant& now, const Uuid& salt) {
  std::string suffix = salt.to_string().substr(0, 6);
  for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "CAPP-" + now.format("%Y%m%d") + "-" + suffix;
}

}  // namespace kestrune::credit
