// Schedule arithmetic and due dates, over tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/domains/fixed_assets/service.hpp"
#include "tests/engine/fixed_assets/fixed_assets_test_support.hpp"

namespace kestrune::fixed_assets {
namespace {

using testing::dec;
using testing::day;

// Checks the arithmetic without a store: compute_depreciation_entries turns cost, salvage value,
// life and method into one row per month, depreciation_due_date dates a period, and
// count_due_entries adds up the scheduled rows due by a given day. The assets are built in memory
// with just the four fields the schedule depends on. Most expected amounts are compared as text,
// because the scale is part of the result: "0.0" and "0.00" count as different there.
FixedAsset asset(const char* cost, const char* salvage, std::uint32_t months, DepreciationMethod method) {
  FixedAsset a;
  a.acquisition_cost = dec(cost);
  a.salvage_value = dec(salvage);
  a.useful_life_months = months;
  a.depreciation_method = method;
  return a;
}

// The three lists run in parallel, one element per period, and must have the same length: the loop
// checks the row count against `amounts` only and then indexes all three by it.
struct ScheduleCase {
  const char* what;
  FixedAsset asset;
  std::vector<std::string> amounts;
  std::vector<std::string> accumulated;
  std::vector<std::string> book_values;
};

TEST(DepreciationMath, EntriesOverATableOfAssets) {
  const auto sl = DepreciationMethod::straight_line();
  // In each row the accumulated amount is the running sum, the book value is cost less that sum,
  // and the last period closes the gap to the base. For the declining case at 0.10: 1000.00 x 0.10
  // = 100.00, 900.00 x 0.10 = 90.00, then 900.00 - 190.00 = 710.00, where the rate alone would
  // give 81.00.
  const std::vector<ScheduleCase> cases = {
      {"straight line, exact shares", asset("1000.00", "100.00", 3, sl),
       {"300.00", "300.00", "300.00"}, {"300.00", "600.00", "900.00"}, {"700.00", "400.00", "100.00"}},
      {"straight line, the last period takes the rest", asset("1000", "0", 3, sl),
       {"333.33", "333.33", "333.34"}, {"333.33", "666.66", "1000.00"}, {"666.67", "333.34", "0.00"}},
      // 0.125 rounds to the even cent 0.12 (half away from zero would give
      // 0.13 and then 0.12).
      {"straight line, a tie goes to the even cent", asset("1.25", "1.00", 2, sl),
       {"0.12", "0.13"}, {"0.12", "0.25"}, {"1.13", "1.00"}},
      // 0.135 rounds up to the even cent 0.14.
      {"straight line, a tie rounding up to even", asset("1.27", "1.00", 2, sl),
       {"0.14", "0.13"}, {"0.14", "0.27"}, {"1.13", "1.00"}},
      {"declining balance, the last period takes the rest",
       asset("1000.00", "100.00", 3, DepreciationMethod::declining_balance(dec("0.10"))),
       {"100.00", "90.00", "710.00"}, {"100.00", "190.00", "900.00"}, {"900.00", "810.00", "100.00"}},
      {"declining balance, a product with a short scale keeps it",
       asset("1000", "0", 2, DepreciationMethod::declining_balance(dec("0.1"))),
       {"100.0", "900.0"}, {"100.0", "1000.0"}, {"900.0", "0.0"}},
      {"declining balance, a product of many digits rounds to cents",
       asset("100.00", "0", 2, DepreciationMethod::declining_balance(dec("0.3333"))),
       {"33.33", "66.67"}, {"33.33", "100.00"}, {"66.67", "0.00"}},
      {"units of production over one month takes the whole base",
       asset("500.00", "20.00", 1, DepreciationMethod::units_of_production()), {"480.00"}, {"480.00"}, {"20.00"}},
  };
  for (const ScheduleCase& c : cases) {
    auto entries = compute_depreciation_entries(c.asset);
    ASSERT_TRUE(entries.ok()) << c.what << ": " << entries.error();
    // Has to be an ASSERT, since the loop below indexes the expected lists by the number of
    // entries returned.
    ASSERT_EQ(entries->size(), c.amounts.size()) << c.what;
    for (std::size_t i = 0; i < entries->size(); ++i) {
      const DepreciationEntry& e = (*entries)[i];
      // Periods count from 1 while the list counts from 0.
      EXPECT_EQ(e.period, i + 1) << c.what;
      EXPECT_EQ(e.amount.to_string(), c.amounts[i]) << c.what << " period " << i + 1;
      EXPECT_EQ(e.accumulated.to_string(), c.accumulated[i]) << c.what << " period " << i + 1;
      EXPECT_EQ(e.book_value.to_string(), c.book_values[i]) << c.what << " period " << i + 1;
      EXPECT_EQ(e.status, DepreciationEntryStatus::Scheduled);
    }
  }
}

TEST(DepreciationMath, DecliningBalanceIsCappedAtTheDepreciableBase) {
  auto entries =
      compute_depreciation_entries(asset("1000.00", "900.00", 12, DepreciationMethod::declining_balance(dec("0.5"))));
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 12u);
  EXPECT_EQ((*entries)[0].amount.to_string(), "100.00");  // 500.00 uncapped
  // The schedule keeps its twelve rows after the base is used up; the rest carry 0.00 and the book
  // value stays at the salvage value.
  for (std::size_t i = 1; i < 12; ++i) {
    EXPECT_EQ((*entries)[i].amount.to_string(), "0.00") << i + 1;
    EXPECT_EQ((*entries)[i].book_value, dec("900.00")) << i + 1;
  }
}

TEST(DepreciationMath, AmountsAddUpToTheBaseOverALongLife) {
  // 12345.66 / 1200 = 10.28805, which rounds to 10.29. Over 1199 periods that makes 12337.71, so
  // the last period has to shrink to 7.95 for the total to meet the base. 1200 months is also the
  // longest life accepted.
  auto entries = compute_depreciation_entries(asset("12345.67", "0.01", 1200, DepreciationMethod::straight_line()));
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 1200u);
  EXPECT_EQ(entries->back().accumulated, dec("12345.66"));
  EXPECT_EQ(entries->back().book_value, dec("0.01"));
}

