// SQLite receiving workflow: starting, receiving goods on lines with the
// receipt's totals recomputed, completing and cancelling receipts, and
// reading a receipt's lines. Each change reads the receipt and checks its
// status inside the unit that writes it.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/procurement/receiving_repository.hpp"
#include "engine/domains/procurement/receiving_rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Record name handed to parse_decimal_field, so a bad quantity is reported under the table's own
// record name and column.
constexpr std::string_view kLine = "receipt_item";

// Shared by start_receiving and by receive_items on a receipt that is still expected. Both run it
// only from that status, so received_date is written once, at the move to in_progress, and later
// deliveries leave it alone.
constexpr std::string_view kStart = "UPDATE receipts SET status = ?1, received_date = ?2 WHERE id = ?3";
constexpr std::string_view kComplete = "UPDATE receipts SET status = ?1, completed_date = ?2 WHERE id = ?3";
// Rejected lines keep their status when the receipt completes. Only the status changes: a line
// expected at 10 with 7 counted still reads 7 afterwards.
constexpr std::string_view kCompleteLines =
    "UPDATE receipt_items SET status = 'received' WHERE receipt_id = ?1 AND status != 'rejected'";
constexpr std::string_view kCancel = "UPDATE receipts SET status = ?1 WHERE id = ?2";
// A line counts only within its own receipt: an id of another receipt's
// line is not found here.
constexpr std::string_view kSelectLineQuantities =
    "SELECT received_quantity, rejected_quantity, expected_quantity, status "
    "FROM receipt_items WHERE id = ?1 AND receipt_id = ?2";
// COALESCE makes a null parameter mean "keep what is stored", so a later delivery without a lot
// number or notes does not wipe the earlier ones. The quantities and the status are overwritten,
// so the caller has to bind complete new values and not differences. Parameters are numbered
// because the status is ?8 but stands before the id, ?7.
constexpr std::string_view kUpdateLine =
    "UPDATE receipt_items SET received_quantity = ?1, rejected_quantity = ?2, "
    "lot_number = COALESCE(?3, lot_number), serial_numbers = COALESCE(?4, serial_numbers), "
    "expiration_date = COALESCE(?5, expiration_date), notes = COALESCE(?6, notes), status = ?8 WHERE id = ?7";
// Both columns are read in this order by recompute_totals, which sums them as Decimal in code, so
// the totals stay exact and a bad text is reported instead of being coerced by SQL.
constexpr std::string_view kSelectLineTotals =
    "SELECT expected_quantity, received_quantity FROM receipt_items WHERE receipt_id = ?1";
constexpr std::string_view kUpdateTotals =
    "UPDATE receipts SET expected_quantity = ?1, received_quantity = ?2 WHERE id = ?3";
constexpr std::string_view kSelectLines = "SELECT * FROM receipt_items WHERE receipt_id = ?1 ORDER BY line_number";

// The receipt to change, read inside the unit; none is NotFound.
Result<Receipt, SqliteAccessError> receipt_to_change(Connection& c, const Uuid& id) {
  KR_ASSIGN(std::optional<Receipt> stored, select_receipt(c, id));
  if (!stored) return Err(boxed(CommerceError::not_found()));
  return std::move(*stored);
}

// The receipt after the change, read inside the unit.
Result<Receipt, SqliteAccessError> receipt_after(Connection& c, const Uuid& id, std::string_view missing) {
  // The row was found earlier in the same unit, so its absence here is a database error with the
  // caller's text, not the NotFound that receipt_to_change gives.
  KR_ASSIGN(std::optional<Receipt> stored, select_receipt(c, id));
  if (!stored) return Err(boxed(CommerceError::database(std::string(missing))));
  return std::move(*stored);
}

// A stored quantity of a line: a text that is no decimal is the DatabaseError
// "Invalid decimal for receipt_item.<column>: ...".
Result<Decimal, SqliteAccessError> stored_quantity(std::string_view text, std::string_view column) {
  auto parsed = storage::parse_decimal_field(text, kLine, column);
  if (!parsed.ok()) return Err(boxed(std::move(parsed).error()));
  return std::move(parsed).value();
}

// Comma-separated text for the serial_numbers column: A1, A2 becomes "A1,A2" and an empty list an
// empty string. Nothing is escaped, so a serial that contains a comma cannot be told apart from
// two serials.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ',';
    out += parts[i];
  }
  return out;
}

