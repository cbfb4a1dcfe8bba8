// The catalog's reader of stored instants: its fast path for the form the
// catalog writes must give exactly what the shared database reader gives,
// and every other form must go to that reader, failures included.
#include <gtest/gtest.h>

#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::catalog {
namespace {

TEST(StoredInstant, AgreesWithTheSharedReader) {
  const char* texts[] = {
      "2024-03-01T10:00:00+00:00",
      "2024-03-01T10:00:00.250+00:00",
      "2024-03-01T10:00:00.250123+00:00",
      "2024-03-01T10:00:00.250123456+00:00",
      "2024-02-29T23:59:59.999999999+00:00",
      "2024-03-01T10:00:60+00:00",  // a leap second
      "1970-01-01T00:00:00+00:00",
      "2024-03-01 10:00:00",         // SQLite's own form
      "2024-03-01T10:00:00Z",
      "2024-03-01T12:00:00+02:00",
      "2024-03-01T10:00:00.25+00:00",  // two digits: not the written form, still valid RFC 3339
  };
  for (const char* text : texts) {
    auto mine = parse_stored_instant(text, "product", "created_at");
    auto shared = storage::parse_datetime_sql(text, "product", "created_at");
    ASSERT_EQ(mine.ok(), shared.ok()) << text;
    if (mine.ok()) EXPECT_EQ(mine.value(), shared.value()) << text;
  }
  const Instant now = Instant::now();
  EXPECT_EQ(parse_stored_instant(now.to_rfc3339(), "p", "c").value(), now);
}

TEST(StoredInstant, RefusalsCarryTheSharedMessage) {
  const char* texts[] = {"2024-02-30T10:00:00+00:00", "2024-13-01T10:00:00+00:00", "2024-03-01T24:00:00+00:00",
                         "yesterday", "2024-03-01T10:00:00.+00:00", "2024-03-01"};
  for (const char* text : texts) {
    auto mine = parse_stored_instant(text, "product", "created_at");
    auto shared = storage::parse_datetime_sql(text, "product", "created_at");
    ASSERT_FALSE(mine.ok()) << text;
    ASSERT_FALSE(shared.ok()) << text;
    EXPECT_EQ(mine.error().render(), shared.error().render()) << text;
  }
}

}  // namespace
}  // namespace kestrune::catalog
