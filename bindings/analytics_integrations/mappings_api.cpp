// Python methods of IntegrationMappings (value translations) and
// IntegrationFieldMappings (field paths, stored and never applied), with
// their input classes. Bulk writes copy every input before anything is
// written and then write all of them or none.
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bindings/analytics_integrations/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/integrations/repository.hpp"

namespace kestrune::py {
namespace {

using namespace integrations;

// The two families are gated separately: the value mapping methods require this capability and the
// field mapping methods the next one. When adding a method, pick the constant that matches the
// repository it calls.
constexpr auto kMappingCapability = database::BackendCapability::IntegrationMappings;
constexpr auto kFieldCapability = database::BackendCapability::IntegrationFieldMappings;

// Also serves as a template argument of mapping_texts, which takes its table by reference. That
// needs an object with static storage, so this cannot become a local of the constructor.
constexpr Signature kMappingInputSignature{"CreateIntegrationMappingInput.__new__()",
                                           kConstructCreateIntegrationMappingInputParams};
constexpr Method kCreate{"IntegrationMappings.create()", kMappingsCreateParams,
                         "Failed to create integration mapping: "};
constexpr Method kGet{"IntegrationMappings.get()", kMappingsGetParams, "Failed to get integration mapping: "};
constexpr Method kUpdate{"IntegrationMappings.update()", kMappingsUpdateParams,
                         "Failed to update integration mapping: "};
constexpr Method kList{"IntegrationMappings.list()", kMappingsListParams,
                       "Failed to list integration mappings: "};
constexpr Method kDelete{"IntegrationMappings.delete()", kMappingsDeleteParams,
                         "Failed to delete integration mapping: "};
constexpr Method kBulkUpsert{"IntegrationMappings.bulk_upsert()", kMappingsBulkUpsertParams,
                             "Failed to bulk upsert integration mappings: "};
constexpr Method kResolve{"IntegrationMappings.resolve()", kMappingsResolveParams,
                          "Failed to resolve integration mapping: "};

// Shares field_mapping_texts with kFieldCreate, so both tables must keep the same names for the
// four required texts.
constexpr Signature kFieldInputSignature{"NewIntegrationFieldMapping.__new__()",
                                         kConstructNewIntegrationFieldMappingParams};
constexpr Method kFieldCreate{"IntegrationFieldMappings.create()", kFieldMappingsCreateParams,
                              "Failed to create integration field mapping: "};
constexpr Method kFieldGet{"IntegrationFieldMappings.get()", kFieldMappingsGetParams,
                           "Failed to get integration field mapping: "};
constexpr Method kFieldUpdate{"IntegrationFieldMappings.update()", kFieldMappingsUpdateParams,
                              "Failed to update integration field mapping: "};
constexpr Method kFieldList{"IntegrationFieldMappings.list()", kFieldMappingsListParams,
                            "Failed to list integration field mappings: "};
constexpr Method kFieldDelete{"IntegrationFieldMappings.delete()", kFieldMappingsDeleteParams,
                              "Failed to delete integration field mapping: "};
constexpr Method kBulkCreate{"IntegrationFieldMappings.bulk_create()", kFieldMappingsBulkCreateParams,
                             "Failed to bulk create integration field mappings: "};
constexpr Method kBulkDelete{"IntegrationFieldMappings.bulk_delete()", kFieldMappingsBulkDeleteParams,
                             "Failed to bulk delete integration field mappings: "};
constexpr Method kGroups{"IntegrationFieldMappings.distinct_groups()", kFieldMappingsDistinctGroupsParams,
                         "Failed to list mapping groups: "};

// Used by the field mapping methods that take ids, including bulk_delete for each of its texts.
// The value mapping methods parse theirs with plain_uuid_text instead.
bool field_mapping_id(std::string_view text, Uuid& out) {
  return parse_uuid_arg_detailed(text, "integration_field_mapping", out);
}

// Absent text means FieldTransform::None, which suits creation, where a missing transform is a
// complete answer. It does not suit an update, where missing means "leave as it is", so
// field_mappings_update calls this only when text was given. An unknown text fails and leaves out
// unchanged.
bool transform_of(const std::optional<std::string>& text, FieldTransform& out) {
  if (!text) {
    out = FieldTransform::None;
    return true;
  }
  auto parsed = parse_field_transform(*text);
  if (!parsed) return fail_value("Invalid field transform: " + *text);
  out = *parsed;
  return true;
}

// The texts a value mapping is made of, by their parameters' names.
template <const auto& M, typename S>
bool mapping_texts(S s, CreateIntegrationMappingInput& input) {
  // M may be the constructor's Signature or the create Method, since both offer lookup by
  // parameter name. All five texts are required, and reading stops at the first one that fails,
  // leaving input partly filled; callers must drop it then.
  return text_arg(s, M["integration"], input.integration) && text_arg(s, M["mapping_group"], input.mapping_group) &&
         text_arg(s, M["field_name"], input.field_name) && text_arg(s, M["external_value"], input.external_value) &&
         text_arg(s, M["internal_value"], input.internal_value);
}

// The texts every field mapping names, by their parameters' names.
template <const auto& M, typename S>
bool field_mapping_texts(S s, NewIntegrationFieldMappingPy& input) {
  // Reads only the required part. The optional template, transform and fallback are read by the
  // callers, which both do so after this succeeds.
  return text_arg(s, M["integration_account"], input.integration_account) &&
         text_arg(s, M["mapping_group"], input.mapping_group) && text_arg(s, M["source_field"], input.source_field) &&
         text_arg(s, M["destination_field"], input.destination_field);
}

}  // namespace

std::vector<std::string> field_transform_texts() { return enum_texts<FieldTransform, field_transform_text>(); }

// ---- Value mappings ----

PyObject* construct_create_integration_mapping_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kMappingInputSignature.params.size()];
  // Must come before slots_of, since the slots array has no initial values.
  if (!take_tuple_args(kMappingInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kMappingInputSignature>(slots);
  CreateIntegrationMappingInput input;
  // On failure the partly filled input is discarded with the stack frame and no Python object is
  // made.
  if (!mapping_texts<kMappingInputSignature>(s, input)) return nullptr;
  return create_py_object(cls::CreateIntegrationMappingInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

// Takes the same five texts as the input class, through the same reader, so a single create and a
// bulk item accept the same parameter names. None of them needs converting, which is why the
// second stage holds only the capability test and the write.
KPY_API_METHOD(mappings_create) {
  CreateIntegrationMappingInput input;
  IntegrationMapping created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) { return mapping_texts<kCreate>(s, input); },
      [&](Call& c) {
        return c.require(kMappingCapability) &&
               c.take(c.database().integration_mappings()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::IntegrationMapping, std::move(created)); });
}

// run_id_method does the id work with the parser it is given, so the body receives a finished
// Uuid. An empty found is passed on to optional_record and is not treated as a failure here.
KPY_API_METHOD(mappings_get) {
  std::optional<IntegrationMapping> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kMappingCapability) && c.take(c.database().integration_mappings()->get(id), found);
      },
      [&] { return optional_record(cls::IntegrationMapping, found); });
}

