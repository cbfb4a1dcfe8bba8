// Python classes of the manufacturing area: one declaration per class, from
// which the binding runtime builds its type object. The data classes hold
// the engine's record and render an attribute when Python reads it.

#include "bindings/commerce/api_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/manufacturing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/manufacturing/bom_model.hpp"
#include "engine/domains/manufacturing/production_batch_model.hpp"
#include "engine/domains/work_orders/model.hpp"

namespace kestrune::py {
namespace {

using manufacturing::Bom;
using manufacturing::BomComponent;
using manufacturing::ProductionBatch;


using work_orders::WorkOrderPriority;
using work_orders::WorkOrderStatus;

// Each row gives the name that an "@Name" annotation refers to, the accepted or returned texts,
// and the rule for other texts. The two priority rows list the same texts and differ only in that
// rule: create falls back to normal, list refuses. Status is split for another reason: methods
// accept several spellings, but a record reads back one text per status.
const EnumDecl kWorkOrdersEnums[] = {
    {"NewWorkOrderPriority",
     enum_texts<WorkOrderPriority, work_orders::kWorkOrderPriorityCount, work_orders::work_order_priority_text>,
     "case is ignored; any other text is taken as none given (normal)"},
    {"WorkOrderPriority",
     enum_texts<WorkOrderPriority, work_orders::kWorkOrderPriorityCount, work_orders::work_order_priority_text>,
     "case is ignored; any other text is refused"},
    {"WorkOrderStatus", work_orders::work_order_status_spellings, "case is ignored; any other text is refused"},
    // What a work order reads back: one text a status, where the methods
    // take other spellings too.
    {"WorkOrderRecordStatus", enum_texts<WorkOrderStatus, work_orders::work_order_status_text>,
     "the texts a record reads back"},
};

// What a bill of materials reads back: its status, from the table its
// getter renders by.
const EnumDecl kBomApiEnums[] = {
    {"BomStatus", enum_texts<manufacturing::BomStatus, manufacturing::bom_status_text>,
     "the texts a record reads back"},
};

// One declaration serves both directions: the status arguments of update and list, and the status
// attribute of ProductionBatch. The attribute belongs to another class than the one carrying this
// table, so removing the row would leave that annotation without its declaration.
const EnumDecl kProductionBatchesEnums[] = {
    {"ProductionBatchStatus",
     enum_texts<manufacturing::ProductionBatchStatus, manufacturing::kProductionBatchStatusCount,
                manufacturing::production_batch_status_text>,
     "case is ignored; any other text is refused"},
};

// A row holds the Python name, the entry point, the parameter table, a summary, the return
// annotation and, where needed, longer help. The parameter table must be the one the entry point's
// Method constant uses, or the documented arguments would differ from those read. The annotation
// must follow the last lambda of the method: get ends in optional_record and so says "Bom | None",
// while activate ends in create_py_object and says "Bom".
const MethodRow kBomApiMethods[] = {
    {"create", KPY_METHOD(bom_create), kBomCreateParams,
     "Create a new BOM.",
     "-> Bom",
     "A new BOM is \"draft\" until activate makes it \"active\".\n\n"
     "Args:\n"
     "    name: Display name\n"
     "    product_id: UUID of the product the BOM builds\n"
     "    description: Free-text description, stored but not shown on Bom (default None: none)\n"
     "    revision: Revision label (default None: \"A\")"},
    {"get", KPY_METHOD(bom_get), kBomGetParams, "Get a BOM by ID.",
     "-> Bom | None",
     "Args:\n"
     "    id: The BOM's UUID\n\n"
     "Returns:\n"
     "    The BOM, or None when no BOM has that id"},
    {"list", KPY_METHOD(bom_list), {}, "List all BOMs.",
     "-> list[Bom]",
     "At most 100 BOMs, the newest first; no argument pages past them (docs/lists.md)."},
    {"add_component", KPY_METHOD(bom_add_component), kBomAddComponentParams,
     "Add a component to a BOM.",
     "-> BomComponent",
     "Args:\n"
     "    bom_id: UUID of the BOM; it must exist\n"
     "    name: Component name\n"
     "    quantity: Quantity used per unit built, in unit_of_measure (a float, kept to its significant digits)\n"
     "    component_sku: SKU of the component (default None: none)\n"
     "    unit_of_measure: Unit the quantity is counted in (default None: \"each\")"},
    {"get_components", KPY_METHOD(bom_get_components), kBomGetComponentsParams,
     "Get components for a BOM.",
     "-> list[BomComponent]",
     "Args:\n"
     "    bom_id: The BOM's UUID; an unknown BOM gives an empty list"},
    {"activate", KPY_METHOD(bom_activate), kBomActivateParams, "Activate a BOM.",
     "-> Bom",
     "Any BOM becomes \"active\", an obsolete one too.\n\n"
     "Args:\n"
     "    id: The BOM's UUID"},
    {"count", KPY_METHOD(bom_count), {}, "Count BOMs.",
     "-> int"},
};

// The help texts carry the status rules a caller depends on, so a change in the engine's behaviour
// needs a change here. By the text of complete, an order for 10 units that gets 4 is
// "partially_completed"; 6 more bring the total to 10 and make it "completed"; a further 2 are
// still added, giving 12. Likewise start and cancel do not look at the current status. A host that
// wants stricter transitions has to check them before calling.
const MethodRow kWorkOrdersMethods[] = {
    {"create", KPY_METHOD(work_orders_create), kWorkOrdersCreateParams,
     "Create a new work order.",
     "-> WorkOrder",
     "A new work order is \"planned\".\n\n"
     "Args:\n"
     "    product_id: UUID of the product to build\n"
     "    quantity_to_build: Units to build (a float, kept to its significant digits)\n"
     "    bom_id: UUID of the bill of materials to build from (default None: none)\n"
     "    priority: A NewWorkOrderPriority text in any case; an unknown text is no error\n"
     "        (default None: \"normal\")\n"
     "    notes: Free-text notes, stored but not shown on WorkOrder (default None: none)"},
    {"get", KPY_METHOD(work_orders_get), kWorkOrdersGetParams, "Get a work order by ID.",
     "-> WorkOrder | None",
     "Args:\n"
     "    id: The work order's UUID\n\n"
     "Returns:\n"
     "    The work order, or None when no work order has that id"},
    {"list", KPY_METHOD(work_orders_list), kWorkOrdersListParams,
     "List work orders with optional filtering and pagination.",
     "-> list[WorkOrder]",
     "Args:\n"
     "    product_id: Only work orders for this product's UUID (default None: any)\n"
     "    bom_id: Only work orders built from this BOM's UUID (default None: any)\n"
     "    status: Only work orders in this WorkOrderStatus text (default None: every status)\n"
     "    priority: Only work orders of this WorkOrderPriority text (default None: every priority)\n"
     "    assigned_to: Only work orders assigned to this user's UUID (default None: anyone)\n"
     "    work_center_id: Only work orders of this work centre, compared as given (default None: any)\n"
     "    overdue_only: True keeps only those past their scheduled end and neither completed nor cancelled\n"
     "        (default None, like False: no such condition)\n"
     "    limit: Most work orders to return, capped at 1000 (default None: 500)\n"
     "    offset: Work orders to skip first, newest first order (default None: 0)"},
    {"start", KPY_METHOD(work_orders_start), kWorkOrdersStartParams, "Start a work order.",
     "-> WorkOrder",
     "The status is not checked: any work order, a cancelled or completed one too, becomes \"in_progress\".\n\n"
     "Args:\n"
     "    id: The work order's UUID"},
    {"complete", KPY_METHOD(work_orders_complete), kWorkOrdersCompleteParams,
     "Complete a work order.",
     "-> WorkOrder",
     "The quantity is added to what was built before; the work order is \"completed\" once the total reaches\n"
     "quantity_to_build, else \"partially_completed\", and further calls keep adding beyond it. A work\n"
     "order that was never started is completed too (start is not needed). No stock moves: no component\n"
     "is taken off and no product put on, and the bill of materials plays no part; the host books both\n"
     "with Inventory.adjust.\n\n"
     "Args:\n"
     "    id: The work order's UUID\n"
     "    quantity_completed: Units built now, greater than zero (a float, kept to its significant digits)"},
    {"cancel", KPY_METHOD(work_orders_cancel), kWorkOrdersCancelParams, "Cancel a work order.",
     "-> WorkOrder",
     "The status is not checked: a completed work order becomes \"cancelled\" too.\n\n"
     "Args:\n"
     "    id: The work order's UUID"},
    {"count", KPY_METHOD(work_orders_count), {}, "Count work orders.",
     "-> int"},
};

// is_supported takes no arguments and lets a host ask about the backend before it calls the other
// methods. In update None means unchanged, whereas in list None means no condition, although both
// declare the same "str | None" type. The two link methods tolerate repeats by their help: adding
// work orders B and C to a batch that lists B adds just C, and removing one that is not listed is
// no error.
const MethodRow kProductionBatchesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<15>)), {},
     "Whether the production-batches backend is available on this engine\nbuild.",
     "-> bool"},
    {"create", KPY_METHOD(production_batches_create), kProductionBatchesCreateParams,
     "Create a production batch.",
     "-> ProductionBatch",
     "A new batch is \"planned\".\n\n"
     "Args:\n"
     "    name: Display name\n"
     "    vendor_id: UUID of the vendor producing the batch (default None: none)\n"
     "    work_order_ids: UUIDs of the work orders the batch groups, in order (default None: none)\n"
     "    notes: Free-text notes (default None: none)\n"
     "    scheduled_start: Planned start as an RFC 3339 timestamp, stored in UTC (default None: none)\n"
     "    scheduled_end: Planned end as an RFC 3339 timestamp, stored in UTC (default None: none)"},
    {"get", KPY_METHOD(production_batches_get), kProductionBatchesGetParams, "Get a production batch by ID.",
     "-> ProductionBatch | None",
     "Args:\n"
     "    id: The batch's UUID\n\n"
     "Returns:\n"
     "    The batch, or None when no batch has that id"},
    {"update", KPY_METHOD(production_batches_update), kProductionBatchesUpdateParams,
     "Update a production batch (partial). `status` is planned, in_progress,\n"
     "completed, or cancelled.",
     "-> ProductionBatch",
     "Any status may replace any other; no transition is checked.\n\n"
     "Args:\n"
     "    id: The batch's UUID\n"
     "    name: New display name (default None: unchanged)\n"
     "    vendor_id: New vendor UUID (default None: unchanged)\n"
     "    status: New ProductionBatchStatus text, any case (default None: unchanged)\n"
     "    notes: New notes (default None: unchanged)\n"
     "    scheduled_start: New planned start, RFC 3339 (default None: unchanged)\n"
     "    scheduled_end: New planned end, RFC 3339 (default None: unchanged)"},
    {"list", KPY_METHOD(production_batches_list), kProductionBatchesListParams,
     "List production batches matching the filter.",
     "-> list[ProductionBatch]",
     "Args:\n"
     "    status: Only batches in this ProductionBatchStatus text, any case (default None: every status)\n"
     "    vendor_id: Only batches of this vendor's UUID (default None: any vendor)\n"
     "    limit: Most batches to return, capped at 1000 (default None: 500)\n"
     "    offset: Batches to skip first, newest first order (default None: 0)"},
    {"delete", KPY_METHOD(production_batches_delete), kProductionBatchesDeleteParams, "Delete a production batch.",
     "-> None",
     "Args:\n"
     "    id: The batch's UUID; an unknown id is no error"},
    {"add_work_orders", KPY_METHOD(production_batches_add_work_orders), kProductionBatchesAddWorkOrdersParams,
     "Link work orders to a batch.",
     "-> ProductionBatch",
     "Args:\n"
     "    id: The batch's UUID\n"
     "    work_order_ids: UUIDs of the work orders to add; ids the batch already lists are skipped"},
    {"remove_work_order", KPY_METHOD(production_batches_remove_work_order), kProductionBatchesRemoveWorkOrderParams,
     "Remove a work order from a batch.",
     "-> ProductionBatch",
     "Args:\n"
     "    id: The batch's UUID\n"
     "    work_order_id: UUID of the work order to take out; one the batch does not list is no error"},
};

