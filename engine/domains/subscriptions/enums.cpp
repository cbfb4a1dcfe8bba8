// The five subscription enumerations: stored texts, variant names, and the
// readers with their aliases, declared as tables. The stored-form readers
// fold ASCII case over the texts and their other spellings; the readers of
// list filters lower-case in full and take a chosen set of texts.
#include <array>
#include <cstddef>

#include "engine/core/enum_table.hpp"
#include "engine/domains/subscriptions/model.hpp"

namespace kestrune::subscriptions {

namespace {

// ---- BillingInterval ----

constexpr std::array<std::string_view, kBillingIntervalCount> kIntervalTexts = {
    "weekly", "bi-weekly", "monthly", "bi-monthly", "quarterly", "semi-annual", "yearly", "custom"};
// Indexed like the texts by enumerator value, so both arrays must follow the declaration order.
// The two can differ by more than case: position 6 is stored as "yearly" but named "Annual".
constexpr std::array<std::string_view, kBillingIntervalCount> kIntervalNames = {
    "Weekly", "Biweekly", "Monthly", "Bimonthly", "Quarterly", "Semiannual", "Annual", "Custom"};
using BI = BillingInterval;
// The other spellings of each interval; billing_interval_spellings lists a
// value's stored text first and then these, in this order.
constexpr EnumSpelling kIntervalSpellings[] = {
    spelling("biweekly", BI::Biweekly),     spelling("bi_weekly", BI::Biweekly),
    spelling("bimonthly", BI::Bimonthly),   spelling("bi_monthly", BI::Bimonthly),
    spelling("semiannual", BI::Semiannual), spelling("semi_annual", BI::Semiannual),
    spelling("annual", BI::Annual),
};
// Writes and reads stored values. Case is folded for ASCII letters, so "Bi_Weekly" reads as
// Biweekly, while text() gives back "bi-weekly": a value read under another spelling is written in
// the stored one.
constexpr EnumTable<BillingInterval> kIntervalTable{
    {.texts = kIntervalTexts, .spellings = kIntervalSpellings, .fold = TextFold::AsciiCase}};
// Only asked for text(), so it needs neither spellings nor folding.
constexpr EnumTable<BillingInterval> kIntervalNameTable{{.texts = kIntervalNames}};

// ---- PlanStatus ----

constexpr std::array<std::string_view, kPlanStatusCount> kPlanStatusTexts = {"draft", "active", "archived"};
// Same order as the texts above and as the enumeration.
constexpr std::array<std::string_view, kPlanStatusCount> kPlanStatusNames = {"Draft", "Active", "Archived"};
// With no spellings, only the three stored texts read, in any ASCII case.
constexpr EnumTable<PlanStatus> kPlanStatusTable{{.texts = kPlanStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<PlanStatus> kPlanStatusNameTable{{.texts = kPlanStatusNames}};

// ---- SubscriptionStatus ----

constexpr std::array<std::string_view, kSubscriptionStatusCount> kSubscriptionStatusTexts = {
    "trial", "active", "paused", "past_due", "cancelled", "expired", "pending"};
// PastDue is the one name here that differs from its stored text by more than case.
constexpr std::array<std::string_view, kSubscriptionStatusCount> kSubscriptionStatusNames = {
    "Trial", "Active", "Paused", "PastDue", "Cancelled", "Expired", "Pending"};
using SS = SubscriptionStatus;
// "pastdue" also lets the variant name PastDue read back once its case is folded; "canceled" takes
// the spelling with one l. Neither is ever written.
constexpr EnumSpelling kSubscriptionStatusSpellings[] = {spelling("pastdue", SS::PastDue),
                                                         spelling("canceled", SS::Cancelled)};
constexpr EnumTable<SubscriptionStatus> kSubscriptionStatusTable{
    {.texts = kSubscriptionStatusTexts, .spellings = kSubscriptionStatusSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<SubscriptionStatus> kSubscriptionStatusNameTable{{.texts = kSubscriptionStatusNames}};

// ---- BillingCycleStatus ----

constexpr std::array<std::string_view, kBillingCycleStatusCount> kCycleStatusTexts = {
    "scheduled", "processing", "paid", "failed", "skipped", "refunded", "voided"};
constexpr std::array<std::string_view, kBillingCycleStatusCount> kCycleStatusNames = {
    "Scheduled", "Processing", "Paid", "Failed", "Skipped", "Refunded", "Voided"};
// Looser than the JSON reader of a billing cycle: "PAID" reads as Paid through this table, while
// deserialize takes only "paid".
constexpr EnumTable<BillingCycleStatus> kCycleStatusTable{{.texts = kCycleStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<BillingCycleStatus> kCycleStatusNameTable{{.texts = kCycleStatusNames}};

// ---- SubscriptionEventType ----

constexpr std::array<std::string_view, kSubscriptionEventTypeCount> kEventTypeTexts = {
    "created", "activated", "trial_started", "trial_ended", "renewed", "payment_failed",
    "payment_retry_succeeded", "paused", "resumed", "skipped", "cancelled", "expired", "plan_changed",
    "items_modified", "quantity_changed", "address_updated", "payment_method_updated", "discount_applied",
    "discount_removed", "refunded"};
// Twenty names matched to the texts by position alone; an event type inserted in the middle has to
// go into the same place in the enumeration and in both arrays.
constexpr std::array<std::string_view, kSubscriptionEventTypeCount> kEventTypeNames = {
    "Created", "Activated", "TrialStarted", "TrialEnded", "Renewed", "PaymentFailed", "PaymentRetrySucceeded",
    "Paused", "Resumed", "Skipped", "Cancelled", "Expired", "PlanChanged", "ItemsModified", "QuantityChanged",
    "AddressUpdated", "PaymentMethodUpdated", "DiscountApplied", "DiscountRemoved", "Refunded"};
using ET = SubscriptionEventType;
// Each stored text with an underscore has its joined form here, so a variant name such as
// "PaymentRetrySucceeded" reads back after folding. A new event type with an underscore in its
// text needs an entry too; one without, like "renewed", does not.
constexpr EnumSpelling kEventTypeAliases[] = {
    spelling("trialstarted", ET::TrialStarted), spelling("trialended", ET::TrialEnded),
    spelling("paymentfailed", ET::PaymentFailed), spelling("paymentretrysucceeded", ET::PaymentRetrySucceeded),
    spelling("canceled", ET::Cancelled), spelling("planchanged", ET::PlanChanged),
    spelling("itemsmodified", ET::ItemsModified), spelling("quantitychanged", ET::QuantityChanged),
    spelling("addressupdated", ET::AddressUpdated), spelling("paymentmethodupdated", ET::PaymentMethodUpdated),
    spelling("discountapplied", ET::DiscountApplied), spelling("discountremoved", ET::DiscountRemoved),
};
constexpr EnumTable<SubscriptionEventType> kEventTypeTable{
    {.texts = kEventTypeTexts, .spellings = kEventTypeAliases, .fold = TextFold::AsciiCase}};
constexpr EnumTable<SubscriptionEventType> kEventTypeNameTable{{.texts = kEventTypeNames}};

// ---- The texts the list methods take ----
// Lower-cased in full and compared exactly; a refusal names the text. The
// binding lists each table's accepted texts, in this order.

constexpr EnumSpelling kIntervalChoices[] = {
    spelling("weekly", BI::Weekly),       spelling("biweekly", BI::Biweekly), spelling("monthly", BI::Monthly),
    spelling("quarterly", BI::Quarterly), spelling("annual", BI::Annual),     spelling("yearly", BI::Annual),
};
// With reads_texts off, only the choices above are taken, not the stored texts. That keeps out
// "custom", "bi-monthly" and "semi-annual", and also "bi-weekly", although "biweekly" is accepted.
constexpr EnumTable<BillingInterval> kIntervalChoiceTable{
    {.texts = kIntervalTexts, .spellings = kIntervalChoices, .fold = TextFold::UnicodeLower,
     .refusal = "Invalid billing interval: ", .reads_texts = false}};
// Leaves reads_texts at its default, so the stored texts themselves are the accepted ones. Full
// lower-casing reaches beyond ASCII: the Kelvin sign U+212A becomes "k", which the ASCII folding
// of the stored-form tables does not do.
constexpr EnumTable<PlanStatus> kPlanStatusFilterTable{
    {.texts = kPlanStatusTexts, .fold = TextFold::UnicodeLower, .refusal = "Invalid plan status: "}};
// "trialing" is taken here but not by parse_subscription_status. The stored texts are repeated
// because the table below does not read them by itself; a new status needs its own entry here
// before it can be filtered on.
constexpr EnumSpelling kSubscriptionStatusFilters[] = {
    spelling("trial", SS::Trial),         spelling("trialing", SS::Trial),    spelling("active", SS::Active),
    spelling("paused", SS::Paused),       spelling("past_due", SS::PastDue),  spelling("pastdue", SS::PastDue),
    spelling("cancelled", SS::Cancelled), spelling("canceled", SS::Cancelled), spelling("expired", SS::Expired),
    spelling("pending", SS::Pending),
};
// Reading from the list alone fixes the order callers see, with each alternative next to its main
// text: trial, trialing, active, and so on.
constexpr EnumTable<SubscriptionStatus> kSubscriptionStatusFilterTable{
    {.texts = kSubscriptionStatusTexts, .spellings = kSubscriptionStatusFilters, .fold = TextFold::UnicodeLower,
     .refusal = "Invalid subscription status: ", .reads_texts = false}};
constexpr EnumTable<BillingCycleStatus> kCycleStatusFilterTable{
    {.texts = kCycleStatusTexts, .fold = TextFold::UnicodeLower, .refusal = "Invalid billing cycle status: "}};

}  // namespace

// Unlike the parse_ functions below, which give an empty optional for an unknown text, this reader
// and the three after it give a message ready to raise.
Result<BillingInterval, std::string> read_billing_interval_choice(std::string_view text) {
  return kIntervalChoiceTable.parse(text);
}
Result<PlanStatus, std::string> read_plan_status_filter(std::string_view text) {
  return kPlanStatusFilterTable.parse(text);
}
Result<SubscriptionStatus, std::string> read_subscription_status_filter(std::string_view text) {
  return kSubscriptionStatusFilterTable.parse(text);
}
Result<BillingCycleStatus, std::string> read_billing_cycle_status_filter(std::string_view text) {
  return kCycleStatusFilterTable.parse(text);
}

// Taken from the same table that does the reading, so the advertised texts cannot drift from the
// accepted ones. This list has six texts for five intervals, as "annual" and "yearly" both mean
// Annual.
std::vector<std::string> billing_interval_choice_texts() { return kIntervalChoiceTable.accepted_texts(); }
std::vector<std::string> plan_status_filter_texts() { return kPlanStatusFilterTable.accepted_texts(); }
std::vector<std::string> subscription_status_filter_texts() {
  return kSubscriptionStatusFilterTable.accepted_texts();
}
std::vector<std::string> billing_cycle_status_filter_texts() { return kCycleStatusFilterTable.accepted_texts(); }

// Never fails: a text that is present but malformed counts the same as none. "eur" gives EUR,
// while "EURO", with four bytes, gives USD.
CurrencyCode plan_currency_or_usd(const std::optional<std::string>& text) {
  if (text) {
    auto code = CurrencyCode::parse_bytes(*text);
    if (code.ok()) return code.value();
  }
  // The value is taken without a check because the literal is three ASCII letters, which
  // parse_bytes accepts.
  return CurrencyCode::parse_bytes("USD").value();
}

std::string_view billing_interval_text(BillingInterval interval) { return kIntervalTable.text(interval); }
std::string_view billing_interval_variant_name(BillingInterval interval) { return kIntervalNameTable.text(interval); }
std::optional<BillingInterval> parse_billing_interval(std::string_view text) { return kIntervalTable.find(text); }
// For Biweekly this gives "bi-weekly", "biweekly", "bi_weekly"; for Weekly, which has no other
// spelling, just "weekly". A spelling added to the table therefore reaches both the reader and the
// filters built from this list.
std::vector<std::string_view> billing_interval_spellings(BillingInterval interval) {
  return kIntervalTable.spellings_of(interval);
}

std::string_view plan_status_text(PlanStatus status) { return kPlanStatusTable.text(status); }
std::string_view plan_status_variant_name(PlanStatus status) { return kPlanStatusNameTable.text(status); }
std::optional<PlanStatus> parse_plan_status(std::string_view text) { return kPlanStatusTable.find(text); }

std::string_view subscription_status_text(SubscriptionStatus status) { return kSubscriptionStatusTable.text(status); }
std::string_view subscription_status_variant_name(SubscriptionStatus status) {
  return kSubscriptionStatusNameTable.text(status);
}
// "Canceled" reads as Cancelled, and subscription_status_text then writes "cancelled".
std::optional<SubscriptionStatus> parse_subscription_status(std::string_view text) {
  return kSubscriptionStatusTable.find(text);
}

// BillingCycle::to_json writes the status through this function, so a changed text must also
// change in the JSON reader's own list of names.
std::string_view billing_cycle_status_text(BillingCycleStatus status) { return kCycleStatusTable.text(status); }
std::string_view billing_cycle_status_variant_name(BillingCycleStatus status) {
  return kCycleStatusNameTable.text(status);
}
std::optional<BillingCycleStatus> parse_billing_cycle_status(std::string_view text) {
  return kCycleStatusTable.find(text);
}

std::string_view subscription_event_type_text(SubscriptionEventType type) { return kEventTypeTable.text(type); }
std::string_view subscription_event_type_variant_name(SubscriptionEventType type) {
  return kEventTypeNameTable.text(type);
}
// Only the underscored and joined forms match: "trial_started" and "TrialStarted" read,
// "trial-started" gives an empty optional.
std::optional<SubscriptionEventType> parse_subscription_event_type(std::string_view text) {
  return kEventTypeTable.find(text);
}

}  // namespace kestrune::subscriptions
