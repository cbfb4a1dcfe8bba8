// Shipment storage: the operations Python does not reach (lookups, update,
// lines, events, count, the other status writes) and the batches with their
// 1000-entry limit, item-by-item reports and all-or-nothing transactions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/shipping/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::shipping {
namespace {

// Gives each test a private migrated database with two ways in: repo_ for the operations under
// test, and raw_ for planting damaged values, installing triggers that make chosen writes fail,
// and checking what was really stored.
class ShipmentStore : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("ship.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteShipmentRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  // The raw handle and the repository are let go before the fixture gives up its own hold on the
  // pool.
  void TearDown() override {
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }

  // Every call draws a new order id, so two shipments share an order only when a test sets
  // order_id itself or copies one input.
  static CreateShipment input(std::string recipient = "Ann", std::vector<CreateShipmentItem> items = {}) {
    CreateShipment in;
    in.order_id = Uuid::new_v4();
    in.recipient_name = std::move(recipient);
    in.shipping_address = "1 Main St";
    in.items = std::move(items);
    return in;
  }
  // The name is derived from the sku, so "A" becomes "Name A". A quantity of 0 is passed through,
  // which tests use to show that the store accepts it.
  static CreateShipmentItem item(std::string sku, std::int32_t quantity = 1) {
    return CreateShipmentItem{sku, "Name " + sku, quantity, Uuid::new_v4(), std::nullopt};
  }
  Shipment create(CreateShipment in) {
    auto s = repo_->create(std::move(in));
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return s.value();
  }
  Shipment create() { return create(input()); }
  std::string text(const std::string& sql) const { return raw_->text(sql); }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  // Reads the stored text of one column, past any parsing by the repository; a NULL comes back as
  // "<null>". The name is pasted into the SQL, so it must be a plain column name or expression.
  std::string column(const Shipment& s, const std::string& name) const {
    return text("SELECT " + name + " FROM shipments WHERE id = '" + s.id.to_string() + "'");
  }
  // Any insert of a shipment for recipient "boom" fails.
  void refuse_boom() {
    // RAISE(ABORT) undoes only the failing statement and leaves an open transaction open, so
    // whether earlier inserts survive depends on how the repository ends its transaction. The
    // ASSERT returns from this helper alone, which is why the helper must be void.
    ASSERT_EQ(raw_->exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON shipments WHEN NEW.recipient_name = 'boom' "
                         "BEGIN SELECT RAISE(ABORT, 'boom refused'); END"),
              0);
  }