// The extra void* is the closure that CPython hands to a getter; the rows below pass none, so it
// goes unnamed. read_converted picks the member through its template argument and gives its value
// to the lambda, which returns a new string. bom_repr renders the status with the same function,
// so the attribute and the repr agree.
PyObject* get_bom_status(PyObject* self, void*) {
  return read_converted<Bom, &Bom::status>(
      self, [](manufacturing::BomStatus status) { return text_to_py(manufacturing::bom_status_text(status)); });
}

// The columns follow CPython's PyGetSetDef: name, getter, setter, doc, closure, with a type
// annotation added at the end. The setter is null in each row, so Python can read these attributes
// but not assign them. Rows with a getter written in this file state their annotation, because a
// plain function pointer does not reveal the Python type; rows with a template getter leave it
// out.
const AttrRow kBomFields[] = {
    {"id", get_uuid_text<Bom, &Bom::id>, nullptr, nullptr},
    {"bom_number", get_field<Bom, &Bom::bom_number>, nullptr, nullptr},
    {"name", get_field<Bom, &Bom::name>, nullptr, nullptr},
    {"product_id", get_uuid_text<Bom, &Bom::product_id>, nullptr, nullptr},
    {"status", get_bom_status, nullptr, nullptr, nullptr, "str @BomStatus"},
    {"revision", get_field<Bom, &Bom::revision>, nullptr, nullptr},
    {"created_at", get_instant_text<Bom, &Bom::created_at>, nullptr, nullptr},
};

