// Row readers of lots, journal rows, certificates and location rows, the
// journal writer, and reading lots by id or by a prepared query.
#include "engine/domains/lots/rows.hpp"

#include <string>
#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::lots {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// Turns SQLite rows into lot, journal, certificate and location records, and writes new journal
// rows. A lots result first has its column names resolved to positions, which one mapper then uses
// for each row; journal and certificate rows are read by name, and location rows by fixed
// position. Text is parsed into ids, decimals, instants and enums on the way, and the first
// failure ends the read, so a half-filled record never reaches the caller. The readers and the
// writer work on the connection or statement they are given and open no transaction of their own.
// The labels below tell a failure which record it came from.
constexpr std::string_view kLot = "lot";
constexpr std::string_view kTransaction = "lot_transaction";
constexpr std::string_view kCertificate = "lot_certificate";
constexpr std::string_view kLocation = "lot_location";

constexpr std::string_view kSelectLotById = "SELECT * FROM lots WHERE id = ?";
// The eleven columns, the eleven placeholders and the value list in insert_lot_transaction must
// keep the same order. Several neighbours are plain text, so two swapped values would be stored
// without an error.
constexpr std::string_view kInsertTransaction =
    "INSERT INTO lot_transactions (id, lot_id, transaction_type, quantity, reference_type, reference_id, "
    "from_location_id, to_location_id, reason, performed_by, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

using storage::decimal_of, storage::opt_instant_of, storage::uuid_of;

// Where each column of lots stands in a result.
struct LotColumns {
  // Zero is also a real column position, so these defaults do not mark a missing column. The
  // positions have a meaning only after lot_columns has succeeded, and only for results with the
  // same column layout.
  int id = 0, lot_number = 0, sku = 0, status = 0, produced = 0, remaining = 0, reserved = 0, quarantined = 0,
      production = 0, expiration = 0, best_before = 0, supplier_lot = 0, supplier = 0, work_order = 0,
      purchase_order = 0, cost = 0, attributes = 0, notes = 0, created = 0, updated = 0;
};

// The names are looked up once for a whole result rather than once per
// column and row: by name, every read walked the column names again.
Result<LotColumns, SqliteAccessError> lot_columns(const Statement& statement) {
  LotColumns at;  // asked in table order, the order "SELECT *" gives
  // Each pair ties a column name to the member that receives its position. A new lots column that
  // Lot should carry needs a member above, a pair here and a read in map_lot_row_at.
  KR_TRY(storage::resolve_columns(statement, {{"id", &at.id},
                                              {"lot_number", &at.lot_number},
                                              {"sku", &at.sku},
                                              {"status", &at.status},
                                              {"quantity_produced", &at.produced},
                                              {"quantity_remaining", &at.remaining},
                                              {"quantity_reserved", &at.reserved},
                                              {"quantity_quarantined", &at.quarantined},
                                              {"production_date", &at.production},
                                              {"expiration_date", &at.expiration},
                                              {"best_before_date", &at.best_before},
                                              {"supplier_lot", &at.supplier_lot},
                                              {"supplier_id", &at.supplier},
                                              {"work_order_id", &at.work_order},
                                              {"purchase_order_id", &at.purchase_order},
                                              {"cost_per_unit", &at.cost},
                                              {"attributes", &at.attributes},
                                              {"notes", &at.notes},
                                              {"created_at", &at.created},
                                              {"updated_at", &at.updated}}));
  return at;
}

