// Python methods of TaxApi: jurisdictions, rates, exemptions, the settings
// switch, and the static lookups in the regional tables.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/tax/bindings.hpp"
#include "engine/domains/tax/repository.hpp"

namespace kestrune::py {
namespace {

constexpr Method kCreateJurisdiction{"TaxApi.create_jurisdiction()", kTaxCreateJurisdictionParams,
                                     "Failed to create jurisdiction: "};
constexpr Method kGetJurisdiction{"TaxApi.get_jurisdiction()", kTaxGetJurisdictionParams,
                                  "Failed to get jurisdiction: "};
constexpr Method kGetJurisdictionByCode{"TaxApi.get_jurisdiction_by_code()", kTaxGetJurisdictionByCodeParams,
                                        "Failed to get jurisdiction: "};
constexpr Method kListJurisdictions{"TaxApi.list_jurisdictions()", kTaxListJurisdictionsParams,
                                    "Failed to list jurisdictions: "};
constexpr Method kCreateRate{"TaxApi.create_rate()", kTaxCreateRateParams, "Failed to create rate: "};
constexpr Method kGetRate{"TaxApi.get_rate()", kTaxGetRateParams, "Failed to get rate: "};
constexpr Method kListRates{"TaxApi.list_rates()", kTaxListRatesParams, "Failed to list rates: "};
constexpr Method kCreateExemption{"TaxApi.create_exemption()", kTaxCreateExemptionParams,
                                  "Failed to create exemption: "};
constexpr Method kGetExemption{"TaxApi.get_exemption()", kTaxGetExemptionParams, "Failed to get exemption: "};
constexpr Method kGetCustomerExemptions{"TaxApi.get_customer_exemptions()", kTaxGetCustomerExemptionsParams,
                                        "Failed to get exemptions: "};
constexpr Method kCustomerIsExempt{"TaxApi.customer_is_exempt()", kTaxCustomerIsExemptParams,
                                   "Failed to check exemption: "};
constexpr Method kGetSettings{"TaxApi.get_settings()", {},
                              "Failed to get settings: "};
constexpr Method kSetEnabled{"TaxApi.set_enabled()", kTaxSetEnabledParams, "Failed to update settings: "};
constexpr Method kIsEnabled{"TaxApi.is_enabled()", {},
                            "Failed to check settings: "};

// "%Y-%m-%d"; RuntimeError "Invalid date format: <reason>".
bool required_date(std::string_view text, Date& out) {
  auto parsed = Date::parse(text);
  if (!parsed.ok()) {
    raise_runtime_error("Invalid date format: " + parsed.error());
    return false;
  }
  out = parsed.value();
  return true;
}

// A date that does not parse counts as absent.
std::optional<Date> lenient_date(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = Date::parse(*text);
  if (!parsed.ok()) return std::nullopt;
  return parsed.value();
}

// A UUID that does not parse counts as absent.
std::optional<Uuid> lenient_uuid(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = Uuid::parse(*text);
  if (!parsed.ok()) return std::nullopt;
  return parsed.value();
}

}  // namespace

KPY_API_METHOD(tax_create_jurisdiction) {
  tax::CreateTaxJurisdiction input;
  std::optional<std::string> parent_text, level_text;
  std::optional<std::vector<std::string>> postal_codes;
  tax::TaxJurisdiction created;
  return run_method<kCreateJurisdiction>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateJurisdiction["name"], input.name) &&
               text_arg(s, kCreateJurisdiction["code"], input.code) &&
               text_arg(s, kCreateJurisdiction["country_code"], input.country_code) &&
               optional_text_arg(s, kCreateJurisdiction["parent_id"], parent_text) &&
               optional_text_arg(s, kCreateJurisdiction["level"], level_text) &&
               optional_text_arg(s, kCreateJurisdiction["state_code"], input.state_code) &&
               optional_text_arg(s, kCreateJurisdiction["county"], input.county) &&
               optional_text_arg(s, kCreateJurisdiction["city"], input.city) &&
               optional_text_list_arg(s, kCreateJurisdiction["postal_codes"], postal_codes);
      },
      [&](Call& c) {
        input.parent_id = lenient_uuid(parent_text);
        if (level_text) input.level = tax::parse_jurisdiction_level_lenient(*level_text);
        if (postal_codes) input.postal_codes = std::move(*postal_codes);
        return c.take(c.database().tax()->create_jurisdiction(std::move(input)), created);
      },
      [&] { return create_py_object(cls::TaxJurisdiction, tax_jurisdiction_to_py(created)); });
}

