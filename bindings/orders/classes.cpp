// Python classes of the orders area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

constexpr const char* kCreateOrderItemInputParams[] = {"sku", "name", "quantity", "unit_price", "product_id", "variant_id"};
constexpr Signature kCreateOrderItemInputSignature{"CreateOrderItemInput.__new__()", kCreateOrderItemInputParams, 4};
PyObject* construct_CreateOrderItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCreateOrderItemInputSignature, "CreateOrderItemInput", args, kwargs);
}

const MethodRow kPurgatoryMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<26>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the purgatory backend is available on this engine build."},
};

constexpr const char* kIngestLineItemInputParams[] = {"external_sku", "quantity", "product_id"};
constexpr Signature kIngestLineItemInputSignature{"IngestLineItemInput.__new__()", kIngestLineItemInputParams, 2};
PyObject* construct_IngestLineItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kIngestLineItemInputSignature, "IngestLineItemInput", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl Orders{
    .name = "Orders",
    .doc = "Order management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Order{
    .name = "Order",
    .doc = "Order data returned from operations.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl OrderItem{
    .name = "OrderItem",
    .doc = "Order line item.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CreateOrderItemInput{
    .name = "CreateOrderItemInput",
    .doc = "CreateOrderItemInput(sku, name, quantity, unit_price, product_id=None, variant_id=None)\n--\n\n"
        "Input for creating an order item.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CreateOrderItemInput,
};

ClassDecl Purgatory{
    .name = "Purgatory",
    .doc = "Purgatory (order ingestion staging) operations. Quantities are exchanged as\n"
        "exact decimal strings, metadata as JSON strings, timestamps as RFC3339.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPurgatoryMethods,
};

ClassDecl PurgatoryOrder{
    .name = "PurgatoryOrder",
    .doc = "An ingested-but-not-yet-posted order in the staging area.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PurgatoryLineItem{
    .name = "PurgatoryLineItem",
    .doc = "A single ingested order line awaiting resolution.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl IngestLineItemInput{
    .name = "IngestLineItemInput",
    .doc = "IngestLineItemInput(external_sku, quantity, product_id=None)\n--\n\n"
        "Input for one ingested order line.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_IngestLineItemInput,
};

}  // namespace cls
}  // namespace kestrune::py
