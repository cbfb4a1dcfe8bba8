// Shipping steps: planning what ships now, and settling the reservations the
// order holds for it.
#include <algorithm>
#include <limits>
#include <map>

#include "engine/domains/inventory/model.hpp"
#include "engine/domains/inventory/reservations.hpp"
#include "engine/domains/orders/sql_support.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::orders {

namespace {

// Rowid order is the order in which the lines were stored, and a plan for everything remaining
// keeps it.
constexpr std::string_view kPlanItems =
    "SELECT id, sku, quantity, shipped_quantity FROM order_items WHERE order_id = ? ORDER BY rowid";
constexpr std::string_view kReservationRow =
    "SELECT item_id, location_id, quantity, status, expires_at FROM inventory_reservations WHERE id = ?";
// Oldest reservation first, with the id breaking ties, so stock is taken from the same
// reservations in the same order for the same data. The parameters are the reference type, the
// order id text and the sku.
constexpr std::string_view kOpenReservationsForSku =
    "SELECT r.id, r.quantity FROM inventory_reservations r JOIN inventory_items i ON i.id = r.item_id "
    "WHERE r.reference_type = ? AND r.reference_id = ? AND i.sku = ? AND r.status IN ('pending', "
    "'allocated') ORDER BY r.created_at, r.id";
constexpr std::string_view kReservationRecord = "inventory_reservation";

// An order line as planning needs it. Quantities are held in 64 bits so that sums over lines do
// not overflow the 32-bit range of a single plan line.
struct PlannedItem {
  std::string id;
  std::string sku;
  std::int64_t quantity = 0;
  std::int64_t shipped = 0;
  // Not below zero: a line with 3 ordered and 5 shipped has 0 remaining, not -2.
  std::int64_t remaining() const { return std::max<std::int64_t>(0, quantity - shipped); }
};

// Narrows by saturating instead of wrapping: 3000000000 becomes 2147483647, whereas a bare cast
// could turn it into a negative quantity.
std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// A reservation with the status it had when the sweep read it; the settling pass decides by this
// copy and does not read the row again.
struct SweptReservation {
  Uuid id;
  inventory::ReservationStatus status;
};

}  // namespace

// Works out what ships now and which status the order gets from it, reading the lines but writing
// nothing. The first line that fails a check ends planning with a validation or shipment error. A
// selection of neither kind tested below plans no lines, and the status then follows from what has
// shipped so far.
Result<ShipmentPlan, SqliteAccessError> plan_order_shipment(Connection& connection, const Uuid& order_id,
                                                            const ShipmentSelection& selection) {
  std::vector<PlannedItem> items;
  {
    KR_ASSIGN(storage::Statement select, connection.prepare_cached(kPlanItems));
    select.bind_text(1, order_id.to_string());
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      PlannedItem item;
      KR_ASSIGN(item.id, select.get_text(0));
      KR_ASSIGN(item.sku, select.get_text(1));
      KR_ASSIGN(item.quantity, select.get_i64(2));
      KR_ASSIGN(item.shipped, select.get_i64(3));
      items.push_back(std::move(item));
    }
  }
  ShipmentPlan plan;
  if (selection.kind == ShipmentSelectionKind::AllRemaining) {
    // Fully shipped lines are planned too, with quantity 0; the later steps skip quantities that
    // are not positive.
    for (const PlannedItem& item : items) plan.lines.push_back({item.id, item.sku, clamp_i32(item.remaining())});
  } else if (selection.kind == ShipmentSelectionKind::Lines) {
    // Sums the lines that name the same item before checking them. Two lines of 2 and 3 for one
    // item are tested as 5, so with 4 remaining they are refused although each would fit alone.
    // The sorted keys also fix the order of the plan and which bad item is reported first.
    std::map<std::string, std::int64_t> merged;  // ascending id text
    for (const ShipmentLineInput& line : selection.lines) {
      const std::string id = line.order_item_id.to_string();
      if (line.quantity <= 0) {
        return boxed(CommerceError::validation("shipment line quantity must be positive for order item " + id));
      }
      merged[id] += line.quantity;
    }
    for (const auto& [id, quantity] : merged) {
      // The match is on text, so a stored line id is found when it is spelled exactly as
      // Uuid::to_string writes it.
      auto found = std::find_if(items.begin(), items.end(), [&](const PlannedItem& i) { return i.id == id; });
      if (found == items.end()) {
        return boxed(CommerceError::validation("Order item " + id + " does not belong to order " +
                                               order_id.to_string()));
      }
      if (quantity > found->remaining()) {
        return boxed(CommerceError::shipment_exceeds_ordered(id, clamp_i32(quantity), clamp_i32(found->remaining())));
      }
      plan.lines.push_back({id, found->sku, clamp_i32(quantity)});
    }
  }
  std::int64_t ordered = 0, shipped = 0, planned = 0;
  for (const PlannedItem& item : items) {
    ordered += item.quantity;
    shipped += item.shipped;
  }
  for (const ShipmentPlanLine& line : plan.lines) planned += line.quantity;
  // Totals over the whole order decide. With 5 ordered and 2 shipped, planning 2 gives 4 < 5 and
  // partially shipped; planning 3 gives 5 and shipped.
  plan.derived_status = shipped + planned < ordered ? OrderStatus::PartiallyShipped : OrderStatus::Shipped;
  return plan;
}

