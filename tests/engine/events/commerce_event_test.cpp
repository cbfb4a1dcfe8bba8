// The event model: the kind table, the JSON writer's exact text and the
// reader's results and messages.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"
#include "engine/events/commerce_event.hpp"
#include "engine/events/event_fields.hpp"
#include "engine/events/event_kinds.hpp"

namespace kestrune::events {
namespace {

// These three helpers take the parsed value without looking at the outcome first, so callers must
// pass literals that do parse.
Uuid uuid(std::string_view text) { return *Uuid::parse(text); }
Decimal dec(std::string_view text) { return *Decimal::parse(text); }
Instant at(std::string_view text) { return *Instant::parse_rfc3339(text); }

std::string message_of(std::string_view text) {
  auto r = parse_commerce_event_json(text);
  if (r.ok()) return "<ok>";
  return r.error().message();
}

// Like message_of, but takes the error's description alone, without the position, so expected
// texts need no counted columns.
std::string description_of(std::string_view text) {
  auto r = parse_commerce_event_json(text);
  if (r.ok()) return "<ok>";
  return r.error().description;
}

// Pins what a parsed comparison would miss: the order of the members, the trailing zero of 59.90,
// the count as a bare number beside decimals in quotes, and all nine fraction digits of the
// timestamp.
TEST(CommerceEventJson, OrderCreatedIsWrittenByteForByte) {
  CommerceEvent e = OrderCreated{uuid("00000000-0000-4000-8000-000000000001"),
                                 uuid("00000000-0000-4000-8000-000000000002"), dec("59.90"), 2,
                                 at("2025-01-02T03:04:05.123456789Z")};
  EXPECT_EQ(e.to_json(),
            "{\"type\":\"order_created\",\"order_id\":\"00000000-0000-4000-8000-000000000001\","
            "\"customer_id\":\"00000000-0000-4000-8000-000000000002\",\"total_amount\":\"59.90\","
            "\"item_count\":2,\"timestamp\":\"2025-01-02T03:04:05.123456789Z\"}");
  // serialize appends, it does not overwrite.
  std::string buffer = "x";
  e.serialize(buffer);
  EXPECT_EQ(buffer, "x" + e.to_json());
}

// The kind table as the event model defines it: index order, names, tags and
// field counts.
struct KindRow {
  std::string_view kind;
  std::string_view event_type;
  // Counts the timestamp but not "type". An order_cancelled row says 3, so its JSON object has 4
  // members and its array form has 3 elements after the tag.
  std::size_t fields;
};
// A row's position is part of the expectation: row i is compared with kEventKinds[i] and with
// alternative i of the event's variant. A new kind must be inserted here at the same index, and
// the literal indexes used in the tests below must then be moved to match.
const KindRow kExpectedKinds[] = {
    {"OrderCreated", "order_created", 5}, {"OrderStatusChanged", "order_status_changed", 4},
    {"OrderPaymentStatusChanged", "order_payment_status_changed", 4},
    {"OrderFulfillmentStatusChanged", "order_fulfillment_status_changed", 4},
    {"OrderCancelled", "order_cancelled", 3}, {"OrderItemAdded", "order_item_added", 5},
    {"OrderItemRemoved", "order_item_removed", 3}, {"InventoryItemCreated", "inventory_item_created", 4},
    {"InventoryAdjusted", "inventory_adjusted", 7}, {"InventoryReserved", "inventory_reserved", 6},
    {"InventoryReservationReleased", "inventory_reservation_released", 4},
    {"InventoryReservationConfirmed", "inventory_reservation_confirmed", 4},
    {"LowStockAlert", "low_stock_alert", 5}, {"CustomerCreated", "customer_created", 3},
    {"CustomerUpdated", "customer_updated", 3}, {"CustomerStatusChanged", "customer_status_changed", 4},
    {"CustomerAddressAdded", "customer_address_added", 3}, {"ProductCreated", "product_created", 4},
    {"ProductUpdated", "product_updated", 3}, {"ProductStatusChanged", "product_status_changed", 4},
    {"ProductVariantAdded", "product_variant_added", 4}, {"ProductVariantUpdated", "product_variant_updated", 3},
    {"CustomObjectTypeCreated", "custom_object_type_created", 3},
    {"CustomObjectTypeUpdated", "custom_object_type_updated", 4},
    {"CustomObjectTypeDeleted", "custom_object_type_deleted", 3},
    {"CustomObjectCreated", "custom_object_created", 5}, {"CustomObjectUpdated", "custom_object_updated", 4},
    {"CustomObjectDeleted", "custom_object_deleted", 3}, {"ReturnRequested", "return_requested", 6},
    {"ReturnStatusChanged", "return_status_changed", 4}, {"ReturnApproved", "return_approved", 3},
    {"ReturnRejected", "return_rejected", 4}, {"ReturnCompleted", "return_completed", 4},
    {"RefundIssued", "refund_issued", 5}, {"CartCreated", "cart_created", 3},
    {"CartItemAdded", "cart_item_added", 5}, {"CartStatusChanged", "cart_status_changed", 4},
    {"CartCheckoutCompleted", "cart_checkout_completed", 4}, {"PaymentCreated", "payment_created", 5},
    {"PaymentStatusChanged", "payment_status_changed", 4}, {"PaymentCompleted", "payment_completed", 4},
    {"ShipmentCreated", "shipment_created", 5}, {"ShipmentDelivered", "shipment_delivered", 3},
    {"InvoiceCreated", "invoice_created", 5}, {"InvoiceStatusChanged", "invoice_status_changed", 4},
    {"SubscriptionCreated", "subscription_created", 5},
    {"SubscriptionStatusChanged", "subscription_status_changed", 4},
    {"SubscriptionRenewed", "subscription_renewed", 3}, {"SubscriptionCancelled", "subscription_cancelled", 3},
    {"GiftCardCreated", "gift_card_created", 4}, {"GiftCardRedeemed", "gift_card_redeemed", 4},
    {"StoreCreditIssued", "store_credit_issued", 5}, {"StoreCreditApplied", "store_credit_applied", 4},
    {"LoyaltyPointsEarned", "loyalty_points_earned", 5}, {"LoyaltyPointsRedeemed", "loyalty_points_redeemed", 4},
    {"X402IntentCreated", "x402_intent_created", 8}, {"X402IntentSigned", "x402_intent_signed", 4},
    {"X402IntentSequenced", "x402_intent_sequenced", 4}, {"X402IntentSettled", "x402_intent_settled", 4},
    {"X402IntentFailed", "x402_intent_failed", 3}, {"X402IntentExpired", "x402_intent_expired", 2},
    {"AgentCardCreated", "agent_card_created", 5}, {"AgentCardVerified", "agent_card_verified", 4},
    {"AgentCardSuspended", "agent_card_suspended", 3}, {"AgentCardReactivated", "agent_card_reactivated", 2},
    {"A2AQuoteRequested", "a2a_quote_requested", 6}, {"A2AQuoteAccepted", "a2a_quote_accepted", 4},
    {"A2AQuoteRejected", "a2a_quote_rejected", 4}, {"A2APurchaseInitiated", "a2a_purchase_initiated", 7},
    {"A2APurchasePaid", "a2a_purchase_paid", 4}, {"A2ADeliveryConfirmed", "a2a_delivery_confirmed", 6},
    {"FixedAssetPlacedInService", "fixed_asset_placed_in_service", 5},
    {"FixedAssetDisposed", "fixed_asset_disposed", 6}, {"FixedAssetWrittenOff", "fixed_asset_written_off", 5},
    {"DepreciationPosted", "depreciation_posted", 6}, {"RevenueRecognized", "revenue_recognized", 4},
    {"RevenueContractCompleted", "revenue_contract_completed", 5},
    {"CycleCountCompleted", "cycle_count_completed", 6},
    {"ThreeWayMatchVarianceDetected", "three_way_match_variance_detected", 5},
    {"FxRevaluationPosted", "fx_revaluation_posted", 5}, {"MonthEndCloseCompleted", "month_end_close_completed", 7},
};
// The tests index this table up to kEventKindCount, so unequal sizes have to stop the build before
// a loop can run past the end or skip a row.
static_assert(std::size(kExpectedKinds) == kEventKindCount);

// Fills every field of a kind with a value that differs per field (seed), or
// leaves the optional ones empty.
struct Filler {
  // Shifts all values of one event. Field n gets s = seed * 31 + n, so seed 1 numbers its fields
  // from 31, seed 2 from 62 and seed 3 from 93, and no number is shared between seeds while a kind
  // has fewer than 31 fields.
  int seed;
  bool optionals;

