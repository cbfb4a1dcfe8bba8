// Texts of the channel type and status, read whole with ASCII case folded.
#include "engine/domains/catalog/channels/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::catalog {

namespace {

// Two constant tables turn channel types and statuses into their stored texts and back, and the
// four functions only forward to them. A text is paired with its enumerator by position alone, so
// each list must keep the order of its enum: "paused" at index 1 stands for ChannelStatus::Paused.
constexpr std::string_view kTypeTexts[] = {"sales_channel", "fulfillment_channel", "end_to_end_channel"};
constexpr std::string_view kStatusTexts[] = {"active", "paused", "deleted"};
constexpr EnumTable<ChannelType> kTypeTable{{.texts = kTypeTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<ChannelStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view channel_type_text(ChannelType type) { return kTypeTable.text(type); }
std::string_view channel_status_text(ChannelStatus status) { return kStatusTable.text(status); }
std::optional<ChannelType> parse_channel_type(std::string_view text) { return kTypeTable.find(text); }
std::optional<ChannelStatus> parse_channel_status(std::string_view text) { return kStatusTable.find(text); }

}  // namespace kestrune::catalog
