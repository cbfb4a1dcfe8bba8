// Python classes of the general ledger area: one declaration
// per class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace cls {

// GeneralLedgerApi, GlAccount, JournalEntry, TrialBalance, GlPeriod,
// RevaluationLine and RevaluationResult: general_ledger_api.cpp.

ClassDecl CloseMonthStep{
    .name = "CloseMonthStep",
    .doc = "One step of a month-end close run.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CloseMonthReport{
    .name = "CloseMonthReport",
    .doc = "Report from a month-end close run.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// FixedAssets and its record classes: bindings/fixed_assets/classes.cpp.

}  // namespace cls
}  // namespace kestrune::py
