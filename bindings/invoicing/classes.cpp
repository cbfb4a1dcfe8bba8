// Python classes of the invoicing and receivables area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

}  // namespace

namespace cls {

ClassDecl Invoices{
    .name = "Invoices",
    .doc = "Invoice management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Invoice{
    .name = "Invoice",
    .doc = "Invoice data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// AccountsReceivableApi, ArAgingSummary and CreditMemo: receivables_api.cpp.

}  // namespace cls
}  // namespace kestrune::py
