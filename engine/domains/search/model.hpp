// Search configuration profiles: which fields are searchable (weight,
// tokenizer), which facets are offered, which words are synonyms and which
// field values are boosted. Stored and managed for callers; the product and
// customer search does not read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::search {

enum class TokenizerKind : std::uint8_t { Standard, Ngram, Edge, Keyword };
enum class FacetType : std::uint8_t { Value, Range, Hierarchical };

// "standard", "ngram", "edge", "keyword"; "value", "range", "hierarchical".
std::string_view tokenizer_kind_text(TokenizerKind kind);
std::string_view facet_type_text(FacetType type);

struct SearchField {
  std::string field_name;
  double weight = 0.0;
  TokenizerKind tokenizer = TokenizerKind::Standard;
  bool enabled = true;
};

struct FacetConfig {
  std::string field_name;
  FacetType facet_type = FacetType::Value;
  std::string display_name;
  std::int32_t sort_order = 0;
  std::optional<std::uint32_t> max_values;
};

struct SynonymGroup {
  std::string canonical;
  std::vector<std::string> synonyms;
};

struct BoostRule {
  std::string field;
  std::string value_match;
  double boost_factor = 0.0;
};

struct SearchConfig {
  Uuid id;
  std::string name;
  std::optional<std::string> description;
  std::vector<SearchField> searchable_fields;
  std::vector<FacetConfig> facets;
  std::vector<SynonymGroup> synonyms;
  std::vector<BoostRule> boost_rules;
  bool is_active = false;
  Instant created_at;
  Instant updated_at;
};

struct CreateSearchConfig {
  std::string name;
  std::optional<std::string> description;
  std::vector<SearchField> searchable_fields;
  std::vector<FacetConfig> facets;
  std::vector<SynonymGroup> synonyms;
  std::vector<BoostRule> boost_rules;
};

struct UpdateSearchConfig {
  std::optional<std::string> name;
  // Outer: whether the description changes; inner: to a text or to none.
  std::optional<std::optional<std::string>> description;
  std::optional<std::vector<SearchField>> searchable_fields;
  std::optional<std::vector<FacetConfig>> facets;
  std::optional<std::vector<SynonymGroup>> synonyms;
  std::optional<std::vector<BoostRule>> boost_rules;
  std::optional<bool> is_active;
};

struct SearchConfigFilter {
  std::optional<std::string> name;  // contained in the name
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// The stored JSON of the list columns: one compact array of objects whose
// members follow the declaration order, every member written (max_values as
// null when absent); weights in the shortest round-trip form with a
// fraction digit ("2.0"), non-finite ones as null.
std::string search_fields_to_json(const std::vector<SearchField>& fields);
std::string facets_to_json(const std::vector<FacetConfig>& facets);
std::string synonym_groups_to_json(const std::vector<SynonymGroup>& groups);
std::string boost_rules_to_json(const std::vector<BoostRule>& rules);

// The readers: the reason of a refusal ends with " at line L column C".
Result<std::vector<SearchField>, std::string> read_search_fields_json(std::string_view text);
Result<std::vector<FacetConfig>, std::string> read_facets_json(std::string_view text);
Result<std::vector<SynonymGroup>, std::string> read_synonym_groups_json(std::string_view text);
Result<std::vector<BoostRule>, std::string> read_boost_rules_json(std::string_view text);

}  // namespace kestrune::search
