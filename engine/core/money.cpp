// Currency codes, the per-currency scale rule and the two checks built on it.
#include "engine/core/money.hpp"

namespace kestrune {

namespace {

// Reads currency codes and checks amounts against the number of decimals their currency allows.
// Both amount checks take their limit from currency_scale and compare it with the normalized
// scale; one starts from text and yields a Money, the other takes a finished Decimal. Errors keep
// their kind and details, and the wording is built only when asked for.
constexpr std::uint8_t kCryptoScale = 8;
constexpr std::uint8_t kWholeUnitScale = 0;
constexpr std::uint8_t kDefaultScale = 2;

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string CurrencyCodeError::message() const {
  if (kind_ == Kind::InvalidLength) {
    return "currency code must be exactly 3 characters, got " + std::to_string(length_);
  }
  return "currency code must contain only ASCII letters";
}

std::string CurrencyCodeError::debug_string() const {
  if (kind_ == Kind::InvalidLength) return "InvalidLength(" + std::to_string(length_) + ")";
  return "InvalidCharacters";
}

// Length is counted in characters, not bytes, by skipping UTF-8 continuation bytes. "AéB" has 3
// characters in 4 bytes and fails as invalid characters, while parse_bytes alone would report a
// length of 4.
Result<CurrencyCode, CurrencyCodeError> CurrencyCode::parse(std::string_view text) {
  std::uint64_t chars = 0;
  for (char c : text) {
    if (!is_utf8_continuation(c)) ++chars;
  }
  if (chars != kLength) return Err(CurrencyCodeError::invalid_length(chars));
  if (text.size() != kLength) return Err(CurrencyCodeError::invalid_characters());  // a multi-byte character
  return parse_bytes(text);
}

Result<CurrencyCode, CurrencyCodeError> CurrencyCode::parse_bytes(std::string_view text) {
  if (text.size() != kLength) return Err(CurrencyCodeError::invalid_length(text.size()));
  CurrencyCode code;
  for (std::size_t i = 0; i < kLength; ++i) {
    char c = text[i];
    // Lower case is folded before the range test, so "usd" is stored as "USD" and later
    // comparisons need only upper case.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return Err(CurrencyCodeError::invalid_characters());
    code.letters_[i] = c;
  }
  return code;
}

std::uint8_t currency_scale(const CurrencyCode& currency) {
  const std::string_view c = currency.view();
  if (c == "BTC" || c == "ETH") return kCryptoScale;
  if (c == "JPY" || c == "KRW" || c == "VND") return kWholeUnitScale;
  return kDefaultScale;
}

MoneyError MoneyError::invalid_decimal(std::string input) {
  MoneyError e;
  e.kind_ = Kind::InvalidDecimal;
  e.text_ = std::move(input);
  return e;
}

// `text_` holds the normalized amount for this kind but the raw input for invalid_decimal;
// message() relies on `kind_` to tell them apart.
MoneyError MoneyError::scale_exceeded(std::string normalized_amount, CurrencyCode currency, std::uint8_t scale) {
  MoneyError e;
  e.kind_ = Kind::ScaleExceeded;
  e.text_ = std::move(normalized_amount);
  e.currency_ = currency;
  e.scale_ = scale;
  return e;
}

std::string MoneyError::message() const {
  if (kind_ == Kind::InvalidDecimal) return "invalid decimal money amount: " + text_;
  return "money amount " + text_ + " exceeds the " + std::to_string(scale_) + "-decimal scale for " +
         currency_.to_string();
}

Result<Money, MoneyError> parse_money_amount(std::string_view text, const CurrencyCode& currency) {
  auto amount = Decimal::parse(text);
  if (!amount.ok()) return Err(MoneyError::invalid_decimal(std::string(text)));
  const std::uint8_t allowed = currency_scale(currency);
  const Decimal normalized = amount->normalize();
  if (normalized.scale() > allowed) {
    return Err(MoneyError::scale_exceeded(normalized.to_string(), currency, allowed));
  }
  // The amount is returned as parsed; the normalized copy serves only the check and its error
  // text.
  return Money{amount.value(), currency};
}

Status<CommerceError> check_money_scale_for_currency(const CurrencyCode& currency, const Decimal& amount) {
  const std::uint8_t allowed = currency_scale(currency);
  if (amount.normalized_scale() > allowed) {
    // Reports the amount as it was passed in, whereas parse_money_amount reports the normalized
    // one.
    return Err(CommerceError::money_scale_exceeds_currency(currency.to_string(), amount.to_string(), allowed));
  }
  return Unit{};
}

}  // namespace kestrune