// The quantity is held as an exact decimal and becomes a float at each read, so two different
// decimals very close together may read as the same float. bom_id leads back to the owning BOM;
// the component holds no Bom object.
const AttrRow kBomComponentFields[] = {
    {"id", get_uuid_text<BomComponent, &BomComponent::id>, nullptr, nullptr},
    {"bom_id", get_uuid_text<BomComponent, &BomComponent::bom_id>, nullptr, nullptr},
    {"component_sku", get_field<BomComponent, &BomComponent::component_sku>, nullptr, nullptr},
    {"name", get_field<BomComponent, &BomComponent::name>, nullptr, nullptr},
    {"quantity", get_decimal_f64<BomComponent, &BomComponent::quantity>, nullptr, nullptr},
    {"unit_of_measure", get_field<BomComponent, &BomComponent::unit_of_measure>, nullptr, nullptr},
};

using work_orders::WorkOrder;

// Gives one fixed text per status, the set declared as WorkOrderRecordStatus. A caller who
// filtered by another accepted spelling must not expect that spelling back.
PyObject* get_work_order_status(PyObject* self, void*) {
  return read_converted<WorkOrder, &WorkOrder::status>(
      self, [](work_orders::WorkOrderStatus s) { return text_to_py(work_orders::work_order_status_text(s)); });
}

