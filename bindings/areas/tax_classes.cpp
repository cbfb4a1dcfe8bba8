// Python classes of the tax area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

}  // namespace

namespace cls {

ClassDecl TaxApi{
    .name = "TaxApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl TaxJurisdiction{
    .name = "TaxJurisdiction",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TaxRate{
    .name = "TaxRate",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TaxExemption{
    .name = "TaxExemption",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TaxSettings{
    .name = "TaxSettings",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TaxCalculationResult{
    .name = "TaxCalculationResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl UsStateTaxInfo{
    .name = "UsStateTaxInfo",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl EuVatInfo{
    .name = "EuVatInfo",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CanadianTaxInfo{
    .name = "CanadianTaxInfo",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
