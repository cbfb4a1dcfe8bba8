// Python methods of CustomObjectsApi (types and records) and the constructor
// of CustomFieldDefinitionInput. Writes go through the engine's custom
// objects service, which publishes each change's event once it is stored.
#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/input_list.hpp"
#include "engine/domains/catalog/custom_objects/repository.hpp"
#include "engine/domains/catalog/custom_objects/service.hpp"

namespace kestrune::py::catalog_py {
namespace {

// Connects Python calls to the engine's custom object storage. Each entry point hands run_method
// or run_id_method a Method constant and callables for the engine work and the result; run_method
// also gets one that reads the arguments. These steps share the entry point's local variables by
// reference, so the arguments must be read before the engine step uses them, and the result is
// built from what that step stored. Reads call the repository directly, while writes wrap it in a
// service. Field types and JSON values stay text until the engine step, where a bad one stops the
// call before the repository is asked for anything.
constexpr Method kCreateType{"CustomObjectsApi.create_type()", kCustomObjectsCreateTypeParams,
                             "Failed to create custom object type: "};
// A Method ties together the qualified name, the parameter list and the text put before an engine
// failure. Arguments are later looked up by parameter name, as in kCreateType["handle"], so
// renaming a parameter in its list means changing the lookups too.
constexpr Method kGetType{"CustomObjectsApi.get_type()", kCustomObjectsGetTypeParams,
                          "Failed to get custom object type: "};
constexpr Method kGetTypeByHandle{"CustomObjectsApi.get_type_by_handle()", kCustomObjectsGetTypeByHandleParams,
                                  "Failed to get custom object type: "};
constexpr Method kUpdateType{"CustomObjectsApi.update_type()", kCustomObjectsUpdateTypeParams,
                             "Failed to update custom object type: "};
constexpr Method kListTypes{"CustomObjectsApi.list_types()", kCustomObjectsListTypesParams,
                            "Failed to list custom object types: "};
constexpr Method kDeleteType{"CustomObjectsApi.delete_type()", kCustomObjectsDeleteTypeParams,
                             "Failed to delete custom object type: "};
constexpr Method kCreateObject{"CustomObjectsApi.create_object()", kCustomObjectsCreateObjectParams,
                               "Failed to create custom object: "};
constexpr Method kGetObject{"CustomObjectsApi.get_object()", kCustomObjectsGetObjectParams,
                            "Failed to get custom object: "};
constexpr Method kGetObjectByHandle{
    "CustomObjectsApi.get_object_by_handle()", kCustomObjectsGetObjectByHandleParams,
    "Failed to get custom object: "};
constexpr Method kUpdateObject{"CustomObjectsApi.update_object()", kCustomObjectsUpdateObjectParams,
                               "Failed to update custom object: "};
constexpr Method kListObjects{"CustomObjectsApi.list_objects()", kCustomObjectsListObjectsParams,
                              "Failed to list custom objects: "};
constexpr Method kDeleteObject{"CustomObjectsApi.delete_object()", kCustomObjectsDeleteObjectParams,
                               "Failed to delete custom object: "};
// required and list default to False, so an explicit None reaches their conversion.
constexpr Signature kFieldInputSignature{"CustomFieldDefinitionInput.__new__()",
                                         kConstructCustomFieldDefinitionInputParams};

// Reads the optional list of field inputs and keeps "not given" apart from "given but empty". A
// null slot leaves out without a value, while an empty list gives an engaged, empty vector. The
// update method depends on this difference.
bool fields_arg(PyObject* slot, std::optional<std::vector<CustomFieldDefinitionInputPy>>& out) {
  out.reset();
  if (slot == nullptr) return true;
  // The vector has to exist before input_list_arg can fill it in place. When that fails, out stays
  // engaged and may be incomplete, so a caller must stop on false and not read it.
  out.emplace();
  return input_list_arg(slot, "fields", cls::CustomFieldDefinitionInput, *out);
}

// The inputs as definitions, field types parsed leniently; ValueError for
// the first type that names none.
bool to_definitions(const std::vector<CustomFieldDefinitionInputPy>& in,
                    std::vector<catalog::CustomFieldDefinition>& out) {
  out.reserve(in.size());
  for (const CustomFieldDefinitionInputPy& f : in) {
    auto type = catalog::parse_custom_field_type_arg(f.field_type);
    // Definitions converted before the bad one stay in out. With three inputs and an unknown type
    // in the second, out holds one entry, so the caller has to give up the whole request.
    if (!type.ok()) return fail_value(type.error());
    out.push_back(catalog::CustomFieldDefinition{f.key, type.value(), f.required, f.list, f.description});
  }
  return true;
}

// Parses the JSON text of an object's values. out is assigned only after a successful parse; on
// failure it keeps its former value and the parser's message follows the "Invalid values_json: "
// prefix.
bool values_arg(std::string_view text, json::Value& out) {
  auto parsed = json::parse(text);
  if (!parsed.ok()) return fail_value("Invalid values_json: " + parsed.error().message());
  // The parse result is a local about to go away, so its value is moved out instead of copying a
  // possibly large JSON tree.
  out = std::move(parsed).value();
  return true;
}

// Writes go through the service, which publishes the change's event.
catalog::CustomObjectsService service(Call& c, catalog::CustomObjectRepository& repository) {
  // The repository is passed by reference, so it must outlive the returned service. Callers keep
  // it in a local variable and use the service within a single statement.
  return catalog::CustomObjectsService(repository, c.events());
}

}  // namespace

// Copies the engine's accepted type names into owned strings, in the engine's order, so the result
// doesn't depend on the storage behind the views.
std::vector<std::string> custom_field_type_texts() {
  std::vector<std::string> out;
  for (std::string_view text : catalog::custom_field_type_arg_texts()) out.emplace_back(text);
  return out;
}

// Creates a type in two stages: the argument step collects the Python field inputs, and the engine
// step turns them into definitions and stores the type.
KPY_API_METHOD(custom_objects_create_type) {
  catalog::CreateCustomObjectType input;
  std::optional<std::vector<CustomFieldDefinitionInputPy>> fields;
  catalog::CustomObjectType created;
  return run_method<kCreateType>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that can't be converted, so a later bad
        // argument isn't reported until the earlier one is right.
        return text_arg(s, kCreateType["handle"], input.handle) &&
               text_arg(s, kCreateType["display_name"], input.display_name) &&
               optional_text_arg(s, kCreateType["description"], input.description) &&
               fields_arg(s[kCreateType["fields"]], fields);
      },
      [&](Call& c) {
        // Without fields, input.fields keeps its default. With fields, one unknown type name ends
        // the call here, before the repository is opened, so nothing is stored.
        if (fields && !to_definitions(*fields, input.fields)) return false;
        auto repository = c.database().custom_objects();
        // take puts a successful result into created, which the result step reads; on failure that
        // step must not run, as created would still be blank.
        return c.take(service(c, *repository).create_type(input), created);
      },
      [&] { return create_py_object(cls::CustomObjectType, custom_object_type_to_py(created)); });
}

