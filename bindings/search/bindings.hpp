// The method entry points and input holders of the search classes that
// classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// Input holders: types checked on construction and assignment, the
// enumeration texts only when passed to create or update.
struct SearchFieldInputPy {
  std::string field_name;
  // Required in Python, since its row in the constructor's table has no default. The 0.0 only
  // stands until the argument has been read.
  double weight = 0.0;
  // Kept exactly as the caller wrote it. fields_of turns an absent text into the standard
  // tokenizer and refuses an unknown one.
  std::optional<std::string> tokenizer;
  // Absent differs from false here: fields_of reads an absent flag as true.
  std::optional<bool> enabled;
};

// The optional members keep "not given" apart from a given value until facets_of fills in the
// defaults. An absent max_values stays absent even then.
struct FacetConfigInputPy {
  std::string field_name;
  std::string display_name;
  std::optional<std::string> facet_type;
  // Signed, so a facet can be placed before those left at the default of 0.
  std::optional<std::int32_t> sort_order;
  std::optional<std::uint32_t> max_values;
};

struct SynonymGroupInputPy {
  std::string canonical;
  std::vector<std::string> synonyms;
};

struct BoostRuleInputPy {
  std::string field;
  std::string value_match;
  double boost_factor = 0.0;
};

// Declares an entry point in CPython's fastcall-with-keywords form. args holds the positional
// values followed by the keyword values, nargs counts the positional ones alone, and kwnames is a
// tuple of keyword names or null. For create("shop", facets=x), nargs is 1 and x is args[1].
#define KPY_SEARCH_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// The constructors take a tuple and a dict, the form of a type's tp_new, unlike the fastcall
// methods below.
PyObject* construct_search_field_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
// A row holds the parameter's name, its annotation and, when it may be left out, its default. The
// argument readers look parameters up by these names, so a renamed row needs the same change in
// search_configs_api.cpp. A name after @ refers to an enumeration declared in classes.cpp.
inline constexpr Param kConstructSearchFieldInputParams[] = {
    {"field_name", "str"},
    {"weight", "float"},
    {"tokenizer", "str | None @SearchTokenizer", "None"},
    {"enabled", "bool | None", "None"},
};
PyObject* construct_facet_config_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructFacetConfigInputParams[] = {
    {"field_name", "str"},
    {"display_name", "str"},
    {"facet_type", "str | None @SearchFacetType", "None"},
    {"sort_order", "int | None", "None"},
    {"max_values", "int | None", "None"},
};
PyObject* construct_synonym_group_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructSynonymGroupInputParams[] = {
    {"canonical", "str"},
    {"synonyms", "Sequence[str]"},
};
PyObject* construct_boost_rule_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructBoostRuleInputParams[] = {
    {"field", "str"},
    {"value_match", "str"},
    {"boost_factor", "float"},
};

// The tokenizer and facet-type texts a search configuration takes (their
// parse tables), for the stub.
std::vector<std::string> tokenizer_texts();
std::vector<std::string> facet_type_texts();

KPY_SEARCH_METHOD(search_config_create);
// There is no is_active here: the flag can be given to update or changed through set_active.
inline constexpr Param kSearchConfigCreateParams[] = {
    {"name", "str"},
    {"description", "str | None", "None"},
    {"searchable_fields", "Sequence[SearchFieldInput] | None", "None"},
    {"facets", "Sequence[FacetConfigInput] | None", "None"},
    {"synonyms", "Sequence[SynonymGroupInput] | None", "None"},
    {"boost_rules", "Sequence[BoostRuleInput] | None", "None"},
};
KPY_SEARCH_METHOD(search_config_get);
inline constexpr Param kSearchConfigGetParams[] = {{"id", "str"}};
KPY_SEARCH_METHOD(search_config_update);
// None means "leave unchanged" in this table, whereas in create it means "none given".
inline constexpr Param kSearchConfigUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"description", "str | None", "None"},
    {"searchable_fields", "Sequence[SearchFieldInput] | None", "None"},
    {"facets", "Sequence[FacetConfigInput] | None", "None"},
    {"synonyms", "Sequence[SynonymGroupInput] | None", "None"},
    {"boost_rules", "Sequence[BoostRuleInput] | None", "None"},
    {"is_active", "bool | None", "None"},
};
KPY_SEARCH_METHOD(search_config_list);
inline constexpr Param kSearchConfigListParams[] = {
    {"is_active", "bool | None", "None"},
    {"name", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_SEARCH_METHOD(search_config_delete);
inline constexpr Param kSearchConfigDeleteParams[] = {{"id", "str"}};
// Methods without parameters use the two-argument C form, whose second argument carries nothing,
// so they have no parameter table.
PyObject* search_config_get_active(PyObject* self, PyObject*);
KPY_SEARCH_METHOD(search_config_set_active);
inline constexpr Param kSearchConfigSetActiveParams[] = {{"id", "str"}};

}  // namespace kestrune::py

namespace kestrune::py {

// The entity-type texts VectorSearch.clear takes (its parse table), for the stub.
std::vector<std::string> embedding_entity_type_texts();

KPY_SEARCH_METHOD(vector_search_products);
inline constexpr Param kVectorSearchProductsParams[] = {{"query", "str"}, {"limit", "int | None", "None"}};
KPY_SEARCH_METHOD(vector_search_customers);
inline constexpr Param kVectorSearchCustomersParams[] = {{"query", "str"}, {"limit", "int | None", "None"}};
KPY_SEARCH_METHOD(vector_index_product);
inline constexpr Param kVectorIndexProductParams[] = {{"product_id", "str"}};
KPY_SEARCH_METHOD(vector_index_customer);
inline constexpr Param kVectorIndexCustomerParams[] = {{"customer_id", "str"}};
PyObject* vector_index_all_products(PyObject* self, PyObject*);
PyObject* vector_index_all_customers(PyObject* self, PyObject*);
PyObject* vector_stats(PyObject* self, PyObject*);
KPY_SEARCH_METHOD(vector_clear);
// The one vector method here whose text names an enumeration; its accepted values come from
// embedding_entity_type_texts.
inline constexpr Param kVectorClearParams[] = {{"entity_type", "str @EmbeddingEntityType"}};
PyObject* vector_clear_all(PyObject* self, PyObject*);

}  // namespace kestrune::py
