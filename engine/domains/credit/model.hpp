// Records of customer credit: the credit account of a customer (limit,
// balance owed, credit held for open orders and the available credit derived
// from the three), the journal of balance-relevant movements, holds placed on
// a customer's credit, and credit applications. Also the six enumerations
// with their stored texts, and the inputs and filters of the storage
// operations. Amounts are exact decimals kept with their scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::credit {

// ---- Enumerations ----
// Each has a stored text (what the engine writes and binds as a filter value)
// and a column parser that compares ASCII case-insensitively and accepts a
// few older spellings besides the stored texts.

enum class CreditAccountStatus : std::uint8_t { Active, Suspended, OnHold, Closed, PendingReview };
inline constexpr std::size_t kCreditAccountStatusCount = 5;
// "active", "suspended", "on_hold", "closed", "pending_review".
std::string_view credit_account_status_text(CreditAccountStatus status);
// "Active", "Suspended", "OnHold", "Closed", "PendingReview": the form Python shows.
std::string_view credit_account_status_variant_name(CreditAccountStatus status);
// Also "onhold" and "pendingreview".
std::optional<CreditAccountStatus> parse_credit_account_status(std::string_view text);

enum class RiskRating : std::uint8_t { Low, Medium, High, Critical };
inline constexpr std::size_t kRiskRatingCount = 4;
// "low", "medium", "high", "critical"; no other spellings.
std::string_view risk_rating_text(RiskRating rating);
std::optional<RiskRating> parse_risk_rating(std::string_view text);

enum class CreditTransactionType : std::uint8_t { Charge, Payment, CreditMemo, Adjustment, WriteOff, LimitChange };
inline constexpr std::size_t kCreditTransactionTypeCount = 6;
// "charge", "payment", "credit_memo", "adjustment", "write_off", "limit_change".
std::string_view credit_transaction_type_text(CreditTransactionType type);
// Also "creditmemo", "writeoff" and "limitchange".
std::optional<CreditTransactionType> parse_credit_transaction_type(std::string_view text);

enum class CreditHoldType : std::uint8_t { OverLimit, PastDue, Manual, NewCustomer, HighRisk };
inline constexpr std::size_t kCreditHoldTypeCount = 5;
// "over_limit", "past_due", "manual", "new_customer", "high_risk".
std::string_view credit_hold_type_text(CreditHoldType type);
// Also each two-word form without its underscore.
std::optional<CreditHoldType> parse_credit_hold_type(std::string_view text);

enum class CreditHoldStatus : std::uint8_t { Active, Released, Expired };
inline constexpr std::size_t kCreditHoldStatusCount = 3;
// "active", "released", "expired"; no other spellings.
std::string_view credit_hold_status_text(CreditHoldStatus status);
std::optional<CreditHoldStatus> parse_credit_hold_status(std::string_view text);

enum class CreditApplicationStatus : std::uint8_t {
  Pending, UnderReview, Approved, Rejected, MoreInfoNeeded, Withdrawn
};
inline constexpr std::size_t kCreditApplicationStatusCount = 6;
// "pending", "under_review", "approved", "rejected", "more_info_needed", "withdrawn".
std::string_view credit_application_status_text(CreditApplicationStatus status);
// Also "underreview", "denied", "info_needed" and "moreinfoneeded".
std::optional<CreditApplicationStatus> parse_credit_application_status(std::string_view text);
// Whether a review may decide an application in `status`: only one that is
// still open (pending, under review, or waiting for more information). A
// decided or withdrawn application is never reviewed again, so a review
// cannot grant credit twice or revive a withdrawn request.
bool is_reviewable(CreditApplicationStatus status);

// Type paths named in the messages of unreadable enumeration columns.
inline constexpr std::string_view kCreditAccountStatusTypePath = "kestrune_core::models::credit::CreditAccountStatus";
inline constexpr std::string_view kRiskRatingTypePath = "kestrune_core::models::credit::RiskRating";
inline constexpr std::string_view kCreditTransactionTypeTypePath =
    "kestrune_core::models::credit::CreditTransactionType";
