// The closed list of 36 currencies of exchange rates, conversion and the
// store's currency settings (kestrune::Currency, declared with the core's
// enumeration texts), their parsing and display symbols, and the store's
// rounding modes. The text reader itself lives in core (currency_parse.hpp),
// where the general ledger's revaluation reads the store's base currency.
//
// Currency differs from CurrencyCode: it accepts exactly the 36 listed codes
// (USDC and USDT have four letters) and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/enum_texts.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::pricing {

inline constexpr std::string_view kCurrencyTypePath = "kestrune_core::models::currency::Currency";
inline constexpr std::string_view kRoundingModeTypePath = "kestrune_core::models::currency::RoundingMode";

// Full Unicode upper-casing, nothing trimmed, then one of the 36 codes;
// failure "Unknown currency code: <input as given>".
Result<Currency, std::string> currency_from_str(std::string_view text);
// The display symbol ("$", "€", "CHF", ...).
std::string_view currency_symbol(Currency currency);

// A stored code in a row mapper; failure in the row-parse form
// "Invalid kestrune_core::models::currency::Currency for <entity>.<column>: ...".
Result<Currency, storage::SqliteAccessError> parse_currency_column(std::string_view text,
                                                                   std::string_view entity,
                                                                   std::string_view column);
// One currency inside JSON: a string equal to a code exactly (no case folding).
Result<Currency, json::JsonError> deserialize_currency_json(const json::Decoder& decoder,
                                                            const json::Value& value);
// `["USD","EUR"]`: compact, in list order.
std::string serialize_currency_list_json(const std::vector<Currency>& currencies);

enum class RoundingMode : std::uint8_t { HalfUp, HalfDown, Up, Down, HalfEven };

// "half_up", "half_down", "up", "down", "half_even".
std::string_view rounding_mode_text(RoundingMode mode);
// The written forms and their aliases (halfup, half-up, bankers, ...),
// Unicode white space trimmed and ASCII letters lower-cased; failure
// "Unknown rounding mode: <text as given>".
Result<RoundingMode, std::string> parse_stored_rounding_mode(std::string_view text);

}  // namespace kestrune::pricing
