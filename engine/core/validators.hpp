// Shared validators: pure checks of the values many domain areas accept from
// callers, run in their input checks before anything is written. Each returns
// success or one CommerceError; the checks of a validator run in a fixed order
// and the first failing check decides the message.
//
// Common rules: "trimmed" removes leading and trailing characters with the
// Unicode White_Space property (the trimmed text is only used for checking);
// lengths count Unicode scalar values; "alphanumeric" is an ASCII letter or
// digit, or any character that is Alphabetic or of a numeric general category
// (Nd, Nl, No); control characters are U+0000..U+001F and U+007F..U+009F.
// Any byte string is accepted without fault: an invalid UTF-8 sequence counts
// as one character that is neither white space, alphanumeric nor ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace kestrune {

class Decimal;

inline constexpr std::size_t kMaxEmailLength = 254;
inline constexpr std::size_t kMaxEmailLocalPartLength = 64;
inline constexpr std::size_t kMaxEmailDomainLabelLength = 63;
inline constexpr std::size_t kMaxSkuLength = 100;
inline constexpr std::size_t kMinPhoneDigits = 7;
inline constexpr std::size_t kMaxPhoneDigits = 15;
inline constexpr std::size_t kCurrencyCodeLength = 3;
inline constexpr std::size_t kMinPostalCodeLength = 3;
inline constexpr std::size_t kMaxPostalCodeLength = 10;

// The trimmed value must be non-empty and at most `max` characters long.
// Fails with InvalidInput(field, "cannot be empty" | "cannot exceed <max> characters").
// Callers name the field "<record>.<field>", e.g. "customer.first_name".
Status<CommerceError> validate_text_length(std::string_view field, std::string_view value,
                                           std::size_t max);

// An ASCII (or punycode) address with one "@", a dot-atom local part of at
// most 64 characters and a dotted domain of letter-digit-hyphen labels of at
// most 63 characters; 254 characters in all, checked after trimming.
Status<CommerceError> validate_email(std::string_view value);

// Trimmed, non-empty, at most 100 characters, only alphanumerics, "-" and "_".
Status<CommerceError> validate_sku(std::string_view value);

// Trimmed, only ASCII digits, spaces, "(", ")", "+" and "-", 7 to 15 digits.
Status<CommerceError> validate_phone(std::string_view value);

// Exactly three characters "A" to "Z", untrimmed (lower case is refused).
Status<CommerceError> validate_currency_code(std::string_view value);

// Trimmed, 3 to 10 characters, only alphanumerics, spaces and "-".
Status<CommerceError> validate_postal_code(std::string_view value);

// Greater than zero.
Status<CommerceError> validate_quantity(const Decimal& value);

// Zero or more.
Status<CommerceError> validate_price(const Decimal& value);

// Issues collected by an input check, as (field, message), in the order found.
using FieldIssues = std::vector<std::pair<std::string, std::string>>;

// Success for no issues, else InvalidInput with the first issue; the rest are dropped.
Status<CommerceError> first_invalid_input_error(FieldIssues issues);

}  // namespace kestrune
