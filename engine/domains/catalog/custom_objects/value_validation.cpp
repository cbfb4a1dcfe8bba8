// Validation of a custom object's values document against its type's field
// definitions. Fails fast: the first breach is the one reported, and nothing
// in the document is changed.
#include <algorithm>
#include <cctype>
#include <limits>

#include "engine/core/decimal.hpp"
#include "engine/core/json_write.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"
#include "engine/domains/catalog/custom_objects/model.hpp"

namespace kestrune::catalog {

namespace {

using json::Value;

constexpr std::string_view kValuesField = "custom_object.values";
constexpr std::string_view kPlaceholderField = "custom_object.value";

Err<CommerceError> invalid(std::string field, std::string message) {
  return Err(CommerceError::invalid_input(std::move(field), std::move(message)));
}

// A base-10 integer in the signed 64-bit range: optional sign, digits only.
bool is_i64_text(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  unsigned __int128 magnitude = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(s[i] - '0');
    if (magnitude > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1) return false;
  }
  return negative || magnitude <= static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
}

// The text by which a JSON number is judged as a decimal: integers as plain
// digits, doubles as the JSON writer prints them (exponent form included).
std::string number_text(const Value& v) {
  if (v.is_u64()) return std::to_string(v.as_u64());
  if (v.is_i64()) return std::to_string(v.as_i64());
  return json::format_f64(v.as_f64());
}

std::string element_field(std::string_view key, std::size_t index) {
  return std::string(kValuesField) + "." + std::string(key) + "[" + std::to_string(index) + "]";
}

// The rule of one field type: the failure message, or nothing when the value
// passes.
std::optional<std::string_view> value_rule_failure(CustomFieldType field_type, const Value& value) {
  switch (field_type) {
    case CustomFieldType::String:
      if (!value.is_string()) return "must be a string";
      if (is_blank(value.as_string())) return "cannot be empty";
      return std::nullopt;
    case CustomFieldType::Integer:
      if (value.is_integer()) return std::nullopt;
      if (value.is_string() && is_i64_text(value.as_string())) return std::nullopt;
      return "must be an integer";
    case CustomFieldType::Decimal:
      if (value.is_number() && Decimal::parse(number_text(value)).ok()) return std::nullopt;
      if (value.is_string() && Decimal::parse(value.as_string()).ok()) return std::nullopt;
      return "must be a decimal";
    case CustomFieldType::Boolean:
      if (value.is_bool()) return std::nullopt;
      return "must be a boolean";
    case CustomFieldType::DateTime:
      if (value.is_string() && Instant::parse_rfc3339(value.as_string()).ok()) return std::nullopt;
      return "must be an RFC3339 datetime string";
    case CustomFieldType::Uuid:
      if (value.is_string() && Uuid::parse(value.as_string()).ok()) return std::nullopt;
      return "must be a UUID string";
    case CustomFieldType::Json:
      return std::nullopt;
  }
  return std::nullopt;
}

Status<CommerceError> check_value_as(CustomFieldType type, const Value& value, std::string field) {
  if (auto failure = value_rule_failure(type, value)) return invalid(std::move(field), std::string(*failure));
  return Unit{};
}

}  // namespace

Status<CommerceError> check_owner_pair(const std::optional<std::string>& owner_type,
                                       const std::optional<std::string>& owner_id) {
  if (owner_type.has_value() != owner_id.has_value())
    return invalid("custom_object.owner", "owner_type and owner_id must be provided together");
  return Unit{};
}

Status<CommerceError> validate_custom_object_value(CustomFieldType field_type, const Value& value) {
  return check_value_as(field_type, value, std::string(kPlaceholderField));
}

Status<CommerceError> validate_custom_object_values(const Value& values,
                                                    const std::vector<CustomFieldDefinition>& fields) {
  if (!values.is_object()) return invalid(std::string(kValuesField), "must be a JSON object");

  // Unknown members first, in ascending byte order of their names.
  std::vector<std::string_view> names;
  for (const json::Member& m : values.as_object()) names.push_back(m.key);
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) {
    const bool known = std::any_of(fields.begin(), fields.end(),
                                   [&](const CustomFieldDefinition& f) { return f.key == name; });
    if (!known) return invalid(std::string(kValuesField) + "." + std::string(name), "unknown field");
  }

  for (const CustomFieldDefinition& f : fields) {
    KR_TRY(validate_sku(f.key));
    const std::string field = std::string(kValuesField) + "." + f.key;
    const Value* value = values.find(f.key);  // the last occurrence wins
    if (value == nullptr || value->is_null()) {
      if (f.required) return invalid(field, "is required");
      continue;
    }
    if (f.list) {
      if (!value->is_array()) return invalid(field, "must be an array");
      const json::Array& items = value->as_array();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].is_null()) return invalid(element_field(f.key, i), "cannot be null");
        KR_TRY(check_value_as(f.field_type, items[i], element_field(f.key, i)));
      }
      continue;
    }
    // A field that is not a list takes no array, whatever its type: a json
    // field's object passes, its array is refused with the same text, which
    // callers match (the docs say "scalar" there means "not an array").
    if (value->is_array()) return invalid(field, "must be a scalar value");
    KR_TRY(check_value_as(f.field_type, *value, field));
  }
  return Unit{};
}

}  // namespace kestrune::catalog
