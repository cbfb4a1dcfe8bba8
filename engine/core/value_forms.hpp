// The value forms of JSON records: one reader and one writer per kind of
// field value, shared by every record read through json::Decoder (the
// kernel's envelopes, policies and receipts, the areas' JSON forms), so that
// every record reads and writes a UUID, an instant or a decimal the same way
// with the same failure texts ("UUID parsing failed: ...", "invalid type: integer `5`, expected an
// RFC 3339 formatted date and time string", ...).
//
// Readers take a Decoder (which knows whether the value came from text or
// from a parsed document) and a value, and give the typed value or the
// reading failure. `into` binds a reader to a record field for decode_struct.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::json {

Result<std::string, JsonError> read_text(const Decoder& dec, const json::Value& v);
Result<bool, JsonError> read_bool(const Decoder& dec, const json::Value& v);
Result<std::int32_t, JsonError> read_i32(const Decoder& dec, const json::Value& v);
Result<std::int64_t, JsonError> read_i64(const Decoder& dec, const json::Value& v);
Result<std::uint64_t, JsonError> read_u64(const Decoder& dec, const json::Value& v);
// A string in one of the four UUID forms.
Result<Uuid, JsonError> read_uuid(const Decoder& dec, const json::Value& v);
// RFC 3339 text with any offset (also "UTC", a blank separator, trailing
// blanks), converted to UTC.
Result<Instant, JsonError> read_instant(const Decoder& dec, const json::Value& v);
// An integer exactly; a double through its shortest plain digits; a string
// in plain, then in scientific notation (keeping the scale written).
Result<Decimal, JsonError> read_decimal(const Decoder& dec, const json::Value& v);
// null gives none; anything else reads as read_decimal.
Result<std::optional<Decimal>, JsonError> read_optional_decimal(const Decoder& dec, const json::Value& v);
// The next element of an array being read as a record's array form, from
// `*next` on, as an optional decimal: nothing when no element is left (the
// caller words its own "invalid length" error), none for null, else the
// decimal as read_decimal reads it.
Result<std::optional<std::optional<Decimal>>, JsonError> json_seq_next_optional_decimal(const Decoder& dec,
                                                                                       const json::Array& elements,
                                                                                       std::size_t* next);
// An array of strings, order and repeats kept.
Result<std::vector<std::string>, JsonError> read_text_list(const Decoder& dec, const json::Value& v);

// An enumeration by its JSON names (a name, or {name: null}).
template <typename E>
Result<E, JsonError> read_enum(const Decoder& dec, const json::Value& v,
                               std::span<const std::string_view> names) {
  KR_ASSIGN(std::size_t index, dec.enumeration(v, names));
  return static_cast<E>(index);
}

// A record field whose value the reader function `Read` stores into
// `target` (a T or an optional<T>). The reader is a template argument so
// that the field's closure is two references, which std::function keeps
// without allocating.
template <auto Read, typename T>
json::Field into(const Decoder& dec, std::string_view name, json::Presence presence, T& target) {
  return json::Field{name, presence, [&dec, &target](const json::Value& v) -> Status<JsonError> {
                       KR_ASSIGN(target, Read(dec, v));
                       return Unit{};
                     }};
}

// The same with any callable reader (a closure over a record reader).
template <typename T, typename R>
json::Field into(const Decoder& dec, std::string_view name, json::Presence presence, T& target, R read) {
  return json::Field{name, presence, [&dec, &target, read](const json::Value& v) -> Status<JsonError> {
                       KR_ASSIGN(target, read(dec, v));
                       return Unit{};
                     }};
}

// Writers: the JSON value of each form (absent optional values as null).
json::Value text_json(std::string_view text);
json::Value opt_text_json(const std::optional<std::string>& text);
json::Value uuid_json(const Uuid& id);
json::Value opt_uuid_json(const std::optional<Uuid>& id);
// "2025-03-01T10:00:00.250Z": UTC, 0, 3, 6 or 9 fraction digits.
json::Value instant_json(const Instant& at);
json::Value opt_instant_json(const std::optional<Instant>& at);
// The decimal's text at its own scale, as a JSON string.
json::Value decimal_json(const Decimal& d);
json::Value opt_decimal_json(const std::optional<Decimal>& d);
json::Value i64_json(std::int64_t n);
json::Value opt_i32_json(const std::optional<std::int32_t>& n);
json::Value opt_i64_json(const std::optional<std::int64_t>& n);
json::Value text_list_json(std::span<const std::string> texts);

}  // namespace kestrune::json
