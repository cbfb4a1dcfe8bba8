// The shared parsers that give argument texts their meaning (JSON documents,
// and the identifier, decimal, date, instant and currency parsers), and the
// JSON writer for results. A parser returns false with ValueError set; the
// label names the argument as users read it ("metadata", "kernel command").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/money.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::py {

// UUID text (32 digits, 8-4-4-4-12, braced, or "urn:uuid:"-prefixed).
// "Invalid <label> UUID".
bool parse_uuid_arg(std::string_view text, std::string_view label, Uuid& out);
bool parse_optional_uuid_arg(const std::optional<std::string>& text, std::string_view label,
                             std::optional<Uuid>& out);
// "Invalid UUID for <label>".
bool parse_uuid_arg_for(const std::optional<std::string>& text, std::string_view label,
                        std::optional<Uuid>& out);
// "Invalid <label> UUID: <the reader's reason>".
bool parse_uuid_arg_detailed(std::string_view text, std::string_view label, Uuid& out);

// A warehouse or location key as Python passes it: an optional single "+"
// or "-", then one or more ASCII digits (leading zeros allowed), within the
// 32-bit signed range; nothing else, not even a blank. "Invalid warehouse ID".
bool parse_warehouse_id_arg(std::string_view text, std::int32_t& out);

// Whole numbers given as text, for values wider than a Python method takes
// as an int (chain ids, feedback indexes and values of the agent
// registries). Unsigned: one optional "+" and one or more ASCII digits
// (leading zeros allowed), at most 18446744073709551615; "Invalid <label>:
// expected unsigned integer string". Signed: one optional "+" or "-" and
// one or more digits, within the signed 128-bit range; "Invalid <label>:
// expected integer string". No blanks, no point, no exponent.
bool parse_u64_text_arg(std::string_view text, std::string_view label, std::uint64_t& out);
bool parse_optional_u64_text_arg(const std::optional<std::string>& text, std::string_view label,
                                 std::optional<std::uint64_t>& out);
bool parse_i128_text_arg(std::string_view text, std::string_view label, __int128& out);
// The decimal digits of a signed 128-bit integer, "-" before a negative one.
std::string i128_to_text(__int128 value);

// Plain decimal notation; "Invalid <label> decimal" whatever the fault.
bool parse_decimal_arg(std::string_view text, std::string_view label, Decimal& out);
// The same for an optional text, with the message "Invalid decimal for <label>".
bool parse_optional_decimal_arg_for(const std::optional<std::string>& text, std::string_view label,
                                    std::optional<Decimal>& out);
// A 32-bit integer key written as text: an optional "+" or "-", then one or
// more ASCII digits and nothing else (no blanks); ValueError with exactly
// `message` otherwise.
bool parse_i32_text_arg(std::string_view text, std::string_view message, std::int32_t& out);

// Absent stays absent; a given text as parse_decimal_arg.
bool parse_optional_decimal_arg(const std::optional<std::string>& text, std::string_view label,
                                std::optional<Decimal>& out);
// A float made exact; "Invalid <label>: expected a finite decimal value" for
// NaN, the infinities and magnitudes beyond the decimal's range.
bool decimal_from_f64_arg(const std::optional<double>& value, std::string_view label,
                          std::optional<Decimal>& out);
// The same with the places rounded once (Decimal::from_f64_rounded_once).
bool decimal_from_f64_rounded_once_arg(const std::optional<double>& value, std::string_view label,
                                       std::optional<Decimal>& out);
// "%Y-%m-%d" naming a real date; "Invalid <label> date (expected YYYY-MM-DD)".
bool parse_date_arg(std::string_view text, std::string_view label, Date& out);
// The same for an optional text: None leaves `out` absent.
bool parse_optional_date_arg(const std::optional<std::string>& text, std::string_view label,
                             std::optional<Date>& out);
// Strict RFC 3339 with offset, kept in UTC.
// "Invalid <label> RFC 3339 timestamp".
bool parse_optional_timestamp_arg(const std::optional<std::string>& text, std::string_view label,
                                  std::optional<Instant>& out);
// "Invalid RFC 3339 timestamp for <label>".
bool parse_timestamp_arg_for(const std::optional<std::string>& text, std::string_view label,
                             std::optional<Instant>& out);
// Three ASCII letters, upper-cased; the fixed text "Invalid currency code".
bool parse_optional_currency_code_arg(const std::optional<std::string>& text,
                                      std::optional<CurrencyCode>& out);

// One JSON value; ValueError "Invalid <label> JSON: <reason at line L column C>".
bool parse_json_arg(std::string_view text, std::string_view label, json::Value& out);

// Compact text with object members in ascending key order.
std::string serialize_json_text_value(const json::Value& value);

}  // namespace kestrune::py
