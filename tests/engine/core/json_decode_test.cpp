// Typed decoding: record tables read from text (positioned messages), from a
// parsed value (sorted members, no positions) and from a buffered document;
// scalar, list, map and enumeration readers with their message texts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"

namespace kestrune::json {
namespace {

Value parsed(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.ok()) << r.error().message();
  return r.ok() ? std::move(r).value() : Value();
}

// A small record of the shape of a host policy: a required text and two
// defaulted maps, the first of nested records with one required flag.
struct Rule {
  bool flag = false;
};
struct Policy {
  std::string version;
  std::map<std::string, Rule> rules;
  std::map<std::string, std::string> keys;
};

Status<JsonError> read_rule(const Decoder& dec, const Value& v, Rule& out) {
  return decode_struct(dec, v, {"struct Rule"},
                       {Field{"flag", Presence::Required, [&](const Value& f) -> Status<JsonError> {
                                KR_ASSIGN(out.flag, dec.boolean(f));
                                return Unit{};
                              }}});
}

Status<JsonError> read_policy(const Decoder& dec, const Value& v, Policy& out, bool deny_unknown = false) {
  RecordShape shape{"struct Policy", deny_unknown};
  return decode_struct(
      dec, v, shape,
      {
          Field{"version", Presence::Required,
                [&](const Value& f) -> Status<JsonError> {
                  KR_ASSIGN(out.version, dec.string(f));
                  return Unit{};
                }},
          Field{"rules", Presence::Defaulted,
                [&](const Value& f) {
                  return dec.map(f, [&](const std::string& k, const Value& e) -> Status<JsonError> {
                    Rule r;
                    KR_TRY(read_rule(dec, e, r));
                    out.rules[k] = r;
                    return Unit{};
                  });
                }},
          Field{"keys", Presence::Defaulted,
                [&](const Value& f) {
                  return dec.map(f, [&](const std::string& k, const Value& e) -> Status<JsonError> {
                    KR_ASSIGN(out.keys[k], dec.string(e));
                    return Unit{};
                  });
                }},
      });
}

std::string policy_text_error(std::string_view text, bool deny_unknown = false) {
  Policy p;
  auto st = decode_text(text, [&](const Decoder& d, const Value& v) { return read_policy(d, v, p, deny_unknown); });
  return st.ok() ? "<ok>" : st.error().message();
}

TEST(JsonDecodeText, RecordFaultsArePositionedWhereAStreamingReaderStops) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"{}", "missing field `version` at line 1 column 2"},
      {"{\"version\": 7}", "invalid type: integer `7`, expected a string at line 1 column 13"},
      {"{\"version\":[]}", "invalid type: sequence, expected a string at line 1 column 11"},
      {"{\"version\":{\"a\":1}}", "invalid type: map, expected a string at line 1 column 11"},
      {"{\"version\":\"1\",\"version\":\"2\"}", "duplicate field `version` at line 1 column 24"},
      {"{\"version\":\"1\",\"version\" :\"2\"}", "duplicate field `version` at line 1 column 25"},
      {"[]", "invalid length 0, expected struct Policy with 3 elements at line 1 column 2"},
      {"[\"1\", {}, {}, 4]", "trailing characters at line 1 column 15"},
      {"5", "invalid type: integer `5`, expected struct Policy at line 1 column 1"},
      {"null", "invalid type: null, expected struct Policy at line 1 column 4"},
      {"\"v\"", "invalid type: string \"v\", expected struct Policy at line 1 column 3"},
      {"{\"version\":\"1\"} x", "trailing characters at line 1 column 17"},
      // A fault of the record is met before the trailing text.
      {"{\"version\":7} x", "invalid type: integer `7`, expected a string at line 1 column 12"},
      {"{\"version\":\"1\"", "EOF while parsing an object at line 1 column 14"},
      {"{\"version\":\"1\",\"rules\":{\"x\":{\"flag\":1}}}",
       "invalid type: integer `1`, expected a boolean at line 1 column 37"},
      {"{\"version\":\"1\",\"rules\":{\"x\":{}}}", "missing field `flag` at line 1 column 30"},
      {"{\"version\":\"1\",\"rules\":[]}", "invalid type: sequence, expected a map at line 1 column 23"},
      {"{\n  \"version\": 1\n}", "invalid type: integer `1`, expected a string at line 2 column 14"},
      {"{\n  \"keys\": {}\n}", "missing field `version` at line 3 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(policy_text_error(c.text), c.message);
  }
  EXPECT_EQ(policy_text_error("{\"version\":\"1\",\"extra\":1}", true),
            "unknown field `extra`, expected one of `version`, `rules`, `keys` at line 1 column 22");
}

