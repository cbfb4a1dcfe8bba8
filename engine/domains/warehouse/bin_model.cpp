// Text forms of the bin enumerations.
#include "engine/domains/warehouse/bin_model.hpp"

#include "engine/core/enum_texts.hpp"

namespace kestrune::warehouse {

namespace {

template <typename E, std::size_t N>
std::optional<E> match_text(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (str_eq_ignore_ascii_case(texts[i], text)) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view bin_type_text(BinType type) { return kBinTypeTexts[static_cast<std::size_t>(type)]; }

std::optional<BinType> parse_bin_type(std::string_view text) { return match_text<BinType>(kBinTypeTexts, text); }

std::string_view bin_movement_type_text(BinMovementType type) {
  return kBinMovementTypeTexts[static_cast<std::size_t>(type)];
}

std::optional<BinMovementType> parse_bin_movement_type(std::string_view text) {
  return match_text<BinMovementType>(kBinMovementTypeTexts, text);
}

}  // namespace kestrune::warehouse
