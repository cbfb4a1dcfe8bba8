// Python classes of the catalog area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables; the entry points live in catalog_*.cpp.

#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {
namespace {

using namespace catalog_py;


// Documentation text attached to the enum entries for values that callers pass in. It checks
// nothing itself, so it has to stay true of the parsing behind the methods that take these texts.
// By this rule "SALES_CHANNEL" is taken as sales_channel, while "sales channel" with a space is
// refused. Both entries of a same-named pair share it, so the pair agrees in its note as well as
// in its values.
constexpr const char* kAsciiFoldedRefused = "ASCII letters match in either case; any other text is refused";

// A channel and a conversion rule read their type and status as the methods
// take them: each read set, every value from the table the conversion renders
// by, bears the same name (the stub writer stops the build if the two ever
// differ).
const EnumDecl kChannelsEnums[] = {
    {"ChannelType", channel_type_texts, kAsciiFoldedRefused},
    {"ChannelStatus", channel_status_texts, kAsciiFoldedRefused},
    {"ChannelType", enum_texts<catalog::ChannelType, catalog::channel_type_text>, kAsciiFoldedRefused},
    {"ChannelStatus", enum_texts<catalog::ChannelStatus, catalog::channel_status_text>, kAsciiFoldedRefused},
};
// The two entries share a name for the same reason as the channel ones: the first gives the texts
// create_rule accepts, the second the texts a rule record renders. A new rule type therefore has
// to reach both sources. The custom field enums below go the other way and give the read set its
// own name, CustomFieldRecordType, so those two sets need not match.
const EnumDecl kUnitsOfMeasureEnums[] = {
    {"ConversionRuleType", conversion_rule_type_texts, kAsciiFoldedRefused},
    {"ConversionRuleType", enum_texts<catalog::ConversionRuleType, catalog::conversion_rule_type_text>,
     kAsciiFoldedRefused},
};
// A field definition reads its type by the stored text, from the table its
// conversion renders by.
const EnumDecl kCustomObjectsApiEnums[] = {
    {"CustomFieldType", custom_field_type_texts, kAsciiFoldedRefused},
    {"CustomFieldRecordType", enum_texts<catalog::CustomFieldType, catalog::custom_field_type_text>,
     "the texts a record reads back"},
};

// Builds the table row for an attribute that Python can read but not assign. The member pointer is
// a template argument, not a stored value, so each use yields its own plain getter function, which
// fits a function-pointer slot and needs no lookup at run time. R and Member must belong to the
// record type of the class that lists the row, because the getter receives just an untyped
// PyObject and cannot tell one record from another.
template <typename R, auto Member>
constexpr AttrRow read_only(const char* name, const char* doc = nullptr, const char* type = nullptr) {
  // The null setter is what makes the attribute read-only. The positions matter: name, getter,
  // setter, doc, an untyped extra pointer, then the type note. The fifth stays null because
  // get_field needs nothing beyond its template arguments. The name and doc pointers go in as they
  // are, so they must outlive the table; the string literals passed in this namespace do.
  return AttrRow{name, get_field<R, Member>, nullptr, doc, nullptr, type};
}

// Counterpart of read_only for input classes, whose objects Python code may still change after
// building them. It has no doc or type parameter, so these rows carry neither; the argument texts
// sit in init_stub_doc of the owning class instead.
template <typename R, auto Member>
constexpr AttrRow read_write(const char* name) {
  // The fifth slot hands the attribute name to the setter, since one set_field template serves all
  // writable members and its template arguments hold no name. The slot is an untyped non-const
  // pointer, hence the const_cast; the characters are usually a string literal, so nothing may
  // write through it.
  return AttrRow{name, get_field<R, Member>, set_field<R, Member>, nullptr, const_cast<char*>(name)};
}

// ---- Products ----

const MethodRow kProductsMethods[] = {
    {"create", KPY_METHOD(products_create), kProductsCreateParams, "",
     "-> Product",
     "The slug comes from the name and must be unique: a second product whose name gives the same slug\n"
     "fails with \"Duplicate product slug\". A new product is \"draft\"; its first variant is the default.\n\n"
     "Args:\n"
     "    name: Product name, not blank; the slug is made from it (lower case, other characters as \"-\")\n"
     "    description: Free text describing the product (default None: the empty text)\n"
     "    variants: CreateProductVariantInput objects, read at the call (default None: no variants); SKUs\n"
     "        must be unique, prices not negative"},
    {"get", KPY_METHOD(products_get), kProductsGetParams, "",
     "-> Product | None",
     "Args:\n"
     "    id: The product's UUID text (any case, with or without hyphens, braces or \"urn:uuid:\"); None\n"
     "        when no product has it"},
    {"get_variant_by_sku", KPY_METHOD(products_get_variant_by_sku), kProductsGetVariantBySkuParams, "",
     "-> ProductVariant | None",
     "Args:\n"
     "    sku: The variant's SKU, matched exactly, case included; None when no variant has it"},
    {"list", KPY_METHOD(products_list), {}, "",
     "-> list[Product]"},
    {"count", KPY_METHOD(products_count), {}, "",
     "-> int"},
};

// Turns the stored status enum into its text on reading. It goes through product_status_text, the
// same function that fills the ProductStatus entry in kProductsEnums, so the documented values and
// the values a product returns come from one place. The lambda captures nothing and works on the
// enum value alone; reaching the record inside self is left to read_converted.
PyObject* get_product_status(PyObject* self, void*) {
  return read_converted<ProductPy, &ProductPy::status>(
      self, [](catalog::ProductStatus s) { return text_to_py(catalog::product_status_text(s)); });
}

// ProductPy keeps its id, status and times in engine form, so those rows name converting getters
// and are written out by hand, while plain members go through read_only. Swapping a converting
// getter for read_only would bypass the conversion to text. The note "str @ProductStatus" refers
// by name to an enum declared on another class, Products, so a rename has to touch both.
const AttrRow kProductFields[] = {
    AttrRow{"id", get_uuid_text<ProductPy, &ProductPy::id>, nullptr, nullptr},
    read_only<ProductPy, &ProductPy::name>("name"),
    read_only<ProductPy, &ProductPy::slug>("slug"),
    read_only<ProductPy, &ProductPy::description>("description"),
    AttrRow{"status", get_product_status, nullptr, nullptr, nullptr, "str @ProductStatus"},
    AttrRow{"created_at", get_instant_text<ProductPy, &ProductPy::created_at>, nullptr, nullptr},
    AttrRow{"updated_at", get_instant_text<ProductPy, &ProductPy::updated_at>, nullptr, nullptr},
};

using VariantPy = ProductVariantPy;
// One stored decimal feeds two attributes. price passes through a double, price_exact through
// text: 19.99 has no exact binary form, so the float is just the nearest double, while the text
// comes straight from the decimal. compare_at_price is split the same way. Both rows of a pair
// must point at the same member, or the float and the text would describe different amounts.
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

// Writable rows, since the object is a holder that Products.create reads when it is called.
// Changing sku or price before that call affects the new variant; changing it afterwards does not
// reach the stored one. The rows name a member and nothing else, so range rules such as a
// non-negative price are not expressed here.
const AttrRow kCreateProductVariantInputFields[] = {
    read_write<CreateProductVariantInputPy, &CreateProductVariantInputPy::sku>("sku"),
    read_write<CreateProductVariantInputPy, &CreateProductVariantInputPy::price>("price"),
    read_write<CreateProductVariantInputPy, &CreateProductVariantInputPy::name>("name"),
    read_write<CreateProductVariantInputPy, &CreateProductVariantInputPy::compare_at_price>("compare_at_price"),
};

// ---- Custom objects ----

const MethodRow kCustomObjectsApiMethods[] = {
    {"create_type", KPY_METHOD(custom_objects_create_type), kCustomObjectsCreateTypeParams,
     "Create a new custom object type (schema).",
     "-> CustomObjectType",
     "Args:\n"
     "    handle: Unique name of the type, case-sensitive: letters, digits, \"-\" and \"_\", at most 100\n"
     "        bytes; it never changes\n"
     "    display_name: Name shown for the type\n"
     "    description: Free text describing the type (default None: the empty text)\n"
     "    fields: CustomFieldDefinitionInput objects in the order kept; keys must differ (default None: no\n"
     "        fields)"},
    {"get_type", KPY_METHOD(custom_objects_get_type), kCustomObjectsGetTypeParams,
     "Get a custom object type by ID.",
     "-> CustomObjectType | None",
     "Args:\n"
     "    id: The type's UUID text; None when no type has it"},
    {"get_type_by_handle", KPY_METHOD(custom_objects_get_type_by_handle), kCustomObjectsGetTypeByHandleParams,
     "Get a custom object type by handle.",
     "-> CustomObjectType | None",
     "Args:\n"
     "    handle: The type's handle, matched exactly, case included; None when no type has it"},
    {"update_type", KPY_METHOD(custom_objects_update_type), kCustomObjectsUpdateTypeParams,
     "Update a custom object type.",
     "-> CustomObjectType",
     "Args:\n"
     "    id: The type's UUID text; one that names no type fails with \"Record not found\"\n"
     "    display_name: New display name (default None: unchanged)\n"
     "    description: New description; the empty text clears it (default None: unchanged)\n"
     "    fields: CustomFieldDefinitionInput objects replacing every definition; an empty sequence removes\n"
     "        them all, and records already stored keep their values (default None: unchanged)"},
    {"list_types", KPY_METHOD(custom_objects_list_types), kCustomObjectsListTypesParams,
     "List custom object types.",
     "-> list[CustomObjectType]",
     "At most 100 rows without a limit; a larger limit counts as 1,000 (docs/lists.md).\n\n"
     "Args:\n"
     "    search: Text found anywhere in the handle or display name, ASCII case ignored; \"%\" and \"_\" act\n"
     "        as wildcards (default None: every type)\n"
     "    limit: Most types returned, by handle (default None: 100; more than 1000 gives 1000)\n"
     "    offset: Types skipped before the first returned (default None: none)"},
    {"delete_type", KPY_METHOD(custom_objects_delete_type), kCustomObjectsDeleteTypeParams,
     "Delete a custom object type.",
     "-> None",
     "Args:\n"
     "    id: The type's UUID text; every record of the type is deleted with it"},
    {"create_object", KPY_METHOD(custom_objects_create_object), kCustomObjectsCreateObjectParams,
     "Create a new custom object record.",
     "-> CustomObject",
     "Args:\n"
     "    type_handle: Handle of the record's type, matched exactly\n"
     "    values_json: The record's values as a JSON object text, checked against the type's fields\n"
     "    handle: Name of the record, unique within its type: letters, digits, \"-\" and \"_\" (default None:\n"
     "        none)\n"
     "    owner_type: Kind of thing that owns the record, free text; give it together with owner_id\n"
     "        (default None: no owner)\n"
     "    owner_id: Identifier of the owner, free text (not checked); give it together with owner_type\n"
     "        (default None: no owner)"},
    {"get_object", KPY_METHOD(custom_objects_get_object), kCustomObjectsGetObjectParams,
     "Get a custom object record by ID.",
     "-> CustomObject | None",
     "Args:\n"
     "    id: The record's UUID text; None when no record has it"},
    {"get_object_by_handle", KPY_METHOD(custom_objects_get_object_by_handle), kCustomObjectsGetObjectByHandleParams,
     "Get a custom object record by type handle and object handle.",
     "-> CustomObject | None",
     "Args:\n"
     "    type_handle: Handle of the record's type, matched exactly\n"
     "    object_handle: Handle of the record within that type, matched exactly; None when no record has\n"
     "        it"},
    {"update_object", KPY_METHOD(custom_objects_update_object), kCustomObjectsUpdateObjectParams,
     "Update a custom object record.",
     "-> CustomObject",
     "Args:\n"
     "    id: The record's UUID text; one that names no record fails with \"Record not found\"\n"
     "    handle: New handle (default None: unchanged; a handle cannot be cleared)\n"
     "    owner_type: New owner kind, given together with owner_id (default None: unchanged)\n"
     "    owner_id: New owner identifier, given together with owner_type (default None: unchanged)\n"
     "    values_json: JSON object text replacing the whole values document, checked against the type's\n"
     "        fields (default None: unchanged)"},
    {"list_objects", KPY_METHOD(custom_objects_list_objects), kCustomObjectsListObjectsParams,
     "List custom object records.",
     "-> list[CustomObject]",
     "At most 100 rows without a limit; a larger limit counts as 1,000 (docs/lists.md).\n\n"
     "Args:\n"
     "    type_handle: Only records of the type with this handle (default None: every type)\n"
     "    owner_type: Only records with this owner kind (default None: any owner)\n"
     "    owner_id: Only records with this owner identifier (default None: any owner)\n"
     "    handle: Only the record with this handle (default None: any handle)\n"
     "    limit: Most records returned, newest first (default None: 100; more than 1000 gives 1000)\n"
     "    offset: Records skipped before the first returned (default None: none)"},
    {"delete_object", KPY_METHOD(custom_objects_delete_object), kCustomObjectsDeleteObjectParams,
     "Delete a custom object record.",
     "-> None",
     "Args:\n"
     "    id: The record's UUID text; one that names no record fails with \"Record not found\""},
};

// The fields row is the one that needs a helper object: get_record_list wraps the nested
// definitions as Python objects, and the address of the CustomFieldDefinition declaration in the
// fifth slot tells it which class to use. That object is defined further down, but taking its
// address does not depend on its having been initialised, so the order of definitions in the file
// does no harm. The element type in the template arguments and the class behind the address must
// stay a pair.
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

// These rows serve the elements of CustomObjectType.fields. field_type is tagged with
// CustomFieldRecordType, the set rendered from stored types, and not with CustomFieldType, the set
// accepted as input. The null in the middle skips the doc so that the type note lands in its own
// position.
const AttrRow kCustomFieldDefinitionFields[] = {
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::key>("key"),
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::field_type>("field_type", nullptr,
                                                                             "str @CustomFieldRecordType"),
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::required>("required"),
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::list>("list"),
    read_only<CustomFieldDefinitionPy, &CustomFieldDefinitionPy::description>("description"),
};

// Same five names as the output definition but on a separate record type, with setters. field_type
// holds the text as the caller gave it: "JSON" stays "JSON" on this object, and matching it
// against the known types waits until create_type or update_type uses it. That is why no enum note
// claims that a value read here is a valid one.
const AttrRow kCustomFieldDefinitionInputFields[] = {
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::key>("key"),
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::field_type>("field_type"),
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::required>("required"),
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::list>("list"),
    read_write<CustomFieldDefinitionInputPy, &CustomFieldDefinitionInputPy::description>("description"),
};

// A record carries both the id and the handle of its type, so a caller can look the type up either
// way. owner_type and owner_id describe one owner and are set as a pair. values_json is the whole
// document as one text; the attributes inside it are not exposed one by one, and a caller parses
// it to reach them.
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
    {"is_supported", KPY_METHOD((is_supported<11>)), {},
     "Whether the channels backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(channels_create), kChannelsCreateParams,
     "Create a channel.\n\n`channel_type` is one of sales_channel, fulfillment_channel,\n"
     "end_to_end_channel and cannot be changed afterwards.",
     "-> Channel",
     "Args:\n"
     "    name: Display name of the channel\n"
     "    channel_type: Kind of channel: a ChannelType text; it never changes\n"
     "    integration: Name of the integration behind the channel, free text (default None: none)\n"
     "    default_warehouse_id: UUID text of the warehouse the channel ships from; not checked against the\n"
     "        warehouses (default None: none)\n"
     "    tags: Free texts kept in order, a sequence other than a str (default None: none)\n"
     "    metadata: Any JSON value as text, stored with object keys sorted (default None: JSON null)"},
    {"get", KPY_METHOD(channels_get), kChannelsGetParams,
     "Get a channel by ID, or `None` when it does not exist.",
     "-> Channel | None",
     "Args:\n"
     "    id: The channel's UUID text"},
    {"update", KPY_METHOD(channels_update), kChannelsUpdateParams,
     "Update a channel (PATCH semantics; omitted fields are preserved).",
     "-> Channel",
     "A channel whose API lock is set (set_lock) refuses updates until it is unlocked.\n\n"
     "Args:\n"
     "    id: The channel's UUID text\n"
     "    name: New display name (default None: unchanged)\n"
     "    integration: New integration name (default None: unchanged; it cannot be cleared)\n"
     "    status: New status: a ChannelStatus text (default None: unchanged)\n"
     "    default_warehouse_id: New default warehouse, a UUID text (default None: unchanged)\n"
     "    tags: Texts replacing every tag (default None: unchanged)\n"
     "    metadata: JSON value text replacing the metadata (default None: unchanged)"},
    {"list", KPY_METHOD(channels_list), kChannelsListParams,
     "List channels matching the given filters.",
     "-> list[Channel]",
     "Args:\n"
     "    channel_type: Only channels of this kind: a ChannelType text (default None: every kind)\n"
     "    status: Only channels in this status: a ChannelStatus text (default None: \"active\" and\n"
     "        \"paused\"); a deleted channel is never listed, whatever the status\n"
     "    integration: Only channels with exactly this integration name (default None: any)\n"
     "    api_locked: Only locked (True) or unlocked (False) channels (default None: both)\n"
     "    limit: Most channels returned, newest first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Channels skipped before the first returned (default None: none)"},
    {"delete", KPY_METHOD(channels_delete), kChannelsDeleteParams, "Soft-delete a channel.",
     "-> None",
     "The channel is kept with the status \"deleted\"; a channel whose API lock is set refuses it.\n\n"
     "Args:\n"
     "    id: The channel's UUID text"},
    {"set_lock", KPY_METHOD(channels_set_lock), kChannelsSetLockParams,
     "Lock or unlock a channel against external mutations.",
     "-> Channel",
     "Args:\n"
     "    id: The channel's UUID text\n"
     "    locked: True makes update and delete refuse the channel; False lifts that"},
    {"sync_products", KPY_METHOD(channels_sync_products), kChannelsSyncProductsParams,
     "Bulk upsert/delete channel SKU mappings. Returns the affected count.",
     "-> int",
     "The items run in order in one transaction: one failing item stores none of them.\n\n"
     "Args:\n"
     "    id: The channel's UUID text\n"
     "    items: ChannelProductSyncItem objects, a sequence other than a str, possibly empty"},
    {"list_product_mappings", KPY_METHOD(channels_list_product_mappings), kChannelsListProductMappingsParams,
     "List a channel's SKU mappings.",
     "-> list[ChannelProductMapping]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    id: The channel's UUID text"},
};