// Only the internal value and the active flag can change. The texts that resolve() looks a mapping
// up by are not parameters, so giving a mapping another key means creating a new one. If both
// values are omitted, the repository is still called with two empty optionals.
KPY_API_METHOD(mappings_update) {
  std::string_view id_text;
  std::optional<std::string> internal_value;
  std::optional<bool> is_active;
  IntegrationMapping updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) &&
               optional_text_arg(s, kUpdate["internal_value"], internal_value) &&
               optional_bool_arg(s, kUpdate["is_active"], is_active);
      },
      [&](Call& c) {
        Uuid id;
        // The id is parsed before the capability test, so a malformed id is reported even when the
        // backend lacks value mappings.
        return plain_uuid_text(id_text, id) && c.require(kMappingCapability) &&
               c.take(c.database().integration_mappings()->update(id, internal_value, is_active), updated);
      },
      [&] { return create_py_object(cls::IntegrationMapping, std::move(updated)); });
}

KPY_API_METHOD(mappings_list) {
  // Filled directly by the reading stage: no field needs parsing into an enumeration, so the
  // second stage can pass the filter on as it stands.
  IntegrationMappingFilter filter;
  std::vector<IntegrationMapping> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["integration"], filter.integration) &&
               optional_text_arg(s, kList["mapping_group"], filter.mapping_group) &&
               optional_text_arg(s, kList["field_name"], filter.field_name) &&
               optional_bool_arg(s, kList["is_active"], filter.is_active) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        return c.require(kMappingCapability) && c.take(c.database().integration_mappings()->list(filter), rows);
      },
      [&] { return create_py_list(cls::IntegrationMapping, std::move(rows)); });
}