// Needs no argument step of its own: run_id_method reads the single id, parses it with
// plain_uuid_text and passes the Uuid on.
KPY_API_METHOD(custom_objects_get_type) {
  std::optional<catalog::CustomObjectType> found;
  return run_id_method(
      kGetType, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().custom_objects()->get_type(id), found); },
      [&] { return optional_record(cls::CustomObjectType, found, custom_object_type_to_py); });
}

// Looks a type up by its handle. The handle is plain text with no id format to check, so this uses
// run_method rather than run_id_method.
KPY_API_METHOD(custom_objects_get_type_by_handle) {
  std::string handle;
  std::optional<catalog::CustomObjectType> found;
  return run_method<kGetTypeByHandle>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGetTypeByHandle["handle"], handle); },
      [&](Call& c) { return c.take(c.database().custom_objects()->get_type_by_handle(handle), found); },
      [&] { return optional_record(cls::CustomObjectType, found, custom_object_type_to_py); });
}

// Changes a type. The id comes with other arguments, so run_id_method doesn't fit and the engine
// step parses the id itself.
KPY_API_METHOD(custom_objects_update_type) {
  std::string_view id_text;
  catalog::UpdateCustomObjectType input;
  std::optional<std::vector<CustomFieldDefinitionInputPy>> fields;
  catalog::CustomObjectType updated;
  return run_method<kUpdateType>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdateType["id"], id_text) &&
               optional_text_arg(s, kUpdateType["display_name"], input.display_name) &&
               optional_text_arg(s, kUpdateType["description"], input.description) &&
               fields_arg(s[kUpdateType["fields"]], fields);
      },
      [&](Call& c) {
        Uuid id;
        // The id is checked before the fields: if both the id and a field type are bad, the caller
        // hears about the id.
        if (!plain_uuid_text(id_text, id)) return false;
        // In an update, input.fields is itself optional. No list leaves it unset; an empty list
        // makes it an engaged, empty vector, so the service can tell "no new list" from "a list of
        // none". Dropping the emplace would leave to_definitions writing through an empty
        // optional.
        if (fields) {
          input.fields.emplace();
          if (!to_definitions(*fields, *input.fields)) return false;
        }
        auto repository = c.database().custom_objects();
        return c.take(service(c, *repository).update_type(id, input), updated);
      },
      [&] { return create_py_object(cls::CustomObjectType, custom_object_type_to_py(updated)); });
}

