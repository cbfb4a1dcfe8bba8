// The month-end close as the engine runs it: what Python cannot see (the
// event of a completed run, a backend without the optional areas, a failing
// settings read) and the event rule: one MonthEndCloseCompleted after a real
// run that completed, none for a dry run or an aborted one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/ledger/month_end_close.hpp"
#include "engine/domains/revenue/repository.hpp"
#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::day;
using testing::dec;

// The fixture builds a full month-end scene on the shared ledger base: the two optional
// repositories share the pool of the main one, and one March period is closed by the tests through
// close_month. Each test books only the activity it needs, so an empty March stays available for
// the cases where that matters.
class MonthEndClose : public testing::Ledger {
 protected:
  // The base set-up has to run first because pool_ and repo_, used right below, come from it. The
  // retained earnings account is marked by its sub type, which is how the period close finds it;
  // an equity account without that sub type would not do.
  void SetUp() override {
    Ledger::SetUp();
    assets_ = std::make_unique<fixed_assets::SqliteFixedAssetRepository>(pool_);
    contracts_ = std::make_unique<revenue::SqliteRevenueRecognitionRepository>(pool_);
    sales_ = account("4000", GlAccountType::Revenue, "Sales");
    rent_ = account("6000", GlAccountType::Expense, "Rent");
    cash_ = account("1000", GlAccountType::Asset, "Cash");
    CreateGlAccount retained;
    retained.account_number = "3100";
    retained.name = "Retained Earnings";
    retained.account_type = GlAccountType::Equity;
    retained.account_sub_type = GlAccountSubType::RetainedEarnings;
    ASSERT_TRUE(repo_->create_account(retained).ok());
    march_ = period("2024-03-01", "2024-03-31");
  }

  // A null pointer stands for a backend that lacks an area, so with_areas=false is the whole
  // simulation of such a backend. The settings callable captures this and reads settings_error_
  // when it is called, not when the sources are built. The sources hold a reference and pointers
  // into the fixture and must not outlive it.
  MonthEndCloseSources sources(bool with_areas = true) const {
    return MonthEndCloseSources{*repo_, with_areas ? assets_.get() : nullptr, with_areas ? contracts_.get() : nullptr,
                                [this]() -> Result<Currency, CommerceError> {
                                  if (settings_error_) return Err(*settings_error_);
                                  return Currency::USD;
                                }};
  }

  // Runs the close for March with default options, which means a real run with every step enabled.
  // Tests that need another period call close_month themselves.
  Result<CloseMonthReport, CommerceError> run(CloseMonthOptions options = {}, bool with_areas = true) {
    return close_month(sources(with_areas), bus_, march_.id, options);
  }

  // Revenue 1000 and rent 400 in March.
  void activity() {
    posted("2024-03-10", cash_, sales_, "1000.00");
    posted("2024-03-12", rent_, cash_, "400.00");
  }

  // In service 2024-01-31 over three months: 300.00 a month, all due by March's end.
  fixed_assets::FixedAsset lathe() {
    fixed_assets::CreateFixedAsset input;
    input.name = "Lathe";
    input.category = fixed_assets::FixedAssetCategory::Machinery;
    input.acquisition_date = day("2024-01-15");
    input.acquisition_cost = dec("1000.00");
    // The monthly amount follows from cost less salvage over the useful life: (1000.00 - 100.00) /
    // 3 = 300.00, so three months give the 900.00 the tests expect.
    input.salvage_value = dec("100.00");
    input.useful_life_months = 3;
    input.depreciation_method = fixed_assets::DepreciationMethod::straight_line();
    input.in_service_date = day("2024-01-31");
    auto created = assets_->create(input);
    EXPECT_TRUE(created.ok()) << created.error();
    // The schedule has to exist before the close runs, since its entries are what the depreciation
    // step posts. The checks here are EXPECT because ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(assets_->generate_schedule(created.value().id).ok());
    return created.value();
  }

  std::vector<std::string> event_types() const {
    std::vector<std::string> out;
    for (const auto& e : bus_.store().snapshot()) out.emplace_back(e.event_type());
    return out;
  }

  // A skipped step must look untouched: no entries, a plain zero and only the given warnings. The
  // amount is compared as text, so "0.00" would fail here. A step skipped by option has no
  // warning, hence the empty default.
  static void expect_skipped(const CloseMonthStep& step, std::vector<std::string> warnings = {}) {
    EXPECT_EQ(step.status, CloseMonthStepStatus::Skipped);
    EXPECT_EQ(step.entry_count, 0u);
    EXPECT_EQ(step.total_amount.to_string(), "0");
    EXPECT_EQ(step.warnings, warnings);
  }

  std::unique_ptr<fixed_assets::SqliteFixedAssetRepository> assets_;
  std::unique_ptr<revenue::SqliteRevenueRecognitionRepository> contracts_;
  events::EventBus bus_;
  // Empty means the settings read succeeds with USD; a value makes the next read fail with that
  // error.
  std::optional<CommerceError> settings_error_;
  GlAccount sales_, rent_, cash_;
  GlPeriod march_;
};

