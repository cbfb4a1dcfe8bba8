// Custom object rules without storage: field-type parsing, definition checks,
// the fields_json form, and value validation with its exact field names.
#include <gtest/gtest.h>

#include "engine/domains/catalog/custom_objects/model.hpp"

namespace kestrune::catalog {
namespace {

// Reduces a Status to one string, so a single EXPECT_EQ can check both success and the exact error
// text.
std::string outcome(const Status<CommerceError>& s) { return s.ok() ? "ok" : s.error().message(); }

// Leaves the description unset. The two flags are adjacent bools, required before list, so
// swapping them still compiles: field("n", T::Integer, true, true) is a required list.
CustomFieldDefinition field(std::string key, CustomFieldType type, bool required = false, bool list = false) {
  return CustomFieldDefinition{std::move(key), type, required, list, std::nullopt};
}

// The text must be well-formed JSON. A failed EXPECT is recorded but does not leave the function,
// so value() is reached either way.
std::string check(const char* values_json, const std::vector<CustomFieldDefinition>& fields) {
  auto parsed = json::parse(values_json);
  EXPECT_TRUE(parsed.ok()) << values_json;
  return outcome(validate_custom_object_values(parsed.value(), fields));
}

TEST(CustomFieldTypes, LenientAndExactParsing) {
  // The lenient parser ignores case and takes aliases: "INT" means Integer, "Number" means
  // Decimal, and both "DateTime" and "DATE_TIME" mean DateTime.
  const std::pair<const char*, CustomFieldType> lenient[] = {
      {"Integer", CustomFieldType::Integer}, {"INT", CustomFieldType::Integer},
      {"Number", CustomFieldType::Decimal},  {"DateTime", CustomFieldType::DateTime},
      {"DATE_TIME", CustomFieldType::DateTime}, {"Bool", CustomFieldType::Boolean},
      {"json", CustomFieldType::Json},       {"UUID", CustomFieldType::Uuid},
  };
  for (const auto& [text, type] : lenient) {
    auto parsed = parse_custom_field_type_arg(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed.value(), type) << text;
  }
  // The error quotes the argument unchanged. The second check shows that blanks are not trimmed: "
  // string" is refused although "string" is a known name.
  EXPECT_EQ(parse_custom_field_type_arg("float").error(), "Invalid custom field type 'float': Matching variant not found");
  EXPECT_EQ(parse_custom_field_type_arg(" string").error(),
            "Invalid custom field type ' string': Matching variant not found");
  // The exact parser returns an optional instead of an error text. It takes only the lower-case
  // name, so the capitalised "String" and the alias "int", which differ from it by case or by
  // alias, both give nothing.
  EXPECT_EQ(parse_custom_field_type_exact("string"), CustomFieldType::String);
  EXPECT_FALSE(parse_custom_field_type_exact("String").has_value());
  EXPECT_FALSE(parse_custom_field_type_exact("int").has_value());
}

TEST(CustomFieldDefinitions, KeysAreCheckedInOrder) {
  using T = CustomFieldType;
  // Keys are compared with case, so "size" and "Size" can stand side by side.
  EXPECT_EQ(outcome(validate_custom_field_definitions({field("size", T::String), field("Size", T::String)})), "ok");
  // The key alone decides a duplicate; the differing types String and Json do not keep the two
  // apart.
  EXPECT_EQ(outcome(validate_custom_field_definitions({field("size", T::String), field("size", T::Json)})),
            "Invalid input: custom_object_type.fields - duplicate field key: size");
  // Two faults compete here: the space at index 1 and the repeated "a" at index 2. The message is
  // about the space, so the earlier field is reported first.
  EXPECT_EQ(outcome(validate_custom_field_definitions({field("a", T::String), field("bad key", T::String),
                                                       field("a", T::String)})),
            "Validation error: SKU can only contain alphanumeric characters, hyphens, and underscores");
  // A blank at the start of a key is accepted, while the blank inside "bad key" above is refused.
  // The key is therefore not matched character by character as given.
  EXPECT_EQ(outcome(validate_custom_field_definitions({field(" size", T::String)})), "ok");
  // The length limit is inclusive: 100 characters pass and 101 fail, with a message of its own.
  EXPECT_EQ(outcome(validate_custom_field_definitions({field(std::string(100, 'k'), T::String)})), "ok");
  EXPECT_EQ(outcome(validate_custom_field_definitions({field(std::string(101, 'k'), T::String)})),
            "Validation error: SKU cannot exceed 100 characters");
  EXPECT_EQ(outcome(validate_custom_field_definitions({field("", T::String)})), "Validation error: SKU cannot be empty");
  EXPECT_EQ(outcome(validate_custom_field_definitions({})), "ok");
}

TEST(CustomFieldDefinitions, JsonFormRoundTripsAndReaderAcceptsVariants) {
  // The rows differ where a round trip could lose something: no description against an empty one,
  // both flag combinations, a key outside ASCII and quotes that need escaping.
  std::vector<CustomFieldDefinition> fields{
      {"qty", CustomFieldType::Integer, true, false, std::nullopt},
      {"tags", CustomFieldType::String, false, true, std::string("")},
      {"ünï", CustomFieldType::DateTime, false, false, std::string("when \"quoted\"")},
  };
  const std::string text = serialize_custom_fields_json(fields);
  // Compared as whole text, so member order is part of the contract. A missing description is
  // written as null and an empty one as "", which lets the reader tell them apart again.
  EXPECT_EQ(text,
            "[{\"key\":\"qty\",\"field_type\":\"integer\",\"required\":true,\"list\":false,\"description\":null},"
            "{\"key\":\"tags\",\"field_type\":\"string\",\"required\":false,\"list\":true,\"description\":\"\"},"
            "{\"key\":\"ünï\",\"field_type\":\"date_time\",\"required\":false,\"list\":false,"
            "\"description\":\"when \\\"quoted\\\"\"}]");
  EXPECT_EQ(read_custom_fields_json(text).value(), fields);
  EXPECT_EQ(serialize_custom_fields_json({}), "[]");
  EXPECT_TRUE(read_custom_fields_json(" [] ").value().empty());

  // The first element is an object with its members in another order, an unknown member, no
  // description, and the type given as an object with one key. The second is an array whose places
  // stand for key, type, required, list and description.
  auto loose = read_custom_fields_json(
      "[{\"list\":false,\"extra\":1,\"required\":true,\"field_type\":{\"uuid\":null},\"key\":\"id\"},"
      "[\"n\",\"json\",false,true,null]]");
  ASSERT_TRUE(loose.ok()) << loose.error().message();
  // The absent description of the first element and the null in the second both end up as nullopt.
  EXPECT_EQ(loose.value(), (std::vector<CustomFieldDefinition>{{"id", CustomFieldType::Uuid, true, false, std::nullopt},
                                                               {"n", CustomFieldType::Json, false, true, std::nullopt}}));
  // In order: a type name with the wrong case, a missing "required", a repeated "key", an array
  // with four places instead of five, and text after the closing bracket. An object may omit the
  // description, but an array may not.
  const char* refused[] = {
      "[{\"key\":\"a\",\"field_type\":\"String\",\"required\":true,\"list\":false}]",
      "[{\"key\":\"a\",\"field_type\":\"string\",\"list\":false}]",
      "[{\"key\":\"a\",\"key\":\"b\",\"field_type\":\"string\",\"required\":true,\"list\":false}]",
      "[[\"a\",\"string\",true,false]]",
      "[] x",
  };
  for (const char* text_refused : refused) EXPECT_FALSE(read_custom_fields_json(text_refused).ok()) << text_refused;
}

TEST(CustomObjectValues, DocumentShapeUnknownMembersAndPresence) {
  using T = CustomFieldType;
  // Same shape, different presence rules: the first set tolerates absent members, the second does
  // not.
  const std::vector<CustomFieldDefinition> optional{field("a", T::String), field("b", T::Integer)};
  const std::vector<CustomFieldDefinition> required{field("name", T::String, true), field("qty", T::Integer, true)};
  struct Case {
    const char* values;
    // Points at one of the two vectors above, which must outlive the table.
    const std::vector<CustomFieldDefinition>* fields;
    const char* expected;
  } cases[] = {
      {"[]", &optional, "Invalid input: custom_object.values - must be a JSON object"},
      {"null", &optional, "Invalid input: custom_object.values - must be a JSON object"},
      {"{}", &optional, "ok"},
      {"{}", &required, "Invalid input: custom_object.values.name - is required"},
      {"{\"zz\":1,\"b\":\"x\",\"ab\":2}", &optional, "Invalid input: custom_object.values.ab - unknown field"},
      {"{\"name\":null,\"qty\":1}", &required, "Invalid input: custom_object.values.name - is required"},
      {"{\"a\":null}", &optional, "ok"},
      {"{\"a\":\"x\",\"a\":\"  \"}", &optional, "Invalid input: custom_object.values.a - cannot be empty"},
      {"{\"a\":\"  \",\"a\":\"x\"}", &optional, "ok"},
  };
  // In the "zz", "b", "ab" case the answer names "ab", although "zz" comes first in the text and
  // "b" holds a wrong type. Unknown members are thus reported before bad values, and not in
  // document order. For a repeated member the last value counts: "x" then blanks fails, blanks
  // then "x" passes. A null counts as absent, so it fails only where the field is required.
  for (const Case& c : cases) EXPECT_EQ(check(c.values, *c.fields), c.expected) << c.values;
  // With no definitions at all, any member is unknown; an empty set does not switch the check off.
  const std::vector<CustomFieldDefinition> none;
  EXPECT_EQ(check("{\"x\":1}", none), "Invalid input: custom_object.values.x - unknown field");
}

TEST(CustomObjectValues, ListsAndScalars) {
  using T = CustomFieldType;
  // Field n is a required list, so every case below supplies it; otherwise the missing n could
  // hide the result meant for j or s.
  const std::vector<CustomFieldDefinition> fields{field("n", T::Integer, true, true), field("j", T::Json),
                                                  field("s", T::String)};
  struct Case {
    const char* values;
    const char* expected;
  } cases[] = {
      {"{\"n\":[]}", "ok"},
      {"{\"n\":5}", "Invalid input: custom_object.values.n - must be an array"},
      {"{\"n\":[1,null]}", "Invalid input: custom_object.values.n[1] - cannot be null"},
      {"{\"n\":[\"7\",8,\"x\"]}", "Invalid input: custom_object.values.n[2] - must be an integer"},
      {"{\"n\":[],\"j\":[1]}", "Invalid input: custom_object.values.j - must be a scalar value"},
      {"{\"n\":[],\"s\":[\"a\"]}", "Invalid input: custom_object.values.s - must be a scalar value"},
      {"{\"n\":[],\"j\":{\"deep\":[1,{}]}}", "ok"},
  };
  // An empty list satisfies "required". Element errors carry a zero-based index: in ["7",8,"x"]
  // the string "7" passes as an integer, 8 passes, and "x" is reported as n[2]. A Json field that
  // is not a list refuses an array at its top level but takes an object with arrays inside.
  for (const Case& c : cases) EXPECT_EQ(check(c.values, fields), c.expected) << c.values;
}

TEST(CustomObjectValues, RulePerFieldType) {
  using T = CustomFieldType;
  struct Case {
    T type;
    // Holds JSON text, so a string case carries its own quotes: "\"42\"" tests a string and "42"
    // tests a number.
    const char* value;
    const char* expected;  // the message, or "ok"
  } cases[] = {
      {T::String, "\"  a  \"", "ok"},
      {T::String, "\"  \"", "cannot be empty"},
      {T::String, "\"\"", "cannot be empty"},
      {T::String, "1", "must be a string"},
      {T::Integer, "42", "ok"},
      {T::Integer, "-42", "ok"},
      {T::Integer, "18446744073709551615", "ok"},
      {T::Integer, "\"42\"", "ok"},
      {T::Integer, "\"+42\"", "ok"},
      {T::Integer, "\"-9223372036854775808\"", "ok"},
      {T::Integer, "\"9223372036854775808\"", "must be an integer"},
      {T::Integer, "\" 42\"", "must be an integer"},
      {T::Integer, "\"4_2\"", "must be an integer"},
      {T::Integer, "\"\"", "must be an integer"},
      {T::Integer, "42.0", "must be an integer"},
      {T::Integer, "1e3", "must be an integer"},
      {T::Integer, "true", "must be an integer"},
      {T::Decimal, "\"12.50\"", "ok"},
      {T::Decimal, "12.50", "ok"},
      {T::Decimal, "3", "ok"},
      {T::Decimal, "1e300", "must be a decimal"},
      {T::Decimal, "\"1e3\"", "must be a decimal"},
      {T::Decimal, "\"abc\"", "must be a decimal"},
      {T::Boolean, "true", "ok"},
      {T::Boolean, "\"true\"", "must be a boolean"},
      {T::Boolean, "1", "must be a boolean"},
      {T::DateTime, "\"2024-03-01T10:00:00Z\"", "ok"},
      {T::DateTime, "\"2024-03-01 10:00:00.5+02:00\"", "ok"},
      {T::DateTime, "\"2024-03-01\"", "must be an RFC3339 datetime string"},
      {T::DateTime, "12", "must be an RFC3339 datetime string"},
      {T::Uuid, "\"6F9619FF-8B86-D011-B42D-00C04FC964FF\"", "ok"},
      {T::Uuid, "\"{6f9619ff-8b86-d011-b42d-00c04fc964ff}\"", "ok"},
      {T::Uuid, "\"urn:uuid:6f9619ff-8b86-d011-b42d-00c04fc964ff\"", "ok"},
      {T::Uuid, "\"6f9619ff8b86d011b42d00c04fc964ff\"", "ok"},
      {T::Uuid, "\"6f9619ff-8b86\"", "must be a UUID string"},
      {T::Json, "{\"any\":[null]}", "ok"},
  };
  // Numbers and strings have different integer ranges: the bare number 18446744073709551615
  // passes, while the string "9223372036854775808" fails, being one above the signed 64-bit
  // maximum. Decimals accept both forms but no exponent in a string, and the number 1e300 is
  // refused as well.
  for (const Case& c : cases) {
    auto value = json::parse(c.value);
    ASSERT_TRUE(value.ok()) << c.value;
    // The value is first checked alone, where the error path is custom_object.value with no field
    // name.
    const std::string single = outcome(validate_custom_object_value(c.type, value.value()));
    const std::string expected_single =
        std::string(c.expected) == "ok" ? "ok" : std::string("Invalid input: custom_object.value - ") + c.expected;
    EXPECT_EQ(single, expected_single) << c.value;
    // The same value is then wrapped as member f, for example {"f":42}, to show that the document
    // check applies the same rule and changes only the path to custom_object.values.f.
    const std::string doc = std::string("{\"f\":") + c.value + "}";
    const std::string expected_doc =
        std::string(c.expected) == "ok" ? "ok" : std::string("Invalid input: custom_object.values.f - ") + c.expected;
    EXPECT_EQ(check(doc.c_str(), {field("f", c.type)}), expected_doc) << c.value;
  }
}

TEST(CustomObjectValues, OwnerPair) {
  // Both parts absent is valid and means no owner; both present is valid too.
  EXPECT_TRUE(check_owner_pair(std::nullopt, std::nullopt).ok());
  EXPECT_TRUE(check_owner_pair(std::string("customer"), std::string("x")).ok());
  // Either half alone is refused, and the message is the same whichever one is missing.
  EXPECT_EQ(outcome(check_owner_pair(std::string("customer"), std::nullopt)),
            "Invalid input: custom_object.owner - owner_type and owner_id must be provided together");
  EXPECT_EQ(outcome(check_owner_pair(std::nullopt, std::string("x"))),
            "Invalid input: custom_object.owner - owner_type and owner_id must be provided together");
}

}  // namespace
}  // namespace kestrune::catalog
