// Row mapping of fixed assets and their schedule entries, and the reads on a
// held connection that the repository operations share.
#include "engine/domains/fixed_assets/rows.hpp"

#include <limits>

#include "engine/storage/named_columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::fixed_assets {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kAssetRecord = "fixed_asset";
constexpr std::string_view kEntryRecord = "depreciation_entry";

constexpr std::string_view kSelectAsset = "SELECT * FROM fixed_assets WHERE id = ?";
constexpr std::string_view kSelectEntries =
    "SELECT * FROM fixed_asset_depreciation_entries WHERE asset_id = ? ORDER BY period";
constexpr std::string_view kSelectScheduled =
    "SELECT * FROM fixed_asset_depreciation_entries WHERE asset_id = ? AND status = 'scheduled' "
    "ORDER BY period LIMIT ?";

SqliteAccessError enum_failure(std::string_view type_path, std::string_view record, std::string_view column,
                               std::string_view value, std::string_view reason) {
  std::string m = "Invalid ";
  m.append(type_path).append(" for ").append(record).append(".").append(column);
  m.append(": '").append(value).append("' - ").append(reason);
  return storage::row_parse_failure(std::move(m));
}

template <typename E>
Result<E, SqliteAccessError> enum_column(const Statement& row, std::string_view record, std::string_view column,
                                         std::string_view type_path,
                                         Result<E, std::string> (*parse)(std::string_view)) {
  KR_ASSIGN(std::string text, storage::text_column(row, column));
  auto parsed = parse(text);
  if (!parsed.ok()) return Err(enum_failure(type_path, record, column, text, parsed.error()));
  return parsed.value();
}

Result<Date, SqliteAccessError> date_column(const Statement& row, std::string_view column) {
  KR_ASSIGN(std::string text, storage::text_column(row, column));
  return storage::parse_date_field(text, kAssetRecord, column);
}

Result<std::optional<Date>, SqliteAccessError> optional_date_column(const Statement& row,
                                                                    std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
  if (!text) return std::optional<Date>();
  KR_ASSIGN(Date d, storage::parse_date_field(*text, kAssetRecord, column));
  return std::optional<Date>(d);
}

using storage::decimal_of;

Result<std::optional<Uuid>, SqliteAccessError> optional_uuid_column(const Statement& row,
                                                                    std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
  return storage::parse_optional_uuid_sql(text, kAssetRecord, column);
}

// An INTEGER column held as unsigned 32 bits; a stored value outside that
// range fails the row instead of wrapping around.
Result<std::uint32_t, SqliteAccessError> u32_column(const Statement& row, std::string_view column) {
  KR_ASSIGN(int index, row.column_index(column));
  KR_ASSIGN(std::int64_t value, row.get_i64(index));
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
    return Err(SqliteAccessError::integer_out_of_range(index, value));
  return static_cast<std::uint32_t>(value);
}

// The disposal columns; read only when disposal_date is set, and then the
// three amounts must be there (a NULL one reads as the empty text and fails).
Result<std::optional<AssetDisposal>, SqliteAccessError> disposal_columns(const Statement& row) {
  KR_ASSIGN(std::optional<std::string> date_text, storage::optional_text_column(row, "disposal_date"));
  if (!date_text) return std::optional<AssetDisposal>();
  AssetDisposal d;
  KR_ASSIGN(d.disposal_date, storage::parse_date_field(*date_text, kAssetRecord, "disposal_date"));
  for (auto [column, slot] : {std::pair<std::string_view, Decimal*>{"disposal_proceeds", &d.proceeds},
                              {"disposal_book_value", &d.book_value_at_disposal},
                              {"disposal_gain_loss", &d.gain_loss}}) {
    KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
    KR_ASSIGN(*slot, storage::parse_decimal_sql(text.value_or(std::string()), kAssetRecord, column));
  }
  KR_ASSIGN(d.notes, storage::optional_text_column(row, "disposal_notes"));
  return std::optional<AssetDisposal>(std::move(d));
}

}  // namespace

