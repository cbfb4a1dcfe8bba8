// Typed column readers by name shared by the areas' row readers.
#include "engine/storage/named_columns.hpp"

#include <utility>

#include "engine/storage/row_parse.hpp"

namespace kestrune::storage {

// Looks the column up by name on each call and reads by the index found; a failed lookup is
// returned before any read. The string_view result owns nothing, so a caller that keeps the text
// past the current row must copy it.
Result<std::string_view, SqliteAccessError> text_of(const Statement& row, std::string_view column) {
  KR_ASSIGN(int index, row.column_index(column));
  return row.get_text_view(index);
}

// Unlike text_of, this hands back an owned string, so the result stays usable after the statement
// moves on.
Result<std::optional<std::string>, SqliteAccessError> opt_text(const Statement& row, std::string_view column) {
  KR_ASSIGN(int index, row.column_index(column));
  return row.get_optional_text(index);
}

// `column` both finds the value and labels a parse failure, while `record` goes only into the
// label, so a wrong `record` misleads the message but not the read.
Result<Uuid, SqliteAccessError> uuid_of(const Statement& row, std::string_view record, std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return parse_uuid_sql(text, record, column);
}

Result<std::optional<Uuid>, SqliteAccessError> opt_uuid_of(const Statement& row, std::string_view record,
                                                           std::string_view column) {
  // The optional is passed on as it is: the parser, not this reader, settles what an absent text
  // gives.
  KR_ASSIGN(std::optional<std::string> text, opt_text(row, column));
  return parse_optional_uuid_sql(text, record, column);
}

Result<Decimal, SqliteAccessError> decimal_of(const Statement& row, std::string_view record,
                                              std::string_view column) {
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return parse_decimal_sql(text, record, column);
}

Result<std::optional<Decimal>, SqliteAccessError> opt_decimal_of(const Statement& row, std::string_view record,
                                                                 std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, opt_text(row, column));
  return parse_optional_decimal_sql(text, record, column);
}

Result<Instant, SqliteAccessError> instant_of(const Statement& row, std::string_view record,
                                              std::string_view column) {
  // The view is parsed at once, while the row it points into is still current.
  KR_ASSIGN(std::string_view text, text_of(row, column));
  return parse_datetime_sql(text, record, column);
}

Result<std::optional<Instant>, SqliteAccessError> opt_instant_of(const Statement& row, std::string_view record,
                                                                 std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, opt_text(row, column));
  return parse_optional_datetime_sql(text, record, column);
}

SqliteAccessError enum_failure(std::string_view path, std::string_view record, std::string_view column,
                               std::string_view value, std::string_view reason) {
  std::string message = "Invalid ";
  // The fixed pieces take 8 + 5 + 1 + 3 + 4 = 21 bytes, so 24 leaves room for the whole message in
  // one reservation.
  message.reserve(path.size() + record.size() + column.size() + value.size() + reason.size() + 24);
  message.append(path).append(" for ").append(record).append(".").append(column).append(": '");
  message.append(value).append("' - ").append(reason);
  return row_parse_failure(std::move(message));
}

// parsed_variant calls this when its optional is empty.
SqliteAccessError no_matching_variant(std::string_view path, std::string_view record, std::string_view column,
                                      std::string_view value) {
  return enum_failure(path, record, column, value, kMatchingVariantNotFound);
}

}  // namespace kestrune::storage