// The columns are read in the order the checks have always run: the
// attributes first, then table order.
Result<Lot, SqliteAccessError> map_lot_row_at(const Statement& row, const LotColumns& at) {
  Lot l;
  // The view borrows the row's text instead of copying it, so it is parsed at once and not kept
  // beyond this row. Because this comes first, a row with both a bad attributes text and a bad id
  // reports the attributes.
  KR_ASSIGN(std::string_view attributes, row.get_text_view(at.attributes));
  KR_ASSIGN(l.attributes, storage::parse_json_value_sql(attributes, kLot, "attributes"));
  KR_ASSIGN(l.id, storage::uuid_at(row, at.id, kLot, "id"));
  KR_ASSIGN(l.lot_number, row.get_text(at.lot_number));
  KR_ASSIGN(l.sku, row.get_text(at.sku));
  KR_ASSIGN(std::string_view status, row.get_text_view(at.status));
  auto parsed = parse_lot_status(status);
  // An unknown status fails the whole row instead of falling back to a default, so a lot is never
  // handed on with a status the table did not hold. The failure carries both the stored text and
  // the parser's own error.
  if (!parsed.ok()) return Err(storage::enum_failure(kLotStatusTypePath, kLot, "status", status, parsed.error()));
  l.status = parsed.value();
  KR_ASSIGN(l.quantity_produced, storage::decimal_at(row, at.produced, kLot, "quantity_produced"));
  KR_ASSIGN(l.quantity_remaining, storage::decimal_at(row, at.remaining, kLot, "quantity_remaining"));
  KR_ASSIGN(l.quantity_reserved, storage::decimal_at(row, at.reserved, kLot, "quantity_reserved"));
  KR_ASSIGN(l.quantity_quarantined, storage::decimal_at(row, at.quarantined, kLot, "quantity_quarantined"));
  KR_ASSIGN(l.production_date, storage::instant_at(row, at.production, kLot, "production_date"));
  // From here the optional readers serve columns that may be NULL, such as a lot without an
  // expiry, while the plain readers serve those that a lot must have.
  KR_ASSIGN(l.expiration_date, storage::optional_instant_at(row, at.expiration, kLot, "expiration_date"));
  KR_ASSIGN(l.best_before_date, storage::optional_instant_at(row, at.best_before, kLot, "best_before_date"));
  KR_ASSIGN(l.supplier_lot, row.get_optional_text(at.supplier_lot));
  KR_ASSIGN(l.supplier_id, storage::optional_uuid_at(row, at.supplier, kLot, "supplier_id"));
  KR_ASSIGN(l.work_order_id, storage::optional_uuid_at(row, at.work_order, kLot, "work_order_id"));
  KR_ASSIGN(l.purchase_order_id, storage::optional_uuid_at(row, at.purchase_order, kLot, "purchase_order_id"));
  KR_ASSIGN(l.cost_per_unit, storage::optional_decimal_at(row, at.cost, kLot, "cost_per_unit"));
  KR_ASSIGN(l.notes, row.get_optional_text(at.notes));
  KR_ASSIGN(l.created_at, storage::instant_at(row, at.created, kLot, "created_at"));
  KR_ASSIGN(l.updated_at, storage::instant_at(row, at.updated, kLot, "updated_at"));
  return l;
}

}  // namespace

// Resolves the positions anew on each call, which suits a single row as in query_lot_by_id. For a
// result with many rows use query_lot_rows, which resolves them once.
Result<Lot, SqliteAccessError> map_lot_row(const Statement& row) {
  KR_ASSIGN(LotColumns at, lot_columns(row));
  return map_lot_row_at(row, at);
}

// Reads by column name, so the order of columns in the select does not matter, but each name must
// be present in the result.
Result<LotTransaction, SqliteAccessError> map_lot_transaction_row(const Statement& row) {
  LotTransaction t;
  KR_ASSIGN(t.id, uuid_of(row, kTransaction, "id"));
  KR_ASSIGN(t.lot_id, uuid_of(row, kTransaction, "lot_id"));
  KR_ASSIGN(std::string type, text_column(row, "transaction_type"));
  auto parsed = parse_lot_transaction_type(type);
  // This parser gives only a value or nothing, unlike the status parser with its own error, so the
  // failure is built here from the stored text.
  if (!parsed) {
    return Err(storage::no_matching_variant(kLotTransactionTypeTypePath, kTransaction, "transaction_type", type));
  }
  t.transaction_type = *parsed;
  KR_ASSIGN(t.quantity, decimal_of(row, kTransaction, "quantity"));
  KR_ASSIGN(t.reference_type, text_column(row, "reference_type"));
  KR_ASSIGN(t.reference_id, uuid_of(row, kTransaction, "reference_id"));
  KR_ASSIGN(t.from_location_id, storage::optional_i32_column(row, "from_location_id"));
  KR_ASSIGN(t.to_location_id, storage::optional_i32_column(row, "to_location_id"));
  KR_ASSIGN(t.reason, optional_text_column(row, "reason"));
  KR_ASSIGN(t.performed_by, optional_text_column(row, "performed_by"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(t.created_at, storage::parse_datetime_sql(created, kTransaction, "created_at"));
  return t;
}

// Follows the same pattern as the journal reader: ids and type are required, and the descriptive
// fields and both validity instants may be absent. An unknown certificate type fails the row.
Result<LotCertificate, SqliteAccessError> map_lot_certificate_row(const Statement& row) {
  LotCertificate c;
  KR_ASSIGN(c.id, uuid_of(row, kCertificate, "id"));
  KR_ASSIGN(c.lot_id, uuid_of(row, kCertificate, "lot_id"));
  KR_ASSIGN(std::string type, text_column(row, "certificate_type"));
  auto parsed = parse_certificate_type(type);
  if (!parsed) {
    return Err(storage::no_matching_variant(kCertificateTypeTypePath, kCertificate, "certificate_type", type));
  }
  c.certificate_type = *parsed;
  KR_ASSIGN(c.certificate_number, optional_text_column(row, "certificate_number"));
  KR_ASSIGN(c.document_url, optional_text_column(row, "document_url"));
  KR_ASSIGN(c.issued_by, optional_text_column(row, "issued_by"));
  KR_ASSIGN(c.issued_at, opt_instant_of(row, kCertificate, "issued_at"));
  KR_ASSIGN(c.expires_at, opt_instant_of(row, kCertificate, "expires_at"));
  KR_ASSIGN(c.notes, optional_text_column(row, "notes"));
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(c.created_at, storage::parse_datetime_sql(created, kCertificate, "created_at"));
  return c;
}

Result<LotLocation, SqliteAccessError> map_lot_location_row(const Statement& row) {
  LotLocation l;
  // Positions are fixed by the select list: 0 is lot_id, 1 location_id, 2 quantity and 3
  // updated_at. A select that feeds this reader must keep that order, since no names are checked.
  KR_ASSIGN(std::string lot_id, row.get_text(0));
  KR_ASSIGN(l.lot_id, storage::parse_uuid_sql(lot_id, kLocation, "lot_id"));
  KR_ASSIGN(l.location_id, row.get_i32(1));
  KR_ASSIGN(std::string quantity, row.get_text(2));
  KR_ASSIGN(l.quantity, storage::parse_decimal_sql(quantity, kLocation, "quantity"));
  KR_ASSIGN(std::string updated, row.get_text(3));
  KR_ASSIGN(l.updated_at, storage::parse_datetime_sql(updated, kLocation, "updated_at"));
  return l;
}

Result<Lot, SqliteAccessError> query_lot_by_id(storage::Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectLotById));
  // Parameters count from 1, while column positions count from 0.
  select.bind_text(1, id.to_string());
  return storage::single_row<Lot>(select, map_lot_row);
}

