// Transfer orders: documents that move quantities of products from one
// warehouse to another. They record what was sent and received and never
// touch stock balances themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::inventory {

enum class TransferOrderStatus : std::uint8_t {
  Draft, Pending, InTransit, PartiallyReceived, Received, Cancelled
};
inline constexpr std::size_t kTransferOrderStatusCount = 6;

// "draft", "pending", "in_transit", "partially_received", "received", "cancelled".
std::string_view transfer_order_status_text(TransferOrderStatus status);
// One of the six texts, ASCII case ignored; nothing otherwise.
std::optional<TransferOrderStatus> parse_transfer_order_status(std::string_view text);

inline constexpr std::string_view kTransferOrderStatusTypePath =
    "kestrune_core::models::transfer_order::TransferOrderStatus";

struct TransferOrderItem {
  Uuid id;
  Uuid transfer_order_id;
  Uuid product_id;
  std::string sku;
  Decimal quantity;
  Decimal quantity_shipped;
  Decimal quantity_received;
};

struct TransferOrder {
  Uuid id;
  std::string number;  // "TO-" and the first eight characters of the id
  Uuid source_warehouse_id;
  Uuid destination_warehouse_id;
  TransferOrderStatus status = TransferOrderStatus::Draft;
  std::vector<TransferOrderItem> items;  // by SKU
  std::optional<Instant> expected_at;
  std::optional<Instant> shipped_at;
  std::optional<Instant> received_at;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

struct CreateTransferOrderItem {
  Uuid product_id;
  Decimal quantity;
};

struct CreateTransferOrder {
  Uuid source_warehouse_id;
  Uuid destination_warehouse_id;
  std::vector<CreateTransferOrderItem> items;
  std::optional<Instant> expected_at;
  std::optional<std::string> notes;
};

struct TransferOrderFilter {
  std::optional<TransferOrderStatus> status;
  std::optional<Uuid> source_warehouse_id;
  std::optional<Uuid> destination_warehouse_id;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

}  // namespace kestrune::inventory
