// The method entry points of LotsApi that classes.cpp lists. A Lot object
// holds the engine's lot record as read and renders its seven attributes
// only when Python reads them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

#define KPY_LOTS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_LOTS_METHOD(lots_create_lot);
inline constexpr Param kLotsCreateLotParams[] = {
    {"sku", "str"},
    {"lot_number", "str"},
    {"quantity", "float"},
    {"expiration_date", "str | None", "None"},
};
KPY_LOTS_METHOD(lots_get_lot);
inline constexpr Param kLotsGetLotParams[] = {{"id", "str"}};
PyObject* lots_list_lots(PyObject* self, PyObject*);
KPY_LOTS_METHOD(lots_get_lots_by_sku);
inline constexpr Param kLotsGetLotsBySkuParams[] = {{"sku", "str"}};
KPY_LOTS_METHOD(lots_quarantine_lot);
inline constexpr Param kLotsQuarantineLotParams[] = {{"id", "str"}, {"reason", "str"}};
KPY_LOTS_METHOD(lots_get_expiring_lots);
inline constexpr Param kLotsGetExpiringLotsParams[] = {{"days_ahead", "int"}};

}  // namespace kestrune::py
