// SQLite fixed assets: create, get, list and update.
#include <string>

#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/fixed_assets/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::fixed_assets {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// Twenty columns take nineteen bound values, because accumulated_depreciation starts as the
// literal '0'. The parameter list in create must keep this order and skip that column.
constexpr std::string_view kInsertAsset =
    "INSERT INTO fixed_assets (id, asset_number, name, description, category, acquisition_date, "
    "acquisition_cost, salvage_value, useful_life_months, depreciation_method, status, in_service_date, "
    "location_id, asset_account_id, accumulated_depreciation_account_id, depreciation_expense_account_id, "
    "accumulated_depreciation, currency, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', ?, ?, ?)";
// The asset number, acquisition date and cost, depreciation method, status, currency and
// accumulated depreciation are not in the SET list, so update never changes them.
constexpr std::string_view kUpdateAsset =
    "UPDATE fixed_assets SET name = ?, description = ?, category = ?, salvage_value = ?, "
    "useful_life_months = ?, in_service_date = ?, location_id = ?, asset_account_id = ?, "
    "accumulated_depreciation_account_id = ?, depreciation_expense_account_id = ?, updated_at = ? WHERE id = ?";
// The constant condition gives the statement a WHERE clause even when no filter is set, so each
// filter is added in the same way.
constexpr std::string_view kListBase = "SELECT * FROM fixed_assets WHERE 1=1";
constexpr std::string_view kFinalStatusMessage = "disposed or written-off assets cannot be updated";

// The code is parsed once, on the first call, and the same object is returned by reference
// afterwards.
const CurrencyCode& default_currency() {
  static const CurrencyCode usd = CurrencyCode::parse("USD").value();
  return usd;
}

SqlParam text(std::string_view value) { return SqlParam(std::string(value)); }
// An absent date is bound as SQL NULL, not as an empty text.
SqlParam optional_date(const std::optional<Date>& value) {
  if (value) return SqlParam(value->to_string());
  return SqlParam(nullptr);
}

bool is_final(FixedAssetStatus status) {
  return status == FixedAssetStatus::Disposed || status == FixedAssetStatus::WrittenOff;
}

}  // namespace

// The input is validated before an id is drawn or a connection taken. The new row is then read
// back in the same write unit, so the result has passed through the same row reader as any later
// get.
Result<FixedAsset, CommerceError> SqliteFixedAssetRepository::create(CreateFixedAsset input) const {
  KR_TRY(validate_new_fixed_asset(input));
  const std::string id = Uuid::new_v4().to_string();
  // One instant serves the generated asset number and both timestamps, so a new row has equal
  // created_at and updated_at.
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const std::string number = input.asset_number ? *input.asset_number : generate_asset_number(now);
  const CurrencyCode currency = input.currency.value_or(default_currency());
  // The caller does not choose the status: an in-service date makes the asset InService, and
  // without one it starts as Draft.
  const FixedAssetStatus status = input.in_service_date ? FixedAssetStatus::InService : FixedAssetStatus::Draft;
  // Values are bound by position, so this order must follow the placeholders of kInsertAsset. The
  // list is built outside the lambda, so a repeated attempt would insert the same id, number and
  // timestamps.
  const SqlParams params = {
      id,
      number,
      input.name,
      storage::optional_text_param(input.description),
      text(fixed_asset_category_text(input.category)),
      input.acquisition_date.to_string(),
      input.acquisition_cost.to_string(),
      input.salvage_value.to_string(),
      std::int64_t{input.useful_life_months},
      depreciation_method_json(input.depreciation_method),
      text(fixed_asset_status_text(status)),
      optional_date(input.in_service_date),
      storage::optional_uuid_param(input.location_id),
      storage::optional_uuid_param(input.asset_account_id),
      storage::optional_uuid_param(input.accumulated_depreciation_account_id),
      storage::optional_uuid_param(input.depreciation_expense_account_id),
      currency.to_string(),
      now_text,
      now_text,
  };
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<FixedAsset, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsertAsset, params));
    return load_fixed_asset(c, id);
  });
}

