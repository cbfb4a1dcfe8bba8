// The governed order commands: orders.transition moves an order through its
// status machine (cancelling gives its stock back), orders.ship records a
// shipment and consumes the order's reservations. Both answer with the order
// as stored afterwards and list the outbox rows of the reservations they
// changed before their own "orders.updated.v1" row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/orders/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kOrdersTransition = "orders.transition";
inline constexpr std::string_view kOrdersShip = "orders.ship";

struct TransitionOrder {
  Uuid order_id;
  OrderStatus status = OrderStatus::Pending;
  std::optional<PaymentStatus> payment_status;  // none keeps the order's
};

struct ShipOrderCommand {
  Uuid order_id;
  std::optional<std::string> tracking_number;            // none keeps the stored one
  std::optional<std::vector<orders::ShipmentLineInput>> lines;  // none or empty: all that remains
};

Status<json::JsonError> read_transition_order(const json::Decoder& dec, const json::Value& v, TransitionOrder& out);
Status<json::JsonError> read_ship_order(const json::Decoder& dec, const json::Value& v, ShipOrderCommand& out);

// The order result of a receipt, with its items and addresses.
json::Value order_json(const orders::Order& order);
// Reads the order result of a stored receipt back (replay); null stays null.
const ResultReader& order_result_reader();

Result<ExecutionReceipt, CommerceError> run_orders_transition_command(
    const KernelRunContext& context, const CommandEnvelope<TransitionOrder>& envelope);
Result<ExecutionReceipt, CommerceError> run_orders_ship_command(const KernelRunContext& context,
                                                                const CommandEnvelope<ShipOrderCommand>& envelope);

}  // namespace kestrune::kernel
