// Fixed assets: long-lived assets (buildings, machines, licences) recorded
// from acquisition through depreciation to disposal. An asset starts as a
// draft (or in service when created with an in-service date), depreciates
// while in service, becomes fully depreciated when posting reaches its
// depreciable amount, and ends disposed (sold) or written off (retired for
// nothing); both final states carry an AssetDisposal.
//
// Amounts are exact decimals kept with the scale they were computed with;
// nothing here rounds to a currency's minor unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::fixed_assets {

enum class FixedAssetCategory : std::uint8_t {
  Land,
  Building,
  Machinery,
  Equipment,
  Vehicle,
  FurnitureAndFixtures,
  ComputerHardware,
  Software,
  LeaseholdImprovement,
  Other,
};
enum class FixedAssetStatus : std::uint8_t { Draft, InService, FullyDepreciated, Disposed, WrittenOff };
enum class DepreciationEntryStatus : std::uint8_t { Scheduled, Posted };
enum class DepreciationMethodKind : std::uint8_t { StraightLine, DecliningBalance, UnitsOfProduction };

inline constexpr std::size_t kFixedAssetCategoryCount = 10;
inline constexpr std::size_t kFixedAssetStatusCount = 5;
inline constexpr std::size_t kDepreciationEntryStatusCount = 2;

// Type paths named by the row-parse messages of the enumeration columns.
inline constexpr std::string_view kFixedAssetCategoryTypePath =
    "kestrune_core::models::fixed_asset::FixedAssetCategory";
inline constexpr std::string_view kFixedAssetStatusTypePath =
    "kestrune_core::models::fixed_asset::FixedAssetStatus";
inline constexpr std::string_view kDepreciationEntryStatusTypePath =
    "kestrune_core::models::fixed_asset::DepreciationEntryStatus";

// The longest useful life accepted (100 years). A schedule has one row per
// month of useful life, so an unbounded life would let one call write
// billions of rows.
inline constexpr std::uint32_t kMaxUsefulLifeMonths = 1200;

// String forms: "land" ... "other"; "draft", "in_service", "fully_depreciated",
// "disposed", "written_off"; "scheduled", "posted"; "straight_line",
// "declining_balance", "units_of_production".
std::string_view fixed_asset_category_text(FixedAssetCategory category);
std::string_view fixed_asset_status_text(FixedAssetStatus status);
std::string_view depreciation_entry_status_text(DepreciationEntryStatus status);
std::string_view depreciation_method_kind_text(DepreciationMethodKind kind);

// The whole text compared with each string form ignoring ASCII case, no
// trimming; the failure reason is "Matching variant not found".
Result<FixedAssetCategory, std::string> parse_fixed_asset_category(std::string_view text);
Result<FixedAssetStatus, std::string> parse_fixed_asset_status(std::string_view text);
Result<DepreciationEntryStatus, std::string> parse_depreciation_entry_status(std::string_view text);

// How an asset's cost is spread over its life. Only declining balance
// carries a value: the share of the current book value taken each month.
struct DepreciationMethod {
  DepreciationMethodKind kind = DepreciationMethodKind::StraightLine;
  Decimal rate;  // declining balance only; zero otherwise

  static DepreciationMethod straight_line() { return {DepreciationMethodKind::StraightLine, Decimal()}; }
  static DepreciationMethod declining_balance(Decimal rate) {
    return {DepreciationMethodKind::DecliningBalance, rate};
  }
  static DepreciationMethod units_of_production() {
    return {DepreciationMethodKind::UnitsOfProduction, Decimal()};
  }
  // Same variant and, for declining balance, the same rate digit for digit.
  bool operator==(const DepreciationMethod& o) const {
    return kind == o.kind && (kind != DepreciationMethodKind::DecliningBalance || rate.identical(o.rate));
  }
};

// The method-tagged JSON text the column holds: one compact object whose
// first member "method" names the variant, then the variant's fields
// ({"method":"declining_balance","rate":"0.20"}, the rate a string with all
// its stored digits).
std::string depreciation_method_json(const DepreciationMethod& method);
// Reads a method-tagged JSON text: an object with "method" anywhere among
// its members (other members are ignored, except "rate" for declining
// balance), or an array [name, fields...]. The error is the reader's
// description with its position (" at line L column C").
Result<DepreciationMethod, std::string> parse_depreciation_method_json(std::string_view text);

struct AssetDisposal {
  Date disposal_date;
  Decimal proceeds;
  Decimal book_value_at_disposal;
  Decimal gain_loss;  // proceeds minus book value: positive is a gain
  std::optional<std::string> notes;
  bool operator==(const AssetDisposal&) const = default;
};

