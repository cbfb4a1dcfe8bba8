// The method entry points of ReceivingApi and SupplierSkus that the class
// declarations list, and the record of the supplier-SKU bulk input. Receipt,
// ReceiptLine and SupplierSku objects hold the engine's record as read and
// render their attributes only when Python reads them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// The parameters follow CPython's fastcall convention with keywords: args holds the positional
// values first, then the keyword values, and nargs counts only the positional ones. For
// create_receipt("1", supplier_id=x), nargs is 1, args[1] is x and kwnames is ("supplier_id",).
// The references in args are borrowed.
#define KPY_PROCUREMENT_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_PROCUREMENT_METHOD(receiving_create_receipt);
// An entry gives the name, the type text and, when the argument may be left out, its default.
// Entry order is the positional order, and the names are keywords callers may use, so renaming or
// reordering entries changes the Python interface.
inline constexpr Param kReceivingCreateReceiptParams[] = {
    {"warehouse_id", "str"},
    {"supplier_id", "str | None", "None"},
};
KPY_PROCUREMENT_METHOD(receiving_get_receipt);
inline constexpr Param kReceivingGetReceiptParams[] = {{"id", "str"}};
// A method without arguments has the two-parameter form and no parameter table; CPython passes
// NULL as the second argument.
PyObject* receiving_list_receipts(PyObject* self, PyObject*);
KPY_PROCUREMENT_METHOD(receiving_get_receipt_items);
inline constexpr Param kReceivingGetReceiptItemsParams[] = {{"receipt_id", "str"}};
KPY_PROCUREMENT_METHOD(receiving_complete_receiving);
inline constexpr Param kReceivingCompleteReceivingParams[] = {{"id", "str"}};

KPY_PROCUREMENT_METHOD(supplier_skus_create);
inline constexpr Param kSupplierSkusCreateParams[] = {
    {"product_id", "str"},
    {"supplier_id", "str"},
    {"sku", "str"},
    {"unit_cost", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"min_order_qty", "str | None", "None"},
    {"lead_time_days", "int | None", "None"},
};
KPY_PROCUREMENT_METHOD(supplier_skus_get);
inline constexpr Param kSupplierSkusGetParams[] = {{"id", "str"}};
KPY_PROCUREMENT_METHOD(supplier_skus_update);
// Only the id is required. None stands for "leave unchanged", which is why is_preferred has three
// states instead of being a plain bool.
inline constexpr Param kSupplierSkusUpdateParams[] = {
    {"id", "str"},
    {"sku", "str | None", "None"},
    {"unit_cost", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"min_order_qty", "str | None", "None"},
    {"lead_time_days", "int | None", "None"},
    {"is_preferred", "bool | None", "None"},
};
KPY_PROCUREMENT_METHOD(supplier_skus_list);
inline constexpr Param kSupplierSkusListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"product_id", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_PROCUREMENT_METHOD(supplier_skus_delete);
inline constexpr Param kSupplierSkusDeleteParams[] = {{"id", "str"}};
KPY_PROCUREMENT_METHOD(supplier_skus_bulk_upsert);
inline constexpr Param kSupplierSkusBulkUpsertParams[] = {
    {"supplier_id", "str"},
    {"items", "Sequence[SupplierSkuBulkItemInput]"},
};

// SupplierSkuBulkItemInput: the three texts as given; nothing is parsed
// until bulk_upsert.
struct SupplierSkuBulkItemInputPy {
  // The strings are copies owned by the item, and Python can reassign them until the item is used.
  std::string product_id;
  std::string sku;
  std::optional<std::string> unit_cost;
};

// This has the shape of a type's tp_new slot: args is a tuple, and kwargs may be NULL when no
// keyword is given.
PyObject* construct_supplier_sku_bulk_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructSupplierSkuBulkItemInputParams[] = {
    {"product_id", "str"},
    {"sku", "str"},
    {"unit_cost", "str | None", "None"},
};

}  // namespace kestrune::py
