// The fulfillment area's Python-facing records, their conversions and the
// FulfillmentApi method entry points that classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>

#include "engine/domains/fulfillment/model.hpp"

namespace kestrune::py {

struct WavePy {
  std::string id, wave_number, warehouse_id, status;
  std::int32_t order_count = 0, pick_count = 0;
};

struct PickTaskPy {
  std::string id, order_id, sku;
  double quantity_requested = 0.0, quantity_picked = 0.0;
  std::string status;
};

WavePy wave_to_py(const fulfillment::Wave& w);
PickTaskPy pick_task_to_py(const fulfillment::PickTask& t);

PyObject* fulfillment_create_wave(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fulfillment_get_wave(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fulfillment_list_waves(PyObject* self, PyObject*);
PyObject* fulfillment_release_wave(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fulfillment_list_picks(PyObject* self, PyObject*);
PyObject* fulfillment_complete_pick(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace kestrune::py
