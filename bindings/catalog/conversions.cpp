// Conversions of the catalog's records into their Python-facing form, and
// the argument helpers the catalog methods share.
#include "bindings/catalog/bindings.hpp"
#include "bindings/runtime/record_values.hpp"
#include "bindings/runtime/value_parsers.hpp"

namespace kestrune::py::catalog_py {

// Copies engine catalog records into plain structs whose ids, timestamps and enum values are text.
// Each function takes its record by const reference and returns a fresh value without creating a
// Python object. The entry points for custom objects and units run these after the engine step has
// succeeded, either directly inside create_py_object or as the converter handed to record_list and
// optional_record.
CustomObjectTypePy custom_object_type_to_py(const catalog::CustomObjectType& t) {
  CustomObjectTypePy p;
  p.id = t.id.to_string();
  p.handle = t.handle;
  p.display_name = t.display_name;
  p.description = t.description;
  for (const catalog::CustomFieldDefinition& f : t.fields) {
    // The braces fill members by position, so this order must match CustomFieldDefinitionPy. The
    // neighbouring flags required and list would swap without a type error.
    p.fields.push_back(CustomFieldDefinitionPy{f.key, std::string(catalog::custom_field_type_text(f.field_type)),
                                               f.required, f.list, f.description});
  }
  p.created_at = t.created_at.to_rfc3339();
  p.updated_at = t.updated_at.to_rfc3339();
  p.version = t.version;
  return p;
}

CustomObjectPy custom_object_to_py(const catalog::CustomObject& o) {
  CustomObjectPy p;
  p.id = o.id.to_string();
  p.type_id = o.type_id.to_string();
  p.type_handle = o.type_handle;
  p.handle = o.handle;
  p.owner_type = o.owner_type;
  p.owner_id = o.owner_id;
  // The values cross as one JSON text, the same form that values_arg parses when an object is
  // created or updated.
  p.values_json = serialize_json_text_value(o.values);
  p.created_at = o.created_at.to_rfc3339();
  p.updated_at = o.updated_at.to_rfc3339();
  p.version = o.version;
  return p;
}

ChannelPy channel_to_py(const catalog::Channel& c) {
  ChannelPy p;
  p.id = c.id.to_string();
  p.name = c.name;
  p.channel_type = std::string(catalog::channel_type_text(c.channel_type));
  p.integration = c.integration;
  p.status = std::string(catalog::channel_status_text(c.status));
  p.api_locked = c.api_locked;
  // A channel may have no default warehouse, so this id goes through optional_text, while the
  // channel's own id is converted directly.
  p.default_warehouse_id = optional_text(c.default_warehouse_id);
  p.tags = c.tags;
  p.metadata = serialize_json_text_value(c.metadata);
  p.created_at = c.created_at.to_rfc3339();
  p.updated_at = c.updated_at.to_rfc3339();
  return p;
}

ChannelProductMappingPy mapping_to_py(const catalog::ChannelProductMapping& m) {
  // Filled by position: each id is followed by the SKU on its side, the channel's pair first, then
  // the product's. Keep the pairs in step with the struct.
  return ChannelProductMappingPy{m.channel_id.to_string(),  m.channel_sku,
                                 m.product_id.to_string(),  m.internal_sku,
                                 m.created_at.to_rfc3339(), m.updated_at.to_rfc3339()};
}

UnitClassPy unit_class_to_py(const catalog::UnitClass& c) {
  return UnitClassPy{c.id.to_string(), c.name, c.description, optional_text(c.base_uom_id),
                     c.created_at.to_rfc3339(), c.updated_at.to_rfc3339()};
}

UnitOfMeasurePy unit_to_py(const catalog::UnitOfMeasure& u) {
  // The factor crosses as decimal text because a binary float can't hold a value such as 0.1
  // exactly.
  return UnitOfMeasurePy{u.id.to_string(),      u.unit_class_id.to_string(), u.name,
                         u.abbreviation,        u.factor.to_string(),        u.is_base,
                         u.created_at.to_rfc3339(), u.updated_at.to_rfc3339()};
}

UnitConversionRulePy rule_to_py(const catalog::UnitConversionRule& r) {
  // Only product_id may be missing here; both unit ids are present in every rule and are converted
  // directly.
  return UnitConversionRulePy{r.id.to_string(),
                              std::string(catalog::conversion_rule_type_text(r.rule_type)),
                              optional_text(r.product_id),
                              r.from_uom_id.to_string(),
                              r.to_uom_id.to_string(),
                              r.factor.to_string(),
                              r.created_at.to_rfc3339(),
                              r.updated_at.to_rfc3339()};
}


}  // namespace kestrune::py::catalog_py