// Adds one receipt of goods to its line.
Status<SqliteAccessError> receive_item(Connection& c, const std::string& receipt_id, const ReceiveItemInput& item) {
  const std::string line_id = item.receipt_item_id.to_string();
  Decimal received, rejected, expected;
  std::string status;
  {
    KR_ASSIGN(Statement s, c.prepare_cached(kSelectLineQuantities));
    s.bind_text(1, line_id).bind_text(2, receipt_id);
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return Err(boxed(CommerceError::not_found()));
    KR_ASSIGN(std::string_view received_text, s.get_text_view(0));
    KR_ASSIGN(std::string_view rejected_text, s.get_text_view(1));
    KR_ASSIGN(std::string_view expected_text, s.get_text_view(2));
    KR_ASSIGN(status, s.get_text(3));
    KR_ASSIGN(Decimal stored_received, stored_quantity(received_text, "received_quantity"));
    // The input is a difference, not a new total: 4 stored and 3 given makes 7, and -1 given makes
    // 3. Overflow ends the unit with a validation error.
    KR_ASSIGN(received, checked_sum(stored_received.checked_add(item.received_quantity)));
    KR_ASSIGN(Decimal stored_rejected, stored_quantity(rejected_text, "rejected_quantity"));
    // An absent rejected quantity counts as zero, which leaves the stored one unchanged.
    KR_ASSIGN(rejected, checked_sum(stored_rejected.checked_add(item.rejected_quantity.value_or(Decimal()))));
    KR_ASSIGN(expected, stored_quantity(expected_text, "expected_quantity"));
  }
  // A correction may take back what was counted, never more than that.
  if (received < Decimal()) return Err(boxed(CommerceError::validation("Received quantity cannot be negative")));
  if (rejected < Decimal()) return Err(boxed(CommerceError::validation("Rejected quantity cannot be negative")));
  // With 10 expected, a new total of 10 or 12 gives received and 7 gives partially received.
  // Over-delivery is accepted, and the rejected quantity plays no part in the choice.
  if (received >= expected) {
    status = receipt_item_status_text(ReceiptItemStatus::Received);
  } else if (received > Decimal()) {
    status = receipt_item_status_text(ReceiptItemStatus::PartiallyReceived);
  }  // else the stored text is written back as it was

  KR_ASSIGN(Statement u, c.prepare_cached(kUpdateLine));
  u.bind_text(1, received.to_string()).bind_text(2, rejected.to_string());
  u.bind_optional_text(3, item.lot_number);
  // An absent list binds null and keeps the stored serials. A list that is present replaces them
  // as a whole; it is not appended to them.
  if (item.serial_numbers) {
    u.bind_text(4, joined(*item.serial_numbers));
  } else {
    u.bind_null(4);
  }
  if (item.expiration_date) {
    u.bind_text(5, item.expiration_date->to_rfc3339());
  } else {
    u.bind_null(5);
  }
  u.bind_optional_text(6, item.notes);
  u.bind_text(7, line_id).bind_text(8, status);
  KR_TRY(u.execute());
  return Unit{};
}

// The receipt's expected and received quantities as the sums over its lines.
Status<SqliteAccessError> recompute_totals(Connection& c, const std::string& receipt_id) {
  // Both sums start at zero, so a receipt without lines gets zero totals. Lines of (expected 10,
  // received 7) and (5, 5) give 15 and 12.
  Decimal expected, received;
  {
    KR_ASSIGN(Statement s, c.prepare_cached(kSelectLineTotals));
    s.bind_text(1, receipt_id);
    // Each row's views are parsed before the next step, which would invalidate them. One
    // unreadable quantity or an overflow ends the loop before the receipt is updated.
    for (;;) {
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) break;
      KR_ASSIGN(std::string_view expected_text, s.get_text_view(0));
      KR_ASSIGN(std::string_view received_text, s.get_text_view(1));
      KR_ASSIGN(Decimal line_expected, stored_quantity(expected_text, "expected_quantity"));
      KR_ASSIGN(expected, checked_sum(expected.checked_add(line_expected)));
      KR_ASSIGN(Decimal line_received, stored_quantity(received_text, "received_quantity"));
      KR_ASSIGN(received, checked_sum(received.checked_add(line_received)));
    }
  }
  // Values are bound in order to ?1, ?2 and ?3, so expected has to stay ahead of received.
  return storage::run_statement(c, kUpdateTotals, {expected.to_string(), received.to_string(), receipt_id});
}

}  // namespace

