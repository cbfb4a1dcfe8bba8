// The carts area's Python-facing records and the method entry points that
// classes.cpp lists. Cart, CartItem, CartAddress and CheckoutResult hold the
// engine records as they are and render a field when Python reads it;
// AddCartItemInput holds the Python values (prices as decimal text) until a
// method reads it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/domains/carts/model.hpp"
#include "engine/domains/shipping/zone_rates.hpp"

namespace kestrune::py {

using CartPy = carts::Cart;
using CartItemPy = carts::CartItem;
using CartAddressPy = carts::CartAddress;
using CheckoutResultPy = carts::CheckoutResult;
using ShippingRatePy = shipping::ZoneShippingRate;

struct AddCartItemInputPy {
  std::string sku;
  std::string name;
  std::int32_t quantity = 0;
  std::string unit_price;
  std::optional<std::string> product_id;
  std::optional<std::string> variant_id;
  std::optional<std::string> description;
  std::optional<std::string> image_url;
  std::optional<std::string> original_price;
  std::optional<std::string> weight;
  std::optional<bool> requires_shipping;
};

// An amount given as str, int or float, kept as decimal text (a float is
// taken at its shortest exact form).
bool amount_from_py(PyObject* o, std::string& out);
bool optional_amount_from_py(PyObject* o, std::optional<std::string>& out);

#define KPY_CARTS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_CARTS_METHOD(carts_create);
KPY_CARTS_METHOD(carts_get);
KPY_CARTS_METHOD(carts_list);
KPY_CARTS_METHOD(carts_count);
KPY_CARTS_METHOD(carts_get_active_for_customer);
KPY_CARTS_METHOD(carts_add_item);
KPY_CARTS_METHOD(carts_update_item_quantity);
KPY_CARTS_METHOD(carts_remove_item);
KPY_CARTS_METHOD(carts_get_items);
KPY_CARTS_METHOD(carts_clear);
KPY_CARTS_METHOD(carts_set_customer);
KPY_CARTS_METHOD(carts_set_email);
KPY_CARTS_METHOD(carts_set_shipping_address);
KPY_CARTS_METHOD(carts_set_billing_address);
KPY_CARTS_METHOD(carts_set_billing_same_as_shipping);
KPY_CARTS_METHOD(carts_set_shipping);
KPY_CARTS_METHOD(carts_get_shipping_rates);
KPY_CARTS_METHOD(carts_select_shipping_rate);
KPY_CARTS_METHOD(carts_apply_discount);
KPY_CARTS_METHOD(carts_remove_discount);
KPY_CARTS_METHOD(carts_set_notes);
KPY_CARTS_METHOD(carts_set_metadata);
KPY_CARTS_METHOD(carts_recalculate);
KPY_CARTS_METHOD(carts_mark_ready_for_payment);
KPY_CARTS_METHOD(carts_mark_payment_pending);
KPY_CARTS_METHOD(carts_abandon);
KPY_CARTS_METHOD(carts_cancel);
KPY_CARTS_METHOD(carts_reactivate);
KPY_CARTS_METHOD(carts_extend_expiry);
PyObject* carts_expire_stale(PyObject* self, PyObject*);  // METH_NOARGS
KPY_CARTS_METHOD(carts_complete);
KPY_CARTS_METHOD(carts_delete);

PyObject* cart_repr(PyObject* self);
PyObject* cart_item_repr(PyObject* self);
PyObject* cart_address_repr(PyObject* self);
PyObject* checkout_result_repr(PyObject* self);
PyObject* shipping_rate_repr(PyObject* self);
PyObject* construct_cart_address(PyTypeObject*, PyObject* args, PyObject* kwargs);
PyObject* construct_add_cart_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);

#undef KPY_CARTS_METHOD

}  // namespace kestrune::py
