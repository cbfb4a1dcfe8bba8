// The catalog area's Python-facing records (every field already in the form
// Python reads: texts for identifiers, decimals and instants), the
// conversions from the engine's records, and the entry points that catalog_classes.cpp lists in its
// class tables. Helpers live in namespace `catalog` so that they cannot clash
// with another area's.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/py_ref.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/catalog/channels/model.hpp"
#include "engine/domains/catalog/custom_objects/model.hpp"
#include "engine/domains/catalog/products/model.hpp"
#include "engine/domains/catalog/units_of_measure/model.hpp"

namespace kestrune::py {

// ---- Python-facing records ----

// Product and ProductVariant objects hold the engine's records as they are;
// their getters (runtime/record_getters.hpp) render fields when they are read.
using ProductPy = catalog::Product;
using ProductVariantPy = catalog::ProductVariant;

struct CreateProductVariantInputPy {
  std::string sku;
  double price = 0.0;
  std::optional<std::string> name;
  std::optional<double> compare_at_price;
};

struct CustomFieldDefinitionPy {
  std::string key, field_type;
  bool required = false;
  bool list = false;
  std::optional<std::string> description;
};

struct CustomFieldDefinitionInputPy {
  std::string key, field_type;
  bool required = false;
  bool list = false;
  std::optional<std::string> description;
};

struct CustomObjectTypePy {
  std::string id, handle, display_name, description;
  std::vector<CustomFieldDefinitionPy> fields;
  std::string created_at, updated_at;
  std::int32_t version = 1;
};

struct CustomObjectPy {
  std::string id, type_id, type_handle;
  std::optional<std::string> handle, owner_type, owner_id;
  std::string values_json, created_at, updated_at;
  std::int32_t version = 1;
};

struct ChannelPy {
  std::string id, name, channel_type;
  std::optional<std::string> integration;
  std::string status;
  bool api_locked = false;
  std::optional<std::string> default_warehouse_id;
  std::vector<std::string> tags;
  std::string metadata, created_at, updated_at;
};

struct ChannelProductMappingPy {
  std::string channel_id, channel_sku, product_id, internal_sku, created_at, updated_at;
};

struct ChannelProductSyncItemPy {
  std::string channel_sku;
  std::optional<std::string> product_id, internal_sku;
  bool delete_ = false;
};

struct UnitClassPy {
  std::string id, name;
  std::optional<std::string> description, base_uom_id;
  std::string created_at, updated_at;
};

struct UnitOfMeasurePy {
  std::string id, unit_class_id, name, abbreviation, factor;
  bool is_base = false;
  std::string created_at, updated_at;
};

struct UnitConversionRulePy {
  std::string id, rule_type;
  std::optional<std::string> product_id;
  std::string from_uom_id, to_uom_id, factor, created_at, updated_at;
};

namespace catalog_py {

// ---- Conversions from engine records ----

CustomObjectTypePy custom_object_type_to_py(const catalog::CustomObjectType& t);
CustomObjectPy custom_object_to_py(const catalog::CustomObject& o);
ChannelPy channel_to_py(const catalog::Channel& c);
ChannelProductMappingPy mapping_to_py(const catalog::ChannelProductMapping& m);
UnitClassPy unit_class_to_py(const catalog::UnitClass& c);
UnitOfMeasurePy unit_to_py(const catalog::UnitOfMeasure& u);
UnitConversionRulePy rule_to_py(const catalog::UnitConversionRule& r);

// ---- Method entry points (METH_FASTCALL | METH_KEYWORDS unless noted) ----

#define KPY_CATALOG_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_CATALOG_METHOD(products_create);
inline constexpr Param kProductsCreateParams[] = {
    {"name", "str"},
    {"description", "str | None", "None"},
    {"variants", "Sequence[CreateProductVariantInput] | None", "None"},
};
KPY_CATALOG_METHOD(products_get);
inline constexpr Param kProductsGetParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(products_get_variant_by_sku);
inline constexpr Param kProductsGetVariantBySkuParams[] = {{"sku", "str"}};
PyObject* products_list(PyObject* self, PyObject*);   // METH_NOARGS
PyObject* products_count(PyObject* self, PyObject*);  // METH_NOARGS
PyObject* product_repr(PyObject* self);
PyObject* product_variant_repr(PyObject* self);
PyObject* construct_create_product_variant_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructCreateProductVariantInputParams[] = {
    {"sku", "str"},
    {"price", "float"},
    {"name", "str | None", "None"},
    {"compare_at_price", "float | None", "None"},
};

// The texts the enumerated arguments take, listed by the engine's parse
// tables, for the stub.
std::vector<std::string> channel_type_texts();
std::vector<std::string> channel_status_texts();
std::vector<std::string> conversion_rule_type_texts();
std::vector<std::string> custom_field_type_texts();

KPY_CATALOG_METHOD(custom_objects_create_type);
inline constexpr Param kCustomObjectsCreateTypeParams[] = {
    {"handle", "str"},
    {"display_name", "str"},
    {"description", "str | None", "None"},
    {"fields", "Sequence[CustomFieldDefinitionInput] | None", "None"},
};
KPY_CATALOG_METHOD(custom_objects_get_type);
inline constexpr Param kCustomObjectsGetTypeParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(custom_objects_get_type_by_handle);
inline constexpr Param kCustomObjectsGetTypeByHandleParams[] = {{"handle", "str"}};
KPY_CATALOG_METHOD(custom_objects_update_type);
inline constexpr Param kCustomObjectsUpdateTypeParams[] = {
    {"id", "str"},
    {"display_name", "str | None", "None"},
    {"description", "str | None", "None"},
    {"fields", "Sequence[CustomFieldDefinitionInput] | None", "None"},
};
KPY_CATALOG_METHOD(custom_objects_list_types);
inline constexpr Param kCustomObjectsListTypesParams[] = {
    {"search", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CATALOG_METHOD(custom_objects_delete_type);
inline constexpr Param kCustomObjectsDeleteTypeParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(custom_objects_create_object);
inline constexpr Param kCustomObjectsCreateObjectParams[] = {
    {"type_handle", "str"},
    {"values_json", "str"},
    {"handle", "str | None", "None"},
    {"owner_type", "str | None", "None"},
    {"owner_id", "str | None", "None"},
};
KPY_CATALOG_METHOD(custom_objects_get_object);
inline constexpr Param kCustomObjectsGetObjectParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(custom_objects_get_object_by_handle);
inline constexpr Param kCustomObjectsGetObjectByHandleParams[] = {
    {"type_handle", "str"},
    {"object_handle", "str"},
};
KPY_CATALOG_METHOD(custom_objects_update_object);
inline constexpr Param kCustomObjectsUpdateObjectParams[] = {
    {"id", "str"},
    {"handle", "str | None", "None"},
    {"owner_type", "str | None", "None"},
    {"owner_id", "str | None", "None"},
    {"values_json", "str | None", "None"},
};
KPY_CATALOG_METHOD(custom_objects_list_objects);
inline constexpr Param kCustomObjectsListObjectsParams[] = {
    {"type_handle", "str | None", "None"},
    {"owner_type", "str | None", "None"},
    {"owner_id", "str | None", "None"},
    {"handle", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CATALOG_METHOD(custom_objects_delete_object);
inline constexpr Param kCustomObjectsDeleteObjectParams[] = {{"id", "str"}};
PyObject* construct_custom_field_definition_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructCustomFieldDefinitionInputParams[] = {
    {"key", "str"},
    {"field_type", "str @CustomFieldType"},
    {"required", "bool", "False"},
    {"list", "bool", "False"},
    {"description", "str | None", "None"},
};

KPY_CATALOG_METHOD(channels_create);
inline constexpr Param kChannelsCreateParams[] = {
    {"name", "str"},
    {"channel_type", "str @ChannelType"},
    {"integration", "str | None", "None"},
    {"default_warehouse_id", "str | None", "None"},
    {"tags", "Sequence[str] | None", "None"},
    {"metadata", "str | None", "None"},
};
KPY_CATALOG_METHOD(channels_get);
inline constexpr Param kChannelsGetParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(channels_update);
inline constexpr Param kChannelsUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"integration", "str | None", "None"},
    {"status", "str | None @ChannelStatus", "None"},
    {"default_warehouse_id", "str | None", "None"},
    {"tags", "Sequence[str] | None", "None"},
    {"metadata", "str | None", "None"},
};
KPY_CATALOG_METHOD(channels_list);
inline constexpr Param kChannelsListParams[] = {
    {"channel_type", "str | None @ChannelType", "None"},
    {"status", "str | None @ChannelStatus", "None"},
    {"integration", "str | None", "None"},
    {"api_locked", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CATALOG_METHOD(channels_delete);
inline constexpr Param kChannelsDeleteParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(channels_set_lock);
inline constexpr Param kChannelsSetLockParams[] = {{"id", "str"}, {"locked", "bool"}};
KPY_CATALOG_METHOD(channels_sync_products);
inline constexpr Param kChannelsSyncProductsParams[] = {
    {"id", "str"},
    {"items", "Sequence[ChannelProductSyncItem]"},
};
KPY_CATALOG_METHOD(channels_list_product_mappings);
inline constexpr Param kChannelsListProductMappingsParams[] = {{"id", "str"}};
PyObject* construct_channel_product_sync_item(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructChannelProductSyncItemParams[] = {
    {"channel_sku", "str"},
    {"product_id", "str | None", "None"},
    {"internal_sku", "str | None", "None"},
    {"delete", "bool", "False"},
};

KPY_CATALOG_METHOD(units_create_class);
inline constexpr Param kUnitsCreateClassParams[] = {{"name", "str"}, {"description", "str | None", "None"}};
PyObject* units_list_classes(PyObject* self, PyObject*);  // METH_NOARGS
KPY_CATALOG_METHOD(units_delete_class);
inline constexpr Param kUnitsDeleteClassParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(units_create_uom);
inline constexpr Param kUnitsCreateUomParams[] = {
    {"unit_class_id", "str"},
    {"name", "str"},
    {"abbreviation", "str"},
    {"factor", "str"},
};
KPY_CATALOG_METHOD(units_list_uoms);
inline constexpr Param kUnitsListUomsParams[] = {
    {"class_id", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CATALOG_METHOD(units_set_base_uom);
inline constexpr Param kUnitsSetBaseUomParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(units_delete_uom);
inline constexpr Param kUnitsDeleteUomParams[] = {{"id", "str"}};
KPY_CATALOG_METHOD(units_create_rule);
inline constexpr Param kUnitsCreateRuleParams[] = {
    {"rule_type", "str @ConversionRuleType"},
    {"from_uom_id", "str"},
    {"to_uom_id", "str"},
    {"factor", "str"},
    {"product_id", "str | None", "None"},
};
PyObject* units_list_rules(PyObject* self, PyObject*);  // METH_NOARGS
KPY_CATALOG_METHOD(units_delete_rule);
inline constexpr Param kUnitsDeleteRuleParams[] = {{"id", "str"}};

#undef KPY_CATALOG_METHOD

}  // namespace catalog_py
}  // namespace kestrune::py
