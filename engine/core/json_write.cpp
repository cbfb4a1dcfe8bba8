// Compact JSON writers and double formatting.
#include "engine/core/json_write.hpp"

#include "engine/core/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

namespace kestrune::json {

namespace {

// Turns parsed values into compact JSON text, appended to a string by one recursive template. Its
// sorted form first reduces each object to an ordered list of member pointers without repeated
// keys; the other walks the members as stored. Strings are copied in runs between escapes, and
// doubles are split into digits and exponent before the layout is chosen. The sorted lists point
// into the given object, so they hold only while it lives unchanged.
constexpr char kHexDigits[] = "0123456789abcdef";

// Exponent notation starts at this decimal order (value >= 1e16) ...
constexpr int kPlainMaxOrder = 16;
// ... and below this one (value < 1e-5).
constexpr int kPlainMinOrder = -5;

void write_number(std::string& out, const Value& v) {
  // The longest integers, such as -9223372036854775808, take 20 characters, so the conversions
  // cannot run out of room and their error code needs no look.
  char buf[24];
  switch (v.kind()) {
    case Value::Kind::U64: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_u64());
      out.append(buf, r.ptr);
      break;
    }
    case Value::Kind::I64: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_i64());
      out.append(buf, r.ptr);
      break;
    }
    default: {
      double d = v.as_f64();
      // Tested here because append_f64 would write "NaN" or "inf", which JSON does not allow.
      if (std::isfinite(d)) {
        append_f64(out, d);
      } else {
        out += "null";
      }
    }
  }
}

template <bool kSorted>
void write_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: out += "null"; return;
    case Value::Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case Value::Kind::U64:
    case Value::Kind::I64:
    case Value::Kind::F64: write_number(out, v); return;
    case Value::Kind::String: write_json_string(out, v.as_string()); return;
    case Value::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : v.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_value<kSorted>(out, item);
      }
      out.push_back(']');
      return;
    }
    case Value::Kind::Object: {
      const Object& members = v.as_object();
      out.push_back('{');
      if constexpr (kSorted) {
        // Local to each call: the recursion below sorts nested objects while this list is still
        // being walked.
        std::vector<const Member*> order;
        sorted_unique_members(members, byte_key_less, order);
        bool first = true;
        for (const Member* m : order) {
          if (!first) out.push_back(',');
          first = false;
          write_json_string(out, m->key);
          out.push_back(':');
          write_value<kSorted>(out, m->value);
        }
      } else {
        bool first = true;
        for (const Member& m : members) {
          if (!first) out.push_back(',');
          first = false;
          write_json_string(out, m.key);
          out.push_back(':');
          write_value<kSorted>(out, m.value);
        }
      }
      out.push_back('}');
      return;
    }
  }
}

// Objects up to this size are sorted by insertion, without a merge buffer.
constexpr std::size_t kInsertionSortMembers = 24;

}  // namespace

bool byte_key_less(std::string_view a, std::string_view b) { return a < b; }

namespace {

// Both sorts must be stable, since the last of equal keys is taken as the latest in the object.
// Members b:1, a:2, b:3 sort to a:2, b:1, b:3 and leave a:2, b:3, so 2 is returned.
template <typename Less>
std::size_t sort_unique(const Member** out, std::size_t n, Less by_key) {
  if (n <= kInsertionSortMembers) {
    // Stable: equal keys keep their text order.
    for (std::size_t i = 1; i < n; ++i) {
      const Member* m = out[i];
      std::size_t j = i;
      while (j > 0 && by_key(m, out[j - 1])) {
        out[j] = out[j - 1];
        --j;
      }
      out[j] = m;
    }
  } else {
    std::stable_sort(out, out + n, by_key);
  }
  // Keep the last of each run of equal keys.
  std::size_t kept = 0;
  // Only neighbours are compared, so `by_key` must not rank two different keys as equal; otherwise
  // repeats of one key could end up apart and both stay. Writing in place is harmless because
  // `kept` never passes `k`.
  for (std::size_t k = 0; k < n; ++k) {
    if (k + 1 < n && out[k + 1]->key == out[k]->key) continue;
    out[kept++] = out[k];
  }
  return kept;
}

}  // namespace

std::size_t sorted_unique_members(const Object& members, KeyLess less, const Member** out) {
  const std::size_t n = members.size();
  for (std::size_t k = 0; k < n; ++k) out[k] = &members[k];
  // The usual byte order gets its own comparison, which can be inlined instead of called through a
  // pointer for each pair.
  if (less == byte_key_less) {
    return sort_unique(out, n, [](const Member* a, const Member* b) { return a->key < b->key; });
  }
  return sort_unique(out, n, [less](const Member* a, const Member* b) { return less(a->key, b->key); });
}