  // Picks a value by the field's wire form, at compile time, so only the branch that suits the
  // member's type is instantiated. The values are chosen to be hard to write and read back: range
  // ends, characters that need escaping, empty lists. An optional field is left untouched when
  // optionals is false and stays empty, as make() created it.
  template <typename Kind, typename Member, Wire W>
  void fill(Kind& kind, const FieldDef<Kind, Member, W>& field, int n) const {
    Member& m = kind.*(field.member);
    const int s = seed * 31 + n;
    if constexpr (W == Wire::Uuid || W == Wire::OptionalUuid) {
      Uuid::Bytes b{};
      // The cast keeps the low eight bits. With s = 31 the bytes start 217, 230, 243 and then 0,
      // since 217 + 39 is 256.
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(s * 7 + i * 13);
      if (W == Wire::Uuid || optionals) m = Uuid(b);
    } else if constexpr (W == Wire::Decimal) {
      // Odd s gives a negative value with a trailing zero, even s a zero with three decimals, so
      // both sign and scale must survive. The next line replaces either one when s is a multiple
      // of three, as with s = 33, by a value of 29 digits that a double could not hold exactly.
      m = dec(s % 2 ? "-12.50" : "0.000") ;
      if (s % 3 == 0) m = dec("7922816251426433759354395033.5");
    } else if constexpr (W == Wire::Text || W == Wire::OptionalText) {
      // Holds a quote, a backslash, a newline, a tab, another control character, a slash and a
      // two-byte UTF-8 letter. The number at the end tells the fields of one event apart, so two
      // swapped text fields would show.
      if (W == Wire::Text || optionals) m = "t\"\\\n\t\x01/\xC3\xA9 " + std::to_string(s);
    } else if constexpr (W == Wire::Timestamp) {
      m = Instant::from_unix_seconds(1735787045 + s, static_cast<std::uint64_t>(s) * 1000);
    } else if constexpr (W == Wire::Date) {
      // The remainder keeps the day within 1 to 28, so from_ymd gets a valid date for each s. With
      // s = 31 the day is 4.
      m = *Date::from_ymd(2025, 3, 1 + s % 28);
    } else if constexpr (W == Wire::Currency) {
      // Given in lower case on purpose: the currency is held in upper case, so the event writes
      // "EUR" and reads back equal.
      m = *CurrencyCode::parse("eur");
    } else if constexpr (W == Wire::I32) {
      // The lowest 32-bit value plus s. It is spelled as a subtraction because 2147483648 does not
      // fit an int, so its negation would not be an int constant. With s = 31 the result is
      // -2147483617.
      m = -2147483647 - 1 + s;
    } else if constexpr (W == Wire::I64) {
      m = -9223372036854775807LL + s;
    } else if constexpr (W == Wire::OptionalU8) {
      // Gives 253, 254 or 255, the top of the range, where a signed byte would turn negative.
      if (optionals) m = static_cast<std::uint8_t>(255 - s % 3);
    } else if constexpr (W == Wire::U32) {
      m = 4294967295u - static_cast<std::uint32_t>(s);
    } else if constexpr (W == Wire::U64 || W == Wire::Count) {
      // These lie above the signed 64-bit range and are too close together for a double, so the
      // round trip fails if the reader goes through either type.
      m = 18446744073709551615ULL - static_cast<std::uint64_t>(s);
    } else if constexpr (W == Wire::TextList) {
      m.clear();
      // Makes a list of 0, 1 or 2 entries. With s = 33 it is empty and with s = 31 it is just
      // "f0", so the empty list is covered too.
      for (int i = 0; i < s % 3; ++i) m.push_back("f" + std::to_string(i));
    } else {
      // The remainder stays within the enumeration's written names, and that index is taken
      // directly as the enumerator's value. This relies on the values counting up from zero in the
      // order of the names.
      m = static_cast<Member>(s % EventEnumNames<Member>::written.size());
    }
  }

