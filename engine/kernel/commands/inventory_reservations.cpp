// The reservation commands: payload and result forms, and their apply bodies
// on top of the inventory area's in-transaction reservation operations.
#include "engine/kernel/commands/inventory_reservations.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/domains/inventory/reservations.hpp"
#include "engine/domains/inventory/rows.hpp"
#include "engine/kernel/commands/stock_reads.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

namespace {

using inventory::InventoryReservation;
using inventory::ReservationStatus;
using inventory::ReserveInventory;
using json::Presence;
using json::RecordShape;
using storage::SqliteAccessError;

constexpr std::string_view kAggregateType = events::outbox_type::kAggregateInventoryReservation;
constexpr std::string_view kValidationFailed = "commerce.inventory_validation_failed";
constexpr std::string_view kVersionConflict = "kernel.version_conflict";
constexpr std::string_view kBalanceVersionMismatch = "inventory balance version does not match expected_version";

const std::array<std::string_view, inventory::kReservationStatusCount>& reservation_status_names() {
  static const auto names = [] {
    std::array<std::string_view, inventory::kReservationStatusCount> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = inventory::reservation_status_text(static_cast<ReservationStatus>(i));
    return out;
  }();
  return names;
}

Result<ReservationStatus, JsonError> read_reservation_status(const Decoder& dec, const json::Value& v) {
  return read_enum<ReservationStatus>(dec, v, reservation_status_names());
}

const ResultReader& reservation_result_reader() {
  static const ResultReader reader = [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
    InventoryReservation reservation;
    KR_TRY(read_inventory_reservation(dec, v, reservation));
    return inventory_reservation_json(reservation);
  };
  return reader;
}

// Open reservations past their expiry at `now`: they still hold allocated
// stock, but the reservation about to be made expires them first. They are
// the rows that reservation's own sweep finds, read by the same statement, so
// the stock and version judged here are what the apply then does, and the
// cost follows the lapsed reservations alone.
struct LapsedStock {
  Decimal quantity;
  std::int32_t count = 0;
};

Result<LapsedStock, SqliteAccessError> lapsed_stock(storage::Connection& connection, std::int64_t item_id,
                                                    std::int32_t location_id, const Instant& now) {
  KR_ASSIGN(std::vector<inventory::LapsedReservation> lapsed,
            inventory::find_lapsed_reservations(connection, item_id, location_id, now));
  LapsedStock out;
  for (const inventory::LapsedReservation& row : lapsed) {
    auto sum = out.quantity.checked_add(row.quantity);
    if (!sum.ok())
      return Err(SqliteAccessError::boxed(CommerceError::validation_error("lapsed reservation quantities overflow")));
    out.quantity = sum.value();
    ++out.count;
  }
  return out;
}

Result<ExecutionReceipt, SqliteAccessError> apply_reserve(GovernedApply& apply, const ReserveInventory& payload,
                                                          const Instant& started_at) {
  storage::Connection& connection = apply.connection();
  const std::int32_t location_id = payload.location_id.value_or(inventory::kDefaultLocationId);
  KR_ASSIGN(std::optional<inventory::InventoryItem> item, inventory::find_item_by_sku(connection, payload.sku));
  if (!item) return apply.reject("commerce.inventory_item_not_found", "inventory item does not exist");
  KR_ASSIGN(std::optional<inventory::InventoryBalance> balance,
            inventory::find_balance(connection, item->id, location_id));
  if (!balance)
    return apply.reject("commerce.inventory_balance_not_found",
                        "inventory balance does not exist at the requested location");
  const std::int32_t version_before = balance->version;
  KR_ASSIGN(LapsedStock lapsed, lapsed_stock(connection, item->id, location_id, started_at));
  auto available = balance->quantity_available.checked_add(lapsed.quantity);
  if (!available.ok())
    return Err(SqliteAccessError::boxed(CommerceError::validation_error("available quantity overflow")));
  if (apply.envelope().expected_version && *apply.envelope().expected_version != version_before)
    return apply.reject(std::string(kVersionConflict), std::string(kBalanceVersionMismatch), version_before);
  if (available.value() < payload.quantity)
    return apply.reject("commerce.insufficient_stock", "requested " + payload.quantity.to_string() +
                                                           ", available " + available.value().to_string());
  if (apply.preview()) return apply.previewed(std::nullopt, version_before, version_before + lapsed.count + 1);

  KR_ASSIGN(inventory::ReservationCreated created, inventory::reserve_inventory_in_tx(connection, payload));
  KR_TRY(apply.adopt_outbox(created.outbox_event_id));
  KR_ASSIGN(std::int32_t version_after, read_inventory_balance_version(connection, item->id, location_id));
  return apply.succeeded(inventory_reservation_json(created.reservation), created.reservation.id.to_string(),
                         version_before, version_after);
}

// Confirm (with an optional part) or release.
struct ReservationTransition {
  bool release = false;
  std::optional<Decimal> quantity;  // confirm only
};

constexpr std::string_view kReservationExpiredMessage = "inventory reservation has expired";

Result<ExecutionReceipt, SqliteAccessError> apply_reservation_transition(GovernedApply& apply,
                                                                         const Uuid& reservation_id,
                                                                         const ReservationTransition& transition,
                                                                         const Instant& started_at) {
  storage::Connection& connection = apply.connection();
  KR_ASSIGN(std::optional<InventoryReservation> loaded, load_inventory_reservation(connection, reservation_id));
  if (!loaded) return apply.reject("commerce.reservation_not_found", "inventory reservation does not exist");
  KR_ASSIGN(std::int32_t version_before,
            read_inventory_balance_version(connection, loaded->item_id, loaded->location_id));
  if (apply.envelope().expected_version && *apply.envelope().expected_version != version_before)
    return apply.reject(std::string(kVersionConflict), std::string(kBalanceVersionMismatch), version_before);

  const bool open = inventory::is_open_reservation_status(loaded->status);
  const bool lapsed = open && loaded->expires_at && *loaded->expires_at < started_at;
  if (!transition.release) {
    if (loaded->status == ReservationStatus::Cancelled || loaded->status == ReservationStatus::Released)
      return apply.reject("commerce.reservation_not_confirmable",
                          "released or cancelled reservations cannot be confirmed");
    if (transition.quantity && loaded->status == ReservationStatus::Confirmed)
      return apply.reject("commerce.reservation_not_confirmable",
                          "an already-confirmed reservation cannot be partially confirmed");
  }

  if (apply.preview()) {
    // The prediction follows what the apply below would do: a confirmation
    // of an expired or lapsed open reservation is refused (a confirmed one
    // is left as it is), and only an expiry or a release moves the balance.
    if (!transition.release) {
      const bool refused = loaded->status == ReservationStatus::Expired ||
                           (lapsed && loaded->status != ReservationStatus::Confirmed);
      if (refused) return apply.reject("commerce.reservation_expired", std::string(kReservationExpiredMessage));
      return apply.previewed(inventory_reservation_json(*loaded), version_before, version_before);
    }
    return apply.previewed(inventory_reservation_json(*loaded), version_before, version_before + (open ? 1 : 0));
  }

  inventory::ReservationOutcome outcome;
  if (transition.release) {
    KR_ASSIGN(outcome, inventory::release_inventory_reservation_in_tx(connection, reservation_id, started_at));
  } else if (transition.quantity) {
    KR_ASSIGN(outcome,
              inventory::split_inventory_reservation(connection, reservation_id, *transition.quantity, started_at));
  } else {
    KR_ASSIGN(outcome, inventory::confirm_inventory_reservation_in_tx(connection, reservation_id, started_at));
  }
  // A confirmation that found the reservation expired (or expired it now)
  // confirmed nothing: the caller must not take it for a success. The
  // expiry stays and commits with the refusal.
  if (!transition.release && outcome.lapsed)
    return apply.reject("commerce.reservation_expired", std::string(kReservationExpiredMessage));

  Uuid result_id = reservation_id;
  if (outcome.outbox_event_id) {
    KR_TRY(apply.adopt_outbox(*outcome.outbox_event_id));
    // A split reports the new reservation, which its row is about.
    if (std::optional<std::string> aggregate = read_outbox_aggregate_id(connection, *outcome.outbox_event_id)) {
      auto parsed = Uuid::parse(*aggregate);
      if (parsed.ok()) result_id = parsed.value();
    }
  }
  KR_ASSIGN(std::optional<InventoryReservation> result, load_inventory_reservation(connection, result_id));
  if (!result) return Err(SqliteAccessError::boxed(CommerceError::reservation_not_found(result_id.to_string())));
  KR_ASSIGN(std::int32_t version_after,
            read_inventory_balance_version(connection, result->item_id, result->location_id));
  return apply.succeeded(inventory_reservation_json(*result), result->id.to_string(), version_before,
                         version_after);
}

template <typename P>
Result<ExecutionReceipt, CommerceError> run_reservation_transition(const KernelRunContext& context,
                                                                   const CommandEnvelope<P>& envelope,
                                                                   std::string_view command_type,
                                                                   const json::Value& payload_json,
                                                                   const Uuid& reservation_id,
                                                                   const ReservationTransition& transition) {
  static const CommandTraits confirm_traits{kInventoryReservationConfirm, kAggregateType,
                                            reservation_result_reader()};
  static const CommandTraits release_traits{kInventoryReservationRelease, kAggregateType,
                                            reservation_result_reader()};
  const CommandTraits& traits = transition.release ? release_traits : confirm_traits;
  KR_TRY(check_kernel_contract(envelope));
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  if (envelope.command_type != command_type)
    judgement.rejection =
        KernelRejection{"kernel.command_type_mismatch", "expected " + std::string(command_type) + " command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      if (reservation_id.is_nil())
        return KernelRejection{std::string(kValidationFailed), "reservation_id must not be nil"};
      if (transition.quantity && !(Decimal::zero() < *transition.quantity))
        return KernelRejection{std::string(kValidationFailed), "confirmation quantity must be greater than zero"};
      return std::nullopt;
    });
  const Instant started_at = judgement.started_at;
  return run_governed_unit(context, envelope, traits, judgement, [&](GovernedApply& apply) {
    return apply_reservation_transition(apply, reservation_id, transition, started_at);
  });
}

}  // namespace