// Unlike the product rows, these read their members directly, without converting getters: the id,
// enum, time and metadata members of ChannelPy are already in the form Python sees. The doc
// strings list the enum values by hand, so a new channel type or status has to be added to them as
// well as to the enum tables. The type notes point at the enums declared on Channels.
const AttrRow kChannelFields[] = {
    read_only<ChannelPy, &ChannelPy::id>("id"),
    read_only<ChannelPy, &ChannelPy::name>("name"),
    read_only<ChannelPy, &ChannelPy::channel_type>("channel_type",
                                                   "sales_channel, fulfillment_channel, end_to_end_channel",
                                                   "str @ChannelType"),
    read_only<ChannelPy, &ChannelPy::integration>("integration"),
    read_only<ChannelPy, &ChannelPy::status>("status", "active, paused, deleted", "str @ChannelStatus"),
    read_only<ChannelPy, &ChannelPy::api_locked>("api_locked"),
    read_only<ChannelPy, &ChannelPy::default_warehouse_id>("default_warehouse_id"),
    read_only<ChannelPy, &ChannelPy::tags>("tags"),
    read_only<ChannelPy, &ChannelPy::metadata>("metadata"),
    read_only<ChannelPy, &ChannelPy::created_at>("created_at"),
    read_only<ChannelPy, &ChannelPy::updated_at>("updated_at"),
};

