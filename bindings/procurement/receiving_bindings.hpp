// The method entry points of ReceivingApi and SupplierSkus that the class
// declarations list, and the record of the supplier-SKU bulk input. Receipt,
// ReceiptLine and SupplierSku objects hold the engine's record as read and
// render their attributes only when Python reads them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

namespace kestrune::py {

#define KPY_PROCUREMENT_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_PROCUREMENT_METHOD(receiving_create_receipt);
KPY_PROCUREMENT_METHOD(receiving_get_receipt);
PyObject* receiving_list_receipts(PyObject* self, PyObject*);
KPY_PROCUREMENT_METHOD(receiving_get_receipt_items);
KPY_PROCUREMENT_METHOD(receiving_complete_receiving);

KPY_PROCUREMENT_METHOD(supplier_skus_create);
KPY_PROCUREMENT_METHOD(supplier_skus_get);
KPY_PROCUREMENT_METHOD(supplier_skus_update);
KPY_PROCUREMENT_METHOD(supplier_skus_list);
KPY_PROCUREMENT_METHOD(supplier_skus_delete);
KPY_PROCUREMENT_METHOD(supplier_skus_bulk_upsert);

// SupplierSkuBulkItemInput: the three texts as given; nothing is parsed
// until bulk_upsert.
struct SupplierSkuBulkItemInputPy {
  std::string product_id;
  std::string sku;
  std::optional<std::string> unit_cost;
};

PyObject* construct_supplier_sku_bulk_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);

}  // namespace kestrune::py
