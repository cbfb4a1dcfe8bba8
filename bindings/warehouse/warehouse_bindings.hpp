// The warehouse API's Python-facing records and the method entry points that
// classes.cpp lists. The records hold their fields already in the form Python
// reads them (ids as decimal texts, the one-line address, the location
// type's name), converted while the call still held the shared mutex.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

struct WarehousePy {
  std::string id;
  std::string code;
  std::string name;
  std::optional<std::string> address;
  bool is_active = true;
};

struct WarehouseLocationPy {
  std::string id;
  std::string warehouse_id;
  std::string code;
  std::string location_type;
};

#define KPY_WAREHOUSE_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_WAREHOUSE_METHOD(warehouse_create_warehouse);
inline constexpr Param kWarehouseCreateWarehouseParams[] = {
    {"code", "str"},
    {"name", "str"},
    {"address", "str | None", "None"},
};
KPY_WAREHOUSE_METHOD(warehouse_get_warehouse);
inline constexpr Param kWarehouseGetWarehouseParams[] = {{"id", "str"}};
PyObject* warehouse_list_warehouses(PyObject* self, PyObject*);
KPY_WAREHOUSE_METHOD(warehouse_create_location);
inline constexpr Param kWarehouseCreateLocationParams[] = {
    {"warehouse_id", "str"},
    {"code", "str"},
    {"location_type", "str | None @WarehouseLocationType", "None"},
};
KPY_WAREHOUSE_METHOD(warehouse_get_locations_for_warehouse);
inline constexpr Param kWarehouseGetLocationsForWarehouseParams[] = {{"warehouse_id", "str"}};

}  // namespace kestrune::py
