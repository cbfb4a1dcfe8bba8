// Decoders of JSON columns. Each reads the whole text as one JSON document
// (blanks around it allowed, anything after it "trailing characters") and
// fails in the mapper form with
//   "Invalid JSON for <entity>.<column>: '<first 50 bytes>...' - <reason>"
// where "..." is always written and the reason is the JSON reader's text
// with its position. Also CartAddress, the address record of carts and
// agent quotes, with its compact JSON writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::storage {

// Bytes of a bad JSON value quoted in the message (fewer when the cut would
// split a character).
inline constexpr std::size_t kJsonExcerptBytes = 50;

struct CartAddress {
  std::string first_name;
  std::string last_name;
  std::optional<std::string> company;
  std::string line1;
  std::optional<std::string> line2;
  std::string city;
  std::optional<std::string> state;
  std::string postal_code;
  std::string country;
  std::optional<std::string> phone;
  std::optional<std::string> email;

  bool operator==(const CartAddress&) const = default;

  // One compact object, keys in field order, absent fields as null.
  std::string serialize() const;
};

// A failure of the JSON reader or writer met while storing or reading a
// column outside a row mapper: DatabaseError carrying the JSON error's text
// ("<description> at line L column C" when it has a position), boxed so that
// map_sqlite_error hands it back unchanged.
SqliteAccessError wrap_json_error_as_sql_error(const json::JsonError& error);

// One JSON document, and a JSON array with each element kept as it stands,
// refused with the JSON reader's own text (for storage::converted_at).
Result<json::Value, std::string> json_document(std::string_view text);
Result<std::vector<json::Value>, std::string> json_array_elements(std::string_view text);

// A JSON array of UUID strings, as serialize_uuid_list_json writes it; the
// reader's failure as it stands.
Result<std::vector<Uuid>, json::JsonError> read_uuid_list_json(std::string_view text);

// The message of a bad JSON value, built from the reader's reason.
std::string json_row_parse_message(std::string_view value, std::string_view entity,
                                   std::string_view column, std::string_view reason);

Result<json::Value, SqliteAccessError> parse_json_value_sql(std::string_view value,
                                                            std::string_view entity,
                                                            std::string_view column);
// None for NULL and the empty text.
Result<std::optional<json::Value>, SqliteAccessError> parse_optional_json_column(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column);
// An array of strings.
Result<std::vector<std::string>, SqliteAccessError> parse_string_list_json_sql(
    std::string_view value, std::string_view entity, std::string_view column);
// An array of UUID strings; one bad element fails the whole value.
Result<std::vector<Uuid>, SqliteAccessError> parse_uuid_list_json_sql(std::string_view value,
                                                                      std::string_view entity,
                                                                      std::string_view column);
// Writers of the list columns: a compact JSON array of the texts ("[]" when
// empty, "[\"a\",\"b\"]"), and of UUIDs in hyphenated lower-case form.
std::string serialize_string_list_json(const std::vector<std::string>& values);
std::string serialize_uuid_list_json(const std::vector<Uuid>& values);

// A CartAddress object (or an array of its 11 fields in order); none for
// NULL and the empty text.
Result<std::optional<CartAddress>, SqliteAccessError> parse_cart_address_json_sql(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column);

}  // namespace kestrune::storage