// Uses the function that also fills both priority tables above, so a text read here is one that
// create and the list filter accept.
PyObject* get_work_order_priority(PyObject* self, void*) {
  return read_converted<WorkOrder, &WorkOrder::priority>(
      self, [](work_orders::WorkOrderPriority p) { return text_to_py(work_orders::work_order_priority_text(p)); });
}

// bom_id needs the optional getter because a work order can be made without a BOM; it then reads
// as None. The quantities to build and completed are separate floats, and what remains is left for
// the caller to work out. The object holds the record as it was returned: start, complete and
// cancel return a WorkOrder, and that result is the one to read the new status from.
const AttrRow kWorkOrderFields[] = {
    {"id", get_uuid_text<WorkOrder, &WorkOrder::id>, nullptr, nullptr},
    {"work_order_number", get_field<WorkOrder, &WorkOrder::work_order_number>, nullptr, nullptr},
    {"product_id", get_uuid_text<WorkOrder, &WorkOrder::product_id>, nullptr, nullptr},
    {"bom_id", get_optional_uuid_text<WorkOrder, &WorkOrder::bom_id>, nullptr, nullptr},
    {"status", get_work_order_status, nullptr, nullptr, nullptr, "str @WorkOrderRecordStatus"},
    {"priority", get_work_order_priority, nullptr, nullptr, nullptr, "str @WorkOrderPriority"},
    {"quantity_to_build", get_decimal_f64<WorkOrder, &WorkOrder::quantity_to_build>, nullptr, nullptr},
    {"quantity_completed", get_decimal_f64<WorkOrder, &WorkOrder::quantity_completed>, nullptr, nullptr},
    {"version", get_field<WorkOrder, &WorkOrder::version>, nullptr, nullptr},
    {"created_at", get_instant_text<WorkOrder, &WorkOrder::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<WorkOrder, &WorkOrder::updated_at>, nullptr, nullptr},
};

