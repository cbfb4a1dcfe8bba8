// Python methods of BomApi and the reprs of Bom and BomComponent. Quantities
// cross as floats: a float argument is made an exact decimal, a stored
// decimal is shown as a float.
#include <string>
#include <utility>
#include <vector>

#include "bindings/manufacturing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/decimal.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/manufacturing/bom_repository.hpp"

namespace kestrune::py {
namespace {

using manufacturing::Bom;
using manufacturing::BomComponent;

// Holds the Python name of the method, its parameter table and the prefix for its error messages.
// It must stay constexpr, because run_method<kCreate> takes it as a template argument.
// kCreate["name"] turns a parameter name into its place in the table.
constexpr Method kCreate{"BomApi.create()", kBomCreateParams, "Failed to create BOM: "};
constexpr Method kGet{"BomApi.get()", kBomGetParams, "Failed to get BOM: "};
constexpr Method kList{"BomApi.list()", {}, "Failed to list BOMs: "};
constexpr Method kAdd{"BomApi.add_component()", kBomAddComponentParams, "Failed to add component: "};
constexpr Method kComponents{"BomApi.get_components()", kBomGetComponentsParams,
                             "Failed to get components: "};
constexpr Method kActivate{"BomApi.activate()", kBomActivateParams, "Failed to activate BOM: "};
constexpr Method kCount{"BomApi.count()", {}, "Failed to count BOMs: "};

}  // namespace

// Works in three steps: the first lambda reads the Python arguments, the second parses them and
// calls the engine, the third turns the result into a Python object. A step that returns false
// ends the call with an error.
KPY_API_METHOD(bom_create) {
  manufacturing::CreateBom input;
  // A view does not own its characters, so it is parsed within this call and not kept.
  std::string_view product_text;
  Bom created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreate["name"], input.name) && text_view_arg(s, kCreate["product_id"], product_text) &&
               optional_text_arg(s, kCreate["description"], input.description) &&
               optional_text_arg(s, kCreate["revision"], input.revision);
      },
      [&](Call& c) {
        // The product id has to be written into input before std::move hands input to the
        // repository; && fixes that order and skips the engine call when the id is bad.
        return parse_uuid_arg(product_text, "product", input.product_id) &&
               c.take(c.database().bom()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Bom, std::move(created)); });
}

KPY_API_METHOD(bom_get) {
  // Tells "no such BOM" from a failure: an empty optional becomes None, while a failed call
  // raises.
  std::optional<Bom> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().bom()->get(id), found); },
      [&] { return optional_record(cls::Bom, found); });
}

// The filter has nothing set and Python can pass nothing, so callers cannot narrow or page the
// result.
KPY_API_NOARGS(bom_list) {
  std::vector<Bom> rows;
  return run_method(
      kList, self, [&](Call& c) { return c.take(c.database().bom()->list(manufacturing::BomFilter{}), rows); },
      [&] { return create_py_list(cls::Bom, std::move(rows)); });
}

KPY_API_METHOD(bom_add_component) {
  std::string_view bom_text;
  manufacturing::CreateBomComponent input;
  double quantity = 0.0;
  BomComponent added;
  return run_method<kAdd>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kAdd["bom_id"], bom_text) && text_arg(s, kAdd["name"], input.name) &&
               f64_arg(s, kAdd["quantity"], quantity) &&
               optional_text_arg(s, kAdd["component_sku"], input.component_sku) &&
               optional_text_arg(s, kAdd["unit_of_measure"], input.unit_of_measure);
      },
      [&](Call& c) {
        Uuid bom_id;
        // Filled by decimal_from_f64_arg; the dereference below relies on a true return having set
        // it.
        std::optional<Decimal> exact;
        // The BOM id is checked first, so a call with both a bad id and a bad quantity reports the
        // id.
        if (!parse_uuid_arg(bom_text, "BOM", bom_id) || !decimal_from_f64_arg(quantity, "quantity", exact))
          return false;
        input.quantity = *exact;
        return c.take(c.database().bom()->add_component(bom_id, std::move(input)), added);
      },
      [&] { return create_py_object(cls::BomComponent, std::move(added)); });
}

KPY_API_METHOD(bom_get_components) {
  std::vector<BomComponent> rows;
  // Names "BOM" in the parse error, since the argument is the id of the owning BOM and not of a
  // component.
  return run_id_method(
      kComponents, KPY_ROAD_ARGS, [](std::string_view text, Uuid& out) { return parse_uuid_arg(text, "BOM", out); },
      [&](Call& c, const Uuid& id) { return c.take(c.database().bom()->get_components(id), rows); },
      [&] { return create_py_list(cls::BomComponent, std::move(rows)); });
}

KPY_API_METHOD(bom_activate) {
  // A plain record, not an optional as in get: this method has no None result.
  Bom activated;
  return run_id_method(
      kActivate, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().bom()->activate(id), activated); },
      [&] { return create_py_object(cls::Bom, std::move(activated)); });
}

KPY_API_NOARGS(bom_count) {
  // PyLong_FromLongLong takes at least 64 bits, so the count is not narrowed.
  std::int64_t count = 0;
  return run_method(
      kCount, self, [&](Call& c) { return c.take(c.database().bom()->count(manufacturing::BomFilter{}), count); },
      [&] { return PyLong_FromLongLong(count); });
}

// Builds, for a draft BOM numbered B-1 and named Desk, the text Bom(number='B-1', name='Desk',
// status='draft').
PyObject* bom_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<Bom>(self);
  // The record may be read only once the borrow is granted; a refused borrow leaves the repr with
  // an exception before o->record is touched.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const Bom& b = o->record;
  return text_to_py("Bom(number='" + b.bom_number + "', name='" + b.name + "', status='" +
                    std::string(manufacturing::bom_status_text(b.status)) + "')");
  KPY_GUARD_END(nullptr)
}

PyObject* bom_component_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<BomComponent>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const BomComponent& c = o->record;
  // The quantity passes through a double, so the text can be rounded while the record keeps the
  // exact decimal.
  return text_to_py("BomComponent(name='" + c.name + "', qty=" + format_f64_plain(c.quantity.to_f64()) + ")");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
