// Custom field definitions: the field-type texts and parsers, the rules a
// list of definitions must meet, and the JSON form of the fields_json column.
#include <set>

#include "engine/core/enum_table.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/json_write.hpp"
#include "engine/core/validators.hpp"
#include "engine/domains/catalog/custom_objects/model.hpp"

namespace kestrune::catalog {

namespace {

// Defines the texts of the field types and carries lists of field definitions to and from JSON.
// Two lookup tables share this array: the exact one serves stored texts, the other takes caller
// input. The array is in the order of CustomFieldType, and the JSON reader relies on that by
// casting a position to the enum. Validation is a separate step: neither the writer nor the reader
// checks keys, so a list has to pass validate_custom_field_definitions before it is stored.
constexpr std::string_view kFieldTypeTexts[] = {"string",    "integer", "decimal", "boolean",
                                                "date_time", "uuid",    "json"};
// Stored and JSON texts are read exactly; an argument also folds ASCII case
// and takes the short names.
constexpr EnumTable<CustomFieldType> kFieldTypeTable{{.texts = kFieldTypeTexts}};
constexpr EnumSpelling kFieldTypeAliases[] = {
    spelling("int", CustomFieldType::Integer),
    spelling("bool", CustomFieldType::Boolean),
    spelling("number", CustomFieldType::Decimal),
    spelling("datetime", CustomFieldType::DateTime),
};
// "DATETIME" folds onto the alias and gives DateTime here, while kFieldTypeTable finds nothing for
// it. The two refusal parts enclose the rejected text in the error message.
constexpr EnumTable<CustomFieldType> kFieldTypeArgTable{{.texts = kFieldTypeTexts, .spellings = kFieldTypeAliases,
                                                         .fold = TextFold::AsciiCase,
                                                         .refusal = "Invalid custom field type '",
                                                         .refusal_end = "': Matching variant not found"}};

}  // namespace

std::string_view custom_field_type_text(CustomFieldType type) { return kFieldTypeTable.text(type); }

std::optional<CustomFieldType> parse_custom_field_type_exact(std::string_view text) {
  return kFieldTypeTable.find(text);
}

Result<CustomFieldType, std::string> parse_custom_field_type_arg(std::string_view text) {
  return kFieldTypeArgTable.parse(text);
}

std::vector<std::string> custom_field_type_arg_texts() { return kFieldTypeArgTable.accepted_texts(); }

Status<CommerceError> validate_custom_field_definitions(const std::vector<CustomFieldDefinition>& fields) {
  // The set holds views into the keys of fields, not copies; this works because the list is not
  // changed while the loop runs.
  std::set<std::string_view> seen;
  for (const CustomFieldDefinition& field : fields) {
    KR_TRY(validate_sku(field.key));
    // insert reports false when the key is already present, so the error falls on the later of two
    // equal keys. An empty list passes.
    if (!seen.insert(field.key).second)
      return Err(CommerceError::invalid_input("custom_object_type.fields", "duplicate field key: " + field.key));
  }
  return Unit{};
}

// Writes each member by hand to fix their order, escaping the key and description. An absent
// description becomes null and an empty one "", so the two stay distinct in the text. An empty
// list gives [].
std::string serialize_custom_fields_json(const std::vector<CustomFieldDefinition>& fields) {
  std::string out = "[";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const CustomFieldDefinition& f = fields[i];
    if (i > 0) out += ',';
    out += "{\"key\":";
    json::write_json_string(out, f.key);
    out += ",\"field_type\":";
    json::write_json_string(out, custom_field_type_text(f.field_type));
    out += f.required ? ",\"required\":true" : ",\"required\":false";
    out += f.list ? ",\"list\":true" : ",\"list\":false";
    out += ",\"description\":";
    if (f.description) json::write_json_string(out, *f.description);
    else out += "null";
    out += '}';
  }
  out += ']';
  return out;
}

// Decodes into a local list that is returned only when the whole text has been read, so one bad
// definition fails the call and no partial list gets out.
Result<std::vector<CustomFieldDefinition>, json::JsonError> read_custom_fields_json(std::string_view text) {
  using json::Decoder;
  using json::Field;
  using json::JsonError;
  using json::Presence;
  using json::Value;
  static const json::RecordShape shape{"struct CustomFieldDefinition"};
  std::vector<CustomFieldDefinition> out;
  KR_TRY(json::decode_text(text, [&](const Decoder& dec, const Value& doc) -> Status<JsonError> {
    return dec.sequence(doc, [&](const Value& item) -> Status<JsonError> {
      CustomFieldDefinition f;
      KR_TRY(json::decode_struct(
          dec, item, shape,
          {
              Field{"key", Presence::Required,
                    [&](const Value& v) -> Status<JsonError> {
                      KR_ASSIGN(f.key, dec.string(v));
                      return Unit{};
                    }},
              Field{"field_type", Presence::Required,
                    [&](const Value& v) -> Status<JsonError> {
                      // enumeration gives the position of the matched text, and the cast takes it
                      // as the enumerator: "date_time" is at index 4 and DateTime has the value 4.
                      // Reordering only one of the two lists would load stored fields with a wrong
                      // type and no error.
                      KR_ASSIGN(std::size_t index, dec.enumeration(v, kFieldTypeTexts));
                      f.field_type = static_cast<CustomFieldType>(index);
                      return Unit{};
                    }},
              Field{"required", Presence::Required,
                    [&](const Value& v) -> Status<JsonError> {
                      KR_ASSIGN(f.required, dec.boolean(v));
                      return Unit{};
                    }},
              Field{"list", Presence::Required,
                    [&](const Value& v) -> Status<JsonError> {
                      KR_ASSIGN(f.list, dec.boolean(v));
                      return Unit{};
                    }},
              Field{"description", Presence::Optional,
                    [&](const Value& v) -> Status<JsonError> {
                      KR_ASSIGN(f.description, dec.string(v));
                      return Unit{};
                    }},
          }));
      // Appending in document order keeps the order of the definitions, which validation and the
      // checks of values follow.
      out.push_back(std::move(f));
      return Unit{};
    });
  }));
  return out;
}

}  // namespace kestrune::catalog
