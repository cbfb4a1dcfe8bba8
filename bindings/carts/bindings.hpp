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

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/carts/model.hpp"
#include "engine/domains/shipping/zone_rates.hpp"

namespace kestrune::py {

using CartPy = carts::Cart;
using CartItemPy = carts::CartItem;
using CartAddressPy = carts::CartAddress;
using CheckoutResultPy = carts::CheckoutResult;
using ShippingRatePy = shipping::ZoneShippingRate;

// Declares what the carts binding shares between its sources: the add-item input record, the
// amount converters, and a function plus a parameter table for the methods and constructors. A
// table's order is the positional order seen from Python, and an entry without a third value has
// no default. AddCartItemInputPy keeps ids and amounts as text, so a malformed one is reported
// when carts_add_item turns the record into an engine request. Its first four members are the
// required ones; the optional members keep "not given" distinct from an empty string or false.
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
// Python None, and also a null pointer, clears out and succeeds. On a failed conversion out keeps
// its earlier value.
bool optional_amount_from_py(PyObject* o, std::optional<std::string>& out);

#define KPY_CARTS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_CARTS_METHOD(carts_create);
// All four have a default, so Carts.create() can be called with no arguments. The names are also
// lookup keys: kCreate["customer_id"] in carts.cpp finds its slot by this text, so a rename has to
// be made in both places.
inline constexpr Param kCartsCreateParams[] = {
    {"customer_id", "str | None", "None"},
    {"customer_email", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"expires_in_hours", "int | None", "None"},
};
KPY_CARTS_METHOD(carts_get);
inline constexpr Param kCartsGetParams[] = {{"id", "str"}};
KPY_CARTS_METHOD(carts_list);
// The status is taken as plain text here and checked against the known cart statuses later, by
// status_value.
inline constexpr Param kCartsListParams[] = {
    {"customer_id", "str | None", "None"},
    {"status", "str | None @!CartStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CARTS_METHOD(carts_count);
inline constexpr Param kCartsCountParams[] = {{"status", "str | None @!CartStatus", "None"}};
KPY_CARTS_METHOD(carts_get_active_for_customer);
inline constexpr Param kCartsGetActiveForCustomerParams[] = {{"customer_id", "str"}};
KPY_CARTS_METHOD(carts_add_item);
inline constexpr Param kCartsAddItemParams[] = {{"cart_id", "str"}, {"item", "AddCartItemInput"}};
KPY_CARTS_METHOD(carts_update_item_quantity);
inline constexpr Param kCartsUpdateItemQuantityParams[] = {
    {"cart_id", "str"},
    {"item_id", "str"},
    {"quantity", "int"},
};
KPY_CARTS_METHOD(carts_remove_item);
inline constexpr Param kCartsRemoveItemParams[] = {{"cart_id", "str"}, {"item_id", "str"}};
KPY_CARTS_METHOD(carts_get_items);
inline constexpr Param kCartsGetItemsParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_clear);
inline constexpr Param kCartsClearParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_set_customer);
inline constexpr Param kCartsSetCustomerParams[] = {{"cart_id", "str"}, {"customer_id", "str"}};
KPY_CARTS_METHOD(carts_set_email);
inline constexpr Param kCartsSetEmailParams[] = {{"cart_id", "str"}, {"email", "str"}};
KPY_CARTS_METHOD(carts_set_shipping_address);
inline constexpr Param kCartsSetShippingAddressParams[] = {{"cart_id", "str"}, {"address", "CartAddress"}};
KPY_CARTS_METHOD(carts_set_billing_address);
inline constexpr Param kCartsSetBillingAddressParams[] = {{"cart_id", "str"}, {"address", "CartAddress"}};
KPY_CARTS_METHOD(carts_set_billing_same_as_shipping);
inline constexpr Param kCartsSetBillingSameAsShippingParams[] = {{"cart_id", "str"}, {"same", "bool"}};
KPY_CARTS_METHOD(carts_set_shipping);
// The amount stands before carrier because a parameter with a default cannot be followed by one
// without. A positional call is therefore (cart_id, method, amount, carrier).
inline constexpr Param kCartsSetShippingParams[] = {
    {"cart_id", "str"},
    {"method", "str"},
    {"amount", "str | int | float"},
    {"carrier", "str | None", "None"},
};
KPY_CARTS_METHOD(carts_get_shipping_rates);
inline constexpr Param kCartsGetShippingRatesParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_select_shipping_rate);
inline constexpr Param kCartsSelectShippingRateParams[] = {{"cart_id", "str"}, {"method_id", "str"}};
KPY_CARTS_METHOD(carts_apply_discount);
inline constexpr Param kCartsApplyDiscountParams[] = {{"cart_id", "str"}, {"code", "str"}};
KPY_CARTS_METHOD(carts_remove_discount);
inline constexpr Param kCartsRemoveDiscountParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_set_notes);
// Leaving notes out means the same as passing None, so a call with the cart id alone is valid.
inline constexpr Param kCartsSetNotesParams[] = {{"cart_id", "str"}, {"notes", "str | None", "None"}};
KPY_CARTS_METHOD(carts_set_metadata);
inline constexpr Param kCartsSetMetadataParams[] = {{"cart_id", "str"}, {"metadata", "str | None", "None"}};
KPY_CARTS_METHOD(carts_recalculate);
inline constexpr Param kCartsRecalculateParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_mark_ready_for_payment);
inline constexpr Param kCartsMarkReadyForPaymentParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_mark_payment_pending);
inline constexpr Param kCartsMarkPaymentPendingParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_abandon);
inline constexpr Param kCartsAbandonParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_cancel);
inline constexpr Param kCartsCancelParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_reactivate);
inline constexpr Param kCartsReactivateParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_extend_expiry);
inline constexpr Param kCartsExtendExpiryParams[] = {{"cart_id", "str"}, {"hours", "int"}};
// With METH_NOARGS CPython passes a null second argument, so there is nothing to convert and no
// parameter table; the Method constant for it has an empty list.
PyObject* carts_expire_stale(PyObject* self, PyObject*);  // METH_NOARGS
KPY_CARTS_METHOD(carts_complete);
inline constexpr Param kCartsCompleteParams[] = {{"cart_id", "str"}};
KPY_CARTS_METHOD(carts_delete);
inline constexpr Param kCartsDeleteParams[] = {{"cart_id", "str"}};

