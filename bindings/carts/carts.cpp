// Python methods of Carts. Every method converts its arguments, hands the
// work to the cart repository and builds the record it returns; create and
// complete count themselves in the metrics when they are on.
#include <string>
#include <utility>
#include <vector>

#include "bindings/carts/bindings.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/carts/repository.hpp"

namespace kestrune::py {
namespace {

using carts::Cart;
using carts::CartRepository;
using CartWork = FunctionRef<Result<Cart, CommerceError>(const CartRepository&, const Uuid&)>;


// Implements the Carts methods as short pipelines driven by run_method and run_id_method: convert
// the Python arguments, do the work through a Call, then build the Python result. The stages are
// lambdas that share the entry point's local variables by reference, so data passes between them
// through those locals. Methods that take one id and return a cart go through cart_id_method;
// those with further values go through cart_and_value. Each Method constant ties together the
// Python-visible name, the parameter table and the prefix for failure messages. A stage returns
// false once the failure has been recorded.
constexpr Method kCreate{"Carts.create()", kCartsCreateParams, "Failed to create cart: "};
constexpr Method kGet{"Carts.get()", kCartsGetParams, "Failed to get cart: "};
constexpr Method kList{"Carts.list()", kCartsListParams, "Failed to list carts: "};
constexpr Method kCount{"Carts.count()", kCartsCountParams, "Failed to count carts: "};
// Shares its failure prefix with Carts.get(), just as most setters share "Failed to update cart:
// ", so the prefix alone does not tell which method failed.
constexpr Method kActive{"Carts.get_active_for_customer()", kCartsGetActiveForCustomerParams,
                         "Failed to get cart: "};
constexpr Method kAddItem{"Carts.add_item()", kCartsAddItemParams, "Failed to add cart item: "};
constexpr Method kQuantity{"Carts.update_item_quantity()", kCartsUpdateItemQuantityParams,
                           "Failed to update cart item: "};
constexpr Method kRemoveItem{"Carts.remove_item()", kCartsRemoveItemParams, "Failed to remove cart item: "};
constexpr Method kGetItems{"Carts.get_items()", kCartsGetItemsParams, "Failed to get cart items: "};
constexpr Method kClear{"Carts.clear()", kCartsClearParams, "Failed to clear cart: "};
constexpr Method kSetCustomer{"Carts.set_customer()", kCartsSetCustomerParams, "Failed to update cart: "};
constexpr Method kSetEmail{"Carts.set_email()", kCartsSetEmailParams, "Failed to update cart: "};
constexpr Method kShipAddress{"Carts.set_shipping_address()", kCartsSetShippingAddressParams,
                              "Failed to update cart: "};
constexpr Method kBillAddress{"Carts.set_billing_address()", kCartsSetBillingAddressParams,
                              "Failed to update cart: "};
constexpr Method kSame{"Carts.set_billing_same_as_shipping()", kCartsSetBillingSameAsShippingParams,
                       "Failed to update cart: "};
constexpr Method kShipping{"Carts.set_shipping()", kCartsSetShippingParams, "Failed to set cart shipping: "};
constexpr Method kRates{"Carts.get_shipping_rates()", kCartsGetShippingRatesParams,
                        "Failed to get shipping rates: "};
constexpr Method kSelectRate{"Carts.select_shipping_rate()", kCartsSelectShippingRateParams,
                             "Failed to set cart shipping: "};
constexpr Method kApply{"Carts.apply_discount()", kCartsApplyDiscountParams, "Failed to apply discount: "};
constexpr Method kRemoveDiscount{"Carts.remove_discount()", kCartsRemoveDiscountParams,
                                 "Failed to remove discount: "};
constexpr Method kNotes{"Carts.set_notes()", kCartsSetNotesParams, "Failed to update cart: "};
constexpr Method kMetadata{"Carts.set_metadata()", kCartsSetMetadataParams, "Failed to update cart: "};
constexpr Method kRecalculate{"Carts.recalculate()", kCartsRecalculateParams, "Failed to recalculate cart: "};
constexpr Method kReady{"Carts.mark_ready_for_payment()", kCartsMarkReadyForPaymentParams,
                        "Failed to update cart status: "};
constexpr Method kPending{"Carts.mark_payment_pending()", kCartsMarkPaymentPendingParams,
                          "Failed to update cart status: "};
constexpr Method kAbandon{"Carts.abandon()", kCartsAbandonParams, "Failed to abandon cart: "};
constexpr Method kCancel{"Carts.cancel()", kCartsCancelParams, "Failed to cancel cart: "};
constexpr Method kReactivate{"Carts.reactivate()", kCartsReactivateParams, "Failed to reactivate cart: "};
constexpr Method kExtend{"Carts.extend_expiry()", kCartsExtendExpiryParams, "Failed to update cart: "};
// The empty braces stand for the parameter table, as this method takes no arguments.
constexpr Method kExpire{"Carts.expire_stale()", {}, "Failed to expire carts: "};
constexpr Method kComplete{"Carts.complete()", kCartsCompleteParams, "Failed to complete cart: "};
constexpr Method kDelete{"Carts.delete()", kCartsDeleteParams, "Failed to delete cart: "};

// Takes the cart by reference but moves out of it, so the caller's variable must not be read
// afterwards.
PyObject* cart_result(Cart& cart) { return create_py_object(cls::Cart, std::move(cart)); }

// A method of one cart id whose whole work is one repository call.
PyObject* cart_id_method(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, CartWork work) {
  // The work stage fills this through c.take and the last stage moves it into the Python object,
  // so it has to be declared outside both lambdas.
  Cart out;
  return run_id_method(
      method, self, args, nargs, kwnames, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(work(*c.database().carts(), id), out); },
      [&] { return cart_result(out); });
}

// One input object of class `decl`, copied.
template <typename R>
bool input_arg(PyObject* o, const char* name, ClassDecl& decl, R& out) {
  // The class is checked before the cast below, since as_record<R> is told the record type by the
  // template argument and not by the object. Callers must pass a decl whose instances hold an R,
  // such as cls::CartAddress with CartAddressPy.
  if (!is_instance_of(o, decl)) {
    fail_not_instance(o, decl.name);
    return noted(false, name);
  }
  auto* input = as_record<R>(o);
  // The borrow has to stay in scope until the record has been copied. If it cannot be obtained,
  // the function fails without touching out.
  ReadBorrow borrow(input->borrow);
  if (!borrow.ok()) {
    fail_read_borrow();
    return false;
  }
  // A copy, not a move: the Python object still belongs to the caller, who may pass the same
  // AddCartItemInput to several calls. It also lets the later stages work without the object or
  // its borrow.
  out = input->record;
  return true;
}

bool status_value(const std::optional<std::string>& text, std::optional<carts::CartStatus>& out) {
  // No text means no status filter; out is left as it was and the call succeeds.
  if (!text) return true;
  out = carts::parse_cart_status(*text);
  // An unrecognised text is an error and not an empty filter, which would silently match carts of
  // any status. For the text "abc" the message is "Invalid cart status: abc".
  if (!out) return fail_value("Invalid cart status: " + *text);
  return true;
}

// Turns the text fields into engine types, stopping at the first that does not parse. On failure
// out is already partly filled, so the caller has to drop it.
bool to_add_item(const AddCartItemInputPy& in, carts::AddCartItem& out) {
  out.sku = in.sku;
  out.name = in.name;
  out.quantity = in.quantity;
  if (!parse_decimal_arg(in.unit_price, "unit_price", out.unit_price)) return false;
  if (in.original_price) {
    // Parsed into a plain Decimal first, because the target is optional and should be set only
    // after a successful parse. When no original price was given, the engine request keeps its own
    // initial value.
    Decimal value;
    if (!parse_decimal_arg(*in.original_price, "original_price", value)) return false;
    out.original_price = value;
  }
  if (in.weight) {
    Decimal value;
    if (!parse_decimal_arg(*in.weight, "weight", value)) return false;
    out.weight = value;
  }
  // Both ids use the same message, so the text does not say which was malformed. The product id is
  // tested first, and a failure there skips the variant id.
  if (!optional_uuid_arg_or(in.product_id, "Invalid UUID", out.product_id) ||
      !optional_uuid_arg_or(in.variant_id, "Invalid UUID", out.variant_id))
    return false;
  out.description = in.description;
  out.image_url = in.image_url;
  out.requires_shipping = in.requires_shipping;
  return true;
}

// A method of a cart id and one more converted value.
template <const Method& M, typename Convert, typename Work>
PyObject* cart_and_value(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, Convert convert, Work work) {
  // A view does not own its characters; they belong to the Python argument, which the caller keeps
  // alive during the call. It must not be stored anywhere that outlasts the method.
  std::string_view cart_text;
  Cart out;
  // The method is a template argument, so the slot lookup M["cart_id"] and the run itself use the
  // same parameter table. The cart id is converted before the method's own values, and a failure
  // there skips convert.
  return run_method<M>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, M["cart_id"], cart_text) && convert(s); },
      [&](Call& c) {
        // The UUID text is parsed here and not during argument conversion, so a wrong type in a
        // later argument is reported before a malformed cart id. With update_item_quantity("bad",
        // "x", "y"), the quantity fails first, as "y" is not an int.
        Uuid cart_id;
        if (!uuid_arg_or(cart_text, "Invalid UUID", cart_id)) return false;
        // A placeholder, since there is no cart yet. The contract for work is to overwrite it and
        // return true, or to report an error and return false, in which case the placeholder is
        // never looked at.
        Result<Cart, CommerceError> result = Err(CommerceError::internal("no work"));
        if (!work(*c.database().carts(), cart_id, result)) return false;
        // Failures from the repository are handled at this point, whereas conversion failures have
        // already left through the two returns above.
        return c.take(std::move(result), out);
      },
      [&] { return cart_result(out); });
}

}  // namespace

