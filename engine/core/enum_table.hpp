// The one form in which an enumeration's texts are declared: the text of each
// value in declaration order, the other spellings a reader accepts, how a
// reader folds case and trims before it compares, and the text of its
// refusal. An area declares each enumeration's texts once, in its model, and
// its `*_text` and `parse_*` functions are the table's lookups. Readers of one
// enumeration that differ (a strict one for arguments, a lenient one for
// stored rows) are two tables over the same texts, never two hand-written
// loops.
//
// The lookups are compiled once, in enum_table.cpp; this header only holds
// the constexpr table type and one-line typed forwarders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/enum_count.hpp"
#include "engine/core/result.hpp"

namespace kestrune {

// The reason every reader of a stored or given enumeration text gives for a
// text that names no value.
inline constexpr std::string_view kMatchingVariantNotFound = "Matching variant not found";

// How a reader prepares the text it is given before comparing it.
enum class TextFold : std::uint8_t {
  Exact,         // byte for byte
  AsciiCase,     // "A".."Z" compare as "a".."z"; no other character is folded
  UnicodeLower,  // the text is lower-cased in full (one character may become
                 // several) and then compared byte for byte with the table
  AsciiCaseOrCompact,  // as AsciiCase, and also against the table's text with
                       // its underscores left out ("percentageoff")
};

// What a reader strips from both ends of the text before folding it.
enum class TextTrim : std::uint8_t {
  None,
  UnicodeWhitespace,  // White_Space characters, as trim_unicode_whitespace
};

// What a refusal names after the table's refusal text.
enum class RefusalText : std::uint8_t {
  AsGiven,  // the text exactly as the caller gave it
  None,     // nothing: the refusal text is the whole message
};

// One more spelling a reader accepts, and the index of the value it names.
struct EnumSpelling {
  std::string_view text;
  std::uint8_t value;
};

template <typename E>
constexpr EnumSpelling spelling(std::string_view text, E value) {
  return EnumSpelling{text, static_cast<std::uint8_t>(value)};
}

// The texts and reading rules of one enumeration. `texts[i]` is the text of
// the value with index i; a reader compares against `texts` (unless
// `reads_texts` is false: a reader of a chosen few) and then `spellings`, in
// order, and the first match wins.
struct EnumTextTable {
  std::span<const std::string_view> texts;
  std::span<const EnumSpelling> spellings = {};
  TextFold fold = TextFold::Exact;
  TextTrim trim = TextTrim::None;
  std::string_view refusal = {};
  RefusalText refusal_text = RefusalText::AsGiven;
  std::string_view refusal_end = {};  // written after the text the refusal names
  bool reads_texts = true;
};

// The text of the value with `index`; empty past the end of the table.
std::string_view enum_table_text(const EnumTextTable& table, std::size_t index);
// The index of the value `text` names under the table's rules, or none.
std::optional<std::size_t> enum_table_find(const EnumTextTable& table, std::string_view text);
// The table's refusal of `text`: its refusal text, then the text as given
// (unless the table names none), then its refusal end.
std::string enum_table_refusal(const EnumTextTable& table, std::string_view text);
// Every text the table reads as the value with `index`: its text first (when
// the table reads its texts), then its other spellings in table order.
std::vector<std::string_view> enum_table_spellings_of(const EnumTextTable& table, std::size_t index);
// Every text the table reads, grouped by value in value order, each value's
// text first (the texts a filter on a stored column has to match).
std::vector<std::string> enum_table_spellings_by_value(const EnumTextTable& table);
// Every text the table reads, in the order it tries them (the texts a
// refusal may list as the accepted ones).
std::vector<std::string> enum_table_accepted_texts(const EnumTextTable& table);

// The typed face of a table: `E` is the enumeration whose values the table's
// indexes name. The table is checked while it compiles: it names every value
// of `E` once, with a text of its own that no other value has, and each
// other spelling names one of them. A value left without a text would read
// as "" and "" would read back as it.
template <typename E>
struct EnumTable {
  EnumTextTable table;

  consteval EnumTable(EnumTextTable texts) : table(texts) {
    // A reader of a chosen few may hold its spellings alone.
    const bool spellings_only = table.texts.empty() && !table.reads_texts;
    std::size_t values = table.texts.size();
    if constexpr (std::is_enum_v<E>) {
      values = kEnumValueCount<E>;
      if (!spellings_only && table.texts.size() != values) {
        throw "the table does not name every value of its enumeration";
      }
    }
    for (std::size_t i = 0; i < table.texts.size(); ++i) {
      if (table.texts[i].empty()) throw "a value of the table has no text";
      // A table that only writes (a display symbol) may give two values one text.
      for (std::size_t j = 0; j < i && table.reads_texts; ++j) {
        if (table.texts[i] == table.texts[j]) throw "two values of the table have one text";
      }
    }
    for (const EnumSpelling& s : table.spellings) {
      if (s.value >= values) throw "a spelling names no value of the table";
    }
  }

  std::string_view text(E value) const { return enum_table_text(table, static_cast<std::size_t>(value)); }
  std::optional<E> find(std::string_view text) const {
    const std::optional<std::size_t> i = enum_table_find(table, text);
    if (!i) return std::nullopt;
    return static_cast<E>(*i);
  }
  Result<E, std::string> parse(std::string_view text) const {
    const std::optional<std::size_t> i = enum_table_find(table, text);
    if (!i) return Err(enum_table_refusal(table, text));
    return static_cast<E>(*i);
  }
  std::vector<std::string_view> spellings_of(E value) const {
    return enum_table_spellings_of(table, static_cast<std::size_t>(value));
  }
  std::vector<std::string> spellings_by_value() const { return enum_table_spellings_by_value(table); }
  std::vector<std::string> accepted_texts() const { return enum_table_accepted_texts(table); }
};

}  // namespace kestrune
