// Records of sales channels: a named outlet of one of three kinds with an
// optional integration name and default warehouse, free tags and JSON
// metadata, a status ("deleted" is the soft delete) and an API lock that
// makes update and delete refuse while it is set. Also the mapping of each
// channel's own SKUs onto the engine's products.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::catalog {

enum class ChannelType : std::uint8_t { SalesChannel, FulfillmentChannel, EndToEndChannel };
enum class ChannelStatus : std::uint8_t { Active, Paused, Deleted };

// "sales_channel", "fulfillment_channel", "end_to_end_channel".
std::string_view channel_type_text(ChannelType type);
// "active", "paused", "deleted".
std::string_view channel_status_text(ChannelStatus status);
// The whole text compared ignoring ASCII case, untrimmed.
std::optional<ChannelType> parse_channel_type(std::string_view text);
std::optional<ChannelStatus> parse_channel_status(std::string_view text);

inline constexpr std::string_view kChannelTypeTypePath = "kestrune_core::models::channel::ChannelType";
inline constexpr std::string_view kChannelStatusTypePath = "kestrune_core::models::channel::ChannelStatus";

struct Channel {
  Uuid id;
  std::string name;
  ChannelType channel_type = ChannelType::SalesChannel;
  std::optional<std::string> integration;
  ChannelStatus status = ChannelStatus::Active;
  bool api_locked = false;
  std::optional<Uuid> default_warehouse_id;
  std::vector<std::string> tags;
  json::Value metadata;  // null when none was given
  Instant created_at;
  Instant updated_at;
};

struct CreateChannel {
  std::string name;
  ChannelType channel_type = ChannelType::SalesChannel;
  std::optional<std::string> integration;
  std::optional<Uuid> default_warehouse_id;
  std::vector<std::string> tags;
  json::Value metadata;
};

// Present fields replace their columns; nothing can be cleared back to NULL.
// The kind never changes and the lock moves only through set_lock.
struct UpdateChannel {
  std::optional<std::string> name;
  std::optional<std::string> integration;
  std::optional<ChannelStatus> status;
  std::optional<Uuid> default_warehouse_id;
  std::optional<std::vector<std::string>> tags;
  std::optional<json::Value> metadata;
};

struct ChannelFilter {
  std::optional<ChannelType> channel_type;
  std::optional<ChannelStatus> status;
  std::optional<std::string> integration;
  std::optional<bool> api_locked;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct ChannelProductMapping {
  Uuid channel_id;
  std::string channel_sku;
  Uuid product_id;
  std::string internal_sku;  // empty when the sync gave none
  Instant created_at;
  Instant updated_at;
};

// One instruction of a sync: remove the mapping of channel_sku (delete), or
// insert or replace it (product_id then required).
struct ChannelProductSyncEntry {
  std::string channel_sku;
  std::optional<Uuid> product_id;
  std::optional<std::string> internal_sku;
  bool delete_mapping = false;
};

}  // namespace kestrune::catalog
