// The engine's JSON value and its one reader. Every JSON text the engine takes
// in (arguments, stored columns, files, host policies) is read here, so that
// every caller reports the same fault with the same words and position.
//
// A value is a tree: null, boolean, number, string, array or object. Numbers
// keep the form they were written in: a non-negative integer that fits in 64
// bits is unsigned, a negative integer that fits is signed, everything else
// (a fraction, an exponent, "-0", an integer beyond both ranges) is a double.
// An object is the list of its members in text order; a key that occurs twice
// is kept twice, and lookups see the last occurrence, which is the member that
// wins wherever the engine reads an object as a map.
//
// Values read from text remember where they start and end, so that decoding
// errors found after parsing can point where a streaming reader would have
// stopped (see json_decode.hpp). Values built in memory have no position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/result.hpp"

namespace kestrune::json {

// Arrays and objects may nest this deep; opening one more level fails with
// "recursion limit exceeded".
inline constexpr int kMaxNestingDepth = 127;

// A place in a JSON text: line counted from 1, column counted in bytes within
// the line. Line 0 means "no position" (values built in memory).
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool known() const { return line != 0; }
  bool operator==(const Position&) const = default;
};

// A reading or decoding failure. `description` is the fault alone ("expected
// value"); message() adds " at line L column C" when the position is known.
struct JsonError {
  std::string description;
  Position position;

  JsonError() = default;
  explicit JsonError(std::string d, Position p = {}) : description(std::move(d)), position(p) {}
  std::string message() const;
  bool operator==(const JsonError&) const = default;
};

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}
  // Numbers are built with from_u64 / from_i64 / from_f64, so that an int
  // never silently becomes a boolean.
  template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  Value(T) = delete;

  // Numbers. from_i64 stores a non-negative value as unsigned, as the reader
  // does, so equal integers have one form.
  static Value from_u64(std::uint64_t n);
  static Value from_i64(std::int64_t n);
  static Value from_f64(double d);
  static Value array() { return Value(Array{}); }
  static Value object() { return Value(Object{}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_u64() const { return kind() == Kind::U64; }
  bool is_i64() const { return kind() == Kind::I64; }
  bool is_f64() const { return kind() == Kind::F64; }
  bool is_integer() const { return is_u64() || is_i64(); }
  bool is_number() const { return is_integer() || is_f64(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Typed access; the kind must match (checked by assertion).
  bool as_bool() const { return std::get<bool>(v_); }
  std::uint64_t as_u64() const { return std::get<std::uint64_t>(v_); }
  std::int64_t as_i64() const { return std::get<std::int64_t>(v_); }
  double as_f64() const { return std::get<double>(v_); }
  // Any number as a double, integers rounded to nearest.
  double to_f64() const;
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // The value of the LAST member named `key`, or nullptr (also when this is
  // not an object).
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Builders. push_back appends to an array; add appends a member (keeping
  // an earlier one of the same key); set replaces the last member of that key
  // or appends one.
  Value& push_back(Value v);
  Value& add(std::string key, Value v);
  Value& set(std::string_view key, Value v);

  // Where the value starts (its first byte, 0-based column) and ends (the
  // column just after its last byte) in the text it was read from.
  Position start() const { return start_; }
  Position end() const { return end_; }
  void set_span(Position start, Position end) { start_ = start; end_ = end; }

  // Deep equality of kind and content; positions are ignored, member order
  // and repeated keys count, 1 and 1.0 differ.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> v_;
  Position start_;
  Position end_;
};

struct Member {
  std::string key;
  Value value;
  // Where a streaming reader stands after the key and the blanks that follow
  // it (on the ':'): the position of faults about the key itself, such as a
  // repeated or unknown field.
  Position key_end;

  bool operator==(const Member& o) const { return key == o.key && value == o.value; }
};

// Reads one JSON value from `text`: blanks (space, tab, line feed, carriage
// return) may surround it, anything else after it fails with "trailing
// characters". Fails with the reader's description and position.
Result<Value, JsonError> parse(std::string_view text);

// As parse, but a non-blank remainder after the value does not fail the read:
// it is handed back as `trailing` for the caller to report after it has
// decoded the value, the order in which a streaming reader meets the faults.
struct LeadingValue {
  Value value;
  bool has_trailing = false;
  JsonError trailing;
};
Result<LeadingValue, JsonError> parse_leading(std::string_view text);

}  // namespace kestrune::json
