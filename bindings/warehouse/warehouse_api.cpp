// Python methods of WarehouseApi: each takes its texts, parses the ids
// ("Invalid warehouse ID"), runs one warehouse storage operation and converts
// the result while the mutex is held. Engine failures are raised with their
// bare message (no per-method prefix).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/warehouse/warehouse_bindings.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/warehouse/repository.hpp"

namespace kestrune::py {
namespace {

using warehouse::Warehouse;
using warehouse::WarehouseLocation;

// Runs the five WarehouseApi methods, each as a short chain of steps handed to run_method. The
// first step reads the Python arguments into locals, the second parses ids and calls the warehouse
// storage, and the last builds the Python result; list_warehouses has no arguments and so no first
// step. The steps share data only through the locals they capture by reference, and the first two
// report failure by returning false. The Method constants hold the parameter lists, from which a
// step picks an entry by its Python name.
constexpr Method kCreateWarehouse{"WarehouseApi.create_warehouse()", kWarehouseCreateWarehouseParams, ""};
constexpr Method kGetWarehouse{"WarehouseApi.get_warehouse()", kWarehouseGetWarehouseParams, ""};
constexpr Method kListWarehouses{"WarehouseApi.list_warehouses()", {}, ""};
constexpr Method kCreateLocation{"WarehouseApi.create_location()", kWarehouseCreateLocationParams, ""};
constexpr Method kLocationsForWarehouse{
    "WarehouseApi.get_locations_for_warehouse()", kWarehouseGetLocationsForWarehouseParams, ""};

// The braces fill WarehousePy by position. The id, code and name are all strings, so swapping two
// of them would still compile and show up only as wrong attributes.
WarehousePy warehouse_to_py(const Warehouse& w) {
  return WarehousePy{std::to_string(w.id), w.code, w.name, warehouse::warehouse_address_line(w.address),
                     w.is_active};
}

// Four strings in a row are filled by position here, so their order must follow
// WarehouseLocationPy exactly. Both ids become decimal text: location 12 in warehouse 3 gives "12"
// and "3".
WarehouseLocationPy location_to_py(const WarehouseLocation& l) {
  return WarehouseLocationPy{std::to_string(l.id), std::to_string(l.warehouse_id), l.code,
                             std::string(warehouse::location_type_name(l.location_type))};
}

}  // namespace

// The address stays an optional text until the storage step, so leaving it out remains distinct
// from passing an empty one.
KPY_API_METHOD(warehouse_create_warehouse) {
  warehouse::CreateWarehouse input;
  std::optional<std::string> address;
  Warehouse created;
  return run_method<kCreateWarehouse>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that fails, so later ones are not read after an
        // error.
        return text_arg(s, kCreateWarehouse["code"], input.code) && text_arg(s, kCreateWarehouse["name"], input.name) &&
               optional_text_arg(s, kCreateWarehouse["address"], address);
      },
      [&](Call& c) {
        // Must come before input is moved away on the next line. "1 Quay St, Leeds, UK" becomes
        // street "1 Quay St", city "Leeds" and country "UK".
        input.address = warehouse::warehouse_address_from_text(address);
        return c.take(c.database().warehouse()->create_warehouse(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Warehouse, warehouse_to_py(created)); });
}

// A warehouse that does not exist is not an error: found stays empty and the caller gets None.
// Only a bad id or a storage failure raises.
KPY_API_METHOD(warehouse_get_warehouse) {
  std::string_view id_text;
  std::optional<Warehouse> found;
  return run_method<kGetWarehouse>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kGetWarehouse["id"], id_text); },
      [&](Call& c) {
        std::int32_t id = 0;
        // The parse comes first, so a text that is no valid id ends the step before the query
        // could run with the initial 0.
        return parse_warehouse_id_arg(id_text, id) && c.take(c.database().warehouse()->get_warehouse(id), found);
      },
      [&] { return optional_record(cls::Warehouse, found, warehouse_to_py); });
}

KPY_API_NOARGS(warehouse_list_warehouses) {
  std::vector<Warehouse> rows;
  return run_method(
      kListWarehouses, self,
      [&](Call& c) { return c.take(c.database().warehouse()->list_warehouses({}), rows); },
      [&] { return record_list(cls::Warehouse, rows, warehouse_to_py); });
}

// The warehouse id is kept as a view of the argument's text and parsed in the storage step, so it
// must not be used beyond this call.
KPY_API_METHOD(warehouse_create_location) {
  std::string_view warehouse_text;
  warehouse::CreateLocation input;
  std::optional<std::string> type_label;
  WarehouseLocation created;
  return run_method<kCreateLocation>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        std::string code;
        if (!text_view_arg(s, kCreateLocation["warehouse_id"], warehouse_text) ||
            !text_arg(s, kCreateLocation["code"], code) ||
            !optional_text_arg(s, kCreateLocation["location_type"], type_label)) {
          return false;
        }
        // Given as it is, an empty code too: nothing is generated here.
        input.code = std::move(code);
        return true;
      },
      [&](Call& c) {
        // Writes the id straight into input, so it has to run before input is moved into
        // create_location.
        if (!parse_warehouse_id_arg(warehouse_text, input.warehouse_id)) return false;
        // An unknown label does not fail: a misspelt "shelff" creates a bulk location, just as
        // None does.
        input.location_type = warehouse::location_type_from_label(type_label);
        return c.take(c.database().warehouse()->create_location(std::move(input)), created);
      },
      [&] { return create_py_object(cls::WarehouseLocation, location_to_py(created)); });
}

// An unknown warehouse gives an empty list, while a malformed id still raises. The result is cut
// at 500 locations, so a list of that length may be incomplete.
KPY_API_METHOD(warehouse_get_locations_for_warehouse) {
  std::string_view warehouse_text;
  std::vector<WarehouseLocation> rows;
  return run_method<kLocationsForWarehouse>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kLocationsForWarehouse["warehouse_id"], warehouse_text); },
      [&](Call& c) {
        std::int32_t warehouse_id = 0;
        return parse_warehouse_id_arg(warehouse_text, warehouse_id) &&
               c.take(c.database().warehouse()->get_locations_for_warehouse(warehouse_id), rows);
      },
      [&] { return record_list(cls::WarehouseLocation, rows, location_to_py); });
}

}  // namespace kestrune::py
