// What the warranty storage files share: the row mappers of warranties and
// claims, the preparation of a new warranty (its id, number and dates), the
// insert that stores it, and the read-merge-write of a warranty update on a
// connection that is already inside a transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/warranties/repository.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warranties {

Result<Warranty, storage::SqliteAccessError> map_warranty_row(const storage::Statement& row);
Result<WarrantyClaim, storage::SqliteAccessError> map_claim_row(const storage::Statement& row);

storage::SqlParam optional_instant_param(const std::optional<Instant>& value);
storage::SqlParam optional_decimal_param(const std::optional<Decimal>& value);

// The record a CreateWarranty becomes, as it will be stored: a new id and
// number, now for the purchase date when none is given, the start at the
// purchase date, the end `duration_months` x 30 days after the start when
// no end is given. An end outside the years 0000 to 9999 is a
// ValidationError, refused before anything is written.
Result<Warranty, CommerceError> prepare_warranty(CreateWarranty input);

// The INSERT of all 24 columns of a prepared warranty.
Status<storage::SqliteAccessError> insert_warranty(storage::Connection& connection, const Warranty& warranty);

// The warranty of `id` read on `connection`, or none.
Result<std::optional<Warranty>, storage::SqliteAccessError> load_warranty(storage::Connection& connection,
                                                                          const Uuid& id);
// The same, NotFound (boxed) when there is no row.
Result<Warranty, storage::SqliteAccessError> load_existing_warranty(storage::Connection& connection, const Uuid& id);

// Reads the stored warranty (NotFound when absent), merges the given fields
// over it, writes the six mutable columns with `now` as updated_at and
// reads the row again. Meant for a connection inside a transaction.
Result<Warranty, storage::SqliteAccessError> update_warranty_on(storage::Connection& connection, const Uuid& id,
                                                                const UpdateWarranty& input, const Instant& now);

// Runs `body(Connection&)` on one pooled connection between "BEGIN
// IMMEDIATE" and "COMMIT" (no busy retry beyond SQLite's own wait); a
// failure rolls everything back and comes out mapped.
template <typename F>
auto in_transaction(const storage::DbPool& pool, F&& body) {
  return storage::run_on_pooled_connection(
      pool, [&](storage::Connection& c) { return storage::run_immediate_transaction(c, std::forward<F>(body)); });
}

// A core error carried through a storage body, unchanged once mapped.
inline storage::SqliteAccessError boxed(CommerceError error) {
  return storage::SqliteAccessError::boxed(std::move(error));
}

}  // namespace kestrune::warranties
