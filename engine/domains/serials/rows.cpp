// Reading serial rows, history entries and reservations, and writing history.
#include "engine/domains/serials/rows.hpp"

#include <utility>

#include "engine/core/json_write.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"

namespace kestrune::serials {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// These three names say which kind of record a bad column belongs to when a read fails. They are
// labels for messages, not table names: the units live in serial_numbers and the reservations in
// serial_reservations.
constexpr std::string_view kSerial = "serial";
constexpr std::string_view kHistory = "serial_history";
constexpr std::string_view kReservation = "serial_reservation";

// Turns a stored status text into the enum. A text that matches none of the 13 stored forms
// becomes an error carrying the type path, record, column and offending text, so a bad from_status
// in the history can be told from a bad status on the unit.
Result<SerialStatus, SqliteAccessError> status_from(std::string_view text, std::string_view record,
                                                    std::string_view column) {
  auto status = parse_serial_status(text);
  if (!status.ok()) {
    return Err(storage::enum_failure(kSerialStatusTypePath, record, column, text, status.error()));
  }
  return status.value();
}

using storage::instant_of, storage::opt_instant_of, storage::opt_uuid_of, storage::uuid_of;

}  // namespace

// Columns are looked up by name, so their order in the table doesn't matter, but each one named
// here must be in the result of the query. The first column that can't be read or parsed ends the
// mapping with its error, and no half-filled unit is returned.
Result<SerialNumber, SqliteAccessError> map_serial_row(const Statement& row) {
  // The status and attributes texts are fetched before anything else and parsed further down, so a
  // failure to fetch either is reported ahead of a malformed id.
  KR_ASSIGN(std::string status_text, storage::text_column(row, "status"));
  KR_ASSIGN(std::optional<std::string> attributes_text, storage::optional_text_column(row, "attributes"));
  SerialNumber s;
  KR_ASSIGN(s.id, uuid_of(row, kSerial, "id"));
  KR_ASSIGN(s.serial, storage::text_column(row, "serial"));
  KR_ASSIGN(s.sku, storage::text_column(row, "sku"));
  KR_ASSIGN(s.status, status_from(status_text, kSerial, "status"));
  KR_ASSIGN(s.lot_id, opt_uuid_of(row, kSerial, "lot_id"));
  KR_ASSIGN(s.lot_number, storage::optional_text_column(row, "lot_number"));
  KR_ASSIGN(s.current_location_id, storage::optional_i32_column(row, "current_location_id"));
  KR_ASSIGN(s.current_owner_id, opt_uuid_of(row, kSerial, "current_owner_id"));
  KR_ASSIGN(s.current_owner_type, storage::optional_text_column(row, "current_owner_type"));
  KR_ASSIGN(s.warranty_id, opt_uuid_of(row, kSerial, "warranty_id"));
  KR_ASSIGN(s.manufactured_at, opt_instant_of(row, kSerial, "manufactured_at"));
  KR_ASSIGN(s.received_at, opt_instant_of(row, kSerial, "received_at"));
  KR_ASSIGN(s.sold_at, opt_instant_of(row, kSerial, "sold_at"));
  KR_ASSIGN(s.activated_at, opt_instant_of(row, kSerial, "activated_at"));
  KR_ASSIGN(s.last_service_at, opt_instant_of(row, kSerial, "last_service_at"));
  KR_ASSIGN(s.notes, storage::optional_text_column(row, "notes"));
  KR_ASSIGN(std::optional<json::Value> attributes,
            storage::parse_optional_json_column(attributes_text, kSerial, "attributes"));
  // With no parsed value the field keeps its default, which stands for JSON null; readers of a
  // unit therefore need no separate "absent" case.
  if (attributes) s.attributes = std::move(*attributes);
  KR_ASSIGN(s.created_at, instant_of(row, kSerial, "created_at"));
  KR_ASSIGN(s.updated_at, instant_of(row, kSerial, "updated_at"));
  return s;
}

