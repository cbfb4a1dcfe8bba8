// Python classes of the fulfillment area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables; a class whose documentation is not
// declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/fulfillment/bindings.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/backorders/model.hpp"

namespace kestrune::py {
namespace {


// Declares what Python sees of the fulfillment area: tables of methods, attributes and enum texts,
// and the ClassDecl objects that gather them. The two Api classes carry methods and enum tables,
// while the record classes carry fields read out of the structs in bindings.hpp. The binding code
// refers to the record declarations through cls when it creates result objects. Enum tables are
// linked by name: an annotation such as "str @WaveStatusName" must match the name of an EnumDecl.
const EnumDecl kBackorderEnums[] = {
    {"BackorderPriority",
     enum_texts<backorders::BackorderPriority, backorders::kBackorderPriorityCount,
                backorders::backorder_priority_text>,
     "the text is lower-cased first; any other text is taken as none given (normal)"},
    // A backorder reads its status and priority by their names.
    {"BackorderPriorityName", enum_texts<backorders::BackorderPriority, backorders::backorder_priority_name>,
     "the texts a record reads back"},
    {"BackorderStatusName", enum_texts<backorders::BackorderStatus, backorders::backorder_status_name>,
     "the texts a record reads back"},
};

// What a wave and a pick task read back: their statuses by the statuses'
// names.
const EnumDecl kFulfillmentApiEnums[] = {
    {"WaveStatusName", enum_texts<fulfillment::WaveStatus, fulfillment::wave_status_name>,
     "the texts a record reads back"},
    {"PickStatusName", enum_texts<fulfillment::PickStatus, fulfillment::pick_status_name>,
     "the texts a record reads back"},
};

// Each row joins a Python name to its entry point, parameter table, return annotation and help
// text. The parameter table must be the one that the method's own Method constant uses, or the
// declared signature and the arguments actually read would differ. Two of the documented
// behaviours come from the binding itself: create_wave skips order texts that do not parse, and it
// takes the warehouse id as text. Change the help text together with that code.
const MethodRow kFulfillmentApiMethods[] = {
    {"create_wave", KPY_METHOD(fulfillment_create_wave), kFulfillmentCreateWaveParams, "",
     "-> Wave",
     "The wave starts as \"Draft\" and no pick tasks are generated for it.\n\n"
     "Args:\n"
     "    warehouse_id: The warehouse's id as decimal text (a 32-bit integer, e.g. \"3\"; an int raises TypeError)\n"
     "    order_ids: UUID texts of the orders to pick together; texts that are not UUIDs are dropped silently"},
    {"get_wave", KPY_METHOD(fulfillment_get_wave), kFulfillmentGetWaveParams, "",
     "-> Wave | None",
     "Args:\n"
     "    id: The wave's UUID\n\n"
     "Returns:\n"
     "    The wave, or None when no wave has that id"},
    {"list_waves", KPY_METHOD(fulfillment_list_waves), {}, "",
     "-> list[Wave]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"release_wave", KPY_METHOD(fulfillment_release_wave), kFulfillmentReleaseWaveParams, "",
     "-> Wave",
     "A wave that is no longer \"Draft\" comes back unchanged, without an error.\n\n"
     "Args:\n"
     "    id: The wave's UUID"},
    {"list_picks", KPY_METHOD(fulfillment_list_picks), {}, "",
     "-> list[PickTask]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"complete_pick", KPY_METHOD(fulfillment_complete_pick), kFulfillmentCompletePickParams,
     "",
     "-> PickTask",
     "The task becomes \"Completed\" even when fewer than requested were picked; completing a task\n"
     "already completed or short returns it unchanged.\n\n"
     "Args:\n"
     "    id: The pick task's UUID\n"
     "    quantity_picked: Quantity taken, in the SKU's units; more than the task requested is refused"},
};

// The help for priority describes lenient_priority in backorder_api.cpp, and the note on the
// BackorderPriority enum says the same, so a change to that matching needs both texts updated. The
// get_summary row stops after its return annotation and so has no help text. Methods without
// parameters pass {} where the others pass a table.
const MethodRow kBackorderApiMethods[] = {
    {"create_backorder", KPY_METHOD(backorder_create), kBackorderCreateParams,
     "",
     "-> Backorder",
     "Args:\n"
     "    order_id: UUID of the order the backorder belongs to\n"
     "    customer_id: UUID of the customer who is owed the stock\n"
     "    sku: SKU still owed\n"
     "    quantity: Quantity still owed, in the SKU's units (not checked for sign)\n"
     "    priority: How urgent it is, a BackorderPriority text in any case (default None: \"normal\")"},
    {"get_backorder", KPY_METHOD(backorder_get), kBackorderGetParams, "",
     "-> Backorder | None",
     "Args:\n"
     "    id: The backorder's UUID\n\n"
     "Returns:\n"
     "    The backorder, or None when no backorder has that id"},
    {"list_backorders", KPY_METHOD(backorder_list), {}, "",
     "-> list[Backorder]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Every backorder, of every status and without a cap. Orders.create, Carts.complete and the\n"
     "kernel's checkout.commit make one for each order line that stock did not cover (quantity_ordered is\n"
     "that shortfall); the backorders of an order are those whose order_id is the order's id."},
    {"fulfill_backorder", KPY_METHOD(backorder_fulfill), kBackorderFulfillParams, "",
     "-> Backorder",
     "A record of the delivery: no stock moves and nothing is held for the order; the host books the\n"
     "goods with Inventory.adjust.\n\n"
     "Args:\n"
     "    id: The backorder's UUID\n"
     "    quantity: Quantity delivered now, greater than zero and at most the quantity remaining;\n"
     "        the backorder becomes \"PartiallyFulfilled\" or, when nothing remains, \"Fulfilled\""},
    {"cancel_backorder", KPY_METHOD(backorder_cancel), kBackorderCancelParams, "",
     "-> Backorder",
     "Any backorder is cancelled whatever its status, a fulfilled one too; its reserved allocations are released.\n\n"
     "Args:\n"
     "    id: The backorder's UUID"},
    {"get_summary", KPY_METHOD(backorder_get_summary), {}, "",
     "-> BackorderSummary"},
    {"get_overdue_backorders", KPY_METHOD(backorder_get_overdue), {},
     "",
     "-> list[Backorder]",
     "Answers every row it matches, however many (docs/lists.md)."},
};

// Each getter is built from a pointer to a BackorderPy member, so renaming a member breaks the
// build here, but a row whose text and member disagree still compiles and returns the wrong value.
// The status and priority rows fill one more slot with an annotation, whose name after "@" must
// exist in kBackorderEnums. The priority read back uses the BackorderPriorityName texts, which are
// declared apart from the texts accepted as input.
const AttrRow kBackorderFields[] = {
    {"id", get_field<BackorderPy, &BackorderPy::id>, nullptr, nullptr},
    {"backorder_number", get_field<BackorderPy, &BackorderPy::backorder_number>, nullptr, nullptr},
    {"order_id", get_field<BackorderPy, &BackorderPy::order_id>, nullptr, nullptr},
    {"customer_id", get_field<BackorderPy, &BackorderPy::customer_id>, nullptr, nullptr},
    {"sku", get_field<BackorderPy, &BackorderPy::sku>, nullptr, nullptr},
    {"quantity_ordered", get_field<BackorderPy, &BackorderPy::quantity_ordered>, nullptr, nullptr},
    {"quantity_fulfilled", get_field<BackorderPy, &BackorderPy::quantity_fulfilled>, nullptr, nullptr},
    {"quantity_remaining", get_field<BackorderPy, &BackorderPy::quantity_remaining>, nullptr, nullptr},
    {"status", get_field<BackorderPy, &BackorderPy::status>, nullptr, nullptr, nullptr, "str @BackorderStatusName"},
    {"priority", get_field<BackorderPy, &BackorderPy::priority>, nullptr, nullptr, nullptr,
     "str @BackorderPriorityName"},
};

// total_quantity is a double converted from a Decimal, while the other three are 32-bit counts.
// None of them refers to an enum table.
const AttrRow kBackorderSummaryFields[] = {
    {"total_backorders", get_field<BackorderSummaryPy, &BackorderSummaryPy::total_backorders>, nullptr, nullptr},
    {"total_quantity", get_field<BackorderSummaryPy, &BackorderSummaryPy::total_quantity>, nullptr, nullptr},
    {"critical_count", get_field<BackorderSummaryPy, &BackorderSummaryPy::critical_count>, nullptr, nullptr},
    {"overdue_count", get_field<BackorderSummaryPy, &BackorderSummaryPy::overdue_count>, nullptr, nullptr},
};

// warehouse_id is text although the engine holds a number: warehouse 3 reads back as "3", the same
// form create_wave accepts, so the value can be passed straight back in.
const AttrRow kWaveFields[] = {
    {"id", get_field<WavePy, &WavePy::id>, nullptr, nullptr},
    {"wave_number", get_field<WavePy, &WavePy::wave_number>, nullptr, nullptr},
    {"warehouse_id", get_field<WavePy, &WavePy::warehouse_id>, nullptr, nullptr},
    {"status", get_field<WavePy, &WavePy::status>, nullptr, nullptr, nullptr, "str @WaveStatusName"},
    {"order_count", get_field<WavePy, &WavePy::order_count>, nullptr, nullptr},
    {"pick_count", get_field<WavePy, &WavePy::pick_count>, nullptr, nullptr},
};

// Both quantities read as floats. The status annotation points to PickStatusName in
// kFulfillmentApiEnums, so it relies on the table attached to FulfillmentApi, not on one attached
// to PickTask.
const AttrRow kPickTaskFields[] = {
    {"id", get_field<PickTaskPy, &PickTaskPy::id>, nullptr, nullptr},
    {"order_id", get_field<PickTaskPy, &PickTaskPy::order_id>, nullptr, nullptr},
    {"sku", get_field<PickTaskPy, &PickTaskPy::sku>, nullptr, nullptr},
    {"quantity_requested", get_field<PickTaskPy, &PickTaskPy::quantity_requested>, nullptr, nullptr},
    {"quantity_picked", get_field<PickTaskPy, &PickTaskPy::quantity_picked>, nullptr, nullptr},
    {"status", get_field<PickTaskPy, &PickTaskPy::status>, nullptr, nullptr, nullptr, "str @PickStatusName"},
};

}  // namespace

namespace cls {

// Instances hold an ApiObject, so the size and the dealloc function go together and must change
// together. No fields are given, as this class offers methods alone.
ClassDecl FulfillmentApi{
    .name = "FulfillmentApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kFulfillmentApiMethods,
    .enums = kFulfillmentApiEnums,
};

// WavePy has to be the same type in the size, in the dealloc function and in the getters of
// kWaveFields. With a different record in one of them, memory would be sized, released or read
// with the wrong layout. The object passed to create_py_object with this class must be a WavePy
// too.
ClassDecl Wave{
    .name = "Wave",
    .basicsize = sizeof(RecordObject<WavePy>),
    .dealloc = dealloc_record<WavePy>,
    .fields = kWaveFields,
};

// Follows the pattern of Wave with PickTaskPy as the record. Designated initialisers must keep the
// order in which ClassDecl declares its members, so a new entry cannot be put just anywhere.
ClassDecl PickTask{
    .name = "PickTask",
    .basicsize = sizeof(RecordObject<PickTaskPy>),
    .dealloc = dealloc_record<PickTaskPy>,
    .fields = kPickTaskFields,
};

// The enum table here serves the parameter annotation of create_backorder as well as the status
// and priority annotations of Backorder, so removing an entry can leave a reference in another
// table without a target.
ClassDecl BackorderApi{
    .name = "BackorderApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kBackorderApiMethods,
    .enums = kBackorderEnums,
};

// Used for single results and for rows of lists alike; both are filled by backorder_to_py, so a
// change to the record reaches every method that returns a backorder.
ClassDecl Backorder{
    .name = "Backorder",
    .basicsize = sizeof(RecordObject<BackorderPy>),
    .dealloc = dealloc_record<BackorderPy>,
    .fields = kBackorderFields,
};

// Built in one place, backorder_get_summary, which fills BackorderSummaryPy directly without a
// separate converter.
ClassDecl BackorderSummary{
    .name = "BackorderSummary",
    .basicsize = sizeof(RecordObject<BackorderSummaryPy>),
    .dealloc = dealloc_record<BackorderSummaryPy>,
    .fields = kBackorderSummaryFields,
};

}  // namespace cls
}  // namespace kestrune::py
