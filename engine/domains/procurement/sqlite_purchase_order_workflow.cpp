// SQLite purchase orders: the status operations, receiving quantities
// against the lines, and deleting drafts.
//
// A status operation reads the current status, tests the move and writes the
// new one inside one write unit: another connection that changes the order
// meanwhile either commits first (and its status is the one tested) or waits
// for this unit to end. Testing outside the write lock would let a receipt
// committed in between be overwritten by, say, a cancel.
#include <utility>

#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/domains/procurement/purchase_order_rows.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;
using storage::Statement;
using S = PurchaseOrderStatus;

constexpr std::string_view kItem = "purchase_order_item";

constexpr std::string_view kSetStatus = "UPDATE purchase_orders SET status = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kSetApproved =
    "UPDATE purchase_orders SET status = ?, approved_by = ?, approved_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kSetSent =
    "UPDATE purchase_orders SET status = ?, sent_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kSetAcknowledged =
    "UPDATE purchase_orders SET status = ?, supplier_reference = COALESCE(?, supplier_reference), "
    "updated_at = ? WHERE id = ?";
constexpr std::string_view kSelectLine =
    "SELECT quantity_ordered, quantity_received\n"
    "    FROM purchase_order_items\n"
    "    WHERE id = ?1 AND purchase_order_id = ?2";
constexpr std::string_view kUpdateLineReceived =
    "UPDATE purchase_order_items\n"
    "    SET quantity_received = ?, updated_at = ?\n"
    "    WHERE id = ? AND purchase_order_id = ?";
constexpr std::string_view kSelectLineQuantities =
    "SELECT quantity_ordered, quantity_received\n"
    "    FROM purchase_order_items\n"
    "    WHERE purchase_order_id = ?";
constexpr std::string_view kSetReceivedStatus =
    "UPDATE purchase_orders SET status = ?, delivered_date = CASE WHEN ? = 'received' THEN ? ELSE delivered_date "
    "END, updated_at = ? WHERE id = ?";

std::string status_text(PurchaseOrderStatus status) { return std::string(purchase_order_status_text(status)); }

// The move test of every status operation: the same status, or a move the
// status machine allows.
Status<SqliteAccessError> check_transition(PurchaseOrderStatus current, PurchaseOrderStatus target) {
  if (current == target || can_transition_to(current, target)) return Unit{};
  return Err(boxed(CommerceError::validation_error("Cannot transition purchase order from " + status_text(current) +
                                                   " to " + status_text(target))));
}

// Reads, tests and writes the status in one write unit and gives the order
// as it then stands. `params` are the statement's values; the instant in
// them was read once before the unit, so a retried unit writes the same.
Result<PurchaseOrder, CommerceError> change_status(const storage::DbPool& pool, const Uuid& id,
                                                   PurchaseOrderStatus target, std::string_view sql,
                                                   const SqlParams& params) {
  return storage::run_write_unit(pool, [&](Connection& c) -> Result<PurchaseOrder, SqliteAccessError> {
    KR_ASSIGN(PurchaseOrderStatus current, read_purchase_order_status(c, id));
    KR_TRY(check_transition(current, target));
    KR_TRY(storage::run_statement(c, sql, params));
    return require_purchase_order(c, id);
  });
}

Result<PurchaseOrder, CommerceError> plain_move(const storage::DbPool& pool, const Uuid& id,
                                                PurchaseOrderStatus target) {
  return change_status(pool, id, target, kSetStatus,
                       {status_text(target), Instant::now().to_rfc3339(), id.to_string()});
}

// The status the lines' quantities give: received when every line is full,
// partially_received when any has something, else the status as it was
// (also for an order without lines).
Result<PurchaseOrderStatus, SqliteAccessError> status_from_lines(Connection& c, const std::string& order_id,
                                                                 PurchaseOrderStatus current) {
  KR_ASSIGN(Statement lines, c.prepare_cached(kSelectLineQuantities));
  lines.bind_text(1, order_id);
  bool any_line = false;
  bool all_full = true;
  bool any_received = false;
  for (;;) {
    KR_ASSIGN(bool has_row, lines.step());
    if (!has_row) break;
    KR_ASSIGN(Decimal ordered, storage::decimal_at(lines, 0, kItem, "quantity_ordered", storage::Unreadable::kCore));
    KR_ASSIGN(Decimal received, storage::decimal_at(lines, 1, kItem, "quantity_received", storage::Unreadable::kCore));
    any_line = true;
    if (received < ordered) all_full = false;
    if (received.is_positive()) any_received = true;
  }
  if (any_line && all_full) return S::Received;
  if (any_received) return S::PartiallyReceived;
  return current;
}

}  // namespace

