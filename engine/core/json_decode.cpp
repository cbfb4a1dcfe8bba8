// Typed decoding of JSON values: scalar, list, map, enumeration and record
// readers with the reader's message texts and positions.
#include "engine/core/json_decode.hpp"

#include <unicode/uchar.h>

#include <limits>
#include <vector>

#include "engine/core/json_write.hpp"

namespace kestrune::json {

namespace {

// Indexed by a four-bit value, so the escapes come out in lower case.
constexpr char kHexDigits[] = "0123456789abcdef";

// A character written as "\u{...}" in a debug literal: controls, format
// characters, separators other than the space, private-use and unassigned
// code points, and combining marks that extend a grapheme.
bool needs_debug_escape(UChar32 c) {
  if (c == ' ') return false;
  // ASCII is settled by range alone, without asking ICU: only the controls below 0x20 and DEL
  // (0x7F) are escaped.
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

void append_unicode_escape(std::string& out, std::uint32_t cp) {
  out += "\\u{";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kHexDigits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  while (n > 0) out.push_back(buf[--n]);
  out.push_back('}');
}

// The text between double quotes as a debug literal shows it.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\0': out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
          if (needs_debug_escape(c)) {
            append_unicode_escape(out, c);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    // The lead byte alone gives the sequence length. A continuation byte (0x80 to 0xBF) in lead
    // position gets length 1, which the next test treats as not UTF-8.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the string also lands here, before its missing bytes could
    // be read. Only one byte is consumed, so the bytes after it are examined afresh.
    if (len == 1 || i + len > s.size()) {  // not UTF-8: show the byte
      append_unicode_escape(out, c);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For the bytes E2 82 AC it leaves 2, and the loop then makes 0x82 and finally 0x20AC.
    UChar32 cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (needs_debug_escape(cp)) {
      append_unicode_escape(out, static_cast<std::uint32_t>(cp));
    } else {
      out.append(s.data() + i, len);
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

// Takes both forms whole because the plural is not always at the end: "1 element in sequence", but
// "2 elements in sequence".
std::string elements_text(std::size_t n, std::string_view unit_singular, std::string_view unit_plural) {
  std::string out = std::to_string(n);
  out.push_back(' ');
  out += n == 1 ? unit_singular : unit_plural;
  return out;
}

// Null stands for a missing value only under the two optional presences. Under the others it goes
// to the field's own reader, which decides whether null is acceptable.
bool is_absent_value(Presence p, const Value& v) {
  return (p == Presence::Optional || p == Presence::OptionalDefaulted) && v.is_null();
}

// Consulted only for arrays that are too short. There a plain Optional field still has to be
// present, whereas an object may leave it out.
bool has_default(Presence p) { return p == Presence::Defaulted || p == Presence::OptionalDefaulted; }

}  // namespace

// Names the offending value for the "invalid type" and "invalid value" messages. Scalars show
// their content, such as "integer `300`", while arrays and objects show only their kind, so the
// message does not grow with their size.
std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::U64: return "integer `" + std::to_string(v.as_u64()) + "`";
    case Value::Kind::I64: return "integer `" + std::to_string(v.as_i64()) + "`";
    case Value::Kind::F64: return "floating point `" + format_f64(v.as_f64()) + "`";
    case Value::Kind::String: return "string " + debug_quoted(v.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return {};
}

// The wording depends on the count: "`a`" for one name, "`a` or `b`" for two, "one of `a`, `b`,
// `c`" for more. No names give an empty string, so the callers below handle that case themselves.
std::string expected_names(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 2) {
    out = "`";
    out += names[0];
    out += "` or `";
    out += names[1];
    out += "`";
    return out;
  }
  if (names.size() > 2) out = "one of ";
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) out += ", ";
    out.push_back('`');
    out += names[k];
    out.push_back('`');
  }
  return out;
}

std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  out += name;
  out += names.empty() ? "`, there are no variants" : "`, expected " + expected_names(names);
  return out;
}

std::string unknown_field_message(std::string_view name, std::span<const std::string_view> names) {
  std::string out = "unknown field `";
  out += name;
  out += names.empty() ? "`, there are no fields" : "`, expected " + expected_names(names);
  return out;
}

// Values that did not come straight from text report no position, even if they still carry a span.
Position Decoder::stop_after(const Value& v) const {
  return source_ == DecodeSource::Text ? v.end() : Position{};
}

// Differs from the other error builders in where it points for containers: if `[1,2]` is the whole
// text, a wrong type is reported at column 0, but a wrong length at column 5.
JsonError Decoder::invalid_type(const Value& v, std::string_view expected) const {
  std::string msg = "invalid type: " + describe(v) + ", expected ";
  msg += expected;
  Position at{};
  if (source_ == DecodeSource::Text) {
    // A streaming reader names an array or object from its opening bracket
    // without reading it.
    at = (v.is_array() || v.is_object()) ? v.start() : v.end();
  }
  return JsonError(std::move(msg), at);
}

// For a value of an acceptable kind whose content does not fit, such as an integer out of range.
JsonError Decoder::invalid_value(const Value& v, std::string_view expected) const {
  std::string msg = "invalid value: " + describe(v) + ", expected ";
  msg += expected;
  return JsonError(std::move(msg), stop_after(v));
}

// `n` is the length to report and need not be the size of `v`; `v` only supplies the position.
JsonError Decoder::invalid_length(std::size_t n, std::string_view expected, const Value& v) const {
  std::string msg = "invalid length " + std::to_string(n) + ", expected ";
  msg += expected;
  return JsonError(std::move(msg), stop_after(v));
}

JsonError Decoder::error_after(const Value& v, std::string message) const {
  return JsonError(std::move(message), stop_after(v));
}

Result<std::string, JsonError> Decoder::string(const Value& v) const {
  if (!v.is_string()) return Err(invalid_type(v, kExpectString));
  return v.as_string();
}

Result<bool, JsonError> Decoder::boolean(const Value& v) const {
  if (!v.is_bool()) return Err(invalid_type(v, kExpectBoolean));
  return v.as_bool();
}

// The two integer kinds are checked apart because their ranges differ. The unsigned branch never
// looks at `min`, so `min` must not be above zero, and `max` must not be negative or its cast
// would become huge. For i32, 3000000000 exceeds 2147483647 and is an invalid value. A double is
// an invalid type even when it is whole, so 1.0 is refused.
Result<std::int64_t, JsonError> Decoder::signed_in_range(const Value& v, std::int64_t min, std::int64_t max,
                                                         std::string_view type_name) const {
  if (v.is_u64()) {
    if (v.as_u64() > static_cast<std::uint64_t>(max)) return Err(invalid_value(v, type_name));
    return static_cast<std::int64_t>(v.as_u64());
  }
  if (v.is_i64()) {
    if (v.as_i64() < min || v.as_i64() > max) return Err(invalid_value(v, type_name));
    return v.as_i64();
  }
  return Err(invalid_type(v, type_name));
}

Result<std::uint64_t, JsonError> Decoder::unsigned_in_range(const Value& v, std::uint64_t max,
                                                            std::string_view type_name) const {
  if (v.is_u64()) {
    if (v.as_u64() > max) return Err(invalid_value(v, type_name));
    return v.as_u64();
  }
  // A signed value is negative by the form numbers are stored in, so no unsigned range can hold
  // it. It is still an integer, hence "invalid value" and not "invalid type".
  if (v.is_i64()) return Err(invalid_value(v, type_name));
  return Err(invalid_type(v, type_name));
}

Result<std::int64_t, JsonError> Decoder::i64(const Value& v) const {
  return signed_in_range(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                         "i64");
}

Result<std::uint64_t, JsonError> Decoder::u64(const Value& v) const {
  return unsigned_in_range(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<std::int32_t, JsonError> Decoder::i32(const Value& v) const {
  // The range check comes first, which makes the narrowing cast below lossless. The type name
  // passed here is what the error message shows.
  KR_ASSIGN(std::int64_t n, signed_in_range(v, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(), "i32"));
  return static_cast<std::int32_t>(n);
}

Result<std::uint32_t, JsonError> Decoder::u32(const Value& v) const {
  KR_ASSIGN(std::uint64_t n, unsigned_in_range(v, std::numeric_limits<std::uint32_t>::max(), "u32"));
  return static_cast<std::uint32_t>(n);
}

Result<std::uint8_t, JsonError> Decoder::u8(const Value& v) const {
  KR_ASSIGN(std::uint64_t n, unsigned_in_range(v, std::numeric_limits<std::uint8_t>::max(), "u8"));
  return static_cast<std::uint8_t>(n);
}

// Has the full 64-bit range of u64 on every platform; only the type name in the error differs.
Result<std::uint64_t, JsonError> Decoder::usize(const Value& v) const {
  return unsigned_in_range(v, std::numeric_limits<std::uint64_t>::max(), "usize");
}

// Integers are accepted too, and large ones lose precision: 9007199254740993 becomes
// 9007199254740992.
Result<double, JsonError> Decoder::f64(const Value& v) const {
  if (!v.is_number()) return Err(invalid_type(v, kExpectF64));
  return v.to_f64();
}

// The flag is true only when the text came from a JSON string, which is passed on unchanged and
// not checked to be a number. A fraction written as a JSON number has already been rounded to a
// double, so only the string form keeps all its digits.
Result<DecimalText, JsonError> Decoder::decimal_text(const Value& v) const {
  switch (v.kind()) {
    case Value::Kind::U64: return DecimalText{std::to_string(v.as_u64()), false};
    case Value::Kind::I64: return DecimalText{std::to_string(v.as_i64()), false};
    case Value::Kind::F64: return DecimalText{format_f64_plain(v.as_f64()), false};
    case Value::Kind::String: return DecimalText{v.as_string(), true};
    default: return Err(invalid_type(v, kExpectDecimal));
  }
}

// The argument must be an object, and the pointers refer into it, so they are valid only while it
// lives unmodified.
std::vector<const Member*> Decoder::visiting_order(const Value& object) const {
  const Object& members = object.as_object();
  std::vector<const Member*> order;
  order.reserve(members.size());
  for (const Member& m : members) order.push_back(&m);
  // Text and Buffered sources keep text order and repeated keys, which is what lets decode_struct
  // report a duplicate field. Only the Value source goes on to the key-ordered list.
  if (source_ != DecodeSource::Value) return order;
  sorted_unique_members(members, byte_key_less, order);
  return order;
}

// Stops at the first element that fails. Earlier elements have already been handed to the callback
// by then.
Status<JsonError> Decoder::sequence(const Value& v,
                                    const std::function<Status<JsonError>(const Value&)>& element) const {
  if (!v.is_array()) return Err(invalid_type(v, kExpectSequence));
  for (const Value& item : v.as_array()) KR_TRY(element(item));
  return Unit{};
}

// Entries arrive in visiting_order, so with a Text or Buffered source the callback sees a repeated
// key once per occurrence.
Status<JsonError> Decoder::map(
    const Value& v, const std::function<Status<JsonError>(const std::string&, const Value&)>& entry) const {
  if (!v.is_object()) return Err(invalid_type(v, kExpectMap));
  for (const Member* m : visiting_order(v)) KR_TRY(entry(m->key, m->value));
  return Unit{};
}

// Accepts a variant as a bare string, "a", or as a map with one key and no content, {"a": null},
// and returns its index in `names`. Errors in either form point after the whole value `v`.
Result<std::size_t, JsonError> Decoder::enumeration(const Value& v, std::span<const std::string_view> names) const {
  auto index_of = [&](const std::string& name) -> Result<std::size_t, JsonError> {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == name) return k;
    }
    return Err(error_after(v, unknown_variant_message(name, names)));
  };
  if (v.is_string()) return index_of(v.as_string());
  // Built with error_after, not invalid_type, so an array here is reported at its end and not at
  // its opening bracket.
  if (!v.is_object()) return Err(error_after(v, "invalid type: " + describe(v) + ", expected string or map"));
  std::vector<const Member*> members = visiting_order(v);
  if (members.size() != 1) {
    return Err(error_after(v, "invalid value: map, expected map with a single key"));
  }
  // The name is resolved before the content is examined, so an unknown variant with bad content is
  // reported as unknown.
  KR_ASSIGN(std::size_t index, index_of(members[0]->key));
  const Value& unit = members[0]->value;
  bool empty_map = unit.is_object() && unit.as_object().empty();
  // A Buffered source may also write the empty content as {}; the other sources accept null alone.
  if (!unit.is_null() && !(source_ == DecodeSource::Buffered && empty_map)) {
    return Err(error_after(v, "invalid type: " + describe(unit) + ", expected unit"));
  }
  return index;
}

// Reads a record from an object, matching fields by name, or from an array, matching them by
// position; the order of `fields` therefore matters for arrays. Fields are read as they are met,
// so a failure can leave earlier ones already stored.
Status<JsonError> decode_struct(const Decoder& dec, const Value& v, const RecordShape& shape,
                                std::span<const Field> fields) {
  if (v.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const Member* m : dec.visiting_order(v)) {
      std::size_t index = fields.size();
      for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].name == m->key) {
          index = k;
          break;
        }
      }
      Position key_at = dec.source() == DecodeSource::Text ? m->key_end : Position{};
      if (index == fields.size()) {
        // Skipped before the duplicate check, so an ignored unknown key may be repeated freely.
        if (!shape.deny_unknown_fields) continue;
        std::vector<std::string_view> names;
        for (const Field& f : fields) names.push_back(f.name);
        return Err(JsonError(unknown_field_message(m->key, names), key_at));
      }
      // Tested before null is treated as absent, so {"a":null,"a":1} from text is a duplicate even
      // when `a` is optional.
      if (seen[index]) return Err(JsonError("duplicate field `" + m->key + "`", key_at));
      seen[index] = true;
      const Field& f = fields[index];
      // The field already counts as seen but its reader is not called, so its target keeps what it
      // held before.
      if (is_absent_value(f.presence, m->value)) continue;
      KR_TRY(f.read(m->value));
    }
    // Runs only once every member has been read, so a fault inside the object is reported ahead of
    // a missing field. Presences other than Required pass silently, their readers never called.
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (!seen[k] && fields[k].presence == Presence::Required) {
        return Err(dec.error_after(v, "missing field `" + std::string(fields[k].name) + "`"));
      }
    }
    return Unit{};
  }

  if (v.is_array() && shape.accept_array) {
    const Array& items = v.as_array();
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const Field& f = fields[k];
      if (k >= items.size()) {
        // Skipping goes field by field, so the reported length can exceed the array's. With one
        // item and fields that are required, defaulted, required, index 1 is skipped and index 2
        // fails as "invalid length 2".
        if (has_default(f.presence)) continue;
        std::string expecting(shape.expecting);
        expecting += " with " + elements_text(fields.size(), "element", "elements");
        return Err(dec.invalid_length(k, expecting, v));
      }
      if (is_absent_value(f.presence, items[k])) continue;
      KR_TRY(f.read(items[k]));
    }
    // Checked after all fields are decoded, so a bad element within the record wins over surplus
    // ones.
    if (items.size() > fields.size()) {
      switch (dec.source()) {
        case DecodeSource::Text: {
          // A streaming reader expects the closing bracket and meets the
          // first surplus element instead.
          Position at = items[fields.size()].start();
          // Moves just past the first byte of the surplus element: for `[1,2,3]` and two fields, 3
          // starts at column 5 and the error says 6. An unknown position is left untouched so that
          // it stays equal to the default one.
          if (at.known()) ++at.column;
          return Err(JsonError("trailing characters", at));
        }
        case DecodeSource::Value:
          return Err(dec.invalid_length(items.size(), "fewer elements in array", v));
        case DecodeSource::Buffered:
          return Err(dec.invalid_length(
              items.size(), elements_text(fields.size(), "element in sequence", "elements in sequence"), v));
      }
    }
    return Unit{};
  }

  return Err(dec.invalid_type(v, shape.expecting));
}

// Faults surface in reading order: syntax errors within the value, then decoding errors, then
// trailing characters. Since `decode` has already run when trailing text is reported, the caller
// must not use what it stored unless the status is a success.
Status<JsonError> decode_text(std::string_view text,
                              const std::function<Status<JsonError>(const Decoder&, const Value&)>& decode) {
  KR_ASSIGN(LeadingValue doc, parse_leading(text));
  Decoder dec(DecodeSource::Text);
  KR_TRY(decode(dec, doc.value));
  if (doc.has_trailing) return Err(std::move(doc.trailing));
  return Unit{};
}

}  // namespace kestrune::json
