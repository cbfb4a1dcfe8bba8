// Revenue recognition enumerations, the contract status machine, the checks
// of a new contract and generated contract numbers.
#include "engine/domains/revenue/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"

namespace kestrune::revenue {

namespace {

// The texts stand in the declared order of their enumerators, here and in the two arrays below; a
// new enumerator needs its text at the same place.
constexpr std::array<std::string_view, 4> kContractStatusTexts = {"draft", "active", "completed", "cancelled"};
constexpr std::array<std::string_view, 2> kEntryStatusTexts = {"deferred", "recognized"};
constexpr std::array<std::string_view, 3> kMethodTexts = {"point_in_time", "ratable_over_time", "milestone"};

// The readers fold ASCII case and refuse with one fixed text.
constexpr EnumTable<RevenueContractStatus> kContractStatusTable{
    {.texts = kContractStatusTexts, .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
constexpr EnumTable<RevenueEntryStatus> kEntryStatusTable{
    {.texts = kEntryStatusTexts, .fold = TextFold::AsciiCase, .refusal = kMatchingVariantNotFound,
     .refusal_text = RefusalText::None}};
// This table is used for writing alone, so it sets no folding or refusal; method names are read by
// the JSON reader, which compares them exactly.
constexpr EnumTable<RecognitionMethodKind> kMethodTable{{.texts = kMethodTexts}};

}  // namespace

std::string_view revenue_contract_status_text(RevenueContractStatus status) {
  return kContractStatusTable.text(status);
}
std::string_view revenue_entry_status_text(RevenueEntryStatus status) { return kEntryStatusTable.text(status); }
std::string_view recognition_method_kind_text(RecognitionMethodKind kind) { return kMethodTable.text(kind); }

Result<RevenueContractStatus, std::string> parse_revenue_contract_status(std::string_view text) {
  return kContractStatusTable.parse(text);
}
Result<RevenueEntryStatus, std::string> parse_revenue_entry_status(std::string_view text) {
  return kEntryStatusTable.parse(text);
}

// The equality test comes first, so a completed or cancelled contract may be "moved" to its own
// status although it has no other way out. A draft cannot go straight to completed, and nothing
// returns to draft.
bool can_transition_to(RevenueContractStatus current, RevenueContractStatus requested) {
  if (current == requested) return true;
  switch (current) {
    case RevenueContractStatus::Draft:
      return requested == RevenueContractStatus::Active || requested == RevenueContractStatus::Cancelled;
    case RevenueContractStatus::Active:
      return requested == RevenueContractStatus::Completed || requested == RevenueContractStatus::Cancelled;
    case RevenueContractStatus::Completed:
    case RevenueContractStatus::Cancelled:
      return false;
  }
  // Reached just for a value outside the four enumerators, which is refused.
  return false;
}

Status<CommerceError> validate_new_revenue_contract(const CreateRevenueContract& input) {
  // Summed before any check, as the contract's own checks compare with it.
  Decimal allocated = Decimal::zero();
  for (const CreatePerformanceObligation& o : input.obligations) {
    auto sum = allocated.checked_add(o.allocated_amount);
    if (!sum.ok()) return Err(CommerceError::validation_error(std::move(sum).error()));
    allocated = std::move(sum).value();
  }
  FieldIssues issues;
  if (input.customer_id.is_nil()) issues.emplace_back("customer_id", "cannot be nil");
  if (!input.transaction_price.is_positive()) issues.emplace_back("transaction_price", "must be positive");
  // An empty list gets its own issue and skips the sum test, so it is not reported twice. The sum
  // must match exactly: three shares of 33.33 against a price of 100.00 make 99.99 and are
  // refused.
  if (input.obligations.empty())
    issues.emplace_back("obligations", "cannot be empty");
  else if (allocated != input.transaction_price)
    issues.emplace_back("obligations", "allocated amounts must sum exactly to transaction_price");
  // Returns here when the contract itself has an issue, so obligations are looked at only once the
  // contract's own values hold.
  KR_TRY(first_invalid_input_error(std::move(issues)));
  for (const CreatePerformanceObligation& o : input.obligations) {
    FieldIssues own;
    if (is_blank(o.description)) own.emplace_back("description", "cannot be empty");
    // The matching sum does not prove this: 150 and -50 add up to a price of 100, and the second
    // is refused here.
    if (!o.allocated_amount.is_positive()) own.emplace_back("allocated_amount", "must be positive");
    const RecognitionMethod& m = o.recognition_method;
    // Equal dates pass, as they give a schedule of one month.
    if (m.kind == RecognitionMethodKind::RatableOverTime && m.end < m.start)
      own.emplace_back("recognition_method", "start must not be after end");
    KR_TRY(first_invalid_input_error(std::move(own)));
  }
  return Unit{};
}

Result<std::vector<RevenueScheduleEntry>, std::string> build_revenue_schedule(const Decimal& allocated,
                                                                             const RecognitionMethod& method,
                                                                             const Date& effective_date,
                                                                             const CurrencyCode& currency) {
  std::vector<RevenueScheduleEntry> entries;
  if (!allocated.is_positive()) return entries;
  if (method.kind == RecognitionMethodKind::PointInTime) {
    entries.push_back(RevenueScheduleEntry{1, effective_date, allocated, RevenueEntryStatus::Deferred});
    return entries;
  }
  // An empty list is a normal result here, not an error; the caller decides what having no entries
  // means.
  if (method.kind != RecognitionMethodKind::RatableOverTime || method.end < method.start) return entries;
  // Counts calendar months with both ends included and ignores the days: 2025-11-15 to 2026-02-03
  // gives 12 + (2 - 11) + 1 = 4. The range test above keeps the result at 1 or more, so the
  // division below cannot be by zero.
  const std::int64_t months = (std::int64_t{method.end.year()} - method.start.year()) * 12 +
                              (std::int64_t{method.end.month()} - method.start.month()) + 1;
  KR_ASSIGN(const Decimal share, allocated.checked_div(Decimal::from_i64(months)));
  // The currency's own places, not two for every currency: a yen schedule
  // of cents could never be paid, a bitcoin one would lose satoshis.
  const std::uint32_t places = currency_scale(currency);
  // A share that already fits the currency keeps its own scale; a longer one is rounded half-even.
  const Decimal monthly =
      share.scale() <= places ? share : share.round_dp_with_strategy(places, RoundingStrategy::MidpointNearestEven);
  Decimal used = Decimal::zero();
  std::int64_t year = method.start.year();
  unsigned month = method.start.month();
  for (std::int64_t k = 1; k <= months; ++k) {
    KR_ASSIGN(const Decimal rest, allocated.checked_sub(used));
    // The last month takes whatever is left: 100.00 over three months gives 33.33, 33.33 and
    // 33.34. The cap on earlier months matters when rounding goes up: 3 yen over five months has a
    // share of 0.6, rounded to 1, giving 1, 1, 1, 0, 0 instead of running past the total.
    const Decimal amount = k == months ? rest : (monthly < rest ? monthly : rest);
    // Each period starts on the first of its month, even when the method starts later in it: a
    // start of 2025-01-15 gives a first entry dated 2025-01-01.
    const std::optional<Date> start = Date::from_ymd(year, month, 1);
    if (!start) return Err(std::string("schedule month out of range"));
    entries.push_back(RevenueScheduleEntry{static_cast<std::uint32_t>(k), *start, amount, RevenueEntryStatus::Deferred});
    KR_ASSIGN(used, used.checked_add(amount));
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return entries;
}

// The random digits tell apart contracts numbered within the same millisecond. They make a clash
// unlikely but do not rule it out.
std::string generate_contract_number(const Instant& now) {
  return "RC-" + now.format("%Y%m%d%H%M%S%3f") + "-" + Uuid::new_v4().to_simple_string().substr(0, 8);
}

}  // namespace kestrune::revenue
