// Python methods of UnitsOfMeasure: unit classes, units and conversion rules.
// Every method but is_supported checks capability 14 under the shared mutex
// before it touches storage; factors cross as exact decimal strings.
#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/catalog/units_of_measure/repository.hpp"

namespace kestrune::py::catalog_py {
namespace {

// Lets Python manage unit classes, units and the rules for converting between them. A typical call
// reads its arguments, parses ids and factors, confirms that the backend has this capability and
// then calls the repository, with && chains fixing that order. Malformed text is therefore
// reported even on a backend without the capability, and storage is reached only when all earlier
// steps pass. The repository is called directly, with no service in between. The three deletes
// share one helper and differ in id parser and repository call.
constexpr auto kCapability = database::BackendCapability::UnitsOfMeasure;

constexpr Method kCreateClass{"UnitsOfMeasure.create_class()", kUnitsCreateClassParams,
                              "Failed to create unit class: "};
constexpr Method kListClasses{"UnitsOfMeasure.list_classes()", {},
                              "Failed to list unit classes: "};
constexpr Method kDeleteClass{"UnitsOfMeasure.delete_class()", kUnitsDeleteClassParams,
                              "Failed to delete unit class: "};
constexpr Method kCreateUom{"UnitsOfMeasure.create_uom()", kUnitsCreateUomParams,
                            "Failed to create unit of measure: "};
constexpr Method kListUoms{"UnitsOfMeasure.list_uoms()", kUnitsListUomsParams,
                           "Failed to list units of measure: "};
constexpr Method kSetBase{"UnitsOfMeasure.set_base_uom()", kUnitsSetBaseUomParams,
                          "Failed to set base unit of measure: "};
constexpr Method kDeleteUom{"UnitsOfMeasure.delete_uom()", kUnitsDeleteUomParams,
                            "Failed to delete unit of measure: "};
constexpr Method kCreateRule{"UnitsOfMeasure.create_rule()", kUnitsCreateRuleParams,
                             "Failed to create conversion rule: "};
constexpr Method kListRules{"UnitsOfMeasure.list_rules()", {},
                            "Failed to list conversion rules: "};
constexpr Method kDeleteRule{"UnitsOfMeasure.delete_rule()", kUnitsDeleteRuleParams,
                             "Failed to delete conversion rule: "};

// Has the shape run_id_method expects of a parser, and adds the name that parse_uuid_arg_detailed
// is given for the id. These three parsers name the kind of record, whereas units_create_uom
// passes the parameter name "unit_class_id".
bool unit_class_id(std::string_view text, Uuid& id) {
  return parse_uuid_arg_detailed(text, "unit_class", id);
}
// Shared by set_base_uom and delete_uom, so both name the id in the same way.
bool unit_of_measure_id(std::string_view text, Uuid& id) {
  return parse_uuid_arg_detailed(text, "unit_of_measure", id);
}
bool conversion_rule_id(std::string_view text, Uuid& id) {
  return parse_uuid_arg_detailed(text, "unit_conversion_rule", id);
}

// Delete by id: parse the id, check the capability, run `op`, None back.
template <typename Op>
PyObject* delete_by_id(const Method& method, PyObject* self, PyObject* const* args,
                       Py_ssize_t nargs, PyObject* kwnames, IdParser parse, Op op) {
  // The parser runs first, so op only ever sees an id that parsed.
  return run_id_method(
      method, KPY_ROAD_ARGS, parse,
      [&](Call& c, const Uuid& id) {
        // The && keeps op from running when the capability is missing. op gets the repository by
        // reference for this one expression and must not keep it; the result it returns goes to
        // check.
        return c.require(kCapability) && c.check(op(*c.database().units_of_measure(), id));
      },
      py_none);
}

}  // namespace

// The types are listed by hand, so a new ConversionRuleType shows up in this result only after it
// is added to the loop.
std::vector<std::string> conversion_rule_type_texts() {
  std::vector<std::string> out;
  for (auto type : {catalog::ConversionRuleType::System, catalog::ConversionRuleType::Sku})
    out.emplace_back(catalog::conversion_rule_type_text(type));
  return out;
}

// Stores a new unit class. Its arguments are plain text written straight into the request, so the
// capability check is the first thing the engine step does.
KPY_API_METHOD(units_create_class) {
  catalog::CreateUnitClass input;
  catalog::UnitClass created;
  return run_method<kCreateClass>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateClass["name"], input.name) &&
               optional_text_arg(s, kCreateClass["description"], input.description);
      },
      [&](Call& c) {
        return c.require(kCapability) &&
               c.take(c.database().units_of_measure()->create_class(input), created);
      },
      [&] { return create_py_object(cls::UnitClass, unit_class_to_py(created)); });
}

// Takes no arguments, so there is only an engine step and a result step. If the capability is
// missing, rows is never filled and the conversion is not reached.
KPY_API_NOARGS(units_list_classes) {
  std::vector<catalog::UnitClass> rows;
  return run_method(
      kListClasses, self,
      [&](Call& c) {
        return c.require(kCapability) && c.take(c.database().units_of_measure()->list_classes(), rows);
      },
      [&] { return record_list(cls::UnitClass, rows, unit_class_to_py); });
}

// The lambda picks the repository call; parsing, the capability check and the None result come
// from delete_by_id.
KPY_API_METHOD(units_delete_class) {
  return delete_by_id(kDeleteClass, KPY_ROAD_ARGS, unit_class_id,
                      [](const catalog::UnitOfMeasureRepository& r, const Uuid& id) {
                        return r.delete_class(id);
                      });
}

