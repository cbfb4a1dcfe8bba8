// The month-end close (see month_end_close.hpp): four steps over the
// operations of the ledger, fixed assets and revenue recognition, with no
// transaction across them.
#include "engine/domains/ledger/month_end_close.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/error_fields.hpp"
#include "engine/core/money.hpp"
#include "engine/domains/fixed_assets/service.hpp"
#include "engine/domains/ledger/fx_revaluation_service.hpp"

namespace kestrune::ledger {

namespace {

// Rows per list call while the close reads a list to its end.
constexpr std::uint32_t kListPageSize = 500;

// The base for a step that does real work. It starts as Executed, and the dry-run paths change
// that to DryRun before returning; a skipped step is built by CloseMonthStep::skipped instead.
CloseMonthStep running_step() {
  CloseMonthStep step;
  step.status = CloseMonthStepStatus::Executed;
  step.total_amount = Decimal::zero();
  return step;
}

// Adds one item's due entries to its step; an overflowing sum aborts the run
// with the ledger's own overflow error.
Status<CommerceError> count_into(CloseMonthStep& step, std::uint64_t count, const Decimal& amount) {
  // The sum is checked before either field is written, so a failed addition leaves both the total
  // and the count of the step as they were.
  auto sum = step.total_amount.checked_add(amount);
  if (!sum.ok()) return Err(CommerceError::validation_error(std::move(sum).error()));
  step.total_amount = std::move(sum).value();
  step.entry_count += count;
  return Unit{};
}

// Every page of a keyset-free list: `read(offset)` gives one page of at most
// kListPageSize rows. The whole list is read before anything is written, so
// the writes of the step cannot move rows between pages.
template <typename Row, typename ReadPage>
Result<std::vector<Row>, CommerceError> read_all_pages(ReadPage read) {
  std::vector<Row> all;
  // Reading stops at the first page that is not full. 1200 rows take offsets 0, 500 and 1000, the
  // last giving 200; exactly 1000 rows take the same three calls, the last one empty. This holds
  // only if `read` asks for kListPageSize rows, because a smaller limit would end the loop after
  // one page. An error on any page discards the pages already read.
  for (std::uint32_t offset = 0;; offset += kListPageSize) {
    KR_ASSIGN(std::vector<Row> page, read(offset));
    const bool last = page.size() < kListPageSize;
    for (Row& row : page) all.push_back(std::move(row));
    if (last) return all;
  }
}

Result<std::vector<fixed_assets::FixedAsset>, CommerceError> in_service_assets(
    const fixed_assets::FixedAssetRepository& assets) {
  return read_all_pages<fixed_assets::FixedAsset>([&](std::uint32_t offset) {
    fixed_assets::FixedAssetFilter filter;
    filter.status = fixed_assets::FixedAssetStatus::InService;
    filter.limit = kListPageSize;
    filter.offset = offset;
    return assets.list(std::move(filter));
  });
}

Result<std::vector<revenue::RevenueContract>, CommerceError> active_contracts(
    const revenue::RevenueRecognitionRepository& contracts) {
  return read_all_pages<revenue::RevenueContract>([&](std::uint32_t offset) {
    revenue::RevenueContractFilter filter;
    filter.status = revenue::RevenueContractStatus::Active;
    filter.limit = kListPageSize;
    filter.offset = offset;
    return contracts.list_contracts(std::move(filter));
  });
}

// Only active accounts that accept postings are listed. The FX step uses them solely to see
// whether any account is held in a currency other than the base.
Result<std::vector<GlAccount>, CommerceError> active_posting_accounts(const GeneralLedgerRepository& ledger) {
  return read_all_pages<GlAccount>([&](std::uint32_t offset) {
    GlAccountFilter filter;
    filter.status = GlAccountStatus::Active;
    filter.is_posting = true;
    filter.limit = kListPageSize;
    filter.offset = offset;
    return ledger.list_accounts(filter);
  });
}

Result<CloseMonthStep, CommerceError> depreciation_step(const MonthEndCloseSources& sources, const GlPeriod& period,
                                                       const CloseMonthOptions& options) {
  // The caller's own skip is tested before the missing repository, so a step that was switched off
  // carries no reason even where fixed assets are unsupported. The null test must also come before
  // the pointer is dereferenced below.
  if (options.skip_depreciation) return CloseMonthStep::skipped(std::nullopt);
  if (sources.fixed_assets == nullptr) return CloseMonthStep::skipped(std::string(kFixedAssetsUnsupported));
  const fixed_assets::FixedAssetRepository& assets = *sources.fixed_assets;

  CloseMonthStep step = running_step();
  KR_ASSIGN(const std::vector<fixed_assets::FixedAsset> listed, in_service_assets(assets));
  for (const fixed_assets::FixedAsset& asset : listed) {
    // An asset without an in-service date is passed over with no warning, since the due count
    // below needs that date to work from.
    if (!asset.in_service_date) continue;
    // A failure to read a schedule aborts the whole close, unlike a schedule that does not exist,
    // which only costs this asset a warning.
    KR_ASSIGN(const std::optional<fixed_assets::DepreciationSchedule> schedule, assets.get_schedule(asset.id));
    if (!schedule) {
      step.warnings.push_back("asset " + asset.asset_number + std::string(kNoScheduleGenerated));
      continue;
    }
    KR_ASSIGN(const fixed_assets::DueDepreciation due,
              fixed_assets::count_due_entries(*asset.in_service_date, schedule->entries, period.end_date));
    // Nothing is due by the period's end, so the asset adds nothing to the step and no posting
    // call is made for it.
    if (due.count == 0) continue;
    if (options.dry_run) {
      // A dry run counts what the schedule shows as due, since nothing is posted that could report
      // its own figures.
      KR_TRY(count_into(step, due.count, due.amount));
      continue;
    }
    // The posting decides again, inside its own write unit, what is due by
    // the period's end: a close racing this one may have posted it since the
    // schedule was read. Only what this run posted is counted. The entry is
    // dated the period's end, so it lands in the period being closed
    // whatever day the close runs on.
    auto posted = assets.post_due_depreciation(asset.id, period.end_date, period.end_date);
    // One asset's refusal becomes a warning and the loop goes on, so a step can finish as Executed
    // with some assets unposted. The warnings are the only trace of them, as their amounts are
    // left out of the totals.
    if (!posted.ok()) {
      step.warnings.push_back("asset " + asset.asset_number + ": " + posted.error().message());
      continue;
    }
    KR_TRY(count_into(step, posted.value().count, posted.value().amount));
  }
  if (options.dry_run) step.status = CloseMonthStepStatus::DryRun;
  return step;
}

Result<CloseMonthStep, CommerceError> revenue_step(const MonthEndCloseSources& sources, const GlPeriod& period,
                                                  const CloseMonthOptions& options) {
  if (options.skip_revenue_recognition) return CloseMonthStep::skipped(std::nullopt);
  if (sources.revenue == nullptr) return CloseMonthStep::skipped(std::string(kRevenueUnsupported));
  const revenue::RevenueRecognitionRepository& contracts = *sources.revenue;

  CloseMonthStep step = running_step();
  KR_ASSIGN(const std::vector<revenue::RevenueContract> listed, active_contracts(contracts));
  // The work is done per obligation, not per contract: each obligation has its own schedule, its
  // own recognition call and its own warning.
  for (const revenue::RevenueContract& contract : listed) {
    for (const revenue::PerformanceObligation& obligation : contract.obligations) {
      KR_ASSIGN(const std::optional<revenue::RevenueSchedule> schedule, contracts.get_schedule(obligation.id));
      // An obligation without a schedule is passed over silently, where the depreciation step
      // would warn about the asset.
      if (!schedule) continue;
      std::uint64_t count = 0;
      Decimal amount = Decimal::zero();
      for (const revenue::RevenueScheduleEntry& entry : schedule->entries) {
        // An entry counts when it is still deferred and its period starts on or before the closing
        // period's last day. For a period ending on 31 January, an entry starting that day is
        // included and one starting on 1 February is not. The entry's own end date is not looked
        // at.
        if (entry.status != revenue::RevenueEntryStatus::Deferred || period.end_date < entry.period_start) continue;
        auto sum = amount.checked_add(entry.amount);
        if (!sum.ok()) return Err(CommerceError::validation_error(std::move(sum).error()));
        amount = std::move(sum).value();
        ++count;
      }
      if (count == 0) continue;
      if (!options.dry_run) {
        // The call gets the same cut-off date as the count above. A refusal becomes a warning and
        // skips count_into, so that obligation stays out of the totals while the others continue.
        auto recognized = contracts.recognize(obligation.id, period.end_date);
        if (!recognized.ok()) {
          step.warnings.push_back("contract " + contract.contract_number + " obligation " +
                                  obligation.id.to_string() + ": " + recognized.error().message());
          continue;
        }
      }
      KR_TRY(count_into(step, count, amount));
    }
  }
  if (options.dry_run) step.status = CloseMonthStepStatus::DryRun;
  return step;
}

Result<CloseMonthStep, CommerceError> fx_step(const MonthEndCloseSources& sources, events::EventBus& bus,
                                             const GlPeriod& period, const CloseMonthOptions& options) {
  if (options.skip_fx_revaluation) return CloseMonthStep::skipped(std::nullopt);
  // The base currency is needed before the dry-run branch, so a failure to read it aborts a dry
  // run as well.
  KR_ASSIGN(const Currency base, sources.store_base_currency());
  const std::string_view base_text = currency_text(base);
  // USDC and USDT have no three-letter code, so no account can be held
  // against them.
  auto base_code = CurrencyCode::parse(base_text);
  if (!base_code.ok())
    return CloseMonthStep::skipped(std::string(kStoreBaseCurrency) + std::string(base_text) +
                                   std::string(kNotValidIsoCode));

  KR_ASSIGN(const std::vector<GlAccount> accounts, active_posting_accounts(sources.ledger));
  std::uint64_t foreign = 0;
  for (const GlAccount& account : accounts)
    if (!(account.currency == base_code.value())) ++foreign;
  // With every active posting account held in the base currency there is nothing to revalue, and
  // the step is skipped without a reason.
  if (foreign == 0) return CloseMonthStep::skipped(std::nullopt);

  CloseMonthStep step = running_step();
  if (options.dry_run) {
    step.status = CloseMonthStepStatus::DryRun;
    // A dry run reports the number of foreign-currency accounts and leaves the amount at zero,
    // because no rates are read. The figure does not compare with a real run, which reports at
    // most one entry: seven foreign accounts show as 7 here and as 0 or 1 there.
    step.entry_count = foreign;
    return step;
  }
  auto revalued = revalue_and_publish(sources.ledger, bus, period.end_date, std::nullopt);
  if (!revalued.ok()) {
    const CommerceError& error = revalued.error();
    // A validation refusal, such as a missing rate or gain/loss account, only skips the step and
    // keeps the text as its reason, so the period can still be closed. Other kinds of error abort
    // the close.
    if (const auto* refused = commerce_error::get_if<commerce_error::ValidationError>(error))
      return CloseMonthStep::skipped(std::string(kFxRevaluationSkipped) + refused->message);
    return Err(error);
  }
  step.entry_count = revalued.value().journal_entry ? 1 : 0;
  step.total_amount = revalued.value().total_unrealized_gain_loss;
  return step;
}

// The period close; fills the report's closing entry and period status.
Result<CloseMonthStep, CommerceError> period_close_step(const MonthEndCloseSources& sources, const GlPeriod& period,
                                                       const CloseMonthOptions& options, CloseMonthReport& report) {
  if (options.skip_period_close) return CloseMonthStep::skipped(std::nullopt);
  CloseMonthStep step = running_step();
  if (options.dry_run) {
    // The statement shows the ledger as it stands. In a dry run the earlier steps posted nothing,
    // so the depreciation and revenue they would have booked are missing from these figures.
    KR_ASSIGN(const IncomeStatement statement,
              sources.ledger.get_income_statement(period.start_date, period.end_date));
    step.status = CloseMonthStepStatus::DryRun;
    // Activity is judged on the two totals and not on net income: revenue of 100 against expenses
    // of 100 nets to zero but still counts as one entry.
    const bool activity = !statement.total_revenue.is_zero() || !statement.total_expenses.is_zero();
    step.entry_count = activity ? 1 : 0;
    // Both totals added: what the step would touch, not the net income.
    auto both = statement.total_revenue.checked_add(statement.total_expenses);
    if (!both.ok()) return Err(CommerceError::validation_error(std::move(both).error()));
    step.total_amount = std::move(both).value();
    return step;
  }
  KR_ASSIGN(JournalEntry closing, sources.ledger.close_period_to_retained_earnings(period.id, options.closed_by));
  step.entry_count = 1;
  // The total has to be copied before the entry is moved into the report on the next statement.
  step.total_amount = closing.total_debits;
  report.closing_entry = std::move(closing);
  // The close is committed; a failed re-read still aborts the run.
  KR_ASSIGN(const std::optional<GlPeriod> after, sources.ledger.get_period(period.id));
  // If the period is not found again, the report keeps the status that close_month stored before
  // the steps ran.
  if (after) report.period_status = after->status;
  return step;
}

}  // namespace

Result<CloseMonthReport, CommerceError> close_month(const MonthEndCloseSources& sources, events::EventBus& bus,
                                                   const Uuid& period_id, const CloseMonthOptions& options) {
  // An unknown period ends the run before any step has written anything.
  KR_ASSIGN(const std::optional<GlPeriod> found, sources.ledger.get_period(period_id));
  if (!found) return Err(CommerceError::not_found());
  const GlPeriod& period = *found;

  CloseMonthReport report;
  report.period_id = period.id;
  report.period_name = period.period_name;
  report.dry_run = options.dry_run;
  report.period_status = period.status;
  // The steps run in this order because the closing entry has to take in what the three before it
  // posted. An error from any step returns at once, with no report and no completion event, while
  // entries posted by earlier steps stay in the ledger.
  KR_ASSIGN(report.depreciation, depreciation_step(sources, period, options));
  KR_ASSIGN(report.revenue_recognition, revenue_step(sources, period, options));
  KR_ASSIGN(report.fx_revaluation, fx_step(sources, bus, period, options));
  // The step also receives the report, because a real close sets its closing entry and period
  // status in addition to the step result assigned here.
  KR_ASSIGN(report.period_close, period_close_step(sources, period, options, report));
  // The event goes out for every real run that gets this far, including one whose steps were
  // skipped or gave warnings. If the FX step booked an entry, its own event was published earlier.
  if (!options.dry_run) bus.publish(month_end_close_completed_event(report, Instant::now()));
  return report;
}

// Only the amounts of the three posting steps travel in the event; their counts, statuses and
// warnings stay in the report. The closing entry id is empty when the period close was skipped.
events::CommerceEvent month_end_close_completed_event(const CloseMonthReport& report, const Instant& now) {
  std::optional<Uuid> closing_entry_id;
  if (report.closing_entry) closing_entry_id = report.closing_entry->id;
  return events::MonthEndCloseCompleted{report.period_id,
                                        report.period_name,
                                        report.depreciation.total_amount,
                                        report.revenue_recognition.total_amount,
                                        report.fx_revaluation.total_amount,
                                        closing_entry_id,
                                        now};
}

}  // namespace kestrune::ledger
