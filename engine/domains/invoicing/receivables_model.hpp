// Records, inputs and enumerations of receivables: aging, customer balances
// and statements, collection activities and dunning letters, write-offs,
// credit memos and payment applications. Texts are the stored forms; the
// parsers accept exactly those words in any ASCII letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::invoicing {

// ---- aging ------------------------------------------------------------------

enum class AgingBucket { Current, Days1To30, Days31To60, Days61To90, DaysOver90 };

// The bucket limits of one report instant: 30, 60 and 90 days of 86,400 s
// before it.
struct AgingLimits {
  // bucket_of relies on l90 < l60 < l30 < as_of. Build the struct with at(), which derives the
  // three limits from as_of; changing as_of alone afterwards leaves them stale.
  Instant as_of;
  Instant l30, l60, l90;
  // Take the limits once for a whole report, so that invoices are compared with the same instant
  // and none changes bucket while the report runs.
  static AgingLimits at(Instant as_of);
  AgingBucket bucket_of(const Instant& due_date) const;
};

// Holds one amount for each AgingBucket value, plus the total. A new bucket needs a field here and
// in CustomerAging as well as a branch in bucket_of.
struct ArAgingSummary {
  Instant as_of;
  Decimal current, days_1_30, days_31_60, days_61_90, days_over_90, total;
};

// The aging amounts of one customer. Name and email are optional, so a reader must handle a
// customer without them.
struct CustomerAging {
  Uuid customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_email;
  Decimal current, days_1_30, days_31_60, days_61_90, days_over_90, total;
  std::int32_t invoice_count = 0;
  std::optional<Instant> oldest_invoice_date;
};

// Input of get_aging_by_customer, which filters and pages in memory: a small limit shortens the
// answer but does not spare the work of building the rows. An empty field is distinct from a zero
// or false one.
struct AgingFilter {
  std::optional<Decimal> min_total;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
  std::optional<Uuid> customer_id;
  std::optional<bool> overdue_only;
  std::optional<AgingBucket> bucket;
};

// ---- balance and statement ----------------------------------------------------

struct CustomerBalance {
  Uuid customer_id;
  std::optional<std::string> customer_name;
  Decimal total_outstanding;
  Decimal overdue_amount;
  // Credit memos not yet used against invoices; a voided memo adds nothing here. It is held apart
  // from total_outstanding, so a reader can show both figures.
  Decimal unapplied_credit;
  std::optional<Instant> oldest_invoice_date;
};

// Both dates may be left out independently. With neither given, the period is the 30 days up to
// the statement instant.
struct StatementRequest {
  Uuid customer_id;
  std::optional<Instant> start_date;  // statement instant minus 30 days when absent
  std::optional<Instant> end_date;    // the statement instant when absent
};

enum class StatementLineKind { Invoice, Payment };

struct StatementLine {
  Instant date;
  StatementLineKind kind = StatementLineKind::Invoice;
  std::string reference;
  std::string description;
  // Debit and credit are separate optionals, so an absent side can be told from an amount of zero.
  std::optional<Decimal> debit;
  std::optional<Decimal> credit;
  Decimal balance;
};

struct CustomerStatement {
  Uuid customer_id;
  std::string customer_name;
  std::optional<std::string> customer_email;
  Instant statement_date;
  Instant period_start;
  // The end of the period can differ from statement_date, because the request may name its own
  // end_date.
  Instant period_end;
  Decimal opening_balance;
  Decimal total_charges;
  Decimal total_payments;
  Decimal amount_due;
  std::vector<StatementLine> lines;
  // A full aging record held by value, so the statement needs no second lookup to show the
  // buckets.
  CustomerAging aging;
};

// ---- collections and dunning --------------------------------------------------

