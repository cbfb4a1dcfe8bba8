// SQLite bin stock changes: an adjustment of one bin mirrored into the
// warehouse's inventory balance, a move between two bins of one warehouse
// (the warehouse total and its balance unchanged), and the reconciliation of
// the bins' total with the balance. Adjustments and moves are one write unit
// each, so a refusal anywhere leaves every table as it was.
#include <string>
#include <utility>

#include "engine/domains/warehouse/bin_repository.hpp"
#include "engine/domains/warehouse/bin_stock.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warehouse {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Wraps a validation error in the error type that the work inside a write unit returns, while the
// checks made before the unit return the CommerceError directly.
SqliteAccessError invalid(std::string message) {
  return SqliteAccessError::boxed(CommerceError::validation(std::move(message)));
}

// A sum or difference of quantities; its overflow as a validation error.
Result<Decimal, SqliteAccessError> checked_sum(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(invalid(std::move(value).error()));
  return std::move(value).value();
}

// A stored quantity read outside a row mapper; its parse error passes as is.
Result<Decimal, SqliteAccessError> field(Result<Decimal, CommerceError> value) {
  if (!value.ok()) return Err(SqliteAccessError::boxed(std::move(value).error()));
  return std::move(value).value();
}

}  // namespace

Result<BinStockLevel, CommerceError> SqliteBinRepository::adjust_bin_level(AdjustBinLevel request) const {
  // Either sign is accepted, positive for stock put in and negative for stock taken out. Only zero
  // is refused, before a connection is used, and the direction test further down relies on that.
  if (request.quantity.is_zero()) return Err(CommerceError::validation("Adjustment quantity cannot be zero"));
  // The work may run more than once, so it must not move from or change the captured request; a
  // second attempt needs it whole.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<BinStockLevel, SqliteAccessError> {
    // A retried attempt starts over with a fresh time.
    const std::string now = storage::now_text();
    // Loaded inside the unit, so the active check and the writes that follow belong to the same
    // transaction.
    KR_ASSIGN(WarehouseBin bin, load_warehouse_bin(c, request.bin_id));
    if (!bin.is_active) return Err(invalid("Bin " + bin.code + " is inactive"));
    KR_ASSIGN(BinStockLevel level, apply_bin_level_delta(c, bin, request.sku, request.quantity, Decimal::zero(), now,
                                                         BinNaming::Code));
    // The same signed quantity goes to the balance, so an adjustment leaves the gap that reconcile
    // reports unchanged: with 40 in the bins and 40 in the balance, -3 gives 37 and 37. Dropping
    // this step would make the two drift apart.
    KR_TRY(sync_bin_delta_to_inventory_balance(c, bin.warehouse_id, request.sku, request.quantity, Decimal::zero(),
                                               request.reason, request.reference_type, request.reference_id, now));
    BinMovementEntry movement;
    movement.movement_type = BinMovementType::Adjustment;
    // The direction is held by which end is set, and the quantity is stored without its sign: an
    // adjustment of -3 in bin 7 is recorded as 3 from bin 7 with no destination, and +3 as 3 to
    // bin 7.
    if (request.quantity.is_negative()) movement.from_bin_id = bin.id;
    else movement.to_bin_id = bin.id;
    movement.sku = request.sku;
    movement.quantity = request.quantity.abs();
    movement.reason = request.reason;
    movement.reference_type = request.reference_type;
    movement.reference_id = request.reference_id;
    movement.performed_by = request.performed_by;
    KR_TRY(insert_bin_movement(c, movement, now));
    return level;
  });
}

