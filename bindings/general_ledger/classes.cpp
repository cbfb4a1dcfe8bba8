// Python classes of the general ledger and fixed assets area: one declaration
// per class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

const MethodRow kFixedAssetsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<29>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the fixed-assets backend is available on this engine build."},
};

}  // namespace

namespace cls {

// GeneralLedgerApi, GlAccount, JournalEntry, TrialBalance and GlPeriod:
// general_ledger_api.cpp.

ClassDecl RevaluationLine{
    .name = "RevaluationLine",
    .doc = "One revalued account line. Money values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl RevaluationResult{
    .name = "RevaluationResult",
    .doc = "Result of an FX revaluation run.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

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

ClassDecl FixedAssets{
    .name = "FixedAssets",
    .doc = "Fixed asset operations. Money is exchanged as exact decimal strings,\n"
        "dates as ISO strings (YYYY-MM-DD), enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kFixedAssetsMethods,
};

ClassDecl FixedAsset{
    .name = "FixedAsset",
    .doc = "A fixed asset. Money values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AssetDisposal{
    .name = "AssetDisposal",
    .doc = "A recorded asset disposal. Money values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl DepreciationEntry{
    .name = "DepreciationEntry",
    .doc = "One period in a depreciation schedule. Money values are decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl DepreciationSchedule{
    .name = "DepreciationSchedule",
    .doc = "A depreciation schedule for a fixed asset.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
