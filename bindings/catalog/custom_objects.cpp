// Python methods of CustomObjectsApi (types and records) and the constructor
// of CustomFieldDefinitionInput. Writes go through the engine's custom
// objects service, which publishes each change's event once it is stored.
#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "engine/domains/catalog/custom_objects/repository.hpp"
#include "engine/domains/catalog/custom_objects/service.hpp"

namespace kestrune::py::catalog_py {
namespace {

constexpr const char* kCreateTypeParams[] = {"handle", "display_name", "description", "fields"};
constexpr Signature kCreateTypeSignature{"CustomObjectsApi.create_type()", kCreateTypeParams, 2};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetTypeSignature{"CustomObjectsApi.get_type()", kIdParams, 1};
constexpr const char* kHandleParams[] = {"handle"};
constexpr Signature kGetTypeByHandleSignature{"CustomObjectsApi.get_type_by_handle()", kHandleParams, 1};
constexpr const char* kUpdateTypeParams[] = {"id", "display_name", "description", "fields"};
constexpr Signature kUpdateTypeSignature{"CustomObjectsApi.update_type()", kUpdateTypeParams, 1};
constexpr const char* kListTypesParams[] = {"search", "limit", "offset"};
constexpr Signature kListTypesSignature{"CustomObjectsApi.list_types()", kListTypesParams, 0};
constexpr Signature kDeleteTypeSignature{"CustomObjectsApi.delete_type()", kIdParams, 1};
constexpr const char* kCreateObjectParams[] = {"type_handle", "values_json", "handle", "owner_type", "owner_id"};
constexpr Signature kCreateObjectSignature{"CustomObjectsApi.create_object()", kCreateObjectParams, 2};
constexpr Signature kGetObjectSignature{"CustomObjectsApi.get_object()", kIdParams, 1};
constexpr const char* kGetObjectByHandleParams[] = {"type_handle", "object_handle"};
constexpr Signature kGetObjectByHandleSignature{"CustomObjectsApi.get_object_by_handle()",
                                                kGetObjectByHandleParams, 2};
constexpr const char* kUpdateObjectParams[] = {"id", "handle", "owner_type", "owner_id", "values_json"};
constexpr Signature kUpdateObjectSignature{"CustomObjectsApi.update_object()", kUpdateObjectParams, 1};
constexpr const char* kListObjectsParams[] = {"type_handle", "owner_type", "owner_id", "handle", "limit", "offset"};
constexpr Signature kListObjectsSignature{"CustomObjectsApi.list_objects()", kListObjectsParams, 0};
constexpr Signature kDeleteObjectSignature{"CustomObjectsApi.delete_object()", kIdParams, 1};
constexpr const char* kFieldInputParams[] = {"key", "field_type", "required", "list", "description"};
// required and list default to False, so an explicit None reaches their conversion.
constexpr Signature kFieldInputSignature{"CustomFieldDefinitionInput.__new__()", kFieldInputParams, 2, 0xc};

bool fields_arg(PyObject* slot, std::optional<std::vector<CustomFieldDefinitionInputPy>>& out) {
  out.reset();
  if (slot == nullptr) return true;
  out.emplace();
  return input_list_arg(slot, "fields", cls::CustomFieldDefinitionInput, "CustomFieldDefinitionInput", *out);
}

// The inputs as definitions, field types parsed leniently; ValueError for
// the first type that names none.
bool to_definitions(const std::vector<CustomFieldDefinitionInputPy>& in,
                    std::vector<catalog::CustomFieldDefinition>& out) {
  out.reserve(in.size());
  for (const CustomFieldDefinitionInputPy& f : in) {
    auto type = catalog::parse_custom_field_type_arg(f.field_type);
    if (!type.ok()) {
      raise_value_error(type.error());
      return false;
    }
    out.push_back(catalog::CustomFieldDefinition{f.key, type.value(), f.required, f.list, f.description});
  }
  return true;
}

bool values_arg(std::string_view text, json::Value& out) {
  auto parsed = json::parse(text);
  if (!parsed.ok()) {
    raise_value_error("Invalid values_json: " + parsed.error().message());
    return false;
  }
  out = std::move(parsed).value();
  return true;
}

PyObject* optional_type(std::optional<catalog::CustomObjectType> found) {
  if (!found) Py_RETURN_NONE;
  return create_py_object(cls::CustomObjectType, custom_object_type_to_py(*found));
}

PyObject* optional_object(std::optional<catalog::CustomObject> found) {
  if (!found) Py_RETURN_NONE;
  return create_py_object(cls::CustomObject, custom_object_to_py(*found));
}

// Takes the one `id` argument of get_type, delete_type, get_object and
// delete_object as text.
bool id_slot(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
             std::string& id_text) {
  PyObject* slots[1];
  if (!take_fastcall_args(sig, args, nargs, kwnames, slots)) return false;
  return text_arg(slots[0], "id", id_text);
}

}  // namespace

PyObject* custom_objects_create_type(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_fastcall_args(kCreateTypeSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  catalog::CreateCustomObjectType input;
  if (!text_arg(slots[0], "handle", input.handle)) return nullptr;
  if (!text_arg(slots[1], "display_name", input.display_name)) return nullptr;
  if (!optional_text_arg(slots[2], "description", input.description)) return nullptr;
  std::optional<std::vector<CustomFieldDefinitionInputPy>> fields;
  if (!fields_arg(slots[3], fields)) return nullptr;

  LockedCall call(receiver, "Failed to create custom object type: ");
  if (!call.ok()) return nullptr;
  if (fields && !to_definitions(*fields, input.fields)) return nullptr;
  auto repository = call.database().custom_objects();
  catalog::CustomObjectType created;
  if (!call.take(catalog::CustomObjectsService(*repository, call.state().events()).create_type(input), created))
    return nullptr;
  return create_py_object(cls::CustomObjectType, custom_object_type_to_py(created));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_get_type(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string id_text;
  if (!id_slot(kGetTypeSignature, args, nargs, kwnames, id_text)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to get custom object type: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!plain_uuid_arg(id_text, id)) return nullptr;
  std::optional<catalog::CustomObjectType> found;
  if (!call.take(call.database().custom_objects()->get_type(id), found)) return nullptr;
  return optional_type(std::move(found));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_get_type_by_handle(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kGetTypeByHandleSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string handle;
  if (!text_arg(slots[0], "handle", handle)) return nullptr;
  LockedCall call(receiver, "Failed to get custom object type: ");
  if (!call.ok()) return nullptr;
  std::optional<catalog::CustomObjectType> found;
  if (!call.take(call.database().custom_objects()->get_type_by_handle(handle), found)) return nullptr;
  return optional_type(std::move(found));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_update_type(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_fastcall_args(kUpdateTypeSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  catalog::UpdateCustomObjectType input;
  if (!optional_text_arg(slots[1], "display_name", input.display_name)) return nullptr;
  if (!optional_text_arg(slots[2], "description", input.description)) return nullptr;
  std::optional<std::vector<CustomFieldDefinitionInputPy>> fields;
  if (!fields_arg(slots[3], fields)) return nullptr;

  LockedCall call(receiver, "Failed to update custom object type: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!plain_uuid_arg(id_text, id)) return nullptr;
  if (fields) {
    input.fields.emplace();
    if (!to_definitions(*fields, *input.fields)) return nullptr;
  }
  auto repository = call.database().custom_objects();
  catalog::CustomObjectType updated;
  if (!call.take(catalog::CustomObjectsService(*repository, call.state().events()).update_type(id, input), updated))
    return nullptr;
  return create_py_object(cls::CustomObjectType, custom_object_type_to_py(updated));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_list_types(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[3];
  if (!take_fastcall_args(kListTypesSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  catalog::CustomObjectTypeFilter filter;
  if (!optional_text_arg(slots[0], "search", filter.search)) return nullptr;
  if (!optional_u32_arg(slots[1], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[2], "offset", filter.offset)) return nullptr;
  LockedCall call(receiver, "Failed to list custom object types: ");
  if (!call.ok()) return nullptr;
  std::vector<catalog::CustomObjectType> rows;
  if (!call.take(call.database().custom_objects()->list_types(filter), rows)) return nullptr;
  std::vector<CustomObjectTypePy> out;
  out.reserve(rows.size());
  for (const auto& t : rows) out.push_back(custom_object_type_to_py(t));
  return create_py_list(cls::CustomObjectType, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_delete_type(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string id_text;
  if (!id_slot(kDeleteTypeSignature, args, nargs, kwnames, id_text)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to delete custom object type: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!plain_uuid_arg(id_text, id)) return nullptr;
  auto repository = call.database().custom_objects();
  if (!call.check(catalog::CustomObjectsService(*repository, call.state().events()).delete_type(id))) return nullptr;
  Py_RETURN_NONE;
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_create_object(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[5];
  if (!take_fastcall_args(kCreateObjectSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  catalog::CreateCustomObject input;
  std::string values_text;
  if (!text_arg(slots[0], "type_handle", input.type_handle)) return nullptr;
  if (!text_arg(slots[1], "values_json", values_text)) return nullptr;
  if (!optional_text_arg(slots[2], "handle", input.handle)) return nullptr;
  if (!optional_text_arg(slots[3], "owner_type", input.owner_type)) return nullptr;
  if (!optional_text_arg(slots[4], "owner_id", input.owner_id)) return nullptr;
  LockedCall call(receiver, "Failed to create custom object: ");
  if (!call.ok()) return nullptr;
  if (!values_arg(values_text, input.values)) return nullptr;
  auto repository = call.database().custom_objects();
  catalog::CustomObject created;
  if (!call.take(catalog::CustomObjectsService(*repository, call.state().events()).create_object(input), created))
    return nullptr;
  return create_py_object(cls::CustomObject, custom_object_to_py(created));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_get_object(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string id_text;
  if (!id_slot(kGetObjectSignature, args, nargs, kwnames, id_text)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to get custom object: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!plain_uuid_arg(id_text, id)) return nullptr;
  std::optional<catalog::CustomObject> found;
  if (!call.take(call.database().custom_objects()->get_object(id), found)) return nullptr;
  return optional_object(std::move(found));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_get_object_by_handle(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                              PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[2];
  if (!take_fastcall_args(kGetObjectByHandleSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string type_handle, handle;
  if (!text_arg(slots[0], "type_handle", type_handle)) return nullptr;
  if (!text_arg(slots[1], "object_handle", handle)) return nullptr;
  LockedCall call(receiver, "Failed to get custom object: ");
  if (!call.ok()) return nullptr;
  std::optional<catalog::CustomObject> found;
  if (!call.take(call.database().custom_objects()->get_object_by_handle(type_handle, handle), found))
    return nullptr;
  return optional_object(std::move(found));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_update_object(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[5];
  if (!take_fastcall_args(kUpdateObjectSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  catalog::UpdateCustomObject input;
  std::optional<std::string> values_text;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  if (!optional_text_arg(slots[1], "handle", input.handle)) return nullptr;
  if (!optional_text_arg(slots[2], "owner_type", input.owner_type)) return nullptr;
  if (!optional_text_arg(slots[3], "owner_id", input.owner_id)) return nullptr;
  if (!optional_text_arg(slots[4], "values_json", values_text)) return nullptr;
  LockedCall call(receiver, "Failed to update custom object: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!plain_uuid_arg(id_text, id)) return nullptr;
  if (values_text) {
    input.values.emplace();
    if (!values_arg(*values_text, *input.values)) return nullptr;
  }
  auto repository = call.database().custom_objects();
  catalog::CustomObject updated;
  if (!call.take(catalog::CustomObjectsService(*repository, call.state().events()).update_object(id, input), updated))
    return nullptr;
  return create_py_object(cls::CustomObject, custom_object_to_py(updated));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_list_objects(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[6];
  if (!take_fastcall_args(kListObjectsSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  catalog::CustomObjectFilter filter;
  if (!optional_text_arg(slots[0], "type_handle", filter.type_handle)) return nullptr;
  if (!optional_text_arg(slots[1], "owner_type", filter.owner_type)) return nullptr;
  if (!optional_text_arg(slots[2], "owner_id", filter.owner_id)) return nullptr;
  if (!optional_text_arg(slots[3], "handle", filter.handle)) return nullptr;
  if (!optional_u32_arg(slots[4], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[5], "offset", filter.offset)) return nullptr;
  LockedCall call(receiver, "Failed to list custom objects: ");
  if (!call.ok()) return nullptr;
  std::vector<catalog::CustomObject> rows;
  if (!call.take(call.database().custom_objects()->list_objects(filter), rows)) return nullptr;
  std::vector<CustomObjectPy> out;
  out.reserve(rows.size());
  for (const auto& o : rows) out.push_back(custom_object_to_py(o));
  return create_py_list(cls::CustomObject, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* custom_objects_delete_object(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  std::string id_text;
  if (!id_slot(kDeleteObjectSignature, args, nargs, kwnames, id_text)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to delete custom object: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!plain_uuid_arg(id_text, id)) return nullptr;
  auto repository = call.database().custom_objects();
  if (!call.check(catalog::CustomObjectsService(*repository, call.state().events()).delete_object(id)))
    return nullptr;
  Py_RETURN_NONE;
  KPY_GUARD_END(nullptr)
}

PyObject* construct_custom_field_definition_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[5];
  if (!take_tuple_args(kFieldInputSignature, args, kwargs, slots)) return nullptr;
  CustomFieldDefinitionInputPy input;
  if (!text_arg(slots[0], "key", input.key)) return nullptr;
  if (!text_arg(slots[1], "field_type", input.field_type)) return nullptr;
  if (slots[2] != nullptr && !noted(to_bool(slots[2], input.required), "required")) return nullptr;
  if (slots[3] != nullptr && !noted(to_bool(slots[3], input.list), "list")) return nullptr;
  if (!optional_text_arg(slots[4], "description", input.description)) return nullptr;
  return create_py_object(cls::CustomFieldDefinitionInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py::catalog_py
