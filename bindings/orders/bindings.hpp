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

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/orders/model.hpp"
#include "engine/domains/orders/purgatory/model.hpp"

namespace kestrune::py {

using OrderPy = orders::Order;
using OrderItemPy = orders::OrderItem;
using PurgatoryOrderPy = orders::PurgatoryOrder;
using PurgatoryLineItemPy = orders::PurgatoryLineItem;

// A plain holder for what Python passed. The ids stay text and the price stays a float, so
// creating or changing an input object does not parse them.
struct CreateOrderItemInputPy {
  std::string sku;
  std::string name;
  std::int32_t quantity = 0;
  double unit_price = 0.0;
  std::optional<std::string> product_id;
  std::optional<std::string> variant_id;
};

// The quantity is text, unlike the integer in CreateOrderItemInputPy, so a value such as 1.50 does
// not pass through a float on its way to a decimal.
struct IngestLineItemInputPy {
  std::string external_sku;
  std::string quantity;
  std::optional<std::string> product_id;
};

// Expands to the signature of a C function that takes positional and keyword arguments as one
// array. The methods without arguments are declared by hand with the two-parameter form.
#define KPY_ORDERS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// The statuses Orders.update_status accepts (its parse table), for the stub.
std::vector<std::string> settable_order_status_texts();

KPY_ORDERS_METHOD(orders_create);
// Each table belongs to the entry point declared just above it. A row holds the name, the type
// text and, for an optional parameter, the default; customer_id and items have no default and are
// required. Callers may pass arguments by position, so reordering rows changes the meaning of
// their calls.
inline constexpr Param kOrdersCreateParams[] = {
    {"customer_id", "str"},
    {"items", "Sequence[CreateOrderItemInput]"},
    {"currency", "str | None", "None"},
    {"notes", "str | None", "None"},
};
KPY_ORDERS_METHOD(orders_get);
inline constexpr Param kOrdersGetParams[] = {{"id", "str"}};
PyObject* orders_list(PyObject* self, PyObject*);   // METH_NOARGS
KPY_ORDERS_METHOD(orders_update_status);
// The name after @ refers to an enum row in classes.cpp, so the two must be renamed together.
inline constexpr Param kOrdersUpdateStatusParams[] = {{"id", "str"}, {"status", "str @OrderStatus"}};
KPY_ORDERS_METHOD(orders_ship);
inline constexpr Param kOrdersShipParams[] = {{"id", "str"}, {"tracking_number", "str | None", "None"}};
KPY_ORDERS_METHOD(orders_cancel);
inline constexpr Param kOrdersCancelParams[] = {{"id", "str"}};
PyObject* orders_count(PyObject* self, PyObject*);  // METH_NOARGS
PyObject* order_repr(PyObject* self);
PyObject* order_item_repr(PyObject* self);
// Takes an argument tuple and a keyword dictionary, the form Python uses to construct an object,
// and so does not fit the method macro.
PyObject* construct_create_order_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructCreateOrderItemInputParams[] = {
    {"sku", "str"},
    {"name", "str"},
    {"quantity", "int"},
    {"unit_price", "float"},
    {"product_id", "str | None", "None"},
    {"variant_id", "str | None", "None"},
};

KPY_ORDERS_METHOD(purgatory_ingest);
inline constexpr Param kPurgatoryIngestParams[] = {
    {"external_order_id", "str"},
    {"items", "Sequence[IngestLineItemInput]"},
    {"channel_id", "str | None", "None"},
    {"external_status", "str | None", "None"},
    {"metadata", "str | None", "None"},
};
KPY_ORDERS_METHOD(purgatory_get);
inline constexpr Param kPurgatoryGetParams[] = {{"id", "str"}};
KPY_ORDERS_METHOD(purgatory_list);
inline constexpr Param kPurgatoryListParams[] = {
    {"channel_id", "str | None", "None"},
    {"is_posted", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_ORDERS_METHOD(purgatory_map_line);
// The three optional arguments default to None and not to False, which lets a caller leave a flag
// unchanged or set it to False explicitly.
inline constexpr Param kPurgatoryMapLineParams[] = {
    {"id", "str"},
    {"line_id", "str"},
    {"product_id", "str | None", "None"},
    {"ignore_item", "bool | None", "None"},
    {"non_physical", "bool | None", "None"},
};
KPY_ORDERS_METHOD(purgatory_post);
inline constexpr Param kPurgatoryPostParams[] = {{"id", "str"}};
KPY_ORDERS_METHOD(purgatory_delete);
inline constexpr Param kPurgatoryDeleteParams[] = {{"id", "str"}};
// The parameter table below is also named as init_params in the class declaration, so both have to
// agree on names and order with the fields of the input struct.
PyObject* construct_ingest_line_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructIngestLineItemInputParams[] = {
    {"external_sku", "str"},
    {"quantity", "str"},
    {"product_id", "str | None", "None"},
};

}  // namespace kestrune::py