  // Declared first and so destroyed last, after everything that refers to a file inside the
  // directory.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteShipmentRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

TEST(ShipmentModel, TextsAndParsers) {
  // The strict parsers ignore case and take a name with or without its underscore, but they do not
  // trim or accept hyphens: " ups" and "two-day" give an empty result.
  EXPECT_EQ(parse_shipping_carrier("FEDEX"), ShippingCarrier::FedEx);
  EXPECT_EQ(parse_shipping_carrier("Fed_Ex"), ShippingCarrier::FedEx);
  EXPECT_EQ(parse_shipping_carrier("ontrac"), ShippingCarrier::OnTrac);
  EXPECT_EQ(parse_shipping_carrier("LaserShip"), ShippingCarrier::LaserShip);
  EXPECT_FALSE(parse_shipping_carrier(" ups"));
  EXPECT_EQ(shipping_carrier_text(ShippingCarrier::FedEx), "fed_ex");
  EXPECT_EQ(parse_shipping_method("TwoDay"), ShippingMethod::TwoDay);
  EXPECT_EQ(parse_shipping_method("sameday"), ShippingMethod::SameDay);
  EXPECT_FALSE(parse_shipping_method("two-day"));
  // The spelling with one l is accepted as well and maps to the same status.
  EXPECT_EQ(parse_shipment_status("canceled"), ShipmentStatus::Cancelled);
  EXPECT_EQ(parse_shipment_status("Shipped"), ShipmentStatus::Shipped);
  EXPECT_EQ(parse_shipment_status("OutForDelivery"), ShipmentStatus::OutForDelivery);
  EXPECT_EQ(shipment_status_text(ShipmentStatus::ReadyToShip), "ready_to_ship");
  // The loose readers fall back to a value, Other or Standard, where the strict ones return
  // nothing. They do not know the underscore forms, so "fed_ex", the text that
  // shipping_carrier_text writes, is read here as Other.
  EXPECT_EQ(shipping_carrier_from_loose_text("FedEx"), ShippingCarrier::FedEx);
  EXPECT_EQ(shipping_carrier_from_loose_text("fed_ex"), ShippingCarrier::Other);
  EXPECT_EQ(shipping_method_from_loose_text("OVERNIGHT"), ShippingMethod::Overnight);
  EXPECT_EQ(shipping_method_from_loose_text("two_day"), ShippingMethod::Standard);
}

TEST(ShipmentModel, NumbersAndLinks) {
  const auto at = Instant::parse_rfc3339("2026-05-04T03:02:01Z").value();
  const auto id = Uuid::parse("abcdef01-2345-4678-9abc-def012345678").value();
  // The number is built from the UTC time as 14 digits and the first eight hex digits of the id in
  // upper case: 03:02:01 on 4 May 2026 with id abcdef01-... gives 20260504030201 and ABCDEF01.
  EXPECT_EQ(shipment_number_for(at, id), "SHP-20260504030201-ABCDEF01");
  // The length is fixed: 4 for "SHP-", 14 for the time, 1 for the dash and 8 for the id part make
  // 27.
  EXPECT_EQ(generate_shipment_number().size(), 27u);
  EXPECT_EQ(build_tracking_url(ShippingCarrier::Ups, std::string("1Z9")), "https://www.ups.com/track?tracknum=1Z9");
  EXPECT_EQ(build_tracking_url(ShippingCarrier::LaserShip, std::string("L1")), "https://www.lasership.com/track/L1");
  // An empty tracking number still yields a link, with nothing after the equals sign. Only a
  // missing number, or the carrier Other, yields none.
  EXPECT_EQ(build_tracking_url(ShippingCarrier::Usps, std::string("")),
            "https://tools.usps.com/go/TrackConfirmAction?tLabels=");
  EXPECT_FALSE(build_tracking_url(ShippingCarrier::Other, std::string("1Z9")));
  EXPECT_FALSE(build_tracking_url(ShippingCarrier::Ups, std::nullopt));
  // Every byte outside the unreserved set is escaped, so the number stays one query value.
  EXPECT_EQ(build_tracking_url(ShippingCarrier::Dhl, std::string("a b&c=d/e?f#g%h~i.j-k_l\xC3\xBC")),
            "https://www.dhl.com/us-en/home/tracking/tracking-express.html?submit=1&tracking-id="
            "a%20b%26c%3Dd%2Fe%3Ff%23g%25h~i.j-k_l%C3%BC");
  // This carrier puts the number in the path, not in a query. Dots stay as they are but each slash
  // becomes %2F, so the number remains a single path segment and cannot climb to another page.
  EXPECT_EQ(build_tracking_url(ShippingCarrier::LaserShip, std::string("../../admin")),
            "https://www.lasership.com/track/..%2F..%2Fadmin");
}

TEST_F(ShipmentStore, CreateWritesTheShipmentAndItsLinesAsReturned) {
  CreateShipment in = input("Ann", {item("A", 2), item("B", 0)});
  in.carrier = ShippingCarrier::Ups;
  in.tracking_number = "1Z";
  // The trailing zero matters: decimals are stored as text with their scale, so 2.50 must come
  // back as "2.50" and not as "2.5".
  in.weight_kg = Decimal::parse("2.50").value();
  in.insurance_amount = Decimal::parse("10").value();
  in.signature_required = true;
  in.notes = "fragile";
  Shipment s = create(std::move(in));
  EXPECT_EQ(s.tracking_url, "https://www.ups.com/track?tracknum=1Z");
  ASSERT_EQ(s.items.size(), 2u);
  EXPECT_EQ(s.items[1].quantity, 0);
  EXPECT_EQ(column(s, "weight_kg"), "2.50");
  EXPECT_EQ(column(s, "signature_required"), "1");
  auto read = repo_->get(s.id).value();
  ASSERT_TRUE(read);
  // Whole lines are compared, so any field that create returned but stored differently fails here.
  // The created_at check below does the same for the precision of the shipment's timestamp.
  EXPECT_EQ(read->items, s.items);
  EXPECT_EQ(read->weight_kg->to_string(), "2.50");
  EXPECT_TRUE(read->signature_required);
  EXPECT_EQ(read->notes, "fragile");
  EXPECT_EQ(read->created_at, s.created_at);
  EXPECT_EQ(read->version, 1);
}

TEST_F(ShipmentStore, AFailedCreateLeavesNothing) {
  // Lines A and B pass this trigger and only C is refused, so the zero counts at the end show that
  // the shipment and its earlier lines are undone together with the failing one.
  ASSERT_EQ(raw_->exec("CREATE TRIGGER third_line BEFORE INSERT ON shipment_items WHEN NEW.sku = 'C' "
                       "BEGIN SELECT RAISE(ABORT, 'no C'); END"),
            0);
  auto failed = repo_->create(input("Ann", {item("A"), item("B"), item("C")}));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), CommerceError::Kind::DatabaseError);
  EXPECT_EQ(failed.error().message(), "Database error: no C");
  EXPECT_EQ(value("SELECT COUNT(*) FROM shipments"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM shipment_items"), 0);
}

TEST_F(ShipmentStore, LookupsByNumberAndTracking) {
  CreateShipment in = input();
  in.tracking_number = "T-1";
  Shipment s = create(std::move(in));
  EXPECT_EQ(repo_->get_by_number(s.shipment_number).value()->id, s.id);
  EXPECT_EQ(repo_->get_by_tracking("T-1").value()->id, s.id);
  // Finding nothing is a success with an empty value, not an error. Tracking numbers are matched
  // by exact case, so "t-1" does not find "T-1".
  EXPECT_FALSE(repo_->get_by_number("SHP-nope").value());
  EXPECT_FALSE(repo_->get_by_tracking("t-1").value());
  // The row still matches its tracking number after this, so the lookup finds it and then fails
  // while reading the id. A damaged row is reported as an error and not treated as absent.
  raw_->exec("UPDATE shipments SET id = 'not-a-uuid' WHERE id = '" + s.id.to_string() + "'");
  auto bad = repo_->get_by_tracking("T-1");
  ASSERT_FALSE(bad.ok());
  // rfind with position 0 tests for a prefix, which leaves the UUID parser's own wording after the
  // dash open.
  EXPECT_EQ(bad.error().message().rfind("Database error: Invalid UUID for shipment.id: 'not-a-uuid' - ", 0), 0u)
      << bad.error().message();
}

TEST_F(ShipmentStore, UpdateMergesAndAlwaysRecomputesTheLink) {
  CreateShipment in = input();
  in.carrier = ShippingCarrier::Ups;
  in.tracking_number = "N1";
  in.shipping_method = ShippingMethod::Express;
  in.insurance_amount = Decimal::parse("5").value();
  Shipment s = create(std::move(in));
  // A link stored by hand is replaced by the computed one on any update.
  raw_->exec("UPDATE shipments SET tracking_url = 'stale' WHERE id = '" + s.id.to_string() + "'");
  // Only notes is set. Unset fields keep their stored values, so the method, the insurance amount
  // and the number behind the link must all survive.
  UpdateShipment notes;
  notes.notes = "n";
  Shipment u = repo_->update(s.id, notes).value();
  EXPECT_EQ(u.tracking_url, "https://www.ups.com/track?tracknum=N1");
  EXPECT_EQ(u.notes, "n");
  EXPECT_EQ(u.shipping_method, ShippingMethod::Express);
  EXPECT_EQ(u.insurance_amount->to_string(), "5");
  // The link follows from the merged carrier and number. Switching to Other leaves N1 in place but
  // has no link to offer, so the column becomes NULL instead of keeping the old address. The
  // status is written directly, from pending to returned.
  UpdateShipment other;
  other.carrier = ShippingCarrier::Other;
  other.status = ShipmentStatus::Returned;
  other.weight_kg = Decimal::parse("1.0").value();
  u = repo_->update(s.id, other).value();
  EXPECT_FALSE(u.tracking_url);
  EXPECT_EQ(u.tracking_number, "N1");
  EXPECT_EQ(u.status, ShipmentStatus::Returned);
  EXPECT_EQ(column(s, "tracking_url"), "<null>");
  EXPECT_EQ(column(s, "weight_kg"), "1.0");
  auto missing = repo_->update(Uuid::new_v4(), notes);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

TEST_F(ShipmentStore, StatusWritesAndSoftDelete) {
  Shipment s = create();
  // The status writes do not check the state they start from: the same shipment goes from failed
  // to on hold, then to delivered, and back to processing.
  EXPECT_EQ(repo_->mark_processing(s.id).value().status, ShipmentStatus::Processing);
  EXPECT_EQ(repo_->mark_ready_to_ship(s.id).value().status, ShipmentStatus::ReadyToShip);
  EXPECT_EQ(repo_->mark_in_transit(s.id).value().status, ShipmentStatus::InTransit);
  EXPECT_EQ(repo_->mark_out_for_delivery(s.id).value().status, ShipmentStatus::OutForDelivery);
  EXPECT_EQ(repo_->mark_failed(s.id).value().status, ShipmentStatus::Failed);
  EXPECT_EQ(repo_->hold(s.id).value().status, ShipmentStatus::OnHold);
  Shipment delivered = repo_->mark_delivered(s.id).value();
  EXPECT_TRUE(delivered.delivered_at);
  // Leaving the delivered state does not clear the delivery time, so delivered_at alone does not
  // tell that a shipment is currently delivered.
  EXPECT_EQ(repo_->mark_processing(s.id).value().delivered_at, delivered.delivered_at);
  EXPECT_EQ(repo_->hold(Uuid::new_v4()).error().message(), "Record not found");
  // Unlike hold, remove accepts an unknown id without an error. For a known id it keeps the row
  // and sets the status to cancelled.
  EXPECT_TRUE(repo_->remove(Uuid::new_v4()).ok());
  EXPECT_TRUE(repo_->remove(s.id).ok());
  EXPECT_EQ(column(s, "status"), "cancelled");
}

TEST_F(ShipmentStore, LinesAndEventsLeaveTheShipmentAlone) {
  Shipment s = create();
  // Kept as stored text so that the check at the end notices any write to the shipment row, even
  // one that leaves the status as it was.
  const std::string updated = column(s, "updated_at");
  ShipmentItem line = repo_->add_item(s.id, item("Z", 0)).value();
  EXPECT_EQ(line.quantity, 0);
  EXPECT_EQ(line.shipment_id, s.id);
  // The foreign key constraint refuses the line, so an unknown shipment shows up as a database
  // error and not as "Record not found".
  auto orphan = repo_->add_item(Uuid::new_v4(), item("Y"));
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message(), "Database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(repo_->get_items(s.id).value(), std::vector<ShipmentItem>{line});
  EXPECT_TRUE(repo_->remove_item(line.id).ok());
  // Removing a line that is already gone succeeds, so the call can be repeated.
  EXPECT_TRUE(repo_->remove_item(line.id).ok());
  EXPECT_TRUE(repo_->get_items(s.id).value().empty());
  EXPECT_TRUE(repo_->get_items(Uuid::new_v4()).value().empty());

  // Without a given time, the event takes its creation time. Its type "delivered" is only
  // recorded: the shipment must still be pending at the end.
  ShipmentEvent now_event = repo_->add_event(s.id, CreateShipmentEvent{"delivered", "Depot", std::nullopt, {}}).value();
  EXPECT_EQ(now_event.event_time, now_event.created_at);
  // The two dates lie on either side of the current time. Events are inserted as now, 2020, 2030
  // and must be read as 2030, now, 2020, which insertion order could not produce.
  const auto later = Instant::parse_rfc3339("2030-01-02T00:00:00Z").value();
  const auto earlier = Instant::parse_rfc3339("2020-01-02T00:00:00Z").value();
  // An empty event type is stored like any other text.
  ShipmentEvent b = repo_->add_event(s.id, CreateShipmentEvent{"", std::nullopt, "d", earlier}).value();
  ShipmentEvent a = repo_->add_event(s.id, CreateShipmentEvent{"scan", std::nullopt, std::nullopt, later}).value();
  auto events = repo_->get_events(s.id).value();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], a);
  EXPECT_EQ(events[2], b);
  EXPECT_EQ(repo_->add_event(Uuid::new_v4(), CreateShipmentEvent{"x", {}, {}, {}}).error().message(),
            "Database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(column(s, "status"), "pending");
  EXPECT_EQ(column(s, "updated_at"), updated);
  EXPECT_EQ(repo_->get(s.id).value()->events.size(), 3u);
}

TEST_F(ShipmentStore, ListsAndCountsAgree) {
  const Uuid order = Uuid::new_v4();
  std::vector<Shipment> made;
  // Five shipments with overlapping traits: 0 to 2 share an order, the even ones use Dhl, and 0
  // and 1 share a tracking number. Each filter below therefore picks a different subset.
  for (int i = 0; i < 5; ++i) {
    CreateShipment in = input();
    in.order_id = i < 3 ? order : Uuid::new_v4();
    in.carrier = i % 2 == 0 ? ShippingCarrier::Dhl : ShippingCarrier::Usps;
    in.tracking_number = i < 2 ? std::optional<std::string>("SAME") : std::nullopt;
    made.push_back(create(std::move(in)));
    // Shipment i is dated January i + 1, so the newest-first order is fixed at 4, 3, 2, 1, 0 and
    // does not depend on how fast the loop runs.
    raw_->exec("UPDATE shipments SET created_at = '2026-01-0" + std::to_string(i + 1) + "T00:00:00+00:00' WHERE id = '" +
               made.back().id.to_string() + "'");
  }
  // Only shipment 0 leaves pending. It uses Dhl, so the combined filter must drop it and return 4
  // and 2, while the carrier filter alone returns 4, 2 and 0.
  ASSERT_TRUE(repo_->mark_in_transit(made[0].id).ok());
  struct Case {
    ShipmentFilter filter;
    std::vector<int> expected;  // indices, newest first
  };
  ShipmentFilter by_order, by_status, by_carrier, by_tracking, paged, both;
  by_order.order_id = order;
  by_status.status = ShipmentStatus::InTransit;
  by_carrier.carrier = ShippingCarrier::Dhl;
  by_tracking.tracking_number = "SAME";
  // An offset of 1 skips shipment 4 and a limit of 2 then takes 3 and 2.
  paged.limit = 2;
  paged.offset = 1;
  both.status = ShipmentStatus::Pending;
  both.carrier = ShippingCarrier::Dhl;
  const std::vector<Case> cases = {{ShipmentFilter{}, {4, 3, 2, 1, 0}}, {by_order, {2, 1, 0}}, {by_status, {0}},
                                   {by_carrier, {4, 2, 0}},            {by_tracking, {1, 0}},    {both, {4, 2}},
                                   {paged, {3, 2}}};
  for (const Case& c : cases) {
    auto listed = repo_->list(c.filter).value();
    ASSERT_EQ(listed.size(), c.expected.size());
    for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].id, made[c.expected[i]].id);
    // The paging is removed from a copy because count ignores it: the paged case lists 2 shipments
    // but counts 5.
    ShipmentFilter unpaged = c.filter;
    unpaged.limit.reset();
    unpaged.offset.reset();
    // The count counts what the list returns without paging.
    EXPECT_EQ(repo_->count(c.filter).value(), static_cast<std::int64_t>(repo_->list(unpaged).value().size()));
  }
  EXPECT_EQ(repo_->count(by_tracking).value(), 2);
  EXPECT_EQ(repo_->list_for_order(order).value().size(), 3u);
  ShipmentFilter none;
  none.order_id = Uuid::new_v4();
  EXPECT_EQ(repo_->count(none).value(), 0);
}

