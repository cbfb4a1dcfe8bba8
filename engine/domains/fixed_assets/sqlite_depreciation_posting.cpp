// SQLite depreciation posting: the due periods of the schedule, the asset's
// accumulated depreciation and status, and (under the auto-posting switch)
// the ledger entry, all in one write unit. Which periods a posting takes (the
// next n, or those due by a date) is read inside that unit too, so racing
// callers never post one period twice or a period that is not yet due.
//
// The entry is written with the ledger's building blocks on the unit's
// connection instead of through the ledger repository, whose creation and
// posting would commit on their own: a refused entry would otherwise leave
// depreciation posted that no entry records and that no later call would
// book again.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/fixed_assets/depreciation_posting.hpp"
#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/fixed_assets/rows.hpp"
#include "engine/domains/fixed_assets/service.hpp"
#include "engine/domains/ledger/entry_writes.hpp"
#include "engine/domains/ledger/unit_reads.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::fixed_assets {

namespace {

using storage::Connection;
using storage::SqliteAccessError;

constexpr std::string_view kMarkPosted =
    "UPDATE fixed_asset_depreciation_entries SET status = 'posted' WHERE asset_id = ? AND period = ?";
constexpr std::string_view kRecordDepreciation =
    "UPDATE fixed_assets SET accumulated_depreciation = ?, status = ?, updated_at = ? WHERE id = ?";

SqliteAccessError refused(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

std::string period_text(const PostedDepreciation& posted) {
  if (posted.first_period == posted.last_period) return "period " + std::to_string(posted.first_period);
  return "periods " + std::to_string(posted.first_period) + "-" + std::to_string(posted.last_period);
}

ledger::CreateJournalEntryLine entry_line(std::string description, const Uuid& account, const Decimal& debit,
                                          const Decimal& credit) {
  ledger::CreateJournalEntryLine line;
  line.account_id = account;
  line.debit_amount = debit;
  line.credit_amount = credit;
  line.description = std::move(description);
  return line;
}

// Books `posted` for `asset` when the active configuration asks for it.
Status<SqliteAccessError> book_depreciation(Connection& c, const FixedAsset& asset, const PostedDepreciation& posted,
                                            const Date& entry_date, const Instant& now, const std::string& now_text) {
  KR_ASSIGN(std::optional<ledger::AutoPostingConfig> config, ledger::read_active_auto_posting_config(c));
  if (!config || !config->auto_post_depreciation || !posted.amount.is_positive()) return Unit{};
  KR_ASSIGN(const Uuid expense, resolve_depreciation_account(c, asset.depreciation_expense_account_id,
                                                             ledger::GlAccountSubType::DepreciationExpense));
  KR_ASSIGN(const Uuid accumulated, resolve_depreciation_account(c, asset.accumulated_depreciation_account_id,
                                                                 ledger::GlAccountSubType::AccumulatedDepreciation));
  const ledger::CreateJournalEntry entry =
      depreciation_journal_entry(asset, posted, expense, accumulated, entry_date);
  KR_ASSIGN(const ledger::StoredJournalEntry stored, ledger::insert_journal_entry(c, entry, now));
  if (!stored.is_balanced) return Unit{};
  return ledger::post_journal_entry_on(c, stored.id, ledger::texts::kSystemPoster, now_text);
}

// Marks `due` (the asset's lowest scheduled entries, in period order)
// posted, records the last one's accumulated depreciation on the asset
// (fully_depreciated once it reaches cost - salvage) and books the ledger
// entry dated `entry_date`, all on the caller's unit.
struct PostingOutcome {
  FixedAsset asset;  // as stored after the posting
  Decimal amount;    // the sum of the entries posted
};
Result<PostingOutcome, SqliteAccessError> post_entries(Connection& c, const FixedAsset& before,
                                                      const std::vector<DepreciationEntry>& due,
                                                      const Date& entry_date, const Instant& now,
                                                      const std::string& now_text) {
  const std::string id_text = before.id.to_string();
  PostedDepreciation posted{due.front().period, due.back().period, Decimal()};
  for (const DepreciationEntry& e : due) {
    KR_TRY(storage::run_statement(c, kMarkPosted, {id_text, std::int64_t{e.period}}));
    KR_ASSIGN(posted.amount, exact_in_unit(posted.amount.checked_add(e.amount)));
  }
  // The schedule's running total replaces the stored figure, so the asset
  // always agrees with its schedule.
  const Decimal& accumulated = due.back().accumulated;
  KR_ASSIGN(const Decimal depreciable, in_unit(before.depreciable_amount()));
  const FixedAssetStatus status =
      accumulated >= depreciable ? FixedAssetStatus::FullyDepreciated : FixedAssetStatus::InService;
  KR_TRY(storage::run_statement(
      c, kRecordDepreciation,
      {accumulated.to_string(), std::string(fixed_asset_status_text(status)), now_text, id_text}));
  KR_ASSIGN(FixedAsset after, load_fixed_asset(c, id_text));
  KR_TRY(book_depreciation(c, after, posted, entry_date, now, now_text));
  return PostingOutcome{std::move(after), posted.amount};
}

}  // namespace

Result<Uuid, SqliteAccessError> resolve_depreciation_account(Connection& connection,
                                                             const std::optional<Uuid>& asset_account_id,
                                                             ledger::GlAccountSubType kind) {
  if (asset_account_id) return *asset_account_id;
  ledger::GlAccountFilter filter;
  filter.account_sub_type = kind;
  filter.status = ledger::GlAccountStatus::Active;
  filter.is_posting = true;
  filter.limit = 1;
  KR_ASSIGN(std::vector<ledger::GlAccount> found, ledger::select_accounts(connection, filter));
  if (found.empty()) {
    std::string m = "auto-post depreciation requires a ";
    m.append(ledger::gl_account_sub_type_text(kind)).append(" account on the asset or in the chart of accounts");
    return Err(refused(CommerceError::validation_error(std::move(m))));
  }
  return found.front().id;
}

ledger::CreateJournalEntry depreciation_journal_entry(const FixedAsset& asset, const PostedDepreciation& posted,
                                                      const Uuid& expense_account, const Uuid& accumulated_account,
                                                      const Date& entry_date) {
  ledger::CreateJournalEntry entry;
  entry.entry_date = entry_date;
  entry.entry_type = ledger::JournalEntryType::Standard;
  entry.description = "Depreciation " + asset.asset_number + " " + period_text(posted);
  entry.source_document_type = std::string(kDepreciationSourceType);
  entry.source_document_id = asset.id;
  entry.auto_post = true;
  entry.lines.push_back(entry_line("Depreciation Expense", expense_account, posted.amount, Decimal::zero()));
  entry.lines.push_back(
      entry_line("Accumulated Depreciation", accumulated_account, Decimal::zero(), posted.amount));
  return entry;
}

Result<FixedAsset, CommerceError> SqliteFixedAssetRepository::post_depreciation(const Uuid& id, std::uint32_t periods,
                                                                                std::optional<Date> entry_date) const {
  if (periods == 0) return Err(CommerceError::validation_error(std::string(kPeriodsMustBePositive)));
  // Fixed once: the unit may run several times under the busy retry.
  const std::string id_text = id.to_string();
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const Date booked_on = entry_date.value_or(now.date());
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<FixedAsset, SqliteAccessError> {
    KR_ASSIGN(const FixedAsset before, load_fixed_asset(c, id_text));
    if (before.status != FixedAssetStatus::InService)
      return Err(refused(CommerceError::conflict(std::string(kOnlyInServiceDepreciates))));
    KR_ASSIGN(const std::vector<DepreciationEntry> due, select_scheduled_entries(c, id_text, periods));
    if (due.empty()) return Err(refused(CommerceError::conflict(std::string(kNothingScheduled))));
    KR_ASSIGN(PostingOutcome posted, post_entries(c, before, due, booked_on, now, now_text));
    return std::move(posted.asset);
  });
}