bool amount_from_py(PyObject* o, std::string& out) {
  // Text is taken over without checking that it is a number; parse_decimal_arg does that when the
  // amount is used.
  if (PyUnicode_Check(o)) return field_from_py(o, out);
  // This test must come before the int test: bool is a subclass of int in Python, so True would
  // otherwise pass as a number and become the text "True".
  if (PyBool_Check(o)) return fail_not_instance(o, "str, int or float");
  if (PyLong_Check(o)) {
    // Going through str keeps all digits of an int too large for any C integer type, for example
    // 10**30.
    PyObject* text = PyObject_Str(o);
    if (text == nullptr) return false;
    // The outcome is stored so that the new reference from PyObject_Str is released on success and
    // on failure alike.
    const bool ok = field_from_py(text, out);
    Py_DECREF(text);
    return ok;
  }
  if (PyFloat_Check(o)) {
    auto value = Decimal::from_f64(PyFloat_AsDouble(o));
    // Python floats include NaN and the infinities, which have no decimal form; they end as a
    // ValueError.
    if (!value.ok()) {
      raise_value_error("expected a finite decimal value");
      return false;
    }
    out = value.value().to_string();
    return true;
  }
  // Other types end here, including decimal.Decimal, which is none of the three; callers can pass
  // its str() instead.
  return fail_not_instance(o, "str, int or float");
}

