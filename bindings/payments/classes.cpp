// Python classes of the payments and stored value area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

const MethodRow kGiftCardsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<0>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the gift-cards backend is available on this engine build."},
};

const MethodRow kStoreCreditsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<1>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the store-credits backend is available on this engine build."},
};

const MethodRow kPrepaymentsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<21>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the prepayments backend is available on this engine build."},
};

}  // namespace

namespace cls {

ClassDecl GiftCards{
    .name = "GiftCards",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kGiftCardsMethods,
};

ClassDecl GiftCard{
    .name = "GiftCard",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl GiftCardTransaction{
    .name = "GiftCardTransaction",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl StoreCredits{
    .name = "StoreCredits",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kStoreCreditsMethods,
};

ClassDecl StoreCredit{
    .name = "StoreCredit",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl StoreCreditTransaction{
    .name = "StoreCreditTransaction",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Payments{
    .name = "Payments",
    .doc = "Payment processing operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Payment{
    .name = "Payment",
    .doc = "Payment data returned from operations.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Refund{
    .name = "Refund",
    .doc = "Refund data returned from operations.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Prepayments{
    .name = "Prepayments",
    .doc = "Prepayment operations. Money is exchanged as exact decimal strings,\n"
        "enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPrepaymentsMethods,
};

ClassDecl Prepayment{
    .name = "Prepayment",
    .doc = "Cash paid to a supplier in advance. Money values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PrepaymentApplication{
    .name = "PrepaymentApplication",
    .doc = "An application of a prepayment against a bill or payment obligation.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
