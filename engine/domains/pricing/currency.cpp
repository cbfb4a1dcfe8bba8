// Currency codes, symbols and rounding modes.
#include "engine/domains/pricing/currency.hpp"

#include <array>

#include "engine/core/currency_parse.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::pricing {

namespace {

// Converts currencies and rounding modes between enum values and their display, stored and JSON
// texts. The two enum tables drive symbols and rounding modes, while currency codes go through the
// core's readers, a lenient one for stored text and an exact one for JSON. Entries in kSymbols
// stand in the order of the Currency enumerators, so a currency added or moved there needs the
// same change here, or later currencies show the wrong symbol.
constexpr std::array<std::string_view, kCurrencyCount> kSymbols = {
    "$", "€", "£", "¥", "C$", "A$", "CHF", "¥", "HK$", "S$", "kr", "kr", "kr", "NZ$", "$", "₹", "R$", "₩",
    "R", "₽", "₺", "zł", "฿", "Rp", "RM", "₱", "Kč", "₪", "د.إ", "﷼", "NT$", "₫", "₿", "Ξ", "USDC", "USDT"};
// Written only: several currencies share a symbol, so no symbol is read back.
constexpr EnumTable<Currency> kSymbolsTable{{.texts = kSymbols, .reads_texts = false}};

// Stored modes are read trimmed with ASCII case folded, in any of these
// spellings.
using RM = RoundingMode;
// Same order as the RoundingMode enumerators; these are the only forms written.
constexpr std::string_view kRoundingTexts[] = {"half_up", "half_down", "up", "down", "half_even"};
// Accepted on reading only: " Half-Up " is trimmed and folded to "half-up", read as HalfUp, and
// written back as "half_up".
constexpr EnumSpelling kRoundingSpellings[] = {
    spelling("halfup", RM::HalfUp),     spelling("half-up", RM::HalfUp),    spelling("halfdown", RM::HalfDown),
    spelling("half-down", RM::HalfDown), spelling("halfeven", RM::HalfEven), spelling("half-even", RM::HalfEven),
    spelling("bankers", RM::HalfEven),  spelling("bankers_rounding", RM::HalfEven),
};
constexpr EnumTable<RoundingMode> kRoundingTable{{.texts = kRoundingTexts, .spellings = kRoundingSpellings,
                                                  .fold = TextFold::AsciiCase, .trim = TextTrim::UnicodeWhitespace,
                                                  .refusal = "Unknown rounding mode: "}};

}  // namespace

Result<Currency, std::string> currency_from_str(std::string_view text) { return currency_from_text(text); }

std::string_view currency_symbol(Currency currency) { return kSymbolsTable.text(currency); }

Result<Currency, storage::SqliteAccessError> parse_currency_column(std::string_view text,
                                                                   std::string_view entity,
                                                                   std::string_view column) {
  auto parsed = currency_from_str(text);
  if (!parsed.ok())
    return Err(storage::enum_failure(kCurrencyTypePath, entity, column, text, parsed.error()));
  return parsed.value();
}

Result<Currency, json::JsonError> deserialize_currency_json(const json::Decoder& decoder,
                                                            const json::Value& value) {
  std::array<std::string_view, kCurrencyCount> names;
  // Relies on the Currency values running from 0 to kCurrencyCount - 1 without gaps. The list
  // serves only the error message, which names the accepted codes.
  for (std::size_t i = 0; i < kCurrencyCount; ++i) names[i] = currency_text(static_cast<Currency>(i));
  KR_ASSIGN(std::string code, decoder.string(value));
  // Unlike currency_from_str, this does not change case: "usd" is refused here but accepted from a
  // stored column.
  if (auto c = currency_from_exact_code(code)) return *c;
  return Err(decoder.error_after(value, json::unknown_variant_message(code, names)));
}

// Codes are plain letters, so they are quoted without JSON escaping. An empty list gives "[]".
std::string serialize_currency_list_json(const std::vector<Currency>& currencies) {
  std::string out = "[";
  for (std::size_t i = 0; i < currencies.size(); ++i) {
    if (i) out += ",";
    out += "\"";
    out += currency_text(currencies[i]);
    out += "\"";
  }
  return out + "]";
}

std::string_view rounding_mode_text(RoundingMode mode) { return kRoundingTable.text(mode); }

Result<RoundingMode, std::string> parse_stored_rounding_mode(std::string_view text) {
  return kRoundingTable.parse(text);
}

}  // namespace kestrune::pricing