// Lists types by search text, limit and offset. The arguments are written straight into the
// filter, so the engine step has nothing left to parse, and each row is converted only once the
// whole list has been read.
KPY_API_METHOD(custom_objects_list_types) {
  catalog::CustomObjectTypeFilter filter;
  std::vector<catalog::CustomObjectType> rows;
  return run_method<kListTypes>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListTypes["search"], filter.search) &&
               optional_u32_arg(s, kListTypes["limit"], filter.limit) &&
               optional_u32_arg(s, kListTypes["offset"], filter.offset);
      },
      [&](Call& c) { return c.take(c.database().custom_objects()->list_types(filter), rows); },
      [&] { return record_list(cls::CustomObjectType, rows, custom_object_type_to_py); });
}

// A delete returns no record, so the engine step uses check, which has no output variable, where
// the other writes use take. Python gets None.
KPY_API_METHOD(custom_objects_delete_type) {
  return run_id_method(
      kDeleteType, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        auto repository = c.database().custom_objects();
        return c.check(service(c, *repository).delete_type(id));
      },
      py_none);
}

// Creates an object of the type named by type_handle. The values arrive as JSON text and are
// parsed in the engine step.
KPY_API_METHOD(custom_objects_create_object) {
  catalog::CreateCustomObject input;
  // A view, not a copy: it points into the Python string, which the caller keeps alive for the
  // length of the call. It must not be stored beyond that.
  std::string_view values_text;
  catalog::CustomObject created;
  return run_method<kCreateObject>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateObject["type_handle"], input.type_handle) &&
               text_view_arg(s, kCreateObject["values_json"], values_text) &&
               optional_text_arg(s, kCreateObject["handle"], input.handle) &&
               optional_text_arg(s, kCreateObject["owner_type"], input.owner_type) &&
               optional_text_arg(s, kCreateObject["owner_id"], input.owner_id);
      },
      [&](Call& c) {
        // Parsing comes before the repository is opened, so malformed JSON can't leave a half-made
        // object behind.
        if (!values_arg(values_text, input.values)) return false;
        auto repository = c.database().custom_objects();
        return c.take(service(c, *repository).create_object(input), created);
      },
      [&] { return create_py_object(cls::CustomObject, custom_object_to_py(created)); });
}

KPY_API_METHOD(custom_objects_get_object) {
  std::optional<catalog::CustomObject> found;
  return run_id_method(
      kGetObject, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().custom_objects()->get_object(id), found); },
      [&] { return optional_record(cls::CustomObject, found, custom_object_to_py); });
}

// Finds an object by its type's handle and its own handle together. Both are plain strings, so
// swapping them in the repository call would compile and look up the wrong pair.
KPY_API_METHOD(custom_objects_get_object_by_handle) {
  std::string type_handle, handle;
  std::optional<catalog::CustomObject> found;
  return run_method<kGetObjectByHandle>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kGetObjectByHandle["type_handle"], type_handle) &&
               text_arg(s, kGetObjectByHandle["object_handle"], handle);
      },
      [&](Call& c) {
        return c.take(c.database().custom_objects()->get_object_by_handle(type_handle, handle), found);
      },
      [&] { return optional_record(cls::CustomObject, found, custom_object_to_py); });
}