// The text function is the one behind the ProductionBatchStatus table, so a status read from a
// batch can be passed back to update or list.
PyObject* get_batch_status(PyObject* self, void*) {
  return read_converted<ProductionBatch, &ProductionBatch::status>(self, [](manufacturing::ProductionBatchStatus s) {
    return text_to_py(manufacturing::production_batch_status_text(s));
  });
}

// A new list on every read.
PyObject* get_work_order_ids(PyObject* self, void*) {
  // The lambda states its return type because it returns both nullptr and a PyObject*, from which
  // the compiler could not deduce a single type.
  return read_converted<ProductionBatch, &ProductionBatch::work_order_ids>(
      self, [](const std::vector<Uuid>& ids) -> PyObject* {
        // PyList_New with a size gives a list whose slots are still null. It must not reach Python
        // code until the loop has filled each of them. For an empty vector the loop does not run
        // and an empty list is returned.
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(ids.size()));
        if (list == nullptr) return nullptr;
        for (std::size_t i = 0; i < ids.size(); ++i) {
          PyObject* text = text_to_py(ids[i].to_string());
          if (text == nullptr) {
            // Releasing the list also releases the strings already placed in it, and null slots
            // are skipped. If the second of three ids fails, the first string goes with the list
            // and the last two slots are still null.
            Py_DECREF(list);
            return nullptr;
          }
          // Takes over the reference to text, so no Py_DECREF follows. The macro neither checks
          // bounds nor releases an old item, which is right only because the list is new and i
          // stays below its size.
          PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), text);
        }
        return list;
      });
}

// Shared by both planned times. An unset time becomes None rather than an empty string, so Python
// can test for it directly; a set one becomes an RFC 3339 string, the form create and update take.
PyObject* get_optional_instant(const std::optional<Instant>& at) {
  if (!at) Py_RETURN_NONE;
  return text_to_py(at->to_rfc3339());
}

// Each planned time needs a getter of its own, because the member is a template argument and not
// something passed at run time through the closure.
PyObject* get_scheduled_start(PyObject* self, void*) {
  return read_converted<ProductionBatch, &ProductionBatch::scheduled_start>(self, get_optional_instant);
}

PyObject* get_scheduled_end(PyObject* self, void*) {
  return read_converted<ProductionBatch, &ProductionBatch::scheduled_end>(self, get_optional_instant);
}

