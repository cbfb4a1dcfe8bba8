// Texts of the transfer order status, read whole with ASCII case folded.
#include "engine/domains/inventory/transfer_orders/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::inventory {

namespace {

constexpr std::array<std::string_view, kTransferOrderStatusCount> kStatusTexts = {
    "draft", "pending", "in_transit", "partially_received", "received", "cancelled"};
constexpr EnumTable<TransferOrderStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view transfer_order_status_text(TransferOrderStatus status) { return kStatusTable.text(status); }

std::optional<TransferOrderStatus> parse_transfer_order_status(std::string_view text) {
  return kStatusTable.find(text);
}

}  // namespace kestrune::inventory
