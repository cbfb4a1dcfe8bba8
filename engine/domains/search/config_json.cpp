// The JSON texts of the search configuration list columns.
#include <array>
#include <cmath>

#include "engine/core/enum_table.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/json_write.hpp"
#include "engine/domains/search/model.hpp"

namespace kestrune::search {

namespace {

using json::Decoder;
using json::Field;
using json::JsonError;
using json::Presence;
using json::Value;

// Turns four lists of search configuration records into compact JSON text and back. Each writer
// hands array_of a lambda that appends one record's members, and each reader hands read_array a
// lambda that decodes one object into a fresh record. A writer and its reader share no schema, so
// the member names spelled in both must stay the same. Enum members travel as text: the position
// of a text in its array here is the numeric value of the enumerator, which both decoding and the
// parse functions rely on. Reordering an array therefore changes what existing text means.
constexpr std::array<std::string_view, 4> kTokenizers = {"standard", "ngram", "edge", "keyword"};
constexpr std::array<std::string_view, 3> kFacetTypes = {"value", "range", "hierarchical"};
constexpr EnumTable<TokenizerKind> kTokenizersTable{{.texts = kTokenizers}};
constexpr EnumTable<FacetType> kFacetTypesTable{{.texts = kFacetTypes}};

// Appends a member name and its colon, with a comma before it unless it is the first: key(out,
// "weight") adds ,"weight": to the text. Each record's first member must pass true, or the object
// would open with a stray comma.
void key(std::string& out, std::string_view name, bool first = false) {
  if (!first) out += ',';
  json::write_json_string(out, name);
  out += ':';
}

// JSON has no form for NaN or infinity, so such a value becomes null. The text stays well formed,
// but the original value can't be recovered from it.
void number(std::string& out, double d) {
  if (std::isfinite(d))
    json::append_f64(out, d);
  else
    out += "null";
}

// The braces and the commas between records are added here, so a write callback appends only the
// members. Two records give [{...},{...}] and an empty vector gives [].
template <typename T, typename Write>
std::string array_of(const std::vector<T>& items, Write write) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += '{';
    write(out, items[i]);
    out += '}';
  }
  out += ']';
  return out;
}

// Decodes a JSON array by running element once per item. The result is all or nothing: the first
// item that fails ends the decoding, and the records gathered before it are dropped with the local
// vector.
template <typename T, typename Element>
Result<std::vector<T>, std::string> read_array(std::string_view text, Element element) {
  std::vector<T> out;
  auto status = json::decode_text(text, [&](const Decoder& dec, const Value& v) -> Status<JsonError> {
    return dec.sequence(v, [&](const Value& item) -> Status<JsonError> {
      // A new record for each item keeps a value from one object out of the next when an optional
      // member is absent.
      T record;
      KR_TRY(element(dec, item, record));
      out.push_back(std::move(record));
      return Unit{};
    });
  });
  // Callers get the decode error as plain message text, not as a JsonError.
  if (!status.ok()) return Err(status.error().message());
  return out;
}

}  // namespace

std::string_view tokenizer_kind_text(TokenizerKind kind) { return kTokenizersTable.text(kind); }
std::string_view facet_type_text(FacetType type) { return kFacetTypesTable.text(type); }

// Matches the whole text exactly, including letter case: "ngram" is found at index 1 and becomes
// the enumerator with value 1, while "Ngram" or an empty text gives nullopt.
std::optional<TokenizerKind> parse_tokenizer_kind(std::string_view text) {
  for (std::size_t i = 0; i < kTokenizers.size(); ++i)
    if (kTokenizers[i] == text) return static_cast<TokenizerKind>(i);
  return std::nullopt;
}

// Works as parse_tokenizer_kind does, over the facet texts: "hierarchical" sits at index 2 and
// becomes the enumerator with value 2.
std::optional<FacetType> parse_facet_type(std::string_view text) {
  for (std::size_t i = 0; i < kFacetTypes.size(); ++i)
    if (kFacetTypes[i] == text) return static_cast<FacetType>(i);
  return std::nullopt;
}

std::string search_fields_to_json(const std::vector<SearchField>& fields) {
  return array_of(fields, [](std::string& out, const SearchField& f) {
    key(out, "field_name", true);
    json::write_json_string(out, f.field_name);
    key(out, "weight");
    number(out, f.weight);
    key(out, "tokenizer");
    // The text comes from the same array that read_search_fields_json matches against, so a
    // renamed entry changes both sides at once, and columns already written with the old text no
    // longer decode.
    json::write_json_string(out, tokenizer_kind_text(f.tokenizer));
    key(out, "enabled");
    out += f.enabled ? "true" : "false";
  });
}

std::string facets_to_json(const std::vector<FacetConfig>& facets) {
  return array_of(facets, [](std::string& out, const FacetConfig& f) {
    key(out, "field_name", true);
    json::write_json_string(out, f.field_name);
    key(out, "facet_type");
    json::write_json_string(out, facet_type_text(f.facet_type));
    key(out, "display_name");
    json::write_json_string(out, f.display_name);
    key(out, "sort_order");
    out += std::to_string(f.sort_order);
    key(out, "max_values");
    // The test is for presence, not for a nonzero number: a limit of 0 is written as 0, and only
    // an unset one as null.
    out += f.max_values ? std::to_string(*f.max_values) : std::string("null");
  });
}

