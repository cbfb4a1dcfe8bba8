// The enumeration text table: each trim and case rule against the texts it
// must take and refuse, spellings beside the texts, readers of a chosen few,
// the refusal forms, and the lists derived from a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/enum_table.hpp"

namespace kestrune {
namespace {

// Exercises the enumeration text table on a small enumeration whose texts and extra spellings are
// shared by the tests. The matching rules are tried on an untyped table, as they change from row
// to row, and the rest uses typed constexpr tables with one setting varied at a time. Reading goes
// from a text through trimming and folding to a value or a refusal; printing goes from a value
// straight to its text. Shade's order matters throughout, because a value's number is its index
// into the texts.
enum class Shade : std::uint8_t { Dark, LightGrey, Cancelled };

// One text per value, in the order Shade declares them. Moving an entry in only one of the two
// would make values print and read as each other.
constexpr std::string_view kShadeTexts[] = {"dark", "light_grey", "cancelled"};
// Further texts that are read but not printed. They are deliberately useful out of value order,
// Cancelled before LightGrey, since the list tests below tell table order from value order by it.
constexpr EnumSpelling kShadeSpellings[] = {spelling("canceled", Shade::Cancelled),
                                            spelling("lightgray", Shade::LightGrey)};

// One text under one pair of rules. An empty expected value means that the text must be refused.
struct ReadCase {
  TextFold fold;
  TextTrim trim;
  std::string_view text;
  std::optional<Shade> expected;
};

TEST(EnumTableTest, EachRuleTakesWhatItFoldsAndNothingElse) {
  // UnicodeLower turns the Kelvin sign into "k", so it reads as dark there and is refused under
  // AsciiCase. AsciiCaseOrCompact also takes a text with its underscores left out, so "LightGrey"
  // matches, but a doubled underscore does not. "LightGray" passes under AsciiCase only because
  // "lightgray" is listed as a spelling. The row ending in \xff is not valid UTF-8 and is refused.
  const ReadCase cases[] = {
      {TextFold::Exact, TextTrim::None, "dark", Shade::Dark},
      {TextFold::Exact, TextTrim::None, "Dark", std::nullopt},
      {TextFold::Exact, TextTrim::None, "canceled", Shade::Cancelled},
      {TextFold::Exact, TextTrim::None, " dark", std::nullopt},
      {TextFold::AsciiCase, TextTrim::None, "LIGHT_Grey", Shade::LightGrey},
      {TextFold::AsciiCase, TextTrim::None, "LightGray", Shade::LightGrey},
      {TextFold::AsciiCase, TextTrim::None, "dark\n", std::nullopt},
      // Only ASCII letters fold: a Kelvin sign is not a "k".
      {TextFold::AsciiCase, TextTrim::None, "dar\u212A", std::nullopt},
      {TextFold::AsciiCase, TextTrim::None, "lightgrey", std::nullopt},
      {TextFold::AsciiCase, TextTrim::UnicodeWhitespace, "\u3000 Dark\t", Shade::Dark},
      {TextFold::UnicodeLower, TextTrim::None, "DAR\u212A", Shade::Dark},
      {TextFold::UnicodeLower, TextTrim::None, "CANCELED", Shade::Cancelled},
      {TextFold::UnicodeLower, TextTrim::None, "dark ", std::nullopt},
      {TextFold::UnicodeLower, TextTrim::None, std::string_view("dark\xff", 5), std::nullopt},
      {TextFold::AsciiCaseOrCompact, TextTrim::None, "LightGrey", Shade::LightGrey},
      {TextFold::AsciiCaseOrCompact, TextTrim::None, "light_GREY", Shade::LightGrey},
      {TextFold::AsciiCaseOrCompact, TextTrim::None, "light__grey", std::nullopt},
      {TextFold::AsciiCaseOrCompact, TextTrim::None, "lightgre", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    // The rules vary at run time here, so the untyped table (a typed one is
    // checked as it compiles).
    const EnumTextTable table{.texts = kShadeTexts, .spellings = kShadeSpellings, .fold = c.fold, .trim = c.trim};
    const std::optional<std::size_t> found = enum_table_find(table, c.text);
    // The untyped find returns a position, not a Shade. The cast is valid because Shade numbers
    // its values from 0 in the order of the texts.
    const std::optional<Shade> read = found ? std::optional<Shade>(static_cast<Shade>(*found)) : std::nullopt;
    EXPECT_EQ(read, c.expected) << "text '" << c.text << "' fold " << static_cast<int>(c.fold);
  }
}

// The count a typed table is checked against, of enumerations small and
// large, with and without a fixed underlying type.
enum class One : std::uint8_t { Only };
// Runs from V0 to V70, which makes 71 values; the assertion below must change with it.
enum class Wide : std::uint16_t {
  V0, V1, V2, V3, V4, V5, V6, V7, V8, V9, V10, V11, V12, V13, V14, V15, V16, V17, V18, V19,
  V20, V21, V22, V23, V24, V25, V26, V27, V28, V29, V30, V31, V32, V33, V34, V35, V36, V37, V38, V39,
  V40, V41, V42, V43, V44, V45, V46, V47, V48, V49, V50, V51, V52, V53, V54, V55, V56, V57, V58, V59,
  V60, V61, V62, V63, V64, V65, V66, V67, V68, V69, V70
};
enum class Plain { A, B, C, D, E };
// Checked while compiling, so a wrong count stops the build and no test has to run.
static_assert(kEnumValueCount<Shade> == 3);
static_assert(kEnumValueCount<One> == 1);
static_assert(kEnumValueCount<Wide> == 71);
static_assert(kEnumValueCount<Plain> == 5);

TEST(EnumTableTest, TextsAreInDeclarationOrderAndEmptyPastTheEnd) {
  constexpr EnumTable<Shade> table{{.texts = kShadeTexts}};
  EXPECT_EQ(table.text(Shade::Dark), "dark");
  EXPECT_EQ(table.text(Shade::LightGrey), "light_grey");
  EXPECT_EQ(table.text(Shade::Cancelled), "cancelled");
  // 3 is one past Cancelled but fits the 8-bit underlying type, so the cast itself is well
  // defined. The table must answer with an empty text and not read beyond its three entries.
  EXPECT_EQ(table.text(static_cast<Shade>(3)), "");
}

// Trimming and folding serve only the match. The refusal quotes the input untouched, so the two
// leading spaces of "  Beige " follow the one that ends the prefix, making three.
TEST(EnumTableTest, RefusalsNameTheTextAsGivenOrNothing) {
  constexpr EnumTable<Shade> naming{{.texts = kShadeTexts,
                                     .fold = TextFold::UnicodeLower,
                                     .trim = TextTrim::UnicodeWhitespace,
                                     .refusal = "Unknown shade: "}};
  auto refused = naming.parse("  Beige ");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Unknown shade:   Beige ");
  EXPECT_EQ(naming.parse(" DARK ").value(), Shade::Dark);

  // With RefusalText::None the message is the fixed text alone, and the input does not appear in
  // it.
  constexpr EnumTable<Shade> fixed{
      {.texts = kShadeTexts, .refusal = "Matching variant not found", .refusal_text = RefusalText::None}};
  auto plain = fixed.parse("beige");
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error(), "Matching variant not found");

  // refusal_end is put after the quoted input, which closes the quotation mark. No fold is given
  // here and "Dark" is refused, so the default match minds case.
  constexpr EnumTable<Shade> quoted{
      {.texts = kShadeTexts, .refusal = "Invalid shade '", .refusal_end = "': no such shade"}};
  auto named = quoted.parse("Dark");
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error(), "Invalid shade 'Dark': no such shade");
}

TEST(EnumTableTest, AReaderOfAChosenFewIgnoresTheTexts) {
  // Static storage gives the array a constant address, which a constexpr table needs in order to
  // refer to it.
  static constexpr EnumSpelling chosen[] = {spelling("grey", Shade::LightGrey), spelling("dark", Shade::Dark)};
  constexpr EnumTable<Shade> table{{.texts = kShadeTexts, .spellings = chosen, .reads_texts = false}};
  EXPECT_EQ(table.find("grey"), Shade::LightGrey);
  EXPECT_EQ(table.find("light_grey"), std::nullopt);
  EXPECT_EQ(table.find("cancelled"), std::nullopt);
  // reads_texts = false affects reading only. Cancelled can still be printed, although no accepted
  // text leads to it.
  EXPECT_EQ(table.text(Shade::Cancelled), "cancelled");
  EXPECT_EQ(table.accepted_texts(), (std::vector<std::string>{"grey", "dark"}));
}

TEST(EnumTableTest, SpellingsOfAValueListItsTextFirst) {
  constexpr EnumTable<Shade> table{{.texts = kShadeTexts, .spellings = kShadeSpellings}};
  // Grouped by value: each value's own text comes first, then its spellings, so "lightgray" stands
  // before "cancelled".
  EXPECT_EQ(table.spellings_by_value(),
            (std::vector<std::string>{"dark", "light_grey", "lightgray", "cancelled", "canceled"}));
  EXPECT_EQ(table.spellings_of(Shade::Cancelled), (std::vector<std::string_view>{"cancelled", "canceled"}));
  EXPECT_EQ(table.spellings_of(Shade::Dark), (std::vector<std::string_view>{"dark"}));
  // Here all the texts come first and the spellings follow in table order, so "canceled" precedes
  // "lightgray", the reverse of the grouped list.
  EXPECT_EQ(table.accepted_texts(),
            (std::vector<std::string>{"dark", "light_grey", "cancelled", "canceled", "lightgray"}));
}

TEST(EnumTableTest, TheFirstMatchWinsAndTextsComeBeforeSpellings) {
  // A spelling that repeats a text names whatever the text names.
  static constexpr EnumSpelling clash[] = {spelling("dark", Shade::Cancelled)};
  constexpr EnumTable<Shade> table{{.texts = kShadeTexts, .spellings = clash}};
  EXPECT_EQ(table.find("dark"), Shade::Dark);
}

TEST(EnumTableTest, ALongTextIsRefusedBeforeItIsLowerCased) {
  constexpr EnumTable<Shade> table{{.texts = kShadeTexts, .fold = TextFold::UnicodeLower, .refusal = "Unknown: "}};
  // 1 << 20 is 1048576 bytes, far longer than any accepted text.
  const std::string huge(1 << 20, 'D');
  auto refused = table.parse(huge);
  ASSERT_FALSE(refused.ok());
  // The refusal must carry the whole input uncut: 9 bytes of prefix and 1048576 of text make
  // 1048585. Comparing sizes keeps a failure from printing a megabyte.
  EXPECT_EQ(refused.error().size(), std::string("Unknown: ").size() + huge.size());
}

}  // namespace
}  // namespace kestrune
