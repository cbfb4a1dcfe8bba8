// The fixed-asset area's Python-facing records and the method entry points
// that classes.cpp lists. Every record holds its fields already in the form
// Python reads them (texts for identifiers, dates, decimals and enumerations),
// converted once while the call still held the shared mutex: the objects are
// snapshots that never reach back into storage.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// convert_asset fills this struct by position, so the member order is part of the contract. The
// first four members are all strings, and swapping two of them here would still compile while
// Python read the wrong amounts.
struct AssetDisposalPy {
  std::string disposal_date;
  std::string proceeds;
  std::string book_value_at_disposal;
  // Proceeds minus book value at disposal, as text: proceeds of 300.00 against a book value of
  // 450.00 give a loss of 150.00, which is negative.
  std::string gain_loss;
  std::optional<std::string> notes;
};

// The member names double as Python attribute names, because the field table in classes.cpp turns
// each one into a string. Renaming a member here therefore changes what Python callers see.
struct FixedAssetPy {
  std::string id;
  std::string asset_number;
  std::string name;
  std::optional<std::string> description;
  std::string category;
  std::string acquisition_date;
  std::string acquisition_cost;
  std::string salvage_value;
  std::uint32_t useful_life_months = 0;
  std::string depreciation_method;
  // Filled only when the method is declining balance; convert_asset leaves it empty for the other
  // methods.
  std::optional<std::string> declining_balance_rate;
  std::string status;
  std::optional<std::string> in_service_date;
  std::optional<std::string> location_id;
  std::optional<std::string> asset_account_id;
  std::optional<std::string> accumulated_depreciation_account_id;
  std::optional<std::string> depreciation_expense_account_id;
  std::string accumulated_depreciation;
  // Not a stored copy: the model works it out when the record is converted, and a failure there
  // fails the whole call.
  std::string book_value;
  std::string currency;
  std::optional<AssetDisposalPy> disposal;
  std::string created_at;
  std::string updated_at;
};

// Also built by position, in convert_schedule, so new members must be added there in the same
// order.
struct DepreciationEntryPy {
  std::uint32_t period = 0;
  std::string amount;
  std::string accumulated;
  std::string book_value;
  std::string status;
};

struct DepreciationSchedulePy {
  std::string asset_id;
  std::string method;
  std::optional<std::string> declining_balance_rate;
  std::vector<DepreciationEntryPy> entries;
  std::string total_depreciation;
};

// The signature is CPython's fast call with keywords: args holds nargs positional values, followed
// by the values of the keywords named in kwnames. The macro ends without a semicolon, which each
// declaration supplies.
#define KPY_FIXED_ASSETS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_FIXED_ASSETS_METHOD(fixed_assets_create);
// A row gives name, type and, when the argument may be left out, its default. Rows with two parts
// are required and stand before the optional ones. The same array serves the method table in
// classes.cpp and the argument reading in fixed_assets_api.cpp, so both follow a change made here.
inline constexpr Param kFixedAssetsCreateParams[] = {
    {"name", "str"},
    {"category", "str @FixedAssetCategory"},
    {"acquisition_date", "str"},
    {"acquisition_cost", "str"},
    {"salvage_value", "str"},
    {"useful_life_months", "int"},
    {"depreciation_method", "str @!DepreciationMethod"},
    {"asset_number", "str | None", "None"},
    {"description", "str | None", "None"},
    {"declining_balance_rate", "str | None", "None"},
    {"in_service_date", "str | None", "None"},
    {"location_id", "str | None", "None"},
    {"asset_account_id", "str | None", "None"},
    {"accumulated_depreciation_account_id", "str | None", "None"},
    {"depreciation_expense_account_id", "str | None", "None"},
    {"currency", "str | None", "None"},
};
KPY_FIXED_ASSETS_METHOD(fixed_assets_get);
inline constexpr Param kFixedAssetsGetParams[] = {{"id", "str"}};
KPY_FIXED_ASSETS_METHOD(fixed_assets_list);
// Every row has a default, so list() without arguments is a valid call.
inline constexpr Param kFixedAssetsListParams[] = {
    {"category", "str | None @FixedAssetCategory", "None"},
    {"status", "str | None @FixedAssetStatus", "None"},
    {"location_id", "str | None", "None"},
    {"acquired_from", "str | None", "None"},
    {"acquired_to", "str | None", "None"},
    {"search", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_FIXED_ASSETS_METHOD(fixed_assets_update);
// Only id is required. The None defaults mean "leave as it is", so None cannot be used to clear a
// field.
inline constexpr Param kFixedAssetsUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"description", "str | None", "None"},
    {"category", "str | None @FixedAssetCategory", "None"},
    {"salvage_value", "str | None", "None"},
    {"useful_life_months", "int | None", "None"},
    {"in_service_date", "str | None", "None"},
    {"location_id", "str | None", "None"},
    {"asset_account_id", "str | None", "None"},
    {"accumulated_depreciation_account_id", "str | None", "None"},
    {"depreciation_expense_account_id", "str | None", "None"},
};
KPY_FIXED_ASSETS_METHOD(fixed_assets_place_in_service);
// Unlike the disposal and write-off dates, this date has no default.
inline constexpr Param kFixedAssetsPlaceInServiceParams[] = {{"id", "str"}, {"date", "str"}};
KPY_FIXED_ASSETS_METHOD(fixed_assets_dispose);
inline constexpr Param kFixedAssetsDisposeParams[] = {
    {"id", "str"},
    {"proceeds", "str"},
    {"date", "str | None", "None"},
    {"notes", "str | None", "None"},
};
KPY_FIXED_ASSETS_METHOD(fixed_assets_write_off);
inline constexpr Param kFixedAssetsWriteOffParams[] = {
    {"id", "str"},
    {"date", "str | None", "None"},
    {"notes", "str | None", "None"},
};
KPY_FIXED_ASSETS_METHOD(fixed_assets_generate_schedule);
inline constexpr Param kFixedAssetsGenerateScheduleParams[] = {{"id", "str"}};
KPY_FIXED_ASSETS_METHOD(fixed_assets_get_schedule);
inline constexpr Param kFixedAssetsGetScheduleParams[] = {{"id", "str"}};
KPY_FIXED_ASSETS_METHOD(fixed_assets_post_depreciation);
inline constexpr Param kFixedAssetsPostDepreciationParams[] = {{"id", "str"}, {"periods", "int"}};

}  // namespace kestrune::py
