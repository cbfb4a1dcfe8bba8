// SQLite returns: the review decisions, completion, cancellation and the
// disposition of a returned line.
#include <initializer_list>
#include <utility>

#include "engine/domains/returns/repository.hpp"
#include "engine/domains/returns/return_writes.hpp"
#include "engine/domains/returns/rows.hpp"
#include "engine/domains/warehouse/bin_stock.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::returns {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;
using warehouse::BinType;
using warehouse::WarehouseBin;

// Used by disposition_item when the request names no warehouse; a bin given without a warehouse
// must therefore belong to warehouse 1.
constexpr std::int32_t kDefaultWarehouseId = 1;

// Lets a domain error leave a function or write unit whose error type is the storage one.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// The return as stored, or ReturnNotFound.
Result<Return, CommerceError> existing(const ReturnRepository& repository, const Uuid& id) {
  KR_ASSIGN(std::optional<Return> found, repository.get(id));
  if (!found) return Err(CommerceError::return_not_found(id.to_string()));
  return std::move(*found);
}

std::string status_text(ReturnStatus status) { return std::string(return_status_text(status)); }

// The given bin (of this warehouse and active, whatever its type), or the
// active bin of the first listed type with the lowest id, or none.
Result<std::optional<WarehouseBin>, SqliteAccessError> select_disposition_bin(Connection& connection,
                                                                             std::int32_t warehouse_id,
                                                                             std::optional<std::int32_t> bin_id,
                                                                             std::initializer_list<BinType> types) {
  // A bin named by the caller is binding: if it fails a check the call fails, with no fallback to
  // the search by type. Bin 7 of warehouse 2, asked for under warehouse 1, gives "Bin 7 does not
  // belong to warehouse 1".
  if (bin_id) {
    KR_ASSIGN(WarehouseBin bin, warehouse::load_warehouse_bin(connection, *bin_id));
    if (bin.warehouse_id != warehouse_id)
      return Err(boxed(CommerceError::validation("Bin " + std::to_string(*bin_id) + " does not belong to warehouse " +
                                                 std::to_string(warehouse_id))));
    if (!bin.is_active)
      return Err(boxed(CommerceError::validation("Bin " + std::to_string(*bin_id) + " is inactive")));
    return std::optional<WarehouseBin>(std::move(bin));
  }
  static const std::string sql = "SELECT " + std::string(warehouse::kBinColumns) +
                                 " FROM warehouse_bins WHERE warehouse_id = ?1 AND bin_type = ?2 AND is_active = 1 "
                                 "ORDER BY id LIMIT 1";
  // One query per type, in the order listed, so the type outranks the id: with {Returns,
  // Quarantine}, an active Returns bin 9 is chosen over an active Quarantine bin 4.
  for (BinType type : types) {
    auto bin = warehouse::query_warehouse_bin_row(
        connection, sql,
        {storage::SqlParam(std::int64_t{warehouse_id}), storage::SqlParam(std::string(warehouse::bin_type_text(type)))});
    if (bin.ok()) return std::optional<WarehouseBin>(std::move(bin).value());
    // Only a missing row moves on to the next type; any other failure ends the search.
    if (bin.error().kind() != SqliteAccessError::Kind::NoRow) return Err(std::move(bin).error());
  }
  return std::optional<WarehouseBin>();
}

// The return's stored status, read on the caller's connection;
// ReturnNotFound when there is no such return.
Result<ReturnStatus, SqliteAccessError> read_return_status(Connection& connection, const std::string& return_text) {
  KR_ASSIGN(Statement select, connection.prepare_cached("SELECT status FROM returns WHERE id = ?1"));
  select.bind_text(1, return_text);
  KR_ASSIGN(bool row, select.step());
  if (!row) return Err(boxed(CommerceError::return_not_found(return_text)));
  KR_ASSIGN(std::string text, select.get_text(0));
  // The text is already held in a string, so the cached statement can be reset; it is then not
  // left on an open row while the caller goes on to write.
  select.reset();
  std::optional<ReturnStatus> status = parse_return_status(text);
  // A status that does not parse is a fault in the stored data, so it is reported as a row-parse
  // failure and not as a refusal of the caller's request.
  if (!status)
    return Err(storage::row_parse_failure("Invalid kestrune_core::models::returns::ReturnStatus for return.status: '" +
                                          text + "\' - " + std::string(kMatchingVariantNotFound)));
  return *status;
}

