// SQLite depreciation schedules: generation (compute every entry, then
// replace the asset's rows in one write unit) and reading.
#include <string>

#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/fixed_assets/rows.hpp"
#include "engine/domains/fixed_assets/service.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::fixed_assets {

namespace {

using storage::Connection;
using storage::SqliteAccessError;

// Only rows with status posted count here; rows that are merely scheduled do not stand in the way
// of a new schedule.
constexpr std::string_view kCountPosted =
    "SELECT COUNT(*) FROM fixed_asset_depreciation_entries WHERE asset_id = ? AND status = 'posted'";
constexpr std::string_view kDeleteEntries = "DELETE FROM fixed_asset_depreciation_entries WHERE asset_id = ?";
constexpr std::string_view kInsertEntry =
    "INSERT INTO fixed_asset_depreciation_entries (asset_id, period, amount, accumulated, book_value, status)\n"
    "             VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kPostedEntriesMessage = "cannot regenerate a schedule with posted depreciation entries";

}  // namespace

// The asset is loaded, its posted entries are counted, the new entries are computed and the old
// rows replaced on the same connection. An error at any step leaves the lambda early, so a
// half-replaced schedule is not committed.
Result<DepreciationSchedule, CommerceError> SqliteFixedAssetRepository::generate_schedule(const Uuid& id) const {
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<DepreciationSchedule, SqliteAccessError> {
    KR_ASSIGN(FixedAsset a, load_fixed_asset(c, id_text));
    KR_ASSIGN(std::int64_t posted, storage::query_count(c, kCountPosted, {id_text}));
    // kDeleteEntries removes the asset's rows whatever their status, so this check is what keeps
    // posted entries from being deleted. It must stay ahead of the delete and inside the same
    // write unit.
    if (posted > 0) return Err(SqliteAccessError::boxed(CommerceError::conflict(std::string(kPostedEntriesMessage))));
    // Computing before the delete means that an asset whose entries cannot be computed fails with
    // its old rows untouched.
    auto computed = compute_depreciation_entries(a);
    if (!computed.ok()) return Err(SqliteAccessError::boxed(std::move(computed).error()));
    std::vector<DepreciationEntry> entries = std::move(computed).value();
    // The base returned here is taken from the asset, while get_schedule derives it by adding up
    // the stored amounts.
    KR_ASSIGN(Decimal base, in_unit(a.depreciable_amount()));
    KR_TRY(storage::run_statement(c, kDeleteEntries, {id_text}));
    const std::string scheduled(depreciation_entry_status_text(DepreciationEntryStatus::Scheduled));
    for (const DepreciationEntry& e : entries) {
      KR_TRY(storage::run_statement(c, kInsertEntry,
                                    {id_text, std::int64_t{e.period}, e.amount.to_string(),
                                     e.accumulated.to_string(), e.book_value.to_string(), scheduled}));
    }
    return DepreciationSchedule{id, a.depreciation_method, std::move(entries), base};
  });
}

// Gives none in two cases, an unknown asset and an asset without entries, so a caller cannot tell
// them apart from the result.
Result<std::optional<DepreciationSchedule>, CommerceError> SqliteFixedAssetRepository::get_schedule(
    const Uuid& id) const {
  const std::string id_text = id.to_string();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda keeps every failure as a SqliteAccessError, which lets the single mapping after the
  // call turn them all into a CommerceError.
  auto read = [&]() -> Result<std::optional<DepreciationSchedule>, SqliteAccessError> {
    auto asset = load_fixed_asset(connection.get(), id_text);
    if (!asset.ok()) {
      if (asset.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<DepreciationSchedule>();
      return Err(std::move(asset).error());
    }
    KR_ASSIGN(std::vector<DepreciationEntry> entries, load_depreciation_entries(connection.get(), id_text));
    if (entries.empty()) return std::optional<DepreciationSchedule>();
    // The sum is checked at each step, so an overflow or a total that does not fit the unit
    // exactly fails the read. Entries of 100, 100 and 50 give a base of 250.
    Decimal total;
    for (const DepreciationEntry& e : entries) {
      KR_ASSIGN(total, exact_in_unit(total.checked_add(e.amount)));
    }
    return std::optional<DepreciationSchedule>(
        DepreciationSchedule{id, asset.value().depreciation_method, std::move(entries), total});
  };
  auto schedule = read();
  if (!schedule.ok()) return Err(storage::map_sqlite_error(std::move(schedule).error()));
  return std::move(schedule).value();
}

}  // namespace kestrune::fixed_assets
