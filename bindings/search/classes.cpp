// Python classes of the search area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/vector_search.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

constexpr const char* kSearchFieldInputParams[] = {"field_name", "weight", "tokenizer", "enabled"};
constexpr Signature kSearchFieldInputSignature{"SearchFieldInput.__new__()", kSearchFieldInputParams, 2};
PyObject* construct_SearchFieldInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kSearchFieldInputSignature, "SearchFieldInput", args, kwargs);
}

constexpr const char* kFacetConfigInputParams[] = {"field_name", "display_name", "facet_type", "sort_order", "max_values"};
constexpr Signature kFacetConfigInputSignature{"FacetConfigInput.__new__()", kFacetConfigInputParams, 2};
PyObject* construct_FacetConfigInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kFacetConfigInputSignature, "FacetConfigInput", args, kwargs);
}

constexpr const char* kSynonymGroupInputParams[] = {"canonical", "synonyms"};
constexpr Signature kSynonymGroupInputSignature{"SynonymGroupInput.__new__()", kSynonymGroupInputParams, 2};
PyObject* construct_SynonymGroupInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kSynonymGroupInputSignature, "SynonymGroupInput", args, kwargs);
}

constexpr const char* kBoostRuleInputParams[] = {"field", "value_match", "boost_factor"};
constexpr Signature kBoostRuleInputSignature{"BoostRuleInput.__new__()", kBoostRuleInputParams, 3};
PyObject* construct_BoostRuleInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kBoostRuleInputSignature, "BoostRuleInput", args, kwargs);
}

const MethodRow kSearchConfigsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<10>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the search-configuration backend is available on this engine build."},
};

}  // namespace

namespace cls {

ClassDecl VectorSearch{
    .name = "VectorSearch",
    .doc = "Vector search API for semantic similarity search.\n"
        "\n"
        "Uses OpenAI text-embedding-3-small for generating embeddings.",
    .basicsize = sizeof(VectorSearchObject),
    .dealloc = dealloc_vector_search,
};

ClassDecl ProductSearchResult{
    .name = "ProductSearchResult",
    .doc = "Product search result with similarity score.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CustomerSearchResult{
    .name = "CustomerSearchResult",
    .doc = "Customer search result with similarity score.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl EmbeddingStats{
    .name = "EmbeddingStats",
    .doc = "Embedding statistics.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SearchFieldInput{
    .name = "SearchFieldInput",
    .doc = "SearchFieldInput(field_name, weight, tokenizer=None, enabled=None)\n--\n\n"
        "A searchable field passed to create/update.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_SearchFieldInput,
};

ClassDecl FacetConfigInput{
    .name = "FacetConfigInput",
    .doc = "FacetConfigInput(field_name, display_name, facet_type=None, sort_order=None, max_values=None)\n--\n\n"
        "A facet configuration passed to create/update.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_FacetConfigInput,
};

ClassDecl SynonymGroupInput{
    .name = "SynonymGroupInput",
    .doc = "SynonymGroupInput(canonical, synonyms)\n--\n\n"
        "A synonym group passed to create/update.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_SynonymGroupInput,
};

ClassDecl BoostRuleInput{
    .name = "BoostRuleInput",
    .doc = "BoostRuleInput(field, value_match, boost_factor)\n--\n\n"
        "A relevance boost rule passed to create/update.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_BoostRuleInput,
};

ClassDecl SearchField{
    .name = "SearchField",
    .doc = "A searchable field on a search configuration.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl FacetConfig{
    .name = "FacetConfig",
    .doc = "A facet on a search configuration.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SynonymGroup{
    .name = "SynonymGroup",
    .doc = "A synonym group on a search configuration.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl BoostRule{
    .name = "BoostRule",
    .doc = "A relevance boost rule on a search configuration.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SearchConfig{
    .name = "SearchConfig",
    .doc = "A search configuration. Timestamps are RFC3339 strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SearchConfigs{
    .name = "SearchConfigs",
    .doc = "Search configuration operations. Enums cross as snake_case strings and\n"
        "timestamps as RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSearchConfigsMethods,
};

}  // namespace cls
}  // namespace kestrune::py