TEST(JsonDecodeText, AcceptedForms) {
  Policy p;
  auto read = [&](std::string_view text) {
    p = Policy{};
    return decode_text(text, [&](const Decoder& d, const Value& v) { return read_policy(d, v, p); });
  };
  ASSERT_TRUE(read(" {\"version\":\"2\",\"extra\":{\"deep\":[1,[2]]}} \n").ok());
  EXPECT_EQ(p.version, "2");
  EXPECT_TRUE(p.rules.empty());
  ASSERT_TRUE(read("[\"1\"]").ok());
  EXPECT_EQ(p.version, "1");
  ASSERT_TRUE(read("[\"1\", {\"r\": [true]}, {\"k\": \"v\"}]").ok());
  EXPECT_TRUE(p.rules.at("r").flag);
  EXPECT_EQ(p.keys.at("k"), "v");
  // A map repeating a key keeps the later value.
  ASSERT_TRUE(read("{\"version\":\"1\",\"keys\":{\"k\":\"a\",\"k\":\"b\"}}").ok());
  EXPECT_EQ(p.keys.at("k"), "b");
}

// Two fields whose faults tell which member was visited first.
std::string first_fault(DecodeSource source, std::string_view text) {
  Decoder dec(source);
  Value v = parsed(text);
  std::string a;
  bool b = false;
  auto st = decode_struct(dec, v, {"struct Pair"},
                          {
                              Field{"a", Presence::Required,
                                    [&](const Value& f) -> Status<JsonError> {
                                      KR_ASSIGN(a, dec.string(f));
                                      return Unit{};
                                    }},
                              Field{"b", Presence::Required,
                                    [&](const Value& f) -> Status<JsonError> {
                                      KR_ASSIGN(b, dec.boolean(f));
                                      return Unit{};
                                    }},
                          });
  if (st.ok()) return "<ok> a=" + a;
  return st.error().message();
}