Status<JsonError> read_reserve_inventory(const Decoder& dec, const json::Value& v, ReserveInventory& out) {
  static const RecordShape shape{"struct ReserveInventory"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "sku", Presence::Required, out.sku),
          into<read_i32>(dec, "location_id", Presence::Optional, out.location_id),
          into<read_decimal>(dec, "quantity", Presence::Required, out.quantity),
          into<read_text>(dec, "reference_type", Presence::Required, out.reference_type),
          into<read_text>(dec, "reference_id", Presence::Required, out.reference_id),
          into<read_i64>(dec, "expires_in_seconds", Presence::Optional, out.expires_in_seconds),
      });
}

Status<JsonError> read_confirm_inventory_reservation(const Decoder& dec, const json::Value& v,
                                                     ConfirmInventoryReservation& out) {
  static const RecordShape shape{"struct ConfirmInventoryReservation"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "reservation_id", Presence::Required, out.reservation_id),
                                 into<read_decimal>(dec, "quantity", Presence::Optional, out.quantity),
                             });
}

Status<JsonError> read_release_inventory_reservation(const Decoder& dec, const json::Value& v,
                                                     ReleaseInventoryReservation& out) {
  static const RecordShape shape{"struct ReleaseInventoryReservation"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "reservation_id", Presence::Required, out.reservation_id),
                             });
}

