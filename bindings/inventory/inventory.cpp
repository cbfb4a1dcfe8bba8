// Python methods of Inventory and the representations of its result
// records. Every change publishes its events after the write has committed,
// with the shared mutex still held.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/inventory/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/decimal.hpp"
#include "engine/domains/inventory/repository.hpp"
#include "engine/domains/inventory/service.hpp"

namespace kestrune::py {
namespace {

// A Method ties together the name shown to Python, the parameter table and the failure prefix of
// one call. The four handed to run_method are template arguments, so they have to stay constant
// expressions. Indexing one by parameter name, as in kAdjust["sku"], selects the argument slot, so
// the names used below must match the parameter table.
constexpr Method kCreateItem{"Inventory.create_item()", kInventoryCreateItemParams,
                             "Failed to create inventory item: "};
constexpr Method kGetStock{"Inventory.get_stock()", kInventoryGetStockParams, "Failed to get stock: "};
constexpr Method kAdjust{"Inventory.adjust()", kInventoryAdjustParams, "Failed to adjust inventory: "};
constexpr Method kReserve{"Inventory.reserve()", kInventoryReserveParams,
                          "Failed to reserve inventory: "};
constexpr Method kConfirm{"Inventory.confirm_reservation()", kInventoryConfirmReservationParams,
                          "Failed to confirm reservation: "};
constexpr Method kRelease{"Inventory.release_reservation()", kInventoryReleaseReservationParams,
                          "Failed to release reservation: "};

// Reads an argument that may be left out. An empty slot succeeds and leaves out as it was, so
// absence stays distinct from an explicit 0. For a slot holding 60, the local becomes 60 and is
// then copied to out.
bool optional_i64_arg(PyObject* slot, const char* name, std::optional<std::int64_t>& out) {
  if (slot == nullptr) return true;
  std::int64_t value = 0;
  // The conversion goes into a local first, so a failed one never leaves a half-made value in out;
  // noted receives the parameter name along with the outcome.
  if (!noted(to_i64(slot, value), name)) return false;
  out = value;
  return true;
}

// The quantity of adjust and reserve: "Invalid quantity" for what has no
// exact decimal value.
bool quantity_value(double value, Decimal& out) {
  // The result must be tested with ok() before value() is read. On failure out keeps its old
  // content and the caller has to stop.
  auto exact = Decimal::from_f64(value);
  if (!exact.ok()) return fail_value("Invalid quantity");
  out = exact.value();
  return true;
}

// The text of a float attribute inside a representation.
std::string float_text(double value) { return format_f64_plain(value); }

}  // namespace

// Takes the item by rvalue and moves its strings out, so the caller must not use them afterwards.
InventoryItemPy inventory_item_to_py(inventory::InventoryItem&& item) {
  InventoryItemPy p;
  p.id = item.id;
  p.sku = std::move(item.sku);
  p.name = std::move(item.name);
  p.description = std::move(item.description);
  p.unit_of_measure = std::move(item.unit_of_measure);
  p.is_active = item.is_active;
  return p;
}

// The three totals become Python floats here, so a decimal with more digits than a double can hold
// is rounded. They are filled by position, and swapping two of them would still compile.
StockLevelPy stock_level_to_py(inventory::StockLevel&& level) {
  return StockLevelPy{std::move(level.sku), std::move(level.name), level.total_on_hand.to_f64(),
                      level.total_allocated.to_f64(), level.total_available.to_f64()};
}

// Only reads its argument, unlike the two converters above, because the id and status have to be
// turned into new strings anyway.
ReservationPy reservation_to_py(const inventory::InventoryReservation& r) {
  return ReservationPy{r.id.to_string(), r.item_id, r.quantity.to_f64(),
                       std::string(inventory::reservation_status_text(r.status))};
}

// The locals carry data between the three callbacks: the first fills request from the Python
// arguments, the second turns it into created, and the third converts created to a Python object.
// They are captured by reference, so they must outlive the run_method call.
KPY_API_METHOD(inventory_create_item) {
  inventory::CreateInventoryItem request;
  std::optional<double> initial_quantity, reorder_point;
  inventory::InventoryItem created;
  return run_method<kCreateItem>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that fails, so the error raised belongs to the
        // earliest bad one in this order.
        return text_arg(s, kCreateItem["sku"], request.sku) && text_arg(s, kCreateItem["name"], request.name) &&
               optional_text_arg(s, kCreateItem["description"], request.description) &&
               optional_f64_arg(s, kCreateItem["initial_quantity"], initial_quantity) &&
               optional_f64_arg(s, kCreateItem["reorder_point"], reorder_point);
      },
      [&](Call& c) {
        // Both numbers must be converted before request is moved into the service call. The &&
        // guarantees that order, and a failed conversion means nothing is written.
        return decimal_from_f64_arg(initial_quantity, "initial_quantity", request.initial_quantity) &&
               decimal_from_f64_arg(reorder_point, "reorder_point", request.reorder_point) &&
               c.take(inventory::create_inventory_item(*c.database().inventory(), c.events(),
                                                       std::move(request)),
                      created);
      },
      [&] { return create_py_object(cls::InventoryItem, inventory_item_to_py(std::move(created))); });
}