bool optional_amount_from_py(PyObject* o, std::optional<std::string>& out) {
  if (o == nullptr || o == Py_None) {
    out.reset();
    return true;
  }
  // Converting into a temporary keeps out unchanged when the value is rejected.
  std::string text;
  if (!amount_from_py(o, text)) return false;
  out = std::move(text);
  return true;
}

KPY_API_METHOD(carts_create) {
  // Ids and currency arrive as text and are parsed in the work stage, while the email is moved
  // into the request unchanged.
  std::optional<std::string> customer_text, email, currency_text;
  std::optional<std::int32_t> hours;
  Cart created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kCreate["customer_id"], customer_text) &&
               optional_text_arg(s, kCreate["customer_email"], email) &&
               optional_text_arg(s, kCreate["currency"], currency_text) &&
               optional_i32_arg(s, kCreate["expires_in_hours"], hours);
      },
      [&](Call& c) {
        carts::CreateCart input;
        if (!optional_uuid_arg_or(customer_text, "Invalid UUID", input.customer_id)) return false;
        if (!parse_optional_currency_code_arg(currency_text, input.currency)) return false;
        input.customer_email = std::move(email);
        // Set only when the caller gave a value, so that otherwise the initial value in CreateCart
        // applies. No range check is made here; zero or a negative number goes on to the
        // repository.
        if (hours) input.expires_in_hours = *hours;
        if (!c.take(c.database().carts()->create(std::move(input)), created)) return false;
        // Counted after take has succeeded, so a rejected or failed creation does not raise the
        // number.
        c.metrics().count(c.metrics().carts_created);
        return true;
      },
      [&] { return cart_result(created); });
}

