// Readers of one column of a row by its position (resolved once per result
// with resolve_columns), failing with the shared "Invalid <kind> for
// <record>.<column>" texts. The optional readers take NULL and the empty
// text as absent.
#pragma once

#include <optional>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::storage {

Result<Uuid, SqliteAccessError> uuid_at(const Statement& row, int index, std::string_view record,
                                        std::string_view column);
Result<std::optional<Uuid>, SqliteAccessError> optional_uuid_at(const Statement& row, int index,
                                                                std::string_view record, std::string_view column);
Result<Decimal, SqliteAccessError> decimal_at(const Statement& row, int index, std::string_view record,
                                              std::string_view column);
Result<std::optional<Decimal>, SqliteAccessError> optional_decimal_at(const Statement& row, int index,
                                                                      std::string_view record,
                                                                      std::string_view column);
// Instants in any form the shared reader takes, the engine's own one fastest.
Result<Instant, SqliteAccessError> instant_at(const Statement& row, int index, std::string_view record,
                                              std::string_view column);
Result<std::optional<Instant>, SqliteAccessError> optional_instant_at(const Statement& row, int index,
                                                                      std::string_view record,
                                                                      std::string_view column);

}  // namespace kestrune::storage
