// Python classes of the catalog area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

// Sets out the Python classes for products, custom objects, sales channels and units of measure.
// Input classes get a parameter list, a Signature and a construct_ function, and their
// declarations tie these to the text shown in Python; Channels and UnitsOfMeasure get a method
// table instead. The same parameters are thus described twice, once for argument handling and once
// in .doc, and both must change together. The helpers have internal linkage, while the
// declarations in cls can be named from other source files.
constexpr const char* kCreateProductVariantInputParams[] = {"sku", "price", "name", "compare_at_price"};
// With 2 of the 4 names required, sku and price must be given; name and compare_at_price may be
// left out, matching the None defaults in .doc.
constexpr Signature kCreateProductVariantInputSignature{"CreateProductVariantInput.__new__()", kCreateProductVariantInputParams, 2};
PyObject* construct_CreateProductVariantInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCreateProductVariantInputSignature, "CreateProductVariantInput", args, kwargs);
}

// "list" is a builtin in Python but not a keyword, so list=True is a valid keyword argument.
constexpr const char* kCustomFieldDefinitionInputParams[] = {"key", "field_type", "required", "list", "description"};
// The last value is a mask over parameter positions counted from zero: 0xc is binary 1100, so bits
// 2 and 3 are set, which are required and list. Those are the two parameters that .doc gives a
// default of False; description, at position 4, defaults to None and has no bit. Inserting or
// moving a name shifts the positions, so the mask has to be worked out again.
constexpr Signature kCustomFieldDefinitionInputSignature{"CustomFieldDefinitionInput.__new__()", kCustomFieldDefinitionInputParams, 2, 0xc};
PyObject* construct_CustomFieldDefinitionInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCustomFieldDefinitionInputSignature, "CustomFieldDefinitionInput", args, kwargs);
}

const MethodRow kChannelsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<11>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the channels backend is available on this engine build."},
};

// "delete" is reserved in C++ but not in Python, where the keyword is del. It can therefore stand
// here as a string and be passed as delete=True.
constexpr const char* kChannelProductSyncItemParams[] = {"channel_sku", "product_id", "internal_sku", "delete"};
// Only channel_sku is required. The mask 0x8 is binary 1000, which is bit 3 and so the position of
// delete, the one parameter with a default of False in .doc; product_id and internal_sku default
// to None and have no bit.
constexpr Signature kChannelProductSyncItemSignature{"ChannelProductSyncItem.__new__()", kChannelProductSyncItemParams, 1, 0x8};
// The Signature and the class name passed here must both belong to the same class. They are
// separate arguments, so a mismatch after copying would compile.
PyObject* construct_ChannelProductSyncItem(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kChannelProductSyncItemSignature, "ChannelProductSyncItem", args, kwargs);
}

const MethodRow kUnitsOfMeasureMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<14>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the units-of-measure backend is available on this engine build."},
};

}  // namespace

namespace cls {

// The size and the deallocator form a pair: basicsize is what CPython allocates for an instance,
// and the deallocator later treats that memory as the same struct. Changing one without the other
// would have it work on the wrong layout.
ClassDecl Products{
    .name = "Products",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Product{
    .name = "Product",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ProductVariant{
    .name = "ProductVariant",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CreateProductVariantInput{
    .name = "CreateProductVariantInput",
    .doc = "CreateProductVariantInput(sku, price, name=None, compare_at_price=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CreateProductVariantInput,
};

ClassDecl CustomObjectsApi{
    .name = "CustomObjectsApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl CustomObjectType{
    .name = "CustomObjectType",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CustomFieldDefinition{
    .name = "CustomFieldDefinition",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// The defaults written here are text for help() and inspect; the behaviour on a missing argument
// rests on the Signature, so editing this string alone changes nothing but the display.
ClassDecl CustomFieldDefinitionInput{
    .name = "CustomFieldDefinitionInput",
    .doc = "CustomFieldDefinitionInput(key, field_type, required=False, list=False, description=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CustomFieldDefinitionInput,
};

ClassDecl CustomObject{
    .name = "CustomObject",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Channels{
    .name = "Channels",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kChannelsMethods,
};

ClassDecl Channel{
    .name = "Channel",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ChannelProductMapping{
    .name = "ChannelProductMapping",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ChannelProductSyncItem{
    .name = "ChannelProductSyncItem",
    .doc = "ChannelProductSyncItem(channel_sku, product_id=None, internal_sku=None, delete=False)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_ChannelProductSyncItem,
};

ClassDecl UnitClass{
    .name = "UnitClass",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl UnitOfMeasure{
    .name = "UnitOfMeasure",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl UnitConversionRule{
    .name = "UnitConversionRule",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// This is the entry-point class, with the ApiObject layout; UnitOfMeasure, one letter shorter, is
// a PlainObject record. Mixing up the two names would still compile where either declaration is
// accepted.
ClassDecl UnitsOfMeasure{
    .name = "UnitsOfMeasure",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kUnitsOfMeasureMethods,
};

}  // namespace cls
}  // namespace kestrune::py