Result<FixedAsset, SqliteAccessError> row_to_fixed_asset(const Statement& row) {
  const std::string_view e = kAssetRecord;
  FixedAsset a;
  KR_ASSIGN(a.disposal, disposal_columns(row));
  KR_ASSIGN(a.in_service_date, optional_date_column(row, "in_service_date"));
  KR_ASSIGN(std::string id_text, storage::text_column(row, "id"));
  KR_ASSIGN(a.id, storage::parse_uuid_sql(id_text, e, "id"));
  KR_ASSIGN(a.asset_number, storage::text_column(row, "asset_number"));
  KR_ASSIGN(a.name, storage::text_column(row, "name"));
  KR_ASSIGN(a.description, storage::optional_text_column(row, "description"));
  KR_ASSIGN(a.category, enum_column<FixedAssetCategory>(row, e, "category", kFixedAssetCategoryTypePath,
                                                        parse_fixed_asset_category));
  KR_ASSIGN(a.acquisition_date, date_column(row, "acquisition_date"));
  KR_ASSIGN(a.acquisition_cost, decimal_of(row, e, "acquisition_cost"));
  KR_ASSIGN(a.salvage_value, decimal_of(row, e, "salvage_value"));
  KR_ASSIGN(a.useful_life_months, u32_column(row, "useful_life_months"));
  KR_ASSIGN(std::string method_text, storage::text_column(row, "depreciation_method"));
  auto method = parse_depreciation_method_json(method_text);
  if (!method.ok())
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(method_text, e, "depreciation_method", method.error())));
  a.depreciation_method = method.value();
  KR_ASSIGN(a.status,
            enum_column<FixedAssetStatus>(row, e, "status", kFixedAssetStatusTypePath, parse_fixed_asset_status));
  KR_ASSIGN(a.location_id, optional_uuid_column(row, "location_id"));
  KR_ASSIGN(a.asset_account_id, optional_uuid_column(row, "asset_account_id"));
  KR_ASSIGN(a.accumulated_depreciation_account_id, optional_uuid_column(row, "accumulated_depreciation_account_id"));
  KR_ASSIGN(a.depreciation_expense_account_id, optional_uuid_column(row, "depreciation_expense_account_id"));
  KR_ASSIGN(a.accumulated_depreciation, decimal_of(row, e, "accumulated_depreciation"));
  KR_ASSIGN(std::string currency_text, storage::text_column(row, "currency"));
  KR_ASSIGN(a.currency, storage::parse_currency_code_field(currency_text, e));
  KR_ASSIGN(std::string created_text, storage::text_column(row, "created_at"));
  KR_ASSIGN(a.created_at, storage::parse_datetime_sql(created_text, e, "created_at"));
  KR_ASSIGN(std::string updated_text, storage::text_column(row, "updated_at"));
  KR_ASSIGN(a.updated_at, storage::parse_datetime_sql(updated_text, e, "updated_at"));
  return a;
}

Result<DepreciationEntry, SqliteAccessError> row_to_depreciation_entry(const Statement& row) {
  const std::string_view e = kEntryRecord;
  DepreciationEntry d;
  KR_ASSIGN(d.period, u32_column(row, "period"));
  KR_ASSIGN(d.amount, decimal_of(row, e, "amount"));
  KR_ASSIGN(d.accumulated, decimal_of(row, e, "accumulated"));
  KR_ASSIGN(d.book_value, decimal_of(row, e, "book_value"));
  KR_ASSIGN(d.status, enum_column<DepreciationEntryStatus>(row, e, "status", kDepreciationEntryStatusTypePath,
                                                           parse_depreciation_entry_status));
  return d;
}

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
  return storage::select_rows<DepreciationEntry>(connection, kSelectScheduled,
                                                 {id_text, std::int64_t{limit}}, row_to_depreciation_entry);
}

Result<Decimal, SqliteAccessError> exact_in_unit(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(SqliteAccessError::boxed(CommerceError::internal(std::move(value).error())));
  return std::move(value).value();
}

Result<Decimal, SqliteAccessError> in_unit(Result<Decimal, CommerceError> value) {
  if (!value.ok()) return Err(SqliteAccessError::boxed(std::move(value).error()));
  return std::move(value).value();
}

}  // namespace kestrune::fixed_assets
