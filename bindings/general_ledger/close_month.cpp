// GeneralLedgerApi.close_month and its two result classes. The close itself
// runs in the engine (ledger/month_end_close); this file hands it the
// repositories the backend offers, and turns its report into snapshots.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/general_ledger/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/ledger/month_end_close.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/pricing/currency_repository.hpp"
#include "engine/domains/revenue/repository.hpp"

namespace kestrune::py {
namespace {

using database::BackendCapability;

// The engine's step counted and rendered for Python: all four steps of a close share this one
// shape, so a new per-step value is added here, in step_to_py and in kCloseMonthStepFields.
struct CloseMonthStepPy {
  std::string status;
  std::int64_t entry_count = 0;
  std::string total_amount;
  std::vector<std::string> warnings;
};

// Member order matters, because report_to_py fills this struct by position rather than by name.
struct CloseMonthReportPy {
  std::string period_id;
  std::string period_name;
  bool dry_run = false;
  CloseMonthStepPy depreciation;
  CloseMonthStepPy revenue_recognition;
  CloseMonthStepPy fx_revaluation;
  CloseMonthStepPy period_close;
  std::optional<JournalEntryPy> closing_entry;
  std::string period_status;
};

// Detaches one step from the engine's report: the amount becomes its decimal text, so no digits
// are lost to a float, and the warnings are copied in their order.
CloseMonthStepPy step_to_py(const CloseMonthStep& step) {
  // The signed maximum is held as an unsigned 64-bit number so that std::min compares two values
  // of one type.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The count is capped before the cast, not after it: 12 stays 12, while 9223372036854775808
  // becomes 9223372036854775807 instead of turning negative.
  return CloseMonthStepPy{std::string(close_month_step_status_text(step.status)),
                          static_cast<std::int64_t>(std::min(step.entry_count, kMax)),
                          step.total_amount.to_string(), step.warnings};
}

CloseMonthReportPy report_to_py(const ledger::CloseMonthReport& r) {
  // The std::nullopt keeps the place of closing_entry, so that the period status after it lands in
  // its own member.
  CloseMonthReportPy out{r.period_id.to_string(),
                         r.period_name,
                         r.dry_run,
                         step_to_py(r.depreciation),
                         step_to_py(r.revenue_recognition),
                         step_to_py(r.fx_revaluation),
                         step_to_py(r.period_close),
                         std::nullopt,
                         std::string(ledger::gl_period_status_text(r.period_status))};
  // Without a closing entry the member stays empty, which is how a run that booked none is told
  // apart.
  if (r.closing_entry) out.closing_entry = journal_entry_to_py(*r.closing_entry);
  return out;
}

constexpr Method kCloseMonth{"GeneralLedgerApi.close_month()", kGlCloseMonthParams,
                             "Failed to close month: "};

}  // namespace

// The first lambda reads the arguments, the second runs the close and the third builds the Python
// object. They share the locals declared here, so the order is fixed: converted has its values
// only after the second has returned true.
KPY_API_METHOD(gl_close_month) {
  std::string_view id_text;
  // Slots by position: 0 dry_run, 1 depreciation, 2 revenue recognition, 3 revaluation, 4 period
  // close. The reads below and the option assignments must agree on these indexes.
  std::optional<bool> flags[5];
  std::optional<std::string> closed_by;
  CloseMonthReportPy converted;
  return run_method<kCloseMonth>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that does not read, and the later ones are then
        // left untouched.
        return text_view_arg(s, kCloseMonth["period_id"], id_text) &&
               optional_bool_arg(s, kCloseMonth["dry_run"], flags[0]) &&
               optional_bool_arg(s, kCloseMonth["skip_depreciation"], flags[1]) &&
               optional_bool_arg(s, kCloseMonth["skip_revenue_recognition"], flags[2]) &&
               optional_bool_arg(s, kCloseMonth["skip_fx_revaluation"], flags[3]) &&
               optional_bool_arg(s, kCloseMonth["skip_period_close"], flags[4]) &&
               optional_text_arg(s, kCloseMonth["closed_by"], closed_by);
      },
      [&](Call& c) {
        Uuid period_id;
        // The id is parsed before a repository is requested, so a malformed one ends the call with
        // nothing started.
        if (!plain_uuid_text(id_text, period_id)) return false;
        ledger::CloseMonthOptions options;
        // An empty flag counts as false, so a call that gives only period_id is a real run of all
        // four steps.
        options.dry_run = flags[0].value_or(false);
        options.skip_depreciation = flags[1].value_or(false);
        options.skip_revenue_recognition = flags[2].value_or(false);
        options.skip_fx_revaluation = flags[3].value_or(false);
        options.skip_period_close = flags[4].value_or(false);
        // Assigned only when a name was given; otherwise the default that CloseMonthOptions
        // carries stays in force.
        if (closed_by) options.closed_by = std::move(*closed_by);

        database::Database& db = c.database();
        // This local does not hide the namespace of the same name: a name before :: is looked up
        // among namespaces and types only, so ledger::close_month below still resolves.
        const auto ledger = db.general_ledger();
        std::unique_ptr<fixed_assets::FixedAssetRepository> assets;
        // On a backend without this capability the pointer stays null, and the null is what the
        // close receives for its source.
        if (db.supports(BackendCapability::FixedAssets)) assets = db.fixed_assets();
        std::unique_ptr<revenue::RevenueRecognitionRepository> contracts;
        if (db.supports(BackendCapability::RevenueRecognition)) contracts = db.revenue_recognition();
        // Only borrowed pointers and references go in, so ledger, assets, contracts and db must
        // outlive the close_month call. The base currency is passed as a function, so the settings
        // are read when the close asks for them.
        const ledger::MonthEndCloseSources sources{
            *ledger, assets.get(), contracts.get(), [&db]() -> Result<Currency, CommerceError> {
              KR_ASSIGN(const pricing::StoreCurrencySettings settings, db.currency()->get_settings());
              return settings.base_currency;
            }};
        ledger::CloseMonthReport report;
        // On failure the call ends here, and converted is never filled from a partial report.
        if (!c.take(ledger::close_month(sources, c.events(), period_id, options), report)) return false;
        converted = report_to_py(report);
        return true;
      },
      [&] { return create_py_object(cls::CloseMonthReport, std::move(converted)); });
}

