// Row mapping of receipts, lines and put-aways, and the insert of a new
// receipt with its lines that create_receipt and create_receipt_from_po
// share.
#include "engine/domains/procurement/receiving_rows.hpp"

#include <sqlite3.h>

#include <array>
#include <span>
#include <utility>

#include "engine/domains/procurement/receiving_repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Singular entity names, passed with a column name to the parse helpers. They are not the table
// names, which the SQL below spells in the plural.
constexpr std::string_view kReceipt = "receipt";
constexpr std::string_view kLine = "receipt_item";
constexpr std::string_view kPutAway = "put_away";

// The star is harmless here because the mappers find each column by name, not by position.
constexpr std::string_view kSelectReceipt = "SELECT * FROM receipts WHERE id = ?1";
constexpr std::string_view kSelectPutAway = "SELECT * FROM put_aways WHERE id = ?1";
// The received and completed dates and the received, pending-inspection and put-away quantities
// are not listed, so a new row takes the table's defaults for them. ?15 is used twice, which makes
// created_at and updated_at equal on a fresh receipt.
constexpr std::string_view kInsertReceipt =
    "INSERT INTO receipts (id, receipt_number, receipt_type, status, reference_type, reference_id, supplier_id, "
    "warehouse_id, carrier, tracking_number, expected_date, expected_quantity, notes, created_by, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?15)";
// Received and rejected quantities, serial numbers and status are left to the column defaults. ?12
// fills both timestamps.
constexpr std::string_view kInsertLine =
    "INSERT INTO receipt_items (id, receipt_id, line_number, sku, description, po_line_id, expected_quantity, "
    "unit_cost, lot_number, expiration_date, notes, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)";
// SQLite's text for a taken receipt number.
constexpr std::string_view kNumberClash = "UNIQUE constraint failed: receipts.receipt_number";

using storage::decimal_at;
using storage::enum_failure;
using storage::instant_at;
using storage::optional_decimal_at;
using storage::optional_instant_at;
using storage::optional_uuid_at;
using storage::uuid_at;

// Columns in table order, so that resolving them on a "SELECT *" row costs
// one compare each.
enum ReceiptColumn : std::size_t {
  // Each enumerator indexes both the name array below and the resolved positions in
  // map_receipt_row, so the two lists must change together and in the same order. Two swapped
  // names still compile and would read one column into another's field; a missing name compiles
  // too and leaves an empty entry at the end. The count stays last because it sizes both arrays.
  kId, kNumber, kType, kStatus, kReferenceType, kReferenceId, kSupplierId, kWarehouseId, kCarrier, kTracking,
  kExpectedDate, kReceivedDate, kCompletedDate, kExpectedQty, kReceivedQty, kPendingInspectionQty, kPutAwayQty,
  kNotes, kCreatedBy, kCreatedAt, kUpdatedAt, kReceiptColumnCount
};
constexpr std::array<std::string_view, kReceiptColumnCount> kReceiptColumns = {
    "id", "receipt_number", "receipt_type", "status", "reference_type", "reference_id", "supplier_id",
    "warehouse_id", "carrier", "tracking_number", "expected_date", "received_date", "completed_date",
    "expected_quantity", "received_quantity", "pending_inspection_quantity", "put_away_quantity", "notes",
    "created_by", "created_at", "updated_at"};

// Same pairing rule as the receipt columns. The enumerations are unscoped and share one namespace,
// so the kLine and kTask prefixes keep names such as id and status apart.
enum LineColumn : std::size_t {
  kLineId, kLineReceiptId, kLineNumber, kLineSku, kLineDescription, kLinePoLineId, kLineExpected, kLineReceived,
  kLineRejected, kLineUnitCost, kLineLot, kLineSerials, kLineExpiration, kLineStatus, kLineNotes, kLineCreatedAt,
  kLineUpdatedAt, kLineColumnCount
};
constexpr std::array<std::string_view, kLineColumnCount> kLineColumns = {
    "id",         "receipt_id",      "line_number", "sku",        "description", "po_line_id",
    "expected_quantity", "received_quantity", "rejected_quantity", "unit_cost", "lot_number", "serial_numbers",
    "expiration_date", "status", "notes", "created_at", "updated_at"};

