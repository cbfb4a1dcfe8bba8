// Reading fixed-asset rows on a connection the caller holds, so that every
// operation (and depreciation posting inside its own write unit) reads an
// asset and its schedule the same way. Failures use the shared row-parse
// texts for the records "fixed_asset" and "depreciation_entry".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/domains/fixed_assets/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::fixed_assets {

// One fixed_assets row (SELECT *) as a FixedAsset; the first column that
// does not read fails the row.
Result<FixedAsset, storage::SqliteAccessError> row_to_fixed_asset(const storage::Statement& row);
// One fixed_asset_depreciation_entries row (SELECT *); asset_id is not read.
Result<DepreciationEntry, storage::SqliteAccessError> row_to_depreciation_entry(const storage::Statement& row);

// The asset `id_text` on `connection` (inside the caller's transaction when
// there is one); no row is the access layer's no-row failure (NotFound once
// mapped).
Result<FixedAsset, storage::SqliteAccessError> load_fixed_asset(storage::Connection& connection,
                                                                const std::string& id_text);
// Every schedule entry of the asset, in period order (empty when none).
Result<std::vector<DepreciationEntry>, storage::SqliteAccessError> load_depreciation_entries(
    storage::Connection& connection, const std::string& id_text);
// The lowest `limit` entries of the asset still scheduled, in period order:
// the entries a posting of `limit` periods takes.
Result<std::vector<DepreciationEntry>, storage::SqliteAccessError> select_scheduled_entries(
    storage::Connection& connection, const std::string& id_text, std::uint32_t limit);

// A decimal operation's overflow text inside a write unit, carried out of it
// unchanged as an internal error.
Result<Decimal, storage::SqliteAccessError> exact_in_unit(Result<Decimal, std::string> value);
// A CommerceError raised inside a write unit, carried out of it unchanged.
Result<Decimal, storage::SqliteAccessError> in_unit(Result<Decimal, CommerceError> value);

}  // namespace kestrune::fixed_assets
