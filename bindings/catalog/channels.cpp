// Python methods of Channels and the constructor of ChannelProductSyncItem.
// Every method but is_supported checks capability 11 under the shared mutex
// before it touches storage.
#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/catalog/channels/repository.hpp"

namespace kestrune::py::catalog_py {
namespace {

constexpr auto kCapability = database::BackendCapability::Channels;

constexpr Method kCreate{"Channels.create()", kChannelsCreateParams, "Failed to create channel: "};
constexpr Method kGet{"Channels.get()", kChannelsGetParams, "Failed to get channel: "};
constexpr Method kUpdate{"Channels.update()", kChannelsUpdateParams, "Failed to update channel: "};
constexpr Method kList{"Channels.list()", kChannelsListParams, "Failed to list channels: "};
constexpr Method kDelete{"Channels.delete()", kChannelsDeleteParams, "Failed to delete channel: "};
constexpr Method kSetLock{"Channels.set_lock()", kChannelsSetLockParams, "Failed to set channel lock: "};
constexpr Method kSync{"Channels.sync_products()", kChannelsSyncProductsParams,
                       "Failed to sync channel products: "};
constexpr Method kListMappings{"Channels.list_product_mappings()", kChannelsListProductMappingsParams,
                               "Failed to list channel product mappings: "};
// `delete` defaults to False, so an explicit None reaches its conversion.
constexpr Signature kSyncItemSignature{"ChannelProductSyncItem.__new__()",
                                       kConstructChannelProductSyncItemParams};

bool channel_type_arg(const std::optional<std::string>& text, std::optional<catalog::ChannelType>& out) {
  out.reset();
  if (!text) return true;
  out = catalog::parse_channel_type(*text);
  if (!out) raise_value_error("Invalid channel type: " + *text);
  return out.has_value();
}

bool channel_status_arg(const std::optional<std::string>& text, std::optional<catalog::ChannelStatus>& out) {
  out.reset();
  if (!text) return true;
  out = catalog::parse_channel_status(*text);
  if (!out) raise_value_error("Invalid channel status: " + *text);
  return out.has_value();
}

bool optional_metadata_arg(const std::optional<std::string>& text, std::optional<json::Value>& out) {
  out.reset();
  if (!text) return true;
  json::Value value;
  if (!parse_json_arg(*text, "metadata", value)) return false;
  out = std::move(value);
  return true;
}

// The `id` argument as the channel's UUID.
bool channel_id_arg(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "channel", out); }

PyObject* channel_result(catalog::Channel& channel) {
  return create_py_object(cls::Channel, channel_to_py(channel));
}

}  // namespace

std::vector<std::string> channel_type_texts() {
  std::vector<std::string> out;
  for (auto type : {catalog::ChannelType::SalesChannel, catalog::ChannelType::FulfillmentChannel,
                    catalog::ChannelType::EndToEndChannel})
    out.emplace_back(catalog::channel_type_text(type));
  return out;
}

std::vector<std::string> channel_status_texts() {
  std::vector<std::string> out;
  for (auto status : {catalog::ChannelStatus::Active, catalog::ChannelStatus::Paused, catalog::ChannelStatus::Deleted})
    out.emplace_back(catalog::channel_status_text(status));
  return out;
}

KPY_API_METHOD(channels_create) {
  catalog::CreateChannel input;
  std::optional<std::string> type_text, warehouse_text, metadata_text;
  std::optional<std::vector<std::string>> tags;
  catalog::Channel created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        type_text.emplace();
        return text_arg(s, kCreate["name"], input.name) && text_arg(s, kCreate["channel_type"], *type_text) &&
               optional_text_arg(s, kCreate["integration"], input.integration) &&
               optional_text_arg(s, kCreate["default_warehouse_id"], warehouse_text) &&
               optional_text_list_arg(s, kCreate["tags"], tags) &&
               optional_text_arg(s, kCreate["metadata"], metadata_text);
      },
      [&](Call& c) {
        std::optional<catalog::ChannelType> type;
        if (!channel_type_arg(type_text, type)) return false;
        input.channel_type = *type;
        if (!parse_optional_uuid_arg(warehouse_text, "default_warehouse_id", input.default_warehouse_id))
          return false;
        std::optional<json::Value> metadata;
        if (!optional_metadata_arg(metadata_text, metadata)) return false;
        if (metadata) input.metadata = std::move(*metadata);
        if (tags) input.tags = std::move(*tags);
        return c.require(kCapability) && c.take(c.database().channels()->create(input), created);
      },
      [&] { return channel_result(created); });
}

KPY_API_METHOD(channels_get) {
  std::optional<catalog::Channel> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, channel_id_arg,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().channels()->get(id), found);
      },
      [&] { return optional_record(cls::Channel, found, channel_to_py); });
}

