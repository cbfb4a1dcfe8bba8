// Row-parse readers: each kind's message, both failure forms, the instant
// forms, optional inputs, JSON excerpts and decoders, currency codes, column
// readers and sum_decimal_column.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/storage/columns.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

// Comes before the message of a mapper-form failure. The index is 0 whichever column the text came
// from, as the parse functions are given names but no column number; a reader that takes an index,
// such as row_get_currency_code_by_index, reports that one.
const char* const kConversion = "Database error: Conversion error from type Text at index: 0, ";

// What a user reads for a mapper-form failure.
std::string shown(const SqliteAccessError& e) { return map_sqlite_error(e).message(); }

// Both results are dereferenced unchecked, so the arguments must form a real date and time. ns is
// the fraction in nanoseconds: .5 is passed as 500000000.
Instant utc(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, std::uint32_t ns = 0) {
  return *Instant::from_civil(*Date::from_ymd(y, mo, d), h, mi, s, ns);
}

// Sends each text through both failure forms: parse_datetime_sql, whose error still has to pass
// map_sqlite_error, and parse_datetime_field, whose error is already a CommerceError. They must
// agree on the value and on the message.
TEST(RowParseTest, InstantsAreReadInTheFiveFormsAndOtherwiseRefused) {
  struct Case {
    const char* text;
    Instant expected;
  };
  // An offset is converted to UTC, so 12:00 at +02:00 gives 10:00, and a text without one is read
  // as UTC. Lowercase t and z are accepted.
  const Case cases[] = {
      {"2024-03-01T12:00:00+02:00", utc(2024, 3, 1, 10, 0, 0)},
      {"2024-03-01t12:00:00.5z", utc(2024, 3, 1, 12, 0, 0, 500000000)},
      {"2024-03-01 12:00:00UTC", utc(2024, 3, 1, 12, 0, 0)},
      {"2024-03-01 12:00:00", utc(2024, 3, 1, 12, 0, 0)},
      {"2024-03-01 12:00:00.123456", utc(2024, 3, 1, 12, 0, 0, 123456000)},
      {"2024-03-01T12:00:00", utc(2024, 3, 1, 12, 0, 0)},
      {"2024-03-01T12:00:00.250", utc(2024, 3, 1, 12, 0, 0, 250000000)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    auto mapped = parse_datetime_sql(k.text, "order", "created_at");
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(mapped.value(), k.expected);
    EXPECT_EQ(parse_datetime_field(k.text, "order", "created_at").value(), k.expected);
  }
  // A date alone, a time without seconds and a plain word are refused. The message ends in a fixed
  // phrase and not in a parser's reason.
  for (const char* bad : {"2024-03-01", "2024-03-01 12:00", "yesterday"}) {
    const std::string msg = std::string("Invalid datetime for order.created_at: '") + bad +
                            "' - expected RFC3339 or SQLite datetime";
    EXPECT_FALSE(parse_sqlite_datetime(bad));
    EXPECT_EQ(shown(parse_datetime_sql(bad, "order", "created_at").error()), kConversion + msg);
    EXPECT_EQ(parse_datetime_field(bad, "order", "created_at").error(), CommerceError::database(msg));
  }
}

TEST(RowParseTest, OptionalReadersTakeNullAndEmptyAsNoneButNotBlanks) {
  const std::optional<std::string> null, empty(""), blank(" ");
  // value() needs the reader to have succeeded, and EXPECT_FALSE needs the optional inside to be
  // empty: a missing value is a success here, not an error.
  for (const auto* v : {&null, &empty}) {
    EXPECT_FALSE(parse_optional_uuid_sql(*v, "order", "cart_id").value());
    EXPECT_FALSE(parse_optional_datetime_sql(*v, "order", "shipped_at").value());
    EXPECT_FALSE(parse_optional_datetime_field(*v, "order", "shipped_at").value());
    EXPECT_FALSE(parse_optional_decimal_sql(*v, "order", "discount").value());
    EXPECT_FALSE(parse_optional_json_column(*v, "order", "metadata").value());
    EXPECT_FALSE(parse_cart_address_json_sql(*v, "cart", "shipping_address").value());
  }
  // One space is neither null nor empty, so it reaches the parser and fails there, and a malformed
  // column does not pass for an unset one.
  EXPECT_FALSE(parse_optional_uuid_sql(blank, "order", "cart_id").ok());
  EXPECT_FALSE(parse_optional_datetime_sql(blank, "order", "shipped_at").ok());
  EXPECT_FALSE(parse_optional_decimal_sql(blank, "order", "discount").ok());
  EXPECT_FALSE(parse_optional_json_column(blank, "order", "metadata").ok());
  const std::optional<std::string> id("7D444840-9DC0-11D1-B245-5FFDCE74FAD2");
  EXPECT_EQ(parse_optional_uuid_sql(id, "order", "cart_id").value()->to_string(),
            "7d444840-9dc0-11d1-b245-5ffdce74fad2");
}

TEST(RowParseTest, UuidsInAnyAcceptedFormAndTheMessageOfABadOne) {
  const std::string canonical = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
  // Capitals, missing hyphens, braces and the urn:uuid: prefix are accepted on reading, and
  // to_string gives the one lowercase hyphenated form for them.
  for (const char* form : {"7D444840-9DC0-11D1-B245-5FFDCE74FAD2", "7d4448409dc011d1b2455ffdce74fad2",
                           "{7d444840-9dc0-11d1-b245-5ffdce74fad2}",
                           "urn:uuid:7d444840-9dc0-11d1-b245-5ffdce74fad2"}) {
    EXPECT_EQ(parse_uuid_sql(form, "order", "id").value().to_string(), canonical) << form;
  }
  // The parser's reason is pinned once as a literal and then reused in msg, so the last two checks
  // are about how each form wraps it.
  const std::string reason = Uuid::parse("abc").error();
  EXPECT_EQ(reason, "invalid length: expected length 32 for simple format, found 3");
  const std::string msg = "Invalid UUID for inventory_item.location_id: 'abc' - " + reason;
  EXPECT_EQ(shown(parse_uuid_sql("abc", "inventory_item", "location_id").error()), kConversion + msg);
  EXPECT_EQ(parse_uuid_field("abc", "inventory_item", "location_id").error().message(),
            "Database error: " + msg);
}

TEST(RowParseTest, DecimalsDatesCurrencyCodesAndIntentStatusesNameTheirKind) {
  EXPECT_EQ(parse_decimal_sql("1.50", "order", "total").value().to_string(), "1.50");
  EXPECT_EQ(parse_decimal_field("-0.25", "order", "total").value().to_string(), "-0.25");
  EXPECT_EQ(parse_date_field("2025-02-03", "invoice", "due_date").value(), *Date::from_ymd(2025, 2, 3));
  EXPECT_EQ(parse_currency_code_field("usd", "order").value().to_string(), "USD");
  EXPECT_EQ(parse_x402_intent_status_column("Settled", "x402_payment_intent", "status").value(),
            X402IntentStatus::Settled);

  struct Case {
    // The date, currency and intent status readers fill this member too, while the datetime, UUID
    // and decimal _field readers give a CommerceError. The ending _field alone does not tell which
    // error type comes back.
    SqliteAccessError failure;
    std::string message;
  };
  // For currency codes the length is checked before the letters, and it counts bytes. The accented
  // letter takes two, so with u after it there are 3 bytes and the letter check fails, while with
  // uro after it there are 5 and the length check fails.
  const Case cases[] = {
      {parse_decimal_sql("", "order", "total").error(),
       "Invalid decimal for order.total: '' - Invalid decimal: empty"},
      {parse_decimal_sql("1.2.3", "order", "total").error(),
       "Invalid decimal for order.total: '1.2.3' - Invalid decimal: two decimal points"},
      {parse_date_field("2025-02-30", "invoice", "due_date").error(),
       "Invalid date for invoice.due_date: '2025-02-30' - input is out of range"},
      {parse_date_field("2025-02", "invoice", "due_date").error(),
       "Invalid date for invoice.due_date: '2025-02' - premature end of input"},
      {parse_currency_code_field("usdx", "order").error(),
       "Invalid kestrune_primitives::money::CurrencyCode for order.currency: 'usdx' - currency code "
       "must be exactly 3 characters, got 4"},
      {parse_currency_code_field("U$D", "order").error(),
       "Invalid kestrune_primitives::money::CurrencyCode for order.currency: 'U$D' - currency code "
       "must contain only ASCII letters"},
      {parse_currency_code_field("\xC3\xA9u", "order").error(),
       "Invalid kestrune_primitives::money::CurrencyCode for order.currency: '\xC3\xA9u' - currency "
       "code must contain only ASCII letters"},
      {parse_currency_code_field("\xC3\xA9uro", "order").error(),
       "Invalid kestrune_primitives::money::CurrencyCode for order.currency: '\xC3\xA9uro' - currency "
       "code must be exactly 3 characters, got 5"},
      {parse_x402_intent_status_column("bogus", "x402_payment_intent", "status").error(),
       "Invalid kestrune_core::models::x402::X402IntentStatus for x402_payment_intent.status: "
       "'bogus' - Unknown x402 intent status: bogus"},
  };
  for (const Case& k : cases) EXPECT_EQ(shown(k.failure), kConversion + k.message);
  EXPECT_EQ(parse_decimal_field("x", "order", "total").error(),
            CommerceError::database("Invalid decimal for order.total: 'x' - " + Decimal::parse("x").error()));
}

TEST(RowParseJsonTest, BadValuesAreQuotedByTheirFirstFiftyBytesAndAlwaysDots) {
  // The opening takes 10 bytes, so the fifty-byte excerpt ends after 40 of the hundred a's. The
  // faulty part lies beyond the cut, and just the reason at the end of the message tells of it.
  const std::string long_value = "{\"note\": \"" + std::string(100, 'a') + "\", oops}";
  auto long_failure = parse_json_value_sql(long_value, "cart", "metadata");
  ASSERT_FALSE(long_failure.ok());
  const std::string long_text = shown(long_failure.error());
  const std::string long_prefix =
      kConversion + std::string("Invalid JSON for cart.metadata: '") + long_value.substr(0, 50) + "...' - ";
  EXPECT_EQ(long_text.rfind(long_prefix, 0), 0u) << long_text;
  EXPECT_EQ(long_text, long_prefix + json::parse(long_value).error().message());

  // Ten bytes, well under the limit: the text is quoted whole, trailing spaces included, and still
  // gets the dots, so dots are no sign that something was cut.
  auto short_failure = parse_json_value_sql("[1, 2,]   ", "cart", "metadata");
  EXPECT_EQ(shown(short_failure.error()),
            kConversion + std::string("Invalid JSON for cart.metadata: '[1, 2,]   ...' - ") +
                json::parse("[1, 2,]   ").error().message());
  // A complete value followed by more text is refused. Columns count from 1: the braces are 1 and
  // 2, the space 3, and x is 4.
  EXPECT_EQ(shown(parse_json_value_sql("{} x", "cart", "metadata").error()),
            kConversion + std::string("Invalid JSON for cart.metadata: '{} x...' - trailing characters at line 1 column 4"));

  // A cut inside a multi-byte character still gives a message of whole characters.
  const std::string accented = std::string(49, 'x') + "\xC3\xA9" + "!";
  // The text has 49 + 2 + 1 = 52 bytes, and a cut at 50 would keep half of the accented letter, so
  // the excerpt backs up to 49.
  const std::string msg = json_row_parse_message(accented, "cart", "metadata", "r");
  EXPECT_EQ(msg, "Invalid JSON for cart.metadata: '" + std::string(49, 'x') + "...' - r");
  EXPECT_EQ(parse_json_value_sql(" {\"a\": [1]} ", "cart", "metadata").value(), json::parse("{\"a\":[1]}").value());
}

TEST(RowParseJsonTest, ListsOfStringsAndOfUuids) {
  EXPECT_EQ(parse_string_list_json_sql("[\"a\", \"b\"]", "product", "tags").value(),
            (std::vector<std::string>{"a", "b"}));
  // One element of another type fails the whole list, and the column points at that element: the 7
  // is the seventh character.
  EXPECT_EQ(shown(parse_string_list_json_sql("[\"a\", 7]", "product", "tags").error()),
            kConversion + std::string("Invalid JSON for product.tags: '[\"a\", 7]...' - invalid type: "
                                      "integer `7`, expected a string at line 1 column 7"));
  auto ids = parse_uuid_list_json_sql("[\"7d444840-9dc0-11d1-b245-5ffdce74fad2\"]", "segment", "member_ids");
  ASSERT_TRUE(ids.ok());
  ASSERT_EQ(ids.value().size(), 1u);
  auto bad = parse_uuid_list_json_sql("[\"7d444840-9dc0-11d1-b245-5ffdce74fad2\", \"nope\"]", "segment", "member_ids");
  ASSERT_FALSE(bad.ok());
  // Looks for the UUID parser's reason somewhere in the message and leaves the text around it
  // open.
  EXPECT_NE(shown(bad.error()).find(Uuid::parse("nope").error()), std::string::npos) << shown(bad.error());
}

TEST(RowParseJsonTest, CartAddressRoundTripsAndReportsTheFirstProblem) {
  // The values are positional and follow the eleven fields from first_name to email, the order in
  // which serialize writes the keys.
  CartAddress a{"Ada", "Lovelace", std::nullopt, "1 Main St", "Flat \"2\"", "London",
                std::nullopt, "N1 1AA", "GB", std::nullopt, "ada@example.com"};
  const std::string text = a.serialize();
  // Unset fields are written as null and not left out. The whole text is compared, so the order of
  // keys counts.
  EXPECT_EQ(text,
            "{\"first_name\":\"Ada\",\"last_name\":\"Lovelace\",\"company\":null,\"line1\":\"1 Main "
            "St\",\"line2\":\"Flat \\\"2\\\"\",\"city\":\"London\",\"state\":null,\"postal_code\":\"N1 "
            "1AA\",\"country\":\"GB\",\"phone\":null,\"email\":\"ada@example.com\"}");
  EXPECT_EQ(parse_cart_address_json_sql(text, "cart", "shipping_address").value(), a);

  // Leaves out company, line2, state, phone and email, which may be missing, and adds an unknown
  // key with a nested object, which is skipped.
  const std::string minimal =
      "{\"first_name\":\"A\",\"last_name\":\"B\",\"line1\":\"L\",\"city\":\"C\",\"postal_code\":\"P\","
      "\"country\":\"GB\",\"extra\":{\"x\":1}}";
  auto parsed = parse_cart_address_json_sql(minimal, "cart", "shipping_address");
  ASSERT_TRUE(parsed.ok());
  EXPECT_FALSE(parsed.value()->company);

  struct Case {
    std::string text;
    std::string reason_part;
  };
  // The second case lacks last_name as well, yet the duplicate city is what gets reported. An
  // array has to hold all eleven values, so ten are refused by their number.
  const Case cases[] = {
      {"{\"first_name\":\"A\"}", "missing field `last_name`"},
      {"{\"first_name\":\"A\",\"city\":\"x\",\"city\":\"y\"}", "duplicate field `city`"},
      {"[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\"]",
       "invalid length 10, expected struct CartAddress with 11 elements"},
      {"5", "invalid type: integer `5`, expected struct CartAddress"},
  };
  for (const Case& k : cases) {
    auto r = parse_cart_address_json_sql(k.text, "cart", "billing_address");
    ASSERT_FALSE(r.ok()) << k.text;
    const std::string m = shown(r.error());
    EXPECT_EQ(m.rfind(kConversion + std::string("Invalid JSON for cart.billing_address: '"), 0), 0u) << m;
    EXPECT_NE(m.find(k.reason_part), std::string::npos) << m;
  }
  // The array form goes by position: GB is the ninth element and lands in country.
  const std::string eleven = "[\"A\",\"B\",null,\"L\",null,\"C\",null,\"P\",\"GB\",null,null]";
  EXPECT_EQ(parse_cart_address_json_sql(eleven, "cart", "billing_address").value()->country, "GB");
}

// gtest builds a new fixture object per test, so tests share no database. Members are destroyed in
// reverse order: conn_ must stay declared after dir_, so that the connection is gone before the
// directory object is.
class RowReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connection::open(dir_.file("r.db"), default_open_flags());
    ASSERT_TRUE(c.ok());
    conn_ = std::move(c).value();
  }
  // Returns the statement already standing on its first row, so the SQL must yield one. The checks
  // are EXPECT because ASSERT cannot be used in a function that returns a value.
  Statement row(const std::string& sql) {
    auto s = conn_->prepare(sql);
    EXPECT_TRUE(s.ok());
    EXPECT_TRUE(s->step().value());
    return std::move(s).value();
  }
  TempDir dir_;
  std::unique_ptr<Connection> conn_;
};

