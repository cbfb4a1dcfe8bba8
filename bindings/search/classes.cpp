// Python classes of the search area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/commerce/vector_search.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/search/bindings.hpp"
#include "engine/domains/search/model.hpp"
#include "engine/domains/search/vector_search.hpp"

namespace kestrune::py {
namespace {

using search::SearchConfig;
using FieldInput = SearchFieldInputPy;
using FacetInput = FacetConfigInputPy;
using SynonymInput = SynonymGroupInputPy;
using BoostInput = BoostRuleInputPy;


// Renders the stored enumerator through the engine's own table, so the caller's spelling is not
// kept: a field created with "NGRAM" reads back as "ngram".
PyObject* get_tokenizer(PyObject* self, void*) {
  return read_converted<search::SearchField, &search::SearchField::tokenizer>(
      self, [](search::TokenizerKind k) { return text_to_py(search::tokenizer_kind_text(k)); });
}

// Works as get_tokenizer does, for the facet type: the text is produced from the enumerator on
// each read.
PyObject* get_facet_type(PyObject* self, void*) {
  return read_converted<search::FacetConfig, &search::FacetConfig::facet_type>(
      self, [](search::FacetType t) { return text_to_py(search::facet_type_text(t)); });
}

// The third column is the setter, and nullptr there leaves the attribute read-only. List rows also
// give the class their elements are wrapped in; only its address is taken, so the ClassDecl may be
// defined further down. The id and the two timestamps go through getters that turn them into text.
const AttrRow kSearchConfigFields[] = {
    {"id", get_uuid_text<SearchConfig, &SearchConfig::id>, nullptr, nullptr},
    {"name", get_field<SearchConfig, &SearchConfig::name>, nullptr, nullptr},
    {"description", get_field<SearchConfig, &SearchConfig::description>, nullptr, nullptr},
    {"searchable_fields", get_record_list<SearchConfig, search::SearchField, &SearchConfig::searchable_fields>, nullptr,
     nullptr, &cls::SearchField},
    {"facets", get_record_list<SearchConfig, search::FacetConfig, &SearchConfig::facets>, nullptr, nullptr,
     &cls::FacetConfig},
    {"synonyms", get_record_list<SearchConfig, search::SynonymGroup, &SearchConfig::synonyms>, nullptr, nullptr,
     &cls::SynonymGroup},
    {"boost_rules", get_record_list<SearchConfig, search::BoostRule, &SearchConfig::boost_rules>, nullptr, nullptr,
     &cls::BoostRule},
    {"is_active", get_field<SearchConfig, &SearchConfig::is_active>, nullptr, nullptr},
    {"created_at", get_instant_text<SearchConfig, &SearchConfig::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<SearchConfig, &SearchConfig::updated_at>, nullptr, nullptr},
};

// The tokenizer row spells out its Python type because its getter is hand-written; the rows built
// on get_field carry no type text. The @ name must match a row of kSearchConfigsEnums.
const AttrRow kSearchFieldFields[] = {
    {"field_name", get_field<search::SearchField, &search::SearchField::field_name>, nullptr, nullptr},
    {"weight", get_field<search::SearchField, &search::SearchField::weight>, nullptr, nullptr},
    {"tokenizer", get_tokenizer, nullptr, nullptr, nullptr, "str @SearchTokenizer"},
    {"enabled", get_field<search::SearchField, &search::SearchField::enabled>, nullptr, nullptr},
};

// These show the stored facet, after defaults were applied: a facet created without a sort_order
// reads 0 here, while the input object it came from still reads None.
const AttrRow kFacetConfigFields[] = {
    {"field_name", get_field<search::FacetConfig, &search::FacetConfig::field_name>, nullptr, nullptr},
    {"facet_type", get_facet_type, nullptr, nullptr, nullptr, "str @SearchFacetType"},
    {"display_name", get_field<search::FacetConfig, &search::FacetConfig::display_name>, nullptr, nullptr},
    {"sort_order", get_field<search::FacetConfig, &search::FacetConfig::sort_order>, nullptr, nullptr},
    {"max_values", get_field<search::FacetConfig, &search::FacetConfig::max_values>, nullptr, nullptr},
};

// Both rows read the stored group directly. Changing a group of a stored configuration goes
// through SearchConfigs.update, which replaces the whole list of groups.
const AttrRow kSynonymGroupFields[] = {
    {"canonical", get_field<search::SynonymGroup, &search::SynonymGroup::canonical>, nullptr, nullptr},
    {"synonyms", get_field<search::SynonymGroup, &search::SynonymGroup::synonyms>, nullptr, nullptr},
};

// Read-only like the other stored records. The input class of the same shape, further down, is the
// one with setters.
const AttrRow kBoostRuleFields[] = {
    {"field", get_field<search::BoostRule, &search::BoostRule::field>, nullptr, nullptr},
    {"value_match", get_field<search::BoostRule, &search::BoostRule::value_match>, nullptr, nullptr},
    {"boost_factor", get_field<search::BoostRule, &search::BoostRule::boost_factor>, nullptr, nullptr},
};

// Builds a row that can be read and assigned. The member's name serves both as the Python
// attribute name and, as text in the last column, as data for the accessors. That column is not
// const, hence the const_cast; the text is a string literal, so nothing may write through the
// pointer. Renaming a member of an input holder renames the Python attribute with it.
#define KPY_INPUT_FIELD(Input, member) \
  {#member, get_field<Input, &Input::member>, set_field<Input, &Input::member>, nullptr, const_cast<char*>(#member)}

// Because these can be assigned after construction, a check made only in the constructor would not
// be enough for the tokenizer. The text is therefore looked up when the object is passed to create
// or update, which sees the latest value.
const AttrRow kSearchFieldInputFields[] = {
    KPY_INPUT_FIELD(FieldInput, field_name),
    KPY_INPUT_FIELD(FieldInput, weight),
    KPY_INPUT_FIELD(FieldInput, tokenizer),
    KPY_INPUT_FIELD(FieldInput, enabled),
};

// The optional members keep their unset state here: facet_type, sort_order and max_values read as
// None until given, and the defaults appear only on the stored facet.
const AttrRow kFacetConfigInputFields[] = {
    KPY_INPUT_FIELD(FacetInput, field_name),
    KPY_INPUT_FIELD(FacetInput, display_name),
    KPY_INPUT_FIELD(FacetInput, facet_type),
    KPY_INPUT_FIELD(FacetInput, sort_order),
    KPY_INPUT_FIELD(FacetInput, max_values),
};

// The names here must stay those of the constructor's parameters, so that what is passed as
// synonyms= is read back as .synonyms.
const AttrRow kSynonymGroupInputFields[] = {
    KPY_INPUT_FIELD(SynonymInput, canonical),
    KPY_INPUT_FIELD(SynonymInput, synonyms),
};

// All three are required by the constructor, so an object built from Python starts with each of
// them set.
const AttrRow kBoostRuleInputFields[] = {
    KPY_INPUT_FIELD(BoostInput, field),
    KPY_INPUT_FIELD(BoostInput, value_match),
    KPY_INPUT_FIELD(BoostInput, boost_factor),
};

#undef KPY_INPUT_FIELD

using search::CustomerHit;
using search::EmbeddingStatsRecord;
using search::ProductHit;

// The name is what the @EmbeddingEntityType mark in kVectorClearParams refers to; renaming one
// means renaming the other.
const EnumDecl kVectorSearchEnums[] = {
    {"EmbeddingEntityType", embedding_entity_type_texts, "the text is lower-cased first; any other text is refused"},
};

// The input classes keep any text; creating or updating a configuration refuses an unknown one.
constexpr const char* kRefusedWhenWritten =
    "case is ignored; any other text is refused when the configuration is written";

// The first two rows list the texts accepted on writing, taken from the parse tables in
// search_configs_api.cpp; the last two list the texts the getters can return. A new enumerator
// therefore needs its text in both the parse table and the engine's table.
const EnumDecl kSearchConfigsEnums[] = {
    {"SearchTokenizer", tokenizer_texts, kRefusedWhenWritten},
    {"SearchFacetType", facet_type_texts, kRefusedWhenWritten},
    // A configuration reads them as written: each read set, every value from
    // the table the getter renders by, bears the same name (the stub writer
    // stops the build if the two ever differ).
    {"SearchTokenizer", enum_texts<search::TokenizerKind, search::tokenizer_kind_text>, kRefusedWhenWritten},
    {"SearchFacetType", enum_texts<search::FacetType, search::facet_type_text>, kRefusedWhenWritten},
};

// A row gives the Python name, the C entry point, the parameter table, the documentation and the
// return annotation. An empty {} goes with the entry points declared without an argument array;
// giving such a method a parameter means changing its declaration as well as its row.
const MethodRow kVectorSearchMethods[] = {
    {"search_products", KPY_METHOD(vector_search_products), kVectorSearchProductsParams,
     "Search products using natural language query.\n\nArgs:\n"
     "    query: Natural language search query (e.g., \"wireless bluetooth headphones\")\n    limit: Maximum number "
     "of results to return (default: 10)\n\nReturns:\n    List of ProductSearchResult sorted by relevance",
     "-> list[ProductSearchResult]"},
    {"search_customers", KPY_METHOD(vector_search_customers), kVectorSearchCustomersParams,
     "Search customers using natural language query.\n\nArgs:\n"
     "    query: Natural language search query (e.g., \"enterprise customers in tech\")\n    limit: Maximum number "
     "of results to return (default: 10)\n\nReturns:\n    List of CustomerSearchResult sorted by relevance",
     "-> list[CustomerSearchResult]"},
    {"index_product", KPY_METHOD(vector_index_product), kVectorIndexProductParams,
     "Index a product for vector search.\n\nArgs:\n    product_id: UUID of "
     "the product to index",
     "-> None"},
    {"index_customer", KPY_METHOD(vector_index_customer), kVectorIndexCustomerParams,
     "Index a customer for vector search.\n\nArgs:\n    customer_id: UUID "
     "of the customer to index",
     "-> None"},
    {"index_all_products", KPY_METHOD(vector_index_all_products), {},
     "Index all products for vector search.\n\nReturns:\n    Number of products "
     "indexed",
     "-> int"},
    {"index_all_customers", KPY_METHOD(vector_index_all_customers), {},
     "Index all customers for vector search.\n\nReturns:\n    Number of "
     "customers indexed",
     "-> int"},
    {"stats", KPY_METHOD(vector_stats), {},
     "Get embedding statistics.\n\nReturns:\n    EmbeddingStats with counts by entity type",
     "-> EmbeddingStats"},
    {"clear", KPY_METHOD(vector_clear), kVectorClearParams,
     "Clear all embeddings for a specific entity type.\n\nArgs:\n    entity_type: "
     "One of \"products\", \"customers\", \"orders\", \"inventory\"\n\nReturns:\n    Number of embeddings cleared",
     "-> int"},
    {"clear_all", KPY_METHOD(vector_clear_all), {},
     "Clear all embeddings.\n\nReturns:\n    Total number of embeddings cleared",
     "-> int"},
};

// Python floats are doubles, so the value is widened exactly, not rounded to a short decimal: a
// stored 0.1f shows as 0.10000000149011612. Comparisons in Python should allow for single
// precision.
PyObject* f32_to_py(float value) { return PyFloat_FromDouble(static_cast<double>(value)); }

// Flattens a hit: id, name and description are read from the product inside it, distance and score
// from the hit itself. The lambdas must capture nothing, as they are stored as plain function
// pointers. Each row states its Python type, since a lambda getter does not carry one.
const AttrRow kProductResultFields[] = {
    {"id",
     [](PyObject* self, void*) {
       // The product's id is a UUID value in the engine and crosses as text, the form
       // index_product takes for its product_id.
       return read_converted<ProductHit, &ProductHit::product>(
           self, [](const catalog::Product& p) { return text_to_py(p.id.to_string()); });
     },
     nullptr, nullptr, nullptr, "str"},
    {"name",
     [](PyObject* self, void*) {
       return read_converted<ProductHit, &ProductHit::product>(self,
                                                               [](const catalog::Product& p) { return text_to_py(p.name); });
     },
     nullptr, nullptr, nullptr, "str"},
    {"description",
     [](PyObject* self, void*) {
       return read_converted<ProductHit, &ProductHit::product>(
           self, [](const catalog::Product& p) { return text_to_py(p.description); });
     },
     nullptr, nullptr, nullptr, "str"},
    {"distance", [](PyObject* self, void*) { return read_converted<ProductHit, &ProductHit::distance>(self, f32_to_py); },
     nullptr, nullptr, nullptr, "float"},
    {"score", [](PyObject* self, void*) { return read_converted<ProductHit, &ProductHit::score>(self, f32_to_py); },
     nullptr, nullptr, nullptr, "float"},
};

// The same flattening as for products, with the customer's email in place of a description. Other
// members of the customer are not reachable from the result object; exposing one takes a new row
// here.
const AttrRow kCustomerResultFields[] = {
    {"id",
     [](PyObject* self, void*) {
       // Gives the id in the text form that index_customer accepts.
       return read_converted<CustomerHit, &CustomerHit::customer>(
           self, [](const customers::Customer& c) { return text_to_py(c.id.to_string()); });
     },
     nullptr, nullptr, nullptr, "str"},
    {"name",
     [](PyObject* self, void*) {
       // The engine keeps two names, while Python sees one: "Ada" and "Lovelace" become "Ada
       // Lovelace". The space is added whatever the parts hold, so an empty last name gives "Ada "
       // with the space at the end.
       return read_converted<CustomerHit, &CustomerHit::customer>(
           self, [](const customers::Customer& c) { return text_to_py(c.first_name + " " + c.last_name); });
     },
     nullptr, nullptr, nullptr, "str"},
    {"email",
     [](PyObject* self, void*) {
       return read_converted<CustomerHit, &CustomerHit::customer>(
           self, [](const customers::Customer& c) { return text_to_py(c.email); });
     },
     nullptr, nullptr, nullptr, "str"},
    {"distance",
     [](PyObject* self, void*) { return read_converted<CustomerHit, &CustomerHit::distance>(self, f32_to_py); }, nullptr,
     nullptr, nullptr, "float"},
    {"score", [](PyObject* self, void*) { return read_converted<CustomerHit, &CustomerHit::score>(self, f32_to_py); },
     nullptr, nullptr, nullptr, "float"},
};

// Each value is read from the record as the engine filled it in. total_count is a member of its
// own and is not added up here, so code that fills the record has to keep it in step with the four
// counts.
const AttrRow kEmbeddingStatsFields[] = {
    {"product_count", get_field<EmbeddingStatsRecord, &EmbeddingStatsRecord::product_count>, nullptr, nullptr},
    {"customer_count", get_field<EmbeddingStatsRecord, &EmbeddingStatsRecord::customer_count>, nullptr, nullptr},
    {"order_count", get_field<EmbeddingStatsRecord, &EmbeddingStatsRecord::order_count>, nullptr, nullptr},
    {"inventory_count", get_field<EmbeddingStatsRecord, &EmbeddingStatsRecord::inventory_count>, nullptr, nullptr},
    {"total_count", get_field<EmbeddingStatsRecord, &EmbeddingStatsRecord::total_count>, nullptr, nullptr},
    {"model", get_field<EmbeddingStatsRecord, &EmbeddingStatsRecord::model>, nullptr, nullptr},
    {"dimensions", get_field<EmbeddingStatsRecord, &EmbeddingStatsRecord::dimensions>, nullptr, nullptr},
};

// Rows may carry a sixth text after the return annotation, holding the longer notes and the
// argument descriptions. Those texts state defaults that are applied elsewhere, so a changed
// default has to be changed here too. The return annotations follow the result step of each
// method: those ending in optional_record say "SearchConfig | None", those ending in
// create_py_object say "SearchConfig".
const MethodRow kSearchConfigsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<10>)), {},
     "Whether the search-configuration backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(search_config_create), kSearchConfigCreateParams,
     "Create a search configuration.",
     "-> SearchConfig",
     "A configuration is only stored: the product and vector searches do not read it. A new one is inactive\n"
     "until set_active.\n\n"
     "Args:\n"
     "    name: Label of the configuration (not unique)\n"
     "    description: Free-text description (default None: none)\n"
     "    searchable_fields: Fields to search and their weights (default None: none)\n"
     "    facets: Facets to offer (default None: none)\n"
     "    synonyms: Groups of words that count as the same (default None: none)\n"
     "    boost_rules: Field values whose matches rank higher (default None: none)"},
    {"get", KPY_METHOD(search_config_get), kSearchConfigGetParams, "Get a search configuration by ID.",
     "-> SearchConfig | None",
     "Args:\n"
     "    id: The configuration's UUID\n\n"
     "Returns:\n"
     "    The configuration, or None when none has that id"},
    {"update", KPY_METHOD(search_config_update), kSearchConfigUpdateParams,
     "Update a search configuration.",
     "-> SearchConfig",
     "Args:\n"
     "    id: The configuration's UUID\n"
     "    name: New label (default None: unchanged)\n"
     "    description: New description; a stored one cannot be cleared (default None: unchanged)\n"
     "    searchable_fields: New fields, replacing the stored list; an empty list empties it\n"
     "        (default None: unchanged)\n"
     "    facets: New facets, replacing the stored list (default None: unchanged)\n"
     "    synonyms: New synonym groups, replacing the stored list (default None: unchanged)\n"
     "    boost_rules: New boost rules, replacing the stored list (default None: unchanged)\n"
     "    is_active: Sets this configuration's flag alone, so several may end up active; set_active makes\n"
     "        one the only active configuration (default None: unchanged)"},
    {"list", KPY_METHOD(search_config_list), kSearchConfigListParams,
     "List search configurations matching "
     "the filter.",
     "-> list[SearchConfig]",
     "Args:\n"
     "    is_active: Only active (True) or inactive (False) configurations (default None: both)\n"
     "    name: Only configurations whose name contains this text, ASCII case ignored (default None: any)\n"
     "    limit: Most configurations to return, capped at 1000 (default None: 500)\n"
     "    offset: Configurations to skip first (default None: 0)"},
    {"delete", KPY_METHOD(search_config_delete), kSearchConfigDeleteParams, "Delete a search configuration.",
     "-> None",
     "Args:\n"
     "    id: The configuration's UUID; an unknown id is no error"},
    {"get_active", KPY_METHOD(search_config_get_active), {},
     "The currently active search configuration, if any.",
     "-> SearchConfig | None"},
    {"set_active", KPY_METHOD(search_config_set_active), kSearchConfigSetActiveParams,
     "Make a configuration active, deactivating the current one.",
     "-> SearchConfig",
     "Args:\n"
     "    id: The configuration's UUID; an unknown id fails and leaves the active one as it was"},
};


}  // namespace