KPY_API_METHOD(channels_update) {
  std::string_view id_text;
  catalog::UpdateChannel input;
  std::optional<std::string> status_text, warehouse_text, metadata_text;
  catalog::Channel updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) &&
               optional_text_arg(s, kUpdate["name"], input.name) &&
               optional_text_arg(s, kUpdate["integration"], input.integration) &&
               optional_text_arg(s, kUpdate["status"], status_text) &&
               optional_text_arg(s, kUpdate["default_warehouse_id"], warehouse_text) &&
               optional_text_list_arg(s, kUpdate["tags"], input.tags) &&
               optional_text_arg(s, kUpdate["metadata"], metadata_text);
      },
      [&](Call& c) {
        Uuid id;
        return channel_id_arg(id_text, id) && channel_status_arg(status_text, input.status) &&
               parse_optional_uuid_arg(warehouse_text, "default_warehouse_id",
                                       input.default_warehouse_id) &&
               optional_metadata_arg(metadata_text, input.metadata) && c.require(kCapability) &&
               c.take(c.database().channels()->update(id, input), updated);
      },
      [&] { return channel_result(updated); });
}

KPY_API_METHOD(channels_list) {
  catalog::ChannelFilter filter;
  std::optional<std::string> type_text, status_text;
  std::vector<catalog::Channel> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["channel_type"], type_text) &&
               optional_text_arg(s, kList["status"], status_text) &&
               optional_text_arg(s, kList["integration"], filter.integration) &&
               optional_bool_arg(s, kList["api_locked"], filter.api_locked) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        return channel_type_arg(type_text, filter.channel_type) &&
               channel_status_arg(status_text, filter.status) && c.require(kCapability) &&
               c.take(c.database().channels()->list(filter), rows);
      },
      [&] { return record_list(cls::Channel, rows, channel_to_py); });
}

KPY_API_METHOD(channels_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, channel_id_arg,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.check(c.database().channels()->delete_channel(id));
      },
      py_none);
}

KPY_API_METHOD(channels_set_lock) {
  std::string_view id_text;
  bool locked = false;
  catalog::Channel channel;
  return run_method<kSetLock>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kSetLock["id"], id_text) &&
               bool_arg(s, kSetLock["locked"], locked);
      },
      [&](Call& c) {
        Uuid id;
        return channel_id_arg(id_text, id) && c.require(kCapability) &&
               c.take(c.database().channels()->set_lock(id, locked), channel);
      },
      [&] { return channel_result(channel); });
}

KPY_API_METHOD(channels_sync_products) {
  std::string_view id_text;
  std::vector<ChannelProductSyncItemPy> items;
  std::uint64_t changed = 0;
  return run_method<kSync>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kSync["id"], id_text) &&
               input_list_arg(s, kSync["items"], cls::ChannelProductSyncItem, items);
      },
      [&](Call& c) {
        Uuid id;
        if (!channel_id_arg(id_text, id)) return false;
        std::vector<catalog::ChannelProductSyncEntry> entries;
        entries.reserve(items.size());
        for (ChannelProductSyncItemPy& item : items) {
          catalog::ChannelProductSyncEntry entry;
          if (!parse_optional_uuid_arg(item.product_id, "product_id", entry.product_id)) return false;
          entry.channel_sku = std::move(item.channel_sku);
          entry.internal_sku = std::move(item.internal_sku);
          entry.delete_mapping = item.delete_;
          entries.push_back(std::move(entry));
        }
        return c.require(kCapability) &&
               c.take(c.database().channels()->sync_product_mappings(id, entries), changed);
      },
      [&] { return PyLong_FromUnsignedLongLong(changed); });
}

KPY_API_METHOD(channels_list_product_mappings) {
  std::vector<catalog::ChannelProductMapping> rows;
  return run_id_method(
      kListMappings, KPY_ROAD_ARGS, channel_id_arg,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().channels()->list_product_mappings(id), rows);
      },
      [&] { return record_list(cls::ChannelProductMapping, rows, mapping_to_py); });
}

PyObject* construct_channel_product_sync_item(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kSyncItemSignature.params.size()];
  if (!take_tuple_args(kSyncItemSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSyncItemSignature>(slots);
  ChannelProductSyncItemPy item;
  if (!text_arg(s, kSyncItemSignature["channel_sku"], item.channel_sku)) return nullptr;
  if (!optional_text_arg(s, kSyncItemSignature["product_id"], item.product_id)) return nullptr;
  if (!optional_text_arg(s, kSyncItemSignature["internal_sku"], item.internal_sku)) return nullptr;
  if (!bool_arg(s, kSyncItemSignature["delete"], item.delete_)) return nullptr;
  return create_py_object(cls::ChannelProductSyncItem, std::move(item));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py::catalog_py