TEST_F(RowReaderTest, ColumnReadersCheckTypesAndRanges) {
  // 2147483648 is one more than the largest 32-bit integer. SQLite names a column without an alias
  // after its expression, which is why the errors below give names such as 'x' or NULL.
  Statement r = row("SELECT 2147483648, NULL, 7, 1.5, 'x', 'eur' AS Currency, X'00'");
  EXPECT_EQ(row_get_optional_i32_by_index(r, 0).error().render(), "Integer 2147483648 out of range at index 0");
  EXPECT_FALSE(row_get_optional_i32_by_index(r, 1).value());
  EXPECT_EQ(row_get_optional_i32_by_index(r, 2).value(), 7);
  EXPECT_EQ(row_get_optional_i32_by_index(r, 4).error().render(), "Invalid column type Text at index: 4, name: 'x'");
  // An integer is widened to double, but NULL is an error here, unlike in the optional reader
  // above.
  EXPECT_EQ(row_get_f64_by_index(r, 2).value(), 7.0);
  EXPECT_EQ(row_get_f64_by_index(r, 3).value(), 1.5);
  EXPECT_EQ(row_get_f64_by_index(r, 1).error().render(), "Invalid column type Null at index: 1, name: NULL");
  EXPECT_EQ(row_get_f64_by_index(r, 9).error().render(), "Invalid column index: 9");
  // The column is found by name without regard to case, as the query calls it Currency, and eur
  // comes back as EUR.
  EXPECT_EQ(read_currency_column(r).value().to_string(), "EUR");
  EXPECT_EQ(row_get_currency_code_by_index(r, 4).error().render(),
            "Conversion error from type Text at index: 4, currency code must be exactly 3 characters, got 1");
  EXPECT_EQ(row_get_currency_code_by_index(r, 1).error().render(), "Invalid column type Null at index: 1, name: NULL");
  EXPECT_EQ(r.get_text(6).error().render(), "Invalid column type Blob at index: 6, name: X'00'");
  Statement no_currency = row("SELECT 1 AS amount");
  EXPECT_EQ(read_currency_column(no_currency).error().render(), "Invalid column name: currency");
  // The cast relabels the bytes as text without checking them. C3 opens a two-byte sequence and 28
  // cannot continue it, so one byte at index 0 is reported.
  Statement bad_utf8 = row("SELECT CAST(X'C328' AS TEXT)");
  EXPECT_EQ(bad_utf8.get_text(0).error().render(),
            "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 0");
}

