// Stored receipts of the order, refund and return commands: written in the
// form the receipt store keeps, read back through each command's replay
// reader, and refused with the reader's own text when a member is missing or
// of the wrong type.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"
#include "engine/kernel/commands/order_commands.hpp"
#include "engine/kernel/commands/payments_create.hpp"
#include "engine/kernel/commands/returns_transition.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {
namespace {

// Both helpers call value() unchecked, so they are meant for literals known to parse. The scale of
// the text is part of the fixture: "9.9500" must not turn into 9.95.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }
Uuid id(const char* text) { return Uuid::parse(text).value(); }

// Two lines (one without a variant), a shipping address without line2 and
// state, no billing address; fractions of 0, 3, 6 and 9 digits.
orders::Order sample_order() {
  orders::Order o;
  o.id = id("11111111-1111-4111-8111-111111111111");
  o.order_number = "ORD-1";
  o.customer_id = id("22222222-2222-4222-8222-222222222222");
  o.status = OrderStatus::PartiallyShipped;
  // 1735689600 is 2025-01-01T00:00:00Z, the base that the other fixture times are offset from.
  o.order_date = Instant::from_unix_seconds(1735689600);
  o.total_amount = dec("59.90");
  o.currency = CurrencyCode::parse("EUR").value();
  o.payment_status = PaymentStatus::PartiallyRefunded;
  o.fulfillment_status = FulfillmentStatus::PartiallyFulfilled;
  o.tracking_number = "TRK-1";
  o.shipping_address = orders::Address{"1 Main St", std::nullopt, "Springfield", std::nullopt, "12345", "US"};
  // The lines differ on purpose: the first has no variant and nothing shipped, the second has a
  // variant and one unit shipped. Their totals of 29.95 add up to the order's 59.90.
  for (int i = 0; i < 2; ++i) {
    orders::OrderItem item;
    item.id = Uuid::new_v4();
    item.order_id = o.id;
    item.product_id = Uuid::new_v4();
    if (i == 1) item.variant_id = Uuid::new_v4();
    item.sku = i == 0 ? "B-2" : "A-1";  // not in key order: the list keeps its own
    item.name = "Item";
    item.quantity = 3;
    item.shipped_quantity = i;
    item.unit_price = dec("9.9500");
    item.discount = dec("0");
    item.tax_amount = dec("1.10");
    item.total = dec("29.95");
    o.items.push_back(item);
  }
  o.version = 7;
  // The nanosecond arguments choose the printed width: 123000000 gives .123 here, and 123456000
  // gives .123456 on the next line.
  o.created_at = Instant::from_unix_seconds(1735689600, 123000000);
  o.updated_at = Instant::from_unix_seconds(1735689601, 123456000);
  return o;
}

// The reason and refunded_at stay unset so that the null path is exercised. The single nanosecond
// in created_at forces all nine fraction digits and would vanish under any coarser rounding.
payments::Refund sample_refund() {
  payments::Refund r;
  r.id = id("33333333-3333-4333-8333-333333333333");
  r.refund_number = "REF-1";
  r.payment_id = id("44444444-4444-4444-8444-444444444444");
  r.status = payments::RefundStatus::Pending;
  r.amount = dec("12.50");
  r.currency = CurrencyCode::parse("USD").value();
  r.idempotency_key = "key-1";
  r.created_at = Instant::from_unix_seconds(1735689600, 1);
  r.updated_at = r.created_at;
  return r;
}

// Covers both states of an item, with and without a disposition. The amounts keep three decimals,
// so a reader that normalises the scale would change the stored text.
returns::Return sample_return() {
  returns::Return r;
  r.id = id("55555555-5555-4555-8555-555555555555");
  r.order_id = id("11111111-1111-4111-8111-111111111111");
  r.customer_id = id("22222222-2222-4222-8222-222222222222");
  r.status = ReturnStatus::Inspecting;
  r.reason = ReturnReason::NotAsDescribed;
  r.refund_amount = dec("20.000");
  r.notes = "boxed";
  for (int i = 0; i < 2; ++i) {
    returns::ReturnItem item;
    item.id = Uuid::new_v4();
    item.return_id = r.id;
    item.order_item_id = Uuid::new_v4();
    item.sku = i == 0 ? "Z-9" : "A-1";
    item.name = "Item";
    item.quantity = 1;
    item.condition = returns::ItemCondition::Opened;
    item.refund_amount = dec("10.000");
    // Only the first item has been disposed of. The second leaves all three disposition fields
    // empty, which must be written as null and read back as none.
    if (i == 0) {
      item.disposition = returns::ReturnDisposition::ReturnToVendor;
      item.disposition_at = Instant::from_unix_seconds(1735689700, 500000000);
      item.disposition_by = "clerk";
    }
    r.items.push_back(item);
  }
  r.version = 3;
  r.created_at = Instant::from_unix_seconds(1735689600);
  r.updated_at = Instant::from_unix_seconds(1735689602, 999999999);
  return r;
}

// Ties a command's sample result to the reader that must understand it, so one test body can serve
// all three commands. The reader is held by reference and the types as views, so what they refer
// to must outlive the entry.
struct Codec {
  const char* name;
  std::string_view command_type;
  std::string_view aggregate_type;
  json::Value result;
  const ResultReader& reader;
};

// The position is part of the contract: tests index this list as 0 for order, 1 for refund and 2
// for return. Item ids are random on each call, so results from two separate calls do not compare
// equal.
std::vector<Codec> codecs() {
  return {
      {"order", kOrdersShip, "order", order_json(sample_order()), order_result_reader()},
      {"refund", kPaymentsCreateRefund, "refund", refund_json(sample_refund()), refund_result_reader()},
      {"return", kReturnsTransition, "return", return_json(sample_return()), return_result_reader()},
  };
}

// Builds a receipt with its optional members filled in, which makes it the base for the rejected
// form and for the damage cases.
ExecutionReceipt succeeded(const Codec& codec) {
  ExecutionReceipt r;
  r.contract_version = "1.0";
  r.receipt_id = Uuid::new_v4();
  r.command_id = Uuid::new_v4();
  r.idempotency_key = "key-1";
  r.command_type = std::string(codec.command_type);
  r.status = ExecutionStatus::Succeeded;
  r.result = codec.result;
  r.retry = RetryDisposition::SameKey;
  r.aggregate_type = std::string(codec.aggregate_type);
  // The aggregate id is taken from the result so that the two agree. This needs the result to be
  // an object with a string member id, as find() is dereferenced unchecked.
  r.aggregate_id = codec.result.find("id")->as_string();
  r.version_before = 2;
  r.version_after = 3;
  r.event_ids = {Uuid::new_v4(), Uuid::new_v4()};
  r.policy = PolicyDecisionEvidence{"v1", "decision-1", true, {"a", "b"}};
  r.audit_hash = std::string(64, 'f');
  // The two times are one nanosecond apart and print with different widths, .120 and .120000001,
  // so losing precision on either would show in the text.
  r.started_at = Instant::from_unix_seconds(1735689600, 120000000);
  r.completed_at = Instant::from_unix_seconds(1735689600, 120000001);
  return r;
}

// Starts from the success form and clears what a refusal lacks: result, aggregate id, version
// after, events and audit hash. The policy evidence, aggregate type and version_before of 2
// remain, so the text mixes present and null members.
ExecutionReceipt rejected(const Codec& codec) {
  ExecutionReceipt r = succeeded(codec);
  r.status = ExecutionStatus::Rejected;
  r.result.reset();
  r.error_code = "kernel.version_conflict";
  r.error_message = "version does not match expected_version";
  r.retry = RetryDisposition::AfterConflict;
  r.aggregate_id.reset();
  r.version_after.reset();
  r.event_ids.clear();
  r.audit_hash.reset();
  r.completed_at = r.started_at;
  return r;
}

// The text the receipt store keeps for a receipt.
std::string stored_text(const json::Value& receipt) { return json::to_compact_sorted(receipt); }

// What a replay makes of a stored text: the receipt, written again.
Result<std::string, std::string> replayed(const std::string& text, const ResultReader& reader) {
  // A text passes through parse, read and write, and stops at the first step that fails with that
  // step's message. Since the output is sorted again, equal receipts give equal bytes whatever
  // order their members had.
  auto parsed = json::parse(text);
  if (!parsed.ok()) return Err(parsed.error().message());
  const json::Decoder dec(json::DecodeSource::Value);
  ExecutionReceipt back;
  auto read = read_receipt(dec, parsed.value(), reader, back);
  if (!read.ok()) return Err(read.error().message());
  return stored_text(receipt_json(back));
}

TEST(KernelReceiptCodecs, StoredReceiptsReadBackByteForByte) {
  for (const Codec& codec : codecs()) {
    SCOPED_TRACE(codec.name);
    // The rejected form matters as much as the success form, because there the reader must cope
    // with a null result instead of handing it to the command's own reader.
    for (const ExecutionReceipt& receipt : {succeeded(codec), rejected(codec)}) {
      const std::string text = stored_text(receipt_json(receipt));
      auto back = replayed(text, codec.reader);
      ASSERT_TRUE(back.ok()) << back.error();
      EXPECT_EQ(back.value(), text);
    }
    // The array form of the 19 members reads to the same receipt.
    const json::Value object = receipt_json(succeeded(codec));
    // Values are taken in the order receipt_json wrote them, because an array has no names and is
    // read by position. Reordering the members in the writer without the reader would break this.
    // Only the outermost object is flattened; the result inside stays an object.
    json::Value array = json::Value::array();
    for (const json::Member& m : object.as_object()) array.push_back(m.value);
    auto from_array = replayed(stored_text(array), codec.reader);
    ASSERT_TRUE(from_array.ok()) << from_array.error();
    EXPECT_EQ(from_array.value(), stored_text(object));
  }
}

// Looks at the written JSON directly. The round trip alone would not notice a writer and reader
// that agree on a wrong form, such as sorted items or trimmed decimals.
TEST(KernelReceiptCodecs, ResultsKeepOrderScaleNullsAndFractions) {
  const std::vector<Codec> all = codecs();
  const json::Value& order = all[0].result;
  EXPECT_EQ(order.find("items")->as_array()[0].find("sku")->as_string(), "B-2");
  EXPECT_TRUE(order.find("items")->as_array()[0].find("variant_id")->is_null());
  EXPECT_TRUE(order.find("shipping_address")->find("line2")->is_null());
  EXPECT_TRUE(order.find("billing_address")->is_null());
  EXPECT_EQ(order.find("items")->as_array()[0].find("unit_price")->as_string(), "9.9500");
  // 1735689601 s with 123456000 ns: one second past the base, and six digits are enough.
  EXPECT_EQ(order.find("updated_at")->as_string(), "2025-01-01T00:00:01.123456Z");
  const json::Value& refund = all[1].result;
  EXPECT_TRUE(refund.find("refunded_at")->is_null());
  EXPECT_EQ(refund.find("created_at")->as_string(), "2025-01-01T00:00:00.000000001Z");
  const json::Value& ret = all[2].result;
  EXPECT_EQ(ret.find("refund_amount")->as_string(), "20.000");
  EXPECT_TRUE(ret.find("items")->as_array()[1].find("disposition")->is_null());
  EXPECT_EQ(ret.find("items")->as_array()[0].find("disposition")->as_string(), "return_to_vendor");
}

// One step into a stored receipt: a member name or an array index.
using Step = std::variant<const char*, std::size_t>;

// Follows the path from the root and returns null as soon as a named member is absent. A member
// that is present but holds JSON null still gives a valid pointer, and an empty path gives the
// root itself.
json::Value* walk(json::Value& root, const std::vector<Step>& path) {
  json::Value* at = &root;
  for (const Step& step : path) {
    if (const auto* key = std::get_if<const char*>(&step)) {
      at = at->find(*key);
    } else {
      at = &at->as_array().at(std::get<std::size_t>(step));
    }
    if (at == nullptr) return nullptr;
  }
  return at;
}

// The path is taken by value because its last step is popped off to reach the parent. For result,
// items, 0, sku it walks to the first item and erases sku there; a one-step path leaves nothing to
// walk and erases from the root. The last step must be a name, or std::get throws.
void remove_member(json::Value& root, std::vector<Step> path) {
  const char* key = std::get<const char*>(path.back());
  path.pop_back();
  json::Object& members = walk(root, path)->as_object();
  // A name that is not there erases nothing and raises no error, so callers have to notice a wrong
  // path themselves.
  std::erase_if(members, [&](const json::Member& m) { return m.key == key; });
}

TEST(KernelReceiptCodecs, DamagedStoredReceiptsFailWithTheReadersText) {
  // One case damages one place in an otherwise good receipt, so the expected message can only come
  // from that place. An empty replacement means removal, which differs from replacing with JSON
  // null.
  struct Case {
    std::size_t codec;  // order, refund, return
    std::vector<Step> path;
    std::optional<json::Value> replacement;  // none removes the member
    const char* message;
  };
  const json::Value wrong_int = json::Value::from_i64(7);
  // One above the largest i32, 2147483647. It is still an integer, so the reader must report an
  // invalid value and not an invalid type.
  const json::Value too_big = json::Value::from_i64(2147483648);
  const Case cases[] = {
      // The receipt's own members, the same for every result type.
      {0, {"retry"}, std::nullopt, "missing field `retry`"},
      {1, {"command_id"}, std::nullopt, "missing field `command_id`"},
      {2, {"completed_at"}, std::nullopt, "missing field `completed_at`"},
      {0, {"status"}, wrong_int, "invalid type: integer `7`, expected string or map"},
      {1, {"status"}, json::Value("Succeeded"), "unknown variant `Succeeded`, expected one of `previewed`, "
                                                "`succeeded`, `rejected`, `failed`"},
      {2, {"version_before"}, json::Value("2"), "invalid type: string \"2\", expected i32"},
      {0, {"event_ids", std::size_t{0}}, wrong_int, "invalid type: integer `7`, expected a formatted UUID string"},
      {1, {"event_ids"}, json::Value("x"), "invalid type: string \"x\", expected a sequence"},
      // Order result.
      {0, {"result", "customer_id"}, std::nullopt, "missing field `customer_id`"},
      {0, {"result", "status"}, json::Value("Shipped"),
       "unknown variant `Shipped`, expected one of `pending`, `confirmed`, `processing`, `partially_shipped`, "
       "`shipped`, `delivered`, `cancelled`, `refunded`"},
      {0, {"result", "version"}, too_big, "invalid value: integer `2147483648`, expected i32"},
      {0, {"result", "items", std::size_t{1}, "quantity"}, json::Value("3"),
       "invalid type: string \"3\", expected i32"},
      {0, {"result", "items", std::size_t{0}, "sku"}, std::nullopt, "missing field `sku`"},
      {0, {"result", "shipping_address", "city"}, std::nullopt, "missing field `city`"},
      {0, {"result", "items"}, json::Value::object(), "invalid type: map, expected a sequence"},
      // Refund result.
      {1, {"result", "currency"}, std::nullopt, "missing field `currency`"},
      {1, {"result", "updated_at"}, std::nullopt, "missing field `updated_at`"},
      {1, {"result", "refund_number"}, wrong_int, "invalid type: integer `7`, expected a string"},
      {1, {"result", "amount"}, json::Value(true),
       "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number"},
      {1, {"result", "status"}, json::Value("Completed"),
       "unknown variant `Completed`, expected one of `pending`, `processing`, `completed`, `failed`, `cancelled`"},
      {1, {"result"}, wrong_int, "invalid type: integer `7`, expected struct Refund"},
      // Return result.
      {2, {"result", "customer_id"}, std::nullopt, "missing field `customer_id`"},
      {2, {"result", "items"}, std::nullopt, "missing field `items`"},
      {2, {"result", "version"}, json::Value("3"), "invalid type: string \"3\", expected i32"},
      {2, {"result", "items", std::size_t{0}, "condition"}, json::Value("mint"),
       "unknown variant `mint`, expected one of `new`, `opened`, `used`, `damaged`, `defective`"},
      {2, {"result", "items", std::size_t{1}, "refund_amount"}, std::nullopt, "missing field `refund_amount`"},
      {2, {"result", "reason"}, json::Value::array(), "invalid type: sequence, expected string or map"},
  };
  const std::vector<Codec> all = codecs();
  for (const Case& c : cases) {
    const Codec& codec = all[c.codec];
    // Rebuilt for every case, so damage from one case does not leak into the next.
    json::Value stored = receipt_json(succeeded(codec));
    if (c.replacement) {
      // A replacement overwrites an existing member and never adds one, so a path that leads
      // nowhere stops the test here.
      json::Value* target = walk(stored, c.path);
      ASSERT_NE(target, nullptr) << c.message;
      *target = *c.replacement;
    } else {
      // Should the path match nothing, the receipt stays intact, the replay succeeds and the check
      // below fails, so a misspelled name does not go unnoticed.
      remove_member(stored, c.path);
    }
    auto back = replayed(stored_text(stored), codec.reader);
    ASSERT_FALSE(back.ok()) << codec.name << ": " << c.message;
    // The whole text is compared, so rewording a reader's message or changing the order of the
    // listed variants has to be matched in the table.
    EXPECT_EQ(back.error(), c.message) << codec.name;
  }
}

// The counterpart of the damage test: these members may be absent from the stored text without
// making the receipt unreadable. The cases cover the receipt's own level, the result, a nested
// address and a list item.
TEST(KernelReceiptCodecs, OptionalMembersMayBeLeftOut) {
  const std::vector<Codec> all = codecs();
  const struct {
    std::size_t codec;
    std::vector<Step> path;
  } cases[] = {
      {2, {"result", "notes"}},
      {2, {"result", "items", std::size_t{0}, "disposition"}},
      {1, {"result", "reason"}},
      {0, {"result", "billing_address"}},
      {0, {"result", "shipping_address", "line2"}},
      {0, {"event_ids"}},
      {1, {"audit_hash"}},
  };
  for (const auto& c : cases) {
    const Codec& codec = all[c.codec];
    json::Value stored = receipt_json(succeeded(codec));
    // Shows that the member was there to remove, since the removal itself reports nothing. Unset
    // members such as the refund's reason pass too, because they are written out as null.
    ASSERT_NE(walk(stored, c.path), nullptr);
    remove_member(stored, c.path);
    auto back = replayed(stored_text(stored), codec.reader);
    ASSERT_TRUE(back.ok()) << codec.name << ": " << back.error();
    // Left out reads as none and is written back as null (or an empty list).
    auto reread = json::parse(back.value());
    ASSERT_TRUE(reread.ok());
    // The same path must exist again after the replay. The first item's disposition, for example,
    // goes in as return_to_vendor, is removed, and comes back as null, while event_ids comes back
    // as an empty list.
    const json::Value* again = walk(reread.value(), c.path);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->is_null() || (again->is_array() && again->as_array().empty())) << codec.name;
  }
}

}  // namespace
}  // namespace kestrune::kernel