enum class CollectionActivityType {
  // The order is tied to kActivityTypes by position. Insert a value here and its text there at the
  // same index, or later activities are written under the wrong word.
  DunningLetterSent, PhoneCall, Email, InPersonVisit, PromiseToPay, PaymentPlanCreated,
  SentToCollections, WriteOffApproved, DisputeLogged, DisputeResolved, Note
};
// Besides its text in kLetterTypes, a new letter type needs a case in collection_status_after,
// which otherwise falls through to InCollections.
enum class DunningLetterType { Reminder1, Reminder2, Reminder3, DemandLetter, CollectionNotice };
enum class CollectionStatus {
  None, Reminder1Sent, Reminder2Sent, Reminder3Sent, InCollections, SentToAgency, WrittenOff, PromiseToPay,
  PaymentPlan
};

std::string_view collection_activity_type_text(CollectionActivityType t);
std::optional<CollectionActivityType> parse_collection_activity_type(std::string_view text);
std::string_view dunning_letter_type_text(DunningLetterType t);
std::optional<DunningLetterType> parse_dunning_letter_type(std::string_view text);
// Collection statuses have a writer here but no matching parser, unlike activity and letter types.
std::string_view collection_status_text(CollectionStatus s);
// The collection status a letter of this type leaves on its invoice.
CollectionStatus collection_status_after(DunningLetterType t);

// A stored activity. It carries a customer, an activity date and a creation time that
// CreateCollectionActivity has no fields for, so callers cannot set them through that input.
struct CollectionActivity {
  Uuid id;
  Uuid invoice_id;
  Uuid customer_id;
  CollectionActivityType activity_type = CollectionActivityType::Note;
  Instant activity_date;
  std::optional<DunningLetterType> dunning_letter_type;
  std::optional<std::string> notes, contact_method, contact_result;
  // The type does not tie the promise date and amount to PromiseToPay or to each other; test each
  // one before reading it.
  std::optional<Instant> promise_to_pay_date;
  std::optional<Decimal> promise_to_pay_amount;
  std::optional<std::string> performed_by;
  Instant created_at;
};

// Input of record_collection_activity. The invoice must exist, otherwise the result is NotFound;
// an activity_type left unset is recorded as a Note.
struct CreateCollectionActivity {
  Uuid invoice_id;
  CollectionActivityType activity_type = CollectionActivityType::Note;
  std::optional<DunningLetterType> dunning_letter_type;
  std::optional<std::string> notes, contact_method, contact_result, performed_by;
  std::optional<Instant> promise_to_pay_date;
  std::optional<Decimal> promise_to_pay_amount;
};