Status<CommerceError> SqlitePurchaseOrderRepository::delete_order(const Uuid& id) const {
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    KR_ASSIGN(PurchaseOrderStatus status, read_purchase_order_status(c, id));
    if (status != S::Draft) {
      return Err(boxed(CommerceError::validation_error("Can only delete draft purchase orders")));
    }
    const SqlParams id_param = {id.to_string()};
    KR_TRY(storage::run_statement(c, "DELETE FROM purchase_order_items WHERE purchase_order_id = ?", id_param));
    KR_TRY(storage::run_statement(c, "DELETE FROM purchase_orders WHERE id = ?", id_param));
    return Unit{};
  });
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::submit(const Uuid& id) const {
  return plain_move(pool_, id, S::PendingApproval);
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::approve(const Uuid& id,
                                                                            const std::string& approved_by) const {
  const std::string now = Instant::now().to_rfc3339();
  return change_status(pool_, id, S::Approved, kSetApproved,
                       {status_text(S::Approved), approved_by, now, now, id.to_string()});
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::send(const Uuid& id) const {
  const std::string now = Instant::now().to_rfc3339();
  return change_status(pool_, id, S::Sent, kSetSent, {status_text(S::Sent), now, now, id.to_string()});
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::acknowledge(
    const Uuid& id, const std::optional<std::string>& supplier_reference) const {
  return change_status(pool_, id, S::Acknowledged, kSetAcknowledged,
                       {status_text(S::Acknowledged), storage::optional_text_param(supplier_reference),
                        Instant::now().to_rfc3339(), id.to_string()});
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::hold(const Uuid& id) const {
  return plain_move(pool_, id, S::OnHold);
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::cancel(const Uuid& id) const {
  return plain_move(pool_, id, S::Cancelled);
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::complete(const Uuid& id) const {
  return plain_move(pool_, id, S::Completed);
}

Result<PurchaseOrder, CommerceError> SqlitePurchaseOrderRepository::receive(const Uuid& id,
                                                                            ReceivePurchaseOrder input) const {
  const std::string now = Instant::now().to_rfc3339();
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PurchaseOrder, SqliteAccessError> {
    KR_ASSIGN(PurchaseOrderStatus current, read_purchase_order_status(c, id));
    // Goods arrive against an order that went to the supplier; a draft, a
    // held, cancelled or completed order would otherwise be reopened by its
    // quantities alone.
    if (!accepts_receipts(current)) {
      return Err(boxed(CommerceError::validation_error("Cannot receive against purchase order in status " +
                                                       status_text(current))));
    }
    for (const ReceivePurchaseOrderItem& item : input.items) {
      if (!item.quantity.is_positive()) {
        return Err(boxed(CommerceError::validation_error("Received quantity must be greater than zero")));
      }
      const std::string item_text = item.item_id.to_string();
      Decimal ordered;
      Decimal received;
      {
        KR_ASSIGN(Statement line, c.prepare_cached(kSelectLine));
        line.bind_text(1, item_text).bind_text(2, id_text);
        KR_ASSIGN(bool found, line.step());
        if (!found) return Err(boxed(CommerceError::not_found()));
        KR_ASSIGN(ordered, storage::decimal_at(line, 0, kItem, "quantity_ordered", storage::Unreadable::kCore));
        KR_ASSIGN(received, storage::decimal_at(line, 1, kItem, "quantity_received", storage::Unreadable::kCore));
      }
      KR_ASSIGN(Decimal new_total, checked(received.checked_add(item.quantity)));
      if (new_total > ordered) {
        return Err(boxed(CommerceError::validation_error("Receiving " + new_total.to_string() +
                                                         " would exceed ordered quantity " + ordered.to_string() +
                                                         " for item " + item_text)));
      }
      KR_TRY(storage::run_statement(c, kUpdateLineReceived, {new_total.to_string(), now, item_text, id_text}));
    }
    KR_ASSIGN(PurchaseOrderStatus next, status_from_lines(c, id_text, current));
    const std::string next_text = status_text(next);
    KR_TRY(storage::run_statement(c, kSetReceivedStatus, {next_text, next_text, now, now, id_text}));
    return require_purchase_order(c, id);
  });
}

}  // namespace kestrune::procurement
