// The reader of stored instants: its fast path for the written form must
// give exactly what the shared database reader gives, and every other form
// (leap seconds, year 0, other offsets, SQLite's own form, bad texts) must go
// to that reader, failures and their messages included.
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::storage {
namespace {

// The fast reader gives what the shared reader gives: the same instant, or
// the same failure with the same message.
::testing::AssertionResult reads_as_shared(const std::string& text) {
  auto fast = parse_stored_instant(text, "order", "created_at");
  auto shared = parse_datetime_sql(text, "order", "created_at");
  if (fast.ok() != shared.ok())
    return ::testing::AssertionFailure() << text << ": fast ok " << fast.ok() << ", shared ok " << shared.ok();
  if (fast.ok() && !(fast.value() == shared.value()))
    return ::testing::AssertionFailure() << text << ": the instants differ";
  if (!fast.ok() && fast.error().render() != shared.error().render())
    return ::testing::AssertionFailure() << text << ": " << fast.error().render() << " against "
                                         << shared.error().render();
  return ::testing::AssertionSuccess();
}

TEST(StoredInstant, ReadsAsTheSharedReaderReadsThem) {
  const char* const texts[] = {
      "2025-03-01T10:00:00+00:00",           "2025-03-01T10:00:00.250+00:00",
      "2025-03-01T10:00:00.250001+00:00",    "2025-03-01T10:00:00.250000001+00:00",
      "2024-03-01T10:00:00.250123+00:00",    "2024-03-01T10:00:00.250123456+00:00",
      "2024-02-29T23:59:59.999999999+00:00", "0001-01-01T00:00:00+00:00",
      "1970-01-01T00:00:00+00:00",           "9999-12-31T23:59:59+00:00",
      "2016-12-31T23:59:60+00:00",           "2024-03-01T10:00:60+00:00",
      "0000-01-01T00:00:00+00:00",           "2025-02-29T10:00:00+00:00",
      "2025-13-01T10:00:00+00:00",           "2025-03-01T24:00:00+00:00",
      "2025-03-01T10:60:00+00:00",           "2025-03-01T10:00:00.25+00:00",
      "2025-03-01T10:00:00.+00:00",          "2025-03-01T10:00:00,250+00:00",
      "2025-03-01T10:00:00Z",                "2025-03-01 10:00:00",
      "2025-03-01t10:00:00+00:00",           "2025-03-01T10:00:00+01:00",
      "2024-03-01T12:00:00+02:00",           "2025-3-01T10:00:00+00:00",
      "+025-03-01T10:00:00+00:00",           "2025-03-01T10:00:0a+00:00",
      "",
  };
  for (const char* text : texts) EXPECT_TRUE(reads_as_shared(text));
  const Instant now = Instant::now();
  EXPECT_EQ(parse_stored_instant(now.to_rfc3339(), "p", "c").value(), now);
}

// Every character of the written form with nine fraction digits replaced by
// each byte in turn: the fast reader takes exactly the texts the shared
// reader takes, with the same instant, and refuses the rest with its message.
TEST(StoredInstant, EveryCharacterOfTheWrittenFormIsChecked) {
  const std::string base = "2024-02-29T23:59:58.123456789+00:00";
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (int c = 1; c < 256; ++c) {
      std::string text = base;
      text[at] = static_cast<char>(c);
      ASSERT_TRUE(reads_as_shared(text));
    }
  }
}

TEST(StoredInstant, RefusalsCarryTheSharedMessage) {
  const char* texts[] = {"2024-02-30T10:00:00+00:00", "2024-13-01T10:00:00+00:00", "2024-03-01T24:00:00+00:00",
                         "yesterday", "2024-03-01T10:00:00.+00:00", "2024-03-01"};
  for (const char* text : texts) {
    auto mine = parse_stored_instant(text, "product", "created_at");
    auto shared = parse_datetime_sql(text, "product", "created_at");
    ASSERT_FALSE(mine.ok()) << text;
    ASSERT_FALSE(shared.ok()) << text;
    EXPECT_EQ(mine.error().render(), shared.error().render()) << text;
  }
}

}  // namespace
}  // namespace kestrune::storage
