// Python classes of the catalog area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables; the entry points live in catalog_*.cpp.

#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {
namespace {

using namespace catalog_py;

constexpr int kArgs = METH_FASTCALL | METH_KEYWORDS;

constexpr const char* kAsciiFoldedRefused = "ASCII letters match in either case; any other text is refused";

const EnumDecl kChannelsEnums[] = {
    {"ChannelType", channel_type_texts, kAsciiFoldedRefused},
    {"ChannelStatus", channel_status_texts, kAsciiFoldedRefused},
};
const EnumDecl kUnitsOfMeasureEnums[] = {{"ConversionRuleType", conversion_rule_type_texts, kAsciiFoldedRefused}};
const EnumDecl kCustomObjectsApiEnums[] = {{"CustomFieldType", custom_field_type_texts, kAsciiFoldedRefused}};

template <typename R, auto Member>
constexpr AttrRow read_only(const char* name, const char* doc = nullptr) {
  return AttrRow{name, get_field<R, Member>, nullptr, doc};
}

template <typename R, auto Member>
constexpr AttrRow read_write(const char* name) {
  return AttrRow{name, get_field<R, Member>, set_field<R, Member>, nullptr, const_cast<char*>(name)};
}

// ---- Products ----

const MethodRow kProductsMethods[] = {
    {"create", KPY_METHOD(products_create), kArgs, "create($self, name, description=None, variants=None)\n--\n\n",
     "name: str, description: str | None, variants: Sequence[CreateProductVariantInput] | None -> Product"},
    {"get", KPY_METHOD(products_get), kArgs, "get($self, id)\n--\n\n",
     "id: str -> Product | None"},
    {"get_variant_by_sku", KPY_METHOD(products_get_variant_by_sku), kArgs, "get_variant_by_sku($self, sku)\n--\n\n",
     "sku: str -> ProductVariant | None"},
    {"list", KPY_METHOD(products_list), METH_NOARGS, "list($self)\n--\n\n",
     "-> list[Product]"},
    {"count", KPY_METHOD(products_count), METH_NOARGS, "count($self)\n--\n\n",
     "-> int"},
};

PyObject* get_product_status(PyObject* self, void*) {
  return read_converted<ProductPy, &ProductPy::status>(
      self, [](catalog::ProductStatus s) { return text_to_py(catalog::product_status_text(s)); });
}

const AttrRow kProductFields[] = {
    AttrRow{"id", get_uuid_text<ProductPy, &ProductPy::id>, nullptr, nullptr},
    read_only<ProductPy, &ProductPy::name>("name"),
    read_only<ProductPy, &ProductPy::slug>("slug"),
    read_only<ProductPy, &ProductPy::description>("description"),
    AttrRow{"status", get_product_status, nullptr, nullptr, nullptr, "str"},
    AttrRow{"created_at", get_instant_text<ProductPy, &ProductPy::created_at>, nullptr, nullptr},
    AttrRow{"updated_at", get_instant_text<ProductPy, &ProductPy::updated_at>, nullptr, nullptr},
};

using VariantPy = ProductVariantPy;
const AttrRow kProductVariantFields[] = {
    AttrRow{"id", get_uuid_text<VariantPy, &VariantPy::id>, nullptr, nullptr},
    AttrRow{"product_id", get_uuid_text<VariantPy, &VariantPy::product_id>, nullptr, nullptr},
    read_only<VariantPy, &VariantPy::sku>("sku"),
    read_only<VariantPy, &VariantPy::name>("name"),
    AttrRow{"price", get_decimal_f64<VariantPy, &VariantPy::price>, nullptr, nullptr},
    AttrRow{"price_exact", get_decimal_text<VariantPy, &VariantPy::price>, nullptr, nullptr},
    AttrRow{"compare_at_price", get_decimal_f64<VariantPy, &VariantPy::compare_at_price>, nullptr, nullptr},
    AttrRow{"compare_at_price_exact", get_decimal_text<VariantPy, &VariantPy::compare_at_price>, nullptr, nullptr},
    read_only<VariantPy, &VariantPy::is_default>("is_default"),
};

const AttrRow kCreateProductVariantInputFields[] = {
    read_write<CreateProductVariantInputPy, &CreateProductVariantInputPy::sku>("sku"),
    read_write<CreateProductVariantInputPy, &CreateProductVariantInputPy::price>("price"),
    read_write<CreateProductVariantInputPy, &CreateProductVariantInputPy::name>("name"),
    read_write<CreateProductVariantInputPy, &CreateProductVariantInputPy::compare_at_price>("compare_at_price"),
};

// ---- Custom objects ----

const MethodRow kCustomObjectsApiMethods[] = {
    {"create_type", KPY_METHOD(custom_objects_create_type), kArgs,
     "create_type($self, handle, display_name, description=None, fields=None)\n--\n\n"
     "Create a new custom object type (schema).",
     "handle: str, display_name: str, description: str | None, fields: Sequence[CustomFieldDefinitionInput] | None -> CustomObjectType"},
    {"get_type", KPY_METHOD(custom_objects_get_type), kArgs,
     "get_type($self, id)\n--\n\nGet a custom object type by ID.",
     "id: str -> CustomObjectType | None"},
    {"get_type_by_handle", KPY_METHOD(custom_objects_get_type_by_handle), kArgs,
     "get_type_by_handle($self, handle)\n--\n\nGet a custom object type by handle.",
     "handle: str -> CustomObjectType | None"},
    {"update_type", KPY_METHOD(custom_objects_update_type), kArgs,
     "update_type($self, id, display_name=None, description=None, fields=None)\n--\n\n"
     "Update a custom object type.",
     "id: str, display_name: str | None, description: str | None, fields: Sequence[CustomFieldDefinitionInput] | None -> CustomObjectType"},
    {"list_types", KPY_METHOD(custom_objects_list_types), kArgs,
     "list_types($self, search=None, limit=None, offset=None)\n--\n\nList custom object types.",
     "search: str | None, limit: int | None, offset: int | None -> list[CustomObjectType]"},
    {"delete_type", KPY_METHOD(custom_objects_delete_type), kArgs,
     "delete_type($self, id)\n--\n\nDelete a custom object type.",
     "id: str -> None"},
    {"create_object", KPY_METHOD(custom_objects_create_object), kArgs,
     "create_object($self, type_handle, values_json, handle=None, owner_type=None, owner_id=None)\n--\n\n"
     "Create a new custom object record.",
     "type_handle: str, values_json: str, handle: str | None, owner_type: str | None, owner_id: str | None -> CustomObject"},
    {"get_object", KPY_METHOD(custom_objects_get_object), kArgs,
     "get_object($self, id)\n--\n\nGet a custom object record by ID.",
     "id: str -> CustomObject | None"},
    {"get_object_by_handle", KPY_METHOD(custom_objects_get_object_by_handle), kArgs,
     "get_object_by_handle($self, type_handle, object_handle)\n--\n\n"
     "Get a custom object record by type handle and object handle.",
     "type_handle: str, object_handle: str -> CustomObject | None"},
    {"update_object", KPY_METHOD(custom_objects_update_object), kArgs,
     "update_object($self, id, handle=None, owner_type=None, owner_id=None, values_json=None)\n--\n\n"
     "Update a custom object record.",
     "id: str, handle: str | None, owner_type: str | None, owner_id: str | None, values_json: str | None -> CustomObject"},
    {"list_objects", KPY_METHOD(custom_objects_list_objects), kArgs,
     "list_objects($self, type_handle=None, owner_type=None, owner_id=None, handle=None, limit=None, "
     "offset=None)\n--\n\nList custom object records.",
     "type_handle: str | None, owner_type: str | None, owner_id: str | None, handle: str | None, limit: int | None, offset: int | None -> list[CustomObject]"},
    {"delete_object", KPY_METHOD(custom_objects_delete_object), kArgs,
     "delete_object($self, id)\n--\n\nDelete a custom object record.",
     "id: str -> None"},
};

const AttrRow kCustomObjectTypeFields[] = {
    read_only<CustomObjectTypePy, &CustomObjectTypePy::id>("id"),
    read_only<CustomObjectTypePy, &CustomObjectTypePy::handle>("handle"),
    read_only<CustomObjectTypePy, &CustomObjectTypePy::display_name>("display_name"),
    read_only<CustomObjectTypePy, &CustomObjectTypePy::description>("description"),
    AttrRow{"fields", get_record_list<CustomObjectTypePy, CustomFieldDefinitionPy, &CustomObjectTypePy::fields>,
            nullptr, nullptr, &cls::CustomFieldDefinition},
    read_only<CustomObjectTypePy, &CustomObjectTypePy::created_at>("created_at"),
    read_only<CustomObjectTypePy, &CustomObjectTypePy::updated_at>("updated_at"),
    read_only<CustomObjectTypePy, &CustomObjectTypePy::version>("version"),
};

const AttrRow kCustomFieldDefinitionFields[] = {
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::key>("key"),
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::field_type>("field_type"),
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::required>("required"),
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::list>("list"),
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::description>("description"),
};

const AttrRow kCustomFieldDefinitionInputFields[] = {
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::key>("key"),
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::field_type>("field_type"),
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::required>("required"),
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::list>("list"),
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::description>("description"),
};

const AttrRow kCustomObjectFields[] = {
    read_only<CustomObjectPy, &CustomObjectPy::id>("id"),
    read_only<CustomObjectPy, &CustomObjectPy::type_id>("type_id"),
    read_only<CustomObjectPy, &CustomObjectPy::type_handle>("type_handle"),
    read_only<CustomObjectPy, &CustomObjectPy::handle>("handle"),
    read_only<CustomObjectPy, &CustomObjectPy::owner_type>("owner_type"),
    read_only<CustomObjectPy, &CustomObjectPy::owner_id>("owner_id"),
    read_only<CustomObjectPy, &CustomObjectPy::values_json>("values_json"),
    read_only<CustomObjectPy, &CustomObjectPy::created_at>("created_at"),
    read_only<CustomObjectPy, &CustomObjectPy::updated_at>("updated_at"),
    read_only<CustomObjectPy, &CustomObjectPy::version>("version"),
};

// ---- Channels ----

const MethodRow kChannelsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<11>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the channels backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(channels_create), kArgs,
     "create($self, name, channel_type, integration=None, default_warehouse_id=None, tags=None, "
     "metadata=None)\n--\n\nCreate a channel.\n\n`channel_type` is one of sales_channel, fulfillment_channel,\n"
     "end_to_end_channel and cannot be changed afterwards.",
     "name: str, channel_type: str @ChannelType, integration: str | None, default_warehouse_id: str | None, tags: Sequence[str] | None, metadata: str | None -> Channel"},
    {"get", KPY_METHOD(channels_get), kArgs,
     "get($self, id)\n--\n\nGet a channel by ID, or `None` when it does not exist.",
     "id: str -> Channel | None"},
    {"update", KPY_METHOD(channels_update), kArgs,
     "update($self, id, name=None, integration=None, status=None, default_warehouse_id=None, tags=None, "
     "metadata=None)\n--\n\nUpdate a channel (PATCH semantics; omitted fields are preserved).",
     "id: str, name: str | None, integration: str | None, status: str | None @ChannelStatus, default_warehouse_id: str | None, tags: Sequence[str] | None, metadata: str | None -> Channel"},
    {"list", KPY_METHOD(channels_list), kArgs,
     "list($self, channel_type=None, status=None, integration=None, api_locked=None, limit=None, "
     "offset=None)\n--\n\nList channels matching the given filters.",
     "channel_type: str | None @ChannelType, status: str | None @ChannelStatus, integration: str | None, api_locked: bool | None, limit: int | None, offset: int | None -> list[Channel]"},
    {"delete", KPY_METHOD(channels_delete), kArgs, "delete($self, id)\n--\n\nSoft-delete a channel.",
     "id: str -> None"},
    {"set_lock", KPY_METHOD(channels_set_lock), kArgs,
     "set_lock($self, id, locked)\n--\n\nLock or unlock a channel against external mutations.",
     "id: str, locked: bool -> Channel"},
    {"sync_products", KPY_METHOD(channels_sync_products), kArgs,
     "sync_products($self, id, items)\n--\n\nBulk upsert/delete channel SKU mappings. Returns the affected count.",
     "id: str, items: Sequence[ChannelProductSyncItem] -> int"},
    {"list_product_mappings", KPY_METHOD(channels_list_product_mappings), kArgs,
     "list_product_mappings($self, id)\n--\n\nList a channel's SKU mappings.",
     "id: str -> list[ChannelProductMapping]"},
};