json::Value inventory_reservation_json(const InventoryReservation& r) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(r.id));
  out.add("item_id", i64_json(r.item_id));
  out.add("location_id", i64_json(r.location_id));
  out.add("quantity", decimal_json(r.quantity));
  out.add("status", text_json(inventory::reservation_status_text(r.status)));
  out.add("reference_type", text_json(r.reference_type));
  out.add("reference_id", text_json(r.reference_id));
  out.add("expires_at", opt_instant_json(r.expires_at));
  out.add("created_at", instant_json(r.created_at));
  return out;
}

Status<JsonError> read_inventory_reservation(const Decoder& dec, const json::Value& v, InventoryReservation& out) {
  static const RecordShape shape{"struct InventoryReservation"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_uuid>(dec, "id", Presence::Required, out.id),
          into<read_i64>(dec, "item_id", Presence::Required, out.item_id),
          into<read_i32>(dec, "location_id", Presence::Required, out.location_id),
          into<read_decimal>(dec, "quantity", Presence::Required, out.quantity),
          into(dec, "status", Presence::Required, out.status, read_reservation_status),
          into<read_text>(dec, "reference_type", Presence::Required, out.reference_type),
          into<read_text>(dec, "reference_id", Presence::Required, out.reference_id),
          into<read_instant>(dec, "expires_at", Presence::Optional, out.expires_at),
          into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
      });
}