// Settles the order's reservations in two passes. The sweep reads all of them and stops at the
// first open one past its expiry, so no reservation is confirmed or split while an expired one is
// still waiting to be found. The second pass confirms whole reservations, or splits off just the
// planned quantities. The result is the id of a reservation that had lapsed, or none when the
// settling ran to its end; a lapse is therefore a value and not an error, and the caller has to
// check for it.
Result<std::optional<Uuid>, SqliteAccessError> consume_order_reservations_for_shipment(
    Connection& connection, const Uuid& order_id, ShipmentSelectionKind kind,
    const std::vector<ShipmentPlanLine>& plan, const Instant& now, std::vector<Uuid>* event_ids) {
  // Collects outbox event ids for the caller, who may pass null when it has no use for them.
  auto note = [event_ids](const inventory::ReservationOutcome& outcome) {
    if (event_ids && outcome.outbox_event_id) event_ids->push_back(*outcome.outbox_event_id);
  };
  const std::string order_text = order_id.to_string();
  KR_ASSIGN(std::vector<Uuid> ids, list_order_reservation_ids(connection, order_text));
  std::vector<SweptReservation> swept;
  for (const Uuid& id : ids) {
    KR_ASSIGN(storage::Statement select, connection.prepare_cached(kReservationRow));
    select.bind_text(1, id.to_string());
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) return boxed(CommerceError::reservation_not_found(id.to_string()));
    KR_ASSIGN(std::int64_t item_id, select.get_i64(0));
    KR_ASSIGN(std::int32_t location_id, select.get_i32(1));
    KR_ASSIGN(std::string quantity_text, select.get_text(2));
    KR_ASSIGN(std::string status_text, select.get_text(3));
    KR_ASSIGN(std::optional<std::string> expires_text, select.get_optional_text(4));
    // The columns are already copied out, so the read can end here, before the expiry below writes
    // to the inventory tables and before the next id uses this statement again.
    select.reset();
    std::optional<inventory::ReservationStatus> status = inventory::parse_reservation_status(status_text);
    if (!status) {
      return boxed(CommerceError::database("Invalid inventory_reservation.status '" + status_text +
                                           "\': " + std::string(kMatchingVariantNotFound)));
    }
    KR_ASSIGN(Decimal quantity, storage::parse_decimal_sql(quantity_text, kReservationRecord, "quantity"));
    KR_ASSIGN(std::optional<Instant> expires_at,
              storage::parse_optional_datetime_sql(expires_text, kReservationRecord, "expires_at"));
    swept.push_back({id, *status});
    // Released, cancelled and already expired reservations hold nothing:
    // an old expiry must not make the order unshippable.
    if (!inventory::is_open_reservation_status(*status)) continue;
    // A strict comparison: a reservation that expires exactly at `now` still counts. The first
    // expired one is expired and returned, leaving later ones untouched.
    if (expires_at && *expires_at < now) {
      KR_TRY(inventory::expire_inventory_reservation(connection, id, item_id, location_id, quantity, now));
      return std::optional<Uuid>(id);
    }
  }

  if (kind == ShipmentSelectionKind::AllRemaining) {
    for (const SweptReservation& r : swept) {
      if (r.status == inventory::ReservationStatus::Expired) continue;
      KR_ASSIGN(inventory::ReservationOutcome outcome,
                inventory::confirm_inventory_reservation_in_tx(connection, r.id, now));
      // Noted before the lapse check, so the event of a reservation that lapsed here is handed to
      // the caller as well.
      note(outcome);
      if (outcome.lapsed) return std::optional<Uuid>(r.id);
    }
  } else if (kind == ShipmentSelectionKind::Lines) {
    for (const ShipmentPlanLine& line : plan) {
      if (line.quantity <= 0) continue;
      // The matching rows are gathered first and the query's block is closed before any split,
      // because splitting changes reservations, and SQLite leaves it undefined whether a running
      // SELECT sees rows changed under it.
      std::vector<std::pair<Uuid, Decimal>> open;
      {
        KR_ASSIGN(storage::Statement select, connection.prepare_cached(kOpenReservationsForSku));
        select.bind_text(1, kOrderReferenceType).bind_text(2, order_text).bind_text(3, line.sku);
        for (;;) {
          KR_ASSIGN(bool has_row, select.step());
          if (!has_row) break;
          KR_ASSIGN(std::string id_text, select.get_text(0));
          KR_ASSIGN(Uuid id, storage::parse_uuid_sql(id_text, kReservationRecord, "id"));
          KR_ASSIGN(std::string quantity_text, select.get_text(1));
          KR_ASSIGN(Decimal quantity, storage::parse_decimal_sql(quantity_text, kReservationRecord, "quantity"));
          open.emplace_back(id, quantity);
        }
      }
      // Takes from the oldest reservation until the line is covered. For a line of 5 with
      // reservations of 3 and 4, it takes 3, leaving 2, then 2 out of the 4, leaving 0, and the
      // loop stops. A quantity still left after the last reservation is no error here.
      Decimal left = Decimal::from_i64(line.quantity);
      for (const auto& [id, quantity] : open) {
        if (!(left > Decimal())) break;
        const Decimal take = left < quantity ? left : quantity;
        KR_ASSIGN(inventory::ReservationOutcome outcome,
                  inventory::split_inventory_reservation(connection, id, take, now));
        note(outcome);
        if (outcome.lapsed) return std::optional<Uuid>(id);
        auto rest = left.checked_sub(take);
        if (!rest.ok()) return boxed(CommerceError::database(rest.error()));
        left = rest.value();
      }
    }
  }
  return std::optional<Uuid>();
}

// Adds the planned quantities to the stored ones without comparing them with what was ordered. It
// relies on plan_order_shipment having done that, on the same connection state.
Status<SqliteAccessError> add_shipped_quantities(Connection& connection, const std::vector<ShipmentPlanLine>& plan) {
  KR_ASSIGN(storage::Statement add,
            connection.prepare_cached("UPDATE order_items SET shipped_quantity = shipped_quantity + ? WHERE id = ?"));
  for (const ShipmentPlanLine& line : plan) {
    if (line.quantity <= 0) continue;
    // A statement that has run must be reset before SQLite accepts new bindings, and this one
    // serves all lines.
    add.reset();
    add.bind_int(1, line.quantity).bind_text(2, line.order_item_id);
    KR_TRY(add.execute());
  }
  return Unit{};
}

}  // namespace kestrune::orders