TEST_F(RowReaderTest, SumDecimalColumnAddsTextsExactlyAndRefusesOtherTypes) {
  // v has no declared type, so SQLite keeps the 4 inserted below as an integer. A TEXT column
  // would turn it into text, and the refusal of other types could not be shown.
  ASSERT_TRUE(conn_->execute_batch("CREATE TABLE lines (k TEXT, v)").ok());
  auto sum = [&](const char* where, std::initializer_list<std::string_view> params) {
    std::vector<std::string_view> p(params);
    return sum_decimal_column(*conn_, std::string("SELECT v FROM lines") + where, p, "order", "total");
  };
  EXPECT_EQ(sum("", {}).value().to_string(), "0");
  // NULL and empty text add nothing: these two rows sum to 0 and later leave 1.5 + 2.25 = 3.75
  // unchanged.
  ASSERT_TRUE(conn_->execute_batch("INSERT INTO lines VALUES ('a', NULL), ('a', '')").ok());
  EXPECT_EQ(sum(" WHERE k = ?", {"a"}).value().to_string(), "0");
  ASSERT_TRUE(conn_->execute_batch("INSERT INTO lines VALUES ('b', '1.5'), ('b', '2.25'), ('c', 'abc'), ('d', 4)").ok());
  EXPECT_EQ(sum(" WHERE k = ? OR k = ?", {"a", "b"}).value().to_string(), "3.75");
  EXPECT_EQ(sum(" WHERE k = ?", {"c"}).error(), parse_decimal_field("abc", "order", "total").error());
  EXPECT_EQ(sum(" WHERE k = ?", {"d"}).error(),
            CommerceError::database("Invalid column type Integer at index: 0, name: v"));
  // Too few parameters are an error. SQLite itself reads an unbound ? as NULL, which would match
  // no row and pass for a sum of 0.
  EXPECT_EQ(sum(" WHERE k = ?", {}).error(),
            CommerceError::database("Wrong number of parameters passed to query. Got 0, needed 1"));
}

}  // namespace
}  // namespace kestrune::storage
