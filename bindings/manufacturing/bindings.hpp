// The method entry points and reprs of the manufacturing classes that
// classes.cpp lists. Bom, BomComponent, WorkOrder and ProductionBatch hold
// the engine's record as read and render an attribute only when Python reads
// it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/commerce/method_road.hpp"
#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// The same macro heads the definition with its body in bom_api.cpp, so declaration and definition
// cannot differ in signature. classes.cpp then puts the entry point in a method row through
// KPY_METHOD.
KPY_API_METHOD(bom_create);
// A row without a third text is a required argument; the third text is the default shown to
// Python. Two places read this table: the Method constant in bom_api.cpp, which finds arguments by
// these names, and the method row in classes.cpp. A renamed row must therefore be renamed in the
// kCreate["..."] lookups too.
inline constexpr Param kBomCreateParams[] = {
    {"name", "str"},
    {"product_id", "str"},
    {"description", "str | None", "None"},
    {"revision", "str | None", "None"},
};
KPY_API_METHOD(bom_get);
inline constexpr Param kBomGetParams[] = {{"id", "str"}};
// A method without arguments has no Param table; its Method constant and its method row both pass
// {} instead.
KPY_API_NOARGS(bom_list);
KPY_API_METHOD(bom_add_component);
inline constexpr Param kBomAddComponentParams[] = {
    {"bom_id", "str"},
    {"name", "str"},
    {"quantity", "float"},
    {"component_sku", "str | None", "None"},
    {"unit_of_measure", "str | None", "None"},
};
KPY_API_METHOD(bom_get_components);
inline constexpr Param kBomGetComponentsParams[] = {{"bom_id", "str"}};
KPY_API_METHOD(bom_activate);
inline constexpr Param kBomActivateParams[] = {{"id", "str"}};
KPY_API_NOARGS(bom_count);
// The reprs go into the .repr member of their class declarations. They return a new string, or
// nullptr with a Python exception set.
PyObject* bom_repr(PyObject* self);
PyObject* bom_component_repr(PyObject* self);

KPY_API_METHOD(work_orders_create);
// The name after @ refers to an EnumDecl in classes.cpp. create uses NewWorkOrderPriority, which
// takes an unknown text as none given, while the list filter below uses WorkOrderPriority, which
// refuses it. The two must not be merged.
inline constexpr Param kWorkOrdersCreateParams[] = {
    {"product_id", "str"},
    {"quantity_to_build", "float"},
    {"bom_id", "str | None", "None"},
    {"priority", "str | None @NewWorkOrderPriority", "None"},
    {"notes", "str | None", "None"},
};
KPY_API_METHOD(work_orders_get);
inline constexpr Param kWorkOrdersGetParams[] = {{"id", "str"}};
KPY_API_METHOD(work_orders_list);
inline constexpr Param kWorkOrdersListParams[] = {
    {"product_id", "str | None", "None"},
    {"bom_id", "str | None", "None"},
    {"status", "str | None @WorkOrderStatus", "None"},
    {"priority", "str | None @WorkOrderPriority", "None"},
    {"assigned_to", "str | None", "None"},
    {"work_center_id", "str | None", "None"},
    {"overdue_only", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(work_orders_start);
inline constexpr Param kWorkOrdersStartParams[] = {{"id", "str"}};
KPY_API_METHOD(work_orders_complete);
inline constexpr Param kWorkOrdersCompleteParams[] = {{"id", "str"}, {"quantity_completed", "float"}};
KPY_API_METHOD(work_orders_cancel);
inline constexpr Param kWorkOrdersCancelParams[] = {{"id", "str"}};
KPY_API_NOARGS(work_orders_count);
PyObject* work_order_repr(PyObject* self);

KPY_API_METHOD(production_batches_create);
inline constexpr Param kProductionBatchesCreateParams[] = {
    {"name", "str"},
    {"vendor_id", "str | None", "None"},
    {"work_order_ids", "Sequence[str] | None", "None"},
    {"notes", "str | None", "None"},
    {"scheduled_start", "str | None", "None"},
    {"scheduled_end", "str | None", "None"},
};
KPY_API_METHOD(production_batches_get);
inline constexpr Param kProductionBatchesGetParams[] = {{"id", "str"}};
KPY_API_METHOD(production_batches_update);
// Here None means "leave as it is", so passing None cannot clear a vendor, a note or a planned
// time.
inline constexpr Param kProductionBatchesUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"vendor_id", "str | None", "None"},
    {"status", "str | None @ProductionBatchStatus", "None"},
    {"notes", "str | None", "None"},
    {"scheduled_start", "str | None", "None"},
    {"scheduled_end", "str | None", "None"},
};
KPY_API_METHOD(production_batches_list);
inline constexpr Param kProductionBatchesListParams[] = {
    {"status", "str | None @ProductionBatchStatus", "None"},
    {"vendor_id", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_API_METHOD(production_batches_delete);
inline constexpr Param kProductionBatchesDeleteParams[] = {{"id", "str"}};
KPY_API_METHOD(production_batches_add_work_orders);
// The list is required here but optional in create, so the two methods read it with different
// helpers.
inline constexpr Param kProductionBatchesAddWorkOrdersParams[] = {
    {"id", "str"},
    {"work_order_ids", "Sequence[str]"},
};
KPY_API_METHOD(production_batches_remove_work_order);
inline constexpr Param kProductionBatchesRemoveWorkOrderParams[] = {{"id", "str"}, {"work_order_id", "str"}};

}  // namespace kestrune::py
