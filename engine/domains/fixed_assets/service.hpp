// The depreciation rules, free of storage: the entries of a time-based
// schedule, and which of them fall due by a date. Generation stores what
// compute_depreciation_entries gives; the month-end close posts what
// count_due_entries counts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/domains/fixed_assets/model.hpp"

namespace kestrune::fixed_assets {

// The refusal of an asset no time-based schedule fits (no depreciable base,
// no life, units of production over more than one month).
inline constexpr std::string_view kNoTimeBasedSchedule =
    "cannot generate a time-based depreciation schedule for this asset";

// A value with more than 2 fraction digits rounded to 2, ties to the even
// cent (0.125 -> 0.12, 0.135 -> 0.14); fewer digits are kept as they are
// (100.0 stays 100.0).
Decimal round_to_cents(const Decimal& value);

// One entry per month of useful life, all scheduled. Every period but the
// last takes the method's amount (straight line: base / months; declining
// balance: (cost - accumulated) x rate), rounded to cents and never more
// than what is left of the base; the last period takes the rest. Fails with
// ValidationError kNoTimeBasedSchedule when the base (cost - salvage) is not
// positive, the life is 0 or above kMaxUsefulLifeMonths, or the method is
// units of production over more than one month; a decimal overflow fails
// with its text as an internal error.
Result<std::vector<DepreciationEntry>, CommerceError> compute_depreciation_entries(const FixedAsset& asset);

// The date period `period` (from 1) of an asset in service since
// `in_service_date` falls due: that date moved forward by period - 1
// calendar months, each counted from the in-service date itself, so a month
// end stays a month end where the month allows (2024-01-31: 02-29, then
// 03-31). None when the period is 0 or the date leaves the supported range.
std::optional<Date> depreciation_due_date(const Date& in_service_date, std::uint32_t period);

// Whether `entry` is still scheduled and falls due on or before `as_of`.
bool depreciation_entry_due(const Date& in_service_date, const DepreciationEntry& entry, const Date& as_of);

// The scheduled entries due on or before `as_of`, in period order (the
// posted ones are skipped): their number and the exact sum of their amounts.
Result<DueDepreciation, CommerceError> count_due_entries(const Date& in_service_date,
                                                         std::span<const DepreciationEntry> entries,
                                                         const Date& as_of);

}  // namespace kestrune::fixed_assets
