// Texts of the receivables enumerations, the bucket rule and the document
// numbers of write-offs and credit memos.
#include "engine/domains/invoicing/receivables_model.hpp"

#include <array>
#include <cctype>

#include "engine/core/enum_table.hpp"

namespace kestrune::invoicing {

namespace {

// A fixed span of seconds, so the aging limits keep the time of day of the report instant and do
// not snap to midnight.
constexpr std::int64_t kSecondsPerAgingDay = 86400;

// Entry order must follow the enumerators of CollectionActivityType: the table receives texts
// alone, so position is what links a text to its value. The same holds for the arrays below.
constexpr std::array<std::string_view, 11> kActivityTypes = {
    "dunning_letter_sent", "phone_call", "email", "in_person_visit", "promise_to_pay", "payment_plan_created",
    "sent_to_collections", "write_off_approved", "dispute_logged", "dispute_resolved", "note"};
constexpr std::array<std::string_view, 5> kLetterTypes = {"reminder_1", "reminder_2", "reminder_3", "demand_letter",
                                                          "collection_notice"};
constexpr std::array<std::string_view, 9> kCollectionStatuses = {
    "none", "reminder_1_sent", "reminder_2_sent", "reminder_3_sent", "in_collections", "sent_to_agency",
    "written_off", "promise_to_pay", "payment_plan"};
constexpr std::array<std::string_view, 7> kWriteOffReasons = {
    "uncollectible", "bankruptcy", "customer_dispute", "small_balance", "account_closed", "deceased", "other"};
constexpr std::array<std::string_view, 7> kMemoReasons = {"returned_goods", "pricing_error", "overpayment", "damaged",
                                                          "service_credit", "goodwill_adjustment", "other"};
// A second set of texts for CreditMemoReason, in the same order as kMemoReasons. A new reason
// needs an entry at the same position in both arrays.
constexpr std::array<std::string_view, 7> kMemoReasonNames = {"ReturnedGoods", "PricingError", "Overpayment",
                                                              "Damaged",       "ServiceCredit", "GoodwillAdjustment",
                                                              "Other"};
constexpr std::array<std::string_view, 4> kMemoStatuses = {"open", "partially_applied", "fully_applied", "voided"};
constexpr std::array<std::string_view, 4> kMemoStatusNames = {"Open", "PartiallyApplied", "FullyApplied", "Voided"};

// Every reader folds ASCII case.
constexpr EnumTable<CollectionActivityType> kActivityTypeTable{{.texts = kActivityTypes, .fold = TextFold::AsciiCase}};
constexpr EnumTable<DunningLetterType> kLetterTypeTable{{.texts = kLetterTypes, .fold = TextFold::AsciiCase}};
// No fold is set here because collection_status_text, which only writes, is this table's sole
// user.
constexpr EnumTable<CollectionStatus> kCollectionStatusTable{{.texts = kCollectionStatuses}};
constexpr EnumTable<WriteOffReason> kWriteOffReasonTable{{.texts = kWriteOffReasons, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CreditMemoReason> kMemoReasonTable{{.texts = kMemoReasons, .fold = TextFold::AsciiCase}};
// Also used for writing only; parse_credit_memo_reason reads through kMemoReasonTable, so it looks
// for "pricing_error" and not "PricingError".
constexpr EnumTable<CreditMemoReason> kMemoReasonNameTable{{.texts = kMemoReasonNames}};
constexpr EnumTable<CreditMemoStatus> kMemoStatusTable{{.texts = kMemoStatuses, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CreditMemoStatus> kMemoStatusNameTable{{.texts = kMemoStatusNames}};

// Prefix, the UTC date and the first six characters of a fresh random UUID,
// upper-cased; uniqueness rests on the table's UNIQUE constraint.
std::string document_number(std::string_view prefix, const Instant& now) {
  // The hyphenated UUID form has its first hyphen after eight characters, so the first six are hex
  // digits. They give 16^6 = 16,777,216 values for one prefix and date, which makes a repeat
  // possible.
  std::string digits = Uuid::new_v4().to_string().substr(0, 6);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The length is 3 + 8 + 1 + 6 = 18 characters with the two prefixes used below.
  return std::string(prefix) + now.format("%Y%m%d") + "-" + digits;
}

}  // namespace

// Builds the limits by adding negative seconds: -30 * 86400 = -2,592,000 for l30, -5,184,000 for
// l60 and -7,776,000 for l90. The values are listed in the order the fields are declared, which
// the aggregate initialisation relies on.
AgingLimits AgingLimits::at(Instant as_of) {
  return AgingLimits{as_of, as_of.plus_seconds(-30 * kSecondsPerAgingDay),
                     as_of.plus_seconds(-60 * kSecondsPerAgingDay), as_of.plus_seconds(-90 * kSecondsPerAgingDay)};
}

// Tests run from the newest limit to the oldest, so each test needs just a lower bound; reordering
// them would put recent invoices in older buckets. A limit belongs to the younger bucket: due
// exactly 30 days before as_of is Days1To30, one second earlier is Days31To60. Due at as_of itself
// is Current, and one second before it is already Days1To30.
AgingBucket AgingLimits::bucket_of(const Instant& due) const {
  if (due >= as_of) return AgingBucket::Current;
  if (due >= l30) return AgingBucket::Days1To30;
  if (due >= l60) return AgingBucket::Days31To60;
  if (due >= l90) return AgingBucket::Days61To90;
  return AgingBucket::DaysOver90;
}

std::string_view collection_activity_type_text(CollectionActivityType t) { return kActivityTypeTable.text(t); }
// An unknown word comes back as an empty optional, with no message, unlike parse_invoice_status;
// the caller has to word its own error.
std::optional<CollectionActivityType> parse_collection_activity_type(std::string_view text) {
  return kActivityTypeTable.find(text);
}
std::string_view dunning_letter_type_text(DunningLetterType t) { return kLetterTypeTable.text(t); }
std::optional<DunningLetterType> parse_dunning_letter_type(std::string_view text) {
  return kLetterTypeTable.find(text);
}
std::string_view collection_status_text(CollectionStatus s) { return kCollectionStatusTable.text(s); }
// The three reminders map to a status of their own, while the demand letter and the collection
// notice share InCollections. The switch has no default, so compilers can warn when a new letter
// type is left out.
CollectionStatus collection_status_after(DunningLetterType t) {
  switch (t) {
    case DunningLetterType::Reminder1: return CollectionStatus::Reminder1Sent;
    case DunningLetterType::Reminder2: return CollectionStatus::Reminder2Sent;
    case DunningLetterType::Reminder3: return CollectionStatus::Reminder3Sent;
    case DunningLetterType::DemandLetter:
    case DunningLetterType::CollectionNotice: return CollectionStatus::InCollections;
  }
  // Reached only when t holds a value outside the enumerators, for instance after a cast.
  return CollectionStatus::InCollections;
}

std::string_view write_off_reason_text(WriteOffReason r) { return kWriteOffReasonTable.text(r); }
std::optional<WriteOffReason> parse_write_off_reason(std::string_view text) {
  return kWriteOffReasonTable.find(text);
}
// The date part comes from the caller's instant, while generate_invoice_number reads the clock
// itself.
std::string generate_write_off_number(const Instant& now) { return document_number("WO-", now); }

std::string_view credit_memo_reason_text(CreditMemoReason r) { return kMemoReasonTable.text(r); }
std::optional<CreditMemoReason> parse_credit_memo_reason(std::string_view text) {
  return kMemoReasonTable.find(text);
}
// Gives the enumerator's spelling: PricingError yields "PricingError" here and "pricing_error"
// from credit_memo_reason_text. Do not swap them, since the parser accepts the second form.
std::string_view credit_memo_reason_name(CreditMemoReason r) { return kMemoReasonNameTable.text(r); }
std::string_view credit_memo_status_text(CreditMemoStatus s) { return kMemoStatusTable.text(s); }
std::optional<CreditMemoStatus> parse_credit_memo_status(std::string_view text) {
  return kMemoStatusTable.find(text);
}
std::string_view credit_memo_status_name(CreditMemoStatus s) { return kMemoStatusNameTable.text(s); }
std::string generate_credit_memo_number(const Instant& now) { return document_number("CM-", now); }

}  // namespace kestrune::invoicing
