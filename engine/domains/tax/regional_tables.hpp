// Fixed reference tables of regional tax facts: sales tax of some US states,
// VAT rates of some European countries, sales taxes of the Canadian
// provinces, and the list of EU member states. They are answers for callers;
// the tax calculation does not read them. Rates are exact decimal fractions.
#pragma once

#include <optional>
#include <string_view>

#include "engine/core/decimal.hpp"

namespace kestrune::tax {

struct UsStateTaxInfo {
  std::string_view state_code;
  std::string_view state_name;
  Decimal state_rate;
  bool has_local_taxes = false;
  bool origin_based = false;
  bool tax_shipping = false;
  bool tax_clothing = false;
  bool tax_food = false;
  bool tax_digital = false;
};

struct EuVatInfo {
  std::string_view country_code;
  std::string_view country_name;
  Decimal standard_rate;
  std::optional<Decimal> reduced_rate;
  std::optional<Decimal> super_reduced_rate;
  std::optional<Decimal> parking_rate;
};

struct CanadianTaxInfo {
  std::string_view province_code;
  std::string_view province_name;
  Decimal gst_rate;
  std::optional<Decimal> pst_rate;
  std::optional<Decimal> hst_rate;
  std::optional<Decimal> qst_rate;
  Decimal total_rate;
};

// Each lookup upper-cases the code (full Unicode mapping, so "ca" and "Ca"
// find "CA") and matches only an exact two-byte key; no trimming.
std::optional<UsStateTaxInfo> us_state_tax_info(std::string_view state_code);
std::optional<EuVatInfo> eu_vat_info(std::string_view country_code);
std::optional<CanadianTaxInfo> canadian_tax_info(std::string_view province_code);
// Membership of the 27 EU states (GB is not one; "EL" is not Greece's code here).
bool is_eu_country(std::string_view country_code);

}  // namespace kestrune::tax
