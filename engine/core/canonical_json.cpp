// RFC 8785 canonical JSON writer.
#include "engine/core/canonical_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/json_write.hpp"

namespace kestrune::json {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// ECMAScript writes integers plainly up to 21 digits, and decimal fractions
// plainly down to six leading zeros.
constexpr int kMaxPlainOrder = 21;
constexpr int kMinPlainOrder = -6;

// Integers below this magnitude are exact doubles whose ECMAScript form is
// their own decimal digits.
constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;

// Objects up to this many members are sorted in a buffer on the stack.
constexpr std::size_t kStackSortedMembers = 32;

// Appends to the caller's string through a raw pointer, growing it in large
// steps; the string is cut to the written length when the sink goes away.
class Sink {
 public:
  explicit Sink(std::string& s) : s_(s), len_(s.size()) {
    cap_ = s_.size();
    p_ = s_.data();
  }
  ~Sink() { s_.resize(len_); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void put(char c) {
    if (len_ == cap_) grow(1);
    p_[len_++] = c;
  }
  void put(const char* d, std::size_t n) {
    if (cap_ - len_ < n) grow(n);
    std::memcpy(p_ + len_, d, n);
    len_ += n;
  }
  void put(std::string_view v) { put(v.data(), v.size()); }

 private:
  void grow(std::size_t n) {
    s_.resize(std::max(len_ + n, 2 * cap_ + 256));
    cap_ = s_.size();
    p_ = s_.data();
  }

  std::string& s_;
  std::size_t len_;
  std::size_t cap_;
  char* p_;
};

void put_string(Sink& out, std::string_view text) {
  out.put('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.put(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.put("\\\"", 2); break;
      case '\\': out.put("\\\\", 2); break;
      case '\b': out.put("\\b", 2); break;
      case '\t': out.put("\\t", 2); break;
      case '\n': out.put("\\n", 2); break;
      case '\f': out.put("\\f", 2); break;
      case '\r': out.put("\\r", 2); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
        out.put(esc, 6);
      }
    }
  }
  out.put(text.data() + run, text.size() - run);
  out.put('"');
}

void put_number(Sink& out, double d) {
  std::string text;
  append_ecmascript_number(text, d);
  out.put(text);
}

bool put_integer(Sink& out, const Value& v) {
  char buf[24];
  std::to_chars_result r{};
  if (v.is_u64() && v.as_u64() < kExactIntegerLimit) {
    r = std::to_chars(buf, buf + sizeof buf, v.as_u64());
  } else if (v.is_i64() && v.as_i64() > -static_cast<std::int64_t>(kExactIntegerLimit)) {
    r = std::to_chars(buf, buf + sizeof buf, v.as_i64());
  } else {
    return false;
  }
  out.put(buf, static_cast<std::size_t>(r.ptr - buf));
  return true;
}

bool put_value(Sink& out, const Value& v, CryptoError* error) {
  switch (v.kind()) {
    case Value::Kind::Null: out.put("null", 4); break;
    case Value::Kind::Bool:
      if (v.as_bool()) {
        out.put("true", 4);
      } else {
        out.put("false", 5);
      }
      break;
    case Value::Kind::U64:
    case Value::Kind::I64:
      if (put_integer(out, v)) break;
      [[fallthrough]];
    case Value::Kind::F64: {
      double d = v.to_f64();
      if (!std::isfinite(d)) {
        *error = CryptoError::serialization("non-finite number " + format_f64(d) +
                                            " cannot be canonicalized (RFC 8785 \u00a73.2.2.3)");
        return false;
      }
      put_number(out, d);
      break;
    }
    case Value::Kind::String: put_string(out, v.as_string()); break;
    case Value::Kind::Array: {
      out.put('[');
      bool first = true;
      for (const Value& item : v.as_array()) {
        if (!first) out.put(',');
        first = false;
        if (!put_value(out, item, error)) return false;
      }
      out.put(']');
      break;
    }
    case Value::Kind::Object: {
      const Object& members = v.as_object();
      const Member* stack_order[kStackSortedMembers];
      std::vector<const Member*> heap_order;
      const Member** order = stack_order;
      if (members.size() > kStackSortedMembers) {
        heap_order.resize(members.size());
        order = heap_order.data();
      }
      const std::size_t count = sorted_unique_members(members, utf16_key_less, order);
      out.put('{');
      for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) out.put(',');
        put_string(out, order[k]->key);
        out.put(':');
        if (!put_value(out, order[k]->value, error)) return false;
      }
      out.put('}');
      break;
    }
  }
  return true;
}

}  // namespace

void append_ecmascript_number(std::string& out, double d) {
  if (d == 0) {
    out.push_back('0');
    return;
  }
  if (d < 0) out.push_back('-');
  ShortestDecimal s = shortest_decimal(d);
  const int k = s.length;
  const int n = s.exponent;  // |d| = 0.DIGITS x 10^n
  if (k <= n && n <= kMaxPlainOrder) {
    out.append(s.digits, k);
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= kMaxPlainOrder) {
    out.append(s.digits, n);
    out.push_back('.');
    out.append(s.digits + n, k - n);
  } else if (kMinPlainOrder < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(s.digits, k);
  } else {
    out.push_back(s.digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(s.digits + 1, k - 1);
    }
    out.push_back('e');
    out.push_back(n - 1 >= 0 ? '+' : '-');
    out += std::to_string(n - 1 >= 0 ? n - 1 : -(n - 1));
  }
}

// The escapes are those of the compact writer; appending directly matters,
// because a Sink over `out` zero-fills a region as long as the text already
// written each time it is made, and callers write many short strings.
void write_canonical_json_string(std::string& out, std::string_view text) { write_json_string(out, text); }

bool utf16_key_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  // UTF-8 bytes sort like code points, and code points like UTF-16 units,
  // except a character above U+FFFF (lead byte F0 to F4, high surrogate
  // D800 to DBFF) against one from U+E000 to U+FFFF (lead byte EE or EF).
  // Those differ in their lead bytes, at the first differing byte.
  const auto x = static_cast<unsigned char>(a[i]);
  const auto y = static_cast<unsigned char>(b[i]);
  const bool x_supplementary = x >= 0xF0 && x <= 0xF4;
  const bool y_supplementary = y >= 0xF0 && y <= 0xF4;
  const bool x_upper_bmp = x == 0xEE || x == 0xEF;
  const bool y_upper_bmp = y == 0xEE || y == 0xEF;
  if (x_supplementary && y_upper_bmp) return true;
  if (x_upper_bmp && y_supplementary) return false;
  return x < y;
}

Status<CryptoError> write_canonical_json(const Value& v, std::string& out) {
  CryptoError error = CryptoError::unsupported_type();
  bool ok;
  {
    Sink sink(out);
    ok = put_value(sink, v, &error);
  }
  if (!ok) return Err(std::move(error));
  return Unit{};
}

Result<std::string, CryptoError> jcs_canonical_bytes(const Value& v) {
  std::string out;
  KR_TRY(write_canonical_json(v, out));
  return out;
}

}  // namespace kestrune::json
