// Text forms of the bin enumerations: the stored texts, read with ASCII case
// folded.
#include "engine/domains/warehouse/bin_model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::warehouse {

namespace {

constexpr EnumTable<BinType> kBinTypeTable{{.texts = kBinTypeTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<BinMovementType> kBinMovementTypeTable{
    {.texts = kBinMovementTypeTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view bin_type_text(BinType type) { return kBinTypeTable.text(type); }

std::optional<BinType> parse_bin_type(std::string_view text) { return kBinTypeTable.find(text); }

std::string_view bin_movement_type_text(BinMovementType type) { return kBinMovementTypeTable.text(type); }

std::optional<BinMovementType> parse_bin_movement_type(std::string_view text) {
  return kBinMovementTypeTable.find(text);
}

}  // namespace kestrune::warehouse
