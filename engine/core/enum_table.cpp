// The lookups of an enumeration's text table: the text of a value, the value
// a text names under the table's trim and case rules, and the refusal.
#include "engine/core/enum_table.hpp"

#include "engine/core/enum_texts.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune {

namespace {

// Lower-casing never lowers the number of characters and a character takes
// at most 4 bytes, so a text longer than this many bytes per character of
// the longest spelling cannot match it; such a text is refused before ICU
// reads it.
constexpr std::size_t kMaxBytesPerCharacter = 4;

std::size_t longest_spelling(const EnumTextTable& table) {
  std::size_t longest = 0;
  if (table.reads_texts) {
    for (std::string_view t : table.texts) longest = t.size() > longest ? t.size() : longest;
  }
  for (const EnumSpelling& s : table.spellings) longest = s.text.size() > longest ? s.text.size() : longest;
  return longest;
}

// `spelled` without its underscores equals `text`, ASCII case ignored.
bool matches_compact(std::string_view spelled, std::string_view text) {
  std::size_t j = 0;
  for (char c : spelled) {
    if (c == '_') continue;
    if (j >= text.size()) return false;
    char t = text[j++];
    if (t >= 'A' && t <= 'Z') t = static_cast<char>(t - 'A' + 'a');
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (t != c) return false;
  }
  return j == text.size();
}

bool matches(TextFold fold, std::string_view prepared, std::string_view spelled) {
  switch (fold) {
    case TextFold::AsciiCase:
      return str_eq_ignore_ascii_case(prepared, spelled);
    case TextFold::AsciiCaseOrCompact:
      return str_eq_ignore_ascii_case(prepared, spelled) || matches_compact(spelled, prepared);
    case TextFold::Exact:
    case TextFold::UnicodeLower:
      break;
  }
  return prepared == spelled;
}

}  // namespace

std::string_view enum_table_text(const EnumTextTable& table, std::size_t index) {
  return index < table.texts.size() ? table.texts[index] : std::string_view();
}

std::optional<std::size_t> enum_table_find(const EnumTextTable& table, std::string_view text) {
  std::string_view prepared = table.trim == TextTrim::UnicodeWhitespace ? trim_unicode_whitespace(text) : text;
  std::string lowered;
  if (table.fold == TextFold::UnicodeLower) {
    if (prepared.size() > kMaxBytesPerCharacter * longest_spelling(table)) return std::nullopt;
    lowered = to_lower_full(prepared);
    prepared = lowered;
  }
  if (table.reads_texts) {
    for (std::size_t i = 0; i < table.texts.size(); ++i) {
      if (matches(table.fold, prepared, table.texts[i])) return i;
    }
  }
  for (const EnumSpelling& s : table.spellings) {
    if (matches(table.fold, prepared, s.text)) return s.value;
  }
  return std::nullopt;
}

std::string enum_table_refusal(const EnumTextTable& table, std::string_view text) {
  std::string message(table.refusal);
  if (table.refusal_text == RefusalText::AsGiven) message.append(text);
  message.append(table.refusal_end);
  return message;
}

std::vector<std::string_view> enum_table_spellings_of(const EnumTextTable& table, std::size_t index) {
  std::vector<std::string_view> out;
  if (table.reads_texts && index < table.texts.size()) out.push_back(table.texts[index]);
  for (const EnumSpelling& s : table.spellings) {
    if (s.value == index) out.push_back(s.text);
  }
  return out;
}

std::vector<std::string> enum_table_spellings_by_value(const EnumTextTable& table) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < table.texts.size(); ++i) {
    for (std::string_view text : enum_table_spellings_of(table, i)) out.emplace_back(text);
  }
  return out;
}

std::vector<std::string> enum_table_accepted_texts(const EnumTextTable& table) {
  std::vector<std::string> out;
  if (table.reads_texts) {
    for (std::string_view t : table.texts) out.emplace_back(t);
  }
  for (const EnumSpelling& s : table.spellings) out.emplace_back(s.text);
  return out;
}

}  // namespace kestrune