inline constexpr std::string_view kCreditHoldTypeTypePath = "kestrune_core::models::credit::CreditHoldType";
inline constexpr std::string_view kCreditHoldStatusTypePath = "kestrune_core::models::credit::CreditHoldStatus";
inline constexpr std::string_view kCreditApplicationStatusTypePath =
    "kestrune_core::models::credit::CreditApplicationStatus";

// ---- Accounts ----

// One row of credit_accounts. available_credit is kept equal to
// credit_limit - current_balance - hold_amount by every write that changes
// one of the three; it may be negative.
struct CreditAccount {
  Uuid id;
  Uuid customer_id;  // one account per customer
  Decimal credit_limit;
  Decimal available_credit;
  Decimal current_balance;  // what the customer owes
  Decimal hold_amount;      // the sum of the active order reservations
  CurrencyCode currency;
  CreditAccountStatus status = CreditAccountStatus::Active;
  std::optional<std::string> payment_terms;
  std::optional<RiskRating> risk_rating;
  std::optional<Instant> last_review_date;
  std::optional<Instant> next_review_date;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

struct CreateCreditAccount {
  Uuid customer_id;
  Decimal credit_limit;                   // stored as given, not validated
  std::optional<CurrencyCode> currency;   // absent: USD
  std::optional<std::string> payment_terms;
  std::optional<RiskRating> risk_rating;
  std::optional<std::string> notes;
};

// Absent fields keep their columns.
struct UpdateCreditAccount {
  std::optional<Decimal> credit_limit;
  std::optional<CreditAccountStatus> status;
  std::optional<std::string> payment_terms;
  std::optional<RiskRating> risk_rating;
  std::optional<std::string> notes;
};

struct CreditAccountFilter {
  std::optional<Uuid> customer_id;
  std::optional<CreditAccountStatus> status;
  std::optional<RiskRating> risk_rating;
  // Only accounts whose balance is above their limit.
  std::optional<bool> over_limit;
  std::optional<std::uint32_t> limit;   // no default, no maximum
  std::optional<std::uint32_t> offset;
};

// ---- Checks and the journal ----

struct CreditCheckResult {
  Uuid customer_id;
  Decimal requested_amount;
  bool approved = false;
  // The customer has no account, or an active account lacks the credit.
  bool requires_approval = false;
  std::optional<std::string> reason;  // absent when approved
  Decimal credit_limit;               // the three amounts are 0 without an account
  Decimal available_credit;
  Decimal current_balance;
  Instant checked_at;
};

// One row of the credit journal (credit_transactions), appended only.
struct CreditTransaction {
  Uuid id;
  Uuid customer_id;
  CreditTransactionType transaction_type = CreditTransactionType::Charge;
  Decimal amount;           // a limit change may be negative
  Decimal running_balance;  // the account's balance after the movement
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> notes;
  Instant created_at;
};

struct CreateCreditTransaction {
  Uuid customer_id;
  CreditTransactionType transaction_type = CreditTransactionType::Adjustment;
  Decimal amount;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> notes;
};

struct CreditTransactionFilter {
  std::optional<Uuid> customer_id;
  std::optional<CreditTransactionType> transaction_type;
  std::optional<std::uint32_t> limit;  // no default, no maximum
  std::optional<std::uint32_t> offset;
};

// ---- Holds ----

// One row of credit_holds. A hold is a record only: it does not change the
// account's hold_amount or available credit.
struct CreditHold {
  Uuid id;
  Uuid customer_id;
  std::optional<Uuid> order_id;
  CreditHoldType hold_type = CreditHoldType::Manual;
  Decimal hold_amount;
  std::string reason;
  CreditHoldStatus status = CreditHoldStatus::Active;
  std::optional<std::string> placed_by;  // caller-given; the host authenticates it
  Instant placed_at;
  std::optional<std::string> released_by;
  std::optional<Instant> released_at;
  std::optional<std::string> release_notes;
  Instant created_at;
};

struct CreateCreditHold {
  Uuid customer_id;  // must have a credit account
  std::optional<Uuid> order_id;
  CreditHoldType hold_type = CreditHoldType::Manual;
  Decimal hold_amount;
  std::string reason;
  std::optional<std::string> placed_by;
};

struct ReleaseCreditHold {
  Uuid id;
  std::string released_by;
  std::optional<std::string> release_notes;
};

struct CreditHoldFilter {
  std::optional<Uuid> customer_id;
  std::optional<Uuid> order_id;
  std::optional<CreditHoldStatus> status;
  std::optional<CreditHoldType> hold_type;
  std::optional<std::uint32_t> limit;  // no default, no maximum
  std::optional<std::uint32_t> offset;
};

// ---- Applications ----

// One row of credit_applications. tax_id and bank_reference are sensitive:
// no message or log of the engine quotes them.
struct CreditApplication {
  Uuid id;
  std::string application_number;  // "CAPP-YYYYMMDD-XXXXXX"
  Uuid customer_id;
  Decimal requested_limit;
  std::optional<Decimal> approved_limit;
  CreditApplicationStatus status = CreditApplicationStatus::Pending;
  std::optional<std::string> business_name;
  std::optional<std::string> tax_id;
  std::optional<std::int32_t> years_in_business;
  std::optional<Decimal> annual_revenue;
  std::optional<std::string> bank_reference;
  std::optional<std::string> trade_references;
  Instant submitted_at;
  std::optional<std::string> reviewed_by;  // caller-given; the host authenticates it
  std::optional<Instant> reviewed_at;
  std::optional<std::string> decision_notes;
  Instant created_at;
  Instant updated_at;
};

struct CreateCreditApplication {
  Uuid customer_id;
  Decimal requested_limit;
  std::optional<std::string> business_name;
  std::optional<std::string> tax_id;
  std::optional<std::int32_t> years_in_business;
  std::optional<Decimal> annual_revenue;
  std::optional<std::string> bank_reference;
  std::optional<std::string> trade_references;
};

struct ReviewCreditApplication {
  Uuid id;
  CreditApplicationStatus status = CreditApplicationStatus::UnderReview;  // the decision
  std::optional<Decimal> approved_limit;  // absent clears an earlier one
  std::string reviewed_by;
  std::optional<std::string> decision_notes;
};

struct CreditApplicationFilter {
  std::optional<Uuid> customer_id;
  std::optional<CreditApplicationStatus> status;
  std::optional<std::uint32_t> limit;  // no default, no maximum
  std::optional<std::uint32_t> offset;
};

// "CAPP-", the UTC date of `now` as "%Y%m%d", "-", and the first six
// characters of `salt`'s hyphenated text in upper case.
std::string credit_application_number(const Instant& now, const Uuid& salt);

// ---- Summaries ----

struct CreditAccountSummary {
  Uuid customer_id;
  Decimal credit_limit;
  Decimal current_balance;
  Decimal available_credit;
  std::uint32_t active_holds = 0;
};

// The age breakdown of one account's balance. No due dates are kept, so the
// whole balance is current.
struct CreditAgingSummary {
  Uuid customer_id;
  Decimal current;
  Decimal days_1_30;
  Decimal days_31_60;
  Decimal days_61_90;
  Decimal days_over_90;
  Decimal total;
};

// The reason text of the reason-carrying check outcomes.
inline constexpr std::string_view kNoCreditAccountReason = "No credit account found";
// The note of the limit change an approved application makes.
inline constexpr std::string_view kApplicationApprovedReason = "Credit application approved";

}  // namespace kestrune::credit
