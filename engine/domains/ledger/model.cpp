// The ledger's enumeration texts, their two parsing rules, the balance sign
// rule and the posting check.
#include "engine/domains/ledger/model.hpp"

#include <array>
#include <limits>

#include "engine/core/unicode_case.hpp"

namespace kestrune::ledger {

namespace {

constexpr std::array<std::string_view, 5> kAccountTypes = {"asset", "liability", "equity", "revenue", "expense"};
constexpr std::array<std::string_view, 2> kNormalBalances = {"debit", "credit"};
constexpr std::array<std::string_view, 3> kAccountStatuses = {"active", "inactive", "archived"};
constexpr std::array<std::string_view, kGlAccountSubTypeCount> kSubTypes = {
    "cash",
    "accounts_receivable",
    "inventory",
    "prepaid_expense",
    "fixed_asset",
    "accumulated_depreciation",
    "other_current_asset",
    "other_non_current_asset",
    "accounts_payable",
    "accrued_liabilities",
    "unearned_revenue",
    "short_term_debt",
    "long_term_debt",
    "other_current_liability",
    "other_non_current_liability",
    "common_stock",
    "retained_earnings",
    "other_equity",
    "sales_revenue",
    "service_revenue",
    "other_revenue",
    "cost_of_goods_sold",
    "operating_expense",
    "payroll",
    "rent_expense",
    "utilities_expense",
    "depreciation_expense",
    "interest_expense",
    "tax_expense",
    "other_expense",
};
constexpr std::array<std::string_view, 4> kPeriodStatuses = {"future", "open", "closed", "locked"};
constexpr std::array<std::string_view, 5> kEntryTypes = {"standard", "adjusting", "closing", "reversing", "opening"};
constexpr std::array<std::string_view, 9> kEntrySources = {
    "manual",         "auto_invoice",  "auto_payment",   "auto_bill", "auto_bill_payment",
    "auto_inventory", "auto_write_off", "system_closing", "import"};
constexpr std::array<std::string_view, 5> kEntryStatuses = {"draft", "pending", "posted", "voided", "reversed"};

constexpr std::string_view kNoMatchingVariant = "Matching variant not found";

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <typename E, std::size_t N>
Result<E, std::string> parse_ascii_folded(const std::array<std::string_view, N>& forms, std::string_view text) {
  const std::string folded = ascii_lower(text);
  for (std::size_t i = 0; i < N; ++i)
    if (forms[i] == folded) return static_cast<E>(i);
  return Err(std::string(kNoMatchingVariant));
}

template <typename E, std::size_t N>
Result<E, std::string> parse_lowered(const std::array<std::string_view, N>& forms, std::string_view text,
                                     std::string_view failure_prefix) {
  const std::string lowered = to_lower_full(text);
  for (std::size_t i = 0; i < N; ++i)
    if (forms[i] == lowered) return static_cast<E>(i);
  return Err(std::string(failure_prefix) + std::string(text));
}

}  // namespace

std::string_view gl_account_type_text(GlAccountType v) { return kAccountTypes[static_cast<std::size_t>(v)]; }
std::string_view normal_balance_text(NormalBalance v) { return kNormalBalances[static_cast<std::size_t>(v)]; }
std::string_view gl_account_status_text(GlAccountStatus v) { return kAccountStatuses[static_cast<std::size_t>(v)]; }
std::string_view gl_account_sub_type_text(GlAccountSubType v) { return kSubTypes[static_cast<std::size_t>(v)]; }
std::string_view gl_period_status_text(GlPeriodStatus v) { return kPeriodStatuses[static_cast<std::size_t>(v)]; }
std::string_view journal_entry_type_text(JournalEntryType v) { return kEntryTypes[static_cast<std::size_t>(v)]; }
std::string_view journal_entry_source_text(JournalEntrySource v) {
  return kEntrySources[static_cast<std::size_t>(v)];
}
std::string_view journal_entry_status_text(JournalEntryStatus v) {
  return kEntryStatuses[static_cast<std::size_t>(v)];
}

Result<GlAccountType, std::string> parse_gl_account_type(std::string_view text) {
  return parse_ascii_folded<GlAccountType>(kAccountTypes, text);
}
Result<NormalBalance, std::string> parse_normal_balance(std::string_view text) {
  return parse_ascii_folded<NormalBalance>(kNormalBalances, text);
}
Result<GlAccountSubType, std::string> parse_gl_account_sub_type(std::string_view text) {
  return parse_ascii_folded<GlAccountSubType>(kSubTypes, text);
}
Result<GlAccountStatus, std::string> parse_gl_account_status(std::string_view text) {
  return parse_lowered<GlAccountStatus>(kAccountStatuses, text, "Unknown account status: ");
}
Result<GlPeriodStatus, std::string> parse_gl_period_status(std::string_view text) {
  return parse_lowered<GlPeriodStatus>(kPeriodStatuses, text, "Unknown period status: ");
}
Result<JournalEntryType, std::string> parse_journal_entry_type(std::string_view text) {
  return parse_lowered<JournalEntryType>(kEntryTypes, text, "Unknown journal entry type: ");
}
Result<JournalEntrySource, std::string> parse_journal_entry_source(std::string_view text) {
  return parse_lowered<JournalEntrySource>(kEntrySources, text, "Unknown journal entry source: ");
}
Result<JournalEntryStatus, std::string> parse_journal_entry_status(std::string_view text) {
  return parse_lowered<JournalEntryStatus>(kEntryStatuses, text, "Unknown journal entry status: ");
}

NormalBalance normal_balance_for(GlAccountType type) {
  switch (type) {
    case GlAccountType::Liability:
    case GlAccountType::Equity:
    case GlAccountType::Revenue:
      return NormalBalance::Credit;
    case GlAccountType::Asset:
    case GlAccountType::Expense:
      break;
  }
  return NormalBalance::Debit;
}

Result<Decimal, std::string> balance_change(GlAccountType type, const Decimal& debit, const Decimal& credit) {
  if (normal_balance_for(type) == NormalBalance::Credit) return credit.checked_sub(debit);
  return debit.checked_sub(credit);
}

namespace {

bool single_sided(const Decimal& debit, const Decimal& credit) {
  return (debit.is_positive() && credit.is_zero()) || (debit.is_zero() && credit.is_positive());
}

std::int32_t reported_line_number(const JournalEntryLine& line, std::size_t position) {
  if (line.line_number > 0) return line.line_number;
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(position + 1 > kMax ? kMax : position + 1);
}

}  // namespace

Status<CommerceError> JournalEntry::validate_for_posting() const {
  if (status != JournalEntryStatus::Draft || lines.empty())
    return Err(CommerceError::validation_error(std::string(texts::kCannotPost)));
  const std::string entry_id = id.to_string();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!single_sided(lines[i].debit_amount, lines[i].credit_amount))
      return Err(CommerceError::journal_line_not_single_sided(entry_id, reported_line_number(lines[i], i)));
  Decimal debits;
  Decimal credits;
  for (const JournalEntryLine& line : lines) {
    auto d = debits.checked_add(line.debit_amount);
    if (!d.ok()) return Err(CommerceError::validation_error(std::move(d).error()));
    debits = std::move(d).value();
    auto c = credits.checked_add(line.credit_amount);
    if (!c.ok()) return Err(CommerceError::validation_error(std::move(c).error()));
    credits = std::move(c).value();
  }
  if (total_debits != debits || total_credits != credits || debits != credits)
    return Err(CommerceError::journal_entry_unbalanced(entry_id, debits.to_string(), credits.to_string()));
  return Unit{};
}

std::string generate_entry_number(const Instant& now) {
  return "JE-" + now.format("%Y%m%d%H%M%S%3f") + "-" + Uuid::new_v4().to_string().substr(0, 8);
}

}  // namespace kestrune::ledger
