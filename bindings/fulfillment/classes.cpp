// Python classes of the fulfillment area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

const MethodRow kPrintStationsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<27>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the print-stations backend is available on this engine build."},
};

}  // namespace

namespace cls {

ClassDecl FulfillmentApi{
    .name = "FulfillmentApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Wave{
    .name = "Wave",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PickTask{
    .name = "PickTask",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl BackorderApi{
    .name = "BackorderApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Backorder{
    .name = "Backorder",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl BackorderSummary{
    .name = "BackorderSummary",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PrintStations{
    .name = "PrintStations",
    .doc = "Print station operations (paired agents + print job queue).\n"
        "IDs are UUID strings, timestamps RFC3339, enums snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPrintStationsMethods,
};

ClassDecl PrintStation{
    .name = "PrintStation",
    .doc = "A paired print station. Timestamps are RFC3339 strings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PairStationResult{
    .name = "PairStationResult",
    .doc = "Result of pairing a station: the station plus its one-time bearer token.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PrintJob{
    .name = "PrintJob",
    .doc = "A print job queued to a station.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