  // Starts from a value-initialised kind, so fields that fill() skips are empty and not
  // indeterminate. The fold over the comma operator runs left to right, which makes n the field's
  // index in the KindFields order: 0 for the first, 1 for the next.
  template <typename Kind>
  Kind make() const {
    Kind kind{};
    int n = 0;
    std::apply([&](const auto&... field) { (fill(kind, field, n++), ...); }, KindFields<Kind>::fields);
    return kind;
  }
};

template <std::size_t I>
CommerceEvent make_event(const Filler& f) {
  return CommerceEvent(f.make<std::variant_alternative_t<I, CommerceEvent::Payload>>());
}

// Expands to one make_event call per index. A braced list is evaluated in order, so element i of
// the vector holds kind i, which the round-trip test checks before it uses the index for look-ups.
template <std::size_t... I>
std::vector<CommerceEvent> make_all(const Filler& f, std::index_sequence<I...>) {
  return {make_event<I>(f)...};
}

std::vector<CommerceEvent> all_kinds(const Filler& f) {
  return make_all(f, std::make_index_sequence<kEventKindCount>{});
}

TEST(CommerceEventKinds, TableNamesTagsAndFieldCounts) {
  std::set<std::string_view> types, tags;
  for (std::size_t i = 0; i < kEventKindCount; ++i) {
    SCOPED_TRACE(kExpectedKinds[i].kind);
    EXPECT_EQ(kEventKinds[i].kind, kExpectedKinds[i].kind);
    EXPECT_EQ(kEventKinds[i].event_type, kExpectedKinds[i].event_type);
    EXPECT_EQ(kEventKinds[i].field_count, kExpectedKinds[i].fields);
    std::string tag(kExpectedKinds[i].event_type);
    // Rows 65 to 70 are the A2A kinds, whose JSON tag differs from their event type:
    // "a2a_quote_requested" becomes "a2_a_quote_requested". For the other rows tag and event type
    // are the same. The range must move if a kind is inserted before it.
    if (i >= 65 && i <= 70) tag.replace(0, 4, "a2_a_");
    EXPECT_EQ(kEventKinds[i].tag, tag);
    types.insert(kEventKinds[i].event_type);
    tags.insert(kEventKinds[i].tag);
  }
  // A set drops duplicates, so reaching the full count proves that no two kinds share an event
  // type, and the next line proves the same for tags. With a shared tag the reader could not tell
  // two kinds apart.
  EXPECT_EQ(types.size(), kEventKindCount);
  EXPECT_EQ(tags.size(), kEventKindCount);
}

// Each kind is written and read back under three seeds, once with optional fields set and once
// with them empty. Comparing the events alone would miss a change of form, so the text written
// from the event read back is compared as well.
TEST(CommerceEventKinds, EveryKindRoundTripsWithOptionalsSetAndAbsent) {
  for (bool optionals : {true, false}) {
    for (int seed : {1, 2, 3}) {
      const auto events = all_kinds(Filler{seed, optionals});
      ASSERT_EQ(events.size(), kEventKindCount);
      for (std::size_t i = 0; i < events.size(); ++i) {
        const CommerceEvent& e = events[i];
        SCOPED_TRACE(std::string(kExpectedKinds[i].kind) + (optionals ? " with optionals" : " without"));
        // Asserted, not merely expected, because the rest of the loop body looks up names and
        // field counts by i.
        ASSERT_EQ(e.kind_index(), i);
        EXPECT_EQ(e.event_type(), kExpectedKinds[i].event_type);
        const std::string text = e.to_json();
        // "type" first with the tag, then one member per field, timestamp last.
        auto doc = json::parse(text);
        ASSERT_TRUE(doc.ok()) << text;
        const json::Object& members = doc->as_object();
        // The count holds without optionals too, because an empty optional field is written as
        // null and not left out. The extra one is "type".
        ASSERT_EQ(members.size(), kExpectedKinds[i].fields + 1) << text;
        EXPECT_EQ(members.front().key, "type");
        EXPECT_EQ(members.front().value.as_string(), e.json_tag());
        EXPECT_EQ(members.back().key, "timestamp");
        EXPECT_EQ(text.back(), '}');
        // Lists the kinds that have an optional field, by row: 4 is OrderCancelled, 55 is
        // X402IntentCreated. It is checked in both directions, so a listed kind must write a null
        // and no other may. Making a field optional, or moving a row, means changing this list.
        if (!optionals) EXPECT_EQ(text.find("null") != std::string::npos,
                                  i == 4 || i == 25 || i == 34 || i == 41 || i == 48 || i == 50 || i == 55 ||
                                      i == 67 || i == 68 || i == 70 || i == 79 || i == 80)
            << text;
        auto back = parse_commerce_event_json(text);
        ASSERT_TRUE(back.ok()) << back.error().message() << "\n" << text;
        EXPECT_EQ(*back, e);
        EXPECT_EQ(back->to_json(), text);
        // The array form of the same fields reads as the same event.
        std::string array = "[\"" + std::string(e.json_tag()) + "\"";
        // Starts at 1 because member 0 is "type", already placed first as the bare tag. The array
        // has no names, so values must follow in field order, and empty optionals keep their place
        // as null.
        for (std::size_t m = 1; m < members.size(); ++m) array += "," + json::to_compact(members[m].value);
        array += "]";
        auto from_array = parse_commerce_event_json(array);
        ASSERT_TRUE(from_array.ok()) << from_array.error().message() << "\n" << array;
        EXPECT_EQ(from_array->to_json(), text);
      }
    }
  }
}

// The original is destroyed before the copy is read. A copy that only pointed at the first event's
// list would be reading freed memory here.
TEST(CommerceEventKinds, CopiesOwnTheirLists) {
  auto* first = new CommerceEvent(CustomerUpdated{Uuid::new_v4(), {"name", "email"}, Instant::now()});
  CommerceEvent copy = *first;
  delete first;
  EXPECT_EQ(copy.get<CustomerUpdated>()->fields_changed, (std::vector<std::string>{"name", "email"}));
}

TEST(CommerceEventJson, TextsAreEscaped) {
  CommerceEvent e = CustomerCreated{uuid("00000000-0000-4000-8000-000000000001"),
                                    std::string("q\"b\\n\nt\t\x01 /\xC3\xA9\x7F\x08\x0C\r"),
                                    at("2025-01-02T03:04:05Z")};
  EXPECT_EQ(e.to_json(),
            "{\"type\":\"customer_created\",\"customer_id\":\"00000000-0000-4000-8000-000000000001\","
            "\"email\":\"q\\\"b\\\\n\\nt\\t\\u0001 /\xC3\xA9\x7F\\b\\f\\r\",\"timestamp\":\"2025-01-02T03:04:05Z\"}");
}

// "12.50" and "12.5" are equal as numbers but must stay different as text, and "0.00" must not
// shrink to "0". The second check shows that the reader keeps the scale as well.
TEST(CommerceEventJson, DecimalsKeepTheirScale) {
  for (std::string_view text : {"12.50", "12.5", "0.00", "-0.05", "-3", "0"}) {
    CommerceEvent e = SubscriptionRenewed{uuid("00000000-0000-4000-8000-000000000001"), dec(text),
                                          at("2025-01-02T03:04:05Z")};
    const std::string json = e.to_json();
    EXPECT_NE(json.find("\"billing_amount\":\"" + std::string(text) + "\""), std::string::npos) << json;
    EXPECT_EQ(parse_commerce_event_json(json)->to_json(), json);
  }
}

// The fraction comes in groups of three digits: none for a whole second, 120 ms as .120, 1000 ns
// as .000001 and 5 ns as nine digits. A year beyond 9999 gets a plus sign, one before zero a minus
// sign, and a leap second stays at 60. Each text must also read back as the same instant.
TEST(CommerceEventJson, TimestampsUseTheFewestFractionDigitsAndSignedYears) {
  struct Case {
    Instant when;
    std::string_view text;
  };
  const Instant base = at("2025-01-02T03:04:05Z");
  const Case cases[] = {
      {base, "2025-01-02T03:04:05Z"},
      {base.plus_millis(120), "2025-01-02T03:04:05.120Z"},
      {base.plus_nanos(1000), "2025-01-02T03:04:05.000001Z"},
      {base.plus_nanos(123456789), "2025-01-02T03:04:05.123456789Z"},
      {Date::from_ymd(10000, 1, 1)->start_of_day_utc(), "+10000-01-01T00:00:00Z"},
      {Date::from_ymd(-1, 12, 31)->start_of_day_utc().plus_nanos(5), "-0001-12-31T00:00:00.000000005Z"},
      {at("2016-12-31T23:59:60.5Z"), "2016-12-31T23:59:60.500Z"},
  };
  for (const Case& c : cases) {
    CommerceEvent e = X402IntentExpired{uuid("00000000-0000-4000-8000-000000000001"), c.when};
    const std::string json = e.to_json();
    EXPECT_NE(json.find("\"timestamp\":\"" + std::string(c.text) + "\""), std::string::npos) << json;
    auto back = parse_commerce_event_json(json);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back->timestamp(), c.when) << c.text;
  }
}

TEST(CommerceEventJson, ReaderAcceptsTheLenientForms) {
  // "type" anywhere, unknown members ignored, the array form, enumeration
  // objects, numbers for decimals, upper-case and braced UUIDs, offsets.
  auto a = parse_commerce_event_json(
      "{\"order_id\":\"{00000000-0000-4000-8000-00000000000A}\",\"source\":{\"nested\":[1,2]},"
      "\"from_status\":{\"pending\":null},\"to_status\":{\"refunded\":{}},"
      "\"timestamp\":\"2025-01-02 03:04:05+02:00\",\"Type\":1,\"type\":\"order_status_changed\"}  \n");
  // "Type" with a capital is just another unknown member, so its value 1 does no harm and the tag
  // is taken from "type" at the end.
  ASSERT_TRUE(a.ok()) << a.error().message();
  const auto* changed = a->get<OrderStatusChanged>();
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->order_id, uuid("00000000-0000-4000-8000-00000000000a"));
  EXPECT_EQ(changed->from_status, OrderStatus::Pending);
  EXPECT_EQ(changed->to_status, OrderStatus::Refunded);
  // The given time is 03:04:05 at two hours ahead of UTC, hence 01:04:05Z.
  EXPECT_EQ(changed->timestamp, at("2025-01-02T01:04:05Z"));

