// Column readers by name for the payables row readers (bills, payments,
// runs, obligations, vendor credits and returns): each reads one column of
// the current row and parses it, failing with the row-parse message that
// names the record and column ("Invalid UUID for vendor_credit.id: ...").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::payables {

// The text of `column`; the view lives until the statement moves on.
Result<std::string_view, storage::SqliteAccessError> text_of(const storage::Statement& row, std::string_view column);
Result<std::optional<std::string>, storage::SqliteAccessError> opt_text(const storage::Statement& row,
                                                                        std::string_view column);

Result<Uuid, storage::SqliteAccessError> uuid_of(const storage::Statement& row, std::string_view record,
                                                 std::string_view column);
Result<std::optional<Uuid>, storage::SqliteAccessError> opt_uuid_of(const storage::Statement& row,
                                                                    std::string_view record, std::string_view column);
Result<Decimal, storage::SqliteAccessError> decimal_of(const storage::Statement& row, std::string_view record,
                                                       std::string_view column);
Result<Instant, storage::SqliteAccessError> instant_of(const storage::Statement& row, std::string_view record,
                                                       std::string_view column);
Result<std::optional<Instant>, storage::SqliteAccessError> opt_instant_of(const storage::Statement& row,
                                                                         std::string_view record,
                                                                         std::string_view column);

// A stored enumeration text that does not parse: "Invalid <type path> for
// <record>.<column>: '<value>' - <reason>".
storage::SqliteAccessError enum_failure(std::string_view path, std::string_view record, std::string_view column,
                                        std::string_view value, std::string_view reason);

}  // namespace kestrune::payables
