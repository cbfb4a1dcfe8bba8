// The five subscription enumerations: stored texts, variant names, and the
// readers with their aliases. Each reader compares the whole text ASCII
// case-insensitively with a table of (text, variant) pairs; the first match
// wins.
#include <array>
#include <cstddef>

#include "engine/core/enum_texts.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/domains/subscriptions/model.hpp"

namespace kestrune::subscriptions {

namespace {

template <typename E>
struct Spelling {
  std::string_view text;
  E value;
};

template <typename E, std::size_t N>
std::optional<E> read_spelling(std::string_view text, const std::array<Spelling<E>, N>& table) {
  for (const Spelling<E>& s : table)
    if (str_eq_ignore_ascii_case(text, s.text)) return s.value;
  return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& texts, E value) {
  return texts[static_cast<std::size_t>(value)];
}

// ---- BillingInterval ----

constexpr std::array<std::string_view, kBillingIntervalCount> kIntervalTexts = {
    "weekly", "bi-weekly", "monthly", "bi-monthly", "quarterly", "semi-annual", "yearly", "custom"};
constexpr std::array<std::string_view, kBillingIntervalCount> kIntervalNames = {
    "Weekly", "Biweekly", "Monthly", "Bimonthly", "Quarterly", "Semiannual", "Annual", "Custom"};

// Grouped by variant, in variant order, the stored text first in each group:
// billing_interval_spellings hands out the slices.
constexpr std::array<std::string_view, 15> kIntervalSpellings = {
    "weekly",                                   // 0
    "bi-weekly",   "biweekly",   "bi_weekly",   // 1..3
    "monthly",                                  // 4
    "bi-monthly",  "bimonthly",  "bi_monthly",  // 5..7
    "quarterly",                                // 8
    "semi-annual", "semiannual", "semi_annual", // 9..11
    "yearly",      "annual",                    // 12..13
    "custom",                                   // 14
};
struct Slice {
  std::size_t first;
  std::size_t count;
};
constexpr std::array<Slice, kBillingIntervalCount> kIntervalSlices = {
    Slice{0, 1}, Slice{1, 3}, Slice{4, 1}, Slice{5, 3}, Slice{8, 1}, Slice{9, 3}, Slice{12, 2}, Slice{14, 1}};

// ---- PlanStatus ----

constexpr std::array<std::string_view, kPlanStatusCount> kPlanStatusTexts = {"draft", "active", "archived"};
constexpr std::array<std::string_view, kPlanStatusCount> kPlanStatusNames = {"Draft", "Active", "Archived"};

// ---- SubscriptionStatus ----

constexpr std::array<std::string_view, kSubscriptionStatusCount> kSubscriptionStatusTexts = {
    "trial", "active", "paused", "past_due", "cancelled", "expired", "pending"};
constexpr std::array<std::string_view, kSubscriptionStatusCount> kSubscriptionStatusNames = {
    "Trial", "Active", "Paused", "PastDue", "Cancelled", "Expired", "Pending"};
using SS = SubscriptionStatus;
constexpr std::array<Spelling<SS>, 9> kSubscriptionStatusSpellings = {{
    {"trial", SS::Trial}, {"active", SS::Active}, {"paused", SS::Paused}, {"past_due", SS::PastDue},
    {"pastdue", SS::PastDue}, {"cancelled", SS::Cancelled}, {"canceled", SS::Cancelled},
    {"expired", SS::Expired}, {"pending", SS::Pending},
}};

// ---- BillingCycleStatus ----

constexpr std::array<std::string_view, kBillingCycleStatusCount> kCycleStatusTexts = {
    "scheduled", "processing", "paid", "failed", "skipped", "refunded", "voided"};
constexpr std::array<std::string_view, kBillingCycleStatusCount> kCycleStatusNames = {
    "Scheduled", "Processing", "Paid", "Failed", "Skipped", "Refunded", "Voided"};

// ---- SubscriptionEventType ----

constexpr std::array<std::string_view, kSubscriptionEventTypeCount> kEventTypeTexts = {
    "created", "activated", "trial_started", "trial_ended", "renewed", "payment_failed",
    "payment_retry_succeeded", "paused", "resumed", "skipped", "cancelled", "expired", "plan_changed",
    "items_modified", "quantity_changed", "address_updated", "payment_method_updated", "discount_applied",
    "discount_removed", "refunded"};
constexpr std::array<std::string_view, kSubscriptionEventTypeCount> kEventTypeNames = {
    "Created", "Activated", "TrialStarted", "TrialEnded", "Renewed", "PaymentFailed", "PaymentRetrySucceeded",
    "Paused", "Resumed", "Skipped", "Cancelled", "Expired", "PlanChanged", "ItemsModified", "QuantityChanged",
    "AddressUpdated", "PaymentMethodUpdated", "DiscountApplied", "DiscountRemoved", "Refunded"};
using ET = SubscriptionEventType;
constexpr std::array<Spelling<ET>, 12> kEventTypeAliases = {{
    {"trialstarted", ET::TrialStarted}, {"trialended", ET::TrialEnded}, {"paymentfailed", ET::PaymentFailed},
    {"paymentretrysucceeded", ET::PaymentRetrySucceeded}, {"canceled", ET::Cancelled},
    {"planchanged", ET::PlanChanged}, {"itemsmodified", ET::ItemsModified},
    {"quantitychanged", ET::QuantityChanged}, {"addressupdated", ET::AddressUpdated},
    {"paymentmethodupdated", ET::PaymentMethodUpdated}, {"discountapplied", ET::DiscountApplied},
    {"discountremoved", ET::DiscountRemoved},
}};

// The index of the first of `texts` equal to `text` (ASCII case ignored).
template <std::size_t N>
std::optional<std::size_t> index_of(std::string_view text, const std::array<std::string_view, N>& texts) {
  for (std::size_t i = 0; i < N; ++i)
    if (str_eq_ignore_ascii_case(text, texts[i])) return i;
  return std::nullopt;
}

// Texts the list methods take, lower-case, with what each selects.
constexpr std::array<Spelling<BillingInterval>, 6> kIntervalChoices = {{
    {"weekly", BillingInterval::Weekly}, {"biweekly", BillingInterval::Biweekly},
    {"monthly", BillingInterval::Monthly}, {"quarterly", BillingInterval::Quarterly},
    {"annual", BillingInterval::Annual}, {"yearly", BillingInterval::Annual},
}};
constexpr std::array<Spelling<PlanStatus>, 3> kPlanStatusFilters = {{
    {"draft", PlanStatus::Draft}, {"active", PlanStatus::Active}, {"archived", PlanStatus::Archived},
}};
constexpr std::array<Spelling<SS>, 10> kSubscriptionStatusFilters = {{
    {"trial", SS::Trial}, {"trialing", SS::Trial}, {"active", SS::Active}, {"paused", SS::Paused},
    {"past_due", SS::PastDue}, {"pastdue", SS::PastDue}, {"cancelled", SS::Cancelled},
    {"canceled", SS::Cancelled}, {"expired", SS::Expired}, {"pending", SS::Pending},
}};
using CS = BillingCycleStatus;
constexpr std::array<Spelling<CS>, 7> kCycleStatusFilters = {{
    {"scheduled", CS::Scheduled}, {"processing", CS::Processing}, {"paid", CS::Paid}, {"failed", CS::Failed},
    {"skipped", CS::Skipped}, {"refunded", CS::Refunded}, {"voided", CS::Voided},
}};

// The exact lower-cased text looked up in `table`, or `refusal` + the text.
template <typename E, std::size_t N>
Result<E, std::string> read_choice(std::string_view text, const std::array<Spelling<E>, N>& table,
                                   std::string_view refusal) {
  const std::string lowered = to_lower_full(text);
  for (const Spelling<E>& s : table)
    if (lowered == s.text) return s.value;
  return Err(std::string(refusal).append(text));
}

}  // namespace

Result<BillingInterval, std::string> read_billing_interval_choice(std::string_view text) {
  return read_choice(text, kIntervalChoices, "Invalid billing interval: ");
}
Result<PlanStatus, std::string> read_plan_status_filter(std::string_view text) {
  return read_choice(text, kPlanStatusFilters, "Invalid plan status: ");
}
Result<SubscriptionStatus, std::string> read_subscription_status_filter(std::string_view text) {
  return read_choice(text, kSubscriptionStatusFilters, "Invalid subscription status: ");
}
Result<BillingCycleStatus, std::string> read_billing_cycle_status_filter(std::string_view text) {
  return read_choice(text, kCycleStatusFilters, "Invalid billing cycle status: ");
}

namespace {

template <typename E, std::size_t N>
std::vector<std::string> spelling_texts(const std::array<Spelling<E>, N>& table) {
  std::vector<std::string> out;
  out.reserve(N);
  for (const Spelling<E>& s : table) out.emplace_back(s.text);
  return out;
}

}  // namespace

std::vector<std::string> billing_interval_choice_texts() { return spelling_texts(kIntervalChoices); }
std::vector<std::string> plan_status_filter_texts() { return spelling_texts(kPlanStatusFilters); }
std::vector<std::string> subscription_status_filter_texts() { return spelling_texts(kSubscriptionStatusFilters); }
std::vector<std::string> billing_cycle_status_filter_texts() { return spelling_texts(kCycleStatusFilters); }

CurrencyCode plan_currency_or_usd(const std::optional<std::string>& text) {
  if (text) {
    auto code = CurrencyCode::parse_bytes(*text);
    if (code.ok()) return code.value();
  }
  return CurrencyCode::parse_bytes("USD").value();
}

std::string_view billing_interval_text(BillingInterval interval) { return pick(kIntervalTexts, interval); }
std::string_view billing_interval_variant_name(BillingInterval interval) { return pick(kIntervalNames, interval); }

std::optional<BillingInterval> parse_billing_interval(std::string_view text) {
  for (std::size_t v = 0; v < kBillingIntervalCount; ++v) {
    for (std::string_view spelling : billing_interval_spellings(static_cast<BillingInterval>(v)))
      if (str_eq_ignore_ascii_case(text, spelling)) return static_cast<BillingInterval>(v);
  }
  return std::nullopt;
}

std::span<const std::string_view> billing_interval_spellings(BillingInterval interval) {
  const Slice slice = kIntervalSlices[static_cast<std::size_t>(interval)];
  return std::span<const std::string_view>(kIntervalSpellings).subspan(slice.first, slice.count);
}

std::string_view plan_status_text(PlanStatus status) { return pick(kPlanStatusTexts, status); }
std::string_view plan_status_variant_name(PlanStatus status) { return pick(kPlanStatusNames, status); }
std::optional<PlanStatus> parse_plan_status(std::string_view text) {
  if (auto i = index_of(text, kPlanStatusTexts)) return static_cast<PlanStatus>(*i);
  return std::nullopt;
}

std::string_view subscription_status_text(SubscriptionStatus status) {
  return pick(kSubscriptionStatusTexts, status);
}
std::string_view subscription_status_variant_name(SubscriptionStatus status) {
  return pick(kSubscriptionStatusNames, status);
}
std::optional<SubscriptionStatus> parse_subscription_status(std::string_view text) {
  return read_spelling(text, kSubscriptionStatusSpellings);
}

std::string_view billing_cycle_status_text(BillingCycleStatus status) { return pick(kCycleStatusTexts, status); }
std::string_view billing_cycle_status_variant_name(BillingCycleStatus status) {
  return pick(kCycleStatusNames, status);
}
std::optional<BillingCycleStatus> parse_billing_cycle_status(std::string_view text) {
  if (auto i = index_of(text, kCycleStatusTexts)) return static_cast<BillingCycleStatus>(*i);
  return std::nullopt;
}

std::string_view subscription_event_type_text(SubscriptionEventType type) { return pick(kEventTypeTexts, type); }
std::string_view subscription_event_type_variant_name(SubscriptionEventType type) {
  return pick(kEventTypeNames, type);
}
std::optional<SubscriptionEventType> parse_subscription_event_type(std::string_view text) {
  if (auto i = index_of(text, kEventTypeTexts)) return static_cast<SubscriptionEventType>(*i);
  return read_spelling(text, kEventTypeAliases);
}

}  // namespace kestrune::subscriptions
