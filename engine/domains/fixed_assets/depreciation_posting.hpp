// Booking posted depreciation in the general ledger: which two accounts the
// entry uses and what the entry says. Posting runs both inside its own write
// unit, on the unit's connection, so the schedule, the asset and the ledger
// entry commit together or not at all: a ledger that refuses the entry (no
// account, no open period) leaves the periods scheduled to be posted again.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/fixed_assets/model.hpp"
#include "engine/domains/ledger/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::fixed_assets {

inline constexpr std::string_view kPeriodsMustBePositive = "periods must be positive";
inline constexpr std::string_view kOnlyInServiceDepreciates = "depreciation can only be posted for in-service assets";
inline constexpr std::string_view kNothingScheduled = "no scheduled depreciation entries remain to post";
// The source_document_type of every depreciation journal entry.
inline constexpr std::string_view kDepreciationSourceType = "fixed_asset_depreciation";

// The ledger account of `kind` for an asset: the asset's own account when it
// names one (not checked here: creating the entry refuses an unknown
// account), else the active posting account of that sub type with the
// lowest account number. None: ValidationError "auto-post depreciation
// requires a <kind> account on the asset or in the chart of accounts".
Result<Uuid, storage::SqliteAccessError> resolve_depreciation_account(storage::Connection& connection,
                                                                     const std::optional<Uuid>& asset_account_id,
                                                                     ledger::GlAccountSubType kind);

// What one posting books: the periods first..last of `asset`, `amount` in all.
struct PostedDepreciation {
  std::uint32_t first_period = 0;
  std::uint32_t last_period = 0;
  Decimal amount;
};

// The entry of a posting, dated `entry_date`: "Depreciation <asset_number>
// period <n>" (or "periods <first>-<last>"), debiting `expense_account` and
// crediting `accumulated_account` with the amount, posted at once.
ledger::CreateJournalEntry depreciation_journal_entry(const FixedAsset& asset, const PostedDepreciation& posted,
                                                      const Uuid& expense_account, const Uuid& accumulated_account,
                                                      const Date& entry_date);

}  // namespace kestrune::fixed_assets
