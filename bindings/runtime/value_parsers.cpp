// Shared argument parsers (see value_parsers.hpp).
#include "bindings/runtime/value_parsers.hpp"

#include <cstdint>
#include <limits>

#include "bindings/runtime/errors.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::py {
namespace {

// Joins up to three pieces into a ValueError and returns false, so a parser can report and leave
// in one statement: "Invalid ", "order", " UUID" reads "Invalid order UUID".
bool fail(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  std::string m(a);
  m += b;
  m += c;
  raise_value_error(m);
  return false;
}

}  // namespace

// Fixes only the message: "+007" gives 7, while an empty text or " 7" fails.
bool parse_warehouse_id_arg(std::string_view text, std::int32_t& out) {
  return parse_i32_text_arg(text, "Invalid warehouse ID", out);
}

// `out` is written only on success; the reader's reason is dropped here, and
// parse_uuid_arg_detailed is the form that passes it on.
bool parse_uuid_arg(std::string_view text, std::string_view label, Uuid& out) {
  auto parsed = Uuid::parse(text);
  if (!parsed.ok()) return fail("Invalid ", label, " UUID");
  out = parsed.value();
  return true;
}

bool parse_optional_uuid_arg(const std::optional<std::string>& text, std::string_view label,
                             std::optional<Uuid>& out) {
  // Cleared before parsing, so after a failure `out` is absent and holds no value from an earlier
  // call.
  out.reset();
  if (!text) return true;
  Uuid id;
  if (!parse_uuid_arg(*text, label, id)) return false;
  out = id;
  return true;
}

// Differs from parse_optional_uuid_arg only in the message, where the label comes last.
bool parse_uuid_arg_for(const std::optional<std::string>& text, std::string_view label,
                        std::optional<Uuid>& out) {
  out.reset();
  if (!text) return true;
  auto parsed = Uuid::parse(*text);
  if (!parsed.ok()) return fail("Invalid UUID for ", label);
  out = parsed.value();
  return true;
}

bool parse_uuid_arg_detailed(std::string_view text, std::string_view label, Uuid& out) {
  auto parsed = Uuid::parse(text);
  // The joined temporary lives until the end of the full expression, so the view that fail
  // receives stays valid while it is read.
  if (!parsed.ok()) return fail("Invalid ", label, " UUID: " + parsed.error());
  out = parsed.value();
  return true;
}

// Works on a magnitude without its sign and applies the sign at the end. `message` is used whole,
// with no label added, and `out` keeps its old value on failure.
bool parse_i32_text_arg(std::string_view text, std::string_view message, std::int32_t& out) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Accumulated with a bound, so that leading zeros are allowed and no
  // number of digits overflows.
  constexpr std::int64_t kBound = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  // An empty text and a lone sign both leave no digits and fail here.
  bool ok = !digits.empty();
  for (char ch : digits) {
    ok = ok && ch >= '0' && ch <= '9';
    if (!ok) break;
    value = value * 10 + (ch - '0');
    // The bound is 2147483648, one above the largest positive value, so that the magnitude of
    // "-2147483648" gets through. Stopping as soon as it is passed keeps the 64-bit accumulator
    // far from overflow.
    if (value > kBound) ok = false;
  }
  if (ok) {
    if (negative) value = -value;
    // Settles the one magnitude the bound lets through for both signs: -2147483648 is accepted,
    // 2147483648 is refused.
    ok = value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
  }
  if (!ok) return fail(message);
  out = static_cast<std::int32_t>(value);
  return true;
}

bool parse_decimal_arg(std::string_view text, std::string_view label, Decimal& out) {
  auto parsed = Decimal::parse(text);
  if (!parsed.ok()) return fail("Invalid ", label, " decimal");
  out = parsed.value();
  return true;
}