Result<std::optional<FixedAsset>, CommerceError> SqliteFixedAssetRepository::get(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto asset = load_fixed_asset(connection.get(), id.to_string());
  if (asset.ok()) return std::optional<FixedAsset>(std::move(asset).value());
  // A missing row is an ordinary answer here and becomes none; other failures, such as a column
  // that cannot be read, are reported as errors.
  if (asset.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<FixedAsset>();
  return Err(storage::map_sqlite_error(std::move(asset).error()));
}

Result<std::vector<FixedAsset>, CommerceError> SqliteFixedAssetRepository::list(FixedAssetFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q{std::string(kListBase)};
  if (filter.category) q.equal("category", text(fixed_asset_category_text(*filter.category)));
  if (filter.status) q.equal("status", text(fixed_asset_status_text(*filter.status)));
  if (filter.location_id) q.equal("location_id", filter.location_id->to_string());
  if (filter.acquired_from) q.at_least("acquisition_date", filter.acquired_from->to_string());
  if (filter.acquired_to) q.at_most("acquisition_date", filter.acquired_to->to_string());
  if (filter.search) {
    // Escaping makes the wildcards in the search text literal, so a search for 10% finds names
    // holding "10%" and not every name holding "10". The outer percent signs make it a substring
    // match.
    const std::string pattern = "%" + storage::escape_like_pattern(*filter.search) + "%";
    // The brackets keep the OR apart from the other filters; without them a match on asset_number
    // would bypass the category, status and date conditions. The pattern is given twice, once for
    // each placeholder.
    q.where("(name LIKE ? ESCAPE '\\' OR asset_number LIKE ? ESCAPE '\\')", {pattern, pattern});
  }
  if (filter.cursor) {
    // Continues after the last row of the previous page: older rows, or rows of the same
    // created_at with a smaller id. With a cursor at time T and id "m", a row at T with id "k" is
    // listed and one with id "p" is not.
    q.where("(created_at < ? OR (created_at = ? AND id < ?))",
            {filter.cursor->created_at, filter.cursor->created_at, filter.cursor->id});
  }
  // The id breaks ties between equal timestamps. This order must agree with the cursor condition,
  // or pages would repeat or skip rows.
  q.append(" ORDER BY created_at DESC, id DESC");
  // A cursor already marks where the page starts, so the offset is dropped when one is given;
  // applying both would skip rows beyond the cursor.
  q.page(filter.limit, filter.cursor ? std::nullopt : filter.offset);
  return storage::query_rows<FixedAsset>(pool_, q.sql(), q.params(), row_to_fixed_asset);
}

Result<FixedAsset, CommerceError> SqliteFixedAssetRepository::update(const Uuid& id, UpdateFixedAsset changes) const {
  KR_TRY(validate_fixed_asset_update(changes));
  const std::string id_text = id.to_string();
  const std::string now_text = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<FixedAsset, SqliteAccessError> {
    // The row is read inside the write unit, so the status check and the merge below work on the
    // same state that the UPDATE overwrites.
    KR_ASSIGN(FixedAsset a, load_fixed_asset(c, id_text));
    if (is_final(a.status))
      return Err(SqliteAccessError::boxed(CommerceError::conflict(std::string(kFinalStatusMessage))));
    // An absent change keeps the loaded value. For the optional fields the assignment runs only
    // when a value is given, so a stored value can be replaced but not set back to none.
    if (changes.name) a.name = *changes.name;
    if (changes.description) a.description = changes.description;
    if (changes.category) a.category = *changes.category;
    if (changes.salvage_value) a.salvage_value = *changes.salvage_value;
    if (changes.useful_life_months) a.useful_life_months = *changes.useful_life_months;
    // Setting the date does not move the status: unlike create, a Draft asset stays Draft here.
    if (changes.in_service_date) a.in_service_date = changes.in_service_date;
    if (changes.location_id) a.location_id = changes.location_id;
    if (changes.asset_account_id) a.asset_account_id = changes.asset_account_id;
    if (changes.accumulated_depreciation_account_id)
      a.accumulated_depreciation_account_id = changes.accumulated_depreciation_account_id;
    if (changes.depreciation_expense_account_id)
      a.depreciation_expense_account_id = changes.depreciation_expense_account_id;
    // All editable columns are written, changed or not, in the order of kUpdateAsset, with the id
    // last for its WHERE clause.
    const SqlParams params = {
        a.name,
        storage::optional_text_param(a.description),
        text(fixed_asset_category_text(a.category)),
        a.salvage_value.to_string(),
        std::int64_t{a.useful_life_months},
        optional_date(a.in_service_date),
        storage::optional_uuid_param(a.location_id),
        storage::optional_uuid_param(a.asset_account_id),
        storage::optional_uuid_param(a.accumulated_depreciation_account_id),
        storage::optional_uuid_param(a.depreciation_expense_account_id),
        now_text,
        id_text,
    };
    KR_TRY(storage::run_statement(c, kUpdateAsset, params));
    return load_fixed_asset(c, id_text);
  });
}

}  // namespace kestrune::fixed_assets