KPY_API_METHOD(carts_get) {
  // An unknown id is not an error for this method: found stays empty and goes to optional_record.
  // Carts.get_items() treats the same case as a failure.
  std::optional<Cart> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().carts()->get(id), found); },
      [&] { return optional_record(cls::Cart, found); });
}

KPY_API_METHOD(carts_list) {
  std::optional<std::string> customer_text, status_text;
  std::optional<std::uint32_t> limit, offset;
  std::vector<Cart> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["customer_id"], customer_text) &&
               optional_text_arg(s, kList["status"], status_text) && optional_u32_arg(s, kList["limit"], limit) &&
               optional_u32_arg(s, kList["offset"], offset);
      },
      [&](Call& c) {
        carts::CartFilter filter;
        // The customer id is checked before the status, so if both are bad the id is the one
        // reported.
        if (!optional_uuid_arg_or(customer_text, "Invalid UUID", filter.customer_id) ||
            !status_value(status_text, filter.status))
          return false;
        // Both stay optional up to the repository, so an omitted limit is passed on as "not given"
        // and not as zero.
        filter.limit = limit;
        filter.offset = offset;
        return c.take(c.database().carts()->list(filter), rows);
      },
      [&] { return create_py_list(cls::Cart, std::move(rows)); });
}

KPY_API_METHOD(carts_count) {
  std::optional<std::string> status_text;
  std::int64_t count = 0;
  return run_method<kCount>(
      KPY_ROAD_ARGS, [&](auto s) { return optional_text_arg(s, kCount["status"], status_text); },
      [&](Call& c) {
        // Only the status is ever filled in. Limit and offset stay unset, so the count does not
        // depend on any page size used with Carts.list().
        carts::CartFilter filter;
        if (!status_value(status_text, filter.status)) return false;
        return c.take(c.database().carts()->count(filter), count);
      },
      [&] { return PyLong_FromLongLong(count); });
}

KPY_API_METHOD(carts_get_active_for_customer) {
  // The single id here is the customer's, not a cart's. A customer without an open cart gives an
  // empty result through optional_record, not an exception.
  std::optional<Cart> found;
  return run_id_method(
      kActive, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().carts()->find_open_for_customer(id), found); },
      [&] { return optional_record(cls::Cart, found); });
}

KPY_API_METHOD(carts_add_item) {
  // Filled by input_arg with a copy of the Python record. Its prices and ids are still text at
  // that point, so a bad price passes the argument stage and fails in to_add_item.
  AddCartItemInputPy input;
  return cart_and_value<kAddItem>(
      KPY_ROAD_ARGS,
      [&](auto s) { return input_arg(s[kAddItem["item"]], s.name(kAddItem["item"]), cls::AddCartItemInput, input); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        carts::AddCartItem item;
        if (!to_add_item(input, item)) return false;
        out = repo.add_item(id, std::move(item));
        return true;
      });
}

KPY_API_METHOD(carts_update_item_quantity) {
  std::string_view item_text;
  // Read as a 32-bit signed value with no lower bound here, so what zero or a negative quantity
  // means is left to the repository.
  std::int32_t quantity = 0;
  return cart_and_value<kQuantity>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kQuantity["item_id"], item_text) &&
               i32_arg(s, kQuantity["quantity"], quantity);
      },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        // Parsed after cart_and_value has parsed the cart id. Both give the message "Invalid
        // UUID", so with two bad ids it is the cart id that was reported.
        Uuid item_id;
        if (!uuid_arg_or(item_text, "Invalid UUID", item_id)) return false;
        out = repo.update_item_quantity(id, item_id, quantity);
        return true;
      });
}

KPY_API_METHOD(carts_remove_item) {
  std::string_view item_text;
  return cart_and_value<kRemoveItem>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kRemoveItem["item_id"], item_text); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        Uuid item_id;
        if (!uuid_arg_or(item_text, "Invalid UUID", item_id)) return false;
        out = repo.remove_item(id, item_id);
        return true;
      });
}

KPY_API_METHOD(carts_get_items) {
  std::optional<Cart> found;
  return run_id_method(
      kGetItems, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        // Loads the whole cart, although only its items are returned.
        if (!c.take(c.database().carts()->get(id), found)) return false;
        // The last stage dereferences found, so an empty result has to be turned into a failure
        // here; reading items from an empty optional would be undefined behaviour.
        if (!found) {
          // Reported like every other method given an unknown cart.
          c.fail(CommerceError::not_found());
          return false;
        }
        return true;
      },
      [&] { return create_py_list(cls::CartItem, std::move(found->items)); });
}

