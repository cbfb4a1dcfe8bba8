/*
 * Reads one column of a row as text and turns it into a Uuid, Decimal or Instant. Each reader
 * first asks the statement for a view of the text and passes a failure of that read on unchanged;
 * only then does the shared parser run, with `record` and `column` used to name the place in its
 * failure text. Nothing is kept between calls, and the view is used up before the reader returns.
 */
#include "engine/storage/positional_columns.hpp"

#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::storage {

Result<Uuid, SqliteAccessError> uuid_at(const Statement& row, int index, std::string_view record,
                                        std::string_view column) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return parse_uuid_sql(text, record, column);
}

Result<std::optional<Uuid>, SqliteAccessError> optional_uuid_at(const Statement& row, int index,
                                                                std::string_view record, std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  // NULL is tested before emptiness, as there is no text to ask in an absent optional. Both end
  // here as a success without a value, so the parser never meets an empty text it would have to
  // judge.
  if (!text || text->empty()) return std::optional<Uuid>();
  KR_ASSIGN(Uuid id, parse_uuid_sql(*text, record, column));
  return std::optional<Uuid>(id);
}

Result<Decimal, SqliteAccessError> decimal_at(const Statement& row, int index, std::string_view record,
                                              std::string_view column) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return parse_decimal_sql(text, record, column);
}

Result<std::optional<Decimal>, SqliteAccessError> optional_decimal_at(const Statement& row, int index,
                                                                      std::string_view record,
                                                                      std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  // Absent is not zero: a caller that wants 0 for a missing amount has to choose that itself.
  if (!text || text->empty()) return std::optional<Decimal>();
  KR_ASSIGN(Decimal value, parse_decimal_sql(*text, record, column));
  return std::optional<Decimal>(value);
}

Result<Instant, SqliteAccessError> instant_at(const Statement& row, int index, std::string_view record,
                                              std::string_view column) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  // Instants go through the stored-instant reader, not through parse_datetime_sql as the row_parse
  // readers do.
  return parse_stored_instant(text, record, column);
}

Result<std::optional<Instant>, SqliteAccessError> optional_instant_at(const Statement& row, int index,
                                                                      std::string_view record,
                                                                      std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text || text->empty()) return std::optional<Instant>();
  // A text that is present but unreadable fails the read; it is not turned into an absent instant.
  KR_ASSIGN(Instant value, parse_stored_instant(*text, record, column));
  return std::optional<Instant>(value);
}

}  // namespace kestrune::storage
