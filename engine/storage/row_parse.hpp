// Readers that turn column texts back into typed values. Each reports a bad
// value in one shape naming the record, the column and the text:
//   "Invalid <kind> for <entity>.<column>: '<value>' - <reason>"
// in one of two forms: the mapper form (for row mappers) is a value
// conversion failure of the access layer at index 0 with type "Text", which
// users read as "Database error: Conversion error from type Text at index:
// 0, <message>" whatever the real column; the core form is DatabaseError
// carrying the message. Optional readers give none for NULL and for the
// empty text; any other text, blanks included, must parse.
//
// The JSON column decoders live in row_parse_json.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/x402_vocabulary.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::storage {

// The mapper form of a row-parse message.
SqliteAccessError row_parse_failure(std::string message);

// UUIDs: hyphenated, simple, braced or "urn:uuid:" forms, either case.
Result<Uuid, SqliteAccessError> parse_uuid_sql(std::string_view value, std::string_view entity,
                                               std::string_view column);
Result<std::optional<Uuid>, SqliteAccessError> parse_optional_uuid_sql(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column);
Result<Uuid, CommerceError> parse_uuid_field(std::string_view value, std::string_view entity,
                                             std::string_view column);
// The core form of parse_optional_uuid_sql: none for NULL and the empty
// text, DatabaseError "Invalid UUID for <entity>.<column>: ..." otherwise.
Result<std::optional<Uuid>, CommerceError> parse_optional_uuid_field(const std::optional<std::string>& value,
                                                                     std::string_view entity,
                                                                     std::string_view column);

// Instants: lenient RFC 3339, then the SQLite forms taken as UTC. The
// message carries no reason: "... - expected RFC3339 or SQLite datetime".
std::optional<Instant> parse_sqlite_datetime(std::string_view value);
Result<Instant, SqliteAccessError> parse_datetime_sql(std::string_view value,
                                                      std::string_view entity,
                                                      std::string_view column);
Result<std::optional<Instant>, SqliteAccessError> parse_optional_datetime_sql(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column);
Result<Instant, CommerceError> parse_datetime_field(std::string_view value, std::string_view entity,
                                                    std::string_view column);
Result<std::optional<Instant>, CommerceError> parse_optional_datetime_field(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column);

// Decimals in plain notation.
Result<Decimal, SqliteAccessError> parse_decimal_sql(std::string_view value,
                                                     std::string_view entity,
                                                     std::string_view column);
Result<std::optional<Decimal>, SqliteAccessError> parse_optional_decimal_sql(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column);
Result<Decimal, CommerceError> parse_decimal_field(std::string_view value, std::string_view entity,
                                                   std::string_view column);

// Calendar dates, "%Y-%m-%d" (mapper form).
Result<Date, SqliteAccessError> parse_date_field(std::string_view value, std::string_view entity,
                                                 std::string_view column);

// Currency codes of the column "currency": exactly 3 bytes, each an ASCII
// letter, read upper-case; named by the type path in the message.
Result<CurrencyCode, SqliteAccessError> parse_currency_code_field(std::string_view value,
                                                                  std::string_view entity);

// x402 intent statuses, named by their type path in the message.
Result<X402IntentStatus, SqliteAccessError> parse_x402_intent_status_column(
    std::string_view value, std::string_view entity, std::string_view column);
// x402 networks and assets by any accepted spelling (ASCII case ignored),
// named by their type path in the message.
Result<X402Network, SqliteAccessError> parse_x402_network_column(std::string_view value, std::string_view entity,
                                                                 std::string_view column);
Result<X402Asset, SqliteAccessError> parse_x402_asset_column(std::string_view value, std::string_view entity,
                                                             std::string_view column);

// Adds up column 0 of the rows of `sql` (prepared outside the statement
// cache, `params` bound to positions 1 and 2; the statement must take exactly
// as many as are given) as decimals: NULL and empty
// texts are skipped, other texts parsed with parse_decimal_field, non-text
// values fail with the invalid-column-type text. No rows give 0.
Result<Decimal, CommerceError> sum_decimal_column(Connection& connection, std::string_view sql,
                                                  std::span<const std::string_view> params,
                                                  std::string_view entity,
                                                  std::string_view column);

}  // namespace kestrune::storage
