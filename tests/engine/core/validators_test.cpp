// Shared validators: each check in its place in the order, with the exact
// texts, the trimming and Unicode rules, and the limits at their edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/validators.hpp"

namespace kestrune {
namespace {

// Expected outcome: empty means success, else the ValidationError text.
struct Case {
  // Handed to the check unchanged, so leading or trailing blanks in a row are part of what is
  // tested.
  std::string input;
  // Holds just the part after "Validation error: ", which expect_cases puts in front before
  // comparing.
  std::string failure;
};

// Runs one table against one validator through a plain function pointer, so every validator listed
// this way must share the signature string_view in, Status out.
void expect_cases(const char* validator, Status<CommerceError> (*check)(std::string_view),
                  const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // All tables share the assertions below, so the trace is what tells which validator and which
    // input a failure belongs to.
    SCOPED_TRACE(std::string(validator) + "(\"" + c.input + "\")");
    const auto result = check(c.input);
    if (c.failure.empty()) {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a success.
      EXPECT_TRUE(result.ok()) << result.error().message();
    } else {
      // A failed ASSERT returns from expect_cases alone: the remaining rows of that table are
      // skipped, but the calling test carries on with the statements after the call.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().kind(), CommerceError::Kind::ValidationError);
      EXPECT_EQ(result.error().message(), "Validation error: " + c.failure);
    }
  }
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(ValidatorsTest, EmailChecksInOrder) {
  // The longest local part and, below it, the longest domain label that are accepted. Rows that
  // append one more character to them step just over the limit.
  const std::string local64 = repeat('a', 64);
  const std::string label63 = repeat('b', 63);
  expect_cases(
      "validate_email", validate_email,
      {
          {"user@example.com", ""},
          {"  user@example.com \t", ""},  // trimmed before checking
          {"\u3000user@example.com\u00a0", ""},  // Unicode white space is trimmed too
          {"first.last+tag@sub.example.co.uk", ""},
          {"!#$%&'*+-/=?^_`{|}~@example.com", ""},
          {"user@xn--bcher-kva.example", ""},  // punycode label
          {local64 + "@example.com", ""},
          {"u@" + label63 + ".com", ""},
          // 1-3: empty and length
          {"", "Email cannot be empty"},
          {" \n\u2028 ", "Email cannot be empty"},
          {repeat('a', 64) + "@" + repeat('b', 63) + "." + repeat('c', 63) + "." +
               repeat('d', 61),
           ""},  // exactly 254
          {repeat('a', 64) + "@" + repeat('b', 63) + "." + repeat('c', 63) + "." +
               repeat('d', 62),
           "Email cannot exceed 254 characters"},
          {repeat('x', 300), "Email cannot exceed 254 characters"},  // before any other check
          // 4-6: white space, control characters, non-ASCII (in this order)
          {"us er@example.com", "Email cannot contain whitespace"},
          {"user@exa\u00a0mple.com", "Email cannot contain whitespace"},
          {"us\u0085er@example.com", "Email cannot contain whitespace"},  // NEL is both
          {std::string("us\x01", 3) + "er\xc3\xa9@example.com", "Email cannot contain control characters"},
          {"us\u0090er@example.com", "Email cannot contain control characters"},
          {"j\u00e9r\u00f4me@example.com", "Email must use ASCII or punycode characters"},
          {"user@b\u00fccher.de", "Email must use ASCII or punycode characters"},
          {"user@exa\xffmple.com", "Email must use ASCII or punycode characters"},  // bad UTF-8
          // 7-10: the @ sign
          {"user.example.com", "Email must contain exactly one @ symbol"},
          {"a@b@example.com", "Email must contain exactly one @ symbol"},
          {"@b@example.com", "Email must contain exactly one @ symbol"},
          {"@example.com", "Email local part (before @) cannot be empty"},
          {"user@", "Email domain (after @) cannot be empty"},
          {"@", "Email local part (before @) cannot be empty"},
          // 11-14: local part
          {local64 + "a@example.com", "Email local part cannot exceed 64 characters"},
          {".user@example.com", "Email local part cannot start or end with a dot"},
          {"user.@example.com", "Email local part cannot start or end with a dot"},
          {"us..er@example.com", "Email local part cannot contain consecutive dots"},
          {"us\"er@example.com", "Email local part contains unsupported characters"},
          {"us(er)@example", "Email local part contains unsupported characters"},
          // 15-18: domain
          {"user@localhost", "Email domain must contain at least one dot"},
          {"user@.example.com", "Email domain cannot start or end with a dot"},
          {"user@example.com.", "Email domain cannot start or end with a dot"},
          {"user@example..com", "Email domain cannot contain consecutive dots"},
          {"u@" + label63 + "b.com", "Email domain labels cannot exceed 63 characters"},
          {"user@-example.com", "Email domain labels cannot start or end with a hyphen"},
          {"user@example.com-", "Email domain labels cannot start or end with a hyphen"},
          {"user@ex_ample.com", "Email domain contains unsupported characters"},
          {"user@example.c+m", "Email domain contains unsupported characters"},
      });
}

TEST(ValidatorsTest, Sku) {
  // Only the ends are trimmed, so the blank inside "AB C" is refused as a character. Letters and
  // numbers of any script pass, and a byte that is not valid UTF-8 gets the same message as a
  // forbidden character. A text made only of white space is empty after trimming and is reported
  // as empty.
  expect_cases("validate_sku", validate_sku,
               {
                   {"ABC-123_x", ""},
                   {"  ABC  ", ""},
                   {"\u00e9t\u00e9-\u00c5", ""},          // accented letters
                   {"\u0663\u0664\u0665", ""},            // Arabic-Indic digits (Nd)
                   {"\u2167\u00bd", ""},                  // Roman numeral (Nl), one half (No)
                   {"\u65e5\u672c", ""},                  // CJK letters
                   {repeat('S', 100), ""},
                   {"", "SKU cannot be empty"},
                   {"\t \r\n", "SKU cannot be empty"},
                   {repeat('S', 101), "SKU cannot exceed 100 characters"},
                   {repeat('*', 101), "SKU cannot exceed 100 characters"},  // length first
                   {"AB C", "SKU can only contain alphanumeric characters, hyphens, and underscores"},
                   {"AB.C", "SKU can only contain alphanumeric characters, hyphens, and underscores"},
                   {"AB\xff", "SKU can only contain alphanumeric characters, hyphens, and underscores"},
               });
  // Length counts characters, not bytes: 100 two-byte letters pass.
  std::string wide;
  // Ends at 100 characters in 200 bytes, so a limit on bytes would refuse it. The last check adds
  // one letter to reach 101 characters and must fail.
  for (int i = 0; i < 100; ++i) wide += "\u00e9";
  EXPECT_TRUE(validate_sku(wide).ok());
  EXPECT_FALSE(validate_sku(wide + "\u00e9").ok());
}

TEST(ValidatorsTest, Phone) {
  // The limits of 7 and 15 apply to digits and not to the length of the text: "+1 (555) 123-4567"
  // has 1 + 3 + 3 + 4 = 11, while "12-34-56" has eight characters but only six digits. A space may
  // separate digits but a tab may not. Arabic-Indic digits, which validate_sku accepts, are
  // refused here as characters.
  expect_cases("validate_phone", validate_phone,
               {
                   {"+1 (555) 123-4567", ""},  // 11 digits with every separator
                   {"1234567", ""},
                   {"123456789012345", ""},
                   {" 5551234 ", ""},
                   {"", "Phone number cannot be empty"},
                   {"   ", "Phone number cannot be empty"},
                   {"555.123.4567", "Phone number contains invalid characters"},
                   {"555\t1234567", "Phone number contains invalid characters"},
                   {"\u0665\u0665\u0665\u0661\u0662\u0663\u0664", "Phone number contains invalid characters"},
                   {"12-34-56", "Phone number must have at least 7 digits"},
                   {"(+)", "Phone number must have at least 7 digits"},
                   {"1234567890123456", "Phone number cannot exceed 15 digits"},
               });
}

TEST(ValidatorsTest, CurrencyCode) {
  expect_cases("validate_currency_code", validate_currency_code,
               {
                   {"USD", ""},
                   {"usd", "Currency code must be uppercase letters only"},
                   {"US1", "Currency code must be uppercase letters only"},
                   {"\u00c9UR", "Currency code must be uppercase letters only"},  // 3 characters
                   {"USDC", "Currency code must be exactly 3 characters"},
                   {"US", "Currency code must be exactly 3 characters"},
                   {" USD", "Currency code must be exactly 3 characters"},  // not trimmed
                   {"", "Currency code must be exactly 3 characters"},
               });
}

TEST(ValidatorsTest, PostalCode) {
  // The limits of 3 and 10 characters apply after trimming: " 12 " has four characters but counts
  // as two, and " 123 " passes. Three accented letters pass as three characters although they take
  // six bytes. Inside the code a space is accepted, but a tab or an underscore is not.
  expect_cases("validate_postal_code", validate_postal_code,
               {
                   {"SW1A 1AA", ""},
                   {"12345-6789", ""},
                   {" 123 ", ""},
                   {"\u00e9\u00e9\u00e9", ""},
                   {"", "Postal code cannot be empty"},
                   {"12", "Postal code must be at least 3 characters"},
                   {" 12 ", "Postal code must be at least 3 characters"},
                   {"12345678901", "Postal code cannot exceed 10 characters"},
                   {"___________", "Postal code cannot exceed 10 characters"},  // length first
                   {"123_45", "Postal code contains invalid characters"},
                   {"123\t45", "Postal code contains invalid characters"},
               });
}

TEST(ValidatorsTest, TextLength) {
  struct TextCase {
    std::string value;
    // Compared with the number of characters left after trimming, so "  Ada  " fits a limit of 3
    // although it is seven characters long. With a limit of 0 a single character is already too
    // long.
    std::size_t max;
    // Only the end of the message; the loop puts the kind and the field name in front of it.
    std::string failure;
  };
  const std::vector<TextCase> cases = {
      {"Ada", 3, ""},
      {"  Ada  ", 3, ""},
      {"\u00c5s\u00e1", 3, ""},  // three characters, six bytes
      {"Adam", 3, "cannot exceed 3 characters"},
      {"", 10, "cannot be empty"},
      {" \u2003 ", 10, "cannot be empty"},
      {"x", 0, "cannot exceed 0 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The field name is passed in by the caller and comes back in the message, so one check can
    // serve many fields.
    const auto r = validate_text_length("customer.first_name", c.value, c.max);
    if (c.failure.empty()) {
      EXPECT_TRUE(r.ok());
    } else {
      ASSERT_FALSE(r.ok());
      // Unlike the validators above, this check reports InvalidInput, so callers that branch on
      // the kind must expect both.
      EXPECT_EQ(r.error().kind(), CommerceError::Kind::InvalidInput);
      EXPECT_EQ(r.error().message(), "Invalid input: customer.first_name - " + c.failure);
    }
  }
}

// Takes value() without testing ok(), so it is meant for literals that are known to parse.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

TEST(ValidatorsTest, QuantityAndPrice) {
  EXPECT_TRUE(validate_quantity(dec("0.001")).ok());
  EXPECT_TRUE(validate_quantity(dec("5")).ok());
  // Every spelling of zero has to be refused, whatever its scale or sign, as well as a negative
  // amount as small as -0.0001.
  for (const char* bad : {"0", "0.00", "-0", "-1", "-0.0001"}) {
    SCOPED_TRACE(bad);
    const auto r = validate_quantity(dec(bad));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Validation error: Quantity must be greater than zero");
  }
  // The same zeros that validate_quantity refuses are valid prices: a quantity must be above zero,
  // a price only not below it.
  for (const char* good : {"0", "0.00", "-0", "19.99"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(validate_price(dec(good)).ok());
  }
  // A negative zero compares equal to zero.
  const auto negative_zero = Decimal::from_parts(0, 2, true).value();
  // Made with from_parts so that the case does not depend on what parse does with "-0". Both
  // checks must compare the value: a test of the sign alone would wrongly refuse this as a price.
  EXPECT_FALSE(validate_quantity(negative_zero).ok());
  EXPECT_TRUE(validate_price(negative_zero).ok());
  // One cent below zero is the nearest refused price at two decimals, next to the zeros accepted
  // above.
  const auto r = validate_price(dec("-0.01"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Validation error: Price cannot be negative");
}

TEST(ValidatorsTest, FirstInvalidInputErrorReportsOnlyTheFirstIssue) {
  // An empty list of issues is a success, so a caller can pass on whatever it collected without
  // checking for emptiness first.
  EXPECT_TRUE(first_invalid_input_error({}).ok());
  // The issues are taken in the order given. The currency issue leaves no trace in the result, so
  // callers should put the most important one first.
  const auto r = first_invalid_input_error(
      {{"payment.amount", "must be positive"}, {"payment.currency", "is required"}});
  ASSERT_FALSE(r.ok());
  // Equality with an error built by the factory and the exact text are both pinned, so neither the
  // stored error nor its wording can change alone.
  EXPECT_EQ(r.error(), CommerceError::invalid_input("payment.amount", "must be positive"));
  EXPECT_EQ(r.error().message(), "Invalid input: payment.amount - must be positive");
}

}  // namespace
}  // namespace kestrune