// channel_sku is the channel's own name for an article, and product_id with internal_sku say what
// it stands for in the store. Within one channel the channel SKU identifies the mapping:
// sync_products replaces or removes by it. The rows are read-only because a mapping is changed by
// sending a ChannelProductSyncItem, not by editing this object.
const AttrRow kChannelProductMappingFields[] = {
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::channel_id>("channel_id"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::channel_sku>("channel_sku"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::product_id>("product_id"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::internal_sku>("internal_sku"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::created_at>("created_at"),
    read_only<ChannelProductMappingPy, &ChannelProductMappingPy::updated_at>("updated_at"),
};

// The C++ member is spelled delete_ because delete is a reserved word in C++; Python has no such
// keyword, so the attribute can keep the plain name. That name should stay equal to the
// constructor's documented argument, so that an item is built and edited under the same word.
const AttrRow kChannelProductSyncItemFields[] = {
    read_write<ChannelProductSyncItemPy, &ChannelProductSyncItemPy::channel_sku>("channel_sku"),
    read_write<ChannelProductSyncItemPy, &ChannelProductSyncItemPy::product_id>("product_id"),
    read_write<ChannelProductSyncItemPy, &ChannelProductSyncItemPy::internal_sku>("internal_sku"),
    read_write<ChannelProductSyncItemPy, &ChannelProductSyncItemPy::delete_>("delete"),
};

// ---- Units of measure ----

const MethodRow kUnitsOfMeasureMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<14>)), {},
     "Whether the units-of-measure backend is available on this engine build.",
     "-> bool"},
    {"create_class", KPY_METHOD(units_create_class), kUnitsCreateClassParams,
     "Create a unit class.",
     "-> UnitClass",
     "Args:\n"
     "    name: Name of the class, such as \"weight\"; not checked, not unique\n"
     "    description: Free text describing the class (default None: none)"},
    {"list_classes", KPY_METHOD(units_list_classes), {}, "List all unit classes.",
     "-> list[UnitClass]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"delete_class", KPY_METHOD(units_delete_class), kUnitsDeleteClassParams, "Delete a unit class.",
     "-> None",
     "Args:\n"
     "    id: The unit class's UUID text; a class that still has units is refused"},
    {"create_uom", KPY_METHOD(units_create_uom), kUnitsCreateUomParams,
     "Create a unit of measure within a class.",
     "-> UnitOfMeasure",
     "Factors are stored only: no call converts a quantity with them, and a new unit is never the base\n"
     "unit until set_base_uom makes it so.\n\n"
     "Args:\n"
     "    unit_class_id: UUID text of the unit's class; one that names no class fails the call\n"
     "    name: Name of the unit, such as \"kilogram\"; not unique\n"
     "    abbreviation: Short symbol, such as \"kg\"; not unique\n"
     "    factor: The unit's size relative to the base unit of its class, an exact decimal text such as\n"
     "        \"1000\" (kept with its decimal places; not checked)"},
    {"list_uoms", KPY_METHOD(units_list_uoms), kUnitsListUomsParams,
     "List units of measure, optionally filtered by class.",
     "-> list[UnitOfMeasure]",
     "Args:\n"
     "    class_id: Only units of this class, a UUID text (default None: every class)\n"
     "    limit: Most units returned (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Units skipped before the first returned (default None: none)"},
    {"set_base_uom", KPY_METHOD(units_set_base_uom), kUnitsSetBaseUomParams,
     "Mark a UOM as the base unit for its class.",
     "-> UnitOfMeasure",
     "Args:\n"
     "    id: The unit's UUID text; it becomes its class's only base unit, and no factor is changed"},
    {"delete_uom", KPY_METHOD(units_delete_uom), kUnitsDeleteUomParams, "Delete a unit of measure.",
     "-> None",
     "Args:\n"
     "    id: The unit's UUID text; a unit named by a conversion rule is refused"},
    {"create_rule", KPY_METHOD(units_create_rule), kUnitsCreateRuleParams,
     "Create a conversion rule. `rule_type` is SYSTEM or SKU; SKU rules\n"
     "require `product_id` and SYSTEM rules must omit it.",
     "-> UnitConversionRule",
     "Rules are stored only: no call converts a quantity with them, and the units are not checked.\n\n"
     "Args:\n"
     "    rule_type: \"SYSTEM\" for a rule of every product or \"SKU\" for one product: a ConversionRuleType\n"
     "        text\n"
     "    from_uom_id: UUID text of the unit converted from\n"
     "    to_uom_id: UUID text of the unit converted to\n"
     "    factor: The factor converting from_uom_id into to_uom_id, an exact decimal text such as \"12\"\n"
     "    product_id: UUID text of the product of a SKU rule; required for SKU, refused for SYSTEM\n"
     "        (default None)"},
    {"list_rules", KPY_METHOD(units_list_rules), {}, "List all conversion rules.",
     "-> list[UnitConversionRule]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"delete_rule", KPY_METHOD(units_delete_rule), kUnitsDeleteRuleParams, "Delete a conversion rule.",
     "-> None",
     "Args:\n"
     "    id: The conversion rule's UUID text"},
};

