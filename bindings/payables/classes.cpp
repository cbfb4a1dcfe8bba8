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

const MethodRow kVendorCreditsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<18>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the vendor-credits backend is available on this engine build."},
};

const MethodRow kPaymentObligationsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<19>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the payment-obligations backend is available on this engine build."},
};

const MethodRow kVendorReturnsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<17>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the vendor-returns backend is available on this engine build."},
};

constexpr const char* kVendorReturnItemInputParams[] = {"product_id", "quantity", "unit_cost", "reason"};
constexpr Signature kVendorReturnItemInputSignature{"VendorReturnItemInput.__new__()", kVendorReturnItemInputParams, 3};
PyObject* construct_VendorReturnItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kVendorReturnItemInputSignature, "VendorReturnItemInput", args, kwargs);
}

}  // namespace

namespace cls {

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
    .doc = "One line of a three-way match. Quantities and costs are decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ThreeWayMatchResult{
    .name = "ThreeWayMatchResult",
    .doc = "Result of a three-way match run.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl VendorCredits{
    .name = "VendorCredits",
    .doc = "Vendor credit operations. Money is exchanged as exact decimal strings,\n"
        "enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kVendorCreditsMethods,
};

ClassDecl VendorCredit{
    .name = "VendorCredit",
    .doc = "A vendor credit balance owed by a supplier. Money values are exact decimal\n"
        "strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl VendorCreditApplication{
    .name = "VendorCreditApplication",
    .doc = "An application of a vendor credit against a bill or payment obligation.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PaymentObligation{
    .name = "PaymentObligation",
    .doc = "A scheduled amount owed to a supplier. Money values are exact decimal\n"
        "strings; dates are ISO strings (YYYY-MM-DD).",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PaymentObligationDashboard{
    .name = "PaymentObligationDashboard",
    .doc = "Aggregate summary across payment obligations. Counts are integers, money\n"
        "values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PaymentObligations{
    .name = "PaymentObligations",
    .doc = "Payment obligation operations. Money is exchanged as exact decimal strings,\n"
        "dates as ISO strings (YYYY-MM-DD), enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPaymentObligationsMethods,
};

ClassDecl VendorReturns{
    .name = "VendorReturns",
    .doc = "Vendor return operations. Money and quantities are exchanged as exact\n"
        "decimal strings, timestamps as RFC 3339 strings, enums as snake_case.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kVendorReturnsMethods,
};

ClassDecl VendorReturn{
    .name = "VendorReturn",
    .doc = "A return of goods to a supplier. Money values are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl VendorReturnItem{
    .name = "VendorReturnItem",
    .doc = "A single line on a vendor return. Money values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl VendorReturnItemInput{
    .name = "VendorReturnItemInput",
    .doc = "VendorReturnItemInput(product_id, quantity, unit_cost, reason=None)\n--\n\n"
        "A line on a create-vendor-return request. Quantities and money are exact\n"
        "decimal strings; `reason` is one of defective, overage, wrong_item, other.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_VendorReturnItemInput,
};

}  // namespace cls
}  // namespace kestrune::py
