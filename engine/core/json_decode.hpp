// Typed decoding of parsed JSON values into records, with the reader texts
// users see ("missing field `version` at line 1 column 2", "invalid type:
// integer `7`, expected i64", "unknown variant `x`, expected `a` or `b`").
//
// A record reader is a table of fields handed to decode_struct; each field's
// reader is one of the Decoder's scalar, list, map or enumeration readers.
// Where the value comes from decides three things, fixed by DecodeSource:
//
// - Text: read straight from JSON text (decode_text). Members are visited in
//   text order, a field given twice fails ("duplicate field `x`"), and every
//   message ends with " at line L column C", the place where a streaming
//   reader would have stopped: just after a scalar, on the opening bracket of
//   an array or object of the wrong type, just after the closing bracket of a
//   record that lacks a field, on the ':' after a refused key.
// - Value: read from a parsed generic value, which holds an object as a map:
//   members are visited once each in ascending byte order of their keys (a
//   repeated key keeps its last value) and messages carry no position.
// - Buffered: read from a buffered document: members in text order, repeated
//   fields refused, no positions.
//
// The three also word a record array with elements left over differently:
// "trailing characters" (Text), "invalid length N, expected fewer elements in
// array" (Value), "invalid length N, expected K elements in sequence"
// (Buffered).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/result.hpp"

namespace kestrune::json {

enum class DecodeSource : std::uint8_t { Text, Value, Buffered };

// Expectation texts of the shared readers.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBoolean = "a boolean";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectMap = "a map";
inline constexpr std::string_view kExpectF64 = "f64";
inline constexpr std::string_view kExpectDecimal = "a Decimal type representing a fixed-point number";
inline constexpr std::string_view kExpectUuid = "a formatted UUID string";
inline constexpr std::string_view kExpectTimestamp = "an RFC 3339 formatted date and time string";
inline constexpr std::string_view kExpectDate = "a formatted date string";
inline constexpr std::string_view kExpectEnum = "string or map";
inline constexpr std::string_view kExpectUnit = "unit";
inline constexpr std::string_view kExpectSingleKeyMap = "map with a single key";

// How a value is named in messages: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"" (escaped as a debug literal),
// "sequence", "map".
std::string describe(const Value& v);

// The list of accepted names in messages: "`a`", "`a` or `b`", "one of `a`,
// `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

// "unknown variant `x`, expected ..." ("..., there are no variants" for none).
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names);
// "unknown field `x`, expected ..." ("..., there are no fields" for none).
std::string unknown_field_message(std::string_view name, std::span<const std::string_view> names);

// A decimal value as text, before the caller's decimal parser reads it: an
// integer's digits, a double's shortest digits without exponent ("0.1",
// "2.5", "1e21" as "1000000000000000000000"), or a string as given. When the
// text does not parse, the caller reports invalid_value(v, kExpectDecimal);
// a string should first be tried in plain and then in scientific notation.
struct DecimalText {
  std::string text;
  bool from_string = false;
};

class Decoder {
 public:
  explicit Decoder(DecodeSource source) : source_(source) {}
  DecodeSource source() const { return source_; }

  // ---- Errors, positioned (Text only) where a streaming reader stops.
  // "invalid type: <describe(v)>, expected <expected>": just after a
  // scalar, on the opening bracket of an array or object.
  JsonError invalid_type(const Value& v, std::string_view expected) const;
  // "invalid value: <describe(v)>, expected <expected>", just after v.
  JsonError invalid_value(const Value& v, std::string_view expected) const;
  // "invalid length <n>, expected <expected>", just after v.
  JsonError invalid_length(std::size_t n, std::string_view expected, const Value& v) const;
  // Any message about v found once v was read (a UUID or timestamp that does
  // not parse), just after v.
  JsonError error_after(const Value& v, std::string message) const;

