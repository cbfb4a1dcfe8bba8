// Python methods of SearchConfigs and the constructors of its four input
// classes. The tokenizer and facet type texts of the inputs are read (ASCII
// case ignored) only when passed to create or update.
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/search/bindings.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/search/search_configs.hpp"

namespace kestrune::py {
namespace {

using database::BackendCapability;
using search::SearchConfig;

// Ties the Python name, the parameter table and the error prefix of a method together. The
// constants are passed as template arguments or by reference and indexed by parameter name, as in
// kCreate["name"], so a name used below must be in the table. The prefix ends in a colon and a
// space, ready for the detail.
constexpr Method kCreate{"SearchConfigs.create()", kSearchConfigCreateParams,
                         "Failed to create search config: "};
constexpr Method kGet{"SearchConfigs.get()", kSearchConfigGetParams, "Failed to get search config: "};
constexpr Method kUpdate{"SearchConfigs.update()", kSearchConfigUpdateParams,
                         "Failed to update search config: "};
constexpr Method kList{"SearchConfigs.list()", kSearchConfigListParams, "Failed to list search configs: "};
constexpr Method kDelete{"SearchConfigs.delete()", kSearchConfigDeleteParams,
                         "Failed to delete search config: "};
// Takes no arguments, hence the empty table.
constexpr Method kActive{"SearchConfigs.get_active()", {}, "Failed to get active search config: "};
constexpr Method kSetActive{"SearchConfigs.set_active()", kSearchConfigSetActiveParams,
                            "Failed to set active search config: "};

// The four lists as given: absent when None.
struct ListArgs {
  // Three states matter: absent for None, present but empty for [], and present with items. Update
  // depends on telling the first two apart.
  std::optional<std::vector<SearchFieldInputPy>> fields;
  std::optional<std::vector<FacetConfigInputPy>> facets;
  std::optional<std::vector<SynonymGroupInputPy>> synonyms;
  std::optional<std::vector<BoostRuleInputPy>> boosts;
};

// Reads one list argument that may be left out. A missing or None slot succeeds and leaves out
// absent. Otherwise out is given an empty vector before the items are read, so [] ends as a
// present, empty list.
template <typename T>
bool optional_inputs(PyObject* slot, const char* name, ClassDecl& decl, std::optional<std::vector<T>>& out) {
  if (slot == nullptr || slot == Py_None) return true;
  return input_list_arg(slot, name, decl, out.emplace());
}

// Shared by create and update, whose tables use the same four parameter names. The keys are looked
// up at compile time. Reading stops at the first list that fails, so later lists may be unread
// when this returns false.
template <const Method& M>
bool take_lists(MethodSlots<M> s, ListArgs& lists) {
  constexpr ArgKey<ArgKind::RecordList> fields = M["searchable_fields"], facets = M["facets"],
                                        synonyms = M["synonyms"], boosts = M["boost_rules"];
  return optional_inputs(s[fields], s.name(fields), cls::SearchFieldInput, lists.fields) &&
         optional_inputs(s[facets], s.name(facets), cls::FacetConfigInput, lists.facets) &&
         optional_inputs(s[synonyms], s.name(synonyms), cls::SynonymGroupInput, lists.synonyms) &&
         optional_inputs(s[boosts], s.name(boosts), cls::BoostRuleInput, lists.boosts);
}

// Finds a text in a table, ignoring ASCII case, and turns its position into the enumerator of that
// value: "Edge" matches index 2 of kTokenizers and gives the TokenizerKind whose value is 2.
// Nothing is trimmed, so " edge" finds no match and gives nullopt.
template <typename E, std::size_t N>
std::optional<E> folded(std::string_view text, const std::string_view (&forms)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (str_eq_ignore_ascii_case(text, forms[i])) return static_cast<E>(i);
  return std::nullopt;
}

// The position is the enumerator's value, so the order must follow search::TokenizerKind.
// Inserting a text in the middle would shift the meaning of those after it.
constexpr std::string_view kTokenizers[] = {"standard", "ngram", "edge", "keyword"};
// Bound in the same way to the values of search::FacetType.
constexpr std::string_view kFacetTypes[] = {"value", "range", "hierarchical"};

// Converts the inputs in order and stops at the first unknown tokenizer. With "ngram" then "foo",
// out already holds one field when the error for 'foo' is raised; the callers then give up the
// whole input, so the partial list is not stored.
bool fields_of(const std::vector<SearchFieldInputPy>& in, std::vector<search::SearchField>& out) {
  for (const SearchFieldInputPy& f : in) {
    // Starts from the defaults, which a given tokenizer then replaces. The initializer is
    // positional and must follow the member order of search::SearchField.
    search::SearchField field{f.field_name, f.weight, search::TokenizerKind::Standard, f.enabled.value_or(true)};
    if (f.tokenizer) {
      auto kind = folded<search::TokenizerKind>(*f.tokenizer, kTokenizers);
      // Quotes the text as the caller wrote it, not a lower-cased form.
      if (!kind) return fail_value("Invalid tokenizer '" + *f.tokenizer + "'");
      field.tokenizer = *kind;
    }
    out.push_back(std::move(field));
  }
  return true;
}

// Works as fields_of does, including the partial output on failure.
bool facets_of(const std::vector<FacetConfigInputPy>& in, std::vector<search::FacetConfig>& out) {
  for (const FacetConfigInputPy& f : in) {
    // The engine's record puts the type between the two names, unlike the input. Both names are
    // strings, so swapping them would still compile. max_values is passed on as an optional:
    // absent and 0 remain different values.
    search::FacetConfig facet{f.field_name, search::FacetType::Value, f.display_name, f.sort_order.value_or(0),
                              f.max_values};
    if (f.facet_type) {
      auto type = folded<search::FacetType>(*f.facet_type, kFacetTypes);
      if (!type) return fail_value("Invalid facet type '" + *f.facet_type + "'");
      facet.facet_type = *type;
    }
    out.push_back(std::move(facet));
  }
  return true;
}

// Returns the list directly instead of a success flag, since no text here is looked up in a table
// and so none can be refused. Order and repeated words are kept.
std::vector<search::SynonymGroup> synonyms_of(const std::vector<SynonymGroupInputPy>& in) {
  std::vector<search::SynonymGroup> out;
  for (const SynonymGroupInputPy& g : in) out.push_back({g.canonical, g.synonyms});
  return out;
}

// Copies the rules one for one, in order; the positional initializer relies on the member order of
// search::BoostRule.
std::vector<search::BoostRule> boosts_of(const std::vector<BoostRuleInputPy>& in) {
  std::vector<search::BoostRule> out;
  for (const BoostRuleInputPy& r : in) out.push_back({r.field, r.value_match, r.boost_factor});
  return out;
}

// Gives the UUID parser the signature run_id_method expects and fixes the label used for this kind
// of id. Update calls it directly, because it has more arguments than the id.
bool config_id(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "search_config", out); }

}  // namespace

