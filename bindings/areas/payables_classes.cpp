// Python classes of the payables area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

// Describes the payables types to the Python runtime as static data plus one constructor. The
// is_supported tables and the constructor signature sit in an unnamed namespace, and the ClassDecl
// objects in cls refer to them, so the tables have to come first. API classes pair
// sizeof(ApiObject) with dealloc_api_object, while records pair sizeof(PlainObject) with
// dealloc_plain_object; the two members must change together, since an instance has to be freed by
// the function that knows its layout. A Python call to VendorReturnItemInput runs through its
// constructor into construct_unavailable.
const MethodRow kVendorCreditsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<18>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the vendor-credits backend is available on this engine build."},
};

// The table ends at its last real row, without the all-null closing row that CPython's own
// PyMethodDef arrays need.
const MethodRow kPaymentObligationsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<19>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the payment-obligations backend is available on this engine build."},
};

const MethodRow kVendorReturnsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<17>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the vendor-returns backend is available on this engine build."},
};

constexpr const char* kVendorReturnItemInputParams[] = {"product_id", "quantity", "unit_cost", "reason"};
// The 3 matches the parameters that have no default in the class's doc text: product_id, quantity
// and unit_cost. The fourth, reason, defaults to None there, so required names have to stay in
// front of optional ones.
constexpr Signature kVendorReturnItemInputSignature{"VendorReturnItemInput.__new__()", kVendorReturnItemInputParams, 3};
// The type argument is unnamed and unused, so a call made through a Python subclass is handled
// exactly like one on the class itself.
PyObject* construct_VendorReturnItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kVendorReturnItemInputSignature, "VendorReturnItemInput", args, kwargs);
}

}  // namespace

namespace cls {

// Members left out of the initializer, here doc, methods and constructor, keep the defaults of
// ClassDecl.
ClassDecl AccountsPayableApi{
    .name = "AccountsPayableApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Bill{
    .name = "Bill",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ApAgingSummary{
    .name = "ApAgingSummary",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ThreeWayMatchLine{
    .name = "ThreeWayMatchLine",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ThreeWayMatchResult{
    .name = "ThreeWayMatchResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl VendorCredits{
    .name = "VendorCredits",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kVendorCreditsMethods,
};

ClassDecl VendorCredit{
    .name = "VendorCredit",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl VendorCreditApplication{
    .name = "VendorCreditApplication",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PaymentObligation{
    .name = "PaymentObligation",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PaymentObligationDashboard{
    .name = "PaymentObligationDashboard",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PaymentObligations{
    .name = "PaymentObligations",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPaymentObligationsMethods,
};

ClassDecl VendorReturns{
    .name = "VendorReturns",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kVendorReturnsMethods,
};

ClassDecl VendorReturn{
    .name = "VendorReturn",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl VendorReturnItem{
    .name = "VendorReturnItem",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// CPython reads a type doc of the form "Name(...)", newline, "--", blank line as the text
// signature, and needs the name in it to equal the class name.
ClassDecl VendorReturnItemInput{
    .name = "VendorReturnItemInput",
    .doc = "VendorReturnItemInput(product_id, quantity, unit_cost, reason=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_VendorReturnItemInput,
};

}  // namespace cls
}  // namespace kestrune::py
