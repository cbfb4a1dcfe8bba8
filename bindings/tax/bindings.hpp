// The tax area's Python-facing records (every field already in the form
// Python reads), the conversions from the engine's records, and the method
// entry points that classes.cpp lists in the TaxApi table.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/tax/model.hpp"
#include "engine/domains/tax/regional_tables.hpp"

namespace kestrune::py {

// The std::optional members may be absent, while the plain strings always hold a text, if only an
// empty one. A new member here stays unseen from Python until tax_jurisdiction_to_py fills it and
// kTaxJurisdictionFields gains a row for it.
struct TaxJurisdictionPy {
  std::string id;
  std::optional<std::string> parent_id;
  std::string name, code, level, country_code;
  std::optional<std::string> state_code, county, city;
  // A jurisdiction without postal codes has an empty vector here; unlike the optional members,
  // this one has no separate absent state.
  std::vector<std::string> postal_codes;
  bool active = true;
  std::string created_at, updated_at;
};

// The two dates are YYYY-MM-DD texts and both days are included: a rate from 2024-01-01 to
// 2024-12-31 still applies on the last day.
struct TaxRatePy {
  std::string id, jurisdiction_id, tax_type, product_category;
  // A fraction, not a percentage: 0.0725 on an amount of 200.00 is 14.50. It is a double, so a
  // decimal such as 0.0725 is held only approximately.
  double rate = 0.0;
  std::string name;
  std::optional<std::string> description;
  bool is_compound = false;
  // Lower values apply first. With 0.05 at priority 0 and a compound 0.10 at priority 1, an amount
  // of 100 bears 5.00 and then 10.50, as the second rate also covers the first tax.
  std::int32_t priority = 0;
  std::string effective_from;
  // Absent means the rate has no end.
  std::optional<std::string> effective_to;
  bool active = true;
  std::string created_at, updated_at;
};

// exemption_type holds the text that exemption_type_name renders, which has its own named set in
// classes.cpp, apart from the set create_exemption takes.
struct TaxExemptionPy {
  std::string id, customer_id, exemption_type;
  std::optional<std::string> certificate_number, issuing_authority;
  // Both lists are empty, not absent, when the exemption names no jurisdiction or category.
  std::vector<std::string> jurisdiction_ids, exempt_categories;
  std::string effective_from;
  std::optional<std::string> expires_at;
  // create_exemption has no parameter for this flag, so a caller cannot set it while creating the
  // exemption.
  bool verified = false;
  std::optional<std::string> notes;
  bool active = true;
  std::string created_at, updated_at;
};

// calculation_method, compound_method and default_product_category hold texts of named sets
// declared in classes.cpp; rounding_mode is exposed as a plain string.
struct TaxSettingsPy {
  std::string id;
  bool enabled = true;
  std::string calculation_method, compound_method;
  bool tax_shipping = true, tax_handling = true, tax_gift_wrap = true;
  std::string default_product_category, rounding_mode;
  std::int32_t decimal_places = 2;
  bool validate_addresses = false;
  std::optional<std::string> tax_provider;
  std::string created_at, updated_at;
};

// The amounts are doubles, so sums made from them in Python can differ from the decimal result in
// the last digits.
struct TaxCalculationResultPy {
  std::string id;
  double total_tax = 0.0, subtotal = 0.0, total = 0.0, shipping_tax = 0.0;
  bool exemptions_applied = false;
  std::string calculated_at;
  bool is_estimate = true;
};

// A row of a built-in table, not of the database, hence no id and no timestamps.
struct UsStateTaxInfoPy {
  std::string state_code, state_name;
  double state_rate = 0.0;
  bool has_local_taxes = false, origin_based = false, tax_shipping = false, tax_clothing = false,
       tax_food = false, tax_digital = false;
};

struct EuVatInfoPy {
  std::string country_code, country_name;
  double standard_rate = 0.0;
  // An absent rate is not a rate of 0.0: absent says the country has no such rate in the table, so
  // a reader must test for it before calculating.
  std::optional<double> reduced_rate, super_reduced_rate, parking_rate;
};

struct CanadianTaxInfoPy {
  std::string province_code, province_name;
  double gst_rate = 0.0;
  std::optional<double> pst_rate, hst_rate, qst_rate;
  // Held as a value of its own; nothing in this struct ties it to the rates above.
  double total_rate = 0.0;
};

// Like the other conversions below, it returns a record by value whose strings are its own, so the
// result does not depend on the engine record staying alive.
TaxJurisdictionPy tax_jurisdiction_to_py(const tax::TaxJurisdiction& j);
TaxRatePy tax_rate_to_py(const tax::TaxRate& r);
TaxExemptionPy tax_exemption_to_py(const tax::TaxExemption& x);
TaxSettingsPy tax_settings_to_py(const tax::TaxSettings& s);
TaxCalculationResultPy tax_calculation_result_to_py(const tax::TaxCalculationResult& r);
UsStateTaxInfoPy us_state_tax_info_to_py(const tax::UsStateTaxInfo& i);
EuVatInfoPy eu_vat_info_to_py(const tax::EuVatInfo& i);
CanadianTaxInfoPy canadian_tax_info_to_py(const tax::CanadianTaxInfo& i);

// ---- TaxApi methods ----
PyObject* tax_create_jurisdiction(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// A row without a third entry is a required parameter; the third entry is the default as text. The
// order of rows is the order of positional arguments, so moving a row changes existing Python
// calls. A name after @ refers to a set of texts in kTaxApiEnums and must be spelled as it is
// there.
inline constexpr Param kTaxCreateJurisdictionParams[] = {
    {"name", "str"},
    {"code", "str"},
    {"country_code", "str"},
    {"parent_id", "str | None", "None"},
    {"level", "str | None @JurisdictionLevel", "None"},
    {"state_code", "str | None", "None"},
    {"county", "str | None", "None"},
    {"city", "str | None", "None"},
    {"postal_codes", "Sequence[str] | None", "None"},
};
PyObject* tax_get_jurisdiction(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxGetJurisdictionParams[] = {{"id", "str"}};
PyObject* tax_get_jurisdiction_by_code(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxGetJurisdictionByCodeParams[] = {{"code", "str"}};
PyObject* tax_list_jurisdictions(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxListJurisdictionsParams[] = {
    {"country_code", "str | None", "None"},
    {"state_code", "str | None", "None"},
    {"level", "str | None @JurisdictionLevel", "None"},
    {"active_only", "bool | None", "None"},
};
PyObject* tax_create_rate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxCreateRateParams[] = {
    {"jurisdiction_id", "str"},
    {"rate", "float"},
    {"name", "str"},
    {"effective_from", "str"},
    {"tax_type", "str | None @TaxType", "None"},
    {"product_category", "str | None @TaxProductCategory", "None"},
    {"description", "str | None", "None"},
    {"is_compound", "bool | None", "None"},
    {"priority", "int | None", "None"},
    {"effective_to", "str | None", "None"},
};
PyObject* tax_get_rate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxGetRateParams[] = {{"id", "str"}};
PyObject* tax_list_rates(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxListRatesParams[] = {
    {"jurisdiction_id", "str | None", "None"},
    {"tax_type", "str | None @TaxType", "None"},
    {"product_category", "str | None @TaxProductCategory", "None"},
    {"active_only", "bool | None", "None"},
};
PyObject* tax_create_exemption(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxCreateExemptionParams[] = {
    {"customer_id", "str"},
    {"exemption_type", "str @TaxExemptionType"},
    {"effective_from", "str"},
    {"certificate_number", "str | None", "None"},
    {"issuing_authority", "str | None", "None"},
    {"jurisdiction_ids", "Sequence[str] | None", "None"},
    {"exempt_categories", "Sequence[str] | None @TaxProductCategory", "None"},
    {"expires_at", "str | None", "None"},
    {"notes", "str | None", "None"},
};
PyObject* tax_get_exemption(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxGetExemptionParams[] = {{"id", "str"}};
PyObject* tax_get_customer_exemptions(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxGetCustomerExemptionsParams[] = {{"customer_id", "str"}};
PyObject* tax_customer_is_exempt(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxCustomerIsExemptParams[] = {{"customer_id", "str"}};
PyObject* tax_get_settings(PyObject* self, PyObject*);
PyObject* tax_set_enabled(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxSetEnabledParams[] = {{"enabled", "bool"}};
PyObject* tax_is_enabled(PyObject* self, PyObject*);
// Listed with KPY_STATIC_METHOD, like the three lookups after it: the answer comes from built-in
// data and needs no state of a TaxApi object.
PyObject* tax_get_us_state_info(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxGetUsStateInfoParams[] = {{"state_code", "str"}};
PyObject* tax_get_eu_vat_info(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxGetEuVatInfoParams[] = {{"country_code", "str"}};
PyObject* tax_get_canadian_tax_info(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxGetCanadianTaxInfoParams[] = {{"province_code", "str"}};
PyObject* tax_is_eu_country(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kTaxIsEuCountryParams[] = {{"country_code", "str"}};

}  // namespace kestrune::py