KPY_API_METHOD(tax_get_jurisdiction) {
  std::optional<tax::TaxJurisdiction> found;
  return run_id_method(
      kGetJurisdiction, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().tax()->get_jurisdiction(id), found); },
      [&] { return optional_record(cls::TaxJurisdiction, found, tax_jurisdiction_to_py); });
}

KPY_API_METHOD(tax_get_jurisdiction_by_code) {
  std::string code;
  std::optional<tax::TaxJurisdiction> found;
  return run_method<kGetJurisdictionByCode>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGetJurisdictionByCode["code"], code); },
      [&](Call& c) { return c.take(c.database().tax()->get_jurisdiction_by_code(code), found); },
      [&] { return optional_record(cls::TaxJurisdiction, found, tax_jurisdiction_to_py); });
}

KPY_API_METHOD(tax_list_jurisdictions) {
  tax::TaxJurisdictionFilter filter;
  std::optional<std::string> level_text;
  std::optional<bool> active_only;
  std::vector<tax::TaxJurisdiction> rows;
  return run_method<kListJurisdictions>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListJurisdictions["country_code"], filter.country_code) &&
               optional_text_arg(s, kListJurisdictions["state_code"], filter.state_code) &&
               optional_text_arg(s, kListJurisdictions["level"], level_text) &&
               optional_bool_arg(s, kListJurisdictions["active_only"], active_only);
      },
      [&](Call& c) {
        if (level_text) filter.level = tax::parse_jurisdiction_level_lenient(*level_text);
        filter.active_only = active_only.value_or(false);
        return c.take(c.database().tax()->list_jurisdictions(std::move(filter)), rows);
      },
      [&] { return record_list(cls::TaxJurisdiction, rows, tax_jurisdiction_to_py); });
}

KPY_API_METHOD(tax_create_rate) {
  std::string_view jurisdiction_text, effective_from_text;
  double rate = 0.0;
  tax::CreateTaxRate input;
  std::optional<std::string> tax_type, category, effective_to;
  std::optional<bool> is_compound;
  std::optional<std::int32_t> priority;
  tax::TaxRate created;
  return run_method<kCreateRate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateRate["jurisdiction_id"], jurisdiction_text) &&
               f64_arg(s, kCreateRate["rate"], rate) &&
               text_arg(s, kCreateRate["name"], input.name) &&
               text_view_arg(s, kCreateRate["effective_from"], effective_from_text) &&
               optional_text_arg(s, kCreateRate["tax_type"], tax_type) &&
               optional_text_arg(s, kCreateRate["product_category"], category) &&
               optional_text_arg(s, kCreateRate["description"], input.description) &&
               optional_bool_arg(s, kCreateRate["is_compound"], is_compound) &&
               optional_i32_arg(s, kCreateRate["priority"], priority) &&
               optional_text_arg(s, kCreateRate["effective_to"], effective_to);
      },
      [&](Call& c) {
        if (!uuid_arg_or(jurisdiction_text, "Invalid jurisdiction UUID", input.jurisdiction_id)) return false;
        if (!required_date(effective_from_text, input.effective_from)) return false;
        if (tax_type) input.tax_type = tax::parse_tax_type_lenient(*tax_type);
        if (category) input.product_category = tax::parse_product_tax_category_lenient(*category);
        std::optional<Decimal> exact;
        if (!decimal_from_f64_arg(rate, "rate", exact)) return false;
        input.rate = *exact;
        input.effective_to = lenient_date(effective_to);
        input.is_compound = is_compound.value_or(false);
        input.priority = priority.value_or(0);
        return c.take(c.database().tax()->create_rate(std::move(input)), created);
      },
      [&] { return create_py_object(cls::TaxRate, tax_rate_to_py(created)); });
}