TEST_F(ShipmentStore, TheListHasNoMaximumPage) {
  std::vector<CreateShipment> inputs;
  // A batch takes at most 1000 entries, so the 1200 shipments are made in two calls.
  for (int i = 0; i < 1000; ++i) inputs.push_back(input());
  ASSERT_EQ(repo_->create_batch_atomic(std::move(inputs)).value().size(), 1000u);
  // The vector was moved from, so it is cleared to a known empty state before it is filled again.
  inputs.clear();
  for (int i = 0; i < 200; ++i) inputs.push_back(input());
  ASSERT_EQ(repo_->create_batch_atomic(std::move(inputs)).value().size(), 200u);
  // With no limit given, a list stops at 100 rows. A larger explicit limit is taken as it is, so
  // 5000 returns all 1200.
  EXPECT_EQ(repo_->list(ShipmentFilter{}).value().size(), 100u);
  ShipmentFilter big;
  big.limit = 5000;
  EXPECT_EQ(repo_->list(big).value().size(), 1200u);
  EXPECT_EQ(repo_->count(ShipmentFilter{}).value(), 1200);
}

TEST_F(ShipmentStore, EveryBatchRefusesMoreThanAThousand) {
  const std::string message = "Validation error: Batch size 1001 exceeds maximum of 1000";
  // The entries are copies of one input and one id. The limit thus counts entries, not distinct
  // ids, and the 1001 updates of an unknown shipment report the size and not a missing record,
  // which shows that the size is checked first.
  std::vector<CreateShipment> creates(1001, input());
  std::vector<std::pair<Uuid, UpdateShipment>> updates(1001, {Uuid::new_v4(), UpdateShipment{}});
  std::vector<Uuid> ids(1001, Uuid::new_v4());
  EXPECT_EQ(repo_->create_batch(creates).error().message(), message);
  EXPECT_EQ(repo_->create_batch_atomic(creates).error().message(), message);
  EXPECT_EQ(repo_->update_batch(updates).error().message(), message);
  EXPECT_EQ(repo_->update_batch_atomic(updates).error().message(), message);
  EXPECT_EQ(repo_->delete_batch(ids).error().message(), message);
  EXPECT_EQ(repo_->delete_batch_atomic(ids).error().message(), message);
  EXPECT_EQ(repo_->get_batch(ids).error().message(), message);
  EXPECT_EQ(value("SELECT COUNT(*) FROM shipments"), 0);
  // Dropping one entry reaches the limit exactly, and 1000 is still accepted.
  creates.pop_back();
  auto thousand = repo_->create_batch(std::move(creates)).value();
  EXPECT_EQ(thousand.succeeded_count, 1000u);
  ids.pop_back();
  // A thousand copies of an unknown id give an empty result, not an error.
  EXPECT_TRUE(repo_->get_batch(ids).value().empty());
}