// Without a limit no default page size applies, so a broad filter can return a long list.
struct CollectionActivityFilter {
  std::optional<Uuid> invoice_id;
  std::optional<Uuid> customer_id;
  std::optional<CollectionActivityType> activity_type;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- write-offs ---------------------------------------------------------------

enum class WriteOffReason { Uncollectible, Bankruptcy, CustomerDispute, SmallBalance, AccountClosed, Deceased, Other };
std::string_view write_off_reason_text(WriteOffReason r);
std::optional<WriteOffReason> parse_write_off_reason(std::string_view text);

// A stored write-off. Approval, reversal and journal entry are optional because a write-off can
// exist without them.
struct WriteOff {
  Uuid id;
  std::string write_off_number;
  Uuid invoice_id;
  Uuid customer_id;
  Decimal amount;
  WriteOffReason reason = WriteOffReason::Uncollectible;
  std::optional<std::string> notes;
  Instant write_off_date;
  std::optional<std::string> approved_by;
  std::optional<Instant> approved_at;
  // Empty while the write-off stands. Reversing it also reopens the invoice as "overdue" and
  // resets its collection status to "none".
  std::optional<Instant> reversed_at;
  std::optional<Uuid> gl_journal_entry_id;
  Instant created_at;
};

struct CreateWriteOff {
  Uuid invoice_id;
  Decimal amount;
  // A reason left unset becomes Uncollectible, whereas an unset credit memo reason becomes Other.
  WriteOffReason reason = WriteOffReason::Uncollectible;
  std::optional<std::string> notes;
  std::optional<std::string> approved_by;
};

struct WriteOffFilter {
  std::optional<Uuid> customer_id;
  std::optional<Uuid> invoice_id;
  // Three states: absent, false and true. Code that reads it must decide what absent means before
  // using the value.
  std::optional<bool> include_reversed;
  std::optional<std::uint32_t> limit;
};

// "WO-", the UTC date of `now` as YYYYMMDD, "-", six upper-case hex digits.
std::string generate_write_off_number(const Instant& now);

// ---- credit memos -------------------------------------------------------------

enum class CreditMemoReason {
  // Two arrays follow this order, kMemoReasons for the stored words and kMemoReasonNames for the
  // enumerator spellings; keep all three aligned.
  ReturnedGoods, PricingError, Overpayment, Damaged, ServiceCredit, GoodwillAdjustment, Other
};
// Also backed by two arrays, kMemoStatuses and kMemoStatusNames, matched by position.
enum class CreditMemoStatus { Open, PartiallyApplied, FullyApplied, Voided };

std::string_view credit_memo_reason_text(CreditMemoReason r);
std::optional<CreditMemoReason> parse_credit_memo_reason(std::string_view text);
std::string_view credit_memo_reason_name(CreditMemoReason r);  // "ReturnedGoods", ...
std::string_view credit_memo_status_text(CreditMemoStatus s);
std::optional<CreditMemoStatus> parse_credit_memo_status(std::string_view text);
std::string_view credit_memo_status_name(CreditMemoStatus s);  // "Open", ...

struct CreditMemo {
  Uuid id;
  std::string credit_memo_number;
  Uuid customer_id;
  // Optional, since a memo can be issued to a customer without naming an invoice.
  std::optional<Uuid> original_invoice_id;
  CreditMemoReason reason = CreditMemoReason::Other;
  Decimal amount;
  Decimal applied_amount;
  Decimal unapplied_amount;
  CreditMemoStatus status = CreditMemoStatus::Open;
  std::optional<std::string> notes;
  Instant issue_date;
  std::optional<Uuid> gl_journal_entry_id;
  Instant created_at;
  Instant updated_at;
};

struct CreateCreditMemo {
  Uuid customer_id;
  Decimal amount;
  CreditMemoReason reason = CreditMemoReason::Other;
  std::optional<Uuid> original_invoice_id;
  std::optional<std::string> notes;
};

// Applying a memo adds its amount to the invoice's amount_paid, and balance and status follow.
// With a total of 100 and 20 paid, applying 30 makes amount_paid 50 and balance_due 50.
struct ApplyCreditMemo {
  Uuid credit_memo_id;
  Uuid invoice_id;
  Decimal amount;
};

struct CreditMemoFilter {
  std::optional<Uuid> customer_id;
  std::optional<CreditMemoStatus> status;
  std::optional<bool> only_unapplied;
  std::optional<std::uint32_t> limit;
};

// "CM-", the UTC date of `now` as YYYYMMDD, "-", six upper-case hex digits.
std::string generate_credit_memo_number(const Instant& now);

// ---- payment applications -----------------------------------------------------

struct PaymentApplication {
  Uuid id;
  Uuid payment_id;
  Uuid invoice_id;
  // The amount unapply_payment takes back off the invoice's amount_paid when this application is
  // removed.
  Decimal applied_amount;
  Instant applied_date;
  Instant created_at;
};

// One share of a payment, meant for one invoice; ApplyPayment carries a list of them.
struct InvoiceApplication {
  Uuid invoice_id;
  Decimal amount;
};

// The list succeeds or fails as a whole, and earlier applications of the payment count too. For a
// payment of 100 with 70 already applied, two entries of 20 are both refused, because 70 + 20 + 20
// = 110 exceeds 100.
struct ApplyPayment {
  Uuid payment_id;
  std::vector<InvoiceApplication> applications;
};

}  // namespace kestrune::invoicing