KPY_API_METHOD(carts_clear) {
  // The lambda needs no captures because cart_id_method hands it both the repository and the
  // parsed id.
  return cart_id_method(kClear, KPY_ROAD_ARGS,
                        [](const CartRepository& r, const Uuid& id) { return r.clear_items(id); });
}

KPY_API_METHOD(carts_set_customer) {
  std::string_view customer_text;
  return cart_and_value<kSetCustomer>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kSetCustomer["customer_id"], customer_text); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        Uuid customer;
        if (!uuid_arg_or(customer_text, "Invalid UUID", customer)) return false;
        out = repo.set_customer(id, customer);
        return true;
      });
}

KPY_API_METHOD(carts_set_email) {
  // An owned string, passed on as given; the binding does not check that it looks like an email
  // address.
  std::string email;
  return cart_and_value<kSetEmail>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kSetEmail["email"], email); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        out = repo.set_email(id, email);
        return true;
      });
}

KPY_API_METHOD(carts_set_shipping_address) {
  // CartAddressPy is the engine's own address type, so the copied record goes to the repository
  // without the field-by-field conversion that cart items need.
  CartAddressPy address;
  return cart_and_value<kShipAddress>(
      KPY_ROAD_ARGS, [&](auto s) { return input_arg(s[kShipAddress["address"]], s.name(kShipAddress["address"]),
          cls::CartAddress, address); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        out = repo.set_shipping_address(id, address);
        return true;
      });
}

KPY_API_METHOD(carts_set_billing_address) {
  // Works like the shipping address setter but looks up its slot through kBillAddress, so that a
  // wrong argument is reported under the right method.
  CartAddressPy address;
  return cart_and_value<kBillAddress>(
      KPY_ROAD_ARGS, [&](auto s) { return input_arg(s[kBillAddress["address"]], s.name(kBillAddress["address"]),
          cls::CartAddress, address); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        out = repo.set_billing_address(id, address);
        return true;
      });
}

KPY_API_METHOD(carts_set_billing_same_as_shipping) {
  std::optional<bool> same;
  return cart_and_value<kSame>(
      KPY_ROAD_ARGS, [&](auto s) { return optional_bool_arg(s, kSame["same"], same); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        // If conversion leaves the flag empty, it counts as true.
        out = repo.set_billing_same_as_shipping(id, same.value_or(true));
        return true;
      });
}

KPY_API_METHOD(carts_set_shipping) {
  // The amount passes through two steps: amount_from_py accepts str, int or float and yields text,
  // then the work stage parses that text. The string "abc" therefore clears the first step and
  // fails in the second, under the name "amount".
  std::string method, amount_text;
  std::optional<std::string> carrier;
  return cart_and_value<kShipping>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kShipping["method"], method) &&
               noted(amount_from_py(s[kShipping["amount"]], amount_text), s.name(kShipping["amount"])) &&
               optional_text_arg(s, kShipping["carrier"], carrier);
      },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        Decimal amount;
        if (!parse_decimal_arg(amount_text, "amount", amount)) return false;
        // The repository takes the carrier before the amount, the reverse of the Python parameter
        // order.
        out = repo.set_shipping(id, method, carrier, amount);
        return true;
      });
}

KPY_API_METHOD(carts_get_shipping_rates) {
  // Stays empty when the repository finds no rates, which Python sees as an empty list and not as
  // None.
  std::vector<shipping::ZoneShippingRate> rates;
  return run_id_method(
      kRates, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().carts()->shipping_rates(id), rates); },
      [&] { return create_py_list(cls::ShippingRate, std::move(rates)); });
}

KPY_API_METHOD(carts_select_shipping_rate) {
  std::string_view method_text;
  return cart_and_value<kSelectRate>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kSelectRate["method_id"], method_text); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        // The rate is chosen by the id of its shipping method, not by its name or price, so the
        // text has to be a UUID.
        Uuid method_id;
        if (!uuid_arg_or(method_text, "Invalid UUID", method_id)) return false;
        out = repo.select_shipping_rate(id, method_id);
        return true;
      });
}

KPY_API_METHOD(carts_apply_discount) {
  // The code goes to the repository exactly as typed, without trimming or a change of case here.
  std::string code;
  return cart_and_value<kApply>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kApply["code"], code); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        out = repo.apply_discount(id, code);
        return true;
      });
}