struct FixedAsset {
  Uuid id;
  std::string asset_number;
  std::string name;
  std::optional<std::string> description;
  FixedAssetCategory category = FixedAssetCategory::Other;
  Date acquisition_date;
  Decimal acquisition_cost;
  Decimal salvage_value;
  std::uint32_t useful_life_months = 0;
  DepreciationMethod depreciation_method;
  FixedAssetStatus status = FixedAssetStatus::Draft;
  std::optional<Date> in_service_date;
  std::optional<Uuid> location_id;
  std::optional<Uuid> asset_account_id;
  std::optional<Uuid> accumulated_depreciation_account_id;
  std::optional<Uuid> depreciation_expense_account_id;
  Decimal accumulated_depreciation;
  CurrencyCode currency;
  std::optional<AssetDisposal> disposal;
  Instant created_at;
  Instant updated_at;

  // acquisition_cost - salvage_value, exact: what depreciation may take.
  Result<Decimal, CommerceError> depreciable_amount() const;
  // acquisition_cost - accumulated_depreciation, exact.
  Result<Decimal, CommerceError> book_value() const;

  bool operator==(const FixedAsset&) const = default;
};

// One month of a schedule. The asset id is held by the schedule.
struct DepreciationEntry {
  std::uint32_t period = 0;  // 1-based month of the useful life
  Decimal amount;
  Decimal accumulated;  // depreciation up to and including this period
  Decimal book_value;   // acquisition cost minus `accumulated`
  DepreciationEntryStatus status = DepreciationEntryStatus::Scheduled;
  bool operator==(const DepreciationEntry&) const = default;
};

// A number of schedule entries and the exact sum of their amounts: what is
// due by a date, or what one posting booked.
struct DueDepreciation {
  std::uint32_t count = 0;
  Decimal amount;
};

struct DepreciationSchedule {
  Uuid asset_id;
  DepreciationMethod method;
  std::vector<DepreciationEntry> entries;  // ascending period
  // Generation: the depreciable base. Reading: the sum of the stored amounts.
  Decimal total_depreciation;
  bool operator==(const DepreciationSchedule&) const = default;
};

struct CreateFixedAsset {
  std::string name;
  FixedAssetCategory category = FixedAssetCategory::Other;
  Date acquisition_date;
  Decimal acquisition_cost;
  Decimal salvage_value;
  std::uint32_t useful_life_months = 0;
  DepreciationMethod depreciation_method;
  std::optional<std::string> asset_number;  // absent: generated
  std::optional<std::string> description;
  std::optional<Date> in_service_date;  // given: the asset starts in service
  std::optional<Uuid> location_id;
  std::optional<Uuid> asset_account_id;
  std::optional<Uuid> accumulated_depreciation_account_id;
  std::optional<Uuid> depreciation_expense_account_id;
  std::optional<CurrencyCode> currency;  // absent: USD
};

// Absent fields keep their stored values; nothing can be cleared to NULL.
struct UpdateFixedAsset {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<FixedAssetCategory> category;
  std::optional<Decimal> salvage_value;
  std::optional<std::uint32_t> useful_life_months;
  std::optional<Date> in_service_date;
  std::optional<Uuid> location_id;
  std::optional<Uuid> asset_account_id;
  std::optional<Uuid> accumulated_depreciation_account_id;
  std::optional<Uuid> depreciation_expense_account_id;
};

// Keyset position of a list page: the created_at and id texts of the last
// row seen.
struct FixedAssetCursor {
  std::string created_at;
  std::string id;
};

struct FixedAssetFilter {
  std::optional<FixedAssetCategory> category;
  std::optional<FixedAssetStatus> status;
  std::optional<Uuid> location_id;
  std::optional<Date> acquired_from;  // acquisition_date on or after
  std::optional<Date> acquired_to;    // acquisition_date on or before
  std::optional<std::string> search;  // name or asset number contains
  std::optional<FixedAssetCursor> cursor;
  std::optional<std::uint32_t> limit;   // 500 when absent, at most 1000
  std::optional<std::uint32_t> offset;  // ignored with a cursor
};

// The checks a new asset must pass, before any database work; the first
// failing one as InvalidInput: name blank, cost not positive, salvage
// negative, salvage above cost, life 0 or above kMaxUsefulLifeMonths, a
// declining-balance rate outside (0, 1).
Status<CommerceError> validate_new_fixed_asset(const CreateFixedAsset& input);
// The checks of an update: name given but blank, salvage given and negative,
// life given and 0 or above kMaxUsefulLifeMonths. Salvage is not compared
// with the cost here.
Status<CommerceError> validate_fixed_asset_update(const UpdateFixedAsset& changes);

// "FA-" + the UTC time as "%Y%m%d%H%M%S%3f" + "-" + the first 8 hex digits of
// a fresh random UUID: 29 characters.
inline constexpr std::size_t kAssetNumberLength = 29;
std::string generate_asset_number(const Instant& now);

// Whether `from` may move to `to` by placing in service, disposal or
// write-off: draft to in_service; in_service or fully_depreciated to
// disposed or written_off. Posting makes the move to fully_depreciated.
bool lifecycle_move_allowed(FixedAssetStatus from, FixedAssetStatus to);

}  // namespace kestrune::fixed_assets
