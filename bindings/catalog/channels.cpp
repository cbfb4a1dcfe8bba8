// Python methods of Channels and the constructor of ChannelProductSyncItem.
// Every method but is_supported checks capability 11 under the shared mutex
// before it touches storage.
#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/catalog/channels/repository.hpp"

namespace kestrune::py::catalog_py {
namespace {

constexpr auto kCapability = database::BackendCapability::Channels;

constexpr const char* kCreateParams[] = {"name", "channel_type", "integration", "default_warehouse_id", "tags",
                                         "metadata"};
constexpr Signature kCreateSignature{"Channels.create()", kCreateParams, 2};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetSignature{"Channels.get()", kIdParams, 1};
constexpr const char* kUpdateParams[] = {"id", "name", "integration", "status", "default_warehouse_id", "tags",
                                         "metadata"};
constexpr Signature kUpdateSignature{"Channels.update()", kUpdateParams, 1};
constexpr const char* kListParams[] = {"channel_type", "status", "integration", "api_locked", "limit", "offset"};
constexpr Signature kListSignature{"Channels.list()", kListParams, 0};
constexpr Signature kDeleteSignature{"Channels.delete()", kIdParams, 1};
constexpr const char* kSetLockParams[] = {"id", "locked"};
constexpr Signature kSetLockSignature{"Channels.set_lock()", kSetLockParams, 2};
constexpr const char* kSyncParams[] = {"id", "items"};
constexpr Signature kSyncSignature{"Channels.sync_products()", kSyncParams, 2};
constexpr Signature kListMappingsSignature{"Channels.list_product_mappings()", kIdParams, 1};
constexpr const char* kSyncItemParams[] = {"channel_sku", "product_id", "internal_sku", "delete"};
// `delete` defaults to False, so an explicit None reaches its conversion.
constexpr Signature kSyncItemSignature{"ChannelProductSyncItem.__new__()", kSyncItemParams, 1, 0x8};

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

// The `id` argument as text, then (under the lock) as the channel's UUID.
bool channel_id_arg(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "channel", out); }

PyObject* channel_result(catalog::Channel channel) {
  return create_py_object(cls::Channel, channel_to_py(channel));
}

}  // namespace