Result<BinMovement, CommerceError> SqliteBinRepository::move_between_bins(MoveBinStock request) const {
  // A negative quantity would run the move backwards, past the checks that treat the two bins
  // differently, so it is refused along with zero.
  if (!request.quantity.is_positive()) return Err(CommerceError::validation("Move quantity must be positive"));
  if (request.from_bin_id == request.to_bin_id)
    return Err(CommerceError::validation("Source and destination bins must differ"));
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<BinMovement, SqliteAccessError> {
    const std::string now = storage::now_text();
    KR_ASSIGN(WarehouseBin from, load_warehouse_bin(c, request.from_bin_id));
    KR_ASSIGN(WarehouseBin to, load_warehouse_bin(c, request.to_bin_id));
    // A move doesn't touch any balance, which holds only while both bins count towards the same
    // one. Across warehouses, each balance would stop matching its bins.
    if (from.warehouse_id != to.warehouse_id)
      return Err(invalid("Bins belong to different warehouses; use a transfer order"));
    // Stock may leave an inactive bin, but not enter one.
    if (!to.is_active) return Err(invalid("Destination bin " + to.code + " is inactive"));
    {
      // Asks only whether the source has a row for the SKU, whatever its quantity. Without one the
      // move is refused as insufficient stock with "0" available, before either level is changed.
      KR_ASSIGN(Statement select, c.prepare_cached("SELECT 1 FROM inventory_bin_levels WHERE bin_id = ?1 AND sku = ?2"));
      select.bind_int(1, from.id).bind_text(2, request.sku);
      KR_ASSIGN(bool held, select.step());
      if (!held)
        return Err(SqliteAccessError::boxed(
            CommerceError::insufficient_stock(request.sku, request.quantity.to_string(), "0")));
    }
    const Decimal out = -request.quantity;
    // Source down, then destination up, by the same amount: bins at 10 and 2 become 6 and 6 after
    // a move of 4, and the total stays 12. That is why no balance is synced here.
    KR_TRY(apply_bin_level_delta(c, from, request.sku, out, Decimal::zero(), now, BinNaming::Code));
    KR_TRY(apply_bin_level_delta(c, to, request.sku, request.quantity, Decimal::zero(), now, BinNaming::Code));
    // One row with both ends set records the whole move, unlike an adjustment, which sets one.
    BinMovementEntry movement;
    movement.movement_type = BinMovementType::Transfer;
    movement.from_bin_id = from.id;
    movement.to_bin_id = to.id;
    movement.sku = request.sku;
    movement.quantity = request.quantity;
    movement.reason = request.reason;
    movement.performed_by = request.performed_by;
    KR_ASSIGN(Uuid id, insert_bin_movement(c, movement, now));
    // Read back on the unit's own connection, which sees the new row before it is committed.
    return load_bin_movement(c, id.to_string());
  });
}

Result<BinReconciliation, CommerceError> SqliteBinRepository::reconcile(std::int32_t warehouse_id,
                                                                        const std::string& sku) const {
  // Two plain reads: a commit between them may show the sides at two moments.
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<BinReconciliation, SqliteAccessError> {
    BinReconciliation result;
    result.warehouse_id = warehouse_id;
    result.sku = sku;
    {
      // The quantities are added here as decimals, since SQLite's SUM would turn decimal text into
      // floating point. Inactive bins count too, as the query does not filter on the active flag.
      KR_ASSIGN(Statement select, c.prepare_cached(
                                      "SELECT l.quantity_on_hand FROM inventory_bin_levels l "
                                      "JOIN warehouse_bins b ON b.id = l.bin_id WHERE b.warehouse_id = ?1 AND l.sku = ?2"));
      select.bind_int(1, warehouse_id).bind_text(2, sku);
      for (;;) {
        KR_ASSIGN(bool row, select.step());
        if (!row) break;
        KR_ASSIGN(std::string text, select.get_text(0));
        KR_ASSIGN(Decimal on_hand, field(storage::parse_decimal_field(text, "inventory_bin_level", "quantity_on_hand")));
        KR_ASSIGN(result.bins_on_hand, checked_sum(result.bins_on_hand.checked_add(on_hand)));
      }
    }
    {
      // A balance's location_id is matched against the warehouse id, so the comparison is with the
      // balance of the warehouse as a whole.
      KR_ASSIGN(Statement select, c.prepare_cached(
                                      "SELECT b.quantity_on_hand FROM inventory_balances b "
                                      "JOIN inventory_items i ON i.id = b.item_id WHERE i.sku = ?1 AND b.location_id = ?2"));
      select.bind_text(1, sku).bind_int(2, warehouse_id);
      KR_ASSIGN(bool row, select.step());
      // A SKU without a balance row is not an error: the balance keeps its initial value and the
      // comparison still goes ahead.
      if (row) {
        KR_ASSIGN(std::string text, select.get_text(0));
        KR_ASSIGN(result.balance_on_hand,
                  field(storage::parse_decimal_field(text, "inventory_balance", "quantity_on_hand")));
      }
    }
    // Balance minus bins: 50 against 47 gives 3, stock the balance has but no bin holds, and a
    // negative result means the bins hold more than the balance. The gap is only reported, and
    // nothing is written.
    KR_ASSIGN(result.difference, checked_sum(result.balance_on_hand.checked_sub(result.bins_on_hand)));
    return result;
  });
}

}  // namespace kestrune::warehouse
