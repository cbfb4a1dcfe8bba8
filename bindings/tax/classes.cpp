// Python classes of the tax area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/tax/bindings.hpp"
#include "engine/core/enum_count.hpp"
#include "engine/domains/tax/model.hpp"

namespace kestrune::py {
namespace {

// The texts a lenient reader tells apart: the stored form of each value (and
// a second spelling of it where one is given), kept when the reader gives it
// that value; the reader takes every other text as its default. Every value
// of the enumeration is a candidate (its count is read from the enumeration).
template <typename E, std::string_view (*Text)(E), std::string_view (*Also)(E), E (*Read)(std::string_view)>
std::vector<std::string> leniently_read_texts() {
  // Filled in the order of the enumeration, with the stored form of a value before its second
  // spelling.
  std::vector<std::string> out;
  // Counting from 0 reaches every value only while the enumerators are numbered 0, 1, 2 and so on
  // without gaps. An enumerator with an explicit value outside that run would be missed, and the
  // cast below would make a value that has no name.
  for (std::size_t i = 0; i < kEnumValueCount<E>; ++i) {
    const E value = static_cast<E>(i);
    // Callers without a second spelling pass the same function for Text and Also; the repeated
    // candidate is then dropped below.
    for (std::string_view candidate : {Text(value), Also(value)}) {
      // A candidate counts only if the reader gives back the value it was made from. If the reader
      // does not know the second spelling of some value and falls back to its default, the result
      // differs from that value and the spelling is left out, so the set never promises a text
      // that would be read as something else.
      if (Read(candidate) != value) continue;
      // Comparing with the last entry alone is enough. The reader gives a text one value, so the
      // same text cannot pass the check above for two different values, and a repeat can only come
      // from the two candidates of one value, which are neighbours. The empty() test must stay
      // first, because back() on an empty vector is undefined. emplace_back makes a string of its
      // own, so the list does not depend on the storage behind the views.
      if (out.empty() || out.back() != candidate) out.emplace_back(candidate);
    }
  }
  return out;
}

// Shared by the sets that only describe what a record shows. No parameter in bindings.hpp refers
// to them, so there is no fallback for unknown texts to describe.
constexpr const char* kReadBack = "the texts a record reads back";

// Each row gives a set's name, the function that lists its texts and a note on how they are
// treated. The name is what follows @ in the Param and AttrRow tables, so a rename must be made in
// all of them. The first four rows cover texts that methods take, and the rest cover texts that
// records show. TaxExemptionType is the one set built from two spellings: it joins the stored form
// and the name form, as far as the reader accepts them, while TaxExemptionTypeName lists the name
// form alone.
const EnumDecl kTaxApiEnums[] = {
    {"JurisdictionLevel",
     leniently_read_texts<tax::JurisdictionLevel, tax::jurisdiction_level_text, tax::jurisdiction_level_text,
                          tax::parse_jurisdiction_level_lenient>,
     "the text is lower-cased first; any other text is taken as country"},
    {"TaxType",
     leniently_read_texts<tax::TaxType, tax::tax_type_text, tax::tax_type_text, tax::parse_tax_type_lenient>,
     "the text is lower-cased first; any other text is taken as sales_tax"},
    {"TaxProductCategory",
     leniently_read_texts<tax::ProductTaxCategory, tax::product_tax_category_text, tax::product_tax_category_text,
                          tax::parse_product_tax_category_lenient>,
     "the text is lower-cased first; any other text is taken as standard"},
    {"TaxExemptionType",
     leniently_read_texts<tax::ExemptionType, tax::exemption_type_text, tax::exemption_type_name,
                          tax::parse_exemption_type_lenient>,
     "the text is lower-cased first; any other text is taken as other"},
    // A jurisdiction and a rate read their level, type and category as the
    // methods take them: each read set, every value from the table the
    // conversion renders by, bears the same name (the stub writer stops the
    // build if the two ever differ).
    {"JurisdictionLevel", enum_texts<tax::JurisdictionLevel, tax::jurisdiction_level_text>,
     "the text is lower-cased first; any other text is taken as country"},
    {"TaxType", enum_texts<tax::TaxType, tax::tax_type_text>,
     "the text is lower-cased first; any other text is taken as sales_tax"},
    {"TaxProductCategory", enum_texts<tax::ProductTaxCategory, tax::product_tax_category_text>,
     "the text is lower-cased first; any other text is taken as standard"},
    // What an exemption and the settings read back, each from the table its
    // conversion renders by.
    {"TaxExemptionTypeName", enum_texts<tax::ExemptionType, tax::exemption_type_name>, kReadBack},
    {"TaxCalculationMethod", enum_texts<tax::TaxCalculationMethod, tax::calculation_method_text>, kReadBack},
    {"TaxCompoundMethod", enum_texts<tax::TaxCompoundMethod, tax::compound_method_text>, kReadBack},
};

// A row ties the Python name to its entry point, its Param table, a summary, the return annotation
// and the longer help text. The compiler does not check that these agree: a changed parameter must
// be changed in the Param table, in the function that reads it and in the Args text here. The
// class named after the arrow must match the .name of a ClassDecl below. Rows with {} take no
// arguments. The last four rows are static, as they answer from built-in data, while the others
// work on the TaxApi object they are called on.
const MethodRow kTaxApiMethods[] = {
    {"create_jurisdiction", KPY_METHOD(tax_create_jurisdiction), kTaxCreateJurisdictionParams,
     "Create a tax jurisdiction.",
     "-> TaxJurisdiction",
     "Args:\n"
     "    name: Name of the jurisdiction, for example \"California\"\n"
     "    code: Code of the jurisdiction, for example \"US-CA\"\n"
     "    country_code: Country code, stored as given (for example \"US\")\n"
     "    parent_id: UUID text of the enclosing jurisdiction; None, or a text that is not a UUID: none,\n"
     "        without an error\n"
     "    level: A JurisdictionLevel text (default None: \"country\")\n"
     "    state_code: State or province code; None: none\n"
     "    county: County name; None: none\n"
     "    city: City name; None: none\n"
     "    postal_codes: Postal codes the jurisdiction covers; None: none"},
    {"get_jurisdiction", KPY_METHOD(tax_get_jurisdiction), kTaxGetJurisdictionParams,
     "Get a jurisdiction by ID.",
     "-> TaxJurisdiction | None",
     "Args:\n"
     "    id: UUID text of the jurisdiction\n\n"
     "Returns:\n"
     "    The jurisdiction, or None when none has that id."},
    {"get_jurisdiction_by_code", KPY_METHOD(tax_get_jurisdiction_by_code), kTaxGetJurisdictionByCodeParams,
     "Get a jurisdiction by code.",
     "-> TaxJurisdiction | None",
     "Args:\n"
     "    code: The jurisdiction code, matched exactly\n\n"
     "Returns:\n"
     "    The jurisdiction, or None when none has that code."},
    {"list_jurisdictions", KPY_METHOD(tax_list_jurisdictions), kTaxListJurisdictionsParams,
     "List jurisdictions.",
     "-> list[TaxJurisdiction]",
     "Args:\n"
     "    country_code: Only jurisdictions of this country code; None: any\n"
     "    state_code: Only jurisdictions of this state code; None: any\n"
     "    level: Only jurisdictions of this JurisdictionLevel (an unknown text filters on \"country\");\n"
     "        None: any\n"
     "    active_only: True: only active jurisdictions; False or None: all"},
    {"create_rate", KPY_METHOD(tax_create_rate), kTaxCreateRateParams,
     "Create a tax rate.",
     "-> TaxRate",
     "The rate is a fraction, not a percentage: 0.0725 is 7.25% (7.25 would charge 725%); it is stored\n"
     "unchecked.\n\n"
     "Args:\n"
     "    jurisdiction_id: UUID text of the jurisdiction that levies the rate\n"
     "    rate: The rate as a fraction of the taxed amount (0.0725 for 7.25%)\n"
     "    name: Name of the rate, for example \"CA state sales tax\"\n"
     "    effective_from: First day the rate applies, YYYY-MM-DD (included)\n"
     "    tax_type: A TaxType text (default None: \"sales_tax\")\n"
     "    product_category: The TaxProductCategory the rate applies to (default None:\n"
     "        \"standard\")\n"
     "    description: Description of the rate; None: none\n"
     "    is_compound: True applies the rate on top of the taxes applied before it; False or None: not\n"
     "        compound\n"
     "    priority: Order of application, lower first (default None: 0)\n"
     "    effective_to: Last day the rate applies, YYYY-MM-DD (included); None, or a text that is not such\n"
     "        a date: no end, without an error"},
    {"get_rate", KPY_METHOD(tax_get_rate), kTaxGetRateParams,
     "Get a rate by ID.",
     "-> TaxRate | None",
     "Args:\n"
     "    id: UUID text of the rate\n\n"
     "Returns:\n"
     "    The rate, or None when no rate has that id."},
    {"list_rates", KPY_METHOD(tax_list_rates), kTaxListRatesParams,
     "List tax rates.",
     "-> list[TaxRate]",
     "Args:\n"
     "    jurisdiction_id: Only rates of this jurisdiction (UUID text); None, or a text that is not a\n"
     "        UUID: any jurisdiction, without an error\n"
     "    tax_type: Only rates of this TaxType (an unknown text filters on \"sales_tax\"); None: any\n"
     "    product_category: Only rates for this TaxProductCategory (an unknown text filters on\n"
     "        \"standard\"); None: any\n"
     "    active_only: True: only active rates; False or None: all"},
    {"create_exemption", KPY_METHOD(tax_create_exemption), kTaxCreateExemptionParams,
     "Create a tax exemption.",
     "-> TaxExemption",
     "Args:\n"
     "    customer_id: UUID text of the exempt customer (not looked up)\n"
     "    exemption_type: A TaxExemptionType text (any other text: \"other\")\n"
     "    effective_from: First day the exemption applies, YYYY-MM-DD\n"
     "    certificate_number: Number of the exemption certificate; None: none\n"
     "    issuing_authority: Authority that issued the certificate; None: none\n"
     "    jurisdiction_ids: UUID texts of the jurisdictions it covers; texts that are not UUIDs are\n"
     "        dropped without an error; None: none\n"
     "    exempt_categories: TaxProductCategory texts it covers (an unknown text counts as \"standard\");\n"
     "        None: none\n"
     "    expires_at: Last day the exemption applies, YYYY-MM-DD; None, or a text that is not such a date:\n"
     "        no end, without an error\n"
     "    notes: Free text; None: none"},
    {"get_exemption", KPY_METHOD(tax_get_exemption), kTaxGetExemptionParams,
     "Get an exemption by ID.",
     "-> TaxExemption | None",
     "Args:\n"
     "    id: UUID text of the exemption\n\n"
     "Returns:\n"
     "    The exemption, or None when none has that id."},
    {"get_customer_exemptions", KPY_METHOD(tax_get_customer_exemptions), kTaxGetCustomerExemptionsParams,
     "Get exemptions for a customer.",
     "-> list[TaxExemption]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    customer_id: UUID text of the customer\n\n"
     "Returns:\n"
     "    The customer's exemptions in force today (active, started and not expired)."},
    {"customer_is_exempt", KPY_METHOD(tax_customer_is_exempt), kTaxCustomerIsExemptParams,
     "Check if a customer is tax exempt.",
     "-> bool",
     "Args:\n"
     "    customer_id: UUID text of the customer\n\n"
     "Returns:\n"
     "    True when the customer has any exemption in force today, whatever its jurisdictions and\n"
     "    categories."},
    {"get_settings", KPY_METHOD(tax_get_settings), {},
     "Get tax settings.",
     "-> TaxSettings"},
    {"set_enabled", KPY_METHOD(tax_set_enabled), kTaxSetEnabledParams,
     "Enable or disable tax calculation.",
     "-> TaxSettings",
     "The flag is stored and reported only: no Python method computes tax, and nothing reads the flag.\n\n"
     "Args:\n"
     "    enabled: True to mark tax calculation enabled, False to mark it disabled; must be a bool"},
    {"is_enabled", KPY_METHOD(tax_is_enabled), {},
     "Check if tax calculation is enabled.",
     "-> bool"},
    {"get_us_state_info", KPY_STATIC_METHOD(tax_get_us_state_info), kTaxGetUsStateInfoParams,
     "Get US state tax information.",
     "-> UsStateTaxInfo | None",
     "Answers from a table built into the module (13 states), not from the database.\n\n"
     "Args:\n"
     "    state_code: Two-letter US state code, any letter case (for example \"ca\")\n\n"
     "Returns:\n"
     "    The state's tax facts, or None for a state the table does not hold."},
    {"get_eu_vat_info", KPY_STATIC_METHOD(tax_get_eu_vat_info), kTaxGetEuVatInfoParams,
     "Get EU VAT information.",
     "-> EuVatInfo | None",
     "Answers from a table built into the module (10 countries), not from the database.\n\n"
     "Args:\n"
     "    country_code: Two-letter country code, any letter case (for example \"de\")\n\n"
     "Returns:\n"
     "    The country's VAT rates, or None for a country the table does not hold."},
    {"get_canadian_tax_info", KPY_STATIC_METHOD(tax_get_canadian_tax_info), kTaxGetCanadianTaxInfoParams,
     "Get Canadian tax information.",
     "-> CanadianTaxInfo | None",
     "Answers from a table built into the module (8 provinces), not from the database.\n\n"
     "Args:\n"
     "    province_code: Two-letter Canadian province code, any letter case (for example \"on\")\n\n"
     "Returns:\n"
     "    The province's sales taxes, or None for a province the table does not hold."},
    {"is_eu_country", KPY_STATIC_METHOD(tax_is_eu_country), kTaxIsEuCountryParams,
     "Check if a country is in the EU.",
     "-> bool",
     "Args:\n"
     "    country_code: Two-letter country code, any letter case; \"GB\" is not in the EU list"},
};

// The Python name and the member are tied together only by their row. Renaming or removing a
// member stops the compilation, but pairing "county" with the city member would compile and show
// the wrong text, since both have the same type. The sixth entry, given for level alone, narrows
// the type from a plain str to the texts of a named set; the other rows leave it out.
const AttrRow kTaxJurisdictionFields[] = {
    {"id", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::id>, nullptr, nullptr},
    {"parent_id", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::parent_id>, nullptr, nullptr},
    {"name", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::name>, nullptr, nullptr},
    {"code", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::code>, nullptr, nullptr},
    {"level", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::level>, nullptr, nullptr, nullptr,
     "str @JurisdictionLevel"},
    {"country_code", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::country_code>, nullptr, nullptr},
    {"state_code", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::state_code>, nullptr, nullptr},
    {"county", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::county>, nullptr, nullptr},
    {"city", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::city>, nullptr, nullptr},
    {"postal_codes", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::postal_codes>, nullptr, nullptr},
    {"active", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::active>, nullptr, nullptr},
    {"created_at", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<TaxJurisdictionPy, &TaxJurisdictionPy::updated_at>, nullptr, nullptr},
};

// tax_type and product_category refer to the same set names that create_rate and list_rates take,
// so a value read from a rate can be passed back to either method. jurisdiction_id is a UUID text
// fit for get_jurisdiction. rate is shown as the stored fraction, so 0.0725 is not turned into
// 7.25 on the way out.
const AttrRow kTaxRateFields[] = {
    {"id", get_field<TaxRatePy, &TaxRatePy::id>, nullptr, nullptr},
    {"jurisdiction_id", get_field<TaxRatePy, &TaxRatePy::jurisdiction_id>, nullptr, nullptr},
    {"tax_type", get_field<TaxRatePy, &TaxRatePy::tax_type>, nullptr, nullptr, nullptr,
     "str @TaxType"},
    {"product_category", get_field<TaxRatePy, &TaxRatePy::product_category>, nullptr, nullptr, nullptr,
     "str @TaxProductCategory"},
    {"rate", get_field<TaxRatePy, &TaxRatePy::rate>, nullptr, nullptr},
    {"name", get_field<TaxRatePy, &TaxRatePy::name>, nullptr, nullptr},
    {"description", get_field<TaxRatePy, &TaxRatePy::description>, nullptr, nullptr},
    {"is_compound", get_field<TaxRatePy, &TaxRatePy::is_compound>, nullptr, nullptr},
    {"priority", get_field<TaxRatePy, &TaxRatePy::priority>, nullptr, nullptr},
    {"effective_from", get_field<TaxRatePy, &TaxRatePy::effective_from>, nullptr, nullptr},
    {"effective_to", get_field<TaxRatePy, &TaxRatePy::effective_to>, nullptr, nullptr},
    {"active", get_field<TaxRatePy, &TaxRatePy::active>, nullptr, nullptr},
    {"created_at", get_field<TaxRatePy, &TaxRatePy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<TaxRatePy, &TaxRatePy::updated_at>, nullptr, nullptr},
};

// exemption_type refers to TaxExemptionTypeName and not to TaxExemptionType, because the record
// shows the name form. To pass such a text back to create_exemption, check it against
// TaxExemptionType, which lists the spellings its reader understands; another text would be stored
// as "other" without an error.
const AttrRow kTaxExemptionFields[] = {
    {"id", get_field<TaxExemptionPy, &TaxExemptionPy::id>, nullptr, nullptr},
    {"customer_id", get_field<TaxExemptionPy, &TaxExemptionPy::customer_id>, nullptr, nullptr},
    {"exemption_type", get_field<TaxExemptionPy, &TaxExemptionPy::exemption_type>, nullptr, nullptr, nullptr,
     "str @TaxExemptionTypeName"},
    {"certificate_number", get_field<TaxExemptionPy, &TaxExemptionPy::certificate_number>, nullptr, nullptr},
    {"issuing_authority", get_field<TaxExemptionPy, &TaxExemptionPy::issuing_authority>, nullptr, nullptr},
    {"jurisdiction_ids", get_field<TaxExemptionPy, &TaxExemptionPy::jurisdiction_ids>, nullptr, nullptr},
    {"exempt_categories", get_field<TaxExemptionPy, &TaxExemptionPy::exempt_categories>, nullptr, nullptr},
    {"effective_from", get_field<TaxExemptionPy, &TaxExemptionPy::effective_from>, nullptr, nullptr},
    {"expires_at", get_field<TaxExemptionPy, &TaxExemptionPy::expires_at>, nullptr, nullptr},
    {"verified", get_field<TaxExemptionPy, &TaxExemptionPy::verified>, nullptr, nullptr},
    {"notes", get_field<TaxExemptionPy, &TaxExemptionPy::notes>, nullptr, nullptr},
    {"active", get_field<TaxExemptionPy, &TaxExemptionPy::active>, nullptr, nullptr},
    {"created_at", get_field<TaxExemptionPy, &TaxExemptionPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<TaxExemptionPy, &TaxExemptionPy::updated_at>, nullptr, nullptr},
};

// Three rows refer to named sets. Two of these, TaxCalculationMethod and TaxCompoundMethod, are
// read-back sets that no method takes, while default_product_category uses the set that rates use
// as well. enabled is the flag that set_enabled stores.
const AttrRow kTaxSettingsFields[] = {
    {"id", get_field<TaxSettingsPy, &TaxSettingsPy::id>, nullptr, nullptr},
    {"enabled", get_field<TaxSettingsPy, &TaxSettingsPy::enabled>, nullptr, nullptr},
    {"calculation_method", get_field<TaxSettingsPy, &TaxSettingsPy::calculation_method>, nullptr, nullptr, nullptr,
     "str @TaxCalculationMethod"},
    {"compound_method", get_field<TaxSettingsPy, &TaxSettingsPy::compound_method>, nullptr, nullptr, nullptr,
     "str @TaxCompoundMethod"},
    {"tax_shipping", get_field<TaxSettingsPy, &TaxSettingsPy::tax_shipping>, nullptr, nullptr},
    {"tax_handling", get_field<TaxSettingsPy, &TaxSettingsPy::tax_handling>, nullptr, nullptr},
    {"tax_gift_wrap", get_field<TaxSettingsPy, &TaxSettingsPy::tax_gift_wrap>, nullptr, nullptr},
    {"default_product_category", get_field<TaxSettingsPy, &TaxSettingsPy::default_product_category>, nullptr, nullptr, nullptr,
     "str @TaxProductCategory"},
    {"rounding_mode", get_field<TaxSettingsPy, &TaxSettingsPy::rounding_mode>, nullptr, nullptr},
    {"decimal_places", get_field<TaxSettingsPy, &TaxSettingsPy::decimal_places>, nullptr, nullptr},
    {"validate_addresses", get_field<TaxSettingsPy, &TaxSettingsPy::validate_addresses>, nullptr, nullptr},
    {"tax_provider", get_field<TaxSettingsPy, &TaxSettingsPy::tax_provider>, nullptr, nullptr},
    {"created_at", get_field<TaxSettingsPy, &TaxSettingsPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<TaxSettingsPy, &TaxSettingsPy::updated_at>, nullptr, nullptr},
};

// No row here has a sixth entry, as none of these fields draws its text from a named set.
// calculated_at is a text, so a caller must parse it before doing date arithmetic.
const AttrRow kTaxCalculationResultFields[] = {
    {"id", get_field<TaxCalculationResultPy, &TaxCalculationResultPy::id>, nullptr, nullptr},
    {"total_tax", get_field<TaxCalculationResultPy, &TaxCalculationResultPy::total_tax>, nullptr, nullptr},
    {"subtotal", get_field<TaxCalculationResultPy, &TaxCalculationResultPy::subtotal>, nullptr, nullptr},
    {"total", get_field<TaxCalculationResultPy, &TaxCalculationResultPy::total>, nullptr, nullptr},
    {"shipping_tax", get_field<TaxCalculationResultPy, &TaxCalculationResultPy::shipping_tax>, nullptr, nullptr},
    {"exemptions_applied", get_field<TaxCalculationResultPy, &TaxCalculationResultPy::exemptions_applied>, nullptr, nullptr},
    {"calculated_at", get_field<TaxCalculationResultPy, &TaxCalculationResultPy::calculated_at>, nullptr, nullptr},
    {"is_estimate", get_field<TaxCalculationResultPy, &TaxCalculationResultPy::is_estimate>, nullptr, nullptr},
};

// The names are those of the struct members, with one flag for each kind of taxed goods or
// service. Where has_local_taxes is true, state_rate is only the state's own part of what a buyer
// may owe.
const AttrRow kUsStateTaxInfoFields[] = {
    {"state_code", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::state_code>, nullptr, nullptr},
    {"state_name", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::state_name>, nullptr, nullptr},
    {"state_rate", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::state_rate>, nullptr, nullptr},
    {"has_local_taxes", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::has_local_taxes>, nullptr, nullptr},
    {"origin_based", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::origin_based>, nullptr, nullptr},
    {"tax_shipping", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::tax_shipping>, nullptr, nullptr},
    {"tax_clothing", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::tax_clothing>, nullptr, nullptr},
    {"tax_food", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::tax_food>, nullptr, nullptr},
    {"tax_digital", get_field<UsStateTaxInfoPy, &UsStateTaxInfoPy::tax_digital>, nullptr, nullptr},
};

// The last three rates are optional members while standard_rate is always a number, so Python code
// can calculate with standard_rate directly but must first test whether the others are there.
const AttrRow kEuVatInfoFields[] = {
    {"country_code", get_field<EuVatInfoPy, &EuVatInfoPy::country_code>, nullptr, nullptr},
    {"country_name", get_field<EuVatInfoPy, &EuVatInfoPy::country_name>, nullptr, nullptr},
    {"standard_rate", get_field<EuVatInfoPy, &EuVatInfoPy::standard_rate>, nullptr, nullptr},
    {"reduced_rate", get_field<EuVatInfoPy, &EuVatInfoPy::reduced_rate>, nullptr, nullptr},
    {"super_reduced_rate", get_field<EuVatInfoPy, &EuVatInfoPy::super_reduced_rate>, nullptr, nullptr},
    {"parking_rate", get_field<EuVatInfoPy, &EuVatInfoPy::parking_rate>, nullptr, nullptr},
};

// total_rate is read from its own member; the getter does not add up the other rates. A sum made
// in Python from the doubles may differ from it in the last digits, so the two should not be
// compared for exact equality.
const AttrRow kCanadianTaxInfoFields[] = {
    {"province_code", get_field<CanadianTaxInfoPy, &CanadianTaxInfoPy::province_code>, nullptr, nullptr},
    {"province_name", get_field<CanadianTaxInfoPy, &CanadianTaxInfoPy::province_name>, nullptr, nullptr},
    {"gst_rate", get_field<CanadianTaxInfoPy, &CanadianTaxInfoPy::gst_rate>, nullptr, nullptr},
    {"pst_rate", get_field<CanadianTaxInfoPy, &CanadianTaxInfoPy::pst_rate>, nullptr, nullptr},
    {"hst_rate", get_field<CanadianTaxInfoPy, &CanadianTaxInfoPy::hst_rate>, nullptr, nullptr},
    {"qst_rate", get_field<CanadianTaxInfoPy, &CanadianTaxInfoPy::qst_rate>, nullptr, nullptr},
    {"total_rate", get_field<CanadianTaxInfoPy, &CanadianTaxInfoPy::total_rate>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// Stands outside the unnamed namespace so that other source files can refer to it, while the
// tables above stay private to this one. The initializers must keep the order in which ClassDecl
// declares its members, and members not named here take their defaults. It has methods but no
// fields, the reverse of the record classes below. The sets in .enums also serve the @ names used
// in the field tables of those classes, which declare none themselves.
ClassDecl TaxApi{
    .name = "TaxApi",
    .doc = "Tax operations API.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kTaxApiMethods,
    .enums = kTaxApiEnums,
};

// basicsize and dealloc must name the same record type. The object holds a C++ record with strings
// and a vector: a size taken from a smaller type would let the record run past its memory, and a
// dealloc for another type would destroy members that are not there. The field table must belong
// to that type too, since its getters read the object as that record.
ClassDecl TaxJurisdiction{
    .name = "TaxJurisdiction",
    .doc = "Tax jurisdiction data.",
    .basicsize = sizeof(RecordObject<TaxJurisdictionPy>),
    .dealloc = dealloc_record<TaxJurisdictionPy>,
    .fields = kTaxJurisdictionFields,
};

// The .name is the text that create_rate, get_rate and list_rates give in their return
// annotations, so a rename has to reach those rows as well.
ClassDecl TaxRate{
    .name = "TaxRate",
    .doc = "Tax rate data.",
    .basicsize = sizeof(RecordObject<TaxRatePy>),
    .dealloc = dealloc_record<TaxRatePy>,
    .fields = kTaxRateFields,
};

// Its record owns two vectors of strings besides its texts, so the matching dealloc_record matters
// here for more than the object's own memory.
ClassDecl TaxExemption{
    .name = "TaxExemption",
    .doc = "Tax exemption data.",
    .basicsize = sizeof(RecordObject<TaxExemptionPy>),
    .dealloc = dealloc_record<TaxExemptionPy>,
    .fields = kTaxExemptionFields,
};

// Returned by both get_settings and set_enabled. The object holds its own copy of the values: one
// fetched before set_enabled(False) goes on showing enabled as it was, and a caller who needs the
// present state must use the returned object or ask again.
ClassDecl TaxSettings{
    .name = "TaxSettings",
    .doc = "Tax settings data.",
    .basicsize = sizeof(RecordObject<TaxSettingsPy>),
    .dealloc = dealloc_record<TaxSettingsPy>,
    .fields = kTaxSettingsFields,
};

// Built like the other records, with the size, the dealloc and the field table all taken from
// TaxCalculationResultPy.
ClassDecl TaxCalculationResult{
    .name = "TaxCalculationResult",
    .doc = "Tax calculation result.",
    .basicsize = sizeof(RecordObject<TaxCalculationResultPy>),
    .dealloc = dealloc_record<TaxCalculationResultPy>,
    .fields = kTaxCalculationResultFields,
};

// get_us_state_info returns this or None, so a state outside the built-in table gives no object at
// all, rather than one with a rate of zero.
ClassDecl UsStateTaxInfo{
    .name = "UsStateTaxInfo",
    .doc = "US state tax info.",
    .basicsize = sizeof(RecordObject<UsStateTaxInfoPy>),
    .dealloc = dealloc_record<UsStateTaxInfoPy>,
    .fields = kUsStateTaxInfoFields,
};

// get_eu_vat_info returns None for a country that is not in its table of 10. That does not mean
// the country is outside the EU, which is the question is_eu_country answers.
ClassDecl EuVatInfo{
    .name = "EuVatInfo",
    .doc = "EU VAT info.",
    .basicsize = sizeof(RecordObject<EuVatInfoPy>),
    .dealloc = dealloc_record<EuVatInfoPy>,
    .fields = kEuVatInfoFields,
};

// get_canadian_tax_info returns this for the 8 provinces in its table and None for any other code,
// so callers must test the result before reading total_rate.
ClassDecl CanadianTaxInfo{
    .name = "CanadianTaxInfo",
    .doc = "Canadian tax info.",
    .basicsize = sizeof(RecordObject<CanadianTaxInfoPy>),
    .dealloc = dealloc_record<CanadianTaxInfoPy>,
    .fields = kCanadianTaxInfoFields,
};

}  // namespace cls
}  // namespace kestrune::py
