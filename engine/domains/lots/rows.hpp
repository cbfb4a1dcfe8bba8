// Row readers of the lot tables, the one writer of the lot journal, and the
// small pieces every lot operation shares: the write unit, reading a lot on
// an open connection, and the text forms of bound values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/lots/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::lots {

// A row of "SELECT * FROM lots", columns found by name (attributes read first).
Result<Lot, storage::SqliteAccessError> map_lot_row(const storage::Statement& row);
// A row of "SELECT * FROM lot_transactions".
Result<LotTransaction, storage::SqliteAccessError> map_lot_transaction_row(const storage::Statement& row);
// A row of "SELECT * FROM lot_certificates".
Result<LotCertificate, storage::SqliteAccessError> map_lot_certificate_row(const storage::Statement& row);
// A row of "SELECT lot_id, location_id, quantity, updated_at FROM lot_locations".
Result<LotLocation, storage::SqliteAccessError> map_lot_location_row(const storage::Statement& row);

// One lot by id on `connection` (inside its transaction, if any); no row is
// the access layer's no-row failure, which each caller turns into its own.
Result<Lot, storage::SqliteAccessError> query_lot_by_id(storage::Connection& connection, const Uuid& id);
// Every row of a started lots query; the first bad row ends the read.
Result<std::vector<Lot>, storage::SqliteAccessError> query_lot_rows(storage::Statement& statement);

// A lot_locations quantity read outside a row reader: a bad text is the
// DatabaseError "Invalid decimal for lot_location.quantity: ...", boxed.
Result<Decimal, storage::SqliteAccessError> parse_location_quantity(std::string_view text);

// Writes one journal row on the caller's connection, inside the caller's
// unit, with a new id and the current instant; gives the row as written.
Result<LotTransaction, storage::SqliteAccessError> insert_lot_transaction(
    storage::Connection& connection, const Uuid& lot_id, LotTransactionType type, const Decimal& quantity,
    std::string reference_type, const Uuid& reference_id, std::optional<std::int32_t> from_location_id,
    std::optional<std::int32_t> to_location_id, std::optional<std::string> reason,
    std::optional<std::string> performed_by);

// A core error leaving a unit body.
inline Err<storage::SqliteAccessError> boxed(CommerceError error) {
  return Err(storage::SqliteAccessError::boxed(std::move(error)));
}
// The ValidationError of a unit body.
inline Err<storage::SqliteAccessError> invalid(std::string message) {
  return boxed(CommerceError::validation_error(std::move(message)));
}
// A decimal sum or difference outside the decimal range, as a unit failure.
template <typename T>
Result<T, storage::SqliteAccessError> checked(Result<T, std::string> value) {
  if (!value.ok()) return boxed(CommerceError::validation_error(std::move(value).error()));
  return std::move(value).value();
}

// The lot write unit: "BEGIN IMMEDIATE", `body`, "COMMIT" on one pooled
// connection, rolled back on failure; no deferral and no retry.
template <typename F>
auto run_lot_unit(const storage::DbPool& pool, F&& body)
    -> Result<storage::detail::BodyValue<F>, CommerceError> {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  auto result = storage::run_immediate_transaction(*connection, std::forward<F>(body));
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

// Bound values.
inline storage::SqlParam decimal_param(const Decimal& value) { return storage::SqlParam(value.to_string()); }
inline storage::SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return decimal_param(*value);
  return storage::SqlParam(nullptr);
}
inline storage::SqlParam instant_param(const Instant& value) { return storage::SqlParam(value.to_rfc3339()); }
inline storage::SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return instant_param(*value);
  return storage::SqlParam(nullptr);
}

}  // namespace kestrune::lots
