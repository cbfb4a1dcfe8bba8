// Row mapping of fixed assets and their schedule entries, and the reads on a
// held connection that the repository operations share.
#include "engine/domains/fixed_assets/rows.hpp"

#include <limits>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::fixed_assets {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// Maps SQLite rows to FixedAsset and DepreciationEntry by column name, and runs the selects that
// feed those mappers. Each KR_ASSIGN returns at the first failure, so a half-filled value never
// leaves a mapper. Nothing here begins or commits a transaction: the reads run on the connection
// the caller passes in, and inside a write unit they see that unit's own uncommitted updates.
// Failures travel as SqliteAccessError, the type a write unit's body returns, and the two
// converters at the end bring other error types into that form.
constexpr std::string_view kAssetRecord = "fixed_asset";
constexpr std::string_view kEntryRecord = "depreciation_entry";

constexpr std::string_view kSelectAsset = "SELECT * FROM fixed_assets WHERE id = ?";
// The period order matters to callers: post_due_depreciation walks these entries and stops at the
// first scheduled one that is not yet due, so an unsorted result could hide due periods behind a
// later one.
constexpr std::string_view kSelectEntries =
    "SELECT * FROM fixed_asset_depreciation_entries WHERE asset_id = ? ORDER BY period";
// The status filter and the order apply before LIMIT. With periods 1 to 3 posted and a limit of 2,
// this gives periods 4 and 5. Marking those posted takes them out of the next select.
constexpr std::string_view kSelectScheduled =
    "SELECT * FROM fixed_asset_depreciation_entries WHERE asset_id = ? AND status = 'scheduled' "
    "ORDER BY period LIMIT ?";

using storage::decimal_of;

// The disposal columns; read only when disposal_date is set, and then the
// three amounts must be there (a NULL one reads as the empty text and fails).
Result<std::optional<AssetDisposal>, SqliteAccessError> disposal_columns(const Statement& row) {
  KR_ASSIGN(std::optional<std::string> date_text, storage::optional_text_column(row, "disposal_date"));
  // A NULL date means the asset has no disposal, whatever the other disposal columns hold; they
  // are not looked at.
  if (!date_text) return std::optional<AssetDisposal>();
  AssetDisposal d;
  KR_ASSIGN(d.disposal_date, storage::parse_date_field(*date_text, kAssetRecord, "disposal_date"));
  // Pairs each column name with the field it fills, so that the name in a parse failure belongs to
  // the amount being read. The pointers refer to the local d and are used only inside this loop.
  for (auto [column, slot] : {std::pair<std::string_view, Decimal*>{"disposal_proceeds", &d.proceeds},
                              {"disposal_book_value", &d.book_value_at_disposal},
                              {"disposal_gain_loss", &d.gain_loss}}) {
    KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
    KR_ASSIGN(*slot, storage::parse_decimal_sql(text.value_or(std::string()), kAssetRecord, column));
  }
  // Unlike the amounts, the notes may be missing on a disposed asset.
  KR_ASSIGN(d.notes, storage::optional_text_column(row, "disposal_notes"));
  return std::optional<AssetDisposal>(std::move(d));
}

}  // namespace