std::string synonym_groups_to_json(const std::vector<SynonymGroup>& groups) {
  return array_of(groups, [](std::string& out, const SynonymGroup& g) {
    key(out, "canonical", true);
    json::write_json_string(out, g.canonical);
    key(out, "synonyms");
    // The nested list holds plain strings, not objects, so it is built by hand instead of through
    // array_of. A group without synonyms still writes the member, as [], because the reader
    // requires it.
    out += '[';
    for (std::size_t i = 0; i < g.synonyms.size(); ++i) {
      if (i > 0) out += ',';
      json::write_json_string(out, g.synonyms[i]);
    }
    out += ']';
  });
}

std::string boost_rules_to_json(const std::vector<BoostRule>& rules) {
  return array_of(rules, [](std::string& out, const BoostRule& r) {
    key(out, "field", true);
    json::write_json_string(out, r.field);
    key(out, "value_match");
    json::write_json_string(out, r.value_match);
    key(out, "boost_factor");
    // A boost factor that is not finite is written as null, the same as a search field's weight.
    number(out, r.boost_factor);
  });
}

Result<std::vector<SearchField>, std::string> read_search_fields_json(std::string_view text) {
  return read_array<SearchField>(text, [](const Decoder& dec, const Value& v, SearchField& f) {
    return json::decode_struct(
        dec, v, {"struct SearchField"},
        {Field{"field_name", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(f.field_name, dec.string(x));
                 return Unit{};
               }},
         Field{"weight", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(f.weight, dec.f64(x));
                 return Unit{};
               }},
         Field{"tokenizer", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 // The decoder yields the position of the text in kTokenizers, not the text
                 // itself, so the cast below is valid only while the array follows the enumerator
                 // values.
                 KR_ASSIGN(std::size_t i, dec.enumeration(x, kTokenizers));
                 f.tokenizer = static_cast<TokenizerKind>(i);
                 return Unit{};
               }},
         Field{"enabled", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(f.enabled, dec.boolean(x));
                 return Unit{};
               }}});
  });
}

Result<std::vector<FacetConfig>, std::string> read_facets_json(std::string_view text) {
  return read_array<FacetConfig>(text, [](const Decoder& dec, const Value& v, FacetConfig& f) {
    return json::decode_struct(
        dec, v, {"struct FacetConfig"},
        {Field{"field_name", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(f.field_name, dec.string(x));
                 return Unit{};
               }},
         Field{"facet_type", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(std::size_t i, dec.enumeration(x, kFacetTypes));
                 f.facet_type = static_cast<FacetType>(i);
                 return Unit{};
               }},
         Field{"display_name", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(f.display_name, dec.string(x));
                 return Unit{};
               }},
         Field{"sort_order", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(f.sort_order, dec.i32(x));
                 return Unit{};
               }},
         Field{"max_values", Presence::Optional, [&](const Value& x) -> Status<JsonError> {
                 // Decoded into a plain integer first, then stored, which marks the limit as set.
                 // When the member is absent this does not run, and the record keeps the default
                 // of FacetConfig.
                 KR_ASSIGN(std::uint32_t n, dec.u32(x));
                 f.max_values = n;
                 return Unit{};
               }}});
  });
}

Result<std::vector<SynonymGroup>, std::string> read_synonym_groups_json(std::string_view text) {
  return read_array<SynonymGroup>(text, [](const Decoder& dec, const Value& v, SynonymGroup& g) {
    return json::decode_struct(
        dec, v, {"struct SynonymGroup"},
        {Field{"canonical", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(g.canonical, dec.string(x));
                 return Unit{};
               }},
         Field{"synonyms", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 // The handler below only appends, so clearing first ensures the list holds just
                 // the words of this value.
                 g.synonyms.clear();
                 return dec.sequence(x, [&](const Value& s) -> Status<JsonError> {
                   // One item that fails to decode as a string fails its group, and through
                   // read_array the whole column.
                   KR_ASSIGN(std::string word, dec.string(s));
                   g.synonyms.push_back(std::move(word));
                   return Unit{};
                 });
               }}});
  });
}

Result<std::vector<BoostRule>, std::string> read_boost_rules_json(std::string_view text) {
  return read_array<BoostRule>(text, [](const Decoder& dec, const Value& v, BoostRule& r) {
    return json::decode_struct(
        dec, v, {"struct BoostRule"},
        {Field{"field", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(r.field, dec.string(x));
                 return Unit{};
               }},
         Field{"value_match", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(r.value_match, dec.string(x));
                 return Unit{};
               }},
         Field{"boost_factor", Presence::Required, [&](const Value& x) -> Status<JsonError> {
                 KR_ASSIGN(r.boost_factor, dec.f64(x));
                 return Unit{};
               }}});
  });
}

}  // namespace kestrune::search