TEST_F(ShipmentStore, EmptyBatchesTouchNothing) {
  EXPECT_TRUE(repo_->create_batch_atomic({}).value().empty());
  EXPECT_TRUE(repo_->update_batch_atomic({}).value().empty());
  EXPECT_TRUE(repo_->delete_batch_atomic({}).ok());
  EXPECT_TRUE(repo_->get_batch({}).value().empty());
  // The item-by-item form returns a report even for no input, with a total of 0 and both lists
  // empty.
  auto r = repo_->create_batch({}).value();
  EXPECT_EQ(r.total, 0u);
  EXPECT_TRUE(r.succeeded.empty() && r.failed.empty());
}

TEST_F(ShipmentStore, CreateBatchesItemByItemAndAtomically) {
  refuse_boom();
  // The refused entry sits in the middle. The item-by-item batch must carry on past it and store
  // "c", and the atomic batch must take back "a", which comes before it.
  std::vector<CreateShipment> three = {input("a", {item("A")}), input("boom"), input("c")};
  auto report = repo_->create_batch(three).value();
  EXPECT_EQ(report.total, 3u);
  EXPECT_EQ(report.succeeded_count, 2u);
  EXPECT_EQ(report.failed_count, 1u);
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].index, 1u);
  // A failed create has no id to report, so the entry is known only by its zero-based index.
  // Failed updates carry the id as key.
  EXPECT_FALSE(report.failed[0].key);
  EXPECT_EQ(report.failed[0].message, "Database error: boom refused");
  EXPECT_EQ(report.failed[0].category, 4);
  EXPECT_EQ(value("SELECT COUNT(*) FROM shipments"), 2);

  auto atomic = repo_->create_batch_atomic(three);
  ASSERT_FALSE(atomic.ok());
  // The same trigger failure is reported as a validation error here, while the item-by-item report
  // calls it a database error. Callers that look at the kind or the prefix will see this
  // difference.
  EXPECT_EQ(atomic.error().message(), "Validation error: boom refused");
  // The two shipments and the one line left by the first batch are still the only rows.
  EXPECT_EQ(value("SELECT COUNT(*) FROM shipments"), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM shipment_items"), 1);

  // The batches were given copies, so the same inputs can be used again. With the new name the
  // trigger no longer applies.
  three[1].recipient_name = "b";
  auto made = repo_->create_batch_atomic(three).value();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].recipient_name, "a");
  EXPECT_EQ(made[0].status, ShipmentStatus::Pending);
  EXPECT_EQ(made[0].version, 1);
  EXPECT_TRUE(made[0].events.empty());
  ASSERT_EQ(made[0].items.size(), 1u);
  EXPECT_EQ(repo_->get(made[0].id).value()->items, made[0].items);
}