bool parse_optional_decimal_arg_for(const std::optional<std::string>& text, std::string_view label,
                                    std::optional<Decimal>& out) {
  out.reset();
  if (!text) return true;
  auto parsed = Decimal::parse(*text);
  if (!parsed.ok()) return fail("Invalid decimal for ", label);
  out = parsed.value();
  return true;
}

bool parse_optional_decimal_arg(const std::optional<std::string>& text, std::string_view label,
                                std::optional<Decimal>& out) {
  // An absent text returns before `out` is touched, so `out` keeps whatever it held;
  // parse_optional_decimal_arg_for clears it instead.
  if (!text) return true;
  Decimal value;
  if (!parse_decimal_arg(*text, label, value)) return false;
  out = value;
  return true;
}

namespace {

// Shared body of the two float parsers below, which differ only in the conversion they pass in;
// absence and the error text are handled alike for both.
bool f64_arg_with(Result<Decimal, std::string> (*convert)(double), const std::optional<double>& value,
                  std::string_view label, std::optional<Decimal>& out) {
  out.reset();
  if (!value) return true;
  auto converted = convert(*value);
  if (!converted.ok()) return fail("Invalid ", label, ": expected a finite decimal value");
  out = converted.value();
  return true;
}

}  // namespace

bool decimal_from_f64_arg(const std::optional<double>& value, std::string_view label,
                          std::optional<Decimal>& out) {
  return f64_arg_with(&Decimal::from_f64, value, label, out);
}

bool decimal_from_f64_rounded_once_arg(const std::optional<double>& value, std::string_view label,
                                       std::optional<Decimal>& out) {
  return f64_arg_with(&Decimal::from_f64_rounded_once, value, label, out);
}

bool parse_date_arg(std::string_view text, std::string_view label, Date& out) {
  auto parsed = Date::parse(text);
  if (!parsed.ok()) return fail("Invalid ", label, " date (expected YYYY-MM-DD)");
  out = parsed.value();
  return true;
}

bool parse_optional_date_arg(const std::optional<std::string>& text, std::string_view label,
                             std::optional<Date>& out) {
  // As in parse_optional_decimal_arg, `out` is not cleared when the text is absent.
  if (!text) return true;
  Date date;
  if (!parse_date_arg(*text, label, date)) return false;
  out = date;
  return true;
}

