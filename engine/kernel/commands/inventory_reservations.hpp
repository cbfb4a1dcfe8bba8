// The governed stock reservation commands: inventory.reserve sets stock
// aside for a holder, inventory.reservation.confirm confirms a reservation
// whole or in part (a part is split off as a new confirmed reservation), and
// inventory.reservation.release gives a reservation's stock back. Every one
// is judged against the balance version of the reservation's item and
// location, and lists exactly the outbox rows its own inventory operation
// wrote.
#pragma once

#include <optional>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/inventory/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kInventoryReserve = "inventory.reserve";
inline constexpr std::string_view kInventoryReservationConfirm = "inventory.reservation.confirm";
inline constexpr std::string_view kInventoryReservationRelease = "inventory.reservation.release";

struct ConfirmInventoryReservation {
  Uuid reservation_id;
  std::optional<Decimal> quantity;  // none: the whole reservation
};

struct ReleaseInventoryReservation {
  Uuid reservation_id;
};

Status<json::JsonError> read_reserve_inventory(const json::Decoder& dec, const json::Value& v,
                                               inventory::ReserveInventory& out);
Status<json::JsonError> read_confirm_inventory_reservation(const json::Decoder& dec, const json::Value& v,
                                                           ConfirmInventoryReservation& out);
Status<json::JsonError> read_release_inventory_reservation(const json::Decoder& dec, const json::Value& v,
                                                           ReleaseInventoryReservation& out);

json::Value inventory_reservation_json(const inventory::InventoryReservation& reservation);
Status<json::JsonError> read_inventory_reservation(const json::Decoder& dec, const json::Value& v,
                                                   inventory::InventoryReservation& out);

Result<ExecutionReceipt, CommerceError> run_inventory_reserve_command(
    const KernelRunContext& context, const CommandEnvelope<inventory::ReserveInventory>& envelope);
Result<ExecutionReceipt, CommerceError> run_inventory_reservation_confirm_command(
    const KernelRunContext& context, const CommandEnvelope<ConfirmInventoryReservation>& envelope);
Result<ExecutionReceipt, CommerceError> run_inventory_reservation_release_command(
    const KernelRunContext& context, const CommandEnvelope<ReleaseInventoryReservation>& envelope);

}  // namespace kestrune::kernel