Result<ExecutionReceipt, CommerceError> run_inventory_reserve_command(
    const KernelRunContext& context, const CommandEnvelope<ReserveInventory>& envelope) {
  static const CommandTraits traits{kInventoryReserve, kAggregateType, reservation_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const ReserveInventory& payload = envelope.payload;
  json::Value payload_json = json::Value::object();
  payload_json.add("sku", text_json(payload.sku));
  payload_json.add("location_id", opt_i32_json(payload.location_id));
  payload_json.add("quantity", decimal_json(payload.quantity));
  payload_json.add("reference_type", text_json(payload.reference_type));
  payload_json.add("reference_id", text_json(payload.reference_id));
  payload_json.add("expires_in_seconds", opt_i64_json(payload.expires_in_seconds));
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  if (envelope.command_type != kInventoryReserve)
    judgement.rejection = KernelRejection{"kernel.command_type_mismatch", "expected inventory.reserve command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      if (is_blank(payload.sku) || is_blank(payload.reference_type) || is_blank(payload.reference_id))
        return KernelRejection{std::string(kValidationFailed), "sku, reference_type, and reference_id are required"};
      if (payload.expires_in_seconds && *payload.expires_in_seconds < 1)
        return KernelRejection{std::string(kValidationFailed), "expires_in_seconds must be greater than zero"};
      // A lifetime whose end cannot be stored is the caller's mistake, not a
      // failure of the run: refused like any other bad payload, with a receipt.
      if (payload.expires_in_seconds) {
        auto expiry = inventory::reservation_expiry(judgement.started_at, *payload.expires_in_seconds);
        if (!expiry.ok()) return KernelRejection{std::string(kValidationFailed), expiry.error().message()};
      }
      auto quantity = validate_quantity(payload.quantity);
      if (!quantity.ok()) return KernelRejection{std::string(kValidationFailed), quantity.error().message()};
      return std::nullopt;
    });
  const Instant started_at = judgement.started_at;
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return apply_reserve(apply, payload, started_at); });
}

Result<ExecutionReceipt, CommerceError> run_inventory_reservation_confirm_command(
    const KernelRunContext& context, const CommandEnvelope<ConfirmInventoryReservation>& envelope) {
  json::Value payload_json = json::Value::object();
  payload_json.add("reservation_id", uuid_json(envelope.payload.reservation_id));
  payload_json.add("quantity", opt_decimal_json(envelope.payload.quantity));
  return run_reservation_transition(context, envelope, kInventoryReservationConfirm, payload_json,
                                    envelope.payload.reservation_id,
                                    ReservationTransition{false, envelope.payload.quantity});
}

Result<ExecutionReceipt, CommerceError> run_inventory_reservation_release_command(
    const KernelRunContext& context, const CommandEnvelope<ReleaseInventoryReservation>& envelope) {
  json::Value payload_json = json::Value::object();
  payload_json.add("reservation_id", uuid_json(envelope.payload.reservation_id));
  return run_reservation_transition(context, envelope, kInventoryReservationRelease, payload_json,
                                    envelope.payload.reservation_id, ReservationTransition{true, std::nullopt});
}

}  // namespace kestrune::kernel
