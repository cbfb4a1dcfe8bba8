// Reading returns back: the column forms the row mappers accept and refuse,
// and the JSON readers that rebuild a return.
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/kernel/commands/returns_transition.hpp"
#include "tests/engine/returns/returns_test_support.hpp"

namespace kestrune::returns {
namespace {

// A return is rebuilt here by two separate paths, and they differ in how strict they are. The
// column tests store a return, rewrite its rows with raw SQL and read it back through the
// repository, where enumeration names match in several spellings and any case. The JSON tests need
// no stored row: they alter a fixed document and hand it to kernel::read_return, which takes exact
// names only. In both, a refusal is checked by its error text, so that wording is part of what the
// tests hold fixed.
class ReturnRows : public testing::ReturnStore {
 protected:
  // The return has a single line, so items[0] is its only item and the unfiltered updates of
  // return_items below touch just that row.
  Return stored() {
    orders::Order o = shipped_order({line("SKU-A", 2)});
    return make_return(o, {{0, 1}});
  }
  Result<std::optional<Return>, CommerceError> read(const Uuid& id) { return returns_->get(id); }
};

TEST_F(ReturnRows, ColumnsAcceptTheAlternativeFormsInAnyCase) {
  Return r = stored();
  const std::string id = r.id.to_string();
  struct Case {
    std::string sql;
    ReturnStatus status;
    ReturnReason reason;
    std::optional<ReturnDisposition> disposition;
  };
  // Each case is a SET list put into the UPDATE below. Every case sets both status and reason, so
  // nothing carries over from the case before it.
  for (const Case& c :
       {Case{"status = 'CANCELED', reason = 'WrongItem'", ReturnStatus::Cancelled, ReturnReason::WrongItem, {}},
        Case{"status = 'In_Transit', reason = 'wrong_ITEM'", ReturnStatus::InTransit, ReturnReason::WrongItem, {}},
        Case{"status = 'intransit', reason = 'NoLongerNeeded'", ReturnStatus::InTransit, ReturnReason::NoLongerNeeded,
             {}}}) {
    ASSERT_EQ(exec("UPDATE returns SET " + c.sql + " WHERE id = '" + id + "'"), SQLITE_OK);
    auto got = read(r.id);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ((*got)->status, c.status);
    EXPECT_EQ((*got)->reason, c.reason);
  }
  // An empty text in the column reads as no disposition, not as an unknown variant.
  exec("UPDATE return_items SET disposition = ''");
  EXPECT_FALSE(read(r.id).value()->items[0].disposition.has_value());
  exec("UPDATE return_items SET disposition = 'ReturnToVendor'");
  EXPECT_EQ(read(r.id).value()->items[0].disposition, ReturnDisposition::ReturnToVendor);
}

TEST_F(ReturnRows, UnknownFormsFailTheReadNamingTheType) {
  Return r = stored();
  const std::string id = r.id.to_string();
  struct Case {
    std::string sql;
    std::string message;
  };
  // The cases run in order on the same rows, and each one first puts right the column the previous
  // case spoiled. The second sets status back to 'requested' before it spoils reason, for
  // instance. Reordering them would leave two bad columns at once, and the message could then name
  // the other type.
  for (const Case& c : {
           Case{"UPDATE returns SET status = 'lost'",
                "Database error: Conversion error from type Text at index: 0, Invalid "
                "kestrune_core::models::returns::ReturnStatus for return.status: 'lost' - Matching variant not found"},
           Case{"UPDATE returns SET status = 'requested', reason = 'bored'",
                "Database error: Conversion error from type Text at index: 0, Invalid "
                "kestrune_core::models::returns::ReturnReason for return.reason: 'bored' - Matching variant not found"},
           Case{"UPDATE returns SET reason = 'other'; UPDATE return_items SET condition = 'mint'",
                "Database error: Conversion error from type Text at index: 0, Invalid "
                "kestrune_core::models::returns::ItemCondition for return_item.condition: 'mint' - Matching variant "
                "not found"},
           Case{"UPDATE return_items SET condition = 'new', disposition = 'burn'",
                "Database error: Conversion error from type Text at index: 0, Invalid "
                "kestrune_core::models::returns::ReturnDisposition for return_item.disposition: 'burn' - Matching "
                "variant not found"},
       }) {
    ASSERT_EQ(exec(c.sql), SQLITE_OK);
    auto got = read(r.id);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.message);
  }
}

// The document mixes the accepted forms on purpose: status is a plain name while the item's
// condition is a map with one key, and the return's refund is a JSON number while the item's is a
// string. Optional fields such as notes are left out.
json::Value return_document() {
  return json::parse(R"({"id":"7f2c1b8e-3c59-4d51-9a6e-1f2d3c4b5a69","order_id":"0b8f1f5e-6a0c-4c34-8a77-6f1c3b2a1d09",
    "customer_id":"5d4c3b2a-1f0e-4d9c-8b7a-695847362514","status":"cancelled","reason":"wrong_item",
    "refund_amount":12.5,"items":[{"id":"11111111-2222-4333-8444-555555555555",
    "return_id":"7f2c1b8e-3c59-4d51-9a6e-1f2d3c4b5a69","order_item_id":"66666666-7777-4888-8999-aaaaaaaaaaaa",
    "sku":"A","name":"Item A","quantity":2,"condition":{"opened":null},"refund_amount":"12.50"}],
    "version":3,"created_at":"2026-03-01T10:00:00Z","updated_at":"2026-03-01T10:00:00Z"})")
      .value();
}