Result<DueDepreciation, CommerceError> SqliteFixedAssetRepository::post_due_depreciation(
    const Uuid& id, const Date& due_through, const Date& entry_date) const {
  // Fixed once: the unit may run several times under the busy retry.
  const std::string id_text = id.to_string();
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<DueDepreciation, SqliteAccessError> {
    KR_ASSIGN(const FixedAsset before, load_fixed_asset(c, id_text));
    // Another caller may have posted the last period or moved the asset on
    // since it was listed: then nothing is owed any more.
    if (before.status != FixedAssetStatus::InService || !before.in_service_date) return DueDepreciation{};
    KR_ASSIGN(const std::vector<DepreciationEntry> entries, load_depreciation_entries(c, id_text));
    // Periods post lowest first, so the due entries are the first scheduled
    // ones, up to the first whose date lies after `due_through`.
    std::vector<DepreciationEntry> due;
    for (const DepreciationEntry& e : entries) {
      if (e.status != DepreciationEntryStatus::Scheduled) continue;
      if (!depreciation_entry_due(*before.in_service_date, e, due_through)) break;
      due.push_back(e);
    }
    if (due.empty()) return DueDepreciation{};
    KR_ASSIGN(const PostingOutcome posted, post_entries(c, before, due, entry_date, now, now_text));
    return DueDepreciation{static_cast<std::uint32_t>(due.size()), posted.amount};
  });
}

}  // namespace kestrune::fixed_assets