// A review decision: the status it starts from is read inside the write unit
// that records it, so of decisions racing on one return one is recorded
// and the others are refused as a decision made after it would be.
Result<Return, CommerceError> record_review(const storage::DbPool& pool, const Uuid& id, const UpdateReturn& changes) {
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool, [&](Connection& c) -> Result<Return, SqliteAccessError> {
    KR_ASSIGN(ReturnStatus status, read_return_status(c, id_text));
    // Requested is the sole starting point for both decisions. Once one is recorded, the next
    // finds Approved or Rejected here and is refused with that status.
    if (status != ReturnStatus::Requested)
      return Err(boxed(CommerceError::return_cannot_be_approved(status_text(status))));
    return update_return_in_transaction(c, id, changes, Instant::now());
  });
}

// Passes the no-row failure on unchanged, since only the caller knows what a missing line means
// for it.
Result<ReturnItem, SqliteAccessError> query_return_item(Connection& connection, const std::string& sql,
                                                        const storage::SqlParams& params) {
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  storage::bind_params(select, params);
  return storage::single_row<ReturnItem>(select, map_return_item_row);
}

}  // namespace

Result<Return, CommerceError> SqliteReturnRepository::approve(const Uuid& id) const {
  UpdateReturn changes;
  changes.status = ReturnStatus::Approved;
  return record_review(pool_, id, changes);
}

Result<Return, CommerceError> SqliteReturnRepository::reject(const Uuid& id, const std::string& reason) const {
  UpdateReturn changes;
  changes.status = ReturnStatus::Rejected;
  // The rejection reason is kept as the notes of the return.
  changes.notes = reason;
  return record_review(pool_, id, changes);
}

Result<Return, CommerceError> SqliteReturnRepository::complete(const Uuid& id) const {
  KR_ASSIGN(Return current, existing(*this, id));
  // Checked before the update so that the refusal can name the current status; an Approved return,
  // for example, has to be received before it can be completed.
  if (current.status != ReturnStatus::Received && current.status != ReturnStatus::Inspecting)
    return Err(CommerceError::not_permitted("Return cannot be completed in status: " + status_text(current.status)));
  UpdateReturn changes;
  changes.status = ReturnStatus::Completed;
  return update(id, std::move(changes));
}

Result<Return, CommerceError> SqliteReturnRepository::cancel(const Uuid& id) const {
  // Called for its ReturnNotFound alone; the record is dropped, and no status is tested here
  // before update() is asked for the move to Cancelled.
  KR_TRY(existing(*this, id));
  UpdateReturn changes;
  changes.status = ReturnStatus::Cancelled;
  return update(id, std::move(changes));
}