namespace cls {

// Backed by its own object type rather than a RecordObject, so basicsize and dealloc must both
// stay those of VectorSearchObject. Designated initializers have to follow the order in which
// ClassDecl declares its members, here and in the declarations below.
ClassDecl VectorSearch{
    .name = "VectorSearch",
    .doc = "Vector search API for semantic similarity search.\n"
        "\n"
        "Uses OpenAI text-embedding-3-small for generating embeddings.",
    .basicsize = sizeof(VectorSearchObject),
    .dealloc = dealloc_vector_search,
    .methods = kVectorSearchMethods,
    .enums = kVectorSearchEnums,
};

// The record type appears in basicsize, in dealloc and in the getters of the field table, and must
// be the same in all of them: the size reserves room for the record, dealloc destroys it and the
// getters read it in place. This holds for each record class below.
ClassDecl ProductSearchResult{
    .name = "ProductSearchResult",
    .doc = "Product search result with similarity score.",
    .basicsize = sizeof(RecordObject<search::ProductHit>),
    .dealloc = dealloc_record<search::ProductHit>,
    .fields = kProductResultFields,
};

// No constructor is declared, unlike the input classes: a result is made by the binding from a hit
// the engine returned.
ClassDecl CustomerSearchResult{
    .name = "CustomerSearchResult",
    .doc = "Customer search result with similarity score.",
    .basicsize = sizeof(RecordObject<search::CustomerHit>),
    .dealloc = dealloc_record<search::CustomerHit>,
    .fields = kCustomerResultFields,
};

// A snapshot: the object holds its own record, so indexing or clearing afterwards does not change
// the counts it shows. Call stats again for new ones.
ClassDecl EmbeddingStats{
    .name = "EmbeddingStats",
    .doc = "Embedding statistics.",
    .basicsize = sizeof(RecordObject<search::EmbeddingStatsRecord>),
    .dealloc = dealloc_record<search::EmbeddingStatsRecord>,
    .fields = kEmbeddingStatsFields,
};

// Unlike the result classes, this has a constructor and a table of its parameters; the same table
// drives the argument reading in construct_search_field_input. The defaults named in the text,
// "standard" and True, are applied by fields_of, and the object itself reads None for a value that
// was left out.
ClassDecl SearchFieldInput{
    .name = "SearchFieldInput",
    .doc = "A searchable field passed to create/update.",
    .basicsize = sizeof(RecordObject<SearchFieldInputPy>),
    .dealloc = dealloc_record<SearchFieldInputPy>,
    .constructor = construct_search_field_input,
    .fields = kSearchFieldInputFields,
    .init_params = kConstructSearchFieldInputParams,
    .init_stub_doc = "The tokenizer text is checked only when the field is passed to SearchConfigs.create or\n"
                     "update.\n\n"
                     "Args:\n"
                     "    field_name: Name of the field to search\n"
                     "    weight: Relative weight of a match in this field (a float)\n"
                     "    tokenizer: How the field's text is split, a SearchTokenizer text in any case\n"
                     "        (default None: \"standard\")\n"
                     "    enabled: Whether the field is searched (default None: True)",
};

// The stated defaults, "value", 0 and no limit, come from facets_of and must be kept in step with
// it. The 32-bit range of sort_order and the ban on negative max_values are checked earlier, when
// the object is constructed or assigned to.
ClassDecl FacetConfigInput{
    .name = "FacetConfigInput",
    .doc = "A facet configuration passed to create/update.",
    .basicsize = sizeof(RecordObject<FacetConfigInputPy>),
    .dealloc = dealloc_record<FacetConfigInputPy>,
    .constructor = construct_facet_config_input,
    .fields = kFacetConfigInputFields,
    .init_params = kConstructFacetConfigInputParams,
    .init_stub_doc = "The facet type text is checked only when the facet is passed to SearchConfigs.create or\n"
                     "update.\n\n"
                     "Args:\n"
                     "    field_name: Name of the field the facet counts\n"
                     "    display_name: Label shown for the facet\n"
                     "    facet_type: A SearchFacetType text in any case (default None: \"value\")\n"
                     "    sort_order: Position among the facets, lower first; a 32-bit integer, negative allowed\n"
                     "        (default None: 0)\n"
                     "    max_values: Most values the facet shows, not negative (default None: no limit)",
};

// There is no late check for this class: both values are plain text, so once the constructor
// accepts them, create and update copy them over as they are.
ClassDecl SynonymGroupInput{
    .name = "SynonymGroupInput",
    .doc = "A synonym group passed to create/update.",
    .basicsize = sizeof(RecordObject<SynonymGroupInputPy>),
    .dealloc = dealloc_record<SynonymGroupInputPy>,
    .constructor = construct_synonym_group_input,
    .fields = kSynonymGroupInputFields,
    .init_params = kConstructSynonymGroupInputParams,
    .init_stub_doc = "Args:\n"
                     "    canonical: The word the group stands for\n"
                     "    synonyms: The words that count as the canonical one (a list, not a single text)",
};

// Here too everything is settled at construction. The factor is handed on as given, with no range
// applied on its way to the engine's rule.
ClassDecl BoostRuleInput{
    .name = "BoostRuleInput",
    .doc = "A relevance boost rule passed to create/update.",
    .basicsize = sizeof(RecordObject<BoostRuleInputPy>),
    .dealloc = dealloc_record<BoostRuleInputPy>,
    .constructor = construct_boost_rule_input,
    .fields = kBoostRuleInputFields,
    .init_params = kConstructBoostRuleInputParams,
    .init_stub_doc = "Args:\n"
                     "    field: Name of the field the rule looks at\n"
                     "    value_match: The field value that earns the boost\n"
                     "    boost_factor: How strongly matching items are boosted (a float)",
};

// Shares its name with the engine record search::SearchField. Inside this namespace the bare name
// means the class declaration, which is why the record type is written with search:: in front.
ClassDecl SearchField{
    .name = "SearchField",
    .doc = "A searchable field on a search configuration.",
    .basicsize = sizeof(RecordObject<search::SearchField>),
    .dealloc = dealloc_record<search::SearchField>,
    .fields = kSearchFieldFields,
};

// The stored counterpart of FacetConfigInput. The two are separate Python classes, so a facet read
// from a configuration has to be rebuilt as a FacetConfigInput before it is passed to update.
ClassDecl FacetConfig{
    .name = "FacetConfig",
    .doc = "A facet on a search configuration.",
    .basicsize = sizeof(RecordObject<search::FacetConfig>),
    .dealloc = dealloc_record<search::FacetConfig>,
    .fields = kFacetConfigFields,
};

// Made when the synonyms list of a configuration is read; kSearchConfigFields names this
// declaration as the class of those elements.
ClassDecl SynonymGroup{
    .name = "SynonymGroup",
    .doc = "A synonym group on a search configuration.",
    .basicsize = sizeof(RecordObject<search::SynonymGroup>),
    .dealloc = dealloc_record<search::SynonymGroup>,
    .fields = kSynonymGroupFields,
};

// As with the other nested classes, instances come from reading a configuration, here its
// boost_rules list.
ClassDecl BoostRule{
    .name = "BoostRule",
    .doc = "A relevance boost rule on a search configuration.",
    .basicsize = sizeof(RecordObject<search::BoostRule>),
    .dealloc = dealloc_record<search::BoostRule>,
    .fields = kBoostRuleFields,
};

// What create, update, get, list, get_active and set_active hand back. Each call wraps the record
// it received, so an object obtained before an update keeps showing the old values.
ClassDecl SearchConfig{
    .name = "SearchConfig",
    .doc = "A search configuration. Timestamps are RFC3339 strings.",
    .basicsize = sizeof(RecordObject<search::SearchConfig>),
    .dealloc = dealloc_record<search::SearchConfig>,
    .fields = kSearchConfigFields,
};

// Holds methods only and no record, so it uses the general ApiObject with its matching dealloc.
// The enumerations listed here are the ones the @ marks in the parameter and field tables refer
// to.
ClassDecl SearchConfigs{
    .name = "SearchConfigs",
    .doc = "Search configuration operations. Enums cross as snake_case strings and\n"
        "timestamps as RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSearchConfigsMethods,
    .enums = kSearchConfigsEnums,
};

}  // namespace cls
}  // namespace kestrune::py
