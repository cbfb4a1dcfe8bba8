// Python classes of the fulfillment area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/fulfillment/bindings.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {
namespace {

constexpr int kFastcall = METH_FASTCALL | METH_KEYWORDS;

const MethodRow kFulfillmentApiMethods[] = {
    {"create_wave", KPY_METHOD(fulfillment_create_wave), kFastcall, "create_wave($self, warehouse_id, order_ids)\n--\n\n"},
    {"get_wave", KPY_METHOD(fulfillment_get_wave), kFastcall, "get_wave($self, id)\n--\n\n"},
    {"list_waves", KPY_METHOD(fulfillment_list_waves), METH_NOARGS, "list_waves($self)\n--\n\n"},
    {"release_wave", KPY_METHOD(fulfillment_release_wave), kFastcall, "release_wave($self, id)\n--\n\n"},
    {"list_picks", KPY_METHOD(fulfillment_list_picks), METH_NOARGS, "list_picks($self)\n--\n\n"},
    {"complete_pick", KPY_METHOD(fulfillment_complete_pick), kFastcall,
     "complete_pick($self, id, quantity_picked)\n--\n\n"},
};

const AttrRow kWaveFields[] = {
    {"id", get_field<WavePy, &WavePy::id>, nullptr, nullptr},
    {"wave_number", get_field<WavePy, &WavePy::wave_number>, nullptr, nullptr},
    {"warehouse_id", get_field<WavePy, &WavePy::warehouse_id>, nullptr, nullptr},
    {"status", get_field<WavePy, &WavePy::status>, nullptr, nullptr},
    {"order_count", get_field<WavePy, &WavePy::order_count>, nullptr, nullptr},
    {"pick_count", get_field<WavePy, &WavePy::pick_count>, nullptr, nullptr},
};

const AttrRow kPickTaskFields[] = {
    {"id", get_field<PickTaskPy, &PickTaskPy::id>, nullptr, nullptr},
    {"order_id", get_field<PickTaskPy, &PickTaskPy::order_id>, nullptr, nullptr},
    {"sku", get_field<PickTaskPy, &PickTaskPy::sku>, nullptr, nullptr},
    {"quantity_requested", get_field<PickTaskPy, &PickTaskPy::quantity_requested>, nullptr, nullptr},
    {"quantity_picked", get_field<PickTaskPy, &PickTaskPy::quantity_picked>, nullptr, nullptr},
    {"status", get_field<PickTaskPy, &PickTaskPy::status>, nullptr, nullptr},
};

}  // namespace

namespace cls {

ClassDecl FulfillmentApi{
    .name = "FulfillmentApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kFulfillmentApiMethods,
};

ClassDecl Wave{
    .name = "Wave",
    .basicsize = sizeof(RecordObject<WavePy>),
    .dealloc = dealloc_record<WavePy>,
    .fields = kWaveFields,
};

ClassDecl PickTask{
    .name = "PickTask",
    .basicsize = sizeof(RecordObject<PickTaskPy>),
    .dealloc = dealloc_record<PickTaskPy>,
    .fields = kPickTaskFields,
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

}  // namespace cls
}  // namespace kestrune::py