namespace {

// The digits of `text` (after an optional sign) accumulated into an
// unsigned 128-bit magnitude; false for no digits, a non-digit, or a
// magnitude above `limit`.
bool digits_within(std::string_view digits, unsigned __int128 limit, unsigned __int128& out) {
  if (digits.empty()) return false;
  unsigned __int128 value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    const auto digit = static_cast<unsigned>(ch - '0');
    // Tested before multiplying, so the value never passes the limit. With the 64-bit limit and
    // 1844674407370955161 read so far, a next digit 5 gives a quotient of 1844674407370955161 and
    // passes; a 6 gives 1844674407370955160 and fails. The limit must be at least 9, or the
    // subtraction would wrap.
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

}  // namespace

bool parse_u64_text_arg(std::string_view text, std::string_view label, std::uint64_t& out) {
  std::string_view digits = text;
  // Only a plus is removed; a minus stays in the text and fails as a non-digit, so even "-0" is
  // refused.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  unsigned __int128 value = 0;
  if (!digits_within(digits, std::numeric_limits<std::uint64_t>::max(), value)) {
    return fail("Invalid ", label, ": expected unsigned integer string");
  }
  // Nothing is lost in the narrowing, since the limit passed above is the largest 64-bit value.
  out = static_cast<std::uint64_t>(value);
  return true;
}

bool parse_optional_u64_text_arg(const std::optional<std::string>& text, std::string_view label,
                                 std::optional<std::uint64_t>& out) {
  out.reset();
  if (!text) return true;
  std::uint64_t value = 0;
  if (!parse_u64_text_arg(*text, label, value)) return false;
  out = value;
  return true;
}

// Reads the magnitude as unsigned, with a limit chosen by the sign, because the magnitude of the
// lowest value, 2^127, does not fit in a signed __int128.
bool parse_i128_text_arg(std::string_view text, std::string_view label, __int128& out) {
  constexpr unsigned __int128 kMaxPositive = (static_cast<unsigned __int128>(1) << 127) - 1;
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  // Removes one sign at most; in "+-5" the minus is left over and fails as a non-digit.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  unsigned __int128 magnitude = 0;
  // The negative range reaches one further than the positive one.
  if (!digits_within(digits, negative ? kMaxPositive + 1 : kMaxPositive, magnitude)) {
    return fail("Invalid ", label, ": expected integer string");
  }
  // Negates in unsigned arithmetic, where wrapping is defined: a magnitude of 5 becomes 2^128 - 5,
  // which reads as -5 when signed. Negating after the cast would overflow for 2^127.
  out = negative ? static_cast<__int128>(~magnitude + 1) : static_cast<__int128>(magnitude);
  return true;
}

// Takes the magnitude as unsigned for the same reason as the parser, so the lowest value converts
// too.
std::string i128_to_text(__int128 value) {
  const bool negative = value < 0;
  unsigned __int128 magnitude =
      negative ? ~static_cast<unsigned __int128>(value) + 1 : static_cast<unsigned __int128>(value);
  // A magnitude of up to 2^127 has at most 39 digits, and the sign makes 40, so the buffer cannot
  // run out.
  char buffer[41];
  std::size_t at = sizeof buffer;
  // Digits come out lowest first, so the buffer fills from its end backwards; testing after the
  // body makes zero print as "0".
  do {
    buffer[--at] = static_cast<char>('0' + static_cast<unsigned>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) buffer[--at] = '-';
  // The buffer has no terminating null, so the length is passed explicitly.
  return std::string(buffer + at, sizeof buffer - at);
}

bool parse_optional_timestamp_arg(const std::optional<std::string>& text, std::string_view label,
                                  std::optional<Instant>& out) {
  out.reset();
  if (!text) return true;
  auto parsed = Instant::parse_rfc3339(*text);
  if (!parsed.ok()) return fail("Invalid ", label, " RFC 3339 timestamp");
  out = parsed.value();
  return true;
}

// The twin of parse_optional_timestamp_arg with the label at the end of the message.
bool parse_timestamp_arg_for(const std::optional<std::string>& text, std::string_view label,
                             std::optional<Instant>& out) {
  out.reset();
  if (!text) return true;
  auto parsed = Instant::parse_rfc3339(*text);
  if (!parsed.ok()) return fail("Invalid RFC 3339 timestamp for ", label);
  out = parsed.value();
  return true;
}

// Takes no label: a wrong length and a refused code give the same text.
bool parse_optional_currency_code_arg(const std::optional<std::string>& text,
                                      std::optional<CurrencyCode>& out) {
  out.reset();
  if (!text) return true;
  // Three bytes, each an ASCII letter: a multi-byte character never fits.
  if (text->size() != CurrencyCode::kLength) return fail("Invalid currency code");
  auto parsed = CurrencyCode::parse(*text);
  if (!parsed.ok()) return fail("Invalid currency code");
  out = parsed.value();
  return true;
}

bool parse_json_arg(std::string_view text, std::string_view label, json::Value& out) {
  auto parsed = json::parse(text);
  if (!parsed.ok()) {
    std::string m = "Invalid ";
    m += label;
    m += " JSON: ";
    // Carries the JSON reader's own reason, so the user can see what was wrong with the document.
    m += parsed.error().message();
    raise_value_error(m);
    return false;
  }
  out = std::move(parsed).value();
  return true;
}

// Sorted keys make the text independent of the members' order: b=1, a=2 is written with a first.
std::string serialize_json_text_value(const json::Value& value) {
  return json::to_compact_sorted(value);
}

}  // namespace kestrune::py