KPY_API_METHOD(tax_get_rate) {
  std::optional<tax::TaxRate> found;
  return run_id_method(
      kGetRate, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().tax()->get_rate(id), found); },
      [&] { return optional_record(cls::TaxRate, found, tax_rate_to_py); });
}

KPY_API_METHOD(tax_list_rates) {
  tax::TaxRateFilter filter;
  std::optional<std::string> jurisdiction_text, tax_type, category;
  std::optional<bool> active_only;
  std::vector<tax::TaxRate> rows;
  return run_method<kListRates>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListRates["jurisdiction_id"], jurisdiction_text) &&
               optional_text_arg(s, kListRates["tax_type"], tax_type) &&
               optional_text_arg(s, kListRates["product_category"], category) &&
               optional_bool_arg(s, kListRates["active_only"], active_only);
      },
      [&](Call& c) {
        filter.jurisdiction_id = lenient_uuid(jurisdiction_text);
        if (tax_type) filter.tax_type = tax::parse_tax_type_lenient(*tax_type);
        if (category) filter.product_category = tax::parse_product_tax_category_lenient(*category);
        filter.active_only = active_only.value_or(false);
        return c.take(c.database().tax()->list_rates(std::move(filter)), rows);
      },
      [&] { return record_list(cls::TaxRate, rows, tax_rate_to_py); });
}

KPY_API_METHOD(tax_create_exemption) {
  std::string_view customer_text, effective_from_text;
  std::string type_text;
  tax::CreateTaxExemption input;
  std::optional<std::vector<std::string>> jurisdiction_ids, categories;
  std::optional<std::string> expires_at;
  tax::TaxExemption created;
  return run_method<kCreateExemption>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateExemption["customer_id"], customer_text) &&
               text_arg(s, kCreateExemption["exemption_type"], type_text) &&
               text_view_arg(s, kCreateExemption["effective_from"], effective_from_text) &&
               optional_text_arg(s, kCreateExemption["certificate_number"], input.certificate_number) &&
               optional_text_arg(s, kCreateExemption["issuing_authority"], input.issuing_authority) &&
               optional_text_list_arg(s, kCreateExemption["jurisdiction_ids"], jurisdiction_ids) &&
               optional_text_list_arg(s, kCreateExemption["exempt_categories"], categories) &&
               optional_text_arg(s, kCreateExemption["expires_at"], expires_at) &&
               optional_text_arg(s, kCreateExemption["notes"], input.notes);
      },
      [&](Call& c) {
        if (!uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id)) return false;
        if (!required_date(effective_from_text, input.effective_from)) return false;
        input.exemption_type = tax::parse_exemption_type_lenient(type_text);
        if (jurisdiction_ids)
          for (const std::string& text : *jurisdiction_ids)
            if (auto id = Uuid::parse(text); id.ok()) input.jurisdiction_ids.push_back(id.value());
        if (categories)
          for (const std::string& text : *categories)
            input.exempt_categories.push_back(tax::parse_product_tax_category_lenient(text));
        input.expires_at = lenient_date(expires_at);
        return c.take(c.database().tax()->create_exemption(std::move(input)), created);
      },
      [&] { return create_py_object(cls::TaxExemption, tax_exemption_to_py(created)); });
}

KPY_API_METHOD(tax_get_exemption) {
  std::optional<tax::TaxExemption> found;
  return run_id_method(
      kGetExemption, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().tax()->get_exemption(id), found); },
      [&] { return optional_record(cls::TaxExemption, found, tax_exemption_to_py); });
}

KPY_API_METHOD(tax_get_customer_exemptions) {
  std::vector<tax::TaxExemption> rows;
  return run_id_method(
      kGetCustomerExemptions, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().tax()->get_customer_exemptions(id), rows); },
      [&] { return record_list(cls::TaxExemption, rows, tax_exemption_to_py); });
}

