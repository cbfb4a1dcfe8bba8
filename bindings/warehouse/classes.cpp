// Python classes of the warehouse, bins and lots area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/warehouse/warehouse_bindings.hpp"
#include "engine/domains/warehouse/model.hpp"

namespace kestrune::py {
namespace {


// Ties the Python classes WarehouseApi, Warehouse and WarehouseLocation to the C++ behind them,
// through static tables alone. Each ClassDecl at the end points at the row tables above it; the
// method rows pair a Python name with an entry point and its parameter list. Those entry points
// build the record objects whose members the two field tables read, so a change to WarehousePy or
// WarehouseLocationPy has to be followed here. The set names in this first table are what the "@"
// marks in parameter and attribute types refer to, so the spellings must agree.
const EnumDecl kWarehouseApiEnums[] = {
    {"WarehouseLocationType", warehouse::location_type_labels,
     "the text is lower-cased first; any other text, and none, makes a bulk location"},
    // A location reads its type by the type's name ("Bulk").
    {"WarehouseLocationTypeName", enum_texts<warehouse::LocationType, warehouse::location_type_name>,
     "the texts a record reads back"},
};

// The parameter arrays are the same ones the Method constants in warehouse_api.cpp use, so the
// declared signature and the argument reading share one list. The return text is written by hand:
// when an entry point starts to build another kind of result, its "->" text must be changed with
// it.
const MethodRow kWarehouseApiMethods[] = {
    {"create_warehouse", KPY_METHOD(warehouse_create_warehouse), kWarehouseCreateWarehouseParams,
     "",
     "-> Warehouse",
     "A warehouse is a record with its own numbering (1, 2, ... in this database): it holds no stock,\n"
     "and its id is not an inventory location's, even where the numbers coincide. Inventory's stock\n"
     "lives in inventory locations (see Inventory.create_item).\n\n"
     "Args:\n"
     "    code: Unique warehouse code (a repeated code fails with \"Conflict: ...\")\n"
     "    name: Display name\n"
     "    address: One line \"street, city, country\": the first comma-separated part is the street, from three\n"
     "        parts on the last is the country and the parts between are the city (default None: no address)"},
    {"get_warehouse", KPY_METHOD(warehouse_get_warehouse), kWarehouseGetWarehouseParams, "",
     "-> Warehouse | None",
     "Args:\n"
     "    id: The warehouse id as decimal text (a 32-bit integer, e.g. \"7\"; an int raises TypeError)\n\n"
     "Returns:\n"
     "    The warehouse, or None when no warehouse has that id"},
    {"list_warehouses", KPY_METHOD(warehouse_list_warehouses), {}, "",
     "-> list[Warehouse]"},
    {"create_location", KPY_METHOD(warehouse_create_location), kWarehouseCreateLocationParams,
     "",
     "-> WarehouseLocation",
     "A location (a bin, a shelf) is a record numbered on its own across all warehouses: no method puts\n"
     "Inventory's stock into it, and its id given as the kernel's location_id names an inventory\n"
     "location instead (inventory.item.create answers \"inventory location <id> does not exist\", or, for\n"
     "a location numbered 1, books at the default inventory location 1). Only a cycle count keeps a\n"
     "quantity of its own for a location.\n\n"
     "Args:\n"
     "    warehouse_id: The warehouse's id as decimal text; the warehouse must exist\n"
     "    code: Location code, unique within the warehouse, stored as given\n"
     "    location_type: The location's role, a WarehouseLocationType text in any case\n"
     "        (default None: a bulk location)"},
    {"get_locations_for_warehouse", KPY_METHOD(warehouse_get_locations_for_warehouse),
     kWarehouseGetLocationsForWarehouseParams,
     "",
     "-> list[WarehouseLocation]",
     "Args:\n"
     "    warehouse_id: The warehouse's id as decimal text; an unknown warehouse gives an empty list\n\n"
     "Returns:\n"
     "    At most 500 locations, ordered by code"},
};

// Each getter is bound to one WarehousePy member, so these rows fit only objects that hold that
// struct. The null setter leaves an attribute out of the writable ones when the tables are merged.
// The id is text: warehouse 7 reads as "7", the form get_warehouse takes.
const AttrRow kWarehouseFields[] = {
    {"id", get_field<WarehousePy, &WarehousePy::id>, nullptr, nullptr},
    {"code", get_field<WarehousePy, &WarehousePy::code>, nullptr, nullptr},
    {"name", get_field<WarehousePy, &WarehousePy::name>, nullptr, nullptr},
    {"address", get_field<WarehousePy, &WarehousePy::address>, nullptr, nullptr},
    {"is_active", get_field<WarehousePy, &WarehousePy::is_active>, nullptr, nullptr},
};

// The member behind location_type is a plain string, so the row declares its type itself;
// attr_type prefers a declared type to a recorded one. It names the set of type names, not the
// labels create_location accepts, because location_to_py fills it with location_type_name.
const AttrRow kWarehouseLocationFields[] = {
    {"id", get_field<WarehouseLocationPy, &WarehouseLocationPy::id>, nullptr, nullptr},
    {"warehouse_id", get_field<WarehouseLocationPy, &WarehouseLocationPy::warehouse_id>, nullptr, nullptr},
    {"code", get_field<WarehouseLocationPy, &WarehouseLocationPy::code>, nullptr, nullptr},
    {"location_type", get_field<WarehouseLocationPy, &WarehouseLocationPy::location_type>, nullptr, nullptr, nullptr,
     "str @WarehouseLocationTypeName"},
};

}  // namespace

namespace cls {

// With no constructor set, the type tables report this class as not constructible and give null
// for its init types.
ClassDecl WarehouseApi{
    .name = "WarehouseApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kWarehouseApiMethods,
    .enums = kWarehouseApiEnums,
};

// The size, the dealloc and the getters in kWarehouseFields must all name the same record struct.
// A mismatch would reserve the wrong amount of memory or destroy the record as another type.
ClassDecl Warehouse{
    .name = "Warehouse",
    .basicsize = sizeof(RecordObject<WarehousePy>),
    .dealloc = dealloc_record<WarehousePy>,
    .fields = kWarehouseFields,
};

// Its location_type refers to a set listed under WarehouseApi. That works for the run-time alias
// because find_set searches the enums of each registered class, not just one.
ClassDecl WarehouseLocation{
    .name = "WarehouseLocation",
    .basicsize = sizeof(RecordObject<WarehouseLocationPy>),
    .dealloc = dealloc_record<WarehouseLocationPy>,
    .fields = kWarehouseLocationFields,
};

}  // namespace cls
}  // namespace kestrune::py
