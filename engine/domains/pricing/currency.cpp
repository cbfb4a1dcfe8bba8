// Currency codes, symbols and rounding modes.
#include "engine/domains/pricing/currency.hpp"

#include <array>

#include "engine/core/currency_parse.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::pricing {

namespace {

constexpr std::array<std::string_view, kCurrencyCount> kSymbols = {
    "$", "€", "£", "¥", "C$", "A$", "CHF", "¥", "HK$", "S$", "kr", "kr", "kr", "NZ$", "$", "₹", "R$", "₩",
    "R", "₽", "₺", "zł", "฿", "Rp", "RM", "₱", "Kč", "₪", "د.إ", "﷼", "NT$", "₫", "₿", "Ξ", "USDC", "USDT"};

struct RoundingForm {
  std::string_view text;
  RoundingMode mode;
};
constexpr std::array<RoundingForm, 13> kRoundingForms{{
    {"half_up", RoundingMode::HalfUp}, {"halfup", RoundingMode::HalfUp}, {"half-up", RoundingMode::HalfUp},
    {"half_down", RoundingMode::HalfDown}, {"halfdown", RoundingMode::HalfDown},
    {"half-down", RoundingMode::HalfDown}, {"up", RoundingMode::Up}, {"down", RoundingMode::Down},
    {"half_even", RoundingMode::HalfEven}, {"halfeven", RoundingMode::HalfEven},
    {"half-even", RoundingMode::HalfEven}, {"bankers", RoundingMode::HalfEven},
    {"bankers_rounding", RoundingMode::HalfEven},
}};

}  // namespace

Result<Currency, std::string> currency_from_str(std::string_view text) { return currency_from_text(text); }

std::string_view currency_symbol(Currency currency) { return kSymbols[static_cast<std::size_t>(currency)]; }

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
  for (std::size_t i = 0; i < kCurrencyCount; ++i) names[i] = currency_text(static_cast<Currency>(i));
  KR_ASSIGN(std::string code, decoder.string(value));
  if (auto c = currency_from_exact_code(code)) return *c;
  return Err(decoder.error_after(value, json::unknown_variant_message(code, names)));
}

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

std::string_view rounding_mode_text(RoundingMode mode) {
  switch (mode) {
    case RoundingMode::HalfUp: return "half_up";
    case RoundingMode::HalfDown: return "half_down";
    case RoundingMode::Up: return "up";
    case RoundingMode::Down: return "down";
    case RoundingMode::HalfEven: return "half_even";
  }
  return "half_up";
}

Result<RoundingMode, std::string> parse_stored_rounding_mode(std::string_view text) {
  std::string folded(trim_unicode_whitespace(text));
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& f : kRoundingForms)
    if (f.text == folded) return f.mode;
  return Err("Unknown rounding mode: " + std::string(text));
}

}  // namespace kestrune::pricing
