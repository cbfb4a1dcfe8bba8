// The shared column readers' choices, each against one row: the failure form
// (the access layer's conversion failure or the core error boxed in it, same
// message), which stored texts the optional readers take as absent, how an
// integer reads as a flag, the wording of a JSON column that does not decode,
// and enumeration texts refused with the parser's own reason or with
// "Matching variant not found".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

enum Col { kBadUuid, kEmpty, kNull, kBadDecimal, kTwo, kWide, kEmptyList, kBadJson, kStatus };

class ColumnReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_.file("t.db"), default_open_flags());
    ASSERT_TRUE(opened.ok());
    connection_ = std::move(opened).value();
    auto s = connection_->prepare(
        "SELECT 'nope', '', NULL, 'zz', 2, 1099511627776, '[]', '{\"a\":1', 'Active'");
    ASSERT_TRUE(s.ok());
    row_ = std::make_unique<Statement>(std::move(s).value());
    ASSERT_TRUE(row_->step().value());
  }

  // The text a caller sees after "Database error: ", and whether it came as
  // the boxed core error.
  template <typename T>
  static std::pair<std::string, bool> failure(const Result<T, SqliteAccessError>& r) {
    EXPECT_FALSE(r.ok());
    if (r.ok()) return {"", false};
    std::string text = map_sqlite_error(r.error()).message();
    constexpr std::string_view kPrefix = "Database error: ";
    if (text.rfind(kPrefix, 0) == 0) text.erase(0, kPrefix.size());
    return {text, r.error().boxed_error() != nullptr};
  }

  testing::TempDir dir_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<Statement> row_;
};

TEST_F(ColumnReaders, FormPicksMapperOrCoreAroundOneMessage) {
  const Statement& r = *row_;
  auto mapper = failure(decimal_at(r, kBadDecimal, "rec", "amount"));
  auto core = failure(decimal_at(r, kBadDecimal, "rec", "amount", Unreadable::kCore));
  EXPECT_FALSE(mapper.second);
  EXPECT_TRUE(core.second);
  EXPECT_NE(core.first.find("Invalid decimal for rec.amount: 'zz' - "), std::string::npos) << core.first;
  EXPECT_NE(mapper.first.find("Invalid decimal for rec.amount: 'zz' - "), std::string::npos) << mapper.first;
  EXPECT_NE(mapper.first, core.first);  // the conversion wrapper is the mapper form's own

  struct Case {
    const char* name;
    std::pair<std::string, bool> mapper, core;
  };
  const Case cases[] = {
      {"uuid", failure(uuid_at(r, kBadUuid, "rec", "id")),
       failure(uuid_at(r, kBadUuid, "rec", "id", Unreadable::kCore))},
      {"optional uuid", failure(optional_uuid_at(r, kBadUuid, "rec", "id")),
       failure(optional_uuid_at(r, kBadUuid, "rec", "id", Absence::kNullOrEmpty, Unreadable::kCore))},
      {"instant", failure(instant_at(r, kBadUuid, "rec", "at")),
       failure(instant_at(r, kBadUuid, "rec", "at", Unreadable::kCore))},
      {"enum", failure(enum_at(r, kStatus, "path::Status", "rec", "status",
                               [](std::string_view) { return std::optional<int>(); })),
       failure(enum_at(
           r, kStatus, "path::Status", "rec", "status", [](std::string_view) { return std::optional<int>(); },
           Unreadable::kCore))},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.mapper.second) << c.name;
    EXPECT_TRUE(c.core.second) << c.name;
    EXPECT_NE(c.mapper.first.find(c.core.first), std::string::npos) << c.name << ": " << c.mapper.first;
  }
  EXPECT_EQ(cases[3].core.first, "Invalid path::Status for rec.status: 'Active' - Matching variant not found");
}