Result<Receipt, CommerceError> SqliteReceivingRepository::start_receiving(const Uuid& id) const {
  const std::string id_text = id.to_string();
  // Read before the unit, so a body that is run again writes the same instant.
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Receipt, SqliteAccessError> {
    KR_ASSIGN(Receipt stored, receipt_to_change(c, id));
    // Only an expected receipt can start. A second call finds in_progress and fails, which
    // protects the first received_date.
    if (stored.status != ReceiptStatus::Expected)
      return Err(boxed(CommerceError::validation("Can only start receiving for 'expected' receipts")));
    KR_TRY(storage::run_statement(
        c, kStart, {std::string(receipt_status_text(ReceiptStatus::InProgress)), now, id_text}));
    // Read back on the same connection before the unit ends, so the result shows this change and
    // nobody else's later one.
    return receipt_after(c, id, "Failed to update receipt");
  });
}

// Moves an expected receipt to in_progress, applies the items in input order and then recomputes
// the totals, all in one unit: if the third item fails, the first two and the status change are
// not kept. The body reads the input by reference and must not move out of it, since the unit may
// run it again.
Result<Receipt, CommerceError> SqliteReceivingRepository::receive_items(ReceiveItemsInput input) const {
  const std::string id_text = input.receipt_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Receipt, SqliteAccessError> {
    KR_ASSIGN(Receipt stored, receipt_to_change(c, input.receipt_id));
    if (stored.status != ReceiptStatus::Expected && stored.status != ReceiptStatus::InProgress)
      return Err(boxed(CommerceError::validation("Receipt must be 'expected' or 'in_progress' to receive items")));
    // Goods may arrive without a prior start_receiving, so the first delivery does that step
    // itself. For a receipt already in progress it is skipped, which keeps the original
    // received_date. An empty item list still makes the move.
    if (stored.status == ReceiptStatus::Expected) {
      KR_TRY(storage::run_statement(
          c, kStart, {std::string(receipt_status_text(ReceiptStatus::InProgress)), now, id_text}));
    }
    for (const ReceiveItemInput& item : input.items) KR_TRY(receive_item(c, id_text, item));
    // Has to follow the whole loop, because it sums the lines as they are stored. Summing afresh
    // instead of adding differences keeps the receipt equal to its lines after corrections too.
    KR_TRY(recompute_totals(c, id_text));
    return receipt_after(c, input.receipt_id, "Failed to retrieve receipt");
  });
}

// Completion does not compare quantities: an in_progress receipt may be closed while lines are
// short. Receipt and lines change in the same unit, so a received receipt is not seen with its
// lines still open.
Result<Receipt, CommerceError> SqliteReceivingRepository::complete_receiving(const Uuid& id) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Receipt, SqliteAccessError> {
    KR_ASSIGN(Receipt stored, receipt_to_change(c, id));
    if (stored.status != ReceiptStatus::InProgress)
      return Err(boxed(CommerceError::validation("Can only complete 'in_progress' receipts")));
    KR_TRY(storage::run_statement(
        c, kComplete, {std::string(receipt_status_text(ReceiptStatus::Received)), now, id_text}));
    KR_TRY(storage::run_statement(c, kCompleteLines, {id_text}));
    return receipt_after(c, id, "Failed to update receipt");
  });
}

Result<Receipt, CommerceError> SqliteReceivingRepository::cancel_receipt(const Uuid& id) const {
  const std::string id_text = id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Receipt, SqliteAccessError> {
    KR_ASSIGN(Receipt stored, receipt_to_change(c, id));
    // A receipt in progress can be cancelled even when some lines have counted goods. Only the
    // receipt's status is written; its lines, quantities and dates stay as they were.
    if (stored.status != ReceiptStatus::Expected && stored.status != ReceiptStatus::InProgress) {
      return Err(boxed(CommerceError::validation("Cannot cancel a receipt in " +
                                                 std::string(receipt_status_text(stored.status)) +
                                                 " status (goods already received)")));
    }
    KR_TRY(storage::run_statement(c, kCancel, {std::string(receipt_status_text(ReceiptStatus::Cancelled)), id_text}));
    return receipt_after(c, id, "Failed to update receipt");
  });
}

Result<std::vector<ReceiptLine>, CommerceError> SqliteReceivingRepository::get_receipt_items(
    const Uuid& receipt_id) const {
  // A plain read outside a write unit. The receipt itself is not looked up, so an unknown id
  // matches no lines and is not reported as NotFound.
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) {
    return storage::select_rows<ReceiptLine>(c, kSelectLines, {receipt_id.to_string()}, map_receipt_line_row);
  });
}

}  // namespace kestrune::procurement
