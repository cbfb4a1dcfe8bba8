// Python classes of the procurement area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

const MethodRow kSupplierSkusMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<16>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the supplier-SKUs backend is available on this engine build."},
};

constexpr const char* kSupplierSkuBulkItemInputParams[] = {"product_id", "sku", "unit_cost"};
constexpr Signature kSupplierSkuBulkItemInputSignature{"SupplierSkuBulkItemInput.__new__()", kSupplierSkuBulkItemInputParams, 2};
PyObject* construct_SupplierSkuBulkItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kSupplierSkuBulkItemInputSignature, "SupplierSkuBulkItemInput", args, kwargs);
}

}  // namespace

namespace cls {

// PurchaseOrders, Supplier and PurchaseOrder: purchase_orders_api.cpp.

ClassDecl ReceivingApi{
    .name = "ReceivingApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Receipt{
    .name = "Receipt",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ReceiptLine{
    .name = "ReceiptLine",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SupplierSkus{
    .name = "SupplierSkus",
    .doc = "Supplier SKU operations. Money is exchanged as exact decimal strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSupplierSkusMethods,
};

ClassDecl SupplierSku{
    .name = "SupplierSku",
    .doc = "A supplier-specific SKU and optional unit-cost override for a product.\n"
        "Money values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SupplierSkuBulkItemInput{
    .name = "SupplierSkuBulkItemInput",
    .doc = "SupplierSkuBulkItemInput(product_id, sku, unit_cost=None)\n--\n\n"
        "A single item in a bulk supplier-SKU upsert, keyed by internal product.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_SupplierSkuBulkItemInput,
};

}  // namespace cls
}  // namespace kestrune::py
