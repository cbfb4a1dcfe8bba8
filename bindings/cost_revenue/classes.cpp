// Python classes of the cost and revenue accounting area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

const MethodRow kRevenueRecognitionMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<30>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the revenue-recognition backend is available on this engine build."},
};

constexpr const char* kPerformanceObligationInputParams[] = {"description", "allocated_amount", "recognition_method", "standalone_selling_price", "recognition_start", "recognition_end"};
constexpr Signature kPerformanceObligationInputSignature{"PerformanceObligationInput.__new__()", kPerformanceObligationInputParams, 3};
PyObject* construct_PerformanceObligationInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kPerformanceObligationInputSignature, "PerformanceObligationInput", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl CostAccountingApi{
    .name = "CostAccountingApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl ItemCost{
    .name = "ItemCost",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl InventoryValuation{
    .name = "InventoryValuation",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl RevenueRecognition{
    .name = "RevenueRecognition",
    .doc = "Revenue recognition (ASC 606) operations. Money is exchanged as exact\n"
        "decimal strings; dates as ISO strings; enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kRevenueRecognitionMethods,
};

ClassDecl RevenueContract{
    .name = "RevenueContract",
    .doc = "A revenue contract (ASC 606). Money values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PerformanceObligation{
    .name = "PerformanceObligation",
    .doc = "A performance obligation. Money values are exact decimal strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PerformanceObligationInput{
    .name = "PerformanceObligationInput",
    .doc = "PerformanceObligationInput(description, allocated_amount, recognition_method, standalone_selling_price=None, recognition_start=None, recognition_end=None)\n--\n\n"
        "Input for a performance obligation under a revenue contract.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_PerformanceObligationInput,
};

ClassDecl RevenueScheduleEntry{
    .name = "RevenueScheduleEntry",
    .doc = "One entry in a revenue recognition schedule.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl RevenueSchedule{
    .name = "RevenueSchedule",
    .doc = "A revenue recognition schedule for an obligation.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
