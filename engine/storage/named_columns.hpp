// Typed column readers by name for the row readers of the areas: each reads
// one column of the current row and parses it, failing with the row-parse
// message that names the record and column ("Invalid UUID for
// vendor_credit.id: ..."), and the failure of a stored enumeration text that
// does not parse.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::storage {

// The text of `column`; the view lives until the statement moves on.
Result<std::string_view, SqliteAccessError> text_of(const Statement& row, std::string_view column);
Result<std::optional<std::string>, SqliteAccessError> opt_text(const Statement& row, std::string_view column);

Result<Uuid, SqliteAccessError> uuid_of(const Statement& row, std::string_view record, std::string_view column);
Result<std::optional<Uuid>, SqliteAccessError> opt_uuid_of(const Statement& row, std::string_view record,
                                                           std::string_view column);
Result<Decimal, SqliteAccessError> decimal_of(const Statement& row, std::string_view record,
                                              std::string_view column);
Result<std::optional<Decimal>, SqliteAccessError> opt_decimal_of(const Statement& row, std::string_view record,
                                                                 std::string_view column);
Result<Instant, SqliteAccessError> instant_of(const Statement& row, std::string_view record,
                                              std::string_view column);
Result<std::optional<Instant>, SqliteAccessError> opt_instant_of(const Statement& row, std::string_view record,
                                                                 std::string_view column);

// A stored enumeration text that does not parse (mapper form): "Invalid
// <type path> for <record>.<column>: '<value>' - <reason>".
SqliteAccessError enum_failure(std::string_view path, std::string_view record, std::string_view column,
                               std::string_view value, std::string_view reason);

// The reason given for a stored text that names no variant.
inline constexpr std::string_view kMatchingVariantNotFound = "Matching variant not found";

// enum_failure with the reason "Matching variant not found".
SqliteAccessError no_matching_variant(std::string_view path, std::string_view record, std::string_view column,
                                      std::string_view value);

// The parsed value, or for none the no-matching-variant failure of `text`.
template <typename E>
Result<E, SqliteAccessError> parsed_variant(std::optional<E> parsed, std::string_view path, std::string_view record,
                                            std::string_view column, std::string_view text) {
  if (parsed) return std::move(*parsed);
  return Err(no_matching_variant(path, record, column, text));
}

}  // namespace kestrune::storage
