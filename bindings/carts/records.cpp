// The constructors of the two cart input classes and the reprs of the cart
// records.
#include <string>

#include "bindings/carts/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {
namespace {

constexpr Signature kAddressSignature{"CartAddress.__new__()", kConstructCartAddressParams};

constexpr Signature kItemSignature{"AddCartItemInput.__new__()", kConstructAddCartItemInputParams};

std::string money_text(const Decimal& amount, const CurrencyCode& currency) {
  return amount.to_string() + " " + currency.to_string();
}

}  // namespace

PyObject* construct_cart_address(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kAddressSignature.params.size()];
  if (!take_tuple_args(kAddressSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kAddressSignature>(slots);
  CartAddressPy a;
  if (!text_arg(s, kAddressSignature["first_name"], a.first_name) ||
      !text_arg(s, kAddressSignature["last_name"], a.last_name) ||
      !text_arg(s, kAddressSignature["line1"], a.line1) || !text_arg(s, kAddressSignature["city"], a.city) ||
      !text_arg(s, kAddressSignature["postal_code"], a.postal_code) ||
          !text_arg(s, kAddressSignature["country"], a.country) ||
      !optional_text_arg(s, kAddressSignature["company"], a.company) ||
          !optional_text_arg(s, kAddressSignature["line2"], a.line2) ||
      !optional_text_arg(s, kAddressSignature["state"], a.state) ||
          !optional_text_arg(s, kAddressSignature["phone"], a.phone) ||
      !optional_text_arg(s, kAddressSignature["email"], a.email)) {
    return nullptr;
  }
  return create_py_object(cls::CartAddress, std::move(a));
  KPY_GUARD_END(nullptr)
}

PyObject* construct_add_cart_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kItemSignature.params.size()];
  if (!take_tuple_args(kItemSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kItemSignature>(slots);
  AddCartItemInputPy in;
  if (!text_arg(s, kItemSignature["sku"], in.sku) || !text_arg(s, kItemSignature["name"], in.name) ||
      !i32_arg(s, kItemSignature["quantity"], in.quantity) ||
      !noted(amount_from_py(s[kItemSignature["unit_price"]], in.unit_price), s.name(kItemSignature["unit_price"])) ||
      !optional_text_arg(s, kItemSignature["product_id"], in.product_id) ||
      !optional_text_arg(s, kItemSignature["variant_id"], in.variant_id) ||
      !optional_text_arg(s, kItemSignature["description"], in.description) ||
      !optional_text_arg(s, kItemSignature["image_url"], in.image_url) ||
      !noted(optional_amount_from_py(s[kItemSignature["original_price"]], in.original_price),
          s.name(kItemSignature["original_price"])) ||
      !noted(optional_amount_from_py(s[kItemSignature["weight"]], in.weight), s.name(kItemSignature["weight"])) ||
      !optional_bool_arg(s, kItemSignature["requires_shipping"], in.requires_shipping)) {
    return nullptr;
  }
  return create_py_object(cls::AddCartItemInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

PyObject* cart_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<CartPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const CartPy& c = o->record;
  return text_to_py("Cart(id='" + c.id.to_string() + "', status='" + std::string(carts::cart_status_text(c.status)) +
                    "', items=" + std::to_string(c.item_count()) + ", total=" +
                    money_text(c.grand_total, c.currency) + ")");
  KPY_GUARD_END(nullptr)
}

PyObject* cart_item_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<CartItemPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const CartItemPy& i = o->record;
  return text_to_py("CartItem(sku='" + i.sku + "', qty=" + std::to_string(i.quantity) +
                    ", price=" + i.unit_price.to_string() + ", total=" + i.total.to_string() + ")");
  KPY_GUARD_END(nullptr)
}

PyObject* cart_address_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<CartAddressPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const CartAddressPy& a = o->record;
  return text_to_py("CartAddress(name='" + a.first_name + " " + a.last_name + "', line1='" + a.line1 +
                    "', city='" + a.city + "', postal_code='" + a.postal_code + "', country='" + a.country + "')");
  KPY_GUARD_END(nullptr)
}

PyObject* checkout_result_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<CheckoutResultPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const CheckoutResultPy& r = o->record;
  return text_to_py("CheckoutResult(order_number='" + r.order_number + "', total_charged=" +
                    money_text(r.total_charged, r.currency) + ")");
  KPY_GUARD_END(nullptr)
}

PyObject* shipping_rate_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<ShippingRatePy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const ShippingRatePy& r = o->record;
  return text_to_py("ShippingRate(name='" + r.method_name + "', amount=" + money_text(r.rate, r.currency) + ")");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
