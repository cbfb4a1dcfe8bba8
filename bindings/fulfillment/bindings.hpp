// The fulfillment area's Python-facing records, their conversions and the
// FulfillmentApi method entry points that classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/backorders/repository.hpp"
#include "engine/domains/fulfillment/model.hpp"

namespace kestrune::py {

// Ties the area together: plain records that Python attributes read from, converters that fill
// them from engine values, and the entry points with their parameter tables. An engine value
// passes through its converter into a record, which is then wrapped in a Python object. Ids and
// statuses are held as text and quantities as double, so no engine type reaches the attribute
// getters.
struct WavePy {
  std::string id, wave_number, warehouse_id, status;
  std::int32_t order_count = 0, pick_count = 0;
};

struct PickTaskPy {
  std::string id, order_id, sku;
  double quantity_requested = 0.0, quantity_picked = 0.0;
  std::string status;
};

// Field order is part of the contract, since backorder_to_py fills this by position. A field added
// here also needs a value there and a row in kBackorderFields before Python can read it.
struct BackorderPy {
  std::string id, backorder_number, order_id, customer_id, sku;
  double quantity_ordered = 0.0, quantity_fulfilled = 0.0, quantity_remaining = 0.0;
  std::string status, priority;
};

struct BackorderSummaryPy {
  std::int32_t total_backorders = 0;
  double total_quantity = 0.0;
  std::int32_t critical_count = 0, overdue_count = 0;
};

BackorderPy backorder_to_py(const backorders::Backorder& b);

PyObject* backorder_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// One table serves both the argument reading in backorder_api.cpp and the method row in
// classes.cpp, so the two cannot drift apart. The names are also the lookup keys, as in
// kCreate["sku"], so a rename must be made in both places. The word after "@" names an entry of
// kBackorderEnums.
inline constexpr Param kBackorderCreateParams[] = {
    {"order_id", "str"},
    {"customer_id", "str"},
    {"sku", "str"},
    {"quantity", "float"},
    {"priority", "str | None @BackorderPriority", "None"},
};
PyObject* backorder_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kBackorderGetParams[] = {{"id", "str"}};
PyObject* backorder_list(PyObject* self, PyObject*);
PyObject* backorder_fulfill(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kBackorderFulfillParams[] = {{"id", "str"}, {"quantity", "float"}};
PyObject* backorder_cancel(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kBackorderCancelParams[] = {{"id", "str"}};
PyObject* backorder_get_summary(PyObject* self, PyObject*);
PyObject* backorder_get_overdue(PyObject* self, PyObject*);

WavePy wave_to_py(const fulfillment::Wave& w);
PickTaskPy pick_task_to_py(const fulfillment::PickTask& t);

PyObject* fulfillment_create_wave(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// order_ids is declared as a sequence of texts, not UUIDs; each text is parsed later, inside the
// method.
inline constexpr Param kFulfillmentCreateWaveParams[] = {
    {"warehouse_id", "str"},
    {"order_ids", "Sequence[str]"},
};
PyObject* fulfillment_get_wave(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kFulfillmentGetWaveParams[] = {{"id", "str"}};
PyObject* fulfillment_list_waves(PyObject* self, PyObject*);
PyObject* fulfillment_release_wave(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kFulfillmentReleaseWaveParams[] = {{"id", "str"}};
PyObject* fulfillment_list_picks(PyObject* self, PyObject*);
PyObject* fulfillment_complete_pick(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kFulfillmentCompletePickParams[] = {{"id", "str"}, {"quantity_picked", "float"}};

}  // namespace kestrune::py
