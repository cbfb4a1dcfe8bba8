// General ledger records and rules: accounts, periods, journal entries and
// their lines, the inputs every producer of entries fills in, the filters of
// the lists, the report records, the enumerations with their stored texts,
// and the two rules that decide how money moves: the posting check of an
// entry and the sign of a line's effect on an account balance.
//
// Stored texts parse two ways. The account type, sub type and normal
// balance fold ASCII letters and fail with "Matching variant not found";
// the account, period and journal-entry statuses, types and sources
// lower-case the whole text (full Unicode) and fail with "Unknown <thing>: "
// followed by the text exactly as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::ledger {

// ---- Enumerations -------------------------------------------------------

enum class GlAccountType : std::uint8_t { Asset, Liability, Equity, Revenue, Expense };
enum class NormalBalance : std::uint8_t { Debit, Credit };
enum class GlAccountStatus : std::uint8_t { Active, Inactive, Archived };
enum class GlAccountSubType : std::uint8_t {
  Cash,
  AccountsReceivable,
  Inventory,
  PrepaidExpense,
  FixedAsset,
  AccumulatedDepreciation,
  OtherCurrentAsset,
  OtherNonCurrentAsset,
  AccountsPayable,
  AccruedLiabilities,
  UnearnedRevenue,
  ShortTermDebt,
  LongTermDebt,
  OtherCurrentLiability,
  OtherNonCurrentLiability,
  CommonStock,
  RetainedEarnings,
  OtherEquity,
  SalesRevenue,
  ServiceRevenue,
  OtherRevenue,
  CostOfGoodsSold,
  OperatingExpense,
  Payroll,
  RentExpense,
  UtilitiesExpense,
  DepreciationExpense,
  InterestExpense,
  TaxExpense,
  OtherExpense,
};
inline constexpr std::size_t kGlAccountSubTypeCount = 30;

enum class GlPeriodStatus : std::uint8_t { Future, Open, Closed, Locked };

enum class JournalEntryType : std::uint8_t { Standard, Adjusting, Closing, Reversing, Opening };
enum class JournalEntrySource : std::uint8_t {
  Manual,
  AutoInvoice,
  AutoPayment,
  AutoBill,
  AutoBillPayment,
  AutoInventory,
  AutoWriteOff,
  SystemClosing,
  Import,
};
enum class JournalEntryStatus : std::uint8_t { Draft, Pending, Posted, Voided, Reversed };

std::string_view gl_account_type_text(GlAccountType v);
std::string_view normal_balance_text(NormalBalance v);
std::string_view gl_account_status_text(GlAccountStatus v);
std::string_view gl_account_sub_type_text(GlAccountSubType v);
std::string_view gl_period_status_text(GlPeriodStatus v);
std::string_view journal_entry_type_text(JournalEntryType v);
std::string_view journal_entry_source_text(JournalEntrySource v);
std::string_view journal_entry_status_text(JournalEntryStatus v);

// ASCII-folding parsers: "Matching variant not found".
Result<GlAccountType, std::string> parse_gl_account_type(std::string_view text);
Result<NormalBalance, std::string> parse_normal_balance(std::string_view text);
Result<GlAccountSubType, std::string> parse_gl_account_sub_type(std::string_view text);
// Full lower-casing parsers: "Unknown account status: ", "Unknown period
// status: ", "Unknown journal entry type: ", "Unknown journal entry source: ",
// "Unknown journal entry status: ", each followed by the text as given.
Result<GlAccountStatus, std::string> parse_gl_account_status(std::string_view text);
Result<GlPeriodStatus, std::string> parse_gl_period_status(std::string_view text);
Result<JournalEntryType, std::string> parse_journal_entry_type(std::string_view text);
Result<JournalEntrySource, std::string> parse_journal_entry_source(std::string_view text);
Result<JournalEntryStatus, std::string> parse_journal_entry_status(std::string_view text);

