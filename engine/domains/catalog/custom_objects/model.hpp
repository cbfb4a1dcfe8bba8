// Records and rules of custom objects: caller-defined types (a handle, a
// display name and an ordered list of field definitions) and their records
// (a JSON values document checked against the type's fields, an optional
// handle unique within the type and an optional owner reference).
//
// Field definitions are stored as the JSON column fields_json; a record's
// values as the JSON column values_json in compact form with object members
// in ascending byte order of their keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::catalog {

// ---- Field definitions ----

enum class CustomFieldType : std::uint8_t { String, Integer, Decimal, Boolean, DateTime, Uuid, Json };

// "string", "integer", "decimal", "boolean", "date_time", "uuid", "json".
std::string_view custom_field_type_text(CustomFieldType type);
// Exact (stored JSON): the text must be one of the seven forms byte for byte.
std::optional<CustomFieldType> parse_custom_field_type_exact(std::string_view text);
// Lenient (caller input): the whole text compared ignoring ASCII case with the
// seven forms and "int", "bool", "number" (decimal), "datetime". Fails with
// "Invalid custom field type '<text>': Matching variant not found".
Result<CustomFieldType, std::string> parse_custom_field_type_arg(std::string_view text);
// The texts parse_custom_field_type_arg matches: the seven forms, then the aliases.
std::vector<std::string> custom_field_type_arg_texts();

struct CustomFieldDefinition {
  std::string key;  // kept exactly as given
  CustomFieldType field_type = CustomFieldType::String;
  bool required = false;
  bool list = false;
  std::optional<std::string> description;
  bool operator==(const CustomFieldDefinition&) const = default;
};

// Each key by validate_sku, then unique (exact bytes) among the keys before
// it; definitions in order, the first failure decides: the validator's
// ValidationError or InvalidInput("custom_object_type.fields",
// "duplicate field key: <key>").
Status<CommerceError> validate_custom_field_definitions(const std::vector<CustomFieldDefinition>& fields);

// Compact array of objects with the members key, field_type, required, list
// and description (null when absent), in that order.
std::string serialize_custom_fields_json(const std::vector<CustomFieldDefinition>& fields);
// Reader of that column: objects (members in any order, unknown skipped,
// description optional) or five-value arrays; field_type exact, as a string
// or a one-member object {"<form>": null}.
Result<std::vector<CustomFieldDefinition>, json::JsonError> read_custom_fields_json(std::string_view text);

// ---- Types ----

inline constexpr std::size_t kMaxTypeDisplayNameLength = 128;
inline constexpr std::size_t kMaxTypeHandleLookupLength = 100;  // type_handle of a new record
inline constexpr std::uint32_t kDefaultCustomObjectPage = 100;
inline constexpr std::uint32_t kMaxCustomObjectPage = 1000;

struct CustomObjectType {
  Uuid id;
  std::string handle;
  std::string display_name;
  std::string description;
  std::vector<CustomFieldDefinition> fields;
  Instant created_at;
  Instant updated_at;
  std::int32_t version = 1;
};

struct CreateCustomObjectType {
  std::string handle;
  std::string display_name;
  std::optional<std::string> description;
  std::vector<CustomFieldDefinition> fields;
};

// Absent fields keep their stored values; a present empty list removes all
// definitions. The handle never changes.
struct UpdateCustomObjectType {
  std::optional<std::string> display_name;
  std::optional<std::string> description;
  std::optional<std::vector<CustomFieldDefinition>> fields;
};

struct CustomObjectTypeFilter {
  std::optional<std::string> search;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Records ----

struct CustomObject {
  Uuid id;
  Uuid type_id;
  std::string type_handle;
  std::optional<std::string> handle;
  std::optional<std::string> owner_type;
  std::optional<std::string> owner_id;
  json::Value values;
  Instant created_at;
  Instant updated_at;
  std::int32_t version = 1;
};

struct CreateCustomObject {
  std::string type_handle;
  std::optional<std::string> handle;
  std::optional<std::string> owner_type;
  std::optional<std::string> owner_id;
  json::Value values;
};

// Absent fields keep their stored values (the handle and owner can be
// replaced but never cleared); given values replace the whole document.
struct UpdateCustomObject {
  std::optional<std::string> handle;
  std::optional<std::string> owner_type;
  std::optional<std::string> owner_id;
  std::optional<json::Value> values;
};

struct CustomObjectFilter {
  std::optional<std::string> type_handle;
  std::optional<std::string> owner_type;
  std::optional<std::string> owner_id;
  std::optional<std::string> handle;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// InvalidInput("custom_object.owner", "owner_type and owner_id must be
// provided together") unless both or neither are given.
Status<CommerceError> check_owner_pair(const std::optional<std::string>& owner_type,
                                       const std::optional<std::string>& owner_id);

// Checks a values document against a type's fields: an object; no member
// without a field (in ascending key order); then each field in order for
// presence, list shape and value type. The first breach decides, as
// InvalidInput on "custom_object.values", "custom_object.values.<key>" or
// "custom_object.values.<key>[<i>]" (a bad key passes on validate_sku's error).
Status<CommerceError> validate_custom_object_values(const json::Value& values,
                                                    const std::vector<CustomFieldDefinition>& fields);
// One value against one field type; InvalidInput("custom_object.value", ...).
Status<CommerceError> validate_custom_object_value(CustomFieldType field_type, const json::Value& value);

}  // namespace kestrune::catalog
