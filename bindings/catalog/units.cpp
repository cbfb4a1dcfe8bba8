// Python methods of UnitsOfMeasure: unit classes, units and conversion rules.
// Every method but is_supported checks capability 14 under the shared mutex
// before it touches storage; factors cross as exact decimal strings.
#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/catalog/units_of_measure/repository.hpp"

namespace kestrune::py::catalog_py {
namespace {

constexpr auto kCapability = database::BackendCapability::UnitsOfMeasure;

constexpr const char* kCreateClassParams[] = {"name", "description"};
constexpr Signature kCreateClassSignature{"UnitsOfMeasure.create_class()", kCreateClassParams, 1};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kDeleteClassSignature{"UnitsOfMeasure.delete_class()", kIdParams, 1};
constexpr const char* kCreateUomParams[] = {"unit_class_id", "name", "abbreviation", "factor"};
constexpr Signature kCreateUomSignature{"UnitsOfMeasure.create_uom()", kCreateUomParams, 4};
constexpr const char* kListUomsParams[] = {"class_id", "limit", "offset"};
constexpr Signature kListUomsSignature{"UnitsOfMeasure.list_uoms()", kListUomsParams, 0};
constexpr Signature kSetBaseSignature{"UnitsOfMeasure.set_base_uom()", kIdParams, 1};
constexpr Signature kDeleteUomSignature{"UnitsOfMeasure.delete_uom()", kIdParams, 1};
constexpr const char* kCreateRuleParams[] = {"rule_type", "from_uom_id", "to_uom_id", "factor", "product_id"};
constexpr Signature kCreateRuleSignature{"UnitsOfMeasure.create_rule()", kCreateRuleParams, 4};
constexpr Signature kDeleteRuleSignature{"UnitsOfMeasure.delete_rule()", kIdParams, 1};

// One `id` argument as text.
bool id_text_arg(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                 std::string& out) {
  PyObject* slots[1];
  if (!take_fastcall_args(sig, args, nargs, kwnames, slots)) return false;
  return text_arg(slots[0], "id", out);
}

// Delete by id: parse as `label`, check the capability, run `op`.
template <typename Op>
PyObject* delete_by_id(PyObject* self, const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, std::string_view prefix, std::string_view label, Op op) {
  std::string id_text;
  if (!id_text_arg(sig, args, nargs, kwnames, id_text)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, prefix);
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!parse_uuid_arg_detailed(id_text, label, id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  if (!call.check(op(*call.database().units_of_measure(), id))) return nullptr;
  Py_RETURN_NONE;
}

}  // namespace

PyObject* units_create_class(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[2];
  if (!take_fastcall_args(kCreateClassSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  catalog::CreateUnitClass input;
  if (!text_arg(slots[0], "name", input.name)) return nullptr;
  if (!optional_text_arg(slots[1], "description", input.description)) return nullptr;
  LockedCall call(receiver, "Failed to create unit class: ");
  if (!call.ok()) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  catalog::UnitClass created;
  if (!call.take(call.database().units_of_measure()->create_class(input), created)) return nullptr;
  return create_py_object(cls::UnitClass, unit_class_to_py(created));
  KPY_GUARD_END(nullptr)
}

PyObject* units_list_classes(PyObject* self, PyObject*) {
  KPY_GUARD_BEGIN
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to list unit classes: ");
  if (!call.ok()) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::vector<catalog::UnitClass> rows;
  if (!call.take(call.database().units_of_measure()->list_classes(), rows)) return nullptr;
  std::vector<UnitClassPy> out;
  out.reserve(rows.size());
  for (const auto& c : rows) out.push_back(unit_class_to_py(c));
  return create_py_list(cls::UnitClass, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* units_delete_class(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return delete_by_id(self, kDeleteClassSignature, args, nargs, kwnames, "Failed to delete unit class: ",
                      "unit_class", [](const catalog::UnitOfMeasureRepository& r, const Uuid& id) {
                        return r.delete_class(id);
                      });
  KPY_GUARD_END(nullptr)
}

PyObject* units_create_uom(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_fastcall_args(kCreateUomSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string class_text, factor_text;
  catalog::CreateUnitOfMeasure input;
  if (!text_arg(slots[0], "unit_class_id", class_text)) return nullptr;
  if (!text_arg(slots[1], "name", input.name)) return nullptr;
  if (!text_arg(slots[2], "abbreviation", input.abbreviation)) return nullptr;
  if (!text_arg(slots[3], "factor", factor_text)) return nullptr;
  LockedCall call(receiver, "Failed to create unit of measure: ");
  if (!call.ok()) return nullptr;
  if (!parse_uuid_arg_detailed(class_text, "unit_class_id", input.unit_class_id)) return nullptr;
  if (!parse_decimal_arg(factor_text, "factor", input.factor)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  catalog::UnitOfMeasure created;
  if (!call.take(call.database().units_of_measure()->create_uom(input), created)) return nullptr;
  return create_py_object(cls::UnitOfMeasure, unit_to_py(created));
  KPY_GUARD_END(nullptr)
}

PyObject* units_list_uoms(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[3];
  if (!take_fastcall_args(kListUomsSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::optional<std::string> class_text;
  catalog::UnitOfMeasureFilter filter;
  if (!optional_text_arg(slots[0], "class_id", class_text)) return nullptr;
  if (!optional_u32_arg(slots[1], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[2], "offset", filter.offset)) return nullptr;
  LockedCall call(receiver, "Failed to list units of measure: ");
  if (!call.ok()) return nullptr;
  if (!parse_optional_uuid_arg(class_text, "class_id", filter.class_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::vector<catalog::UnitOfMeasure> rows;
  if (!call.take(call.database().units_of_measure()->list_uoms(filter), rows)) return nullptr;
  std::vector<UnitOfMeasurePy> out;
  out.reserve(rows.size());
  for (const auto& u : rows) out.push_back(unit_to_py(u));
  return create_py_list(cls::UnitOfMeasure, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* units_set_base_uom(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string id_text;
  if (!id_text_arg(kSetBaseSignature, args, nargs, kwnames, id_text)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to set base unit of measure: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!parse_uuid_arg_detailed(id_text, "unit_of_measure", id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  catalog::UnitOfMeasure unit;
  if (!call.take(call.database().units_of_measure()->set_base_uom(id), unit)) return nullptr;
  return create_py_object(cls::UnitOfMeasure, unit_to_py(unit));
  KPY_GUARD_END(nullptr)
}

PyObject* units_delete_uom(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return delete_by_id(self, kDeleteUomSignature, args, nargs, kwnames, "Failed to delete unit of measure: ",
                      "unit_of_measure", [](const catalog::UnitOfMeasureRepository& r, const Uuid& id) {
                        return r.delete_uom(id);
                      });
  KPY_GUARD_END(nullptr)
}

PyObject* units_create_rule(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[5];
  if (!take_fastcall_args(kCreateRuleSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string type_text, from_text, to_text, factor_text;
  std::optional<std::string> product_text;
  if (!text_arg(slots[0], "rule_type", type_text)) return nullptr;
  if (!text_arg(slots[1], "from_uom_id", from_text)) return nullptr;
  if (!text_arg(slots[2], "to_uom_id", to_text)) return nullptr;
  if (!text_arg(slots[3], "factor", factor_text)) return nullptr;
  if (!optional_text_arg(slots[4], "product_id", product_text)) return nullptr;
  LockedCall call(receiver, "Failed to create conversion rule: ");
  if (!call.ok()) return nullptr;
  catalog::CreateUnitConversionRule input;
  auto type = catalog::parse_conversion_rule_type(type_text);
  if (!type) return raise_value_error("Invalid conversion rule type: " + type_text);
  input.rule_type = *type;
  if (!parse_optional_uuid_arg(product_text, "product_id", input.product_id)) return nullptr;
  if (!parse_uuid_arg_detailed(from_text, "from_uom_id", input.from_uom_id)) return nullptr;
  if (!parse_uuid_arg_detailed(to_text, "to_uom_id", input.to_uom_id)) return nullptr;
  if (!parse_decimal_arg(factor_text, "factor", input.factor)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  catalog::UnitConversionRule created;
  if (!call.take(call.database().units_of_measure()->create_rule(input), created)) return nullptr;
  return create_py_object(cls::UnitConversionRule, rule_to_py(created));
  KPY_GUARD_END(nullptr)
}

PyObject* units_list_rules(PyObject* self, PyObject*) {
  KPY_GUARD_BEGIN
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to list conversion rules: ");
  if (!call.ok()) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  std::vector<catalog::UnitConversionRule> rows;
  if (!call.take(call.database().units_of_measure()->list_rules(), rows)) return nullptr;
  std::vector<UnitConversionRulePy> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(rule_to_py(r));
  return create_py_list(cls::UnitConversionRule, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* units_delete_rule(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return delete_by_id(self, kDeleteRuleSignature, args, nargs, kwnames, "Failed to delete conversion rule: ",
                      "unit_conversion_rule", [](const catalog::UnitOfMeasureRepository& r, const Uuid& id) {
                        return r.delete_rule(id);
                      });
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py::catalog_py
