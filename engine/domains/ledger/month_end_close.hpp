// The month-end close of one accounting period: scheduled depreciation,
// deferred revenue, foreign-currency revaluation and the period close, in
// that order, each through the operation of its own area. The steps share
// no transaction: every operation commits on its own, so a run that aborts
// keeps what the steps before the failure wrote, and running the close again
// does only the work that is left (posted periods and recognised entries are
// not found again).
//
// Closes of one period may run at once (several workers, each with its own
// Commerce). Every posting step decides what it owes inside the write unit
// that posts it (the periods due by the period's end, the adjustment not
// yet carried, whether the period is still open), so racing closes post
// each item once, never a later month's depreciation, and book one closing
// entry; the others find the work done and answer as a later run would.
//
// A dry run takes the same road but only reads, and writes nothing at all.
// Items that fail one by one in the first two steps become warnings of their
// step; every other failure aborts the run. Only a completed run that is not
// a dry run publishes MonthEndCloseCompleted, after everything has committed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/enum_texts.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/ledger/model.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/revenue/repository.hpp"
#include "engine/events/commerce_event.hpp"
#include "engine/events/event_bus.hpp"

namespace kestrune::ledger {

// The closer's name when the caller gives none.
inline constexpr std::string_view kDefaultCloser = "system";
// Warnings of a step that cannot run on the backend (the step is skipped).
inline constexpr std::string_view kFixedAssetsUnsupported = "fixed assets are not supported by the active backend";
inline constexpr std::string_view kRevenueUnsupported = "revenue recognition is not supported by the active backend";
// "asset <asset_number>: no depreciation schedule generated".
inline constexpr std::string_view kNoScheduleGenerated = ": no depreciation schedule generated";
// "store base currency <code> is not a valid ISO code".
inline constexpr std::string_view kStoreBaseCurrency = "store base currency ";
inline constexpr std::string_view kNotValidIsoCode = " is not a valid ISO code";
// Followed by the message of the revaluation's validation error.
inline constexpr std::string_view kFxRevaluationSkipped = "fx revaluation skipped: ";

struct CloseMonthOptions {
  bool dry_run = false;
  bool skip_depreciation = false;
  bool skip_revenue_recognition = false;
  bool skip_fx_revaluation = false;
  bool skip_period_close = false;
  std::string closed_by = std::string(kDefaultCloser);
};

struct CloseMonthReport {
  Uuid period_id;
  std::string period_name;
  bool dry_run = false;
  CloseMonthStep depreciation;
  CloseMonthStep revenue_recognition;
  CloseMonthStep fx_revaluation;
  CloseMonthStep period_close;
  // The posted closing entry; none for dry runs and skipped closes.
  std::optional<JournalEntry> closing_entry;
  // As read at the start, or as read again after a real period close.
  GlPeriodStatus period_status = GlPeriodStatus::Future;
};

// What the close works on. The two optional areas are null where the
// backend does not offer them (their step is then skipped with a warning).
// The store's base currency is read only when the revaluation step runs, so
// a failure to read it aborts the run after the first two steps committed.
struct MonthEndCloseSources {
  const GeneralLedgerRepository& ledger;
  const fixed_assets::FixedAssetRepository* fixed_assets = nullptr;
  const revenue::RevenueRecognitionRepository* revenue = nullptr;
  std::function<Result<Currency, CommerceError>()> store_base_currency;
};

// Runs the close of `period_id`. NotFound for an unknown period; any failure
// that is not one item's (a list, a schedule read, the currency settings, a
// revaluation refused for another reason than validation, the income
// statement, the period close) aborts with that error. Every list is read
// to its end, page by page, before its step writes anything, so no item is
// left out however many there are and none is skipped because an earlier
// one left the list (a fully depreciated asset, a completed contract).
// Depreciation is posted with its ledger entry dated the period's end date.
Result<CloseMonthReport, CommerceError> close_month(const MonthEndCloseSources& sources, events::EventBus& bus,
                                                   const Uuid& period_id, const CloseMonthOptions& options);

// The event of a completed run, stamped `now`: the three step totals and the
// closing entry's id (absent when the period close was skipped).
events::CommerceEvent month_end_close_completed_event(const CloseMonthReport& report, const Instant& now);

}  // namespace kestrune::ledger
