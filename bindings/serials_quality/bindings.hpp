// The method entry points of SerialsApi and QualityApi that classes.cpp
// lists, and the text form of an Inspection. The record objects hold the
// engine's records as read and render their attributes when Python reads
// them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::py {

#define KPY_SQ_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_SQ_METHOD(serials_create);
KPY_SQ_METHOD(serials_get_by_serial);
PyObject* serials_list(PyObject* self, PyObject*);
KPY_SQ_METHOD(serials_change_status);

KPY_SQ_METHOD(quality_create_inspection);
KPY_SQ_METHOD(quality_get_inspection);
KPY_SQ_METHOD(quality_list_inspections);
KPY_SQ_METHOD(quality_complete_inspection);
KPY_SQ_METHOD(quality_create_ncr);
KPY_SQ_METHOD(quality_list_ncrs);
KPY_SQ_METHOD(quality_create_hold);
KPY_SQ_METHOD(quality_release_hold);

PyObject* inspection_repr(PyObject* self);

#undef KPY_SQ_METHOD

}  // namespace kestrune::py
