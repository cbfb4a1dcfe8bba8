// The one reader of Currency texts.
#include "engine/core/currency_parse.hpp"

#include "engine/core/unicode_case.hpp"

namespace kestrune {

// Compares a text with the code of each Currency in turn; the lenient reader upper-cases its input
// and then uses the same search.
std::optional<Currency> currency_from_exact_code(std::string_view code) {
  for (std::size_t i = 0; i < kCurrencyCount; ++i) {
    // Relies on the enumerators running from 0 without gaps.
    const auto c = static_cast<Currency>(i);
    if (currency_text(c) == code) return c;
  }
  return std::nullopt;
}

Result<Currency, std::string> currency_from_text(std::string_view text) {
  if (auto c = currency_from_exact_code(to_upper_full(text))) return *c;
  return Err("Unknown currency code: " + std::string(text));
}

}  // namespace kestrune