KPY_API_METHOD(tax_customer_is_exempt) {
  std::vector<tax::TaxExemption> rows;
  return run_id_method(
      kCustomerIsExempt, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().tax()->get_customer_exemptions(id), rows); },
      [&] { return py_bool(!rows.empty()); });
}

KPY_API_NOARGS(tax_get_settings) {
  tax::TaxSettings settings;
  return run_method(
      kGetSettings, self, [&](Call& c) { return c.take(c.database().tax()->get_settings(), settings); },
      [&] { return create_py_object(cls::TaxSettings, tax_settings_to_py(settings)); });
}

KPY_API_METHOD(tax_set_enabled) {
  bool enabled = false;
  tax::TaxSettings stored;
  return run_method<kSetEnabled>(
      KPY_ROAD_ARGS, [&](auto s) { return bool_arg(s, kSetEnabled["enabled"], enabled); },
      [&](Call& c) {
        auto repo = c.database().tax();
        tax::TaxSettings current;
        if (!c.take(repo->get_settings(), current)) return false;
        current.enabled = enabled;
        return c.take(repo->update_settings(current), stored);
      },
      [&] { return create_py_object(cls::TaxSettings, tax_settings_to_py(stored)); });
}

KPY_API_NOARGS(tax_is_enabled) {
  tax::TaxSettings settings;
  return run_method(
      kIsEnabled, self, [&](Call& c) { return c.take(c.database().tax()->get_settings(), settings); },
      [&] { return py_bool(settings.enabled); });
}

// ---- The regional tables: static, no database and no lock. ----

namespace {

constexpr Signature kUsStateSignature{"TaxApi.get_us_state_info()", kTaxGetUsStateInfoParams};
constexpr Signature kEuVatSignature{"TaxApi.get_eu_vat_info()", kTaxGetEuVatInfoParams};
constexpr Signature kIsEuSignature{"TaxApi.is_eu_country()", kTaxIsEuCountryParams};
constexpr Signature kCanadaSignature{"TaxApi.get_canadian_tax_info()", kTaxGetCanadianTaxInfoParams};

// The one text argument of a static lookup.
template <const Signature& S>
bool code_argument(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, std::string_view& code) {
  PyObject* slots[S.params.size()];
  if (!take_fastcall_args(S, args, nargs, kwnames, slots)) return false;
  return text_view_arg(slots_of<S>(slots), S.at(0), code);
}

template <typename Found, typename ToPy>
PyObject* lookup_result(ClassDecl& decl, std::optional<Found> found, ToPy to_py) {
  if (!found) Py_RETURN_NONE;
  return create_py_object(decl, to_py(*found));
}

}  // namespace

PyObject* tax_get_us_state_info(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string_view code;
  if (!code_argument<kUsStateSignature>(args, nargs, kwnames, code)) return nullptr;
  return lookup_result(cls::UsStateTaxInfo, tax::us_state_tax_info(code), us_state_tax_info_to_py);
  KPY_GUARD_END(nullptr)
}

PyObject* tax_get_eu_vat_info(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string_view code;
  if (!code_argument<kEuVatSignature>(args, nargs, kwnames, code)) return nullptr;
  return lookup_result(cls::EuVatInfo, tax::eu_vat_info(code), eu_vat_info_to_py);
  KPY_GUARD_END(nullptr)
}

PyObject* tax_get_canadian_tax_info(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string_view code;
  if (!code_argument<kCanadaSignature>(args, nargs, kwnames, code)) return nullptr;
  return lookup_result(cls::CanadianTaxInfo, tax::canadian_tax_info(code), canadian_tax_info_to_py);
  KPY_GUARD_END(nullptr)
}

PyObject* tax_is_eu_country(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string_view code;
  if (!code_argument<kIsEuSignature>(args, nargs, kwnames, code)) return nullptr;
  return py_bool(tax::is_eu_country(code));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
