// Python classes of the manufacturing area: one declaration per class, from
// which the binding runtime builds its type object. Methods and attributes are
// added to a class by adding rows to its tables; a class whose documentation is
// not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

const MethodRow kProductionBatchesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<15>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the production-batches backend is available on this engine\nbuild."},
};

}  // namespace

namespace cls {

ClassDecl BomApi{
    .name = "BomApi",
    .doc = "Bill of Materials management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Bom{
    .name = "Bom",
    .doc = "Bill of Materials data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl BomComponent{
    .name = "BomComponent",
    .doc = "BOM component data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl WorkOrders{
    .name = "WorkOrders",
    .doc = "Work order management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl WorkOrder{
    .name = "WorkOrder",
    .doc = "Work order data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ProductionBatches{
    .name = "ProductionBatches",
    .doc = "Production batch operations. Timestamps are RFC 3339 strings, enums\n"
        "snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kProductionBatchesMethods,
};

ClassDecl ProductionBatch{
    .name = "ProductionBatch",
    .doc = "A batch grouping multiple work orders for coordinated production.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
