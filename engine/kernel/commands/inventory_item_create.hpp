// inventory.item.create: one inventory item with its first balance at one
// location (location 1 when none is named), and a receipt movement for a
// positive initial quantity, under policy, exactly once per idempotency key.
// A taken SKU or a missing location is refused with a stored rejection.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/inventory/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kInventoryItemCreate = "inventory.item.create";

Status<json::JsonError> read_create_inventory_item(const json::Decoder& dec, const json::Value& v,
                                                   inventory::CreateInventoryItem& out);
json::Value create_inventory_item_payload_json(const inventory::CreateInventoryItem& payload);

json::Value inventory_item_json(const inventory::InventoryItem& item);
Status<json::JsonError> read_inventory_item(const json::Decoder& dec, const json::Value& v,
                                            inventory::InventoryItem& out);

Result<ExecutionReceipt, CommerceError> run_inventory_item_create_command(
    const KernelRunContext& context, const CommandEnvelope<inventory::CreateInventoryItem>& envelope);

}  // namespace kestrune::kernel
