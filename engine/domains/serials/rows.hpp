// Row readers of the serial tables, the writer of history entries, and the
// reads that the serial operations share on an open connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/serials/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::serials {

// A row of "SELECT * FROM serial_numbers", columns found by name.
Result<SerialNumber, storage::SqliteAccessError> map_serial_row(const storage::Statement& row);
// A row of "SELECT * FROM serial_history".
Result<SerialHistoryEntry, storage::SqliteAccessError> map_history_row(const storage::Statement& row);
// A row of "SELECT * FROM serial_reservations".
Result<SerialReservation, storage::SqliteAccessError> map_reservation_row(const storage::Statement& row);

// One unit by id on `connection` (inside its transaction, if any), or none.
Result<std::optional<SerialNumber>, storage::SqliteAccessError> query_serial(storage::Connection& connection,
                                                                             const Uuid& id);

// One history entry. The four fixed columns are always named; an optional
// column is named only when given (a given NULL binds NULL), so that each
// event names exactly the columns it fills. Columns keep the table's order.
struct HistoryWrite {
  Uuid serial_id;
  SerialEventType event_type = SerialEventType::Created;
  SerialStatus from_status = SerialStatus::Available;
  SerialStatus to_status = SerialStatus::Available;
  std::optional<storage::SqlParam> reference_type;
  std::optional<storage::SqlParam> reference_id;
  std::optional<storage::SqlParam> from_location_id;
  std::optional<storage::SqlParam> to_location_id;
  std::optional<storage::SqlParam> from_owner_id;
  std::optional<storage::SqlParam> to_owner_id;
  std::optional<storage::SqlParam> performed_by;
  std::optional<storage::SqlParam> notes;
};
// Writes the entry with a new id and `now` as created_at.
Status<storage::SqliteAccessError> insert_history(storage::Connection& connection, const HistoryWrite& entry,
                                                  const std::string& now);

// "UPDATE serial_numbers SET status = ?, updated_at = ? WHERE id = ?".
Status<storage::SqliteAccessError> set_serial_status(storage::Connection& connection, const Uuid& id,
                                                     SerialStatus status, const std::string& now);

inline Err<storage::SqliteAccessError> boxed(CommerceError error) {
  return Err(storage::SqliteAccessError::boxed(std::move(error)));
}
inline Err<storage::SqliteAccessError> invalid(std::string message) {
  return boxed(CommerceError::validation_error(std::move(message)));
}
inline storage::SqlParam status_param(SerialStatus status) {
  return storage::SqlParam(std::string(serial_status_text(status)));
}

}  // namespace kestrune::serials
