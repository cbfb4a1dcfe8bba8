// Python classes of the carts and checkout area: one declaration per class,
// from which the binding runtime builds its type object. Methods and attributes
// are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

constexpr const char* kCartAddressParams[] = {"first_name", "last_name", "line1", "city", "postal_code", "country", "company", "line2", "state", "phone", "email"};
constexpr Signature kCartAddressSignature{"CartAddress.__new__()", kCartAddressParams, 6};
PyObject* construct_CartAddress(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kCartAddressSignature, "CartAddress", args, kwargs);
}

constexpr const char* kAddCartItemInputParams[] = {"sku", "name", "quantity", "unit_price", "product_id", "variant_id", "description", "image_url", "original_price", "weight", "requires_shipping"};
constexpr Signature kAddCartItemInputSignature{"AddCartItemInput.__new__()", kAddCartItemInputParams, 4};
PyObject* construct_AddCartItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kAddCartItemInputSignature, "AddCartItemInput", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl Carts{
    .name = "Carts",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Cart{
    .name = "Cart",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CartItem{
    .name = "CartItem",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CartAddress{
    .name = "CartAddress",
    .doc = "CartAddress(first_name, last_name, line1, city, postal_code, country, company=None, line2=None, state=None, phone=None, email=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_CartAddress,
};

ClassDecl AddCartItemInput{
    .name = "AddCartItemInput",
    .doc = "AddCartItemInput(sku, name, quantity, unit_price, product_id=None, variant_id=None, description=None, image_url=None, original_price=None, weight=None, requires_shipping=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_AddCartItemInput,
};

ClassDecl ShippingRate{
    .name = "ShippingRate",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CheckoutResult{
    .name = "CheckoutResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
