// Text forms of the tax enumerations, their strict and lenient readers, the
// JSON form of a tax address and the rounding strategies of the settings.
#include "engine/domains/tax/model.hpp"

#include <array>
#include <cstddef>

#include "engine/core/enum_table.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::tax {

namespace {

// Translates the tax enumerations to and from text, writes an address as JSON and maps rounding
// names to strategies. Each enumeration has one text array, shared by its strict and lenient
// tables where both exist; the public functions only forward to those tables, the lenient ones
// adding a default. The arrays must list their texts in the enumerator order of model.hpp, since
// position is all that ties a text to its value.
constexpr std::array<std::string_view, 6> kLevelTexts = {"country", "state",    "county",
                                                         "city",    "district", "special"};
// "gst" is at index 2 because TaxType::Gst has the value 2. A new type goes at the same place in
// both lists; with the size raised but no text added, the last entry would be an empty view.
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

// The strict readers fold ASCII case; the lenient ones, for stored rows,
// lower-case in full and fall back to a default.
constexpr EnumTable<JurisdictionLevel> kLevelTable{{.texts = kLevelTexts, .fold = TextFold::AsciiCase}};
// Reads the same words as the strict table; only the folding differs, here covering letters
// outside ASCII as well.
constexpr EnumTable<JurisdictionLevel> kLevelLenientTable{{.texts = kLevelTexts, .fold = TextFold::UnicodeLower}};
constexpr EnumTable<TaxType> kTaxTypeTable{{.texts = kTaxTypeTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<TaxType> kTaxTypeLenientTable{{.texts = kTaxTypeTexts, .fold = TextFold::UnicodeLower}};
constexpr EnumTable<ProductTaxCategory> kCategoryTable{{.texts = kCategoryTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<ProductTaxCategory> kCategoryLenientTable{
    {.texts = kCategoryTexts, .fold = TextFold::UnicodeLower}};
// Extra spellings accepted on reading, beside the stored "non_profit". Their order matters: the
// lenient table takes only the first, so "nonprofit" must stay in front.
constexpr EnumSpelling kExemptionSpellings[] = {spelling("nonprofit", ExemptionType::NonProfit),
                                                spelling("non-profit", ExemptionType::NonProfit)};
constexpr EnumTable<ExemptionType> kExemptionTable{
    {.texts = kExemptionTexts, .spellings = kExemptionSpellings, .fold = TextFold::AsciiCase}};
// With first(1) the hyphenated form is left out: "Non-Profit" reads as NonProfit in the strict
// reader but falls back to Other in the lenient one.
constexpr EnumTable<ExemptionType> kExemptionLenientTable{
    {.texts = kExemptionTexts, .spellings = std::span(kExemptionSpellings).first(1), .fold = TextFold::UnicodeLower}};
// The name of an exemption type as its certificate states it.
constexpr std::array<std::string_view, 11> kExemptionNames = {
    "resale",   "nonprofit",     "government",   "educational", "religious", "medical",
    "manufacturing", "agricultural", "export",   "diplomatic",  "other"};
// Used only to write names, never to find them, so it sets no folding.
constexpr EnumTable<ExemptionType> kExemptionNameTable{{.texts = kExemptionNames}};
constexpr EnumTable<TaxCalculationMethod> kCalculationMethodTable{
    {.texts = kCalculationMethodTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<TaxCompoundMethod> kCompoundMethodTable{
    {.texts = kCompoundMethodTexts, .fold = TextFold::AsciiCase}};

// Changes only the bytes A to Z, so UTF-8 sequences pass through intact and the locale has no
// influence.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string_view jurisdiction_level_text(JurisdictionLevel level) { return kLevelTable.text(level); }
std::string_view tax_type_text(TaxType type) { return kTaxTypeTable.text(type); }
std::string_view product_tax_category_text(ProductTaxCategory category) { return kCategoryTable.text(category); }
std::string_view exemption_type_text(ExemptionType type) { return kExemptionTable.text(type); }
std::string_view exemption_type_name(ExemptionType type) { return kExemptionNameTable.text(type); }
std::string_view calculation_method_text(TaxCalculationMethod method) { return kCalculationMethodTable.text(method); }
std::string_view compound_method_text(TaxCompoundMethod method) { return kCompoundMethodTable.text(method); }

std::optional<JurisdictionLevel> parse_jurisdiction_level(std::string_view text) { return kLevelTable.find(text); }
std::optional<TaxCompoundMethod> parse_compound_method(std::string_view text) {
  return kCompoundMethodTable.find(text);
}
std::optional<TaxType> parse_tax_type(std::string_view text) { return kTaxTypeTable.find(text); }
std::optional<ProductTaxCategory> parse_product_tax_category(std::string_view text) {
  return kCategoryTable.find(text);
}
std::optional<TaxCalculationMethod> parse_calculation_method(std::string_view text) {
  return kCalculationMethodTable.find(text);
}
std::optional<ExemptionType> parse_exemption_type(std::string_view text) { return kExemptionTable.find(text); }

// The caller cannot tell a fallback from a match: "province" and "country" both give Country. Use
// the strict reader where bad text must be noticed.
JurisdictionLevel parse_jurisdiction_level_lenient(std::string_view text) {
  return kLevelLenientTable.find(text).value_or(JurisdictionLevel::Country);
}
TaxType parse_tax_type_lenient(std::string_view text) {
  return kTaxTypeLenientTable.find(text).value_or(TaxType::SalesTax);
}
ProductTaxCategory parse_product_tax_category_lenient(std::string_view text) {
  return kCategoryLenientTable.find(text).value_or(ProductTaxCategory::Standard);
}
ExemptionType parse_exemption_type_lenient(std::string_view text) {
  return kExemptionLenientTable.find(text).value_or(ExemptionType::Other);
}

// The five optional members go through a table of names and pointers; country, which is always
// present, is written last by hand. With only city and country set, the result is
// {"line1":null,"line2":null,"city":"Lyon","state":null,"postal_code":null,"country":"FR"}.
std::string TaxAddress::to_json() const {
  struct Key {
    std::string_view name;
    // Points at the member itself, so nothing is copied; the table is used only within this call.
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
    // Needs no condition, because the country member always follows.
    out += ',';
  }
  json::write_json_string(out, "country");
  out += ':';
  json::write_json_string(out, country);
  out += '}';
  return out;
}

// Compares whole names after lower-casing, without trimming or replacing hyphens, so "half-even"
// matches no branch and gets the default. The examples below round to two places.
RoundingStrategy rounding_strategy_for_mode(std::string_view mode) {
  const std::string m = ascii_lower(mode);
  // Ties go to the even digit: 2.345 becomes 2.34 and 2.355 becomes 2.36.
  if (m == "half_even" || m == "half_to_even" || m == "banker" || m == "bankers")
    return RoundingStrategy::MidpointNearestEven;
  // Only ties are affected: 2.345 becomes 2.34, but 2.346 still becomes 2.35.
  if (m == "half_down") return RoundingStrategy::MidpointTowardZero;
  // Drops the extra digits whatever they are: 2.349 becomes 2.34 and -2.349 becomes -2.34.
  if (m == "down" || m == "truncate" || m == "toward_zero") return RoundingStrategy::ToZero;
  // Any non-zero remainder moves outwards, so 2.341 becomes 2.35 and -2.341 becomes -2.35.
  if (m == "up" || m == "away_from_zero") return RoundingStrategy::AwayFromZero;
  // Differs from "down" only below zero: -2.341 becomes -2.35 here.
  if (m == "floor") return RoundingStrategy::ToNegativeInfinity;
  if (m == "ceil" || m == "ceiling") return RoundingStrategy::ToPositiveInfinity;
  // "half_up", the default of TaxSettings, has no branch of its own and lands here along with
  // unknown names: 2.345 becomes 2.35 and -2.345 becomes -2.35.
  return RoundingStrategy::MidpointAwayFromZero;
}

}  // namespace kestrune::tax
