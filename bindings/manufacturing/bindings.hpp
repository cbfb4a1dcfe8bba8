// The method entry points and reprs of the manufacturing classes that
// classes.cpp lists. Bom, BomComponent, WorkOrder and ProductionBatch hold
// the engine's record as read and render an attribute only when Python reads
// it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/commerce/method_road.hpp"

namespace kestrune::py {

KPY_API_METHOD(bom_create);
KPY_API_METHOD(bom_get);
KPY_API_NOARGS(bom_list);
KPY_API_METHOD(bom_add_component);
KPY_API_METHOD(bom_get_components);
KPY_API_METHOD(bom_activate);
KPY_API_NOARGS(bom_count);
PyObject* bom_repr(PyObject* self);
PyObject* bom_component_repr(PyObject* self);

KPY_API_METHOD(work_orders_create);
KPY_API_METHOD(work_orders_get);
KPY_API_METHOD(work_orders_list);
KPY_API_METHOD(work_orders_start);
KPY_API_METHOD(work_orders_complete);
KPY_API_METHOD(work_orders_cancel);
KPY_API_NOARGS(work_orders_count);
PyObject* work_order_repr(PyObject* self);

KPY_API_METHOD(production_batches_create);
KPY_API_METHOD(production_batches_get);
KPY_API_METHOD(production_batches_update);
KPY_API_METHOD(production_batches_list);
KPY_API_METHOD(production_batches_delete);
KPY_API_METHOD(production_batches_add_work_orders);
KPY_API_METHOD(production_batches_remove_work_order);

}  // namespace kestrune::py