void sorted_unique_members(const Object& members, KeyLess less, std::vector<const Member*>& out) {
  // Sized for every member first, as the buffer form writes all pointers before dropping repeats;
  // the second resize cuts the list to the number kept.
  out.resize(members.size());
  out.resize(sorted_unique_members(members, less, out.data()));
}

namespace {

// True when one of the eight bytes of `w` is a control character, '"' or
// '\\': the bytes a JSON string must escape. Bytes from 0x80 up (UTF-8)
// never match.
bool word_needs_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  // XOR turns a matching byte into 0, and subtracting 1 from 0 sets its high bit, which `& ~x`
  // keeps only where the byte's own high bit was clear. A borrow can also mark the byte above a
  // match, but never without a match, so the yes or no for the whole word is exact.
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t backslash = w ^ (kOnes * '\\');
  const std::uint64_t control = (w - kOnes * 0x20) & ~w;
  const std::uint64_t zero_quote = (quote - kOnes) & ~quote;
  const std::uint64_t zero_backslash = (backslash - kOnes) & ~backslash;
  return ((control | zero_quote | zero_backslash) & kHighs) != 0;
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  // Start of the text not yet written. For a"b the quote at index 1 flushes "a" and moves `run` to
  // 2; the append after the loop writes "b".
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Long texts are mostly plain: skip eight plain bytes at a time.
    while (i + 8 <= text.size()) {
      std::uint64_t w;
      // Copied rather than cast, since `text.data() + i` need not be aligned for a 64-bit read.
      std::memcpy(&w, text.data() + i, sizeof w);
      if (word_needs_escape(w)) break;
      i += 8;
    }
    // The eight-byte steps can land exactly on the end, where text[i] must not be read.
    if (i >= text.size()) break;
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

ShortestDecimal shortest_decimal(double d) {
  // to_chars in scientific form yields the shortest round-trip digits:
  // "d[.ddd]e[+-]XX".
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
  ShortestDecimal out;
  const char* p = buf;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') out.digits[out.length++] = *p;
    ++p;
  }
  int exp10 = 0;
  // from_chars accepts a minus sign but no plus, so the '+' is stepped over.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exp10);
  while (out.length > 1 && out.digits[out.length - 1] == '0') --out.length;
  // The digits are read as 0.DIGITS instead of d.ddd, which moves the point by one: 1234.5 gives
  // "1.2345e+03", hence digits 12345 and exponent 4.
  out.exponent = exp10 + 1;
  return out;
}

void append_f64(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  if (std::signbit(d)) out.push_back('-');
  // Zero has no significant digits to lay out. The sign is already written, so negative zero
  // becomes "-0.0".
  if (d == 0) {
    out += "0.0";
    return;
  }
  ShortestDecimal s = shortest_decimal(d);
  const int len = s.length;
  const int order = s.exponent;  // d = 0.DIGITS x 10^order
  // Whole numbers: 1500 has digits 15 and order 4, so two zeros are added, then ".0". 1e16 has
  // order 17 and falls through to exponent notation.
  if (order >= len && order <= kPlainMaxOrder) {
    out.append(s.digits, len);
    out.append(static_cast<std::size_t>(order - len), '0');
    out += ".0";
  } else if (order > 0 && order <= kPlainMaxOrder) {
    // The point falls inside the digits: 12.5 has digits 125 and order 2.
    out.append(s.digits, order);
    out.push_back('.');
    out.append(s.digits + order, len - order);
  } else if (order > kPlainMinOrder && order <= 0) {
    // 0.00015 has digits 15 and order -3, so three zeros follow the point. 1e-5 (order -4) is the
    // smallest power of ten still written this way.
    out += "0.";
    out.append(static_cast<std::size_t>(-order), '0');
    out.append(s.digits, len);
  } else {
    out.push_back(s.digits[0]);
    if (len > 1) {
      out.push_back('.');
      out.append(s.digits + 1, len - 1);
    }
    out.push_back('e');
    // Undoes the shift made in shortest_decimal, as one digit now stands before the point: 1.5e-7
    // has order -6.
    out += std::to_string(order - 1);
  }
}

std::string format_f64(double d) {
  std::string out;
  append_f64(out, d);
  return out;
}

// The qualification is needed: an unqualified call would find this function itself and recurse
// without end.
std::string format_f64_plain(double d) { return kestrune::format_f64_plain(d); }

void write_compact_sorted(std::string& out, const Value& v) { write_value<true>(out, v); }

std::string to_compact_sorted(const Value& v) {
  std::string out;
  write_compact_sorted(out, v);
  return out;
}

void write_compact(std::string& out, const Value& v) { write_value<false>(out, v); }

std::string to_compact(const Value& v) {
  std::string out;
  write_compact(out, v);
  return out;
}

}  // namespace kestrune::json
