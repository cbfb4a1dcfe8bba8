// Text forms of the tax enumerations, their strict and lenient readers, the
// JSON form of a tax address and the rounding strategies of the settings.
#include "engine/domains/tax/model.hpp"

#include <array>
#include <cstddef>

#include "engine/core/enum_texts.hpp"
#include "engine/core/json_write.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::tax {

namespace {

constexpr std::array<std::string_view, 6> kLevelTexts = {"country", "state",    "county",
                                                         "city",    "district", "special"};
constexpr std::array<std::string_view, 8> kTaxTypeTexts = {
    "sales_tax", "vat", "gst", "hst", "pst", "qst", "consumption_tax", "custom"};
constexpr std::array<std::string_view, 12> kCategoryTexts = {
    "standard", "reduced",  "super_reduced", "zero_rated",    "exempt",  "digital",
    "clothing", "food",     "prepared_food", "medical",       "educational", "luxury"};
constexpr std::array<std::string_view, 11> kExemptionTexts = {
    "resale",   "non_profit",    "government",   "educational", "religious", "medical",
    "manufacturing", "agricultural", "export",   "diplomatic",  "other"};
constexpr std::array<std::string_view, 2> kCalculationMethodTexts = {"exclusive", "inclusive"};
constexpr std::array<std::string_view, 3> kCompoundMethodTexts = {"combined", "compound",
                                                                  "separate"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <typename E, std::size_t N>
std::optional<E> exact_match(std::string_view text, const std::array<std::string_view, N>& forms) {
  for (std::size_t i = 0; i < N; ++i)
    if (text == forms[i]) return static_cast<E>(i);
  return std::nullopt;
}

template <typename E, std::size_t N>
std::optional<E> match_ignoring_ascii_case(std::string_view text,
                                           const std::array<std::string_view, N>& forms) {
  for (std::size_t i = 0; i < N; ++i)
    if (str_eq_ignore_ascii_case(text, forms[i])) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view jurisdiction_level_text(JurisdictionLevel level) {
  return kLevelTexts[static_cast<std::size_t>(level)];
}
std::string_view tax_type_text(TaxType type) { return kTaxTypeTexts[static_cast<std::size_t>(type)]; }
std::string_view product_tax_category_text(ProductTaxCategory category) {
  return kCategoryTexts[static_cast<std::size_t>(category)];
}
std::string_view exemption_type_text(ExemptionType type) {
  return kExemptionTexts[static_cast<std::size_t>(type)];
}
std::string_view exemption_type_name(ExemptionType type) {
  return type == ExemptionType::NonProfit ? "nonprofit" : exemption_type_text(type);
}
std::string_view calculation_method_text(TaxCalculationMethod method) {
  return kCalculationMethodTexts[static_cast<std::size_t>(method)];
}
std::string_view compound_method_text(TaxCompoundMethod method) {
  return kCompoundMethodTexts[static_cast<std::size_t>(method)];
}

std::optional<JurisdictionLevel> parse_jurisdiction_level(std::string_view text) {
  return exact_match<JurisdictionLevel>(ascii_lower(text), kLevelTexts);
}
std::optional<TaxCompoundMethod> parse_compound_method(std::string_view text) {
  return exact_match<TaxCompoundMethod>(ascii_lower(text), kCompoundMethodTexts);
}
std::optional<TaxType> parse_tax_type(std::string_view text) {
  return match_ignoring_ascii_case<TaxType>(text, kTaxTypeTexts);
}
std::optional<ProductTaxCategory> parse_product_tax_category(std::string_view text) {
  return match_ignoring_ascii_case<ProductTaxCategory>(text, kCategoryTexts);
}
std::optional<TaxCalculationMethod> parse_calculation_method(std::string_view text) {
  return match_ignoring_ascii_case<TaxCalculationMethod>(text, kCalculationMethodTexts);
}
std::optional<ExemptionType> parse_exemption_type(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "nonprofit" || lower == "non-profit") return ExemptionType::NonProfit;
  return exact_match<ExemptionType>(lower, kExemptionTexts);
}

JurisdictionLevel parse_jurisdiction_level_lenient(std::string_view text) {
  return exact_match<JurisdictionLevel>(to_lower_full(text), kLevelTexts)
      .value_or(JurisdictionLevel::Country);
}
TaxType parse_tax_type_lenient(std::string_view text) {
  return exact_match<TaxType>(to_lower_full(text), kTaxTypeTexts).value_or(TaxType::SalesTax);
}
ProductTaxCategory parse_product_tax_category_lenient(std::string_view text) {
  return exact_match<ProductTaxCategory>(to_lower_full(text), kCategoryTexts)
      .value_or(ProductTaxCategory::Standard);
}
ExemptionType parse_exemption_type_lenient(std::string_view text) {
  const std::string lower = to_lower_full(text);
  if (lower == "nonprofit") return ExemptionType::NonProfit;
  return exact_match<ExemptionType>(lower, kExemptionTexts).value_or(ExemptionType::Other);
}

std::string TaxAddress::to_json() const {
  struct Key {
    std::string_view name;
    const std::optional<std::string>* value;
  };
  const Key keys[] = {{"line1", &line1}, {"line2", &line2}, {"city", &city},
                      {"state", &state}, {"postal_code", &postal_code}};
  std::string out = "{";
  for (const Key& k : keys) {
    json::write_json_string(out, k.name);
    out += ':';
    if (*k.value) json::write_json_string(out, **k.value);
    else out += "null";
    out += ',';
  }
  json::write_json_string(out, "country");
  out += ':';
  json::write_json_string(out, country);
  out += '}';
  return out;
}

RoundingStrategy rounding_strategy_for_mode(std::string_view mode) {
  const std::string m = ascii_lower(mode);
  if (m == "half_even" || m == "half_to_even" || m == "banker" || m == "bankers")
    return RoundingStrategy::MidpointNearestEven;
  if (m == "half_down") return RoundingStrategy::MidpointTowardZero;
  if (m == "down" || m == "truncate" || m == "toward_zero") return RoundingStrategy::ToZero;
  if (m == "up" || m == "away_from_zero") return RoundingStrategy::AwayFromZero;
  if (m == "floor") return RoundingStrategy::ToNegativeInfinity;
  if (m == "ceil" || m == "ceiling") return RoundingStrategy::ToPositiveInfinity;
  return RoundingStrategy::MidpointAwayFromZero;
}

}  // namespace kestrune::tax
