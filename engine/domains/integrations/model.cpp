// Texts of the integration enumerations, read whole with ASCII case folded.
#include "engine/domains/integrations/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::integrations {

namespace {

// Converts the integration enumerations to their texts and back through constant tables. Position
// is the sole link between a text and its enumerator, so each array must follow the order of its
// enum: "trim" sits at index 3, as does FieldTransform::Trim. A text that matches no entry parses
// to an empty optional.
constexpr std::string_view kTransforms[] = {"none", "uppercase", "lowercase", "trim"};
constexpr std::string_view kDirections[] = {"inbound", "outbound"};
constexpr std::string_view kStatuses[] = {"pending", "sent", "acknowledged", "processed", "error"};

// Case folding applies to lookups: "UPPERCASE" finds Uppercase, while the text returned for it
// stays "uppercase".
constexpr EnumTable<FieldTransform> kTransformTable{{.texts = kTransforms, .fold = TextFold::AsciiCase}};
constexpr EnumTable<EdiDirection> kDirectionTable{{.texts = kDirections, .fold = TextFold::AsciiCase}};
constexpr EnumTable<EdiStatus> kStatusTable{{.texts = kStatuses, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view field_transform_text(FieldTransform t) { return kTransformTable.text(t); }
std::optional<FieldTransform> parse_field_transform(std::string_view text) { return kTransformTable.find(text); }
std::string_view edi_direction_text(EdiDirection d) { return kDirectionTable.text(d); }
std::string_view edi_status_text(EdiStatus s) { return kStatusTable.text(s); }
std::optional<EdiDirection> parse_edi_direction(std::string_view text) { return kDirectionTable.find(text); }
std::optional<EdiStatus> parse_edi_status(std::string_view text) { return kStatusTable.find(text); }

}  // namespace kestrune::integrations
