// The method entry points of SerialsApi and QualityApi that classes.cpp
// lists, and the text form of an Inspection. The record objects hold the
// engine's records as read and render their attributes when Python reads
// them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

namespace kestrune::py {

#define KPY_SQ_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// The texts SerialsApi.change_status and the QualityApi creation methods
// read (their parse tables), for the stub.
std::vector<std::string> settable_serial_status_texts();
std::vector<std::string> new_inspection_type_texts();
std::vector<std::string> new_ncr_source_texts();
std::vector<std::string> new_ncr_severity_texts();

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