const AttrRow kChannelFields[] = {
    read_only<ChannelPy, &ChannelPy::id>("id"),
    read_only<ChannelPy, &ChannelPy::name>("name"),
    read_only<ChannelPy, &ChannelPy::channel_type>("channel_type",
                                                   "sales_channel, fulfillment_channel, end_to_end_channel"),
    read_only<ChannelPy, &ChannelPy::integration>("integration"),
    read_only<ChannelPy, &ChannelPy::status>("status", "active, paused, deleted"),
    read_only<ChannelPy, &ChannelPy::api_locked>("api_locked"),
    read_only<ChannelPy, &ChannelPy::default_warehouse_id>("default_warehouse_id"),
    read_only<ChannelPy, &ChannelPy::tags>("tags"),
    read_only<ChannelPy, &ChannelPy::metadata>("metadata"),
    read_only<ChannelPy, &ChannelPy::created_at>("created_at"),
    read_only<ChannelPy, &ChannelPy::updated_at>("updated_at"),
};

const AttrRow kChannelProductMappingFields[] = {
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::channel_id>("channel_id"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::channel_sku>("channel_sku"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::product_id>("product_id"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::internal_sku>("internal_sku"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::created_at>("created_at"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::updated_at>("updated_at"),
};

const AttrRow kChannelProductSyncItemFields[] = {
    read_write<ChannelProductSyncItemPy, &ChannelProductSyncItemPy::channel_sku>("channel_sku"),
    read_write<ChannelProductSyncItemPy, &ChannelProductSyncItemPy::product_id>("product_id"),
    read_write<ChannelProductSyncItemPy, &ChannelProductSyncItemPy::internal_sku>("internal_sku"),
    read_write<ChannelProductSyncItemPy, &ChannelProductSyncItemPy::delete_>("delete"),
};

// ---- Units of measure ----

const MethodRow kUnitsOfMeasureMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<14>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the units-of-measure backend is available on this engine build.",
     "-> bool"},
    {"create_class", KPY_METHOD(units_create_class), kArgs,
     "create_class($self, name, description=None)\n--\n\nCreate a unit class.",
     "name: str, description: str | None -> UnitClass"},
    {"list_classes", KPY_METHOD(units_list_classes), METH_NOARGS, "list_classes($self)\n--\n\nList all unit classes.",
     "-> list[UnitClass]"},
    {"delete_class", KPY_METHOD(units_delete_class), kArgs, "delete_class($self, id)\n--\n\nDelete a unit class.",
     "id: str -> None"},
    {"create_uom", KPY_METHOD(units_create_uom), kArgs,
     "create_uom($self, unit_class_id, name, abbreviation, factor)\n--\n\nCreate a unit of measure within a class.",
     "unit_class_id: str, name: str, abbreviation: str, factor: str -> UnitOfMeasure"},
    {"list_uoms", KPY_METHOD(units_list_uoms), kArgs,
     "list_uoms($self, class_id=None, limit=None, offset=None)\n--\n\n"
     "List units of measure, optionally filtered by class.",
     "class_id: str | None, limit: int | None, offset: int | None -> list[UnitOfMeasure]"},
    {"set_base_uom", KPY_METHOD(units_set_base_uom), kArgs,
     "set_base_uom($self, id)\n--\n\nMark a UOM as the base unit for its class.",
     "id: str -> UnitOfMeasure"},
    {"delete_uom", KPY_METHOD(units_delete_uom), kArgs, "delete_uom($self, id)\n--\n\nDelete a unit of measure.",
     "id: str -> None"},
    {"create_rule", KPY_METHOD(units_create_rule), kArgs,
     "create_rule($self, rule_type, from_uom_id, to_uom_id, factor, product_id=None)\n--\n\n"
     "Create a conversion rule. `rule_type` is SYSTEM or SKU; SKU rules\n"
     "require `product_id` and SYSTEM rules must omit it.",
     "rule_type: str @ConversionRuleType, from_uom_id: str, to_uom_id: str, factor: str, product_id: str | None -> UnitConversionRule"},
    {"list_rules", KPY_METHOD(units_list_rules), METH_NOARGS, "list_rules($self)\n--\n\nList all conversion rules.",
     "-> list[UnitConversionRule]"},
    {"delete_rule", KPY_METHOD(units_delete_rule), kArgs, "delete_rule($self, id)\n--\n\nDelete a conversion rule.",
     "id: str -> None"},
};

const AttrRow kUnitClassFields[] = {
    read_only<UnitClassPy, &UnitClassPy::id>("id"),
    read_only<UnitClassPy, &UnitClassPy::name>("name"),
    read_only<UnitClassPy, &UnitClassPy::description>("description"),
    read_only<UnitClassPy, &UnitClassPy::base_uom_id>("base_uom_id"),
    read_only<UnitClassPy, &UnitClassPy::created_at>("created_at"),
    read_only<UnitClassPy, &UnitClassPy::updated_at>("updated_at"),
};

const AttrRow kUnitOfMeasureFields[] = {
    read_only<UnitOfMeasurePy, &UnitOfMeasurePy::id>("id"),
    read_only<UnitOfMeasurePy, &UnitOfMeasurePy::unit_class_id>("unit_class_id"),
    read_only<UnitOfMeasurePy, &UnitOfMeasurePy::name>("name"),
    read_only<UnitOfMeasurePy, &UnitOfMeasurePy::abbreviation>("abbreviation"),
    read_only<UnitOfMeasurePy, &UnitOfMeasurePy::factor>("factor",
                                                         "Exact decimal string relative to the class base unit"),
    read_only<UnitOfMeasurePy, &UnitOfMeasurePy::is_base>("is_base"),
    read_only<UnitOfMeasurePy, &UnitOfMeasurePy::created_at>("created_at"),
    read_only<UnitOfMeasurePy, &UnitOfMeasurePy::updated_at>("updated_at"),
};

const AttrRow kUnitConversionRuleFields[] = {
    read_only<UnitConversionRulePy, &UnitConversionRulePy::id>("id"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::rule_type>("rule_type", "SYSTEM or SKU"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::product_id>("product_id"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::from_uom_id>("from_uom_id"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::to_uom_id>("to_uom_id"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::factor>("factor", "Exact decimal string"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::created_at>("created_at"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::updated_at>("updated_at"),
};

}  // namespace

namespace cls {

ClassDecl Products{
    .name = "Products",
    .doc = "Product catalog operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kProductsMethods,
};

ClassDecl Product{
    .name = "Product",
    .doc = "Product data returned from operations.",
    .basicsize = sizeof(RecordObject<ProductPy>),
    .dealloc = dealloc_record<ProductPy>,
    .repr = product_repr,
    .fields = kProductFields,
};

ClassDecl ProductVariant{
    .name = "ProductVariant",
    .doc = "Product variant data.",
    .basicsize = sizeof(RecordObject<ProductVariantPy>),
    .dealloc = dealloc_record<ProductVariantPy>,
    .repr = product_variant_repr,
    .fields = kProductVariantFields,
};

ClassDecl CreateProductVariantInput{
    .name = "CreateProductVariantInput",
    .doc = "CreateProductVariantInput(sku, price, name=None, compare_at_price=None)\n--\n\n"
           "Input for creating a product variant.",
    .basicsize = sizeof(RecordObject<CreateProductVariantInputPy>),
    .dealloc = dealloc_record<CreateProductVariantInputPy>,
    .constructor = construct_create_product_variant_input,
    .fields = kCreateProductVariantInputFields,
    .init_types = "sku: str, price: float, name: str | None, compare_at_price: float | None",
};

ClassDecl CustomObjectsApi{
    .name = "CustomObjectsApi",
    .doc = "Custom objects API for defining schemas and storing typed records.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCustomObjectsApiMethods,
    .enums = kCustomObjectsApiEnums,
};

ClassDecl CustomObjectType{
    .name = "CustomObjectType",
    .doc = "Custom object type (schema) output.",
    .basicsize = sizeof(RecordObject<CustomObjectTypePy>),
    .dealloc = dealloc_record<CustomObjectTypePy>,
    .fields = kCustomObjectTypeFields,
};

ClassDecl CustomFieldDefinition{
    .name = "CustomFieldDefinition",
    .doc = "Custom field definition (output).",
    .basicsize = sizeof(RecordObject<CustomFieldDefinitionPy>),
    .dealloc = dealloc_record<CustomFieldDefinitionPy>,
    .fields = kCustomFieldDefinitionFields,
};

ClassDecl CustomFieldDefinitionInput{
    .name = "CustomFieldDefinitionInput",
    .doc = "CustomFieldDefinitionInput(key, field_type, required=False, list=False, description=None)\n--\n\n"
           "Input for defining a custom field in a type schema.",
    .basicsize = sizeof(RecordObject<CustomFieldDefinitionInputPy>),
    .dealloc = dealloc_record<CustomFieldDefinitionInputPy>,
    .constructor = construct_custom_field_definition_input,
    .fields = kCustomFieldDefinitionInputFields,
    .init_types = "key: str, field_type: str @CustomFieldType, required: bool, list: bool, description: str | None",
};

ClassDecl CustomObject{
    .name = "CustomObject",
    .doc = "Custom object record output.",
    .basicsize = sizeof(RecordObject<CustomObjectPy>),
    .dealloc = dealloc_record<CustomObjectPy>,
    .fields = kCustomObjectFields,
};

ClassDecl Channels{
    .name = "Channels",
    .doc = "Sales / fulfillment channel operations. Enums cross as snake_case strings,\n"
           "metadata as JSON strings, timestamps as RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kChannelsMethods,
    .enums = kChannelsEnums,
};

ClassDecl Channel{
    .name = "Channel",
    .doc = "A sales / fulfillment channel.",
    .basicsize = sizeof(RecordObject<ChannelPy>),
    .dealloc = dealloc_record<ChannelPy>,
    .fields = kChannelFields,
};

ClassDecl ChannelProductMapping{
    .name = "ChannelProductMapping",
    .doc = "A mapping between a channel-specific SKU and an internal product SKU.",
    .basicsize = sizeof(RecordObject<ChannelProductMappingPy>),
    .dealloc = dealloc_record<ChannelProductMappingPy>,
    .fields = kChannelProductMappingFields,
};

ClassDecl ChannelProductSyncItem{
    .name = "ChannelProductSyncItem",
    .doc = "ChannelProductSyncItem(channel_sku, product_id=None, internal_sku=None, delete=False)\n--\n\n"
           "One item in a bulk channel product sync request.\n\n"
           "Set `delete=True` to remove the mapping for `channel_sku` instead of\nupserting it.",
    .basicsize = sizeof(RecordObject<ChannelProductSyncItemPy>),
    .dealloc = dealloc_record<ChannelProductSyncItemPy>,
    .constructor = construct_channel_product_sync_item,
    .fields = kChannelProductSyncItemFields,
    .init_types = "channel_sku: str, product_id: str | None, internal_sku: str | None, delete: bool",
};

ClassDecl UnitClass{
    .name = "UnitClass",
    .doc = "A class of mutually-convertible units (e.g. Weight, Length).",
    .basicsize = sizeof(RecordObject<UnitClassPy>),
    .dealloc = dealloc_record<UnitClassPy>,
    .fields = kUnitClassFields,
};

ClassDecl UnitOfMeasure{
    .name = "UnitOfMeasure",
    .doc = "A unit of measure within a unit class.",
    .basicsize = sizeof(RecordObject<UnitOfMeasurePy>),
    .dealloc = dealloc_record<UnitOfMeasurePy>,
    .fields = kUnitOfMeasureFields,
};

ClassDecl UnitConversionRule{
    .name = "UnitConversionRule",
    .doc = "An explicit conversion rule between two units of measure.",
    .basicsize = sizeof(RecordObject<UnitConversionRulePy>),
    .dealloc = dealloc_record<UnitConversionRulePy>,
    .fields = kUnitConversionRuleFields,
};

ClassDecl UnitsOfMeasure{
    .name = "UnitsOfMeasure",
    .doc = "Units of measure operations: unit classes, units, and conversion rules.\n"
           "Quantities and factors are exchanged as exact decimal strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kUnitsOfMeasureMethods,
    .enums = kUnitsOfMeasureEnums,
};

}  // namespace cls
}  // namespace kestrune::py