// A delete has no row to hand back, so c.check takes only the outcome, and success returns None.
KPY_API_METHOD(mappings_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kMappingCapability) && c.check(c.database().integration_mappings()->delete_mapping(id));
      },
      [&] { return py_none(); });
}

// The items are already the type the repository takes, so they are passed on without conversion,
// unlike those of field_mappings_bulk_create. The count goes back as text: 3 written rows give the
// Python string "3", whereas the bulk methods for field mappings return an int. Changing it would
// alter what Python callers receive.
KPY_API_METHOD(mappings_bulk_upsert) {
  std::vector<CreateIntegrationMappingInput> items;
  std::uint64_t written = 0;
  return run_method<kBulkUpsert>(
      KPY_ROAD_ARGS,
      [&](auto s) { return input_list_arg(s, kBulkUpsert["items"], cls::CreateIntegrationMappingInput, items); },
      [&](Call& c) {
        return c.require(kMappingCapability) &&
               c.take(c.database().integration_mappings()->bulk_upsert(items), written);
      },
      [&] { return text_to_py(std::to_string(written)); });
}

KPY_API_METHOD(mappings_resolve) {
  // The hot path: the four texts are read in place, never copied.
  std::string_view integration, group, field, external;
  std::optional<std::string> internal;
  return run_method<kResolve>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kResolve["integration"], integration) &&
               text_view_arg(s, kResolve["mapping_group"], group) && text_view_arg(s, kResolve["field_name"], field) &&
               text_view_arg(s, kResolve["external_value"], external);
      },
      [&](Call& c) {
        return c.require(kMappingCapability) &&
               c.take(c.database().integration_mappings()->resolve(integration, group, field, external), internal);
      },
      [&]() -> PyObject* {
        // The test is on the optional, not on its text: a mapping whose internal value is an empty
        // string returns that empty string, and only a missing result returns None. No match is
        // thus an ordinary answer and raises nothing here.
        if (!internal) Py_RETURN_NONE;
        return text_to_py(*internal);
      });
}

// ---- Field mappings ----