// Paired with kTaskColumns in the same way. Tasks have no updated_at column, so created_at is the
// last entry before the count.
enum PutAwayColumn : std::size_t {
  kTaskId, kTaskReceiptId, kTaskItemId, kTaskSku, kTaskFrom, kTaskTo, kTaskQuantity, kTaskLotId, kTaskStatus,
  kTaskAssignedTo, kTaskStartedAt, kTaskCompletedAt, kTaskNotes, kTaskCreatedAt, kTaskColumnCount
};
constexpr std::array<std::string_view, kTaskColumnCount> kTaskColumns = {
    "id",     "receipt_id",  "receipt_item_id", "sku",        "from_location_id", "to_location_id", "quantity",
    "lot_id", "status",      "assigned_to",     "started_at", "completed_at",     "notes",          "created_at"};

// An absent id is stored as NULL, never as empty text. A present one uses the same to_string form
// that the selects bind.
void bind_optional_uuid(Statement& s, int index, const std::optional<Uuid>& value) {
  if (value) {
    s.bind_text(index, value->to_string());
  } else {
    s.bind_null(index);
  }
}

void bind_optional_instant(Statement& s, int index, const std::optional<Instant>& value) {
  if (value) {
    s.bind_text(index, value->to_rfc3339());
  } else {
    s.bind_null(index);
  }
}

// The primary code alone is not enough: SQLITE_CONSTRAINT also covers foreign keys, NOT NULL and
// other unique columns, and a new number would cure none of those. The message text singles out
// the receipt number; a clash on the id, for example, reads "UNIQUE constraint failed:
// receipts.id" and gives false.
bool is_number_clash(const SqliteAccessError& e) {
  return e.kind() == SqliteAccessError::Kind::SqliteFailure && e.primary_code() == SQLITE_CONSTRAINT &&
         e.sqlite_message() && e.sqlite_message()->find(kNumberClash) != std::string::npos;
}

// Writes the receipt row alone, without its lines. The number comes from the draft and not from
// the input, because a retry replaces only the draft's copy.
Status<SqliteAccessError> insert_receipt_row(Connection& c, const ReceiptDraft& d) {
  const CreateReceipt& in = d.input;
  KR_ASSIGN(Statement s, c.prepare_cached(kInsertReceipt));
  s.bind_text(1, d.id_text).bind_text(2, d.receipt_number).bind_text(3, receipt_type_text(in.receipt_type));
  s.bind_text(4, receipt_status_text(ReceiptStatus::Expected));
  s.bind_optional_text(5, in.reference_type);
  bind_optional_uuid(s, 6, in.reference_id);
  bind_optional_uuid(s, 7, in.supplier_id);
  s.bind_int(8, in.warehouse_id);
  s.bind_optional_text(9, in.carrier);
  s.bind_optional_text(10, in.tracking_number);
  bind_optional_instant(s, 11, in.expected_date);
  s.bind_text(12, d.expected_quantity);
  s.bind_optional_text(13, in.notes);
  s.bind_optional_text(14, in.created_by);
  s.bind_text(15, d.now);
  KR_TRY(s.execute());
  return Unit{};
}

}  // namespace

// Wraps a domain error so that it can pass through functions whose error type is
// SqliteAccessError.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// Turns the plain text of a failed Decimal operation into a boxed ValidationError and passes a
// good sum through. It is meant to wrap the arithmetic call itself, as in
// checked_sum(a.checked_add(b)), where a SqliteAccessError is expected.
Result<Decimal, SqliteAccessError> checked_sum(Result<Decimal, std::string> sum) {
  if (!sum.ok()) return Err(boxed(CommerceError::validation(std::move(sum).error())));
  return std::move(sum).value();
}

