// Reading customer rows in place: text columns read without a copy (ASCII,
// other UTF-8, invalid bytes, NULL and wrong types).
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/connection.hpp"
#include "engine/storage/row_support.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::customers {
namespace {

// Selects one row of six literal columns, each a different case, and reads it through the view,
// copying and integer readers. No table is needed, so the database stays empty. The view readers
// must give the same values and the same error texts as the copying ones, including the byte
// position at which UTF-8 breaks.
TEST(CustomerRowReading, TextViewsCheckTypeAndUtf8LikeTheCopyingReaders) {
  storage::testing::TempDir dir;
  auto opened = storage::Connection::open(dir.file("t.db"), storage::default_open_flags());
  ASSERT_TRUE(opened.ok());
  // Column 4 has eight ASCII bytes and then C3, which needs a continuation byte but is followed by
  // 28, so the error is at index 8. Column 5 has ten ASCII bytes and ends inside a three-byte
  // sequence, so it is incomplete from index 10.
  auto s = (*opened)->prepare(
      "SELECT 'plain ascii text past eight bytes', 'Zoë Ångström-Øster', NULL, 7, "
      "CAST(X'6162636465666768C328' AS TEXT), CAST(X'61626364656667686970E282' AS TEXT)");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s->step().value());
  EXPECT_EQ(s->get_text_view(0).value(), "plain ascii text past eight bytes");
  EXPECT_EQ(s->get_text_view(1).value(), "Zoë Ångström-Øster");
  EXPECT_EQ(s->get_text(1).value(), "Zoë Ångström-Øster");
  EXPECT_FALSE(s->get_optional_text_view(2).value().has_value());
  EXPECT_EQ(s->get_optional_text_view(0).value().value(), "plain ascii text past eight bytes");
  // The plain reader treats NULL as a type error, while the optional one returned an empty value
  // for the same column.
  EXPECT_EQ(s->get_text_view(2).error().render(), "Invalid column type Null at index: 2, name: NULL");
  EXPECT_EQ(s->get_optional_text_view(3).error().render(),
            "Invalid column type Integer at index: 3, name: 7");
  EXPECT_EQ(s->get_text_view(9).error().render(), "Invalid column index: 9");
  EXPECT_EQ(s->get_text_view(4).error().render(),
            "Conversion error from type Text at index: 4, invalid utf-8 sequence of 1 bytes from index 8");
  EXPECT_EQ(s->get_optional_text(5).error().render(),
            "Conversion error from type Text at index: 5, incomplete utf-8 byte sequence from index 10");
  EXPECT_EQ(s->get_i64(3).value(), 7);
  // SQLite itself would convert this text to a number, so the type has to be checked before the
  // value is read.
  EXPECT_EQ(s->get_i64(0).error().render(),
            "Invalid column type Text at index: 0, name: 'plain ascii text past eight bytes'");
}

}  // namespace
}  // namespace kestrune::customers
