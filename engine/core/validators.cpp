// The shared validators. Unicode character classes come from ICU so that
// trimming and the alphanumeric test follow the Unicode properties exactly.
#include "engine/core/validators.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "engine/core/decimal.hpp"

namespace kestrune {

namespace {

// U+FFFD lies above the ASCII range and is neither white space, control nor alphanumeric. Text
// holding it therefore fails the email, SKU, phone, currency and postal checks, while
// validate_text_length counts it as one ordinary character.
constexpr UChar32 kReplacementCharacter = 0xFFFD;

// The text decoded into Unicode scalar values, with where each one starts.
struct Decoded {
  std::vector<UChar32> chars;
  // Always one entry longer than `chars`, so `starts[chars.size()]` is valid even for empty text.
  // "é1" gives starts 0, 2, 3.
  std::vector<std::size_t> starts;  // byte offset of each char, plus the end
};

Decoded decode(std::string_view text) {
  Decoded d;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t i = 0;
  while (i < length) {
    d.starts.push_back(static_cast<std::size_t>(i));
    UChar32 c;
    // Moves `i` past the sequence it read, by at least one byte even when the bytes are malformed,
    // so the loop always ends. A malformed sequence leaves `c` negative.
    U8_NEXT(bytes, i, length, c);
    // An invalid sequence stands as one character that matches no class.
    d.chars.push_back(c < 0 ? kReplacementCharacter : c);
  }
  d.starts.push_back(text.size());
  return d;
}

bool is_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

bool is_control(UChar32 c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_alnum(UChar32 c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ASCII is settled without asking ICU. Above it, "é" passes as Alphabetic and "½" passes by its
// number category, which the Alphabetic property alone would miss.
bool is_alphanumeric(UChar32 c) {
  if (c < 0x80) return is_ascii_alnum(c);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The value with leading and trailing white space removed, as characters and
// as the bytes they came from.
struct Trimmed {
  std::vector<UChar32> chars;
  // A view into the text given to trim(), not a copy: it is valid only while that text lives.
  std::string_view bytes;
};

// Blank text moves `first` up to `last`, so the second loop does not run and both results come out
// empty. Callers test `chars.empty()` for this before any other check.
Trimmed trim(std::string_view text) {
  Decoded d = decode(text);
  std::size_t first = 0;
  std::size_t last = d.chars.size();
  while (first < last && is_white_space(d.chars[first])) ++first;
  while (last > first && is_white_space(d.chars[last - 1])) --last;
  Trimmed t;
  t.chars.assign(d.chars.begin() + static_cast<std::ptrdiff_t>(first),
                 d.chars.begin() + static_cast<std::ptrdiff_t>(last));
  // Character positions are turned back into byte offsets here. For " é " the starts are 0, 1, 3,
  // 4 with first 1 and last 2, so the slice begins at byte 1 and is 3 - 1 = 2 bytes long.
  t.bytes = text.substr(d.starts[first], d.starts[last] - d.starts[first]);
  return t;
}

template <typename Pred>
bool any_char(const std::vector<UChar32>& chars, Pred pred) {
  return std::any_of(chars.begin(), chars.end(), pred);
}

// For messages that name their subject themselves. Checks that report a separate field name build
// an invalid_input error instead.
Err<CommerceError> fail(const char* message) { return Err(CommerceError::validation_error(message)); }

// The empty test comes first because front() and back() are undefined on an empty view.
bool starts_or_ends_with(std::string_view s, char c) {
  return !s.empty() && (s.front() == c || s.back() == c);
}

// The dot is allowed here as a character; where it may stand is checked separately in
// validate_email.
bool is_local_part_char(char c) {
  constexpr std::string_view kSpecials = "!#$%&'*+-./=?^_`{|}~";
  return is_ascii_alnum(static_cast<unsigned char>(c)) || kSpecials.find(c) != std::string_view::npos;
}

bool is_domain_char(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-'; }

}  // namespace

Status<CommerceError> validate_text_length(std::string_view field, std::string_view value,
                                           std::size_t max) {
  const Trimmed t = trim(value);
  if (t.chars.empty()) {
    return Err(CommerceError::invalid_input(std::string(field), "cannot be empty"));
  }
  // Characters are compared, not bytes, and outer blanks do not count: with a max of 5, " ééééé "
  // passes although the trimmed part takes 10 bytes.
  if (t.chars.size() > max) {
    return Err(CommerceError::invalid_input(std::string(field),
                                            "cannot exceed " + std::to_string(max) + " characters"));
  }
  return Unit{};
}

Status<CommerceError> validate_email(std::string_view value) {
  const Trimmed t = trim(value);
  if (t.chars.empty()) return fail("Email cannot be empty");
  if (t.chars.size() > kMaxEmailLength) return fail("Email cannot exceed 254 characters");
  // Tested before control characters and ASCII because the classes overlap: an inner tab is also a
  // control character, and a no-break space is also non-ASCII. Both are reported as whitespace.
  if (any_char(t.chars, is_white_space)) return fail("Email cannot contain whitespace");
  if (any_char(t.chars, is_control)) return fail("Email cannot contain control characters");
  // Malformed UTF-8 ends here too, since decode() turned it into a character above 0x7F. The
  // byte-wise checks below depend on this test having passed.
  if (any_char(t.chars, [](UChar32 c) { return c >= 0x80; })) {
    return fail("Email must use ASCII or punycode characters");
  }

  // From here on the text is ASCII: bytes and characters coincide.
  const std::string_view email = t.bytes;
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos) return fail("Email must contain exactly one @ symbol");
  const std::string_view local = email.substr(0, at);
  const std::string_view domain = email.substr(at + 1);
  const bool another_at = domain.find('@') != std::string_view::npos;
  // A second "@" takes precedence over an empty local part: "@a@b" is told about the "@" count,
  // "@b.com" about the missing local part.
  if (local.empty()) {
    return fail(another_at ? "Email must contain exactly one @ symbol"
                           : "Email local part (before @) cannot be empty");
  }
  if (another_at) return fail("Email must contain exactly one @ symbol");
  if (domain.empty()) return fail("Email domain (after @) cannot be empty");

  if (local.size() > kMaxEmailLocalPartLength) {
    return fail("Email local part cannot exceed 64 characters");
  }
  if (starts_or_ends_with(local, '.')) return fail("Email local part cannot start or end with a dot");
  if (local.find("..") != std::string_view::npos) {
    return fail("Email local part cannot contain consecutive dots");
  }
  if (!std::all_of(local.begin(), local.end(), is_local_part_char)) {
    return fail("Email local part contains unsupported characters");
  }

  if (domain.find('.') == std::string_view::npos) {
    return fail("Email domain must contain at least one dot");
  }
  if (starts_or_ends_with(domain, '.')) return fail("Email domain cannot start or end with a dot");
  if (domain.find("..") != std::string_view::npos) {
    return fail("Email domain cannot contain consecutive dots");
  }
  // Walks the labels between dots. In "mail.example.com" the dots are at 4 and 12, so labels start
  // at 0, 5 and 13. The last one has no dot after it and runs to the end of the domain.
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty()) return fail("Email domain cannot contain empty labels");
    if (label.size() > kMaxEmailDomainLabelLength) {
      return fail("Email domain labels cannot exceed 63 characters");
    }
    if (starts_or_ends_with(label, '-')) {
      return fail("Email domain labels cannot start or end with a hyphen");
    }
    if (!std::all_of(label.begin(), label.end(), is_domain_char)) {
      return fail("Email domain contains unsupported characters");
    }
    // The exit comes after the label checks so that the last label is checked like the others.
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return Unit{};
}

Status<CommerceError> validate_sku(std::string_view value) {
  const Trimmed t = trim(value);
  if (t.chars.empty()) return fail("SKU cannot be empty");
  if (t.chars.size() > kMaxSkuLength) return fail("SKU cannot exceed 100 characters");
  // Letters and digits of any script pass, so "É_12" is accepted, while a blank inside the value
  // is refused.
  if (any_char(t.chars, [](UChar32 c) { return !is_alphanumeric(c) && c != '-' && c != '_'; })) {
    return fail("SKU can only contain alphanumeric characters, hyphens, and underscores");
  }
  return Unit{};
}

Status<CommerceError> validate_phone(std::string_view value) {
  const Trimmed t = trim(value);
  if (t.chars.empty()) return fail("Phone number cannot be empty");
  std::size_t digits = 0;
  // A character outside the set fails at once, before digits are counted: "12a" is reported as
  // invalid characters, not as too few digits. Digits of other scripts and inner tabs are refused
  // as well. "+12 (345) 67-89" counts 9 digits and passes.
  for (UChar32 c : t.chars) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c != ' ' && c != '(' && c != ')' && c != '+' && c != '-') {
      return fail("Phone number contains invalid characters");
    }
  }
  if (digits < kMinPhoneDigits) return fail("Phone number must have at least 7 digits");
  if (digits > kMaxPhoneDigits) return fail("Phone number cannot exceed 15 digits");
  return Unit{};
}

Status<CommerceError> validate_currency_code(std::string_view value) {
  // Decoded without trimming, so " USD" has four characters and fails on length, while "usd"
  // passes the length test and fails on its letters.
  const Decoded d = decode(value);
  if (d.chars.size() != kCurrencyCodeLength) {
    return fail("Currency code must be exactly 3 characters");
  }
  if (any_char(d.chars, [](UChar32 c) { return c < 'A' || c > 'Z'; })) {
    return fail("Currency code must be uppercase letters only");
  }
  return Unit{};
}

Status<CommerceError> validate_postal_code(std::string_view value) {
  const Trimmed t = trim(value);
  if (t.chars.empty()) return fail("Postal code cannot be empty");
  // Inner spaces and hyphens count towards both limits: "SW1A 1AA" has 8 characters.
  if (t.chars.size() < kMinPostalCodeLength) return fail("Postal code must be at least 3 characters");
  if (t.chars.size() > kMaxPostalCodeLength) return fail("Postal code cannot exceed 10 characters");
  if (any_char(t.chars, [](UChar32 c) { return !is_alphanumeric(c) && c != ' ' && c != '-'; })) {
    return fail("Postal code contains invalid characters");
  }
  return Unit{};
}

Status<CommerceError> validate_quantity(const Decimal& value) {
  // Compared with zero, so a negative zero is zero and fails like it.
  if (!(value > Decimal::zero())) return fail("Quantity must be greater than zero");
  return Unit{};
}

Status<CommerceError> validate_price(const Decimal& value) {
  // A negative zero compares equal to zero and so passes, the opposite of its outcome in
  // validate_quantity.
  if (value < Decimal::zero()) return fail("Price cannot be negative");
  return Unit{};
}

// The list is taken by value, so the first issue's strings can be moved into the error without
// touching a list the caller kept.
Status<CommerceError> first_invalid_input_error(FieldIssues issues) {
  if (issues.empty()) return Unit{};
  auto& [field, message] = issues.front();
  return Err(CommerceError::invalid_input(std::move(field), std::move(message)));
}

}  // namespace kestrune