  auto b = parse_commerce_event_json(
      "[\"inventory_item_created\", 42, \"A-1\", \"Widget\", \"2025-01-02T03:04:05Z\"]");
  ASSERT_TRUE(b.ok()) << b.error().message();
  EXPECT_EQ(b->get<InventoryItemCreated>()->item_id, 42);

  auto c = parse_commerce_event_json(
      "{\"type\":\"subscription_renewed\",\"subscription_id\":\"urn:uuid:00000000-0000-4000-8000-000000000001\","
      "\"billing_amount\":12.5,\"timestamp\":\"2025-01-02T03:04:05Z\"}");
  ASSERT_TRUE(c.ok()) << c.error().message();
  EXPECT_EQ(c->get<SubscriptionRenewed>()->billing_amount.to_string(), "12.5");

  // The number 0.1 must come out as "0.1" and not as the digits of its nearest double. An exponent
  // is resolved, so "1.5e3" gives 1500, while "12.50" keeps its zero. The UUID here has no
  // hyphens, one more accepted form.
  for (auto [given, expected] : std::vector<std::pair<std::string, std::string>>{
           {"0.1", "0.1"}, {"\"1.5e3\"", "1500"}, {"\"12.50\"", "12.50"}, {"7", "7"}}) {
    auto d = parse_commerce_event_json(
        "{\"type\":\"subscription_renewed\",\"subscription_id\":\"00000000000040008000000000000001\","
        "\"billing_amount\":" + given + ",\"timestamp\":\"2025-01-02T03:04:05Z\"}");
    ASSERT_TRUE(d.ok()) << given << ": " << d.error().message();
    EXPECT_EQ(d->get<SubscriptionRenewed>()->billing_amount.to_string(), expected) << given;
  }

