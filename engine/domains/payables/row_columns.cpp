// Column readers by name shared by the payables row readers.
#include "engine/domains/payables/row_columns.hpp"

#include "engine/storage/row_parse.hpp"

namespace kestrune::payables {

using storage::SqliteAccessError;
using storage::Statement;

// Looks up a column by name in the statement's current row and turns its text into a UUID, decimal
// or instant. The required readers go through text_of and the optional ones through opt_text, then
// hand the text to a storage parser together with the record and column names, which serve only
// the error message. A failed lookup or parse ends the read and goes back to the caller as the
// error.
Result<std::string_view, SqliteAccessError> text_of(const Statement& row, std::string_view column) {
  KR_ASSIGN(int index, row.column_index(column));
  return row.get_text_view(index);
}

// Hands back an owned string, unlike the view from text_of, so the value may outlive the current
// row.
Result<std::optional<std::string>, SqliteAccessError> opt_text(const Statement& row, std::string_view column) {
  KR_ASSIGN(int index, row.column_index(column));
  return row.get_optional_text(index);
}

Result<Uuid, SqliteAccessError> uuid_of(const Statement& row, std::string_view record, std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return storage::parse_uuid_sql(text, record, column);
}

Result<std::optional<Uuid>, SqliteAccessError> opt_uuid_of(const Statement& row, std::string_view record,
                                                           std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, opt_text(row, column));
  return storage::parse_optional_uuid_sql(text, record, column);
}

// The amount is parsed from the column's text, so it never passes through a floating-point value
// on this path.
Result<Decimal, SqliteAccessError> decimal_of(const Statement& row, std::string_view record,
                                              std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return storage::parse_decimal_sql(text, record, column);
}

Result<Instant, SqliteAccessError> instant_of(const Statement& row, std::string_view record,
                                              std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return storage::parse_datetime_sql(text, record, column);
}

Result<std::optional<Instant>, SqliteAccessError> opt_instant_of(const Statement& row, std::string_view record,
                                                                 std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, opt_text(row, column));
  return storage::parse_optional_datetime_sql(text, record, column);
}

// Builds the error without returning it as a Result; the caller has already failed to parse the
// value and wraps this itself.
SqliteAccessError enum_failure(std::string_view path, std::string_view record, std::string_view column,
                               std::string_view value, std::string_view reason) {
  return storage::row_parse_failure("Invalid " + std::string(path) + " for " + std::string(record) + "." +
                                    std::string(column) + ": '" + std::string(value) + "' - " + std::string(reason));
}

}  // namespace kestrune::payables
