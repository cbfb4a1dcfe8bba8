// Texts of the price-level adjustment type, read whole with ASCII case folded.
#include "engine/core/enum_table.hpp"
#include "engine/domains/pricing/price_level_repository.hpp"

namespace kestrune::pricing {

namespace {

constexpr std::string_view kAdjustmentTypeTexts[] = {"none", "percentage_discount", "percentage_markup"};
constexpr EnumTable<PriceAdjustmentType> kAdjustmentTypeTable{
    {.texts = kAdjustmentTypeTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view price_adjustment_type_text(PriceAdjustmentType type) { return kAdjustmentTypeTable.text(type); }

std::optional<PriceAdjustmentType> parse_price_adjustment_type(std::string_view text) {
  return kAdjustmentTypeTable.find(text);
}

}  // namespace kestrune::pricing