TEST(DepreciationMath, AssetsWithoutATimeBasedScheduleAreRefused) {
  const std::vector<std::pair<const char*, FixedAsset>> cases = {
      {"salvage equal to cost", asset("100", "100.00", 12, DepreciationMethod::straight_line())},
      {"salvage above cost", asset("100", "150", 12, DepreciationMethod::straight_line())},
      {"no life", asset("100", "0", 0, DepreciationMethod::straight_line())},
      {"units of production over 12 months", asset("100", "0", 12, DepreciationMethod::units_of_production())},
      // A stored life beyond the accepted maximum would write one row per
      // month: billions of rows for the largest stored value.
      {"life above 1200 months", asset("100", "0", 4000000000u, DepreciationMethod::straight_line())},
  };
  // All of these reasons share one message. Units of production fails here on its 12 months; over
  // a single month it is accepted, as in the table of assets.
  for (const auto& [what, a] : cases) {
    auto entries = compute_depreciation_entries(a);
    ASSERT_FALSE(entries.ok()) << what;
    EXPECT_EQ(entries.error().message(),
              "Validation error: cannot generate a time-based depreciation schedule for this asset")
        << what;
  }
}

// Period n falls due n - 1 months after the in-service date, so period 1 is due on that date
// itself and period 13 from 2024-03-15 on 2025-03-15. From 2024-08-30, period 7 would land on 30
// February and moves back to 2025-02-28.
TEST(DepreciationDueDates, EachPeriodCountsFromTheInServiceDateAndClampsToMonthEnd) {
  const std::vector<std::tuple<const char*, std::uint32_t, const char*>> cases = {
      {"2024-01-31", 1, "2024-01-31"}, {"2024-01-31", 2, "2024-02-29"},
      // Counted from the in-service date, not from the clamped 02-29.
      {"2024-01-31", 3, "2024-03-31"}, {"2024-01-31", 4, "2024-04-30"},
      {"2023-01-31", 2, "2023-02-28"}, {"2024-03-15", 13, "2025-03-15"},
      {"2024-08-30", 7, "2025-02-28"}, {"2024-12-31", 2, "2025-01-31"},
  };
  for (auto [start, period, due] : cases) {
    auto d = depreciation_due_date(day(start), period);
    ASSERT_TRUE(d.has_value()) << start << " " << period;
    EXPECT_EQ(d->to_string(), due) << start << " period " << period;
  }
  // There is no period 0, so the answer is empty and not a date before the asset was in service.
  EXPECT_FALSE(depreciation_due_date(day("2024-01-31"), 0).has_value());
  // Period 2 would fall in January of the year after the last supported one.
  const Date last = Date::from_ymd(Date::kMaxYear, 12, 1).value();
  EXPECT_FALSE(depreciation_due_date(last, 2).has_value());  // beyond the supported range: never due
}

// Fills in the period and the amount only. The value-initialized status has to mean Scheduled,
// because the tests below expect these entries to count as due.
std::vector<DepreciationEntry> entries_of(std::uint32_t n, const char* amount) {
  std::vector<DepreciationEntry> out;
  for (std::uint32_t p = 1; p <= n; ++p) out.push_back(DepreciationEntry{p, dec(amount), {}, {}, {}});
  return out;
}

TEST(DepreciationDueDates, DueEntriesByTheEndOfAPeriod) {
  const std::vector<std::tuple<const char*, const char*, std::uint32_t>> cases = {
      {"2024-01-31", "2024-03-31", 3}, {"2024-01-31", "2024-03-30", 2}, {"2024-01-31", "2024-01-30", 0},
      {"2024-01-31", "2024-01-31", 1}, {"2024-01-31", "2099-01-01", 12}, {"2024-02-29", "2025-02-28", 12},
  };
  // Twelve entries limit the count however late the end date is, as with 2099. From 2024-02-29,
  // period 12 is due on 2025-01-29, and the end of February 2025 adds nothing because there is no
  // thirteenth entry.
  const auto entries = entries_of(12, "10.50");
  for (auto [start, end, count] : cases) {
    auto due = count_due_entries(day(start), entries, day(end));
    ASSERT_TRUE(due.ok()) << due.error();
    EXPECT_EQ(due->count, count) << start << " by " << end;
    // Three due periods make 31.50, and with none due the amount must equal zero.
    EXPECT_EQ(due->amount, Decimal::from_u64(count).checked_mul(dec("10.50")).value())
        << start << " by " << end;
  }
}

// Periods 1 to 3 are due by 31 March. Two of them are posted, so only period 3 counts, for 1.00;
// period 4 waits until 30 April.
TEST(DepreciationDueDates, PostedEntriesAreNotDueAgain) {
  auto entries = entries_of(4, "1.00");
  entries[0].status = DepreciationEntryStatus::Posted;
  entries[1].status = DepreciationEntryStatus::Posted;
  auto due = count_due_entries(day("2024-01-31"), entries, day("2024-03-31"));
  ASSERT_TRUE(due.ok());
  EXPECT_EQ(due->count, 1u);
  EXPECT_EQ(due->amount, dec("1.00"));
}

}  // namespace
}  // namespace kestrune::fixed_assets
