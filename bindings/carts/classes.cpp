// Python classes of the carts and checkout area: one declaration per class,
// from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables.

#include <cstddef>
#include <string>
#include <vector>

#include "bindings/carts/bindings.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/domains/carts/model.hpp"

namespace kestrune::py {
namespace {


// The statuses the cart filters read: the status table in declaration order.
std::vector<std::string> cart_status_texts() { return enum_texts<carts::CartStatus, carts::cart_status_text>(); }

// The table holds the function, not its result, so the list of texts is built when the runtime
// calls it and not while this file's statics are being set up. The status row of kCartFields names
// the same enum in its "str @CartStatus" text, so the two spellings have to stay equal.
const EnumDecl kCartsEnums[] = {
    {"CartStatus", cart_status_texts},
};

// Builds a row for a member that get_field can hand to Python as it is. Members that need another
// shape, such as UUIDs, decimals, instants and enums, get an explicit AttrRow with a converting
// getter instead. R must be the record type of the class whose table takes the row, because the
// getter treats self as an object holding an R.
template <typename R, auto Member>
constexpr AttrRow read_only(const char* name, const char* doc = nullptr) {
  // The null in the third place means there is no setter, so Python code can read the attribute
  // but not assign it. The entries after doc keep their defaults, as get_field needs neither a
  // closure nor a written type.
  return AttrRow{name, get_field<R, Member>, nullptr, doc};
}

// Pairs the plain getter with set_field for the same member, so reading and assigning can't drift
// apart. In this file it serves the item input alone; the records that operations return are
// exposed through rows without a setter.
template <typename R, auto Member>
constexpr AttrRow read_write(const char* name) {
  // The name goes in twice: first as the attribute's name, and last as the closure that the setter
  // receives. The const_cast is there because a closure is a plain void pointer. Only the pointer
  // is kept, so name must be a string literal or something else that lives as long as the table.
  return AttrRow{name, get_field<R, Member>, set_field<R, Member>, nullptr, const_cast<char*>(name)};
}

// An amount attribute of the item input: str, int or float in, text out.
template <auto Member>
int set_amount(PyObject* self, PyObject* value, void* closure) {
  // A CPython setter answers 0 for success and -1 with an exception set for failure, which is why
  // the closing guard carries -1. CPython also calls the setter for "del obj.attr", with a null
  // value; that case has to be turned away before the converters below look at value.
  KPY_GUARD_BEGIN
  if (value == nullptr) return fail_delete();
  // The record type is fixed here, so a row made from this setter fits only the AddCartItemInput
  // table, whatever Member is.
  auto* o = as_record<AddCartItemInputPy>(self);
  // Conversion goes into a local of the member's own type, not into the record. If the value is
  // refused, the record still holds its former amount. The decay is needed because decltype of a
  // member access through a pointer is a reference type.
  std::decay_t<decltype(o->record.*Member)> converted{};
  bool ok = false;
  // The choice is made at compile time for each Member, so the branch not taken is never compiled
  // for that type. An ordinary if would need both converters to accept both types. A member that
  // is anything but a plain std::string ends up in the second branch.
  if constexpr (std::is_same_v<std::decay_t<decltype(converted)>, std::string>) {
    // A required amount, which is stored as plain text. The result is only recorded in ok, so that
    // both kinds of amount share the error path below.
    ok = amount_from_py(value, converted);
  } else {
    // An amount that may be absent. A member of a new type would come here too, and would have to
    // be something this converter can fill.
    ok = optional_amount_from_py(value, converted);
  }
  // The closure is the attribute name that amount_field stored in the row, passed on so that the
  // failure can be tied to that attribute. Leaving here is harmless to the record, since no borrow
  // has been taken and nothing has been written.
  if (!noted(ok, static_cast<const char*>(closure))) return -1;
  // The write borrow is asked for only after the conversion, so it is held for the assignment
  // alone. If it is not granted, the converted value is dropped and the record stays as it was.
  if (!o->borrow.try_write()) return fail_write_borrow();
  // Moving hands over the text instead of copying it; converted is not used again.
  o->record.*Member = std::move(converted);
  // Unlike the ReadBorrow used by the getters, this borrow is given back by hand. An early return
  // placed between try_write and this call would leave the record marked as being written, and
  // later accesses would be refused.
  o->borrow.end_write();
  return 0;
  KPY_GUARD_END(-1)
}

// The counterpart of read_write for amounts: the getter is the same plain one, while the setter
// accepts numbers as well as text. Assigning the int 5 to unit_price therefore reads back as text
// and not as an int.
template <auto Member>
constexpr AttrRow amount_field(const char* name) {
  // set_amount relies on the last entry being the attribute name, since it casts its closure back
  // to text. A row written by hand with set_amount must supply it as well.
  return AttrRow{name, get_field<AddCartItemInputPy, Member>, set_amount<Member>, nullptr, const_cast<char*>(name)};
}

// For instants that may be unset, such as expires_at and completed_at of a cart. Instants that are
// present in every record, created_at and updated_at, go through get_instant_text instead.
template <typename R, auto Member>
PyObject* get_optional_instant_text(PyObject* self, void*) {
  // Ties this very instantiation to a Python type derived from the member's C++ type. That is why
  // rows using this getter leave the written type out, while rows with an ordinary function as
  // getter, such as status, spell it in their last entry.
  KPY_ATTR_TYPE(get_optional_instant_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  // The lambda sees only the member's value; reaching the record behind self is left to
  // read_converted. The return type is written out so that both the None branch and the text
  // branch are held to PyObject*.
  return read_converted<R, Member>(self, [](const std::optional<Instant>& at) -> PyObject* {
    // An unset instant is an ordinary answer and not an error: a cart without a completion time
    // reads as None. The test must come first, because the next line dereferences the optional.
    if (!at) Py_RETURN_NONE;
    return text_to_py(at->to_rfc3339());
  });
}

// One getter for the currency of carts, shipping rates and checkout results. It is a template over
// the record type because the three records each have a currency member of their own.
template <typename R, auto Member>
PyObject* get_currency(PyObject* self, void*) {
  // Both arguments contain commas between template parameters, so the getter must be named with
  // the same R and Member it is instantiated with; naming another instantiation would describe the
  // wrong attribute.
  KPY_ATTR_TYPE(get_currency<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  // Python gets the code as a str, so callers compare it with ordinary text and need no currency
  // class.
  return read_converted<R, Member>(self, [](const CurrencyCode& c) { return text_to_py(c.view()); });
}

// Goes through cart_status_text, the same function that cart_status_texts lists its values with. A
// status read from a cart is therefore spelled just like the text the cart filters take, and can
// be passed back to list or count.
PyObject* get_cart_status(PyObject* self, void*) {
  return read_converted<CartPy, &CartPy::status>(
      self, [](carts::CartStatus s) { return text_to_py(carts::cart_status_text(s)); });
}

// Written out in full because the count is computed by the record and is not a data member, which
// is what read_converted needs. It counts units and not lines: going by the row's own text, two
// lines with quantities 2 and 3 read as 5.
PyObject* get_item_count(PyObject* self, void*) {
  auto* o = as_record<CartPy>(self);
  // The borrow lasts until the function returns, so the record can't be changed through a write
  // borrow while the lines are being counted.
  ReadBorrow borrow(o->borrow);
  // A read borrow can be refused, for instance while the record is being written. The record must
  // not be touched in that case, so this check stays ahead of the line below.
  if (!borrow.ok()) return fail_read_borrow();
  // The value goes through long long, which is at least 64 bits wide on every platform, whereas
  // long has only 32 on some.
  return PyLong_FromLongLong(o->record.item_count());
}

// Each row gives the Python name, the wrapped function, its parameter table, the docstring, the
// return type as text and, where needed, further notes. Lines starting with "+" in the notes name
// an argument the docstring already lists. An empty parameter table, as for expire_stale, means
// the method takes no arguments. The error messages quoted for apply_discount and complete are
// plain text here: nothing ties them to the code that raises them, so a change of wording there
// has to be repeated in these rows.
const MethodRow kCartsMethods[] = {
    {"create", KPY_METHOD(carts_create), kCartsCreateParams,
     "Create a new cart.\n\nArgs:\n    customer_id: Customer UUID (optional)\n    customer_email: Customer e-mail (optional)\n    currency: Currency code (default None: \"USD\")\n    expires_in_hours: Hours until the cart expires (default None: 72)\n\nReturns:\n    Cart: The created cart",
     "-> Cart",
     "Args:\n"
     "    +customer_id: Default None: a guest cart; an id must name an existing customer, whose e-mail is\n"
     "        not copied to the cart\n"
     "    +customer_email: Default None: no e-mail; a text must be a valid address. Checkout needs a\n"
     "        customer_id or an e-mail"},
    {"get", KPY_METHOD(carts_get), kCartsGetParams,
     "Get a cart by ID.\n\nArgs:\n    id: Cart UUID\n\nReturns:\n    Cart or None if not found",
     "-> Cart | None"},
    {"list", KPY_METHOD(carts_list), kCartsListParams,
     "List carts, newest first.\n\nArgs:\n    customer_id: Only this customer's carts (optional)\n    status: Only carts in this status (optional)\n    limit: Maximum number of carts (default None: 100, at most 1000)\n    offset: Carts to skip (default None: 0)\n\nReturns:\n    List[Cart]: The matching carts",
     "-> list[Cart]",
     "At most 100 rows without a limit; a larger limit counts as 1,000 (docs/lists.md).\n\n"
     "Args:\n"
     "    +customer_id: Default None: the carts of every customer and of guests\n"
     "    +status: Default None: carts in every status, completed, cancelled and expired ones included"},
    {"count", KPY_METHOD(carts_count), kCartsCountParams,
     "Count carts.\n\nArgs:\n    status: Only carts in this status (optional)\n\nReturns:\n    int: Number of carts",
     "-> int",
     "Args:\n"
     "    +status: Default None: carts in every status"},
    {"get_active_for_customer", KPY_METHOD(carts_get_active_for_customer), kCartsGetActiveForCustomerParams,
     "Get the customer's newest open cart.\n\nArgs:\n    customer_id: Customer UUID\n\nReturns:\n    Cart or None if the customer has no open cart",
     "-> Cart | None"},
    {"add_item", KPY_METHOD(carts_add_item), kCartsAddItemParams,
     "Add an item to a cart. An item with the SKU, variant and price of a line\nalready in the cart adds to that line's quantity.\n\nArgs:\n    cart_id: Cart UUID\n    item: AddCartItemInput\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"update_item_quantity", KPY_METHOD(carts_update_item_quantity), kCartsUpdateItemQuantityParams,
     "Change the quantity of a cart line; 0 removes it.\n\nArgs:\n    cart_id: Cart UUID\n    item_id: Cart item UUID\n    quantity: New quantity\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"remove_item", KPY_METHOD(carts_remove_item), kCartsRemoveItemParams,
     "Remove a line from a cart.\n\nArgs:\n    cart_id: Cart UUID\n    item_id: Cart item UUID\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"get_items", KPY_METHOD(carts_get_items), kCartsGetItemsParams,
     "Get the lines of a cart.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    List[CartItem]: The cart's lines",
     "-> list[CartItem]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"clear", KPY_METHOD(carts_clear), kCartsClearParams,
     "Remove every line from a cart.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    Cart: The emptied cart",
     "-> Cart"},
    {"set_customer", KPY_METHOD(carts_set_customer), kCartsSetCustomerParams,
     "Attach a customer to a cart.\n\nArgs:\n    cart_id: Cart UUID\n    customer_id: Customer UUID\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"set_email", KPY_METHOD(carts_set_email), kCartsSetEmailParams,
     "Set the cart's contact e-mail (for guest checkout).\n\nArgs:\n    cart_id: Cart UUID\n    email: E-mail address\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"set_shipping_address", KPY_METHOD(carts_set_shipping_address), kCartsSetShippingAddressParams,
     "Set the shipping address.\n\nArgs:\n    cart_id: Cart UUID\n    address: CartAddress\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"set_billing_address", KPY_METHOD(carts_set_billing_address), kCartsSetBillingAddressParams,
     "Set a separate billing address (billing_same_as_shipping becomes False).\n\nArgs:\n    cart_id: Cart UUID\n    address: CartAddress\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"set_billing_same_as_shipping", KPY_METHOD(carts_set_billing_same_as_shipping),
     kCartsSetBillingSameAsShippingParams,
     "Bill to the shipping address (True drops a separate billing address).\n\nArgs:\n    cart_id: Cart UUID\n    same: Whether billing uses the shipping address\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"set_shipping", KPY_METHOD(carts_set_shipping), kCartsSetShippingParams,
     "Choose the shipping method and its charge.\n\nArgs:\n    cart_id: Cart UUID\n    method: Shipping method name\n    amount: Shipping charge (str, int or float)\n    carrier: Carrier name (optional)\n\nReturns:\n    Cart: The updated cart",
     "-> Cart",
     "Args:\n"
     "    +carrier: Default None: no carrier, and one set by an earlier call is cleared; a text is stored\n"
     "        as given (the Cart record does not show it)"},
    {"get_shipping_rates", KPY_METHOD(carts_get_shipping_rates), kCartsGetShippingRatesParams,
     "Shipping rates offered for the cart's shipping address, in its currency.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    List[ShippingRate]: One rate per shipping method of the matching zones",
     "-> list[ShippingRate]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"select_shipping_rate", KPY_METHOD(carts_select_shipping_rate), kCartsSelectShippingRateParams,
     "Ship the cart with one of the methods get_shipping_rates offers.\n\nArgs:\n    cart_id: Cart UUID\n    method_id: Shipping method UUID (ShippingRate.method_id)\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"apply_discount", KPY_METHOD(carts_apply_discount), kCartsApplyDiscountParams,
     "Apply a discount code (a coupon of a percentage or fixed-amount promotion).\n\nArgs:\n    cart_id: Cart UUID\n    code: Discount code\n\nReturns:\n    Cart: The updated cart",
     "-> Cart",
     "Carts apply discount codes only: a promotion discounts a cart only through one of its coupons put\n"
     "on it here, whatever its trigger, so an automatic promotion (trigger \"automatic\") without a\n"
     "coupon discounts no cart. A code that cannot be used now is refused: unknown (\"Invalid coupon\n"
     "code: <code>\"), its coupon or its promotion not active or outside its dates (\"Invalid or\n"
     "expired discount code: <code>\"), or with a usage limit reached, checked in this order:\n"
     "\"Discount code <CODE> cannot be applied: \" and \"Coupon usage limit reached\", \"Promotion usage\n"
     "limit reached\", \"Per-customer coupon usage limit reached\" or \"Per-customer usage limit\n"
     "reached\" (the per-customer limits for the cart's customer, else the customer with its e-mail;\n"
     "a shopper who is no customer yet has used the code none, so a limit of 0 refuses it too).\n"
     "complete checks the limits again, as they may be reached in between; until then the cart keeps\n"
     "the code's discount through its changes."},
    {"remove_discount", KPY_METHOD(carts_remove_discount), kCartsRemoveDiscountParams,
     "Remove the discount code.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"set_notes", KPY_METHOD(carts_set_notes), kCartsSetNotesParams,
     "Set or clear the cart notes.\n\nArgs:\n    cart_id: Cart UUID\n    notes: Notes (None clears them)\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"set_metadata", KPY_METHOD(carts_set_metadata), kCartsSetMetadataParams,
     "Set or clear the cart metadata.\n\nArgs:\n    cart_id: Cart UUID\n    metadata: JSON string (None clears it)\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"recalculate", KPY_METHOD(carts_recalculate), kCartsRecalculateParams,
     "Recompute the cart totals.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    Cart: The cart with fresh totals",
     "-> Cart"},
    {"mark_ready_for_payment", KPY_METHOD(carts_mark_ready_for_payment), kCartsMarkReadyForPaymentParams,
     "Mark a complete cart ready for payment.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"mark_payment_pending", KPY_METHOD(carts_mark_payment_pending), kCartsMarkPaymentPendingParams,
     "Mark a cart ready for payment as awaiting its payment.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"abandon", KPY_METHOD(carts_abandon), kCartsAbandonParams,
     "Mark an open cart abandoned.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"cancel", KPY_METHOD(carts_cancel), kCartsCancelParams,
     "Cancel a cart.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    Cart: The cancelled cart",
     "-> Cart"},
    {"reactivate", KPY_METHOD(carts_reactivate), kCartsReactivateParams,
     "Make an abandoned, expired or pending cart active again.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    Cart: The active cart",
     "-> Cart"},
    {"extend_expiry", KPY_METHOD(carts_extend_expiry), kCartsExtendExpiryParams,
     "Let an open cart live the given hours from now.\n\nArgs:\n    cart_id: Cart UUID\n    hours: Hours from now\n\nReturns:\n    Cart: The updated cart",
     "-> Cart"},
    {"expire_stale", KPY_METHOD(carts_expire_stale), {},
     "Mark every open cart whose expiry has passed expired.\n\nReturns:\n    int: Number of carts expired",
     "-> int"},
    {"complete", KPY_METHOD(carts_complete), kCartsCompleteParams,
     "Check the cart out: create (or find) its order, confirm it and complete\nthe cart. Completing a completed cart returns the same order.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    CheckoutResult: The order made from the cart",
     "-> CheckoutResult",
     "The order holds its stock at inventory location 1 and backorders what is short as Orders.create\n"
     "does, and the order's backorders are listed by BackorderApi.list_backorders (their order_id). As\n"
     "there, a line whose item has no balance at location 1 while another inventory location has some of\n"
     "it available refuses the checkout: RuntimeError \"Failed to complete cart: Record not found\", the\n"
     "cart stays as it was and nothing is written; apart from that case nothing refuses a checkout for\n"
     "want of stock. No payment is taken: record it with Payments.\n"
     "\n"
     "The checkout records one use of the cart's discount code (of its promotion and its coupon, for the\n"
     "customer, the order and the cart), under their limits, in the same write: do not call\n"
     "PromotionsApi.record_usage for it. A limit reached since apply_discount fails the checkout with\n"
     "the recording's text, checked in this order: \"Failed to complete cart: Validation error: \" and\n"
     "\"Per-customer promotion usage limit reached\", \"Per-customer coupon usage limit reached\",\n"
     "\"Promotion not found or usage limit reached\" or \"Coupon not found or usage limit reached\".\n"
     "Nothing is written and the cart keeps its code (remove_discount lets it check out without one);\n"
     "a code that gives the cart nothing is no use."},
    {"delete", KPY_METHOD(carts_delete), kCartsDeleteParams,
     "Delete a cart that has not been completed.\n\nArgs:\n    cart_id: Cart UUID\n\nReturns:\n    bool: True if a cart was deleted",
     "-> bool"},
};

// Money appears twice from one member: the plain name gives a float, handy for display, and the
// _exact twin gives the decimal's text, the one to use for sums and comparisons, as a float can't
// hold 0.1 exactly. Both rows of a pair must name the same member. The nested records pass the
// address of their class declaration as closure, which tells the getter what class to wrap the
// value in. Those classes are defined further down; only their addresses are needed here.
const AttrRow kCartFields[] = {
    AttrRow{"id", get_uuid_text<CartPy, &CartPy::id>, nullptr, nullptr},
    AttrRow{"customer_id", get_optional_uuid_text<CartPy, &CartPy::customer_id>, nullptr, nullptr},
    read_only<CartPy, &CartPy::customer_email>("customer_email"),
    AttrRow{"status", get_cart_status, nullptr, nullptr, nullptr, "str @CartStatus"},
    AttrRow{"currency", get_currency<CartPy, &CartPy::currency>, nullptr, nullptr},
    AttrRow{"subtotal", get_decimal_f64<CartPy, &CartPy::subtotal>, nullptr, nullptr},
    AttrRow{"subtotal_exact", get_decimal_text<CartPy, &CartPy::subtotal>, nullptr, nullptr},
    AttrRow{"discount_amount", get_decimal_f64<CartPy, &CartPy::discount_amount>, nullptr, nullptr},
    AttrRow{"discount_amount_exact", get_decimal_text<CartPy, &CartPy::discount_amount>, nullptr, nullptr},
    AttrRow{"shipping_amount", get_decimal_f64<CartPy, &CartPy::shipping_amount>, nullptr, nullptr},
    AttrRow{"shipping_amount_exact", get_decimal_text<CartPy, &CartPy::shipping_amount>, nullptr, nullptr},
    AttrRow{"tax_amount", get_decimal_f64<CartPy, &CartPy::tax_amount>, nullptr, nullptr},
    AttrRow{"tax_amount_exact", get_decimal_text<CartPy, &CartPy::tax_amount>, nullptr, nullptr},
    AttrRow{"grand_total", get_decimal_f64<CartPy, &CartPy::grand_total>, nullptr, nullptr},
    AttrRow{"grand_total_exact", get_decimal_text<CartPy, &CartPy::grand_total>, nullptr, nullptr},
    read_only<CartPy, &CartPy::coupon_code>("coupon_code"),
    AttrRow{"shipping_address", get_record<CartPy, CartAddressPy, &CartPy::shipping_address>, nullptr, nullptr,
            &cls::CartAddress},
    AttrRow{"billing_address", get_record<CartPy, CartAddressPy, &CartPy::billing_address>, nullptr, nullptr,
            &cls::CartAddress},
    read_only<CartPy, &CartPy::billing_same_as_shipping>("billing_same_as_shipping"),
    read_only<CartPy, &CartPy::shipping_method>("shipping_method"),
    AttrRow{"order_id", get_optional_uuid_text<CartPy, &CartPy::order_id>, nullptr, nullptr},
    read_only<CartPy, &CartPy::order_number>("order_number"),
    read_only<CartPy, &CartPy::notes>("notes"),
    read_only<CartPy, &CartPy::metadata>("metadata", "JSON string"),
    AttrRow{"items", get_record_list<CartPy, CartItemPy, &CartPy::items>, nullptr, nullptr, &cls::CartItem},
    AttrRow{"item_count", get_item_count, nullptr, "Number of units in the cart (sum of line quantities).", nullptr, "int"},
    AttrRow{"expires_at", get_optional_instant_text<CartPy, &CartPy::expires_at>, nullptr, nullptr},
    AttrRow{"completed_at", get_optional_instant_text<CartPy, &CartPy::completed_at>, nullptr, nullptr},
    AttrRow{"created_at", get_instant_text<CartPy, &CartPy::created_at>, nullptr, nullptr},
    AttrRow{"updated_at", get_instant_text<CartPy, &CartPy::updated_at>, nullptr, nullptr},
};

// Prices follow the float and _exact pairing of the cart, but weight has a single row that gives
// text under its plain name, so it has no float form and no twin. No row has a setter: a line is
// changed through Carts methods such as update_item_quantity, which return an updated cart.
const AttrRow kCartItemFields[] = {
    AttrRow{"id", get_uuid_text<CartItemPy, &CartItemPy::id>, nullptr, nullptr},
    AttrRow{"cart_id", get_uuid_text<CartItemPy, &CartItemPy::cart_id>, nullptr, nullptr},
    AttrRow{"product_id", get_optional_uuid_text<CartItemPy, &CartItemPy::product_id>, nullptr, nullptr},
    AttrRow{"variant_id", get_optional_uuid_text<CartItemPy, &CartItemPy::variant_id>, nullptr, nullptr},
    read_only<CartItemPy, &CartItemPy::sku>("sku"),
    read_only<CartItemPy, &CartItemPy::name>("name"),
    read_only<CartItemPy, &CartItemPy::description>("description"),
    read_only<CartItemPy, &CartItemPy::image_url>("image_url"),
    read_only<CartItemPy, &CartItemPy::quantity>("quantity"),
    AttrRow{"unit_price", get_decimal_f64<CartItemPy, &CartItemPy::unit_price>, nullptr, nullptr},
    AttrRow{"unit_price_exact", get_decimal_text<CartItemPy, &CartItemPy::unit_price>, nullptr, nullptr},
    AttrRow{"original_price", get_decimal_f64<CartItemPy, &CartItemPy::original_price>, nullptr, nullptr},
    AttrRow{"original_price_exact", get_decimal_text<CartItemPy, &CartItemPy::original_price>, nullptr, nullptr},
    AttrRow{"discount_amount", get_decimal_f64<CartItemPy, &CartItemPy::discount_amount>, nullptr, nullptr},
    AttrRow{"discount_amount_exact", get_decimal_text<CartItemPy, &CartItemPy::discount_amount>, nullptr, nullptr},
    AttrRow{"tax_amount", get_decimal_f64<CartItemPy, &CartItemPy::tax_amount>, nullptr, nullptr},
    AttrRow{"tax_amount_exact", get_decimal_text<CartItemPy, &CartItemPy::tax_amount>, nullptr, nullptr},
    AttrRow{"total", get_decimal_f64<CartItemPy, &CartItemPy::total>, nullptr, nullptr},
    AttrRow{"total_exact", get_decimal_text<CartItemPy, &CartItemPy::total>, nullptr, nullptr},
    AttrRow{"weight", get_decimal_text<CartItemPy, &CartItemPy::weight>, nullptr, "Exact decimal string"},
    read_only<CartItemPy, &CartItemPy::requires_shipping>("requires_shipping"),
};

// All rows are read-only although Python code can construct this class, so an address is fixed
// once built. To correct one, build a new CartAddress and set it on the cart again. A field added
// here also needs its place in the constructor's parameters and in the text of the class
// declaration below.
const AttrRow kCartAddressFields[] = {
    read_only<CartAddressPy, &CartAddressPy::first_name>("first_name"),
    read_only<CartAddressPy, &CartAddressPy::last_name>("last_name"),
    read_only<CartAddressPy, &CartAddressPy::company>("company"),
    read_only<CartAddressPy, &CartAddressPy::line1>("line1"),
    read_only<CartAddressPy, &CartAddressPy::line2>("line2"),
    read_only<CartAddressPy, &CartAddressPy::city>("city"),
    read_only<CartAddressPy, &CartAddressPy::state>("state"),
    read_only<CartAddressPy, &CartAddressPy::postal_code>("postal_code"),
    read_only<CartAddressPy, &CartAddressPy::country>("country"),
    read_only<CartAddressPy, &CartAddressPy::phone>("phone"),
    read_only<CartAddressPy, &CartAddressPy::email>("email"),
};

using ItemInputPy = AddCartItemInputPy;
// The one table in this file whose attributes can be assigned, so an input can be built once and
// adjusted before add_item. The three amounts use amount_field because they take str, int or
// float; with read_write they would go through set_field like the other members and miss that
// conversion.
const AttrRow kAddCartItemInputFields[] = {
    read_write<ItemInputPy, &ItemInputPy::sku>("sku"),
    read_write<ItemInputPy, &ItemInputPy::name>("name"),
    read_write<ItemInputPy, &ItemInputPy::quantity>("quantity"),
    amount_field<&ItemInputPy::unit_price>("unit_price"),
    read_write<ItemInputPy, &ItemInputPy::product_id>("product_id"),
    read_write<ItemInputPy, &ItemInputPy::variant_id>("variant_id"),
    read_write<ItemInputPy, &ItemInputPy::description>("description"),
    read_write<ItemInputPy, &ItemInputPy::image_url>("image_url"),
    amount_field<&ItemInputPy::original_price>("original_price"),
    amount_field<&ItemInputPy::weight>("weight"),
    read_write<ItemInputPy, &ItemInputPy::requires_shipping>("requires_shipping"),
};

// Not shared with get_cart_status, since each enum has its own text function. Being an ordinary
// function, it needs its Python type written in its row.
PyObject* get_rate_method_type(PyObject* self, void*) {
  // The record and member are named here directly, so the row in kShippingRateFields passes the
  // bare function name without template arguments.
  return read_converted<ShippingRatePy, &ShippingRatePy::method_type>(
      self, [](shipping::ShippingMethodType t) { return text_to_py(shipping::shipping_method_type_text(t)); });
}

// The longest promised delivery time: the maximum days, else the minimum.
PyObject* get_estimated_days(PyObject* self, void*) {
  // Two members decide the answer, so the getter takes its own borrow instead of using
  // read_converted, which handles one member at a time.
  auto* o = as_record<ShippingRatePy>(self);
  // One borrow covers both reads, so the minimum and maximum come from the same state of the
  // record.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  // A reference and not a copy; it is valid here because the borrow lives until the function has
  // returned.
  const auto& r = o->record;
  // The condition asks whether a maximum is present, not whether it is above zero, so a maximum of
  // 0 days still counts. With 2 to 5 days the answer is 5; with a minimum of 3 and no maximum it
  // is 3; with neither, the empty minimum is passed on and reads as None.
  return field_to_py(r.max_delivery_days ? r.max_delivery_days : r.min_delivery_days);
}

// Two Python names differ from their members: "name" reads method_name and "amount" reads rate.
// Unlike the amounts of a cart, amount is already the exact text here, with no float row beside
// it, so code that handles both classes must not expect the same type. The method_id is what
// select_shipping_rate takes.
const AttrRow kShippingRateFields[] = {
    AttrRow{"method_id", get_uuid_text<ShippingRatePy, &ShippingRatePy::method_id>, nullptr, nullptr},
    AttrRow{"zone_id", get_uuid_text<ShippingRatePy, &ShippingRatePy::zone_id>, nullptr, nullptr},
    read_only<ShippingRatePy, &ShippingRatePy::method_name>("name"),
    read_only<ShippingRatePy, &ShippingRatePy::carrier>("carrier"),
    AttrRow{"method_type", get_rate_method_type, nullptr, nullptr, nullptr, "str @ShippingMethodType"},
    AttrRow{"amount", get_decimal_text<ShippingRatePy, &ShippingRatePy::rate>, nullptr, "Exact decimal string"},
    AttrRow{"currency", get_currency<ShippingRatePy, &ShippingRatePy::currency>, nullptr, nullptr},
    AttrRow{"estimated_days", get_estimated_days, nullptr, "Days to delivery at most, or None", nullptr, "int | None"},
};

// Identifies the cart and the order made from it, and repeats the amount and currency so that a
// caller need not load the order to show them. The payment_id may be absent and then goes through
// the optional getter, in line with the note on complete that checkout takes no payment. The total
// follows the float and _exact pairing.
const AttrRow kCheckoutResultFields[] = {
    AttrRow{"cart_id", get_uuid_text<CheckoutResultPy, &CheckoutResultPy::cart_id>, nullptr, nullptr},
    AttrRow{"order_id", get_uuid_text<CheckoutResultPy, &CheckoutResultPy::order_id>, nullptr, nullptr},
    read_only<CheckoutResultPy, &CheckoutResultPy::order_number>("order_number"),
    AttrRow{"payment_id", get_optional_uuid_text<CheckoutResultPy, &CheckoutResultPy::payment_id>, nullptr, nullptr},
    AttrRow{"total_charged", get_decimal_f64<CheckoutResultPy, &CheckoutResultPy::total_charged>, nullptr, nullptr},
    AttrRow{"total_charged_exact", get_decimal_text<CheckoutResultPy, &CheckoutResultPy::total_charged>, nullptr,
            nullptr},
    AttrRow{"currency", get_currency<CheckoutResultPy, &CheckoutResultPy::currency>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// The only class here that has methods and holds no record: its instances are ApiObject, and both
// the size and the dealloc function must go with that type. It also carries the enum table, so the
// status texts are declared together with the methods that filter on them.
ClassDecl Carts{
    .name = "Carts",
    .doc = "Shopping cart operations: lines, customer, addresses, shipping, discount\n"
        "codes, status moves and checkout. Amounts are exact decimals at the\n"
        "currency's scale; every attribute with an _exact twin gives its text.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCartsMethods,
    .enums = kCartsEnums,
};

// The size, the dealloc function and the getters in the field table must all name the same record
// type. Python allocates by basicsize and the getters read the memory as that type, so a mismatch
// would make them read or destroy the wrong layout. The same holds for every record class below.
ClassDecl Cart{
    .name = "Cart",
    .doc = "Cart data returned from operations.",
    .basicsize = sizeof(RecordObject<CartPy>),
    .dealloc = dealloc_record<CartPy>,
    .repr = cart_repr,
    .fields = kCartFields,
};

// Instances reach Python through the items of a Cart and through get_items. No constructor is
// declared; a new line starts from an AddCartItemInput instead.
ClassDecl CartItem{
    .name = "CartItem",
    .doc = "Cart line item.",
    .basicsize = sizeof(RecordObject<CartItemPy>),
    .dealloc = dealloc_record<CartItemPy>,
    .repr = cart_item_repr,
    .fields = kCartItemFields,
};

// Has a constructor, because callers supply addresses as well as read them. The parameter table
// and the text below describe the same arguments, and the defaults promised in the text have to
// match what construct_cart_address does. Checks happen when the address is set on a cart, so
// building one with a blank city succeeds and setting it is what fails.
ClassDecl CartAddress{
    .name = "CartAddress",
    .doc = "A shipping or billing address of a cart.",
    .basicsize = sizeof(RecordObject<CartAddressPy>),
    .dealloc = dealloc_record<CartAddressPy>,
    .constructor = construct_cart_address,
    .repr = cart_address_repr,
    .fields = kCartAddressFields,
    .init_params = kConstructCartAddressParams,
    .init_stub_doc =
        "Nothing is checked here; setting it on a cart refuses an empty or blank first_name,\n"
        "last_name, line1, city, postal_code or country.\n"
        "\n"
        "Args:\n"
        "    first_name: Recipient's first name\n"
        "    last_name: Recipient's last name\n"
        "    line1: First street line\n"
        "    city: City\n"
        "    postal_code: Postal code; shipping zones match on it\n"
        "    country: Country code, matched against the shipping zones' countries (not checked)\n"
        "    company: Company name (default None)\n"
        "    line2: Second street line (default None)\n"
        "    state: State or region; shipping zones match on it (default None)\n"
        "    phone: Phone number, not checked (default None)\n"
        "    email: E-mail address, not checked (default None)",
};

// Its values can be set in two ways, through the constructor and through the field setters, and
// both should accept the same kinds of value for an amount. A value may convert well and still be
// refused later: a unit_price of -1 is a proper number, but add_item turns it down, since only
// there is the cart's currency known.
ClassDecl AddCartItemInput{
    .name = "AddCartItemInput",
    .doc = "Input for adding an item to a cart. Prices and weight may be given as\n"
        "str, int or float and are kept as exact decimal strings.",
    .basicsize = sizeof(RecordObject<AddCartItemInputPy>),
    .dealloc = dealloc_record<AddCartItemInputPy>,
    .constructor = construct_add_cart_item_input,
    .fields = kAddCartItemInputFields,
    .init_params = kConstructAddCartItemInputParams,
    .init_stub_doc =
        "Nothing is checked here; Carts.add_item checks the values against the cart's currency.\n"
        "\n"
        "Args:\n"
        "    sku: Stock-keeping unit; it must not be blank\n"
        "    name: Line name shown to the buyer; it must not be blank\n"
        "    quantity: Units to add, at least 1\n"
        "    unit_price: Price of one unit in the cart's currency, not negative, with at most the\n"
        "        currency's decimal places (str, int or float)\n"
        "    product_id: UUID of a catalog product that is not archived (default None: a line\n"
        "        tied to no product)\n"
        "    variant_id: UUID of an active variant, of product_id where both are given (default\n"
        "        None)\n"
        "    description: Line description (default None)\n"
        "    image_url: Image address, not checked (default None)\n"
        "    original_price: Price before any markdown, for display; same rules as unit_price\n"
        "        (default None)\n"
        "    weight: Weight of one unit, not negative, used for weight-based shipping rates\n"
        "        (default None: none)\n"
        "    requires_shipping: Whether the line is shipped (default None: True)",
};

// A rate is an offer worked out for one cart's address and currency, so there is no constructor
// and nothing to assign. To use one, pass its method_id to select_shipping_rate together with the
// cart's id.
ClassDecl ShippingRate{
    .name = "ShippingRate",
    .doc = "A shipping rate offered for a cart.",
    .basicsize = sizeof(RecordObject<ShippingRatePy>),
    .dealloc = dealloc_record<ShippingRatePy>,
    .repr = shipping_rate_repr,
    .fields = kShippingRateFields,
};

// Returned by complete. Completing the same cart again gives the same order, so a caller that
// repeats the call after a lost answer can rely on order_id to recognise it.
ClassDecl CheckoutResult{
    .name = "CheckoutResult",
    .doc = "The result of a cart checkout.",
    .basicsize = sizeof(RecordObject<CheckoutResultPy>),
    .dealloc = dealloc_record<CheckoutResultPy>,
    .repr = checkout_result_repr,
    .fields = kCheckoutResultFields,
};

}  // namespace cls
}  // namespace kestrune::py