TEST_F(ColumnReaders, AbsenceDecidesWhetherTheEmptyTextIsRead) {
  const Statement& r = *row_;
  EXPECT_FALSE(optional_decimal_at(r, kEmpty, "rec", "amount").value().has_value());
  EXPECT_FALSE(optional_decimal_at(r, kNull, "rec", "amount", Absence::kNullOnly).value().has_value());
  EXPECT_NE(failure(optional_decimal_at(r, kEmpty, "rec", "amount", Absence::kNullOnly))
                .first.find("Invalid decimal for rec.amount: '' - "),
            std::string::npos);
  EXPECT_FALSE(optional_uuid_at(r, kEmpty, "rec", "id").value().has_value());
  EXPECT_FALSE(failure(optional_uuid_at(r, kEmpty, "rec", "id", Absence::kNullOnly)).first.empty());
  EXPECT_FALSE(optional_date_at(r, kEmpty, "rec", "day").value().has_value());
  EXPECT_FALSE(failure(optional_date_at(r, kEmpty, "rec", "day", Absence::kNullOnly)).first.empty());
  EXPECT_EQ(decimal_or_zero_at(r, kNull, "rec", "cost").value(), Decimal::zero());
  EXPECT_EQ(decimal_or_zero_at(r, kEmpty, "rec", "cost").value(), Decimal::zero());
  // Lists: an absent UUID list stays absent, "[]" is an empty one; a text
  // list is empty for all three.
  EXPECT_FALSE(optional_uuid_list_at(r, kNull, "rec", "ids").value().has_value());
  EXPECT_TRUE(optional_uuid_list_at(r, kEmptyList, "rec", "ids").value()->empty());
  for (int col : {int{kNull}, int{kEmpty}, int{kEmptyList}})
    EXPECT_TRUE(string_list_at(r, col, "rec", "tags").value().empty()) << col;
}

TEST_F(ColumnReaders, FlagsByWidthAndTruth) {
  const Statement& r = *row_;
  struct Case {
    int col;
    Flag flag;
    std::optional<bool> want;  // none: the read fails
  };
  const Case cases[] = {
      {kTwo, Flag::kNonZero, true},     {kTwo, Flag::kOne, false},        {kTwo, Flag::kNonZeroI64, true},
      {kTwo, Flag::kOneI64, false},     {kWide, Flag::kNonZero, std::nullopt}, {kWide, Flag::kOne, std::nullopt},
      {kWide, Flag::kNonZeroI64, true}, {kWide, Flag::kOneI64, false},
  };
  for (const Case& c : cases) {
    auto got = flag_at(r, c.col, c.flag);
    if (!c.want) {
      EXPECT_FALSE(got.ok()) << c.col << " " << static_cast<int>(c.flag);
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.col << " " << static_cast<int>(c.flag);
    EXPECT_EQ(got.value(), *c.want) << c.col << " " << static_cast<int>(c.flag);
  }
}

TEST_F(ColumnReaders, JsonWordingAndReasonsAtTheColumn) {
  const Statement& r = *row_;
  auto excerpt = failure(decoded_at(r, kBadJson, "rec", "doc", json::parse));
  auto reason = failure(decoded_at(r, kBadJson, "rec", "doc", json::parse, JsonUnreadable::kReason));
  EXPECT_NE(excerpt.first.find("Invalid JSON for rec.doc: '{\"a\":1...' - "), std::string::npos) << excerpt.first;
  EXPECT_NE(reason.first.find("Invalid JSON for rec.doc: "), std::string::npos) << reason.first;
  EXPECT_EQ(reason.first.find("'{"), std::string::npos) << reason.first;

  // converted_at: the parser's reason alone, at the column's own index.
  auto converted = converted_at(r, kBadUuid, Uuid::parse);
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error().render(),
            SqliteAccessError::value_conversion(kBadUuid, SqlValueType::Text, Uuid::parse("nope").error())
                .render());
  EXPECT_FALSE(optional_converted_at(r, kNull, Uuid::parse, Absence::kNullOnly).value().has_value());
  EXPECT_FALSE(optional_converted_at(r, kEmpty, Uuid::parse, Absence::kNullOnly).ok());

  // An enumeration parser's own reason is kept.
  auto refused = failure(enum_at(r, kStatus, "path::Status", "rec", "status", [](std::string_view t) {
    return Result<int, std::string>(Err("Unknown status: " + std::string(t)));
  }));
  EXPECT_NE(refused.first.find("Invalid path::Status for rec.status: 'Active' - Unknown status: Active"),
            std::string::npos)
      << refused.first;
}

}  // namespace
}  // namespace kestrune::storage