KPY_API_METHOD(carts_remove_discount) {
  return cart_id_method(kRemoveDiscount, KPY_ROAD_ARGS,
                        [](const CartRepository& r, const Uuid& id) { return r.remove_discount(id); });
}

KPY_API_METHOD(carts_set_notes) {
  // Stays optional all the way, so the repository can tell None from an empty string.
  std::optional<std::string> notes;
  return cart_and_value<kNotes>(
      KPY_ROAD_ARGS, [&](auto s) { return optional_text_arg(s, kNotes["notes"], notes); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        out = repo.set_notes(id, notes);
        return true;
      });
}

KPY_API_METHOD(carts_set_metadata) {
  // Passed on as plain text; the binding does not check its format.
  std::optional<std::string> metadata;
  return cart_and_value<kMetadata>(
      KPY_ROAD_ARGS, [&](auto s) { return optional_text_arg(s, kMetadata["metadata"], metadata); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        out = repo.set_metadata(id, metadata);
        return true;
      });
}

KPY_API_METHOD(carts_recalculate) {
  return cart_id_method(kRecalculate, KPY_ROAD_ARGS,
                        [](const CartRepository& r, const Uuid& id) { return r.recalculate(id); });
}
KPY_API_METHOD(carts_mark_ready_for_payment) {
  // This and the other status methods below do not look at the cart's current status. Whether a
  // change is allowed is for the repository to decide, and a refusal comes back as an error result
  // with the method's prefix.
  return cart_id_method(kReady, KPY_ROAD_ARGS,
                        [](const CartRepository& r, const Uuid& id) { return r.mark_ready_for_payment(id); });
}
KPY_API_METHOD(carts_mark_payment_pending) {
  return cart_id_method(kPending, KPY_ROAD_ARGS,
                        [](const CartRepository& r, const Uuid& id) { return r.mark_payment_pending(id); });
}
KPY_API_METHOD(carts_abandon) {
  return cart_id_method(kAbandon, KPY_ROAD_ARGS, [](const CartRepository& r, const Uuid& id) { return r.abandon(id); });
}
KPY_API_METHOD(carts_cancel) {
  return cart_id_method(kCancel, KPY_ROAD_ARGS, [](const CartRepository& r, const Uuid& id) { return r.cancel(id); });
}
KPY_API_METHOD(carts_reactivate) {
  return cart_id_method(kReactivate, KPY_ROAD_ARGS,
                        [](const CartRepository& r, const Uuid& id) { return r.reactivate(id); });
}

KPY_API_METHOD(carts_extend_expiry) {
  // A signed number of hours without a range check here, so a negative value also reaches the
  // repository.
  std::int32_t hours = 0;
  return cart_and_value<kExtend>(
      KPY_ROAD_ARGS, [&](auto s) { return i32_arg(s, kExtend["hours"], hours); },
      [&](const CartRepository& repo, const Uuid& id, Result<Cart, CommerceError>& out) {
        out = repo.extend_expiry(id, hours);
        return true;
      });
}

KPY_API_NOARGS(carts_expire_stale) {
  std::int64_t expired = 0;
  // This form of run_method has no argument stage. The current time is read once, inside the work
  // stage, and handed to the repository as the moment to compare against; Python gets the
  // resulting number.
  return run_method(
      kExpire, self, [&](Call& c) { return c.take(c.database().carts()->expire_stale(Instant::now()), expired); },
      [&] { return PyLong_FromLongLong(expired); });
}

KPY_API_METHOD(carts_complete) {
  // Unlike the other status changes, completing returns a CheckoutResult and not the updated cart.
  carts::CheckoutResult result;
  return run_id_method(
      kComplete, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        if (!c.take(c.database().carts()->complete(id), result)) return false;
        // Reached only after a successful checkout, so failed attempts are not counted.
        c.metrics().count(c.metrics().carts_completed);
        return true;
      },
      [&] { return create_py_object(cls::CheckoutResult, std::move(result)); });
}

KPY_API_METHOD(carts_delete) {
  // The repository's yes or no becomes the Python return value, so False is an ordinary answer and
  // only an error result raises.
  bool removed = false;
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().carts()->remove(id), removed); },
      [&] { return py_bool(removed); });
}

}  // namespace kestrune::py