// Runs as one write unit: check the return's status, find the line, refuse a repeat, book the
// stock, mark the line, read it back. An error on the way returns from the unit before the line is
// marked, so stock and disposition are meant to change together; keep new steps inside the lambda.
Result<ReturnItem, CommerceError> SqliteReturnRepository::disposition_item(const Uuid& return_id, const Uuid& item_id,
                                                                          DispositionReturnItem request) const {
  const std::string return_text = return_id.to_string();
  const std::string item_text = item_id.to_string();
  // Matching on return_id as well keeps a line of another return from being found. Once that is
  // settled, the read at the end can go by id alone.
  static const std::string kItemOnReturn =
      "SELECT " + std::string(kReturnItemColumns) + " FROM return_items WHERE id = ?1 AND return_id = ?2";
  static const std::string kItemById = "SELECT " + std::string(kReturnItemColumns) + " FROM return_items WHERE id = ?1";
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<ReturnItem, SqliteAccessError> {
    // One timestamp for the whole operation, so the bin level, the movement, the balance and the
    // line carry the same time.
    const std::string now = Instant::now().to_rfc3339();
    {
      KR_ASSIGN(ReturnStatus status, read_return_status(c, return_text));
      if (status != ReturnStatus::Received && status != ReturnStatus::Inspecting)
        return Err(boxed(CommerceError::not_permitted("Return items can only be dispositioned once received (status: " +
                                                      status_text(status) + ")")));
    }
    auto found = query_return_item(c, kItemOnReturn, {storage::SqlParam(item_text), storage::SqlParam(return_text)});
    if (!found.ok()) {
      if (found.error().kind() == SqliteAccessError::Kind::NoRow)
        return Err(boxed(CommerceError::validation("Return item " + item_text + " not found on return " + return_text)));
      return Err(std::move(found).error());
    }
    const ReturnItem item = std::move(found).value();
    // Stops a repeated call before any stock is booked; without it, the same units would be
    // counted a second time.
    if (item.disposition)
      return Err(boxed(CommerceError::conflict("Return item " + item_text + " already dispositioned as " +
                                               std::string(return_disposition_text(*item.disposition)))));

    // Lines count in whole units, while the warehouse functions take decimals.
    const Decimal quantity = Decimal::from_i64(item.quantity);
    const std::string reason =
        "return " + return_text + " " + std::string(return_disposition_text(request.disposition));
    const std::int32_t warehouse_id = request.warehouse_id.value_or(kDefaultWarehouseId);
    // Filled once for both stock branches. The target bin is added only where one was found, and
    // the movement is inserted only then.
    warehouse::BinMovementEntry movement;
    movement.movement_type = warehouse::BinMovementType::ReturnDisposition;
    movement.sku = item.sku;
    movement.quantity = quantity;
    movement.reason = reason;
    movement.reference_type = "return_item";
    movement.reference_id = item_text;
    movement.performed_by = request.disposition_by;
    // Restocked units become available: for a quantity of 3, on hand rises by 3 and allocated by
    // 0. Without a bin in the request, a Returns bin is preferred to a Quarantine bin.
    if (request.disposition == ReturnDisposition::Restock) {
      KR_ASSIGN(std::optional<WarehouseBin> bin, select_disposition_bin(c, warehouse_id, request.bin_id,
                                                                        {BinType::Returns, BinType::Quarantine}));
      if (bin) {
        KR_TRY(warehouse::apply_bin_level_delta(c, *bin, item.sku, quantity, Decimal::zero(), now,
                                                 warehouse::BinNaming::Id));
        movement.to_bin_id = bin->id;
        KR_TRY(warehouse::insert_bin_movement(c, movement, now));
      }
      // Stands outside the bin check, so restocked units reach the inventory balance even when the
      // warehouse has no suitable bin; only the bin level and the movement are left out then.
      KR_TRY(warehouse::sync_bin_delta_to_inventory_balance(c, warehouse_id, item.sku, quantity, Decimal::zero(),
                                                            reason, "return_item", item_text, now));
    } else if (request.disposition == ReturnDisposition::Quarantine) {
      // For a quantity of 3, on hand and allocated both rise by 3, so the available count does not
      // change. Without a bin in the request, only a Quarantine bin will do.
      KR_ASSIGN(std::optional<WarehouseBin> bin,
                select_disposition_bin(c, warehouse_id, request.bin_id, {BinType::Quarantine}));
      if (bin) {
        // Quarantined stock counts as on hand but allocated: available stays.
        KR_TRY(warehouse::apply_bin_level_delta(c, *bin, item.sku, quantity, quantity, now, warehouse::BinNaming::Id));
        KR_TRY(warehouse::sync_bin_delta_to_inventory_balance(c, warehouse_id, item.sku, quantity, quantity, reason,
                                                              "return_item", item_text, now));
        movement.to_bin_id = bin->id;
        KR_TRY(warehouse::insert_bin_movement(c, movement, now));
      }
    }
    {
      // Reached for every disposition, including those that match neither branch above and so book
      // no stock. Setting the column is what makes a later call on this line a conflict.
      KR_ASSIGN(Statement update, c.prepare_cached("UPDATE return_items SET disposition = ?1, disposition_at = ?2, "
                                                   "disposition_by = ?3 WHERE id = ?4"));
      update.bind_text(1, return_disposition_text(request.disposition))
          .bind_text(2, now)
          .bind_optional_text(3, request.disposition_by)
          .bind_text(4, item_text);
      KR_TRY(update.execute());
    }
    // Read back inside the unit, so the caller gets the line as stored, with its disposition, time
    // and performer.
    return query_return_item(c, kItemById, {storage::SqlParam(item_text)});
  });
}

}  // namespace kestrune::returns