  // Optional fields: absent or null give no value; lower-case currencies
  // are held upper-case; second asset names map onto the written ones.
  auto e = parse_commerce_event_json(
      "{\"type\":\"x402_intent_created\",\"intent_id\":\"00000000-0000-4000-8000-000000000001\","
      "\"payer_address\":\"p\",\"payee_address\":\"q\",\"amount\":18446744073709551615,\"asset\":\"kr_usd\","
      "\"network\":\"arc_testnet\",\"timestamp\":\"2025-01-02T03:04:05Z\"}");
  ASSERT_TRUE(e.ok()) << e.error().message();
  EXPECT_FALSE(e->get<X402IntentCreated>()->cart_id.has_value());
  EXPECT_EQ(e->get<X402IntentCreated>()->asset, X402Asset::KrUsd);
  EXPECT_NE(e->to_json().find("\"asset\":\"krusd\",\"network\":\"arc_testnet\""), std::string::npos);
  EXPECT_NE(e->to_json().find("\"cart_id\":null"), std::string::npos);

  // In the array form the empty optional field needs an explicit null. Leaving it out would move
  // the timestamp into its place and make the array one element short.
  auto f = parse_commerce_event_json(
      "[\"fx_revaluation_posted\",\"2025-03-31\",\"eur\",\"-1.20\",null,\"2025-01-02T03:04:05Z\"]");
  ASSERT_TRUE(f.ok()) << f.error().message();
  EXPECT_EQ(f->get<FxRevaluationPosted>()->base_currency.view(), "EUR");
  EXPECT_NE(f->to_json().find("\"as_of_date\":\"2025-03-31\",\"base_currency\":\"EUR\""), std::string::npos);
}