// The repr functions have the shape of CPython's tp_repr slot: they take the instance and return a
// new str reference, or null with an exception set.
PyObject* cart_repr(PyObject* self);
PyObject* cart_item_repr(PyObject* self);
PyObject* cart_address_repr(PyObject* self);
PyObject* checkout_result_repr(PyObject* self);
PyObject* shipping_rate_repr(PyObject* self);
// Constructors get the classic argument tuple and keyword dict, not the fast call array the
// methods use, because that is how CPython calls a type's tp_new.
PyObject* construct_cart_address(PyTypeObject*, PyObject* args, PyObject* kwargs);
// The six required fields come first, so the positional order is not that of a printed address:
// the seventh positional value is company, and line2 and state come after country.
inline constexpr Param kConstructCartAddressParams[] = {
    {"first_name", "str"},
    {"last_name", "str"},
    {"line1", "str"},
    {"city", "str"},
    {"postal_code", "str"},
    {"country", "str"},
    {"company", "str | None", "None"},
    {"line2", "str | None", "None"},
    {"state", "str | None", "None"},
    {"phone", "str | None", "None"},
    {"email", "str | None", "None"},
};
PyObject* construct_add_cart_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
// The order follows the members of AddCartItemInputPy. The three amounts accept str, int or float,
// and unit_price is the one among them that cannot be None.
inline constexpr Param kConstructAddCartItemInputParams[] = {
    {"sku", "str"},
    {"name", "str"},
    {"quantity", "int"},
    {"unit_price", "str | int | float"},
    {"product_id", "str | None", "None"},
    {"variant_id", "str | None", "None"},
    {"description", "str | None", "None"},
    {"image_url", "str | None", "None"},
    {"original_price", "str | int | float | None", "None"},
    {"weight", "str | int | float | None", "None"},
    {"requires_shipping", "bool | None", "None"},
};

#undef KPY_CARTS_METHOD

}  // namespace kestrune::py
