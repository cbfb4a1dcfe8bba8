// RFC 8785 canonical JSON writer.
#include "engine/core/canonical_json.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/json_write.hpp"

namespace kestrune::json {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// ECMAScript writes integers plainly up to 21 digits, and decimal fractions
// plainly down to six leading zeros.
constexpr int kMaxPlainOrder = 21;
constexpr int kMinPlainOrder = -6;

// Decodes the code point starting at p[i]; bytes that do not start a valid
// sequence count as themselves (keys built in memory are not checked).
std::uint32_t code_point_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (len <= 1 || i + len > s.size()) return c;
  std::uint32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return c;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return cp;
}

std::uint32_t first_utf16_unit(std::uint32_t cp) {
  return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
}

Status<CryptoError> write_value(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Value::Kind::U64:
    case Value::Kind::I64:
    case Value::Kind::F64: {
      double d = v.to_f64();
      if (!std::isfinite(d)) {
        return Err(CryptoError::serialization("non-finite number " + format_f64(d) +
                                              " cannot be canonicalized (RFC 8785 §3.2.2.3)"));
      }
      append_ecmascript_number(out, d);
      break;
    }
    case Value::Kind::String: write_canonical_json_string(out, v.as_string()); break;
    case Value::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : v.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        KR_TRY(write_value(item, out));
      }
      out.push_back(']');
      break;
    }
    case Value::Kind::Object: {
      const Object& members = v.as_object();
      std::vector<const Member*> order;
      order.reserve(members.size());
      for (const Member& m : members) order.push_back(&m);
      std::stable_sort(order.begin(), order.end(), [](const Member* a, const Member* b) {
        return utf16_key_less(a->key, b->key);
      });
      out.push_back('{');
      bool first = true;
      for (std::size_t k = 0; k < order.size(); ++k) {
        // A repeated key counts once, with its last value.
        if (k + 1 < order.size() && order[k + 1]->key == order[k]->key) continue;
        if (!first) out.push_back(',');
        first = false;
        write_canonical_json_string(out, order[k]->key);
        out.push_back(':');
        KR_TRY(write_value(order[k]->value, out));
      }
      out.push_back('}');
      break;
    }
  }
  return Unit{};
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

void write_canonical_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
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

bool utf16_key_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  // The shared prefix ends inside or before one character; both keys hold
  // the same bytes up to its start.
  std::size_t start = i;
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80) --start;
  std::uint32_t ca = code_point_at(a, start);
  std::uint32_t cb = code_point_at(b, start);
  std::uint32_t ua = first_utf16_unit(ca);
  std::uint32_t ub = first_utf16_unit(cb);
  if (ua != ub) return ua < ub;
  if (ca != cb) return ca < cb;  // same high surrogate: low units follow code points
  return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
}

Status<CryptoError> write_canonical_json(const Value& v, std::string& out) { return write_value(v, out); }

Result<std::string, CryptoError> jcs_canonical_bytes(const Value& v) {
  std::string out;
  KR_TRY(write_value(v, out));
  return out;
}

}  // namespace kestrune::json