KPY_API_METHOD(inventory_get_stock) {
  std::string sku;
  // Optional because a lookup can succeed without finding a record; optional_record receives that
  // empty state as well as a filled one.
  std::optional<inventory::StockLevel> found;
  return run_method<kGetStock>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGetStock["sku"], sku); },
      [&](Call& c) { return c.take(c.database().inventory()->get_stock(sku), found); },
      [&] { return optional_record(cls::StockLevel, found, stock_level_to_py); });
}

// The quantity arrives as a double and is kept apart from request, whose own quantity is a Decimal
// filled in the second callback.
KPY_API_METHOD(inventory_adjust) {
  inventory::AdjustInventory request;
  double quantity = 0;
  return run_method<kAdjust>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kAdjust["sku"], request.sku) && f64_arg(s, kAdjust["quantity"], quantity) &&
               text_arg(s, kAdjust["reason"], request.reason);
      },
      [&](Call& c) {
        // The || runs quantity_value first, so request.quantity is set before request is moved
        // away, and an invalid quantity never reaches the service.
        if (!quantity_value(quantity, request.quantity) ||
            !c.check(inventory::adjust_inventory(*c.database().inventory(), c.events(), std::move(request)))) {
          return false;
        }
        // Reached only after the service reported success, so failed adjustments are not counted.
        c.metrics().count(c.metrics().inventory_adjustments);
        return true;
      },
      [&] { return py_none(); });
}

// Follows the same path as create_item, but a quantity is required and the expiry is optional.
// Without expires_in_seconds the request keeps its default for that field.
KPY_API_METHOD(inventory_reserve) {
  inventory::ReserveInventory request;
  double quantity = 0;
  inventory::InventoryReservation reserved;
  return run_method<kReserve>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kReserve["sku"], request.sku) && f64_arg(s, kReserve["quantity"], quantity) &&
               text_arg(s, kReserve["reference_type"], request.reference_type) &&
               text_arg(s, kReserve["reference_id"], request.reference_id) &&
               optional_i64_arg(s[kReserve["expires_in_seconds"]], s.name(kReserve["expires_in_seconds"]),
                   request.expires_in_seconds);
      },
      [&](Call& c) {
        // take stores the service's value in reserved, whereas check, used by adjust, serves calls
        // whose value is not needed. The third callback depends on reserved having been filled
        // here.
        return quantity_value(quantity, request.quantity) &&
               c.take(inventory::reserve_inventory(*c.database().inventory(), c.events(),
                                                   std::move(request)),
                      reserved);
      },
      [&] { return create_py_object(cls::Reservation, reservation_to_py(reserved)); });
}

// run_id_method parses the single id with plain_uuid_text and passes the Uuid to the callback, so
// no argument callback is needed. Success returns None, not the changed reservation.
KPY_API_METHOD(inventory_confirm_reservation) {
  return run_id_method(
      kConfirm, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.check(inventory::confirm_inventory_reservation(*c.database().inventory(),
                                                                c.events(), id));
      },
      [&] { return py_none(); });
}

// Takes the same route as confirm_reservation and differs only in its Method and the service
// function called.
KPY_API_METHOD(inventory_release_reservation) {
  return run_id_method(
      kRelease, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.check(inventory::release_inventory_reservation(*c.database().inventory(),
                                                                c.events(), id));
      },
      [&] { return py_none(); });
}

// For sku A-1 and name Bolt the text is InventoryItem(sku='A-1', name='Bolt'). Both values are
// inserted as they are, without escaping.
PyObject* inventory_item_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<InventoryItemPy>(self);
  // The borrow must be checked before the record is read, and it stays in scope until the text has
  // been built from the fields.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  return text_to_py("InventoryItem(sku='" + o->record.sku + "', name='" + o->record.name + "')");
  KPY_GUARD_END(nullptr)
}

// Shows only the available total, not the on-hand or allocated ones, formatted by float_text.
PyObject* stock_level_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<StockLevelPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  return text_to_py("StockLevel(sku='" + o->record.sku +
                    "', available=" + float_text(o->record.total_available) + ")");
  KPY_GUARD_END(nullptr)
}

PyObject* reservation_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<ReservationPy>(self);
  // Same borrow rule as the other representations: no field of the record is touched until ok()
  // has been confirmed.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  return text_to_py("Reservation(id='" + o->record.id + "', qty=" +
                    float_text(o->record.quantity) + ", status='" + o->record.status + "')");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
