// Engine tax records into their Python-facing forms.
#include "bindings/tax/bindings.hpp"
#include "bindings/runtime/record_values.hpp"

namespace kestrune::py {

TaxJurisdictionPy tax_jurisdiction_to_py(const tax::TaxJurisdiction& j) {
  TaxJurisdictionPy p;
  p.id = j.id.to_string();
  if (j.parent_id) p.parent_id = j.parent_id->to_string();
  p.name = j.name;
  p.code = j.code;
  p.level = std::string(tax::jurisdiction_level_text(j.level));
  p.country_code = j.country_code;
  p.state_code = j.state_code;
  p.county = j.county;
  p.city = j.city;
  p.postal_codes = j.postal_codes;
  p.active = j.active;
  p.created_at = j.created_at.to_rfc3339();
  p.updated_at = j.updated_at.to_rfc3339();
  return p;
}

TaxRatePy tax_rate_to_py(const tax::TaxRate& r) {
  TaxRatePy p;
  p.id = r.id.to_string();
  p.jurisdiction_id = r.jurisdiction_id.to_string();
  p.tax_type = std::string(tax::tax_type_text(r.tax_type));
  p.product_category = std::string(tax::product_tax_category_text(r.product_category));
  p.rate = r.rate.to_f64();
  p.name = r.name;
  p.description = r.description;
  p.is_compound = r.is_compound;
  p.priority = r.priority;
  p.effective_from = r.effective_from.to_string();
  p.effective_to = optional_text(r.effective_to);
  p.active = r.active;
  p.created_at = r.created_at.to_rfc3339();
  p.updated_at = r.updated_at.to_rfc3339();
  return p;
}

TaxExemptionPy tax_exemption_to_py(const tax::TaxExemption& x) {
  TaxExemptionPy p;
  p.id = x.id.to_string();
  p.customer_id = x.customer_id.to_string();
  p.exemption_type = std::string(tax::exemption_type_name(x.exemption_type));
  p.certificate_number = x.certificate_number;
  p.issuing_authority = x.issuing_authority;
  for (const Uuid& id : x.jurisdiction_ids) p.jurisdiction_ids.push_back(id.to_string());
  for (tax::ProductTaxCategory c : x.exempt_categories)
    p.exempt_categories.emplace_back(tax::product_tax_category_text(c));
  p.effective_from = x.effective_from.to_string();
  p.expires_at = optional_text(x.expires_at);
  p.verified = x.verified;
  p.notes = x.notes;
  p.active = x.active;
  p.created_at = x.created_at.to_rfc3339();
  p.updated_at = x.updated_at.to_rfc3339();
  return p;
}

TaxSettingsPy tax_settings_to_py(const tax::TaxSettings& s) {
  TaxSettingsPy p;
  p.id = s.id.to_string();
  p.enabled = s.enabled;
  p.calculation_method = std::string(tax::calculation_method_text(s.calculation_method));
  p.compound_method = std::string(tax::compound_method_text(s.compound_method));
  p.tax_shipping = s.tax_shipping;
  p.tax_handling = s.tax_handling;
  p.tax_gift_wrap = s.tax_gift_wrap;
  p.default_product_category = std::string(tax::product_tax_category_text(s.default_product_category));
  p.rounding_mode = s.rounding_mode;
  p.decimal_places = s.decimal_places;
  p.validate_addresses = s.validate_addresses;
  p.tax_provider = s.tax_provider;
  p.created_at = s.created_at.to_rfc3339();
  p.updated_at = s.updated_at.to_rfc3339();
  return p;
}

UsStateTaxInfoPy us_state_tax_info_to_py(const tax::UsStateTaxInfo& i) {
  return UsStateTaxInfoPy{std::string(i.state_code), std::string(i.state_name), i.state_rate.to_f64(),
                          i.has_local_taxes, i.origin_based, i.tax_shipping, i.tax_clothing, i.tax_food,
                          i.tax_digital};
}

EuVatInfoPy eu_vat_info_to_py(const tax::EuVatInfo& i) {
  return EuVatInfoPy{std::string(i.country_code), std::string(i.country_name), i.standard_rate.to_f64(),
                     optional_f64(i.reduced_rate), optional_f64(i.super_reduced_rate),
                     optional_f64(i.parking_rate)};
}

CanadianTaxInfoPy canadian_tax_info_to_py(const tax::CanadianTaxInfo& i) {
  return CanadianTaxInfoPy{std::string(i.province_code), std::string(i.province_name), i.gst_rate.to_f64(),
                           optional_f64(i.pst_rate), optional_f64(i.hst_rate), optional_f64(i.qst_rate),
                           i.total_rate.to_f64()};
}

}  // namespace kestrune::py