// The reading order decides which failure is reported when several columns are bad: the disposal
// columns come first, then the in-service date, then the id and the rest. Moving a read changes
// the reported column for such rows.
Result<FixedAsset, SqliteAccessError> row_to_fixed_asset(const Statement& row) {
  const std::string_view e = kAssetRecord;
  FixedAsset a;
  KR_ASSIGN(a.disposal, disposal_columns(row));
  KR_ASSIGN(a.in_service_date, storage::opt_date_of(row, kAssetRecord, "in_service_date", storage::Absence::kNullOnly));
  KR_ASSIGN(std::string id_text, storage::text_column(row, "id"));
  KR_ASSIGN(a.id, storage::parse_uuid_sql(id_text, e, "id"));
  KR_ASSIGN(a.asset_number, storage::text_column(row, "asset_number"));
  KR_ASSIGN(a.name, storage::text_column(row, "name"));
  KR_ASSIGN(a.description, storage::optional_text_column(row, "description"));
  KR_ASSIGN(a.category, storage::enum_of(row, e, "category", kFixedAssetCategoryTypePath, parse_fixed_asset_category));
  KR_ASSIGN(a.acquisition_date, storage::date_of(row, kAssetRecord, "acquisition_date"));
  KR_ASSIGN(a.acquisition_cost, decimal_of(row, e, "acquisition_cost"));
  KR_ASSIGN(a.salvage_value, decimal_of(row, e, "salvage_value"));
  KR_ASSIGN(a.useful_life_months, storage::u32_column(row, "useful_life_months"));
  KR_ASSIGN(std::string method_text, storage::text_column(row, "depreciation_method"));
  // The method is stored as JSON text and its parser reports its own error type, so the failure is
  // wrapped by hand into a row-parse failure that carries the raw text and the column name.
  auto method = parse_depreciation_method_json(method_text);
  if (!method.ok())
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(method_text, e, "depreciation_method", method.error())));
  a.depreciation_method = method.value();
  KR_ASSIGN(a.status,
            storage::enum_of(row, e, "status", kFixedAssetStatusTypePath, parse_fixed_asset_status));
  KR_ASSIGN(a.location_id, storage::opt_uuid_of(row, kAssetRecord, "location_id"));
  KR_ASSIGN(a.asset_account_id, storage::opt_uuid_of(row, kAssetRecord, "asset_account_id"));
  KR_ASSIGN(a.accumulated_depreciation_account_id,
            storage::opt_uuid_of(row, kAssetRecord, "accumulated_depreciation_account_id"));
  KR_ASSIGN(a.depreciation_expense_account_id,
            storage::opt_uuid_of(row, kAssetRecord, "depreciation_expense_account_id"));
  // Read from the asset's own column, not summed from the schedule. Depreciation posting keeps the
  // two in step by overwriting this column with the last posted entry's running total.
  KR_ASSIGN(a.accumulated_depreciation, decimal_of(row, e, "accumulated_depreciation"));
  KR_ASSIGN(std::string currency_text, storage::text_column(row, "currency"));
  KR_ASSIGN(a.currency, storage::parse_currency_code_field(currency_text, e));
  KR_ASSIGN(std::string created_text, storage::text_column(row, "created_at"));
  KR_ASSIGN(a.created_at, storage::parse_datetime_sql(created_text, e, "created_at"));
  KR_ASSIGN(std::string updated_text, storage::text_column(row, "updated_at"));
  KR_ASSIGN(a.updated_at, storage::parse_datetime_sql(updated_text, e, "updated_at"));
  return a;
}

// The accumulated value is the running total up to and including this period, as stored. Posting
// copies it to the asset instead of adding amounts up again, so it must be read exactly.
Result<DepreciationEntry, SqliteAccessError> row_to_depreciation_entry(const Statement& row) {
  const std::string_view e = kEntryRecord;
  DepreciationEntry d;
  KR_ASSIGN(d.period, storage::u32_column(row, "period"));
  KR_ASSIGN(d.amount, decimal_of(row, e, "amount"));
  KR_ASSIGN(d.accumulated, decimal_of(row, e, "accumulated"));
  KR_ASSIGN(d.book_value, decimal_of(row, e, "book_value"));
  KR_ASSIGN(d.status,
            storage::enum_of(row, e, "status", kDepreciationEntryStatusTypePath, parse_depreciation_entry_status));
  return d;
}

// Write units call this twice: before the change, to check the status, and after it, to return the
// row as stored. SQLite numbers parameters from 1, hence the first bind index.
Result<FixedAsset, SqliteAccessError> load_fixed_asset(storage::Connection& connection, const std::string& id_text) {
  KR_ASSIGN(Statement s, connection.prepare_cached(kSelectAsset));
  s.bind_text(1, id_text);
  return storage::single_row<FixedAsset>(s, row_to_fixed_asset);
}

Result<std::vector<DepreciationEntry>, SqliteAccessError> load_depreciation_entries(storage::Connection& connection,
                                                                                    const std::string& id_text) {
  return storage::select_rows<DepreciationEntry>(connection, kSelectEntries, {id_text}, row_to_depreciation_entry);
}

Result<std::vector<DepreciationEntry>, SqliteAccessError> select_scheduled_entries(storage::Connection& connection,
                                                                                   const std::string& id_text,
                                                                                   std::uint32_t limit) {
  // The limit is widened to 64 bits because SQLite treats a negative LIMIT as no limit. The
  // largest 32-bit value, 4294967295, stays positive this way.
  return storage::select_rows<DepreciationEntry>(connection, kSelectScheduled,
                                                 {id_text, std::int64_t{limit}}, row_to_depreciation_entry);
}

// For checked decimal arithmetic, whose failure is only a text: it becomes an internal error,
// since there is no kind to preserve.
Result<Decimal, SqliteAccessError> exact_in_unit(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(SqliteAccessError::boxed(CommerceError::internal(std::move(value).error())));
  return std::move(value).value();
}

// For operations that already fail with a CommerceError, such as the asset's book value: the error
// keeps its own kind instead of being turned into an internal one.
Result<Decimal, SqliteAccessError> in_unit(Result<Decimal, CommerceError> value) {
  if (!value.ok()) return Err(SqliteAccessError::boxed(std::move(value).error()));
  return std::move(value).value();
}

}  // namespace kestrune::fixed_assets