// The side on which an account of `type` grows: credit for liability,
// equity and revenue, debit for asset and expense.
NormalBalance normal_balance_for(GlAccountType type);

// The change a line of (debit, credit) makes to the balance of an account of
// `type`: credit - debit on the credit-normal types, debit - credit on the
// others. An overflow gives the decimal type's text.
Result<Decimal, std::string> balance_change(GlAccountType type, const Decimal& debit, const Decimal& credit);

// ---- Accounts -----------------------------------------------------------

struct GlAccount {
  Uuid id;
  std::string account_number;
  std::string name;
  std::optional<std::string> description;
  GlAccountType account_type = GlAccountType::Asset;
  std::optional<GlAccountSubType> account_sub_type;
  std::optional<Uuid> parent_account_id;
  bool is_header = false;
  bool is_posting = true;
  NormalBalance normal_balance = NormalBalance::Debit;
  CurrencyCode currency;
  GlAccountStatus status = GlAccountStatus::Active;
  Decimal current_balance;
  Instant created_at;
  Instant updated_at;
};

struct CreateGlAccount {
  std::string account_number;
  std::string name;
  std::optional<std::string> description;
  GlAccountType account_type = GlAccountType::Asset;
  std::optional<GlAccountSubType> account_sub_type;
  std::optional<Uuid> parent_account_id;
  std::optional<bool> is_header;           // false
  std::optional<bool> is_posting;          // true
  std::optional<CurrencyCode> currency;    // USD
};

// An absent field keeps the stored value; nothing can be cleared.
struct UpdateGlAccount {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<Uuid> parent_account_id;
  std::optional<GlAccountStatus> status;
};

struct GlAccountFilter {
  std::optional<GlAccountType> account_type;
  std::optional<GlAccountSubType> account_sub_type;
  std::optional<Uuid> parent_account_id;
  std::optional<GlAccountStatus> status;
  std::optional<bool> is_posting;
  std::optional<bool> is_header;
  // Matched anywhere in the name or the number; wildcards in it are literal.
  std::optional<std::string> search;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Periods ------------------------------------------------------------

struct GlPeriod {
  Uuid id;
  std::string period_name;
  std::int32_t fiscal_year = 0;
  std::int32_t period_number = 0;
  Date start_date;
  Date end_date;
  GlPeriodStatus status = GlPeriodStatus::Future;
  std::optional<Instant> closed_at;
  std::optional<std::string> closed_by;
  std::optional<Instant> locked_at;
  std::optional<std::string> locked_by;
  Instant created_at;
  Instant updated_at;
};

struct CreateGlPeriod {
  std::string period_name;
  std::int32_t fiscal_year = 0;
  std::int32_t period_number = 0;
  Date start_date;
  Date end_date;
};

struct GlPeriodFilter {
  std::optional<std::int32_t> fiscal_year;
  std::optional<GlPeriodStatus> status;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Journal entries ----------------------------------------------------

struct JournalEntryLine {
  Uuid id;
  Uuid journal_entry_id;
  std::int32_t line_number = 0;
  Uuid account_id;
  std::optional<std::string> account_number;
  std::optional<std::string> account_name;
  std::optional<std::string> description;
  Decimal debit_amount;
  Decimal credit_amount;
  CurrencyCode currency;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  Instant created_at;
};

struct JournalEntry {
  Uuid id;
  std::string entry_number;
  Date entry_date;
  Uuid period_id;
  JournalEntryType entry_type = JournalEntryType::Standard;
  JournalEntrySource source = JournalEntrySource::Manual;
  std::optional<std::string> source_document_type;
  std::optional<Uuid> source_document_id;
  std::string description;
  Decimal total_debits;
  Decimal total_credits;
  bool is_balanced = true;
  JournalEntryStatus status = JournalEntryStatus::Draft;
  std::optional<Instant> posted_at;
  std::optional<std::string> posted_by;
  std::optional<Uuid> reversed_entry_id;
  std::optional<Uuid> reversing_entry_id;
  Instant created_at;
  Instant updated_at;
  std::vector<JournalEntryLine> lines;  // by line_number; empty when read alone