// Decodes as from an already parsed value. The duplicate key check below calls read_return itself
// because it needs the Text source instead.
Status<json::JsonError> decode(const json::Value& v, Return& out) {
  return kernel::read_return(json::Decoder(json::DecodeSource::Value), v, out);
}

TEST_F(ReturnRows, JsonReadersTakeExactNamesNumbersAndMaps) {
  Return r;
  auto ok = decode(return_document(), r);
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ(r.status, ReturnStatus::Cancelled);
  EXPECT_EQ(r.refund_amount->to_string(), "12.5");
  EXPECT_FALSE(r.notes.has_value());
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].condition, ItemCondition::Opened);
  // The string form keeps its trailing zero, so "12.50" does not become "12.5".
  EXPECT_EQ(r.items[0].refund_amount.to_string(), "12.50");

  // Copies the document member by member with one value replaced. The key must already be in the
  // document: for any other key the copy comes out unchanged, and a case built on it would test
  // nothing.
  const auto with = [](std::string_view key, json::Value value) {
    json::Value doc = return_document();
    json::Value out = json::Value::object();
    for (const auto& member : doc.as_object())
      out.add(member.key, member.key == key ? value : member.value);
    return out;
  };
  struct Case {
    json::Value doc;
    std::string starts;
  };
  // Both spellings of the status are refused here, although the column mapper above accepts
  // 'CANCELED'. A number is not turned into a name, nor a string into a version.
  for (const Case& c : {Case{with("status", json::Value("canceled")), "unknown variant `canceled`"},
                        Case{with("status", json::Value("Cancelled")), "unknown variant `Cancelled`"},
                        Case{with("status", json::Value::from_i64(3)), "invalid type: integer `3`, expected string or map"},
                        Case{with("version", json::Value("3")), "invalid type: string \"3\""}}) {
    Return bad;
    auto refused = decode(c.doc, bad);
    ASSERT_FALSE(refused.ok());
    // Only the start of the message is compared; rfind with position 0 matches at the beginning or
    // not at all.
    EXPECT_EQ(refused.error().description.rfind(c.starts, 0), 0u) << refused.error().description;
  }
  json::Value no_items = json::Value::object();
  const json::Value full = return_document();
  for (const auto& member : full.as_object())
    if (member.key != "items") no_items.add(member.key, member.value);
  // This object also receives the later decodes, and its fields are never checked; only the
  // results of those calls matter.
  Return bad;
  auto missing = decode(no_items, bad);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().description, "missing field `items`");
  auto short_array = decode(
      json::parse(R"(["7f2c1b8e-3c59-4d51-9a6e-1f2d3c4b5a69", "0b8f1f5e-6a0c-4c34-8a77-6f1c3b2a1d09"])").value(), bad);
  ASSERT_FALSE(short_array.ok());
  EXPECT_EQ(short_array.error().description, "invalid length 2, expected struct Return with 15 elements");
  // The array form: all fifteen fields in order, no more.
  json::Value as_array = json::Value::array();
  // The array form has no keys, so position alone decides which field a value belongs to. This
  // list must stay in the order the reader expects.
  const std::vector<std::string> order = {"id", "order_id", "customer_id", "status", "reason", "reason_details",
                                          "idempotency_key", "refund_amount", "refund_method", "tracking_number",
                                          "items", "notes", "version", "created_at", "updated_at"};
  // Five of the fifteen names, such as reason_details and notes, are not in the document. They
  // push a default json::Value to hold their place; skipping them would shift the later fields and
  // leave ten elements.
  for (const std::string& key : order) {
    json::Value field;
    for (const auto& member : full.as_object())
      if (member.key == key) field = member.value;
    as_array.push_back(field);
  }
  Return from_array;
  auto array_ok = decode(as_array, from_array);
  ASSERT_TRUE(array_ok.ok()) << array_ok.error().message();
  EXPECT_EQ(from_array.version, 3);
  // The sixteenth element is refused for being there, even though it carries no value.
  as_array.push_back(json::Value());
  auto long_array = decode(as_array, bad);
  ASSERT_FALSE(long_array.ok());
  EXPECT_EQ(long_array.error().description, "invalid length 16, expected fewer elements in array");

  // Unknown keys are passed over; a key given twice and an enumeration map of
  // two keys are refused.
  json::Value extra = full;
  extra.add("colour", json::Value("red"));
  EXPECT_TRUE(decode(extra, bad).ok());
  // (Read from JSON text, where a key can stand twice.)
  json::Value twice = full;
  // The document already has version 3, so the object now holds that key twice. The second value
  // does not win; the decode fails.
  twice.add("version", json::Value::from_i64(4));
  auto duplicate = kernel::read_return(json::Decoder(json::DecodeSource::Text), twice, bad);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().description, "duplicate field `version`");
  // Neither key is a status name, yet the error is about the number of keys and not about an
  // unknown variant.
  json::Value two_keys = json::parse(R"({"opened": null, "used": null})").value();
  auto wide = decode(with("status", two_keys), bad);
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(wide.error().description, "invalid value: map, expected map with a single key");
  // One item in array form with a single element. The error names ReturnItem and its 11 elements,
  // so the length rule holds for nested structures too.
  json::Value short_item = json::parse(R"([["11111111-2222-4333-8444-555555555555"]])").value();
  auto items = decode(with("items", short_item), bad);
  ASSERT_FALSE(items.ok());
  EXPECT_EQ(items.error().description, "invalid length 1, expected struct ReturnItem with 11 elements");
  auto scalar = decode(json::Value(true), bad);
  ASSERT_FALSE(scalar.ok());
  EXPECT_EQ(scalar.error().description, "invalid type: boolean `true`, expected struct Return");
}

}  // namespace
}  // namespace kestrune::returns