// The statement must already stand on a row. The first column that cannot be read or parsed ends
// the mapping with its error, so a caller gets a whole receipt or none.
Result<Receipt, SqliteAccessError> map_receipt_row(const Statement& row) {
  std::array<int, kReceiptColumnCount> at{};
  // Fills the array with the position of each named column in this statement; every read below
  // goes through it.
  KR_TRY(storage::resolve_columns(row, kReceiptColumns, at));
  Receipt r;
  KR_ASSIGN(r.id, uuid_at(row, at[kId], kReceipt, "id"));
  KR_ASSIGN(r.receipt_number, row.get_text(at[kNumber]));
  KR_ASSIGN(std::string_view type, row.get_text_view(at[kType]));
  // Older forms are accepted on reading: a stored "po" becomes PurchaseOrder and would be written
  // back as "purchase_order". An unknown text fails the row instead of falling back to a default
  // type.
  std::optional<ReceiptType> parsed_type = parse_receipt_type(type);
  if (!parsed_type)
    return Err(storage::no_matching_variant(kReceiptTypePath, kReceipt, "receipt_type", type));
  r.receipt_type = *parsed_type;
  KR_ASSIGN(std::string_view status, row.get_text_view(at[kStatus]));
  // Unlike the type parser, this one returns its own message, such as "Unknown receipt status:
  // lost", which is handed on with the failure.
  auto parsed_status = parse_receipt_status(status);
  if (!parsed_status.ok())
    return Err(enum_failure(kReceiptStatusPath, kReceipt, "status", status, parsed_status.error()));
  r.status = parsed_status.value();
  KR_ASSIGN(r.reference_type, row.get_optional_text(at[kReferenceType]));
  KR_ASSIGN(r.reference_id, optional_uuid_at(row, at[kReferenceId], kReceipt, "reference_id"));
  KR_ASSIGN(r.supplier_id, optional_uuid_at(row, at[kSupplierId], kReceipt, "supplier_id"));
  KR_ASSIGN(r.warehouse_id, row.get_i32(at[kWarehouseId]));
  KR_ASSIGN(r.carrier, row.get_optional_text(at[kCarrier]));
  KR_ASSIGN(r.tracking_number, row.get_optional_text(at[kTracking]));
  KR_ASSIGN(r.expected_date, optional_instant_at(row, at[kExpectedDate], kReceipt, "expected_date"));
  KR_ASSIGN(r.received_date, optional_instant_at(row, at[kReceivedDate], kReceipt, "received_date"));
  KR_ASSIGN(r.completed_date, optional_instant_at(row, at[kCompletedDate], kReceipt, "completed_date"));
  KR_ASSIGN(r.expected_quantity, decimal_at(row, at[kExpectedQty], kReceipt, "expected_quantity"));
  KR_ASSIGN(r.received_quantity, decimal_at(row, at[kReceivedQty], kReceipt, "received_quantity"));
  KR_ASSIGN(r.pending_inspection_quantity,
            decimal_at(row, at[kPendingInspectionQty], kReceipt, "pending_inspection_quantity"));
  KR_ASSIGN(r.put_away_quantity, decimal_at(row, at[kPutAwayQty], kReceipt, "put_away_quantity"));
  KR_ASSIGN(r.notes, row.get_optional_text(at[kNotes]));
  KR_ASSIGN(r.created_by, row.get_optional_text(at[kCreatedBy]));
  KR_ASSIGN(r.created_at, instant_at(row, at[kCreatedAt], kReceipt, "created_at"));
  KR_ASSIGN(r.updated_at, instant_at(row, at[kUpdatedAt], kReceipt, "updated_at"));
  return r;
}

