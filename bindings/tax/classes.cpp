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
    .doc = "Tax operations API.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl TaxJurisdiction{
    .name = "TaxJurisdiction",
    .doc = "Tax jurisdiction data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TaxRate{
    .name = "TaxRate",
    .doc = "Tax rate data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TaxExemption{
    .name = "TaxExemption",
    .doc = "Tax exemption data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TaxSettings{
    .name = "TaxSettings",
    .doc = "Tax settings data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl TaxCalculationResult{
    .name = "TaxCalculationResult",
    .doc = "Tax calculation result.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl UsStateTaxInfo{
    .name = "UsStateTaxInfo",
    .doc = "US state tax info.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl EuVatInfo{
    .name = "EuVatInfo",
    .doc = "EU VAT info.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CanadianTaxInfo{
    .name = "CanadianTaxInfo",
    .doc = "Canadian tax info.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