TEST_F(MonthEndClose, RealRunPublishesItsTotalsAndClosingEntryOnce) {
  activity();
  lathe();
  // Taken before the run so that it is a lower bound for the event's timestamp.
  const Instant before = Instant::now();

  auto report = run();
  ASSERT_TRUE(report.ok()) << report.error();
  const CloseMonthReport& r = report.value();
  EXPECT_EQ(r.depreciation.status, CloseMonthStepStatus::Executed);
  EXPECT_EQ(r.depreciation.entry_count, 3u);
  EXPECT_EQ(r.depreciation.total_amount.to_string(), "900.00");
  ASSERT_TRUE(r.closing_entry.has_value());
  EXPECT_EQ(r.period_status, GlPeriodStatus::Closed);

  // Comparing the whole list catches a missing, a repeated and a foreign event at once, and it
  // guarantees that seen.back() below has an element.
  ASSERT_EQ(event_types(), std::vector<std::string>{"month_end_close_completed"});
  const auto seen = bus_.store().snapshot();
  // The pointer refers into seen, which is why the snapshot is kept in a named variable. A null
  // result means the event is of another type.
  const auto* e = seen.back().get<events::MonthEndCloseCompleted>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->period_id, march_.id);
  EXPECT_EQ(e->period_name, march_.period_name);
  EXPECT_EQ(e->depreciation_total.to_string(), "900.00");
  // No revenue contract was created, so this total stays the plain "0", while the depreciation
  // total keeps the two decimals of its schedule.
  EXPECT_EQ(e->revenue_recognized_total.to_string(), "0");
  EXPECT_EQ(e->fx_unrealized_gain_loss.to_string(), "0");
  EXPECT_EQ(e->closing_entry_id, r.closing_entry->id);
  EXPECT_GE(e->timestamp, before);
}

// March has no activity here, which would make a period close fail with "No net income to close".
// Skipping that step as well lets the run complete, and a completed run publishes its event even
// when it did nothing.
TEST_F(MonthEndClose, RunWithEveryStepSkippedStillPublishesZeroTotals) {
  CloseMonthOptions options;
  options.skip_depreciation = options.skip_revenue_recognition = true;
  options.skip_fx_revaluation = options.skip_period_close = true;
  auto report = run(options);
  ASSERT_TRUE(report.ok()) << report.error();
  for (const CloseMonthStep* step : {&report.value().depreciation, &report.value().revenue_recognition,
                                     &report.value().fx_revaluation, &report.value().period_close})
    expect_skipped(*step);
  EXPECT_EQ(report.value().period_status, GlPeriodStatus::Open);

  ASSERT_EQ(bus_.store().size(), 1u);
  const auto seen = bus_.store().snapshot();
  const auto* e = seen.front().get<events::MonthEndCloseCompleted>();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->depreciation_total.is_zero());
  EXPECT_TRUE(e->revenue_recognized_total.is_zero());
  EXPECT_TRUE(e->fx_unrealized_gain_loss.is_zero());
  EXPECT_FALSE(e->closing_entry_id.has_value());
}

TEST_F(MonthEndClose, DryRunAndAbortedRunPublishNothing) {
  activity();
  lathe();
  CloseMonthOptions dry;
  dry.dry_run = true;
  ASSERT_TRUE(run(dry).ok());
  EXPECT_EQ(bus_.store().size(), 0u);

  // A period without activity cannot be closed: the run aborts at its last step.
  const GlPeriod april = period("2024-04-01", "2024-04-30");
  auto aborted = close_month(sources(), bus_, april.id, {});
  ASSERT_FALSE(aborted.ok());
  EXPECT_EQ(aborted.error().message(), "Validation error: No net income to close");
  EXPECT_EQ(bus_.store().size(), 0u);
}

// The lathe is scheduled on purpose: three entries are waiting, so a count of zero posted ones
// proves that the depreciation step did not run. The period close needs only the main repository
// and still executes.
TEST_F(MonthEndClose, BackendWithoutTheOptionalAreasSkipsTheirStepsWithAReason) {
  activity();
  lathe();
  auto report = run({}, /*with_areas=*/false);
  ASSERT_TRUE(report.ok()) << report.error();
  expect_skipped(report.value().depreciation, {"fixed assets are not supported by the active backend"});
  expect_skipped(report.value().revenue_recognition, {"revenue recognition is not supported by the active backend"});
  EXPECT_EQ(report.value().period_close.status, CloseMonthStepStatus::Executed);
  EXPECT_EQ(count("fixed_asset_depreciation_entries WHERE status = 'posted'"), 0);
}

TEST_F(MonthEndClose, FailedSettingsReadAbortsAfterDepreciationCommitted) {
  activity();
  lathe();
  // The settings are read for the currency revaluation, after depreciation has been posted and
  // before the period is closed, so this error stops the run halfway.
  settings_error_ = CommerceError::database_error("settings unreadable");
  auto report = run();
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().message(), "Database error: settings unreadable");
  // The steps before the failure stay written; nothing after it ran.
  EXPECT_EQ(count("fixed_asset_depreciation_entries WHERE status = 'posted'"), 3);
  EXPECT_EQ(repo_->get_period(march_.id).value()->status, GlPeriodStatus::Open);
  EXPECT_EQ(bus_.store().size(), 0u);

  // The same failure is not reached when the revaluation is skipped.
  CloseMonthOptions no_fx;
  no_fx.skip_fx_revaluation = true;
  auto second = run(no_fx);
  ASSERT_TRUE(second.ok()) << second.error();
  // Depreciation posted by the aborted run is not posted again, so a close can be repeated after a
  // failure without doubling the 900.00.
  EXPECT_EQ(second.value().depreciation.entry_count, 0u);  // already posted
  EXPECT_EQ(second.value().period_status, GlPeriodStatus::Closed);
}

TEST_F(MonthEndClose, UnknownPeriodIsNotFound) {
  // A random id matches no period, and the run ends with an error before it can publish.
  auto report = close_month(sources(), bus_, Uuid::new_v4(), {});
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().message(), "Record not found");
  EXPECT_EQ(bus_.store().size(), 0u);
}

}  // namespace
}  // namespace kestrune::ledger
