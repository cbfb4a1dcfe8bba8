// The inventory area's Python-facing records (every field already in the
// form Python reads), the conversions from the engine's records, and the
// method entry points that classes.cpp lists in its class tables.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/domains/inventory/model.hpp"

namespace kestrune::py {

// ---- Python-facing records ----

struct InventoryItemPy {
  std::int64_t id = 0;
  std::string sku, name;
  std::optional<std::string> description;
  std::string unit_of_measure;
  bool is_active = true;
};

struct StockLevelPy {
  std::string sku, name;
  double total_on_hand = 0, total_allocated = 0, total_available = 0;
};

struct ReservationPy {
  std::string id;
  std::int64_t item_id = 0;
  double quantity = 0;
  std::string status;
};

InventoryItemPy inventory_item_to_py(inventory::InventoryItem&& item);
StockLevelPy stock_level_to_py(inventory::StockLevel&& level);
ReservationPy reservation_to_py(const inventory::InventoryReservation& reservation);

// ---- Inventory methods ----
PyObject* inventory_create_item(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* inventory_get_stock(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* inventory_adjust(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* inventory_reserve(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* inventory_confirm_reservation(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* inventory_release_reservation(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* inventory_item_repr(PyObject* self);
PyObject* stock_level_repr(PyObject* self);
PyObject* reservation_repr(PyObject* self);

}  // namespace kestrune::py