TEST(JsonDecodeValue, MembersAreVisitedInKeyOrderWithTheLastOfARepeatedKey) {
  EXPECT_EQ(first_fault(DecodeSource::Value, R"({"b": "x", "a": 1})"),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(first_fault(DecodeSource::Buffered, R"({"b": "x", "a": 1})"),
            "invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(first_fault(DecodeSource::Value, R"({"a": 1, "b": true, "a": "s"})"), "<ok> a=s");
  EXPECT_EQ(first_fault(DecodeSource::Buffered, R"({"a": "s", "b": true, "a": "t"})"), "duplicate field `a`");
  EXPECT_EQ(first_fault(DecodeSource::Value, R"({"b": true})"), "missing field `a`");
  EXPECT_EQ(first_fault(DecodeSource::Value, R"({"B": true, "A": "x"})"), "missing field `a`");
  EXPECT_EQ(first_fault(DecodeSource::Value, R"({})"), "missing field `a`");
  EXPECT_EQ(first_fault(DecodeSource::Value, R"(null)"), "invalid type: null, expected struct Pair");
}

// A record of five fields in the shape of an acting principal.
struct Principal {
  std::string id, kind;
  std::optional<std::string> tenant, delegated_by;
  std::vector<std::string> capabilities;
  int reads = 0;
};

std::string principal_fault(DecodeSource source, std::string_view text, Principal* out = nullptr) {
  Decoder dec(source);
  Value v = parsed(text);
  Principal p;
  auto text_field = [&](std::string& dst) {
    return [&dec, &dst, &p](const Value& f) -> Status<JsonError> {
      ++p.reads;
      KR_ASSIGN(dst, dec.string(f));
      return Unit{};
    };
  };
  auto optional_field = [&](std::optional<std::string>& dst) {
    return [&dec, &dst, &p](const Value& f) -> Status<JsonError> {
      ++p.reads;
      KR_ASSIGN(dst, dec.string(f));
      return Unit{};
    };
  };
  auto st = decode_struct(
      dec, v, {"struct KernelPrincipal"},
      {
          Field{"id", Presence::Required, text_field(p.id)},
          Field{"kind", Presence::Required, text_field(p.kind)},
          Field{"tenant_id", Presence::Optional, optional_field(p.tenant)},
          Field{"delegated_by", Presence::Optional, optional_field(p.delegated_by)},
          Field{"capabilities", Presence::Defaulted,
                [&](const Value& f) {
                  return dec.sequence(f, [&](const Value& e) -> Status<JsonError> {
                    KR_ASSIGN(std::string s, dec.string(e));
                    p.capabilities.push_back(std::move(s));
                    return Unit{};
                  });
                }},
      });
  if (out != nullptr) *out = p;
  return st.ok() ? "<ok>" : st.error().message();
}

TEST(JsonDecodeValue, ArrayFormOfARecord) {
  Principal p;
  EXPECT_EQ(principal_fault(DecodeSource::Value, R"(["agent-7", "agent", null, null])", &p), "<ok>");
  EXPECT_EQ(p.id, "agent-7");
  EXPECT_FALSE(p.tenant.has_value());
  EXPECT_TRUE(p.capabilities.empty());
  EXPECT_EQ(p.reads, 2);  // null optional elements are absent, not read
  EXPECT_EQ(principal_fault(DecodeSource::Value, R"(["a", "b", "t", null, ["x", "y"]])", &p), "<ok>");
  EXPECT_EQ(p.tenant.value(), "t");
  EXPECT_EQ(p.capabilities, (std::vector<std::string>{"x", "y"}));

  struct Case {
    DecodeSource source;
    std::string text;
    std::string message;
  } cases[] = {
      {DecodeSource::Value, R"(["agent-7", "agent"])", "invalid length 2, expected struct KernelPrincipal with 5 elements"},
      {DecodeSource::Value, R"(["a", "b", null, null, [], 6])", "invalid length 6, expected fewer elements in array"},
      {DecodeSource::Buffered, R"(["a", "b", null, null, [], 6])", "invalid length 6, expected 5 elements in sequence"},
      {DecodeSource::Text, R"(["a", "b", null, null, [], 6])", "trailing characters at line 1 column 28"},
      {DecodeSource::Text, "[\"a\"]", "invalid length 1, expected struct KernelPrincipal with 5 elements at line 1 column 5"},
      {DecodeSource::Value, R"({"id": "a", "kind": "b", "capabilities": null})", "invalid type: null, expected a sequence"},
      {DecodeSource::Value, R"({"id": "a", "kind": "b", "capabilities": [1]})", "invalid type: integer `1`, expected a string"},
      {DecodeSource::Value, R"({"id": "a", "kind": "b", "tenant_id": 5})", "invalid type: integer `5`, expected a string"},
      {DecodeSource::Value, R"({"id": "a", "kind": "b", "tenant_id": null, "delegated_by": null})", "<ok>"},
      {DecodeSource::Value, R"({"kind": "b"})", "missing field `id`"},
      {DecodeSource::Value, R"({"id": null, "kind": "b"})", "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(principal_fault(c.source, c.text), c.message);
  }
}

TEST(JsonDecodeValue, ShortArrayNamesTheFirstFieldWithoutDefault) {
  Decoder dec(DecodeSource::Value);
  auto ignore = [](const Value&) -> Status<JsonError> { return Unit{}; };
  std::vector<Field> fields = {
      {"a", Presence::Required, ignore},       {"b", Presence::Defaulted, ignore},
      {"c", Presence::OptionalDefaulted, ignore}, {"d", Presence::Required, ignore},
  };
  auto fault = [&](std::string_view text) {
    auto st = decode_struct(dec, parsed(text), {"struct Escrow"}, fields);
    return st.ok() ? std::string("<ok>") : st.error().message();
  };
  EXPECT_EQ(fault("[1]"), "invalid length 3, expected struct Escrow with 4 elements");
  EXPECT_EQ(fault("[]"), "invalid length 0, expected struct Escrow with 4 elements");
  EXPECT_EQ(fault("[1, 2, 3, 4]"), "<ok>");
  EXPECT_EQ(fault("{\"a\": 1, \"d\": 2}"), "<ok>");

  std::vector<Field> one = {{"only", Presence::Required, ignore}};
  auto st = decode_struct(dec, parsed("[]"), {"struct Fund"}, one);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "invalid length 0, expected struct Fund with 1 element");
  auto buffered = decode_struct(Decoder(DecodeSource::Buffered), parsed("[1, 2]"), {"struct Fund"}, one);
  EXPECT_EQ(buffered.error().message(), "invalid length 2, expected 1 element in sequence");
  auto no_array = decode_struct(dec, parsed("[1]"), {"struct Fund", false, false}, one);
  EXPECT_EQ(no_array.error().message(), "invalid type: sequence, expected struct Fund");
}

TEST(JsonDecode, ScalarReaderMessages) {
  Decoder dec(DecodeSource::Value);
  auto msg = [](auto r) { return r.ok() ? std::string("<ok>") : r.error().message(); };
  EXPECT_EQ(msg(dec.i64(parsed("1.0"))), "invalid type: floating point `1.0`, expected i64");
  EXPECT_EQ(msg(dec.i64(parsed("9223372036854775808"))), "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(msg(dec.i32(parsed("3000000000"))), "invalid value: integer `3000000000`, expected i32");
  EXPECT_EQ(msg(dec.i32(parsed("-2147483649"))), "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(msg(dec.i32(parsed("3.0"))), "invalid type: floating point `3.0`, expected i32");
  EXPECT_EQ(msg(dec.i32(parsed("\"3\""))), "invalid type: string \"3\", expected i32");
  EXPECT_EQ(msg(dec.u64(parsed("-1"))), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(msg(dec.u64(parsed("1.5"))), "invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(msg(dec.u32(parsed("4294967296"))), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(msg(dec.u32(parsed("2.0"))), "invalid type: floating point `2.0`, expected u32");
  EXPECT_EQ(msg(dec.u8(parsed("256"))), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(msg(dec.u8(parsed("4.5"))), "invalid type: floating point `4.5`, expected u8");
  EXPECT_EQ(msg(dec.usize(parsed("-1"))), "invalid value: integer `-1`, expected usize");
  EXPECT_EQ(msg(dec.boolean(parsed("\"x\""))), "invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(msg(dec.string(parsed("1e100"))), "invalid type: floating point `1e100`, expected a string");
  EXPECT_EQ(msg(dec.f64(parsed("true"))), "invalid type: boolean `true`, expected f64");
  EXPECT_EQ(msg(dec.signed_in_range(parsed("-129"), -128, 127, "i8")), "invalid value: integer `-129`, expected i8");

  EXPECT_EQ(*dec.i64(parsed("-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(*dec.u64(parsed("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(*dec.i32(parsed("2147483647")), 2147483647);
  EXPECT_EQ(*dec.u8(parsed("255")), 255);
  EXPECT_EQ(*dec.f64(parsed("-3")), -3.0);
  EXPECT_EQ(*dec.f64(parsed("18446744073709551615")), 18446744073709551615.0);
}

TEST(JsonDecode, DescriptionsOfValues) {
  struct Case {
    std::string text;
    std::string description;
  } cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"3600.0", "floating point `3600.0`"},
      {"1e100", "floating point `1e100`"},
      {"[1]", "sequence"},
      {"{}", "map"},
      {R"("abc")", "string \"abc\""},
      {R"("q\"b\\n\nt\tz\u0000e\u001b")", R"(string "q\"b\\n\nt\tz\0e\u{1b}")"},
      {R"("del\u007f soft\u00ad caf\u00e9 \u2028")", R"(string "del\u{7f} soft\u{ad} café \u{2028}")"},
      {R"("e\u0301")", R"(string "e\u{301}")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(parsed(c.text)), c.description);
  }
}

TEST(JsonDecode, EnumerationByNameOrSingleKeyMap) {
  const std::string_view mode[] = {"preview", "apply"};
  const std::string_view kind[] = {"human", "agent", "system", "integration"};
  const std::string_view single[] = {"only"};
  struct Case {
    DecodeSource source;
    std::string text;
    std::span<const std::string_view> names;
    std::string result;
  } cases[] = {
      {DecodeSource::Value, R"("apply")", mode, "1"},
      {DecodeSource::Value, R"({"preview": null})", mode, "0"},
      {DecodeSource::Value, R"("Apply")", mode, "unknown variant `Apply`, expected `preview` or `apply`"},
      {DecodeSource::Value, R"("Agent")", kind, "unknown variant `Agent`, expected one of `human`, `agent`, `system`, `integration`"},
      {DecodeSource::Value, R"("x")", single, "unknown variant `x`, expected `only`"},
      {DecodeSource::Value, R"({"apply": 1})", mode, "invalid type: integer `1`, expected unit"},
      {DecodeSource::Value, R"({})", mode, "invalid value: map, expected map with a single key"},
      {DecodeSource::Value, R"({"apply": null, "preview": null})", mode, "invalid value: map, expected map with a single key"},
      {DecodeSource::Value, R"({"nope": 1})", mode, "unknown variant `nope`, expected `preview` or `apply`"},
      {DecodeSource::Value, R"(1)", mode, "invalid type: integer `1`, expected string or map"},
      {DecodeSource::Value, R"(null)", mode, "invalid type: null, expected string or map"},
      {DecodeSource::Value, R"({"apply": {}})", mode, "invalid type: map, expected unit"},
      {DecodeSource::Buffered, R"({"apply": {}})", mode, "1"},
      {DecodeSource::Buffered, R"({"apply": null, "apply": null})", mode, "invalid value: map, expected map with a single key"},
      {DecodeSource::Text, R"(  "Apply")", mode, "unknown variant `Apply`, expected `preview` or `apply` at line 1 column 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Decoder(c.source).enumeration(parsed(c.text), c.names);
    EXPECT_EQ(r.ok() ? std::to_string(*r) : r.error().message(), c.result);
  }
  EXPECT_EQ(unknown_variant_message("x", {}), "unknown variant `x`, there are no variants");
  EXPECT_EQ(unknown_field_message("x", {}), "unknown field `x`, there are no fields");
}

TEST(JsonDecode, DecimalTextFromNumbersAndStrings) {
  Decoder dec(DecodeSource::Value);
  struct Case {
    std::string text;
    std::string decimal;
    bool from_string;
  } cases[] = {
      {"0.1", "0.1", false},
      {"2.50", "2.5", false},
      {"19.90", "19.9", false},
      {"1e21", "1000000000000000000000", false},
      {"1e-7", "0.0000001", false},
      {"18446744073709551615", "18446744073709551615", false},
      {"-42", "-42", false},
      {R"("12.50")", "12.50", true},
      {R"("1.5e3")", "1.5e3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = dec.decimal_text(parsed(c.text));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->text, c.decimal);
    EXPECT_EQ(r->from_string, c.from_string);
  }
  EXPECT_EQ(dec.decimal_text(parsed("true")).error().message(),
            "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number");
  EXPECT_EQ(dec.invalid_value(parsed(R"("abc")"), kExpectDecimal).message(),
            "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number");
}

TEST(JsonDecode, MapVisitingOrderDependsOnTheSource) {
  Value v = parsed(R"({"b": 1, "a": 2, "b": 3})");
  auto keys = [&](DecodeSource s) {
    std::string seen;
    auto st = Decoder(s).map(v, [&](const std::string& k, const Value& e) -> Status<JsonError> {
      seen += k + "=" + std::to_string(e.as_u64()) + ";";
      return Unit{};
    });
    EXPECT_TRUE(st.ok());
    return seen;
  };
  EXPECT_EQ(keys(DecodeSource::Value), "a=2;b=3;");
  EXPECT_EQ(keys(DecodeSource::Text), "b=1;a=2;b=3;");
  EXPECT_EQ(Decoder(DecodeSource::Value).map(parsed("[]"), nullptr).error().message(),
            "invalid type: sequence, expected a map");
  EXPECT_EQ(Decoder(DecodeSource::Value).sequence(parsed("{}"), nullptr).error().message(),
            "invalid type: map, expected a sequence");
}

TEST(JsonDecode, ValuesBuiltInMemoryHaveNoPosition) {
  Decoder dec(DecodeSource::Text);
  auto r = dec.string(Value::from_u64(7));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "invalid type: integer `7`, expected a string");
}

}  // namespace
}  // namespace kestrune::json
