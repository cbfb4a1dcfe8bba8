// The method entry points and input holders of the search classes that
// classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::py {

// Input holders: types checked on construction and assignment, the
// enumeration texts only when passed to create or update.
struct SearchFieldInputPy {
  std::string field_name;
  double weight = 0.0;
  std::optional<std::string> tokenizer;
  std::optional<bool> enabled;
};

struct FacetConfigInputPy {
  std::string field_name;
  std::string display_name;
  std::optional<std::string> facet_type;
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

#define KPY_SEARCH_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

PyObject* construct_search_field_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
PyObject* construct_facet_config_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
PyObject* construct_synonym_group_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);
PyObject* construct_boost_rule_input(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// The tokenizer and facet-type texts a search configuration takes (their
// parse tables), for the stub.
std::vector<std::string> tokenizer_texts();
std::vector<std::string> facet_type_texts();

KPY_SEARCH_METHOD(search_config_create);
KPY_SEARCH_METHOD(search_config_get);
KPY_SEARCH_METHOD(search_config_update);
KPY_SEARCH_METHOD(search_config_list);
KPY_SEARCH_METHOD(search_config_delete);
PyObject* search_config_get_active(PyObject* self, PyObject*);
KPY_SEARCH_METHOD(search_config_set_active);

}  // namespace kestrune::py

namespace kestrune::py {

// The entity-type texts VectorSearch.clear takes (its parse table), for the stub.
std::vector<std::string> embedding_entity_type_texts();

KPY_SEARCH_METHOD(vector_search_products);
KPY_SEARCH_METHOD(vector_search_customers);
KPY_SEARCH_METHOD(vector_index_product);
KPY_SEARCH_METHOD(vector_index_customer);
PyObject* vector_index_all_products(PyObject* self, PyObject*);
PyObject* vector_index_all_customers(PyObject* self, PyObject*);
PyObject* vector_stats(PyObject* self, PyObject*);
KPY_SEARCH_METHOD(vector_clear);
PyObject* vector_clear_all(PyObject* self, PyObject*);

}  // namespace kestrune::py
