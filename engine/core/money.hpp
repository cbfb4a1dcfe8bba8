// Currency codes and money amounts.
//
// Every record that carries money carries a currency code, and an amount may
// not carry more decimal places than its currency allows: 8 for BTC and ETH,
// 0 for JPY, KRW and VND, 2 for every other code. Trailing zeros of the
// fraction do not count (10.500 is a valid USD amount; 10.505 is not). No list
// of known codes is consulted: any three ASCII letters form a valid code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace kestrune {

// Why a text is not a currency code.
class CurrencyCodeError {
 public:
  enum class Kind : std::uint8_t { InvalidLength, InvalidCharacters };

  static CurrencyCodeError invalid_length(std::uint64_t length) { return {Kind::InvalidLength, length}; }
  static CurrencyCodeError invalid_characters() { return {Kind::InvalidCharacters, 0}; }

  Kind kind() const { return kind_; }
  // The length found (InvalidLength only).
  std::uint64_t length() const { return length_; }

  // "currency code must be exactly 3 characters, got <length>" or
  // "currency code must contain only ASCII letters".
  std::string message() const;
  // "InvalidLength(<length>)" or "InvalidCharacters".
  std::string debug_string() const;

  friend bool operator==(const CurrencyCodeError&, const CurrencyCodeError&) = default;

 private:
  CurrencyCodeError(Kind k, std::uint64_t len) : kind_(k), length_(len) {}
  Kind kind_;
  std::uint64_t length_;
};

// Three ASCII upper-case letters. A plain value: copied freely, compared
// byte by byte.
class CurrencyCode {
 public:
  static constexpr std::size_t kLength = 3;

  // "XXX", the code for "no currency"; records overwrite it when filled in.
  constexpr CurrencyCode() : letters_{'X', 'X', 'X'} {}

  // A text of exactly 3 characters (counted as characters, not bytes), each
  // a letter "a"-"z" (turned upper-case) or "A"-"Z": usd, Usd and USD all give
  // USD. Another length gives InvalidLength with that length; any other
  // character gives InvalidCharacters.
  static Result<CurrencyCode, CurrencyCodeError> parse(std::string_view text);
  // The same with the length counted in bytes: "€" (3 bytes) gives
  // InvalidCharacters and "€U" gives InvalidLength(4). For texts that must be
  // ASCII to be right, such as stored codes.
  static Result<CurrencyCode, CurrencyCodeError> parse_bytes(std::string_view text);

  // The three letters and nothing else.
  std::string to_string() const { return std::string(letters_.data(), kLength); }
  std::string_view view() const { return std::string_view(letters_.data(), kLength); }

  friend bool operator==(const CurrencyCode&, const CurrencyCode&) = default;
  friend auto operator<=>(const CurrencyCode&, const CurrencyCode&) = default;

 private:
  std::array<char, kLength> letters_;
};

// Number of decimal places an amount in `currency` may carry.
std::uint8_t currency_scale(const CurrencyCode& currency);

// An amount exactly as parsed (trailing zeros kept) and its currency.
struct Money {
  Decimal amount;
  CurrencyCode currency;
};

// Why a text is not a money amount in a currency.
class MoneyError {
 public:
  enum class Kind : std::uint8_t { InvalidDecimal, ScaleExceeded };

  static MoneyError invalid_decimal(std::string input);
  static MoneyError scale_exceeded(std::string normalized_amount, CurrencyCode currency, std::uint8_t scale);

  Kind kind() const { return kind_; }
  // InvalidDecimal: the input text as given; ScaleExceeded: the normalized
  // amount's text.
  const std::string& text() const { return text_; }
  const CurrencyCode& currency() const { return currency_; }
  std::uint8_t scale() const { return scale_; }

  // "invalid decimal money amount: <input>" or
  // "money amount <amount> exceeds the <scale>-decimal scale for <currency>".
  std::string message() const;

 private:
  MoneyError() = default;
  Kind kind_ = Kind::InvalidDecimal;
  std::string text_;
  CurrencyCode currency_;
  std::uint8_t scale_ = 0;
};

// Parses `text` as a plain decimal (the reader of decimal arguments) and
// checks its normalized scale against the currency. On success the amount
// keeps its scale as written (10.500 stays 10.500). A text that is not a
// decimal fails with InvalidDecimal carrying the text exactly as given.
Result<Money, MoneyError> parse_money_amount(std::string_view text, const CurrencyCode& currency);

// The same scale rule on an amount already held: fails with
// CommerceError MoneyScaleExceedsCurrency (currency letters, the amount's text
// at its own scale, the allowed places), whose message reads "Amount 10.500
// has more decimal places than JPY allows (maximum 0)".
Status<CommerceError> check_money_scale_for_currency(const CurrencyCode& currency, const Decimal& amount);

}  // namespace kestrune

template <>
struct std::hash<kestrune::CurrencyCode> {
  std::size_t operator()(const kestrune::CurrencyCode& c) const noexcept {
    return std::hash<std::string_view>()(c.view());
  }
};
