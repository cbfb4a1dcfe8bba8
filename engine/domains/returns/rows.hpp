// Reading returns and their lines. Rows are mapped by column name; a
// malformed stored value is the row-parse failure naming the record
// ("return", "return_item") and the column, enumerations by their type path
// ("Invalid kestrune_core::models::returns::ReturnStatus for return.status:
// '<value>' - Matching variant not found").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/returns/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::returns {

// The eleven return_items columns every line query selects, in table order.
inline constexpr std::string_view kReturnItemColumns =
    "id, return_id, order_item_id, sku, name, quantity, condition, refund_amount, disposition, disposition_at, "
    "disposition_by";

// One row of "SELECT * FROM returns ..." (items left empty); a NULL version reads as 1.
Result<Return, storage::SqliteAccessError> map_return_row(const storage::Statement& row);
// One row selecting kReturnItemColumns; NULL or empty disposition is none.
Result<ReturnItem, storage::SqliteAccessError> map_return_item_row(const storage::Statement& row);

// The return row alone (items empty) on `connection`; the no-row failure
// when there is none.
Result<Return, storage::SqliteAccessError> select_return_by_id(storage::Connection& connection,
                                                               const std::string& id);
// The lines of one return, in insertion order.
Result<std::vector<ReturnItem>, storage::SqliteAccessError> select_return_items(storage::Connection& connection,
                                                                               const std::string& return_id);
// The lines of many returns with one "IN (...)" query, by return id text;
// an empty list runs no query.
Result<std::map<std::string, std::vector<ReturnItem>>, storage::SqliteAccessError> load_items_for_returns(
    storage::Connection& connection, const std::vector<std::string>& return_ids);
// Gives each return the lines stored under its id.
void attach_items(std::vector<Return>& returns, std::map<std::string, std::vector<ReturnItem>>& items);

// The return with its lines in insertion order, or none when no row has the id.
Result<std::optional<Return>, storage::SqliteAccessError> find_return(storage::Connection& connection,
                                                                      const Uuid& id);

// Moves the return to `status` under the version it was read at (updated_at =
// `now`, version + 1); VersionConflict on "return" when the row moved.
Status<storage::SqliteAccessError> write_return_status(storage::Connection& connection, const Return& read,
                                                       ReturnStatus status, const Instant& now);

}  // namespace kestrune::returns