Result<std::vector<Lot>, SqliteAccessError> query_lot_rows(Statement& statement) {
  // The positions are resolved before any row is read and stay valid for the whole result. The
  // caller must have bound the parameters already. The lambda may hold them by reference because
  // collect_rows builds the full vector before this function returns.
  KR_ASSIGN(LotColumns at, lot_columns(statement));
  return storage::collect_rows<Lot>(statement, [&](const Statement& row) { return map_lot_row_at(row, at); });
}

// Gives a core error in a box rather than the row reader's SQL failure, so that code inside a unit
// can pass it on unchanged.
Result<Decimal, SqliteAccessError> parse_location_quantity(std::string_view text) {
  auto parsed = storage::parse_decimal_field(text, kLocation, "quantity");
  if (!parsed.ok()) return Err(SqliteAccessError::boxed(std::move(parsed).error()));
  return parsed.value();
}

// Because it runs on the caller's connection, the journal row and the quantity change it records
// commit or roll back together. The quantity is not checked here: quarantine may pass zero or a
// negative change.
Result<LotTransaction, SqliteAccessError> insert_lot_transaction(
    storage::Connection& connection, const Uuid& lot_id, LotTransactionType type, const Decimal& quantity,
    std::string reference_type, const Uuid& reference_id, std::optional<std::int32_t> from_location_id,
    std::optional<std::int32_t> to_location_id, std::optional<std::string> reason,
    std::optional<std::string> performed_by) {
  LotTransaction t;
  t.id = Uuid::new_v4();
  t.lot_id = lot_id;
  t.transaction_type = type;
  t.quantity = quantity;
  t.reference_type = std::move(reference_type);
  t.reference_id = reference_id;
  t.from_location_id = from_location_id;
  t.to_location_id = to_location_id;
  t.reason = std::move(reason);
  t.performed_by = std::move(performed_by);
  // Taken separately from the instant a caller writes to updated_at, so the two can differ
  // slightly within one unit.
  t.created_at = Instant::now();
  // The reference type, reason and performer are bound from the record because the arguments were
  // moved into it above and no longer hold dependable values.
  KR_TRY(storage::run_statement(
      connection, kInsertTransaction,
      {t.id.to_string(), lot_id.to_string(), std::string(lot_transaction_type_text(type)), quantity.to_string(),
       t.reference_type, reference_id.to_string(), storage::optional_i32_param(from_location_id),
       storage::optional_i32_param(to_location_id), storage::optional_text_param(t.reason),
       storage::optional_text_param(t.performed_by), t.created_at.to_rfc3339()}));
  return t;
}

}  // namespace kestrune::lots