// base_uom_id names the unit the class measures against. create_class takes no unit, because a
// unit needs an existing class first, so the base is chosen later through set_base_uom. The order
// for a new class is create_class, create_uom with the class id, then set_base_uom with the unit
// id.
const AttrRow kUnitClassFields[] = {
    read_only<UnitClassPy, &UnitClassPy::id>("id"),
    read_only<UnitClassPy, &UnitClassPy::name>("name"),
    read_only<UnitClassPy, &UnitClassPy::description>("description"),
    read_only<UnitClassPy, &UnitClassPy::base_uom_id>("base_uom_id"),
    read_only<UnitClassPy, &UnitClassPy::created_at>("created_at"),
    read_only<UnitClassPy, &UnitClassPy::updated_at>("updated_at"),
};

// factor is kept as text so that its decimal places survive; reading "1000" or "0.4536" involves
// no float. is_base changes through set_base_uom, which leaves factors alone: a unit with factor
// "1000" still reads "1000" after it becomes the base. These getters read the record held by the
// object, so a unit fetched before such a call goes on showing its earlier is_base.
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

// product_id belongs to SKU rules and has no value for a SYSTEM rule, so read it together with
// rule_type. The factor runs from from_uom_id to to_uom_id: with a box as the first, a piece as
// the second and factor "12", one box is 12 pieces and 2 boxes are 24. The caller does that sum,
// as the engine just stores the rule.
const AttrRow kUnitConversionRuleFields[] = {
    read_only<UnitConversionRulePy, &UnitConversionRulePy::id>("id"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::rule_type>("rule_type", "SYSTEM or SKU",
                                                                      "str @ConversionRuleType"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::product_id>("product_id"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::from_uom_id>("from_uom_id"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::to_uom_id>("to_uom_id"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::factor>("factor", "Exact decimal string"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::created_at>("created_at"),
    read_only<UnitConversionRulePy, &UnitConversionRulePy::updated_at>("updated_at"),
};

// What a product reads back: its status, from the table its getter renders by.
const EnumDecl kProductsEnums[] = {
    {"ProductStatus", enum_texts<catalog::ProductStatus, catalog::product_status_text>, "the texts a record reads back"},
};

}  // namespace

namespace cls {

// The declarations from here on have external linkage, whereas the tables above are local to this
// file and reach the runtime through these members. The tables are given as whole arrays with no
// end-marker row and no count, so adding a row needs no other change here. Designated initialisers
// must follow the member order of ClassDecl, and a member left out takes its default. The API
// classes share ApiObject and its deallocator; what sets them apart is their tables.
ClassDecl Products{
    .name = "Products",
    .doc = "Product catalog operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kProductsMethods,
    .enums = kProductsEnums,
};

// basicsize, dealloc and the rows of kProductFields all have to name ProductPy: the first sets how
// much memory an instance gets, the second destroys the record in it, and the getters read it as
// that type. Changing one alone would read or destroy memory as the wrong type. No constructor is
// declared, as products come out of create, get and list. Their slugs must differ: "Red Shoe"
// gives "red-shoe", so a later product named "red shoe" is refused.
ClassDecl Product{
    .name = "Product",
    .doc = "Product data returned from operations.",
    .basicsize = sizeof(RecordObject<ProductPy>),
    .dealloc = dealloc_record<ProductPy>,
    .repr = product_repr,
    .fields = kProductFields,
};

// Spells out ProductVariantPy where the field table uses the alias VariantPy; both are the same
// type, so size, deallocator and getters agree. Product has no attribute listing its variants: the
// link runs the other way through product_id, and get_variant_by_sku is the method that returns a
// variant. With several variants passed to create, the first one reads is_default as true.
ClassDecl ProductVariant{
    .name = "ProductVariant",
    .doc = "Product variant data.",
    .basicsize = sizeof(RecordObject<ProductVariantPy>),
    .dealloc = dealloc_record<ProductVariantPy>,
    .repr = product_variant_repr,
    .fields = kProductVariantFields,
};

// An input class adds a constructor with its parameter table, and the stub text describes those
// same parameters; the three have to change together with the field rows. Checks wait for
// Products.create, so an object with price -1 can be built, and the error appears at the create
// call instead. Leaving out name gives the variant its SKU as name: sku "TS-RED" with no name is
// stored as "TS-RED".
ClassDecl CreateProductVariantInput{
    .name = "CreateProductVariantInput",
    .doc = "Input for creating a product variant.",
    .basicsize = sizeof(RecordObject<CreateProductVariantInputPy>),
    .dealloc = dealloc_record<CreateProductVariantInputPy>,
    .constructor = construct_create_product_variant_input,
    .fields = kCreateProductVariantInputFields,
    .init_params = kConstructCreateProductVariantInputParams,
    .init_stub_doc =
        "The values are not checked here: a negative or infinite price fails only in Products.create.\n\n"
        "Args:\n"
        "    sku: Stock-keeping unit, unique over all variants: 1 to 100 ASCII letters, digits, \"-\" or \"_\"\n"
        "    price: Selling price in the store's currency, not negative\n"
        "    name: Variant name (default None: the SKU)\n"
        "    compare_at_price: Former or reference price shown beside the price, not negative (default None:\n"
        "        none)",
};

// A type has to exist before its records, since create_object finds it by handle and checks the
// values against its fields. Deletion runs the other way: delete_type takes all records of the
// type with it. Lists are cut at 1000 rows whatever the limit: a call with limit 5000 returns at
// most 1000, so the next page starts at offset 1000, not 5000.
ClassDecl CustomObjectsApi{
    .name = "CustomObjectsApi",
    .doc = "Custom objects API for defining schemas and storing typed records.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCustomObjectsApiMethods,
    .enums = kCustomObjectsApiEnums,
};

// The handle is fixed at creation, while the fields are replaced as a whole by update_type. To add
// one field to a type that has two, pass three definitions; passing just the new one drops the
// other two. The definitions read from here are CustomFieldDefinition objects, and update_type
// takes CustomFieldDefinitionInput, so a caller copies them over first. Stored records keep their
// values through such a change.
ClassDecl CustomObjectType{
    .name = "CustomObjectType",
    .doc = "Custom object type (schema) output.",
    .basicsize = sizeof(RecordObject<CustomObjectTypePy>),
    .dealloc = dealloc_record<CustomObjectTypePy>,
    .fields = kCustomObjectTypeFields,
};

// Output half of the definition pair, declared without a constructor because its objects are made
// while reading CustomObjectType.fields. kCustomObjectTypeFields holds the address of this object,
// so it must keep its name and stay a single global; a copy would be a different declaration from
// the one the list getter is given.
ClassDecl CustomFieldDefinition{
    .name = "CustomFieldDefinition",
    .doc = "Custom field definition (output).",
    .basicsize = sizeof(RecordObject<CustomFieldDefinitionPy>),
    .dealloc = dealloc_record<CustomFieldDefinitionPy>,
    .fields = kCustomFieldDefinitionFields,
};

// Input half of the pair, and the one Python code builds. Construction accepts an unknown
// field_type, so the mistake shows up in create_type or update_type and not where the object was
// made. list decides the shape of a value: with list=True the record carries an array such as [1,
// 2], and with list=False that same array is refused, even for a "json" field, which still takes
// {"a": 1} or 5.
ClassDecl CustomFieldDefinitionInput{
    .name = "CustomFieldDefinitionInput",
    .doc = "Input for defining a custom field in a type schema.",
    .basicsize = sizeof(RecordObject<CustomFieldDefinitionInputPy>),
    .dealloc = dealloc_record<CustomFieldDefinitionInputPy>,
    .constructor = construct_custom_field_definition_input,
    .fields = kCustomFieldDefinitionInputFields,
    .init_params = kConstructCustomFieldDefinitionInputParams,
    .init_stub_doc =
        "The values are kept as given: an unknown field_type is refused only when the object is used to\n"
        "create or update a type.\n\n"
        "Args:\n"
        "    key: Name of the value in a record's values object: letters, digits, \"-\" and \"_\", kept exactly\n"
        "    field_type: Type of the value: a CustomFieldType text\n"
        "    required: True when every record must carry a non-null value for the key (default False)\n"
        "    list: True when the value is a JSON array of values of field_type (default False); a field that\n"
        "        is not a list refuses an array with \"must be a scalar value\", also a \"json\" field, which\n"
        "        takes an object or a scalar\n"
        "    description: Free text describing the field (default None: none)",
};

// update_object replaces values_json as a whole and does not merge. A record holding {"a": 1, "b":
// 2} that is updated with {"b": 3} ends up with {"b": 3}, and if the type requires "a" the update
// is refused. To change one value, read values_json, edit the parsed object and send all of it
// back. A handle can be replaced but not removed once set.
ClassDecl CustomObject{
    .name = "CustomObject",
    .doc = "Custom object record output.",
    .basicsize = sizeof(RecordObject<CustomObjectPy>),
    .dealloc = dealloc_record<CustomObjectPy>,
    .fields = kCustomObjectFields,
};

// The API lock guards update and delete, so a locked channel has to go through set_lock with False
// before either works. delete keeps the row and sets its status to "deleted", and list leaves such
// channels out even when asked for that status. Without a status filter list returns both active
// and paused channels, up to 500 of them unless a limit is given.
ClassDecl Channels{
    .name = "Channels",
    .doc = "Sales / fulfillment channel operations. Enums cross as snake_case strings,\n"
           "metadata as JSON strings, timestamps as RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kChannelsMethods,
    .enums = kChannelsEnums,
};

// channel_type has no counterpart among the arguments of Channels.update, because a channel keeps
// the kind it was created with. tags and metadata are replaced whole on update, so adding a tag to
// ["a", "b"] means sending all three. Metadata is stored with object keys sorted, so the text read
// back can differ from the text sent: {"b": 1, "a": 2} returns with "a" first.
ClassDecl Channel{
    .name = "Channel",
    .doc = "A sales / fulfillment channel.",
    .basicsize = sizeof(RecordObject<ChannelPy>),
    .dealloc = dealloc_record<ChannelPy>,
    .fields = kChannelFields,
};

// Read side of the SKU mappings, as returned by list_product_mappings, which applies no row limit.
// A mapping synced without an internal SKU reads back the empty text there, not None, so a test
// for a missing one has to look for an empty string.
ClassDecl ChannelProductMapping{
    .name = "ChannelProductMapping",
    .doc = "A mapping between a channel-specific SKU and an internal product SKU.",
    .basicsize = sizeof(RecordObject<ChannelProductMappingPy>),
    .dealloc = dealloc_record<ChannelProductMappingPy>,
    .fields = kChannelProductMappingFields,
};

// Items are applied in list order inside one transaction, so for a repeated channel_sku the last
// item decides: an upsert of "X1" followed by a delete of "X1" leaves no mapping, and the reverse
// order leaves the new one. If the third of three items fails, the first two are not stored
// either. product_id may be left out just for a delete, which needs nothing but the channel SKU.
ClassDecl ChannelProductSyncItem{
    .name = "ChannelProductSyncItem",
    .doc = "One item in a bulk channel product sync request.\n\n"
           "Set `delete=True` to remove the mapping for `channel_sku` instead of\nupserting it.",
    .basicsize = sizeof(RecordObject<ChannelProductSyncItemPy>),
    .dealloc = dealloc_record<ChannelProductSyncItemPy>,
    .constructor = construct_channel_product_sync_item,
    .fields = kChannelProductSyncItemFields,
    .init_params = kConstructChannelProductSyncItemParams,
    .init_stub_doc =
        "Args:\n"
        "    channel_sku: The channel's own SKU the item is about, matched exactly, case included\n"
        "    product_id: UUID text of the product the channel SKU stands for; required unless delete is True\n"
        "        (default None)\n"
        "    internal_sku: The store's SKU to record beside it (default None: the empty text); ignored on\n"
        "        delete\n"
        "    delete: True removes the mapping of channel_sku instead of inserting or replacing it (default\n"
        "        False)",
};

// A class groups units and holds the choice of base among them. Names are neither checked nor
// unique, so two classes can both be called "weight"; code that refers to a class should keep its
// id. Deleting is refused while units still belong to the class.
ClassDecl UnitClass{
    .name = "UnitClass",
    .doc = "A class of mutually-convertible units (e.g. Weight, Length).",
    .basicsize = sizeof(RecordObject<UnitClassPy>),
    .dealloc = dealloc_record<UnitClassPy>,
    .fields = kUnitClassFields,
};

// Belongs to one class through unit_class_id, which must name an existing class when the unit is
// created. At most one unit of a class is the base, so making kilogram the base ends that role for
// gram. The factor is stored unchecked, and a malformed or zero factor is therefore the caller's
// to catch before creating the unit.
ClassDecl UnitOfMeasure{
    .name = "UnitOfMeasure",
    .doc = "A unit of measure within a unit class.",
    .basicsize = sizeof(RecordObject<UnitOfMeasurePy>),
    .dealloc = dealloc_record<UnitOfMeasurePy>,
    .fields = kUnitOfMeasureFields,
};

// Rules refer to units by id, but create_rule does not check that those units exist, so a caller
// verifies the ids first. The link does count afterwards: a unit named by a rule cannot be deleted
// until the rule is gone. There is no update method for rules, so a changed factor means
// delete_rule followed by a new create_rule, which gives a new record.
ClassDecl UnitConversionRule{
    .name = "UnitConversionRule",
    .doc = "An explicit conversion rule between two units of measure.",
    .basicsize = sizeof(RecordObject<UnitConversionRulePy>),
    .dealloc = dealloc_record<UnitConversionRulePy>,
    .fields = kUnitConversionRuleFields,
};

// Dependencies set the order of cleaning up: delete_rule first, then delete_uom for the units the
// rules named, then delete_class once no unit is left. Any other order meets a refusal.
// list_classes and list_rules return all rows, whereas list_uoms stops at 500 by default and at
// 1000 at most, so a caller with more units pages through them with offset.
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