// Works as map_receipt_row does, with the same precondition and the same stop at the first bad
// column.
Result<ReceiptLine, SqliteAccessError> map_receipt_line_row(const Statement& row) {
  std::array<int, kLineColumnCount> at{};
  KR_TRY(storage::resolve_columns(row, kLineColumns, at));
  ReceiptLine l;
  KR_ASSIGN(l.id, uuid_at(row, at[kLineId], kLine, "id"));
  KR_ASSIGN(l.receipt_id, uuid_at(row, at[kLineReceiptId], kLine, "receipt_id"));
  KR_ASSIGN(l.line_number, row.get_i32(at[kLineNumber]));
  KR_ASSIGN(l.sku, row.get_text(at[kLineSku]));
  KR_ASSIGN(l.description, row.get_optional_text(at[kLineDescription]));
  KR_ASSIGN(l.po_line_id, optional_uuid_at(row, at[kLinePoLineId], kLine, "po_line_id"));
  KR_ASSIGN(l.expected_quantity, decimal_at(row, at[kLineExpected], kLine, "expected_quantity"));
  KR_ASSIGN(l.received_quantity, decimal_at(row, at[kLineReceived], kLine, "received_quantity"));
  KR_ASSIGN(l.rejected_quantity, decimal_at(row, at[kLineRejected], kLine, "rejected_quantity"));
  KR_ASSIGN(l.unit_cost, optional_decimal_at(row, at[kLineUnitCost], kLine, "unit_cost"));
  KR_ASSIGN(l.lot_number, row.get_optional_text(at[kLineLot]));
  // Kept as the one joined text; splitting it is left to the reader of the line.
  KR_ASSIGN(l.serial_numbers, row.get_optional_text(at[kLineSerials]));
  KR_ASSIGN(l.expiration_date, optional_instant_at(row, at[kLineExpiration], kLine, "expiration_date"));
  KR_ASSIGN(std::string_view status, row.get_text_view(at[kLineStatus]));
  std::optional<ReceiptItemStatus> parsed = parse_receipt_item_status(status);
  if (!parsed) return Err(storage::no_matching_variant(kReceiptItemStatusPath, kLine, "status", status));
  l.status = *parsed;
  KR_ASSIGN(l.notes, row.get_optional_text(at[kLineNotes]));
  KR_ASSIGN(l.created_at, instant_at(row, at[kLineCreatedAt], kLine, "created_at"));
  KR_ASSIGN(l.updated_at, instant_at(row, at[kLineUpdatedAt], kLine, "updated_at"));
  return l;
}

// Same scheme for a task. The source location may be NULL, while the destination is read as a
// required integer.
Result<PutAway, SqliteAccessError> map_put_away_row(const Statement& row) {
  std::array<int, kTaskColumnCount> at{};
  KR_TRY(storage::resolve_columns(row, kTaskColumns, at));
  PutAway p;
  KR_ASSIGN(p.id, uuid_at(row, at[kTaskId], kPutAway, "id"));
  KR_ASSIGN(p.receipt_id, uuid_at(row, at[kTaskReceiptId], kPutAway, "receipt_id"));
  KR_ASSIGN(p.receipt_item_id, uuid_at(row, at[kTaskItemId], kPutAway, "receipt_item_id"));
  KR_ASSIGN(p.sku, row.get_text(at[kTaskSku]));
  KR_ASSIGN(p.from_location_id, row.get_optional_i32(at[kTaskFrom]));
  KR_ASSIGN(p.to_location_id, row.get_i32(at[kTaskTo]));
  KR_ASSIGN(p.quantity, decimal_at(row, at[kTaskQuantity], kPutAway, "quantity"));
  KR_ASSIGN(p.lot_id, optional_uuid_at(row, at[kTaskLotId], kPutAway, "lot_id"));
  KR_ASSIGN(std::string_view status, row.get_text_view(at[kTaskStatus]));
  std::optional<PutAwayStatus> parsed = parse_put_away_status(status);
  if (!parsed) return Err(storage::no_matching_variant(kPutAwayStatusPath, kPutAway, "status", status));
  p.status = *parsed;
  KR_ASSIGN(p.assigned_to, row.get_optional_text(at[kTaskAssignedTo]));
  KR_ASSIGN(p.started_at, optional_instant_at(row, at[kTaskStartedAt], kPutAway, "started_at"));
  KR_ASSIGN(p.completed_at, optional_instant_at(row, at[kTaskCompletedAt], kPutAway, "completed_at"));
  KR_ASSIGN(p.notes, row.get_optional_text(at[kTaskNotes]));
  KR_ASSIGN(p.created_at, instant_at(row, at[kTaskCreatedAt], kPutAway, "created_at"));
  return p;
}

// A missing row is a success holding an empty optional, so each caller chooses its own error for
// it; the error side is left for SQL and parse failures. Taking the connection lets a write unit
// read back rows it has not yet committed.
Result<std::optional<Receipt>, SqliteAccessError> select_receipt(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(kSelectReceipt));
  s.bind_text(1, id.to_string());
  KR_ASSIGN(bool has_row, s.step());
  if (!has_row) return std::optional<Receipt>();
  KR_ASSIGN(Receipt r, map_receipt_row(s));
  return std::optional<Receipt>(std::move(r));
}