// The reader's messages, each with the fault it names.
TEST(CommerceEventJson, ReaderMessages) {
  const std::string u = "\"00000000-0000-4000-8000-000000000001\"";
  const std::string ts = "\"2025-01-02T03:04:05Z\"";
  std::string all_tags;
  // Builds the list in the kind table's order, as the reader prints it. Taking the tags from the
  // table keeps this expectation right when a kind is added.
  for (const auto& k : kEventKinds) all_tags += (all_tags.empty() ? "`" : ", `") + std::string(k.tag) + "`";
  struct Case {
    std::string text;
    std::string message;
  };
  // Most of these texts are incomplete on purpose. A bad value is reported when its member is
  // read, before missing fields are looked for, so each text needs only the tag and the faulty
  // member. Of several missing fields the first required one is named, and optional ones are
  // passed over: order_cancelled with only an order_id lacks `timestamp`. Array lengths leave out
  // the tag.
  const std::vector<Case> cases = {
      {"[]", "missing field `type`"},
      {"{}", "missing field `type`"},
      {"{\"Type\":\"order_cancelled\"}", "missing field `type`"},
      {"7", "invalid type: integer `7`, expected internally tagged enum CommerceEvent"},
      {"\"x\"", "invalid type: string \"x\", expected internally tagged enum CommerceEvent"},
      {"{\"type\":7}", "invalid type: integer `7`, expected variant identifier"},
      {"{\"type\":\"order_cancelled\",\"type\":\"order_cancelled\"}", "duplicate field `type`"},
      {"{\"type\":\"a2a_quote_requested\"}", "unknown variant `a2a_quote_requested`, expected one of " + all_tags},
      {"{\"type\":\"order_cancelled\",\"order_id\":" + u + "}", "missing field `timestamp`"},
      {"[\"order_cancelled\"," + u + "," + ts + "]",
       "invalid length 2, expected struct variant CommerceEvent::OrderCancelled with 3 elements"},
      {"[\"inventory_item_created\",42,\"A-1\",\"W\"," + ts + ",1]", "invalid length 5, expected 4 elements in sequence"},
      {"[\"inventory_item_created\",42,\"A-1\",\"W\"]",
       "invalid length 3, expected struct variant CommerceEvent::InventoryItemCreated with 4 elements"},
      {"{\"type\":\"inventory_adjusted\",\"sku\":\"a\",\"sku\":\"b\"}", "duplicate field `sku`"},
      {"{\"type\":\"inventory_item_created\",\"item_id\":1.0}", "invalid type: floating point `1.0`, expected i64"},
      {"{\"type\":\"inventory_adjusted\",\"location_id\":3000000000}",
       "invalid value: integer `3000000000`, expected i32"},
      {"{\"type\":\"order_created\",\"item_count\":-1}", "invalid value: integer `-1`, expected usize"},
      {"{\"type\":\"depreciation_posted\",\"periods\":4294967296}", "invalid value: integer `4294967296`, expected u32"},
      {"{\"type\":\"depreciation_posted\",\"periods\":2.0}", "invalid type: floating point `2.0`, expected u32"},
      {"{\"type\":\"a2_a_delivery_confirmed\",\"rating\":256}", "invalid value: integer `256`, expected u8"},
      {"{\"type\":\"a2_a_delivery_confirmed\",\"rating\":\"5\"}", "invalid type: string \"5\", expected u8"},
      {"{\"type\":\"order_status_changed\",\"to_status\":\"Refunded\"}",
       "unknown variant `Refunded`, expected one of `pending`, `confirmed`, `processing`, `partially_shipped`, "
       "`shipped`, `delivered`, `cancelled`, `refunded`"},
      {"{\"type\":\"order_status_changed\",\"to_status\":{\"pending\":1}}", "invalid type: integer `1`, expected unit"},
      {"{\"type\":\"order_status_changed\",\"to_status\":{}}", "invalid value: map, expected map with a single key"},
      {"{\"type\":\"agent_card_created\",\"trust_level\":null}", "invalid type: null, expected string or map"},
      {"{\"type\":\"x402_intent_created\",\"asset\":\"USDC\"}",
       "unknown variant `USDC`, expected one of `usdc`, `usdt`, `kr_usd`, `krusd`, `wkr_usd`, `wkrusd`, `dai`, `eth`"},
      {"{\"type\":\"x402_intent_created\",\"network\":\"arc-testnet\"}",
       "unknown variant `arc-testnet`, expected one of `kes_chain`, `kes_chain_testnet`, `base`, `arc`, "
       "`arc_testnet`, `base_sepolia`, `ethereum`, `ethereum_sepolia`, `arbitrum`, `optimism`"},
      {"{\"type\":\"customer_updated\",\"fields_changed\":null}", "invalid type: null, expected a sequence"},
      {"{\"type\":\"customer_updated\",\"fields_changed\":[\"a\",1]}", "invalid type: integer `1`, expected a string"},
      {"{\"type\":\"subscription_renewed\",\"billing_amount\":\"abc\"}",
       "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number"},
      {"{\"type\":\"subscription_renewed\",\"billing_amount\":true}",
       "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number"},
      {"{\"type\":\"order_cancelled\",\"timestamp\":\"2025-01-02\"}", "premature end of input"},
      {"{\"type\":\"order_cancelled\",\"timestamp\":5}",
       "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {"{\"type\":\"fixed_asset_placed_in_service\",\"in_service_date\":20250331}",
       "invalid type: integer `20250331`, expected a formatted date string"},
      {"{\"type\":\"fixed_asset_placed_in_service\",\"in_service_date\":\"2025-03-31T00:00:00Z\"}", "trailing input"},
      {"{\"type\":\"fx_revaluation_posted\",\"base_currency\":\"EURO\"}",
       "currency code must be exactly 3 characters, got 4"},
      {"{\"type\":\"payment_created\",\"currency\":\"E1R\"}", "currency code must contain only ASCII letters"},
      {"{\"type\":\"payment_created\",\"currency\":3}", "invalid type: integer `3`, expected a string"},
      {"{\"type\":\"order_cancelled\",\"order_id\":\"nope\"}", "UUID parsing failed: "},
      {"{\"type\":\"order_cancelled\",\"order_id\":1}", "invalid type: integer `1`, expected a formatted UUID string"},
      {"{\"type\":\"month_end_close_completed\",\"period_id\":" + u + "}", "missing field `period_name`"},
  };
  for (const Case& c : cases) {
    const std::string got = description_of(c.text);
    // Only the start is compared for this case, since the rest of the message is the UUID parser's
    // own detail. Calling rfind with position 0 matches at the very beginning or not at all.
    if (c.message == "UUID parsing failed: ") {
      EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.text << " -> " << got;
    } else {
      EXPECT_EQ(got, c.message) << c.text;
    }
  }
}

// The position is present when reading stops at a place in the text, and absent for a fault in one
// of the event's fields. This test therefore uses message_of wherever the position, or its
// absence, matters.
TEST(CommerceEventJson, FaultsOfTheTextCarryAPositionFieldFaultsDoNot) {
  EXPECT_EQ(message_of("[]"), "missing field `type` at line 1 column 2");
  const std::string complete =
      "{\"type\":\"order_cancelled\",\"order_id\":\"00000000-0000-4000-8000-000000000001\","
      "\"timestamp\":\"2025-01-02T03:04:05Z\"}";
  EXPECT_EQ(message_of(complete + " \t\n "), "<ok>");
  // Columns count from 1, so after the complete object the space is at size + 1 and the "x" at
  // size + 2. The line before shows that trailing blanks and newlines alone are accepted.
  EXPECT_EQ(message_of(complete + " x"),
            "trailing characters at line 1 column " + std::to_string(complete.size() + 2));
  // A field fault is reported before trailing text.
  EXPECT_EQ(message_of("{\"type\":\"order_cancelled\"} x"), "missing field `order_id`");
  // The nesting sits in an unknown member, so the depth limit applies even to values that are
  // otherwise ignored.
  std::string deep = "{\"type\":\"order_cancelled\",\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(description_of(deep), "recursion limit exceeded");
  EXPECT_NE(description_of("{\"type\":"), "<ok>");
}

// A streaming reader meets a fault of the tag before a later fault of the
// text; a fault of the text before the tag wins.
TEST(CommerceEventJson, TagFaultsBeforeSyntaxFaultsAreReportedFirst) {
  // The first 41 characters of the description are "unknown variant `bogus`, expected one of ", so
  // substr leaves just the list of tags. Column 15 is the closing quote of "bogus". The array left
  // open after it is not what gets reported.
  EXPECT_EQ(message_of("{\"type\":\"bogus\",\"x\":[1,"),
            "unknown variant `bogus`, expected one of " + description_of("{\"type\":\"bogus\"}").substr(41) +
                " at line 1 column 15");
  EXPECT_EQ(message_of("{\n \"type\": 7, \"x\": }"), "invalid type: integer `7`, expected variant identifier at line 2 column 10");
  // The second "type" key fills columns 28 to 33 and the position given is the one just after it.
  // The duplicate is found at the key, so neither its value 1 nor the broken literal further on
  // matters.
  EXPECT_EQ(message_of("{\"type\":\"order_cancelled\", \"type\" :1, \"y\":tru}"),
            "duplicate field `type` at line 1 column 34");
  // In the array form the first element is the tag, and the same order holds. Only the start of
  // the message is compared here, which leaves out the tag list and the position.
  EXPECT_EQ(message_of("[\"bogus\", 1,").rfind("unknown variant `bogus`", 0), 0u);
  EXPECT_EQ(message_of("[{\"a\":1}, 1,").rfind("invalid type: map, expected variant identifier", 0), 0u);
  // The syntax fault comes first: it is the one reported.
  const std::string first = message_of("{\"x\":tru, \"type\":\"bogus\"}");
  EXPECT_EQ(first.find("unknown variant"), std::string::npos) << first;
  // Here the tag is valid, so the unfinished array is the fault that remains: the text must be
  // refused, and not with a complaint about the tag.
  EXPECT_NE(message_of("{\"type\":\"order_cancelled\",\"x\":[1,"), "<ok>");
  EXPECT_EQ(message_of("{\"type\":\"order_cancelled\",\"x\":[1,").find("unknown"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::events