// The planned times use the optional getters, as a batch may have none; created_at and updated_at
// are read as instants that are present. work_order_ids gives ids, not WorkOrder objects, so a
// caller fetches those through WorkOrders.get.
const AttrRow kProductionBatchFields[] = {
    {"id", get_uuid_text<ProductionBatch, &ProductionBatch::id>, nullptr, nullptr},
    {"name", get_field<ProductionBatch, &ProductionBatch::name>, nullptr, nullptr},
    {"status", get_batch_status, nullptr, "planned, in_progress, completed, cancelled", nullptr,
     "str @ProductionBatchStatus"},
    {"vendor_id", get_optional_uuid_text<ProductionBatch, &ProductionBatch::vendor_id>, nullptr, nullptr},
    {"work_order_ids", get_work_order_ids, nullptr, nullptr, nullptr, "list[str]"},
    {"notes", get_field<ProductionBatch, &ProductionBatch::notes>, nullptr, nullptr},
    {"scheduled_start", get_scheduled_start, nullptr, "RFC 3339 timestamp", nullptr, "str | None"},
    {"scheduled_end", get_scheduled_end, nullptr, "RFC 3339 timestamp", nullptr, "str | None"},
    {"created_at", get_instant_text<ProductionBatch, &ProductionBatch::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<ProductionBatch, &ProductionBatch::updated_at>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// Members are set by name and those left out keep their defaults; in C++ the names must follow the
// order in which ClassDecl declares them. The size and the dealloc function belong together: both
// are for ApiObject, and changing one alone would free the object by the wrong layout.
ClassDecl BomApi{
    .name = "BomApi",
    .doc = "Bill of Materials management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kBomApiMethods,
    .enums = kBomApiEnums,
};

// Inside these braces the name Bom already means this declaration, not the engine's type, so the
// record type is written with its namespace. basicsize, dealloc, the repr and the getters must
// agree on that type: each treats the object as a RecordObject of it, and a mismatch would read or
// free the wrong memory.
ClassDecl Bom{
    .name = "Bom",
    .doc = "Bill of Materials data.",
    .basicsize = sizeof(RecordObject<manufacturing::Bom>),
    .dealloc = dealloc_record<manufacturing::Bom>,
    .repr = bom_repr,
    .fields = kBomFields,
};

ClassDecl BomComponent{
    .name = "BomComponent",
    .doc = "BOM component data.",
    .basicsize = sizeof(RecordObject<manufacturing::BomComponent>),
    .dealloc = dealloc_record<manufacturing::BomComponent>,
    .repr = bom_component_repr,
    .fields = kBomComponentFields,
};

// Carries the enum tables for WorkOrder as well, whose status and priority annotations refer to
// them.
ClassDecl WorkOrders{
    .name = "WorkOrders",
    .doc = "Work order management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kWorkOrdersMethods,
    .enums = kWorkOrdersEnums,
};

// Has no methods: to change a work order, Python passes its id to WorkOrders and receives a new
// object.
ClassDecl WorkOrder{
    .name = "WorkOrder",
    .doc = "Work order data.",
    .basicsize = sizeof(RecordObject<work_orders::WorkOrder>),
    .dealloc = dealloc_record<work_orders::WorkOrder>,
    .repr = work_order_repr,
    .fields = kWorkOrderFields,
};

ClassDecl ProductionBatches{
    .name = "ProductionBatches",
    .doc = "Production batch operations. Timestamps are RFC 3339 strings, enums\n"
        "snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kProductionBatchesMethods,
    .enums = kProductionBatchesEnums,
};

// Sets no .repr, unlike the other record classes here, so ClassDecl's default applies.
ClassDecl ProductionBatch{
    .name = "ProductionBatch",
    .doc = "A batch grouping multiple work orders for coordinated production.",
    .basicsize = sizeof(RecordObject<manufacturing::ProductionBatch>),
    .dealloc = dealloc_record<manufacturing::ProductionBatch>,
    .fields = kProductionBatchFields,
};

}  // namespace cls
}  // namespace kestrune::py