Result<SerialHistoryEntry, SqliteAccessError> map_history_row(const Statement& row) {
  SerialHistoryEntry e;
  KR_ASSIGN(e.id, uuid_of(row, kHistory, "id"));
  KR_ASSIGN(e.serial_id, uuid_of(row, kHistory, "serial_id"));
  {
    KR_ASSIGN(std::string text, storage::text_column(row, "event_type"));
    // This parser returns an optional without a message, unlike the status parser, so the error is
    // built here from the text that matched no event type.
    auto type = parse_serial_event_type(text);
    if (!type) {
      return Err(storage::no_matching_variant(kSerialEventTypeTypePath, "serial_history", "event_type", text));
    }
    e.event_type = *type;
  }
  KR_ASSIGN(e.reference_type, storage::optional_text_column(row, "reference_type"));
  KR_ASSIGN(e.reference_id, opt_uuid_of(row, kHistory, "reference_id"));
  {
    // Both statuses are required in an entry, even for events that leave the status alone; those
    // store the same value twice.
    KR_ASSIGN(std::string from, storage::text_column(row, "from_status"));
    KR_ASSIGN(e.from_status, status_from(from, kHistory, "from_status"));
    KR_ASSIGN(std::string to, storage::text_column(row, "to_status"));
    KR_ASSIGN(e.to_status, status_from(to, kHistory, "to_status"));
  }
  KR_ASSIGN(e.from_location_id, storage::optional_i32_column(row, "from_location_id"));
  KR_ASSIGN(e.to_location_id, storage::optional_i32_column(row, "to_location_id"));
  KR_ASSIGN(e.from_owner_id, opt_uuid_of(row, kHistory, "from_owner_id"));
  KR_ASSIGN(e.to_owner_id, opt_uuid_of(row, kHistory, "to_owner_id"));
  KR_ASSIGN(e.performed_by, storage::optional_text_column(row, "performed_by"));
  KR_ASSIGN(e.notes, storage::optional_text_column(row, "notes"));
  KR_ASSIGN(e.created_at, instant_of(row, kHistory, "created_at"));
  return e;
}

Result<SerialReservation, SqliteAccessError> map_reservation_row(const Statement& row) {
  SerialReservation r;
  KR_ASSIGN(r.id, uuid_of(row, kReservation, "id"));
  KR_ASSIGN(r.serial_id, uuid_of(row, kReservation, "serial_id"));
  KR_ASSIGN(r.reference_type, storage::text_column(row, "reference_type"));
  // A reservation must name what it is for, so its reference is read as a required id, whereas the
  // same column of a history entry may be NULL.
  KR_ASSIGN(r.reference_id, uuid_of(row, kReservation, "reference_id"));
  KR_ASSIGN(r.reserved_by, storage::optional_text_column(row, "reserved_by"));
  KR_ASSIGN(r.reserved_at, instant_of(row, kReservation, "reserved_at"));
  KR_ASSIGN(r.expires_at, opt_instant_of(row, kReservation, "expires_at"));
  KR_ASSIGN(r.confirmed_at, opt_instant_of(row, kReservation, "confirmed_at"));
  KR_ASSIGN(r.released_at, opt_instant_of(row, kReservation, "released_at"));
  return r;
}

// Runs on the caller's connection instead of taking one from the pool, so inside a transaction it
// sees the changes that transaction has already made. serial_event relies on this to read a unit
// back before the commit.
Result<std::optional<SerialNumber>, SqliteAccessError> query_serial(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM serial_numbers WHERE id = ?"));
  select.bind_text(1, id.to_string());
  return storage::first_row<SerialNumber>(select, map_serial_row);
}

// Builds the column list and the parameters side by side: every column appended to the text needs
// its value pushed at the same point, or later values land in the wrong columns. An entry with
// only notes given names id, serial_id, event_type, from_status, to_status, notes and created_at,
// which makes seven parameters.
Status<SqliteAccessError> insert_history(Connection& connection, const HistoryWrite& entry, const std::string& now) {
  std::string columns = "id, serial_id, event_type";
  SqlParams params = {Uuid::new_v4().to_string(), entry.serial_id.to_string(),
                      std::string(serial_event_type_text(entry.event_type))};
  auto add = [&](const char* column, const std::optional<SqlParam>& value) {
    // Only an empty optional skips the column; a parameter that holds NULL passes this test and is
    // named and bound like any other value.
    if (!value) return;
    columns += ", ";
    columns += column;
    params.push_back(*value);
  };
  add("reference_type", entry.reference_type);
  add("reference_id", entry.reference_id);
  columns += ", from_status, to_status";
  params.push_back(status_param(entry.from_status));
  params.push_back(status_param(entry.to_status));
  add("from_location_id", entry.from_location_id);
  add("to_location_id", entry.to_location_id);
  add("from_owner_id", entry.from_owner_id);
  add("to_owner_id", entry.to_owner_id);
  add("performed_by", entry.performed_by);
  add("notes", entry.notes);
  columns += ", created_at";
  params.emplace_back(now);
  std::string sql = "INSERT INTO serial_history (" + columns + ") VALUES (?";
  // The first placeholder is already in the text, so the loop starts at 1: seven parameters add
  // six more.
  for (std::size_t i = 1; i < params.size(); ++i) sql += ", ?";
  sql += ")";
  return storage::run_statement(connection, sql, params);
}

// Writes no history and doesn't tell whether the id matched a row. Callers read the unit first and
// pair this call with insert_history in the same transaction.
Status<SqliteAccessError> set_serial_status(Connection& connection, const Uuid& id, SerialStatus status,
                                            const std::string& now) {
  return storage::run_statement(connection, "UPDATE serial_numbers SET status = ?, updated_at = ? WHERE id = ?",
                                {status_param(status), now, id.to_string()});
}

}  // namespace kestrune::serials
