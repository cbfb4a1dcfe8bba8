// Depreciation schedule arithmetic and due dates.
#include "engine/domains/fixed_assets/service.hpp"

namespace kestrune::fixed_assets {

namespace {

// Computes a month-by-month depreciation schedule in whole-cent amounts and works out which of its
// entries are due by a date. Each period's amount depends on what earlier periods accumulated, so
// the entries must be built in order. The last period takes whatever is left, and failed decimal
// arithmetic ends the calculation with an internal error.
constexpr std::uint32_t kCentDigits = 2;

Result<Decimal, CommerceError> exact(Result<Decimal, std::string> r) {
  if (!r.ok()) return Err(CommerceError::internal(std::move(r).error()));
  return std::move(r).value();
}

Err<CommerceError> no_schedule() { return Err(CommerceError::validation_error(std::string(kNoTimeBasedSchedule))); }

}  // namespace

// Exact halves go to the even cent: 2.345 becomes 2.34 and 2.355 becomes 2.36.
Decimal round_to_cents(const Decimal& value) {
  return value.round_dp_with_strategy(kCentDigits, RoundingStrategy::MidpointNearestEven);
}

Result<std::vector<DepreciationEntry>, CommerceError> compute_depreciation_entries(const FixedAsset& asset) {
  KR_ASSIGN(const Decimal base, asset.depreciable_amount());
  const std::uint32_t months = asset.useful_life_months;
  // The upper bound also limits the reserve and the loop below.
  if (months == 0 || months > kMaxUsefulLifeMonths || !base.is_positive()) return no_schedule();
  const DepreciationMethod& method = asset.depreciation_method;
  // A one-month life passes for this kind as well, since its single period takes the remainder
  // without consulting the method.
  if (months > 1 && method.kind == DepreciationMethodKind::UnitsOfProduction) return no_schedule();

  // The straight-line share is the same every month: divided once, not
  // once per period (the division dominates the loop). A one-month life
  // takes no share and divides nothing.
  Decimal straight_share;
  if (months > 1 && method.kind == DepreciationMethodKind::StraightLine) {
    KR_ASSIGN(const Decimal share, exact(base.checked_div(Decimal::from_u64(months))));
    straight_share = round_to_cents(share);
  }

  std::vector<DepreciationEntry> entries;
  entries.reserve(months);
  Decimal accumulated;
  for (std::uint32_t p = 1; p <= months; ++p) {
    KR_ASSIGN(const Decimal remaining, exact(base.checked_sub(accumulated)));
    Decimal raw = remaining;
    // The last period keeps the full remainder and so absorbs rounding: 1000 over 3 months gives
    // 333.33, 333.33 and 333.34.
    if (p < months) {
      if (method.kind == DepreciationMethodKind::StraightLine) {
        raw = straight_share;
      } else {
        // Declining balance works on cost, not on the depreciable base, so salvage acts only
        // through the cap below. Cost 1000, salvage 100, rate 0.2 over 3 months gives 200, 160 and
        // a final 540.
        KR_ASSIGN(const Decimal book, exact(asset.acquisition_cost.checked_sub(accumulated)));
        KR_ASSIGN(Decimal product, exact(book.checked_mul(method.rate)));
        raw = round_to_cents(product);
      }
    }
    // Rounded-up shares can use up the base early: 0.15 over 10 months has a share of 0.02, so
    // period 8 is cut to 0.01 and the later ones are zero.
    Decimal amount = Decimal::compare(raw, remaining) < 0 ? raw : remaining;
    // With sub-cent digits in the base, a remainder of 0.006 is booked as 0.01 and the next
    // remainder is -0.004; this keeps that entry at zero.
    if (amount.is_negative()) amount = Decimal();
    amount = round_to_cents(amount);
    KR_ASSIGN(accumulated, exact(accumulated.checked_add(amount)));
    KR_ASSIGN(Decimal book_value, exact(asset.acquisition_cost.checked_sub(accumulated)));
    entries.push_back(DepreciationEntry{p, amount, accumulated, book_value, DepreciationEntryStatus::Scheduled});
  }
  return entries;
}

// Period 1 falls on the in-service date itself and period 13 twelve months later. Periods are
// 1-based, so 0 has no date.
std::optional<Date> depreciation_due_date(const Date& in_service_date, std::uint32_t period) {
  if (period == 0) return std::nullopt;
  return in_service_date.plus_months(static_cast<std::int64_t>(period) - 1);
}

bool depreciation_entry_due(const Date& in_service_date, const DepreciationEntry& entry, const Date& as_of) {
  if (entry.status != DepreciationEntryStatus::Scheduled) return false;
  const std::optional<Date> when = depreciation_due_date(in_service_date, entry.period);
  // An entry dated exactly on as_of counts as due.
  return when && !(*when > as_of);
}

Result<DueDepreciation, CommerceError> count_due_entries(const Date& in_service_date,
                                                         std::span<const DepreciationEntry> entries,
                                                         const Date& as_of) {
  DueDepreciation due;
  // Every entry is examined, so the result does not depend on their order, and posted ones add
  // nothing.
  for (const DepreciationEntry& e : entries) {
    if (!depreciation_entry_due(in_service_date, e, as_of)) continue;
    ++due.count;
    KR_ASSIGN(due.amount, exact(due.amount.checked_add(e.amount)));
  }
  return due;
}

}  // namespace kestrune::fixed_assets