TEST_F(ShipmentStore, UpdateBatches) {
  CreateShipment ups = input();
  ups.carrier = ShippingCarrier::Ups;
  ups.tracking_number = "U1";
  Shipment a = create(std::move(ups));
  Shipment b = create();
  const Uuid unknown = Uuid::new_v4();
  UpdateShipment to_other;
  to_other.carrier = ShippingCarrier::Other;
  UpdateShipment renumber;
  renumber.tracking_number = "U2";
  UpdateShipment note;
  note.notes = "x";

  // The unknown id stands between two known ones, so both counting past a failure and the reported
  // index are checked.
  auto report = repo_->update_batch({{a.id, note}, {unknown, note}, {b.id, note}}).value();
  EXPECT_EQ(report.succeeded_count, 2u);
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].index, 1u);
  EXPECT_EQ(report.failed[0].key, unknown.to_string());
  EXPECT_EQ(report.failed[0].message, "Record not found");
  EXPECT_EQ(report.failed[0].category, 0);

  UpdateShipment late;
  late.notes = "late";
  // Shipment a comes first and could be updated, but the unknown id that follows undoes the whole
  // batch, so its notes stay at "x".
  auto failed = repo_->update_batch_atomic({{a.id, late}, {unknown, late}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Record not found");
  EXPECT_EQ(column(a, "notes"), "x");

  // The second update sets no field, yet it is valid and returns the shipment as stored, with the
  // notes from the first batch.
  auto renumbered = repo_->update_batch_atomic({{a.id, renumber}, {b.id, UpdateShipment{}}}).value();
  ASSERT_EQ(renumbered.size(), 2u);
  EXPECT_EQ(renumbered[0].tracking_url, "https://www.ups.com/track?tracknum=U2");
  EXPECT_EQ(renumbered[1].notes, "x");
  // The same shipment appears twice. Both results show its state after the whole batch, so the
  // first one already has the notes "late" although its own update changed only the carrier.
  auto twice = repo_->update_batch_atomic({{a.id, to_other}, {a.id, late}}).value();
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_FALSE(twice[0].tracking_url);
  EXPECT_EQ(twice[0].notes, "late");
  EXPECT_EQ(column(a, "tracking_url"), "<null>");

  // Shipment b now has a carrier that cannot be parsed. It stands second in the batch, so the
  // unchanged notes of a show that its own update was undone as well.
  raw_->exec("UPDATE shipments SET carrier = 'pigeon' WHERE id = '" + b.id.to_string() + "'");
  auto bad = repo_->update_batch_atomic({{a.id, note}, {b.id, note}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Invalid kestrune_core::models::shipment::ShippingCarrier for shipment.carrier: 'pigeon' - "
            "Matching variant not found");
  EXPECT_EQ(column(a, "notes"), "late");
}

TEST_F(ShipmentStore, AnAtomicUpdateWhoseResultCannotBeReadWritesNothing) {
  // The shipment needs a line, because the trigger below damages lines and would otherwise have
  // nothing to spoil.
  Shipment s = create(input("Ann", {item("A")}));
  // The update itself damages a line, so only the read of the result fails.
  ASSERT_EQ(raw_->exec("CREATE TRIGGER damage AFTER UPDATE OF notes ON shipments BEGIN "
                       "UPDATE shipment_items SET created_at = 'garbage' WHERE shipment_id = NEW.id; END"),
            0);
  UpdateShipment note;
  note.notes = "changed";
  auto failed = repo_->update_batch_atomic({{s.id, note}});
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message().find("Invalid datetime for shipment_item.created_at: 'garbage'"),
            std::string::npos)
      << failed.error().message();
  // The result is read back before the transaction is committed, so a failed read still undoes the
  // update. The trigger's write belongs to the same transaction and disappears with it.
  EXPECT_EQ(column(s, "notes"), "<null>");
  EXPECT_EQ(value("SELECT COUNT(*) FROM shipment_items WHERE created_at = 'garbage'"), 0);
}

TEST_F(ShipmentStore, DeleteBatchesCancelAndKeepLinesAndEvents) {
  Shipment a = create(input("a", {item("A")}));
  Shipment b = create(input("b", {item("B")}));
  Shipment c = create(input("c", {item("C")}));
  // Each shipment gets one event in addition to its one line, so the later counts of 1 show that
  // cancelling removed neither.
  for (const Shipment* s : {&a, &b, &c}) {
    ASSERT_TRUE(repo_->add_event(s->id, CreateShipmentEvent{"scan", {}, {}, {}}).ok());
  }
  const Uuid unknown = Uuid::new_v4();
  auto report = repo_->delete_batch({a.id, unknown}).value();
  // An unknown id is listed among the succeeded, in line with remove, which also accepts ids it
  // does not find. The atomic form below passes over it in the same way.
  EXPECT_EQ(report.succeeded, (std::vector<Uuid>{a.id, unknown}));
  EXPECT_TRUE(report.failed.empty());
  ASSERT_TRUE(repo_->delete_batch_atomic({b.id, unknown, c.id}).ok());
  for (const Shipment* s : {&a, &b, &c}) {
    auto read = repo_->get(s->id).value();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, ShipmentStatus::Cancelled);
    EXPECT_EQ(read->items.size(), 1u);
    EXPECT_EQ(read->events.size(), 1u);
  }
  // Deleting in batches cancels shipments but leaves their rows, so the count does not fall.
  EXPECT_EQ(value("SELECT COUNT(*) FROM shipments"), 3);
}

TEST_F(ShipmentStore, GetBatchReadsEachFoundShipmentOnce) {
  Shipment a = create(input("a", {item("A")}));
  Shipment b = create();
  // The id of a is asked for twice and must come back once, with its single line not doubled. The
  // unknown id is left out silently, so the result can be shorter than the request.
  auto got = repo_->get_batch({a.id, Uuid::new_v4(), a.id}).value();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, a.id);
  EXPECT_EQ(got[0].items.size(), 1u);
  // Only the size is checked, so this test does not promise that results follow the order of the
  // ids.
  EXPECT_EQ(repo_->get_batch({b.id, a.id}).value().size(), 2u);
  raw_->exec("UPDATE shipments SET shipping_cost = 'cheap' WHERE id = '" + b.id.to_string() + "'");
  // One unreadable row fails the whole call, even though a could be read; the batch does not
  // return a partial result.
  auto bad = repo_->get_batch({a.id, b.id});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().rfind("Database error: Invalid decimal for shipment.shipping_cost: 'cheap' - ", 0),
            0u)
      << bad.error().message();
}

}  // namespace
}  // namespace kestrune::shipping