// Adds a unit to a class. Name and abbreviation go directly into the request, while the class id
// and factor are held as text for parsing.
KPY_API_METHOD(units_create_uom) {
  // Views into the caller's Python strings, which stay alive during the call; both are parsed
  // before it returns.
  std::string_view class_text, factor_text;
  catalog::CreateUnitOfMeasure input;
  catalog::UnitOfMeasure created;
  return run_method<kCreateUom>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateUom["unit_class_id"], class_text) &&
               text_arg(s, kCreateUom["name"], input.name) &&
               text_arg(s, kCreateUom["abbreviation"], input.abbreviation) &&
               text_view_arg(s, kCreateUom["factor"], factor_text);
      },
      [&](Call& c) {
        // Failures are reported in this order: class id, factor, capability, storage. The factor
        // is parsed from text straight to a decimal, so "0.1" never passes through a float.
        return parse_uuid_arg_detailed(class_text, "unit_class_id", input.unit_class_id) &&
               parse_decimal_arg(factor_text, "factor", input.factor) && c.require(kCapability) &&
               c.take(c.database().units_of_measure()->create_uom(input), created);
      },
      [&] { return create_py_object(cls::UnitOfMeasure, unit_to_py(created)); });
}

// Lists units, optionally for one class. limit and offset go straight into the filter; class_id
// needs parsing first.
KPY_API_METHOD(units_list_uoms) {
  std::optional<std::string> class_text;
  catalog::UnitOfMeasureFilter filter;
  std::vector<catalog::UnitOfMeasure> rows;
  return run_method<kListUoms>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListUoms["class_id"], class_text) &&
               optional_u32_arg(s, kListUoms["limit"], filter.limit) &&
               optional_u32_arg(s, kListUoms["offset"], filter.offset);
      },
      [&](Call& c) {
        // The id may be absent, so the optional parser is used; a class id that is given but
        // malformed stops the call instead of being ignored and listing every class.
        return parse_optional_uuid_arg(class_text, "class_id", filter.class_id) &&
               c.require(kCapability) &&
               c.take(c.database().units_of_measure()->list_uoms(filter), rows);
      },
      [&] { return record_list(cls::UnitOfMeasure, rows, unit_to_py); });
}

// Makes a unit the base by its id and returns the unit as the repository reports it, where the
// deletes that also take just an id return None.
KPY_API_METHOD(units_set_base_uom) {
  catalog::UnitOfMeasure unit;
  return run_id_method(
      kSetBase, KPY_ROAD_ARGS, unit_of_measure_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) &&
               c.take(c.database().units_of_measure()->set_base_uom(id), unit);
      },
      [&] { return create_py_object(cls::UnitOfMeasure, unit_to_py(unit)); });
}

// Uses the unit parser, not the class parser, so that a malformed id is described as a unit's.
KPY_API_METHOD(units_delete_uom) {
  return delete_by_id(kDeleteUom, KPY_ROAD_ARGS, unit_of_measure_id,
                      [](const catalog::UnitOfMeasureRepository& r, const Uuid& id) {
                        return r.delete_uom(id);
                      });
}

// Creates a conversion rule between two units, with an optional product. All five arguments arrive
// as text, and the engine step turns them into a request.
KPY_API_METHOD(units_create_rule) {
  std::string type_text;
  std::string_view from_text, to_text, factor_text;
  std::optional<std::string> product_text;
  catalog::UnitConversionRule created;
  return run_method<kCreateRule>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateRule["rule_type"], type_text) &&
               text_view_arg(s, kCreateRule["from_uom_id"], from_text) &&
               text_view_arg(s, kCreateRule["to_uom_id"], to_text) &&
               text_view_arg(s, kCreateRule["factor"], factor_text) &&
               optional_text_arg(s, kCreateRule["product_id"], product_text);
      },
      [&](Call& c) {
        catalog::CreateUnitConversionRule input;
        // This parser returns a bare optional without an error text, so the message is built here.
        // If "bulk" names no rule type, the caller reads "Invalid conversion rule type: bulk".
        auto type = catalog::parse_conversion_rule_type(type_text);
        if (!type) return fail_value("Invalid conversion rule type: " + type_text);
        input.rule_type = *type;
        // With the rule type settled, the optional product id is checked next, then both unit ids,
        // the factor, the capability and finally storage. Each unit id carries its own parameter
        // name, so the error shows which of the two is wrong.
        return parse_optional_uuid_arg(product_text, "product_id", input.product_id) &&
               parse_uuid_arg_detailed(from_text, "from_uom_id", input.from_uom_id) &&
               parse_uuid_arg_detailed(to_text, "to_uom_id", input.to_uom_id) &&
               parse_decimal_arg(factor_text, "factor", input.factor) && c.require(kCapability) &&
               c.take(c.database().units_of_measure()->create_rule(input), created);
      },
      [&] { return create_py_object(cls::UnitConversionRule, rule_to_py(created)); });
}

// Lists the rules without any filter or paging and converts them with rule_to_py after the read
// has finished.
KPY_API_NOARGS(units_list_rules) {
  std::vector<catalog::UnitConversionRule> rows;
  return run_method(
      kListRules, self,
      [&](Call& c) {
        return c.require(kCapability) && c.take(c.database().units_of_measure()->list_rules(), rows);
      },
      [&] { return record_list(cls::UnitConversionRule, rows, rule_to_py); });
}

// Same route as the other deletes, with the parser that names the id as a conversion rule's.
KPY_API_METHOD(units_delete_rule) {
  return delete_by_id(kDeleteRule, KPY_ROAD_ARGS, conversion_rule_id,
                      [](const catalog::UnitOfMeasureRepository& r, const Uuid& id) {
                        return r.delete_rule(id);
                      });
}

}  // namespace kestrune::py::catalog_py