// Same contract as select_receipt: an unknown id gives an empty optional, not an error.
Result<std::optional<PutAway>, SqliteAccessError> select_put_away(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(kSelectPutAway));
  s.bind_text(1, id.to_string());
  KR_ASSIGN(bool has_row, s.step());
  if (!has_row) return std::optional<PutAway>();
  KR_ASSIGN(PutAway p, map_put_away_row(s));
  return std::optional<PutAway>(std::move(p));
}

// Prepares everything that needs no connection: one timestamp shared by the receipt and its lines,
// the id, the number and the expected total. A total that overflows is therefore refused before
// any insert.
Result<ReceiptDraft, CommerceError> draft_receipt(CreateReceipt input) {
  ReceiptDraft d;
  d.now = Instant::now().to_rfc3339();
  d.id = Uuid::new_v4();
  d.id_text = d.id.to_string();
  // Remembered here because insert_receipt may redraw only a number it generated itself. A number
  // that is present but empty counts as given and is stored as it is.
  d.number_generated = !input.receipt_number;
  d.receipt_number = input.receipt_number ? *input.receipt_number : generate_receipt_number();
  Decimal expected;
  for (const CreateReceiptItem& item : input.items) {
    // Signs are not checked, so 10, 5 and -3 add up to 12. Each running total is checked, so an
    // overflow midway fails even if a later negative item would bring the sum back into range.
    auto sum = expected.checked_add(item.expected_quantity);
    if (!sum.ok()) return Err(CommerceError::validation(std::move(sum).error()));
    expected = sum.value();
  }
  d.expected_quantity = expected.to_string();
  // Moved last, since the number and the items are read from the input above.
  d.input = std::move(input);
  return d;
}

// Inserts the receipt, redrawing a clashing generated number, then its lines, and returns the row
// as stored. It must run inside a write unit, because it undoes nothing itself: when a line fails,
// the receipt row is already in place and only the unit's rollback removes it. Of the draft it
// changes only the number.
Result<Receipt, SqliteAccessError> insert_receipt(Connection& connection, ReceiptDraft& draft) {
  // The loop ends only by the break or the return. With five attempts, clashes on inserts one to
  // four each draw a new number, and a clash on the fifth is returned to the caller.
  for (int attempt = 1;; ++attempt) {
    auto inserted = insert_receipt_row(connection, draft);
    if (inserted.ok()) break;
    // The failed insert is undone by SQLite; the unit stays open for the
    // next number.
    if (!draft.number_generated || attempt == kReceiptNumberAttempts || !is_number_clash(inserted.error()))
      return Err(std::move(inserted).error());
    // The id and timestamps stay as drafted. The new number takes its date from the clock at this
    // moment, so around midnight UTC it can differ from the date in created_at.
    draft.receipt_number = generate_receipt_number();
  }
  std::int64_t line_number = 0;
  for (const CreateReceiptItem& item : draft.input.items) {
    KR_ASSIGN(Statement s, connection.prepare_cached(kInsertLine));
    // The increment comes before the bind, so three items get the numbers 1, 2 and 3 in input
    // order. The line ids are not returned; they are found by reading the lines.
    s.bind_text(1, Uuid::new_v4().to_string()).bind_text(2, draft.id_text).bind_int(3, ++line_number);
    s.bind_text(4, item.sku);
    s.bind_optional_text(5, item.description);
    bind_optional_uuid(s, 6, item.po_line_id);
    s.bind_text(7, item.expected_quantity.to_string());
    if (item.unit_cost) {
      s.bind_text(8, item.unit_cost->to_string());
    } else {
      s.bind_null(8);
    }
    s.bind_optional_text(9, item.lot_number);
    bind_optional_instant(s, 10, item.expiration_date);
    s.bind_optional_text(11, item.notes);
    s.bind_text(12, draft.now);
    KR_TRY(s.execute());
  }
  // Read back rather than built from the draft, so the result carries the column defaults the
  // insert left out.
  KR_ASSIGN(std::optional<Receipt> stored, select_receipt(connection, draft.id));
  if (!stored) return Err(boxed(CommerceError::database("Failed to retrieve created receipt")));
  return std::move(*stored);
}

}  // namespace kestrune::procurement
