// The ledger's enumeration texts, their two parsing rules, the balance sign
// rule and the posting check.
#include "engine/domains/ledger/model.hpp"

#include <array>
#include <limits>

#include "engine/core/enum_table.hpp"

namespace kestrune::ledger {

namespace {

// The texts stand in the declaration order of the enumerators, and position is the only link
// between the two: GlAccountType::Expense is value 4 and "expense" is index 4. Adding or moving an
// enumerator means making the same change here, and likewise for the arrays below.
constexpr std::array<std::string_view, 5> kAccountTypes = {"asset", "liability", "equity", "revenue", "expense"};
constexpr std::array<std::string_view, 2> kNormalBalances = {"debit", "credit"};
constexpr std::array<std::string_view, 3> kAccountStatuses = {"active", "inactive", "archived"};
// The size comes from kGlAccountSubTypeCount, which is kept by hand next to the enumeration. A
// text too many fails to compile, but a text too few compiles and leaves an empty string_view in
// the last place, so the enumeration, the count and this list have to change together.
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


// The account type, sub type and normal balance fold ASCII case and refuse
// with one fixed text; the others lower-case in full and name the text.
constexpr EnumTable<GlAccountType> kAccountTypeTable{
    {.texts = kAccountTypes, .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr EnumTable<NormalBalance> kNormalBalanceTable{
    {.texts = kNormalBalances, .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr EnumTable<GlAccountSubType> kSubTypeTable{
    {.texts = kSubTypes, .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
// This table and the ones after it leave refusal_text at its default, and their refusals end in a
// colon and a space because the refused text is appended to them.
constexpr EnumTable<GlAccountStatus> kAccountStatusTable{
    {.texts = kAccountStatuses, .fold = TextFold::UnicodeLower, .refusal = "Unknown account status: "}};
constexpr EnumTable<GlPeriodStatus> kPeriodStatusTable{
    {.texts = kPeriodStatuses, .fold = TextFold::UnicodeLower, .refusal = "Unknown period status: "}};
constexpr EnumTable<JournalEntryType> kEntryTypeTable{
    {.texts = kEntryTypes, .fold = TextFold::UnicodeLower, .refusal = "Unknown journal entry type: "}};
constexpr EnumTable<JournalEntrySource> kEntrySourceTable{
    {.texts = kEntrySources, .fold = TextFold::UnicodeLower, .refusal = "Unknown journal entry source: "}};
constexpr EnumTable<JournalEntryStatus> kEntryStatusTable{
    {.texts = kEntryStatuses, .fold = TextFold::UnicodeLower, .refusal = "Unknown journal entry status: "}};

}  // namespace

std::string_view gl_account_type_text(GlAccountType v) { return kAccountTypeTable.text(v); }
std::string_view normal_balance_text(NormalBalance v) { return kNormalBalanceTable.text(v); }
std::string_view gl_account_status_text(GlAccountStatus v) { return kAccountStatusTable.text(v); }
std::string_view gl_account_sub_type_text(GlAccountSubType v) { return kSubTypeTable.text(v); }
std::string_view gl_period_status_text(GlPeriodStatus v) { return kPeriodStatusTable.text(v); }
std::string_view journal_entry_type_text(JournalEntryType v) { return kEntryTypeTable.text(v); }
std::string_view journal_entry_source_text(JournalEntrySource v) { return kEntrySourceTable.text(v); }
std::string_view journal_entry_status_text(JournalEntryStatus v) { return kEntryStatusTable.text(v); }

Result<GlAccountType, std::string> parse_gl_account_type(std::string_view text) {
  return kAccountTypeTable.parse(text);
}
Result<NormalBalance, std::string> parse_normal_balance(std::string_view text) {
  return kNormalBalanceTable.parse(text);
}
Result<GlAccountSubType, std::string> parse_gl_account_sub_type(std::string_view text) {
  return kSubTypeTable.parse(text);
}
Result<GlAccountStatus, std::string> parse_gl_account_status(std::string_view text) {
  return kAccountStatusTable.parse(text);
}
Result<GlPeriodStatus, std::string> parse_gl_period_status(std::string_view text) {
  return kPeriodStatusTable.parse(text);
}
Result<JournalEntryType, std::string> parse_journal_entry_type(std::string_view text) {
  return kEntryTypeTable.parse(text);
}
Result<JournalEntrySource, std::string> parse_journal_entry_source(std::string_view text) {
  return kEntrySourceTable.parse(text);
}
Result<JournalEntryStatus, std::string> parse_journal_entry_status(std::string_view text) {
  return kEntryStatusTable.parse(text);
}

// The switch has no default, so a compiler that checks enumeration switches can point out a new
// account type that is not handled here. Asset and expense break to the shared return at the end,
// which also answers for a value outside the enumeration.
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

// The result is signed so that growth on the account's normal side is positive. A revenue line
// with debit 0 and credit 100 gives 100 - 0 = 100, while an asset line with the same amounts gives
// 0 - 100 = -100.
Result<Decimal, std::string> balance_change(GlAccountType type, const Decimal& debit, const Decimal& credit) {
  if (normal_balance_for(type) == NormalBalance::Credit) return credit.checked_sub(debit);
  return debit.checked_sub(credit);
}

namespace {

// Exactly one side must be above zero and the other exactly zero. (50, 0) and (0, 50) pass; (0,
// 0), (50, 50) and (-50, 0) do not, so a negative amount cannot stand in for an entry on the
// opposite side.
bool single_sided(const Decimal& debit, const Decimal& credit) {
  return (debit.is_positive() && credit.is_zero()) || (debit.is_zero() && credit.is_positive());
}

// Gives the number an error names a line by. A stored number above zero wins; otherwise the
// zero-based position is turned into a one-based number, so an unnumbered line at position 0 is
// reported as 1. The clamp to the largest int32 keeps the narrowing cast in range.
std::int32_t reported_line_number(const JournalEntryLine& line, std::size_t position) {
  if (line.line_number > 0) return line.line_number;
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(position + 1 > kMax ? kMax : position + 1);
}

}  // namespace

Status<CommerceError> JournalEntry::validate_for_posting() const {
  // An empty entry has to be refused here: the loops below would pass over it, and its sums would
  // balance with nothing on either side. A wrong status and missing lines share one error text.
  if (status != JournalEntryStatus::Draft || lines.empty())
    return Err(CommerceError::validation_error(std::string(texts::kCannotPost)));
  const std::string entry_id = id.to_string();
  // The single-sided check covers every line before anything is summed, so a malformed line is
  // reported by its number and not as an unbalanced entry. It also means the sums below add no
  // negative amounts.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!single_sided(lines[i].debit_amount, lines[i].credit_amount))
      return Err(CommerceError::journal_line_not_single_sided(entry_id, reported_line_number(lines[i], i)));
  // The sums are built afresh from the lines, so the stored totals are checked and not relied on.
  // Each addition is checked, and an overflow on either side ends the validation with the decimal
  // type's own text.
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
  // Three comparisons share one error, which carries the recomputed sums. With lines summing to
  // 100 and 100 but a stored total_debits of 90, the entry is refused and the error shows 100 and
  // 100. The is_balanced flag plays no part in the decision.
  if (total_debits != debits || total_credits != credits || debits != credits)
    return Err(CommerceError::journal_entry_unbalanced(entry_id, debits.to_string(), credits.to_string()));
  return Unit{};
}

std::string generate_entry_number(const Instant& now) {
  // The time part has 17 digits, down to the millisecond, so numbers sort by creation time as
  // plain text. Entries made within the same millisecond are told apart only by the eight random
  // hex digits and have no meaningful order among themselves.
  return "JE-" + now.format("%Y%m%d%H%M%S%3f") + "-" + Uuid::new_v4().to_string().substr(0, 8);
}

}  // namespace kestrune::ledger