PyObject* construct_new_integration_field_mapping(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kFieldInputSignature.params.size()];
  // Fills the uninitialised slots, so the reads below depend on its success.
  if (!take_tuple_args(kFieldInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kFieldInputSignature>(slots);
  NewIntegrationFieldMappingPy input;
  // The transform is read as text only, without checking that it names a known one. An unknown
  // name is reported when the object reaches bulk_create, not when it is constructed.
  if (!field_mapping_texts<kFieldInputSignature>(s, input) ||
      !optional_text_arg(s, kFieldInputSignature["template"], input.template_text) ||
      !optional_text_arg(s, kFieldInputSignature["transform"], input.transform) ||
      !optional_text_arg(s, kFieldInputSignature["fallback"], input.fallback)) {
    return nullptr;
  }
  return create_py_object(cls::NewIntegrationFieldMapping, std::move(input));
  KPY_GUARD_END(nullptr)
}

KPY_API_METHOD(field_mappings_create) {
  // The Python-side struct is used for reading because it holds the transform as optional text;
  // the engine's struct needs the parsed enumeration and is built in the second stage.
  NewIntegrationFieldMappingPy args_in;
  IntegrationFieldMapping created;
  return run_method<kFieldCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return field_mapping_texts<kFieldCreate>(s, args_in) &&
               optional_text_arg(s, kFieldCreate["template"], args_in.template_text) &&
               optional_text_arg(s, kFieldCreate["transform"], args_in.transform) &&
               optional_text_arg(s, kFieldCreate["fallback"], args_in.fallback);
      },
      [&](Call& c) {
        // The values are matched to the struct's fields by position. The first four are all texts,
        // so swapping two of them would still compile and would store paths under the wrong field.
        // FieldTransform::None only fills the transform's place until the next statement sets it.
        CreateIntegrationFieldMapping input{std::move(args_in.integration_account), std::move(args_in.mapping_group),
                                            std::move(args_in.source_field), std::move(args_in.destination_field),
                                            std::move(args_in.template_text), FieldTransform::None,
                                            std::move(args_in.fallback)};
        // args_in.transform was left out of the moves above because it is still read here. The
        // transform is checked before the capability, and input is moved only when both have
        // passed.
        return transform_of(args_in.transform, input.transform) && c.require(kFieldCapability) &&
               c.take(c.database().integration_field_mappings()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::IntegrationFieldMapping, std::move(created)); });
}

KPY_API_METHOD(field_mappings_get) {
  std::optional<IntegrationFieldMapping> found;
  return run_id_method(
      kFieldGet, KPY_ROAD_ARGS, field_mapping_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kFieldCapability) && c.take(c.database().integration_field_mappings()->get(id), found);
      },
      [&] { return optional_record(cls::IntegrationFieldMapping, found); });
}

// Omitted values stay unset in changes. The account, the group and the source field are not
// parameters, so a field mapping keeps them for as long as it is changed through this method.
KPY_API_METHOD(field_mappings_update) {
  std::string_view id_text;
  std::optional<std::string> transform;
  UpdateIntegrationFieldMapping changes;
  IntegrationFieldMapping updated;
  return run_method<kFieldUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kFieldUpdate["id"], id_text) &&
               optional_text_arg(s, kFieldUpdate["destination_field"], changes.destination_field) &&
               optional_text_arg(s, kFieldUpdate["template"], changes.template_text) &&
               optional_text_arg(s, kFieldUpdate["transform"], transform) &&
               optional_text_arg(s, kFieldUpdate["fallback"], changes.fallback) &&
               optional_bool_arg(s, kFieldUpdate["is_active"], changes.is_active);
      },
      [&](Call& c) {
        Uuid id;
        // The id comes first, so with a bad id and a bad transform the id is reported.
        if (!field_mapping_id(id_text, id)) return false;
        // This test keeps "omitted" apart from "no transform". Without it, transform_of would turn
        // an omitted text into FieldTransform::None, and a call that changes only the fallback
        // would also reset the stored transform.
        if (transform) {
          FieldTransform t{};
          if (!transform_of(transform, t)) return false;
          changes.transform = t;
        }
        return c.require(kFieldCapability) &&
               c.take(c.database().integration_field_mappings()->update(id, changes), updated);
      },
      [&] { return create_py_object(cls::IntegrationFieldMapping, std::move(updated)); });
}

KPY_API_METHOD(field_mappings_list) {
  // Rows can be narrowed by source field but not by destination field. All the values are read
  // straight into the filter, so nothing is left to parse before the query.
  IntegrationFieldMappingFilter filter;
  std::vector<IntegrationFieldMapping> rows;
  return run_method<kFieldList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kFieldList["integration_account"], filter.integration_account) &&
               optional_text_arg(s, kFieldList["mapping_group"], filter.mapping_group) &&
               optional_text_arg(s, kFieldList["source_field"], filter.source_field) &&
               optional_bool_arg(s, kFieldList["is_active"], filter.is_active) &&
               optional_u32_arg(s, kFieldList["limit"], filter.limit) &&
               optional_u32_arg(s, kFieldList["offset"], filter.offset);
      },
      [&](Call& c) {
        return c.require(kFieldCapability) && c.take(c.database().integration_field_mappings()->list(filter), rows);
      },
      [&] { return create_py_list(cls::IntegrationFieldMapping, std::move(rows)); });
}

