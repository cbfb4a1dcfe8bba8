// The orders area's Python-facing records and the method entry points that
// classes.cpp lists. Order, OrderItem, PurgatoryOrder and PurgatoryLineItem
// hold the engine records as they are and render a field when Python reads
// it; the two input classes hold the Python values as given until a method
// reads them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/domains/orders/model.hpp"
#include "engine/domains/orders/purgatory/model.hpp"

namespace kestrune::py {

using OrderPy = orders::Order;
using OrderItemPy = orders::OrderItem;
using PurgatoryOrderPy = orders::PurgatoryOrder;
using PurgatoryLineItemPy = orders::PurgatoryLineItem;

struct CreateOrderItemInputPy {
  std::string sku;
  std::string name;
  std::int32_t quantity = 0;
  double unit_price = 0.0;
  std::optional<std::string> product_id;
  std::optional<std::string> variant_id;
};

struct IngestLineItemInputPy {
  std::string external_sku;
  std::string quantity;
  std::optional<std::string> product_id;
};

#define KPY_ORDERS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// The statuses Orders.update_status accepts (its parse table), for the stub.
std::vector<std::string> settable_order_status_texts();

KPY_ORDERS_METHOD(orders_create);
KPY_ORDERS_METHOD(orders_get);
PyObject* orders_list(PyObject* self, PyObject*);   // METH_NOARGS
KPY_ORDERS_METHOD(orders_update_status);
KPY_ORDERS_METHOD(orders_ship);
KPY_ORDERS_METHOD(orders_cancel);
PyObject* orders_count(PyObject* self, PyObject*);  // METH_NOARGS
PyObject* order_repr(PyObject* self);
PyObject* order_item_repr(PyObject* self);
PyObject* construct_create_order_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);

KPY_ORDERS_METHOD(purgatory_ingest);
KPY_ORDERS_METHOD(purgatory_get);
KPY_ORDERS_METHOD(purgatory_list);
KPY_ORDERS_METHOD(purgatory_map_line);
KPY_ORDERS_METHOD(purgatory_post);
KPY_ORDERS_METHOD(purgatory_delete);
PyObject* construct_ingest_line_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);

}  // namespace kestrune::py
