#include "engine/domains/integrations/model.hpp"

#include "engine/core/enum_texts.hpp"

namespace kestrune::integrations {

namespace {

constexpr std::string_view kTransforms[] = {"none", "uppercase", "lowercase", "trim"};
constexpr std::string_view kDirections[] = {"inbound", "outbound"};
constexpr std::string_view kStatuses[] = {"pending", "sent", "acknowledged", "processed", "error"};

template <typename E, std::size_t N>
std::optional<E> parse_folded(std::string_view text, const std::string_view (&forms)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (str_eq_ignore_ascii_case(text, forms[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view field_transform_text(FieldTransform t) { return kTransforms[static_cast<int>(t)]; }
std::optional<FieldTransform> parse_field_transform(std::string_view text) {
  return parse_folded<FieldTransform>(text, kTransforms);
}
std::string_view edi_direction_text(EdiDirection d) { return kDirections[static_cast<int>(d)]; }
std::string_view edi_status_text(EdiStatus s) { return kStatuses[static_cast<int>(s)]; }
std::optional<EdiDirection> parse_edi_direction(std::string_view text) {
  return parse_folded<EdiDirection>(text, kDirections);
}
std::optional<EdiStatus> parse_edi_status(std::string_view text) { return parse_folded<EdiStatus>(text, kStatuses); }

}  // namespace kestrune::integrations