// Changes an object by id. Text arguments go directly into the update request; the id and the JSON
// values need parsing and wait for the engine step.
KPY_API_METHOD(custom_objects_update_object) {
  std::string_view id_text;
  catalog::UpdateCustomObject input;
  std::optional<std::string> values_text;
  catalog::CustomObject updated;
  return run_method<kUpdateObject>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdateObject["id"], id_text) &&
               optional_text_arg(s, kUpdateObject["handle"], input.handle) &&
               optional_text_arg(s, kUpdateObject["owner_type"], input.owner_type) &&
               optional_text_arg(s, kUpdateObject["owner_id"], input.owner_id) &&
               optional_text_arg(s, kUpdateObject["values_json"], values_text);
      },
      [&](Call& c) {
        Uuid id;
        if (!plain_uuid_text(id_text, id)) return false;
        // Values that weren't passed leave input.values unset. The text "{}" gives an engaged
        // value holding an empty JSON object, which is a different request. The emplace must come
        // first, because values_arg assigns through the reference it gets.
        if (values_text) {
          input.values.emplace();
          if (!values_arg(*values_text, *input.values)) return false;
        }
        auto repository = c.database().custom_objects();
        return c.take(service(c, *repository).update_object(id, input), updated);
      },
      [&] { return create_py_object(cls::CustomObject, custom_object_to_py(updated)); });
}

// Lists objects narrowed by type handle, owner and object handle. All of the filter's arguments
// are optional, and the filter is passed to the repository as filled, with no further checks here.
KPY_API_METHOD(custom_objects_list_objects) {
  catalog::CustomObjectFilter filter;
  std::vector<catalog::CustomObject> rows;
  return run_method<kListObjects>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListObjects["type_handle"], filter.type_handle) &&
               optional_text_arg(s, kListObjects["owner_type"], filter.owner_type) &&
               optional_text_arg(s, kListObjects["owner_id"], filter.owner_id) &&
               optional_text_arg(s, kListObjects["handle"], filter.handle) &&
               optional_u32_arg(s, kListObjects["limit"], filter.limit) &&
               optional_u32_arg(s, kListObjects["offset"], filter.offset);
      },
      [&](Call& c) { return c.take(c.database().custom_objects()->list_objects(filter), rows); },
      [&] { return record_list(cls::CustomObject, rows, custom_object_to_py); });
}

// Follows the same path as deleting a type: parse the id, delete through the service so that the
// event goes out, return None.
KPY_API_METHOD(custom_objects_delete_object) {
  return run_id_method(
      kDeleteObject, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        auto repository = c.database().custom_objects();
        return c.check(service(c, *repository).delete_object(id));
      },
      py_none);
}

// Builds a field input without touching the engine. It receives the classic tuple and dictionary
// of arguments, so it unpacks them with take_tuple_args instead of going through run_method.
PyObject* construct_custom_field_definition_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kFieldInputSignature.params.size()];
  // The slots array starts uninitialised, so no slot may be read until this call has succeeded.
  if (!take_tuple_args(kFieldInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kFieldInputSignature>(slots);
  CustomFieldDefinitionInputPy input;
  if (!text_arg(s, kFieldInputSignature["key"], input.key)) return nullptr;
  // The type name is kept as plain text and isn't checked here. An unknown name shows up only when
  // create_type or update_type runs to_definitions.
  if (!text_arg(s, kFieldInputSignature["field_type"], input.field_type)) return nullptr;
  if (!bool_arg(s, kFieldInputSignature["required"], input.required)) return nullptr;
  if (!bool_arg(s, kFieldInputSignature["list"], input.list)) return nullptr;
  if (!optional_text_arg(s, kFieldInputSignature["description"], input.description)) return nullptr;
  return create_py_object(cls::CustomFieldDefinitionInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py::catalog_py