PyObject* channels_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[6];
  if (!take_fastcall_args(kCreateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  catalog::CreateChannel input;
  std::string type_text;
  std::optional<std::string> warehouse_text, metadata_text;
  std::optional<std::vector<std::string>> tags;
  if (!text_arg(slots[0], "name", input.name)) return nullptr;
  if (!text_arg(slots[1], "channel_type", type_text)) return nullptr;
  if (!optional_text_arg(slots[2], "integration", input.integration)) return nullptr;
  if (!optional_text_arg(slots[3], "default_warehouse_id", warehouse_text)) return nullptr;
  if (!optional_text_list_arg(slots[4], "tags", tags)) return nullptr;
  if (!optional_text_arg(slots[5], "metadata", metadata_text)) return nullptr;

  LockedCall call(receiver, "Failed to create channel: ");
  if (!call.ok()) return nullptr;
  std::optional<catalog::ChannelType> type;
  if (!channel_type_arg(type_text, type)) return nullptr;
  input.channel_type = *type;
  if (!parse_optional_uuid_arg(warehouse_text, "default_warehouse_id", input.default_warehouse_id)) return nullptr;
  std::optional<json::Value> metadata;
  if (!optional_metadata_arg(metadata_text, metadata)) return nullptr;
  if (metadata) input.metadata = std::move(*metadata);
  if (tags) input.tags = std::move(*tags);
  if (!call.require(kCapability)) return nullptr;
  catalog::Channel created;
  if (!call.take(call.database().channels()->create(input), created)) return nullptr;
  return channel_result(std::move(created));
  KPY_GUARD_END(nullptr)
}

PyObject* channels_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kGetSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  LockedCall call(receiver, "Failed to get channel: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!channel_id_arg(id_text, id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::optional<catalog::Channel> found;
  if (!call.take(call.database().channels()->get(id), found)) return nullptr;
  if (!found) Py_RETURN_NONE;
  return channel_result(std::move(*found));
  KPY_GUARD_END(nullptr)
}

PyObject* channels_update(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[7];
  if (!take_fastcall_args(kUpdateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  catalog::UpdateChannel input;
  std::optional<std::string> status_text, warehouse_text, metadata_text;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  if (!optional_text_arg(slots[1], "name", input.name)) return nullptr;
  if (!optional_text_arg(slots[2], "integration", input.integration)) return nullptr;
  if (!optional_text_arg(slots[3], "status", status_text)) return nullptr;
  if (!optional_text_arg(slots[4], "default_warehouse_id", warehouse_text)) return nullptr;
  if (!optional_text_list_arg(slots[5], "tags", input.tags)) return nullptr;
  if (!optional_text_arg(slots[6], "metadata", metadata_text)) return nullptr;

  LockedCall call(receiver, "Failed to update channel: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!channel_id_arg(id_text, id)) return nullptr;
  if (!channel_status_arg(status_text, input.status)) return nullptr;
  if (!parse_optional_uuid_arg(warehouse_text, "default_warehouse_id", input.default_warehouse_id)) return nullptr;
  if (!optional_metadata_arg(metadata_text, input.metadata)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  catalog::Channel updated;
  if (!call.take(call.database().channels()->update(id, input), updated)) return nullptr;
  return channel_result(std::move(updated));
  KPY_GUARD_END(nullptr)
}

PyObject* channels_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[6];
  if (!take_fastcall_args(kListSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  catalog::ChannelFilter filter;
  std::optional<std::string> type_text, status_text;
  if (!optional_text_arg(slots[0], "channel_type", type_text)) return nullptr;
  if (!optional_text_arg(slots[1], "status", status_text)) return nullptr;
  if (!optional_text_arg(slots[2], "integration", filter.integration)) return nullptr;
  if (!optional_bool_arg(slots[3], "api_locked", filter.api_locked)) return nullptr;
  if (!optional_u32_arg(slots[4], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[5], "offset", filter.offset)) return nullptr;

  LockedCall call(receiver, "Failed to list channels: ");
  if (!call.ok()) return nullptr;
  if (!channel_type_arg(type_text, filter.channel_type)) return nullptr;
  if (!channel_status_arg(status_text, filter.status)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::vector<catalog::Channel> rows;
  if (!call.take(call.database().channels()->list(filter), rows)) return nullptr;
  std::vector<ChannelPy> out;
  out.reserve(rows.size());
  for (const catalog::Channel& c : rows) out.push_back(channel_to_py(c));
  return create_py_list(cls::Channel, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* channels_delete(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kDeleteSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  LockedCall call(receiver, "Failed to delete channel: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!channel_id_arg(id_text, id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  if (!call.check(call.database().channels()->delete_channel(id))) return nullptr;
  Py_RETURN_NONE;
  KPY_GUARD_END(nullptr)
}

PyObject* channels_set_lock(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[2];
  if (!take_fastcall_args(kSetLockSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  bool locked = false;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  if (!noted(to_bool(slots[1], locked), "locked")) return nullptr;
  LockedCall call(receiver, "Failed to set channel lock: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!channel_id_arg(id_text, id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  catalog::Channel channel;
  if (!call.take(call.database().channels()->set_lock(id, locked), channel)) return nullptr;
  return channel_result(std::move(channel));
  KPY_GUARD_END(nullptr)
}

PyObject* channels_sync_products(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[2];
  if (!take_fastcall_args(kSyncSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  std::vector<ChannelProductSyncItemPy> items;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  if (!input_list_arg(slots[1], "items", cls::ChannelProductSyncItem, "ChannelProductSyncItem", items))
    return nullptr;

  LockedCall call(receiver, "Failed to sync channel products: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!channel_id_arg(id_text, id)) return nullptr;
  std::vector<catalog::ChannelProductSyncEntry> entries;
  entries.reserve(items.size());
  for (ChannelProductSyncItemPy& item : items) {
    catalog::ChannelProductSyncEntry entry;
    if (!parse_optional_uuid_arg(item.product_id, "product_id", entry.product_id)) return nullptr;
    entry.channel_sku = std::move(item.channel_sku);
    entry.internal_sku = std::move(item.internal_sku);
    entry.delete_mapping = item.delete_;
    entries.push_back(std::move(entry));
  }
  if (!call.require(kCapability)) return nullptr;
  std::uint64_t changed = 0;
  if (!call.take(call.database().channels()->sync_product_mappings(id, entries), changed)) return nullptr;
  return PyLong_FromUnsignedLongLong(changed);
  KPY_GUARD_END(nullptr)
}

PyObject* channels_list_product_mappings(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kListMappingsSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  LockedCall call(receiver, "Failed to list channel product mappings: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!channel_id_arg(id_text, id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::vector<catalog::ChannelProductMapping> rows;
  if (!call.take(call.database().channels()->list_product_mappings(id), rows)) return nullptr;
  std::vector<ChannelProductMappingPy> out;
  out.reserve(rows.size());
  for (const auto& m : rows) out.push_back(mapping_to_py(m));
  return create_py_list(cls::ChannelProductMapping, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* construct_channel_product_sync_item(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_tuple_args(kSyncItemSignature, args, kwargs, slots)) return nullptr;
  ChannelProductSyncItemPy item;
  if (!text_arg(slots[0], "channel_sku", item.channel_sku)) return nullptr;
  if (!optional_text_arg(slots[1], "product_id", item.product_id)) return nullptr;
  if (!optional_text_arg(slots[2], "internal_sku", item.internal_sku)) return nullptr;
  if (slots[3] != nullptr && !noted(to_bool(slots[3], item.delete_), "delete")) return nullptr;
  return create_py_object(cls::ChannelProductSyncItem, std::move(item));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py::catalog_py