  // The posting check, on an entry loaded with its lines: a draft with lines,
  // every line single-sided, stored totals equal to the line sums, debits
  // equal to credits. Reports the first failure only and changes nothing.
  Status<CommerceError> validate_for_posting() const;
};

struct CreateJournalEntryLine {
  Uuid account_id;
  Decimal debit_amount;
  Decimal credit_amount;
  std::string description;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
};

// What every producer of an entry supplies; creation derives the rest.
struct CreateJournalEntry {
  Date entry_date;
  std::optional<JournalEntryType> entry_type;  // standard
  std::string description;
  std::optional<std::string> source_document_type;
  std::optional<Uuid> source_document_id;
  std::vector<CreateJournalEntryLine> lines;  // numbered 1, 2, ... in this order
  std::optional<bool> auto_post;              // post as "system" right after storing
};

struct JournalEntryFilter {
  std::optional<Uuid> period_id;
  std::optional<JournalEntryType> entry_type;
  std::optional<JournalEntrySource> source;
  std::optional<JournalEntryStatus> status;
  std::optional<Date> from_date;
  std::optional<Date> to_date;
  std::optional<std::string> source_document_type;
  std::optional<Uuid> source_document_id;
  std::optional<Uuid> account_id;
  // Matched anywhere in the number or the description; wildcards in it are
  // literal.
  std::optional<std::string> search;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Reports ------------------------------------------------------------

struct TrialBalanceLine {
  Uuid account_id;
  std::string account_number;
  std::string account_name;
  GlAccountType account_type = GlAccountType::Asset;
  Decimal debit_balance;
  Decimal credit_balance;
};

struct TrialBalance {
  Date as_of_date;
  std::vector<TrialBalanceLine> lines;
  Decimal total_debits;
  Decimal total_credits;
  bool is_balanced = true;
};

struct StatementLine {
  Uuid account_id;
  std::string account_number;
  std::string account_name;
  std::optional<GlAccountSubType> account_sub_type;
  Decimal amount;
};

struct BalanceSheet {
  Date as_of_date;
  std::vector<StatementLine> assets;
  std::vector<StatementLine> liabilities;
  std::vector<StatementLine> equity;
  Decimal total_assets;
  Decimal total_liabilities;
  Decimal total_equity;
};

struct IncomeStatement {
  Date start_date;
  Date end_date;
  std::vector<StatementLine> revenue;
  std::vector<StatementLine> expenses;
  Decimal total_revenue;
  Decimal total_expenses;
  Decimal net_income;
};

// ---- Foreign-exchange revaluation ---------------------------------------

// One foreign-currency account as revaluation found it.
struct RevaluationLine {
  Uuid account_id;
  std::string account_number;
  std::string account_name;
  CurrencyCode currency;  // the account's own currency
  // From the account type (credit for liability, equity and revenue), not
  // from the stored normal balance.
  NormalBalance normal_balance = NormalBalance::Debit;
  Decimal foreign_balance;   // counted lines, in the account's currency
  Decimal carrying_value;    // current_balance before the run
  Decimal rate;              // base units per unit of the account currency
  Decimal revalued_value;    // foreign_balance x rate at the base scale
  Decimal adjustment;        // revalued_value - carrying_value
  Decimal unrealized_gain_loss;  // adjustment, sign changed on credit-normal types
};

struct RevaluationResult {
  Date as_of_date;
  CurrencyCode base_currency;
  Decimal total_unrealized_gain_loss;
  std::vector<RevaluationLine> lines;  // by account number
  std::optional<JournalEntry> journal_entry;  // posted, with its lines; none when nothing moved
};

// ---- Automatic posting configuration ------------------------------------

// The accounts system-made entries use and the switches of the automatic
// producers. One row is active; replacing it keeps the earlier rows inactive.
struct AutoPostingConfig {
  Uuid id;
  std::string config_name;
  Uuid cash_account_id;
  Uuid accounts_receivable_account_id;
  Uuid inventory_account_id;
  Uuid accounts_payable_account_id;
  std::optional<Uuid> unearned_revenue_account_id;
  Uuid sales_revenue_account_id;
  std::optional<Uuid> shipping_revenue_account_id;
  Uuid cogs_account_id;
  std::optional<Uuid> bad_debt_expense_account_id;
  std::optional<Uuid> fx_gain_loss_account_id;
  bool auto_post_depreciation = false;
  bool auto_post_revenue_recognition = false;
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

// The replacement configuration; the id, is_active and the instants are
// made by the operation.
struct SetAutoPostingConfig {
  std::string config_name;
  Uuid cash_account_id;
  Uuid accounts_receivable_account_id;
  Uuid inventory_account_id;
  Uuid accounts_payable_account_id;
  std::optional<Uuid> unearned_revenue_account_id;
  Uuid sales_revenue_account_id;
  std::optional<Uuid> shipping_revenue_account_id;
  Uuid cogs_account_id;
  std::optional<Uuid> bad_debt_expense_account_id;
  std::optional<Uuid> fx_gain_loss_account_id;
  bool auto_post_depreciation = false;
  bool auto_post_revenue_recognition = false;
};

// ---- Texts shared by the operations -------------------------------------

namespace texts {
inline constexpr std::string_view kCannotPost = "Entry cannot be posted - must be draft and balanced";
inline constexpr std::string_view kPeriodNotOpen = "Period is not open for posting";
inline constexpr std::string_view kNoPeriodForDate = "No period found for date ";
inline constexpr std::string_view kModifiedConcurrently = "Journal entry was modified concurrently";
inline constexpr std::string_view kCannotVoid = "Entry cannot be voided - must be posted";
inline constexpr std::string_view kCannotReverse = "Can only reverse posted entries";
inline constexpr std::string_view kReversalOf = "Reversal of ";
inline constexpr std::string_view kAccountInUse = "Cannot delete account with existing transactions";
inline constexpr std::string_view kSystemPoster = "system";
inline constexpr std::string_view kAutoPostingNotConfigured = "Auto-posting not configured";
inline constexpr std::string_view kBadDebtNotConfigured = "Bad debt expense account not configured";
inline constexpr std::string_view kPeriodMustBeOpen = "Period must be open to close";
inline constexpr std::string_view kNoNetIncomeToClose = "No net income to close";
inline constexpr std::string_view kRetainedEarningsNotFound = "Retained earnings account not found";
inline constexpr std::string_view kClosingEntriesFor = "Closing entries for ";
inline constexpr std::string_view kClosePrefix = "Close ";
inline constexpr std::string_view kCloseSuffix = " to Retained Earnings";
inline constexpr std::string_view kNetIncomeToRetained = "Net income to Retained Earnings";
inline constexpr std::string_view kNetLossToRetained = "Net loss to Retained Earnings";
inline constexpr std::string_view kFxRevaluationReference = "fx_revaluation";
inline constexpr std::string_view kFxRevaluationOf = "FX revaluation of ";
inline constexpr std::string_view kFxRevaluationAsOf = "FX revaluation as of ";
inline constexpr std::string_view kUnrealizedFxGainLoss = "Unrealized FX gain/loss";
inline constexpr std::string_view kNoFxGainLossAccount = "No FX gain/loss account configured for revaluation";
inline constexpr std::string_view kNoExchangeRate = "No exchange rate available for ";
inline constexpr std::string_view kInvalidStoreBaseCurrency = "Invalid store base currency ";
}  // namespace texts

// "JE-" + UTC time "%Y%m%d%H%M%S%3f" + "-" + the first 8 hex digits of a
// fresh random UUID: 29 characters.
std::string generate_entry_number(const Instant& now);

}  // namespace kestrune::ledger
