// Reading a Currency (the 36 codes of exchange rates and store settings)
// from text. It lives below the areas because pricing stores currencies and
// the ledger's revaluation reads the store's base currency with the same
// rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/enum_texts.hpp"
#include "engine/core/result.hpp"

namespace kestrune {

// The code exactly as written ("USD"), or none.
std::optional<Currency> currency_from_exact_code(std::string_view code);

// Full Unicode upper-casing, nothing trimmed, then one of the 36 codes;
// failure "Unknown currency code: <input as given>".
Result<Currency, std::string> currency_from_text(std::string_view text);

}  // namespace kestrune