// Differs from mappings_delete in its id parser and its capability; the two must not be mixed, as
// each belongs to its own repository.
KPY_API_METHOD(field_mappings_delete) {
  return run_id_method(
      kFieldDelete, KPY_ROAD_ARGS, field_mapping_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kFieldCapability) && c.check(c.database().integration_field_mappings()->delete_mapping(id));
      },
      [&] { return py_none(); });
}

// Takes a list of NewIntegrationFieldMapping objects, converts them to the engine's type and
// returns the number written as a Python int.
KPY_API_METHOD(field_mappings_bulk_create) {
  std::vector<NewIntegrationFieldMappingPy> items;
  std::uint64_t written = 0;
  return run_method<kBulkCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) { return input_list_arg(s, kBulkCreate["items"], cls::NewIntegrationFieldMapping, items); },
      [&](Call& c) {
        std::vector<CreateIntegrationFieldMapping> converted;
        converted.reserve(items.size());
        // The whole list is converted before the repository is called. If the third of five items
        // has an unknown transform, the loop returns there and none of the five is written. The
        // moves empty only this call's copies, which are not used again.
        for (NewIntegrationFieldMappingPy& item : items) {
          // Same positional order as in field_mappings_create; a change to the struct's fields has
          // to be followed in both places.
          CreateIntegrationFieldMapping m{std::move(item.integration_account), std::move(item.mapping_group),
                                          std::move(item.source_field), std::move(item.destination_field),
                                          std::move(item.template_text), FieldTransform::None,
                                          std::move(item.fallback)};
          // item.transform is still intact here because the line above does not move it. An
          // omitted transform gives FieldTransform::None, as in a single create.
          if (!transform_of(item.transform, m.transform)) return false;
          converted.push_back(std::move(m));
        }
        return c.require(kFieldCapability) &&
               c.take(c.database().integration_field_mappings()->bulk_create(converted), written);
      },
      [&] { return PyLong_FromUnsignedLongLong(written); });
}

// The ids arrive as a list of texts. to_text_list sees only the slot's value, so the parameter's
// name is given to noted separately.
KPY_API_METHOD(field_mappings_bulk_delete) {
  std::vector<std::string> texts;
  std::uint64_t deleted = 0;
  return run_method<kBulkDelete>(
      KPY_ROAD_ARGS,
      [&](auto s) { return noted(to_text_list(s[kBulkDelete["ids"]], texts), s.name(kBulkDelete["ids"])); },
      [&](Call& c) {
        // Sized up front so that ids[i] can be written in place and lines up with texts[i].
        // Repeated ids are passed on as given, and an empty list still reaches the repository with
        // an empty vector.
        std::vector<Uuid> ids(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
          // One malformed id ends the call before anything is deleted, even when the ids ahead of
          // it were well formed.
          if (!field_mapping_id(texts[i], ids[i])) return false;
        }
        return c.require(kFieldCapability) &&
               c.take(c.database().integration_field_mappings()->bulk_delete(ids), deleted);
      },
      [&] { return PyLong_FromUnsignedLongLong(deleted); });
}

// The account is required, so groups cannot be listed across accounts in one call. The names go to
// Python in the order the repository returns them; no sorting or removal of duplicates happens
// here.
KPY_API_METHOD(field_mappings_distinct_groups) {
  std::string account;
  std::vector<std::string> groups;
  return run_method<kGroups>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGroups["integration_account"], account); },
      [&](Call& c) {
        return c.require(kFieldCapability) &&
               c.take(c.database().integration_field_mappings()->distinct_groups(account), groups);
      },
      [&] { return field_to_py(groups); });
}

}  // namespace kestrune::py
