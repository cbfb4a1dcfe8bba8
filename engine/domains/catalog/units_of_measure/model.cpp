// Texts of the unit conversion rule type, read whole with ASCII case folded.
#include "engine/domains/catalog/units_of_measure/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::catalog {

namespace {

constexpr std::string_view kTypeTexts[] = {"SYSTEM", "SKU"};
constexpr EnumTable<ConversionRuleType> kTypeTable{{.texts = kTypeTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view conversion_rule_type_text(ConversionRuleType type) { return kTypeTable.text(type); }

std::optional<ConversionRuleType> parse_conversion_rule_type(std::string_view text) { return kTypeTable.find(text); }

}  // namespace kestrune::catalog
