// The method entry points of LotsApi that classes.cpp lists. A Lot object
// holds the engine's lot record as read and renders its seven attributes
// only when Python reads them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::py {

#define KPY_LOTS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_LOTS_METHOD(lots_create_lot);
KPY_LOTS_METHOD(lots_get_lot);
PyObject* lots_list_lots(PyObject* self, PyObject*);
KPY_LOTS_METHOD(lots_get_lots_by_sku);
KPY_LOTS_METHOD(lots_quarantine_lot);
KPY_LOTS_METHOD(lots_get_expiring_lots);

}  // namespace kestrune::py