  // ---- Scalars. Each accepts only its JSON kind; null is refused like any
  // other wrong kind (optional fields take null before calling these).
  Result<std::string, JsonError> string(const Value& v) const;
  Result<bool, JsonError> boolean(const Value& v) const;
  Result<std::int64_t, JsonError> i64(const Value& v) const;
  Result<std::uint64_t, JsonError> u64(const Value& v) const;
  Result<std::int32_t, JsonError> i32(const Value& v) const;
  Result<std::uint32_t, JsonError> u32(const Value& v) const;
  Result<std::uint8_t, JsonError> u8(const Value& v) const;
  // An unsigned count named "usize" in messages.
  Result<std::uint64_t, JsonError> usize(const Value& v) const;
  // Any integer within [min, max], named `type_name` ("i16") in messages;
  // doubles are refused as an invalid type, integers out of range as an
  // invalid value.
  Result<std::int64_t, JsonError> signed_in_range(const Value& v, std::int64_t min, std::int64_t max,
                                                  std::string_view type_name) const;
  Result<std::uint64_t, JsonError> unsigned_in_range(const Value& v, std::uint64_t max,
                                                     std::string_view type_name) const;
  // Any number (integers converted to the nearest double).
  Result<double, JsonError> f64(const Value& v) const;
  // A number or a string destined for an exact decimal (see DecimalText).
  Result<DecimalText, JsonError> decimal_text(const Value& v) const;

  // ---- Compound values.
  // An array; `element` reads each item in order, the first failure ends it.
  Status<JsonError> sequence(const Value& v,
                             const std::function<Status<JsonError>(const Value&)>& element) const;
  // An object read as a map: `entry` gets each key and value. Text and
  // Buffered: in text order, a repeated key once per occurrence (insert with
  // overwrite, so the last one wins); Value: once per key in ascending key
  // order, with the last value.
  Status<JsonError> map(const Value& v,
                        const std::function<Status<JsonError>(const std::string&, const Value&)>& entry) const;
  // An enumeration given as a name ("apply") or as an object with that name
  // as its only key and null as value ({"apply": null}; a buffered document
  // also takes {}). Returns the index of the name in `names`.
  Result<std::size_t, JsonError> enumeration(const Value& v, std::span<const std::string_view> names) const;
  Result<std::size_t, JsonError> enumeration(const Value& v, std::initializer_list<std::string_view> names) const {
    return enumeration(v, std::span<const std::string_view>(names.begin(), names.size()));
  }

  // The members of an object in the order this source visits them (see
  // map()); for readers that walk an object themselves.
  std::vector<const Member*> visiting_order(const Value& object) const;

 private:
  Position stop_after(const Value& v) const;
  DecodeSource source_;
};

// How a record field may be given.
enum class Presence : std::uint8_t {
  Required,           // must be present; null is handed to the reader
  Optional,           // may be absent or null (reader not called); array form needs the element
  Defaulted,          // may be absent, also from the end of an array; null is handed to the reader
  OptionalDefaulted,  // may be absent anywhere or null (reader not called)
};

struct Field {
  std::string_view name;
  Presence presence;
  std::function<Status<JsonError>(const Value&)> read;
};

struct RecordShape {
  // The record's expectation text, "struct KernelPolicy" or "struct variant
  // CommerceEvent::OrderCreated"; a short array adds " with N elements".
  std::string_view expecting;
  // Refuse members that name no field ("unknown field `x`, expected ...");
  // by default they are skipped with their values.
  bool deny_unknown_fields = false;
  // Accept the record as an array of its fields in declaration order.
  bool accept_array = true;
};

// Reads `v` as the record: an object (members matched by exact name, the
// first failing field reader ends the reading, then the first required field
// missing in declaration order fails with "missing field `x`"), or an array
// (element i read by field i; a short array fails with "invalid length i,
// expected <expecting> with N elements" at the first field without element
// and without default); any other value fails with the invalid-type message.
Status<JsonError> decode_struct(const Decoder& dec, const Value& v, const RecordShape& shape,
                                std::span<const Field> fields);
inline Status<JsonError> decode_struct(const Decoder& dec, const Value& v, const RecordShape& shape,
                                       std::initializer_list<Field> fields) {
  return decode_struct(dec, v, shape, std::span<const Field>(fields.begin(), fields.size()));
}

// Reads `text` as one JSON document and decodes it with a Text decoder, in a
// streaming reader's order: faults of the JSON text, then faults of `decode`,
// then non-blank text after the document ("trailing characters").
Status<JsonError> decode_text(std::string_view text,
                              const std::function<Status<JsonError>(const Decoder&, const Value&)>& decode);

}  // namespace kestrune::json