namespace {

// Builds one read-only row; the getter is instantiated for this exact struct and member, so a row
// cannot read from another record type.
template <typename R, auto Member>
constexpr AttrRow field(const char* name, const char* doc = nullptr, const char* type = nullptr) {
  return AttrRow{name, get_field<R, Member>, nullptr, doc, nullptr, type};
}

// A row for a nested step: it also names the Python class that the step is wrapped in when read.
template <auto Member>
constexpr AttrRow step(const char* name, const char* doc) {
  return AttrRow{name, get_record<CloseMonthReportPy, CloseMonthStepPy, Member>, nullptr, doc,
                 &cls::CloseMonthStep};
}

// What a step reads back, from the table its conversion renders by.
const EnumDecl kCloseMonthStepEnums[] = {
    {"CloseMonthStepStatus",
     enum_texts<CloseMonthStepStatus, kCloseMonthStepStatusCount, close_month_step_status_text>,
     "the texts a record reads back"},
};

using StepPy = CloseMonthStepPy;
// The @ name in the status row refers to the entry of kCloseMonthStepEnums above; renaming one
// means renaming the other.
const AttrRow kCloseMonthStepFields[] = {
    field<StepPy, &StepPy::status>("status", "One of `executed`, `skipped`, `dry_run`", "str @CloseMonthStepStatus"),
    field<StepPy, &StepPy::entry_count>("entry_count", "Entries posted (or that would be posted in a dry run)"),
    field<StepPy, &StepPy::total_amount>("total_amount", "Exact decimal string"),
    field<StepPy, &StepPy::warnings>("warnings", "Per-item failures that did not abort the close"),
};

using ReportPy = CloseMonthReportPy;
const AttrRow kCloseMonthReportFields[] = {
    field<ReportPy, &ReportPy::period_id>("period_id"),
    field<ReportPy, &ReportPy::period_name>("period_name"),
    field<ReportPy, &ReportPy::dry_run>("dry_run"),
    step<&ReportPy::depreciation>("depreciation", "Step 1: scheduled depreciation due through period end"),
    step<&ReportPy::revenue_recognition>("revenue_recognition",
                                         "Step 2: deferred revenue recognized through period end"),
    step<&ReportPy::fx_revaluation>("fx_revaluation", "Step 3: FX revaluation as of period end"),
    step<&ReportPy::period_close>("period_close", "Step 4: closing entries + close period"),
    AttrRow{"closing_entry", get_record<ReportPy, JournalEntryPy, &ReportPy::closing_entry>, nullptr,
            "Posted closing entry; None for dry runs or skipped closes", &cls::JournalEntry},
    field<ReportPy, &ReportPy::period_status>("period_status",
                                              "Period status after the run (`closed` after a real close)",
                                              "str @GlPeriodStatus"),
};

}  // namespace

namespace cls {

// The size and the dealloc function must name the same record struct, since both describe the one
// object layout.
ClassDecl CloseMonthStep{
    .name = "CloseMonthStep",
    .doc = "One step of a month-end close run.",
    .basicsize = sizeof(RecordObject<CloseMonthStepPy>),
    .dealloc = dealloc_record<CloseMonthStepPy>,
    .fields = kCloseMonthStepFields,
    .enums = kCloseMonthStepEnums,
};

ClassDecl CloseMonthReport{
    .name = "CloseMonthReport",
    .doc = "Report from a month-end close run.",
    .basicsize = sizeof(RecordObject<CloseMonthReportPy>),
    .dealloc = dealloc_record<CloseMonthReportPy>,
    .fields = kCloseMonthReportFields,
};

}  // namespace cls
}  // namespace kestrune::py