// Built from the same table that folded searches, so the listed texts cannot drift from the
// accepted ones.
std::vector<std::string> tokenizer_texts() { return {std::begin(kTokenizers), std::end(kTokenizers)}; }
std::vector<std::string> facet_type_texts() { return {std::begin(kFacetTypes), std::end(kFacetTypes)}; }

// Checks types only. The tokenizer text is stored unexamined, because the attribute can be
// reassigned later and fields_of has to look at it then anyway.
PyObject* construct_search_field_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  static constexpr Signature kSignature{"SearchFieldInput.__new__()", kConstructSearchFieldInputParams};
  // Sized from the parameter table, so adding a row there enlarges the array. The slots are not
  // initialized here and must not be read unless take_tuple_args succeeded.
  PyObject* slots[kSignature.params.size()];
  if (!take_tuple_args(kSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSignature>(slots);
  SearchFieldInputPy in;
  // Arguments are read in order and the first failure ends the chain, so one bad call reports one
  // argument.
  if (!text_arg(s, kSignature["field_name"], in.field_name) || !f64_arg(s, kSignature["weight"], in.weight) ||
      !optional_text_arg(s, kSignature["tokenizer"], in.tokenizer) ||
          !optional_bool_arg(s, kSignature["enabled"], in.enabled)) {
    return nullptr;
  }
  return create_py_object(cls::SearchFieldInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

PyObject* construct_facet_config_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  static constexpr Signature kSignature{"FacetConfigInput.__new__()", kConstructFacetConfigInputParams};
  PyObject* slots[kSignature.params.size()];
  if (!take_tuple_args(kSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSignature>(slots);
  FacetConfigInputPy in;
  // sort_order is read as signed and max_values as unsigned 32-bit, so a value such as -1 is
  // accepted for the first and refused for the second.
  if (!text_arg(s, kSignature["field_name"], in.field_name) ||
      !text_arg(s, kSignature["display_name"], in.display_name) ||
      !optional_text_arg(s, kSignature["facet_type"], in.facet_type) ||
      !optional_i32_arg(s, kSignature["sort_order"], in.sort_order) ||
      !optional_u32_arg(s, kSignature["max_values"], in.max_values)) {
    return nullptr;
  }
  return create_py_object(cls::FacetConfigInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

PyObject* construct_synonym_group_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  static constexpr Signature kSignature{"SynonymGroupInput.__new__()", kConstructSynonymGroupInputParams};
  PyObject* slots[kSignature.params.size()];
  if (!take_tuple_args(kSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSignature>(slots);
  SynonymGroupInputPy in;
  // The list is required, so its slot goes straight to the converter without a test for None. The
  // parameter's name is passed along with the outcome.
  if (!text_arg(s, kSignature["canonical"], in.canonical) ||
      !noted(to_text_list(s[kSignature["synonyms"]], in.synonyms), s.name(kSignature["synonyms"]))) {
    return nullptr;
  }
  return create_py_object(cls::SynonymGroupInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

PyObject* construct_boost_rule_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  static constexpr Signature kSignature{"BoostRuleInput.__new__()", kConstructBoostRuleInputParams};
  PyObject* slots[kSignature.params.size()];
  if (!take_tuple_args(kSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSignature>(slots);
  BoostRuleInputPy in;
  // None of the three has a default, so plain readers are used rather than the optional ones.
  if (!text_arg(s, kSignature["field"], in.field) || !text_arg(s, kSignature["value_match"], in.value_match) ||
      !f64_arg(s, kSignature["boost_factor"], in.boost_factor)) {
    return nullptr;
  }
  return create_py_object(cls::BoostRuleInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

// Runs in three steps: read the Python arguments, build the input and call the engine, then wrap
// the record. The locals are declared outside because the steps share them by reference.
KPY_API_METHOD(search_config_create) {
  search::CreateSearchConfig input;
  ListArgs lists;
  SearchConfig created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreate["name"], input.name) &&
               optional_text_arg(s, kCreate["description"], input.description) &&
               take_lists<kCreate>(s, lists);
      },
      [&](Call& c) {
        // A list that is absent leaves the engine input's own empty default. Conversion comes
        // before the capability test, so an unknown tokenizer is reported even where the backend
        // lacks search configurations.
        if ((lists.fields && !fields_of(*lists.fields, input.searchable_fields)) ||
            (lists.facets && !facets_of(*lists.facets, input.facets))) {
          return false;
        }
        if (lists.synonyms) input.synonyms = synonyms_of(*lists.synonyms);
        if (lists.boosts) input.boost_rules = boosts_of(*lists.boosts);
        // The order matters: search_configs() is reached only once the capability has been
        // confirmed.
        return c.require(BackendCapability::SearchConfigs) &&
               c.take(c.database().search_configs()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::SearchConfig, std::move(created)); });
}

// The id is parsed by config_id before the engine step runs. An id that matches nothing is not an
// error: found stays empty and the result is None.
KPY_API_METHOD(search_config_get) {
  std::optional<SearchConfig> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, config_id,
      [&](Call& c, const Uuid& id) {
        return c.require(BackendCapability::SearchConfigs) && c.take(c.database().search_configs()->get(id), found);
      },
      [&] { return optional_record(cls::SearchConfig, found); });
}

KPY_API_METHOD(search_config_update) {
  // A view owns no characters, so it depends on the argument's text staying alive until the id is
  // parsed in the next step.
  std::string_view id_text;
  std::optional<std::string> name, description;
  std::optional<bool> is_active;
  ListArgs lists;
  SearchConfig updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) && optional_text_arg(s, kUpdate["name"], name) &&
               optional_text_arg(s, kUpdate["description"], description) && take_lists<kUpdate>(s, lists) &&
               optional_bool_arg(s, kUpdate["is_active"], is_active);
      },
      [&](Call& c) {
        Uuid id;
        // Parsed first, so a malformed id is reported ahead of any bad tokenizer or facet type.
        if (!config_id(id_text, id)) return false;
        search::UpdateSearchConfig input;
        input.name = std::move(name);
        // None leaves the description alone; this API never clears it.
        if (description) input.description.emplace(std::move(description));
        // emplace() runs only for a list that was given. Thus searchable_fields=[] reaches the
        // engine as a present, empty list and clears the stored one, while None leaves the member
        // absent and the stored list untouched.
        if (lists.fields && !fields_of(*lists.fields, input.searchable_fields.emplace())) return false;
        if (lists.facets && !facets_of(*lists.facets, input.facets.emplace())) return false;
        if (lists.synonyms) input.synonyms = synonyms_of(*lists.synonyms);
        if (lists.boosts) input.boost_rules = boosts_of(*lists.boosts);
        // Copied even when absent, which leaves the stored flag as it is.
        input.is_active = is_active;
        return c.require(BackendCapability::SearchConfigs) &&
               c.take(c.database().search_configs()->update(id, std::move(input)), updated);
      },
      [&] { return create_py_object(cls::SearchConfig, std::move(updated)); });
}

// The arguments are read straight into the filter. Values left out stay absent, so the default and
// the cap for limit are left to the engine side. Negative limits and offsets are refused by the
// unsigned readers.
KPY_API_METHOD(search_config_list) {
  search::SearchConfigFilter filter;
  std::vector<SearchConfig> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_bool_arg(s, kList["is_active"], filter.is_active) &&
               optional_text_arg(s, kList["name"], filter.name) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        return c.require(BackendCapability::SearchConfigs) &&
               c.take(c.database().search_configs()->list(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::SearchConfig, std::move(rows)); });
}

// Uses check instead of take because the removal has no record to hand over, only success or
// failure.
KPY_API_METHOD(search_config_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, config_id,
      [&](Call& c, const Uuid& id) {
        return c.require(BackendCapability::SearchConfigs) && c.check(c.database().search_configs()->remove(id));
      },
      [] { return py_none(); });
}

// Having no arguments to read, this passes self alone and needs two steps. When no configuration
// is active, found stays empty and Python gets None.
KPY_API_NOARGS(search_config_get_active) {
  std::optional<SearchConfig> found;
  return run_method(
      kActive, self,
      [&](Call& c) {
        return c.require(BackendCapability::SearchConfigs) && c.take(c.database().search_configs()->get_active(), found);
      },
      [&] { return optional_record(cls::SearchConfig, found); });
}

// Returns the configuration that was made active. It differs from update with is_active=True,
// which changes the flag of one configuration and leaves the others as they are.
KPY_API_METHOD(search_config_set_active) {
  SearchConfig active;
  return run_id_method(
      kSetActive, KPY_ROAD_ARGS, config_id,
      [&](Call& c, const Uuid& id) {
        return c.require(BackendCapability::SearchConfigs) &&
               c.take(c.database().search_configs()->set_active(id), active);
      },
      [&] { return create_py_object(cls::SearchConfig, std::move(active)); });
}

}  // namespace kestrune::py
