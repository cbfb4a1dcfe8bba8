// Fulfillment storage: waves with their order links (one transaction), pick
// tasks and their completion with the wave counter, status reading, and pick
// task generation from an order's lines (one transaction, no fallback
// location).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>

#include "engine/domains/fulfillment/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::fulfillment {
namespace {

// Unwraps the parse result unchecked, so it is for well-formed literals.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// Gives every test a migrated database file of its own, seen from two sides: the repository under
// test through the pool, and raw_ straight from the path. The helpers use raw_ to insert the
// warehouses, locations, stock and orders that the repository reads, so the tests depend on the
// table columns as well as on the repository's methods.
class FulfillmentStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("fulfillment.db");
    // Must come before open_database, which expects the schema to be there already.
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteFulfillmentRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
    // A wave has a foreign key to its warehouse, so these rows must exist before one is created.
    // Tests use 3 as the usual warehouse, 4 as the other one, and 77 as one that does not exist.
    exec("INSERT INTO warehouses (id, code, name) VALUES (3, 'W3', 'Main'), (4, 'W4', 'Other')");
  }
  void TearDown() override {
    // Released in reverse order of creation, while dir_ still exists; members are destroyed after
    // TearDown returns.
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }
  // A failure here is fatal to this helper alone; the calling test carries on with its next
  // statement.
  void exec(const std::string& sql) const { ASSERT_EQ(raw_->exec(sql), SQLITE_OK) << sql; }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  std::string text(const std::string& sql) const { return raw_->text(sql); }
  // Adds one location and one stock row for it. The id must be new within the test, as it is
  // inserted as the key and also forms the code, so id 10 becomes 'L10'. The quantity is written
  // as text, like the decimals elsewhere in the schema.
  void location(int id, int warehouse, bool pickable, const std::string& sku, const std::string& on_hand = "5") {
    exec("INSERT INTO locations (id, warehouse_id, code, is_pickable) VALUES (" + std::to_string(id) + ", " +
         std::to_string(warehouse) + ", 'L" + std::to_string(id) + "', " + (pickable ? "1" : "0") + ")");
    exec("INSERT INTO location_inventory (location_id, sku, quantity_on_hand) VALUES (" + std::to_string(id) +
         ", '" + sku + "', '" + on_hand + "')");
  }
  // Inserts an order with one item per pair of SKU and quantity, in the order given, and returns
  // its id. Generation reads these items and returns its tasks in the same order.
  Uuid order(const std::vector<std::pair<std::string, int>>& lines) {
    const Uuid id = Uuid::new_v4();
    // One customer serves every order of a test; OR IGNORE lets a second call pass over the row
    // that is already there.
    exec("INSERT OR IGNORE INTO customers (id, email, first_name, last_name) VALUES ('c1', 'c@x', 'A', 'B')");
    // The id doubles as the order number, which keeps the numbers distinct without a counter.
    exec("INSERT INTO orders (id, order_number, customer_id) VALUES ('" + id.to_string() + "', '" + id.to_string() +
         "', 'c1')");
    // Items get random ids, so the same SKU may appear on several lines of one order.
    for (const auto& [sku, qty] : lines)
      exec("INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, total) VALUES ('" +
           Uuid::new_v4().to_string() + "', '" + id.to_string() + "', 'p', '" + sku + "', 'Name " + sku + "', " +
           std::to_string(qty) + ", '1', '1')");
    return id;
  }
  // Creates a pick task with a location and SKU of its own: the first call uses location 900 and
  // SKU0, the second 901 and SKU1. The order id is random, so two tasks from here never share an
  // order, and no orders row is needed for them.
  PickTask pick(std::optional<Uuid> wave, const std::string& requested = "5") {
    location(900 + picks_, 3, true, "SKU" + std::to_string(picks_));
    CreatePickTask in;
    in.wave_id = wave;
    in.order_id = Uuid::new_v4();
    in.order_item_id = Uuid::new_v4();
    in.warehouse_id = 3;
    in.sku = "SKU" + std::to_string(picks_);
    in.source_location_id = 900 + picks_;
    in.quantity_requested = dec(requested);
    // Advanced after the location, the SKU and the source location have used the same number;
    // moving it up would point the task at a location that was not inserted.
    ++picks_;
    auto t = repo_->create_pick_task(in);
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message());
    return t.value();
  }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteFulfillmentRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
  int picks_ = 0;
};

TEST_F(FulfillmentStorage, WaveLifecycle) {
  const Uuid a = Uuid::new_v4(), b = Uuid::new_v4();
  auto wave = repo_->create_wave(CreateWave{3, {a, b}, std::nullopt, std::nullopt, std::nullopt}).value();
  EXPECT_EQ(wave.status, WaveStatus::Draft);
  // Counted from the two ids passed in, while picks start at zero because creating a wave makes no
  // pick tasks.
  EXPECT_EQ(wave.order_count, 2);
  EXPECT_EQ(wave.pick_count, 0);
  // A priority left out is stored as zero.
  EXPECT_EQ(wave.priority, 0);
  EXPECT_FALSE(wave.started_at);
  EXPECT_EQ(wave.created_at, wave.updated_at);
  // The whole number has to match: fourteen digits, then eight upper-case hex digits.
  EXPECT_TRUE(std::regex_match(wave.wave_number, std::regex("WV-[0-9]{14}-[0-9A-F]{8}")));
  auto links = repo_->get_wave_order_ids(wave.id).value();  // no order is promised
  std::sort(links.begin(), links.end());
  std::vector<Uuid> expected{a, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(links, expected);
  // The lookup gives a result holding an optional, hence value() and then the arrow.
  EXPECT_EQ(repo_->get_wave_by_number(wave.wave_number).value()->id, wave.id);

  auto released = repo_->release_wave(wave.id).value();
  EXPECT_EQ(released.status, WaveStatus::Released);
  ASSERT_TRUE(released.started_at);
  // A second release succeeds but keeps the first start time, so repeating the call does not move
  // it.
  EXPECT_EQ(repo_->release_wave(wave.id).value().started_at, released.started_at);
  // The trigger rewrites updated_at in its own form.
  EXPECT_EQ(text("SELECT substr(updated_at, -1) FROM waves"), "Z");
  EXPECT_EQ(repo_->complete_wave(wave.id).value().status, WaveStatus::Completed);
  // A completed wave can still be cancelled.
  auto cancelled = repo_->cancel_wave(wave.id).value();
  EXPECT_EQ(cancelled.status, WaveStatus::Cancelled);
  EXPECT_TRUE(cancelled.completed_at);
  // Releasing a cancelled wave is not an error, yet the status does not change. A caller has to
  // read the returned status to know whether the release took effect.
  EXPECT_EQ(repo_->release_wave(wave.id).value().status, WaveStatus::Cancelled);

  // An unknown id gives a general failure here, not the "Record not found" that completing a pick
  // gives.
  auto missing = repo_->release_wave(Uuid::new_v4());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Database error: Failed to release wave");
  EXPECT_EQ(repo_->cancel_wave(Uuid::new_v4()).error().message(), "Database error: Failed to cancel wave");
}

// A refused order link leaves no wave behind, and no wrong order_count.
TEST_F(FulfillmentStorage, WaveCreationIsOneTransaction) {
  const Uuid a = Uuid::new_v4();
  // The pair of wave and order is unique, so the second link fails after a wave and a first link
  // were due to be written. Both tables being empty shows that the whole creation was undone.
  auto duplicate = repo_->create_wave(CreateWave{3, {a, a}, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message(), "Conflict: UNIQUE constraint failed: wave_orders.wave_id, wave_orders.order_id");
  EXPECT_EQ(value("SELECT COUNT(*) FROM waves"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM wave_orders"), 0);

  // A broken foreign key is reported as a validation error, a broken unique key as a conflict.
  auto no_warehouse = repo_->create_wave(CreateWave{77, {a}, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(no_warehouse.ok());
  EXPECT_EQ(no_warehouse.error().message(), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM waves"), 0);
}

TEST_F(FulfillmentStorage, WaveListsAndCounts) {
  auto low = repo_->create_wave(CreateWave{3, {}, 1, std::nullopt, std::nullopt}).value();
  auto high = repo_->create_wave(CreateWave{4, {}, 5, std::nullopt, std::nullopt}).value();
  auto newer = repo_->create_wave(CreateWave{3, {}, 1, "n", "me"}).value();
  auto all = repo_->list_waves({}).value();
  ASSERT_EQ(all.size(), 3u);
  // The higher priority leads, 5 before 1. Between the two waves of priority 1, the one created
  // later comes first.
  EXPECT_EQ(all[0].id, high.id);
  EXPECT_EQ(all[1].id, newer.id);
  EXPECT_EQ(all[2].id, low.id);
  repo_->release_wave(low.id).value();
  WaveFilter filter;
  filter.warehouse_id = 3;
  filter.status = WaveStatus::Released;
  auto released = repo_->list_waves(filter).value();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].id, low.id);
  EXPECT_EQ(repo_->count_waves(filter).value(), 1);
  // With the status cleared the count is three, although warehouse 3 has just two of the waves.
  filter.status.reset();
  EXPECT_EQ(repo_->count_waves(filter).value(), 3);  // the warehouse is not applied
  WaveFilter none;
  // Zero is taken as a real limit and gives an empty list.
  none.limit = 0;
  EXPECT_TRUE(repo_->list_waves(none).value().empty());
}

TEST_F(FulfillmentStorage, CompletePickCountsOnItsWaveOnce) {
  auto wave = repo_->create_wave(CreateWave{3, {}, std::nullopt, std::nullopt, std::nullopt}).value();
  const PickTask task = pick(wave.id);
  EXPECT_EQ(task.status, PickStatus::Pending);
  EXPECT_TRUE(task.quantity_picked.is_zero());
  const Uuid lot = Uuid::new_v4();
  // The quantity picked comes second and the quantity short third; the lot is stored on the task
  // as given.
  auto done = repo_->complete_pick(CompletePickTask{task.id, dec("5"), std::nullopt, lot, std::nullopt}).value();
  EXPECT_EQ(done.status, PickStatus::Completed);
  EXPECT_EQ(done.lot_id, lot);
  EXPECT_TRUE(done.completed_at);
  EXPECT_EQ(repo_->get_wave(wave.id).value()->completed_pick_count, 1);
  // Again: unchanged, not counted twice.
  auto again = repo_->complete_pick(CompletePickTask{task.id, dec("1"), std::nullopt, std::nullopt, std::nullopt}).value();
  // The repeated call asks for 1 but gets back the stored 5. A retry therefore succeeds without
  // overwriting the first result.
  EXPECT_EQ(again.quantity_picked.to_string(), "5");
  EXPECT_EQ(repo_->get_wave(wave.id).value()->completed_pick_count, 1);

  // Picking 3 of 5 with no short quantity stated still completes the task; the missing 2 are not
  // worked out from the difference.
  const PickTask partial = pick(wave.id);
  EXPECT_EQ(repo_->complete_pick(CompletePickTask{partial.id, dec("3"), std::nullopt, std::nullopt, std::nullopt})
                .value()
                .status,
            PickStatus::Completed);
  const PickTask shorted = pick(std::nullopt);
  // The same 3 of 5, but with the 2 stated as short, ends as Short instead of Completed.
  auto s = repo_->complete_pick(CompletePickTask{shorted.id, dec("3"), dec("2"), std::nullopt, std::nullopt}).value();
  EXPECT_EQ(s.status, PickStatus::Short);
  EXPECT_EQ(s.quantity_short.to_string(), "2");
  // The wave's own two tasks are counted. The short one belongs to no wave and adds to none.
  EXPECT_EQ(repo_->get_wave(wave.id).value()->completed_pick_count, 2);
}

TEST_F(FulfillmentStorage, CompletePickRefusals) {
  const PickTask task = pick(std::nullopt, "5");
  // More than requested is refused, and the message carries both quantities and the task id. The
  // task stays pending and can still be picked.
  auto over = repo_->complete_pick(CompletePickTask{task.id, dec("6"), std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(),
            "Validation error: Cannot pick 6 of pick task " + task.id.to_string() + ": only 5 were requested");
  EXPECT_EQ(repo_->get_pick_task(task.id).value()->status, PickStatus::Pending);

  // Unlike a completed task, which is returned as it stands, a cancelled one refuses completion
  // with an error.
  repo_->cancel_pick(task.id).value();
  auto cancelled = repo_->complete_pick(CompletePickTask{task.id, dec("1"), std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().message(), "Validation error: Cannot complete a cancelled pick task");

  auto missing = repo_->complete_pick(CompletePickTask{Uuid::new_v4(), dec("1"), std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
  // Assigning an unknown task gives the general failure, while completing one says that the record
  // was not found.
  EXPECT_EQ(repo_->assign_pick(Uuid::new_v4(), "x").error().message(), "Database error: Failed to assign pick");
}

TEST_F(FulfillmentStorage, PickStatusChangesAndLists) {
  const PickTask a = pick(std::nullopt);
  const PickTask b = pick(std::nullopt);
  // Assigning a pick changes its status, which assigning a pack or a ship task does not.
  EXPECT_EQ(repo_->assign_pick(a.id, "ann").value().status, PickStatus::Assigned);
  EXPECT_TRUE(repo_->start_pick(a.id).value().started_at);
  // A shortage can be reported on a task that was neither assigned nor started.
  auto s = repo_->report_short_pick(b.id, dec("2"), "shelf empty").value();
  EXPECT_EQ(s.status, PickStatus::Short);
  EXPECT_EQ(s.notes, "shelf empty");
  // Written straight to the table so that b outranks a, and the list must then begin with b.
  exec("UPDATE pick_tasks SET priority = 9 WHERE id = '" + b.id.to_string() + "'");
  auto all = repo_->list_picks({}).value();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, b.id);
  PickTaskFilter by_status;
  // Matches a, which start_pick moved on; b is short by now.
  by_status.status = PickStatus::InProgress;
  EXPECT_EQ(repo_->list_picks(by_status).value().size(), 1u);
  EXPECT_EQ(repo_->count_pick_tasks(by_status).value(), 1);
  // One result, because pick() gave the two tasks different orders.
  EXPECT_EQ(repo_->list_pick_tasks_for_order(a.order_id).value().size(), 1u);

  // Stored statuses are read leniently: upper case, a missing underscore, spaces around the word
  // and the spelling with one l are all accepted.
  for (const char* stored : {"IN_PROGRESS", " inprogress ", "canceled"}) {
    exec(std::string("UPDATE pick_tasks SET status = '") + stored + "' WHERE id = '" + a.id.to_string() + "'");
    EXPECT_TRUE(repo_->get_pick_task(a.id).ok()) << stored;
  }
  // Text that matches no status is an error naming the field and the value; it does not fall back
  // to a default status.
  exec("UPDATE pick_tasks SET status = 'lost' WHERE id = '" + a.id.to_string() + "'");
  auto bad = repo_->get_pick_task(a.id);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::fulfillment::PickStatus for pick_task.status: 'lost' - Unknown pick status: lost");
}

TEST_F(FulfillmentStorage, GenerationMakesOneTaskPerLine) {
  // SKU A has an ordinary location and B one with nothing on hand. C has two, of which the first,
  // 12, is not pickable.
  location(10, 3, true, "A");
  location(11, 3, true, "B", "0");  // no stock still qualifies
  location(12, 3, false, "C");
  location(13, 3, true, "C");
  const Uuid id = order({{"A", 4}, {"B", 1}, {"C", 2}});
  auto tasks = repo_->generate_pick_tasks(id, 3).value();
  ASSERT_EQ(tasks.size(), 3u);
  // Tasks come back in the order of the order's lines, so the index says which line is meant.
  // Quantity and product name are taken from that line.
  EXPECT_EQ(tasks[0].sku, "A");
  EXPECT_EQ(tasks[0].source_location_id, 10);
  EXPECT_EQ(tasks[0].quantity_requested.to_string(), "4");
  EXPECT_EQ(tasks[0].product_name, "Name A");
  EXPECT_EQ(tasks[1].source_location_id, 11);
  // Location 12 also holds C but is passed over because it is not pickable, which leaves 13.
  EXPECT_EQ(tasks[2].source_location_id, 13);
  // Generated tasks are not attached to a wave.
  EXPECT_FALSE(tasks[0].wave_id);
  EXPECT_FALSE(repo_->is_order_picked(id).value());
  // Generation does not look for earlier tasks: a second call adds three more, so the table then
  // holds six for the same three lines.
  EXPECT_EQ(repo_->generate_pick_tasks(id, 3).value().size(), 3u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pick_tasks"), 6);
  // An order that does not exist has no lines, which gives an empty list rather than an error.
  EXPECT_TRUE(repo_->generate_pick_tasks(Uuid::new_v4(), 3).value().empty());
}

// No pickable location in the warehouse: the generation fails naming the
// SKU and writes nothing, also for the lines before it.
TEST_F(FulfillmentStorage, GenerationWithoutALocationFailsNamingTheSku) {
  location(1, 4, true, "X");  // location 1 exists, in another warehouse
  location(20, 3, true, "A");
  location(21, 3, false, "NP");
  // The failing SKU stands between two good lines, so a task for the first A could already have
  // been written when X fails. The count of zero shows that it does not remain.
  const Uuid elsewhere = order({{"A", 1}, {"X", 2}, {"A", 1}});
  auto r = repo_->generate_pick_tasks(elsewhere, 3);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Validation error: No pickable location in warehouse 3 holds SKU X");
  EXPECT_EQ(value("SELECT COUNT(*) FROM pick_tasks"), 0);

  // The stock is in the right warehouse this time, but a location that is not pickable counts as
  // no location.
  auto not_pickable = repo_->generate_pick_tasks(order({{"NP", 1}}), 3);
  ASSERT_FALSE(not_pickable.ok());
  EXPECT_EQ(not_pickable.error().message(), "Validation error: No pickable location in warehouse 3 holds SKU NP");
  EXPECT_EQ(value("SELECT COUNT(*) FROM pick_tasks"), 0);
}

TEST_F(FulfillmentStorage, PackTasksAndCartons) {
  // No orders row stands behind this id; a pack task can be created without one.
  const Uuid order_id = Uuid::new_v4();
  auto pack = repo_->create_pack_task(CreatePackTask{order_id, "fragile"}).value();
  EXPECT_EQ(pack.status, PackStatus::Pending);
  EXPECT_EQ(pack.carton_count, 0);
  EXPECT_EQ(pack.created_at, pack.updated_at);
  auto assigned = repo_->assign_pack(pack.id, "pat").value();
  // Assigning a pack task records who has it and leaves it pending; start_pack is what moves the
  // status on.
  EXPECT_EQ(assigned.status, PackStatus::Pending);
  EXPECT_EQ(assigned.assigned_to, "pat");
  EXPECT_EQ(repo_->start_pack(pack.id).value().status, PackStatus::InProgress);

  // The weight comes back as "2.50" with its trailing zero, and the sizes left out stay empty
  // instead of becoming zero.
  AddCarton box{pack.id, PackageType::Box, dec("2.50"), std::nullopt, std::nullopt, std::nullopt};
  auto carton = repo_->add_carton(box).value();
  EXPECT_TRUE(std::regex_match(carton.carton_number, std::regex("CTN-[0-9]{6}-[0-9A-F]{8}")));
  EXPECT_EQ(carton.weight_kg->to_string(), "2.50");
  EXPECT_FALSE(carton.length_cm);
  EXPECT_FALSE(carton.label_printed);
  // The count is stored on the pack task, so it has to be read again; pack still holds the copy
  // from before.
  EXPECT_EQ(repo_->get_pack_task(pack.id).value()->carton_count, 1);
  auto item = repo_->add_carton_item(AddCartonItem{carton.id, "A", dec("3"), std::nullopt, "SN1"}).value();
  EXPECT_EQ(item.quantity.to_string(), "3");
  EXPECT_EQ(repo_->get_carton_items(carton.id).value().size(), 1u);
  EXPECT_EQ(repo_->get_cartons(pack.id).value().size(), 1u);
  EXPECT_TRUE(repo_->mark_carton_label_printed(carton.id).value().label_printed);
  // Marking the label a second time succeeds and changes nothing visible, but an unknown carton is
  // an error.
  EXPECT_TRUE(repo_->mark_carton_label_printed(carton.id).value().label_printed);
  EXPECT_EQ(repo_->mark_carton_label_printed(Uuid::new_v4()).error().message(), "Record not found");

  EXPECT_EQ(repo_->complete_pack(pack.id).value().status, PackStatus::Completed);
  // Cancelling is accepted even after the pack task was completed.
  EXPECT_EQ(repo_->cancel_pack(pack.id).value().status, PackStatus::Cancelled);
  EXPECT_EQ(repo_->start_pack(Uuid::new_v4()).error().message(), "Database error: Failed to start pack");
  PackTaskFilter cancelled;
  cancelled.status = PackStatus::Cancelled;
  EXPECT_EQ(repo_->count_pack_tasks(cancelled).value(), 1);
  PackTaskFilter by_order;
  by_order.order_id = order_id;
  EXPECT_EQ(repo_->list_pack_tasks(by_order).value().size(), 1u);

  // A carton has a foreign key to its pack task, and the refused one leaves the table at the
  // single carton added before.
  auto orphan = repo_->add_carton(AddCarton{Uuid::new_v4(), PackageType::Tube, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt});
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message(), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM cartons"), 1);

  // A status is matched without regard to case or a leading space.
  exec("UPDATE pack_tasks SET status = ' READY_TO_PACK '");
  EXPECT_EQ(repo_->get_pack_task(pack.id).value()->status, PackStatus::ReadyToPack);
  // Package types ignore case too, but not spaces: 'PALLET' is read, while 'pallet ' with a
  // trailing space is refused.
  exec("UPDATE cartons SET package_type = 'PALLET'");
  EXPECT_EQ(repo_->get_cartons(pack.id).value()[0].package_type, PackageType::Pallet);
  exec("UPDATE cartons SET package_type = 'pallet '");
  EXPECT_EQ(repo_->get_cartons(pack.id).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::fulfillment::PackageType for carton.package_type: 'pallet ' - Matching variant not found");
}

// The carton and its pack task's count are one write unit: a refused count
// leaves no carton behind.
TEST_F(FulfillmentStorage, AddCartonIsOneWriteUnit) {
  auto pack = repo_->create_pack_task(CreatePackTask{Uuid::new_v4(), std::nullopt}).value();
  // Fires when carton_count is updated, so inserting the carton is allowed and the counting step
  // aborts. The insert has to be undone with it.
  exec("CREATE TRIGGER refuse_count BEFORE UPDATE OF carton_count ON pack_tasks "
       "BEGIN SELECT RAISE(ABORT, 'count refused'); END");
  auto r = repo_->add_carton(AddCarton{pack.id, PackageType::Box, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM cartons"), 0);
  EXPECT_EQ(value("SELECT carton_count FROM pack_tasks"), 0);
}

TEST_F(FulfillmentStorage, ShipTasks) {
  // A ship task has a foreign key to its pack task, so a real one is made first. The order and
  // shipment ids can be random.
  auto pack = repo_->create_pack_task(CreatePackTask{Uuid::new_v4(), std::nullopt}).value();
  const Uuid order_id = Uuid::new_v4();
  auto ship = repo_->create_ship_task(CreateShipTask{order_id, Uuid::new_v4(), pack.id, "UPS", "ground", std::nullopt})
                  .value();
  EXPECT_EQ(ship.status, ShipStatus::Pending);
  EXPECT_EQ(ship.created_at, ship.updated_at);
  EXPECT_FALSE(ship.tracking_number);
  // The status stays pending here; printing the label is the first step that changes it.
  EXPECT_EQ(repo_->assign_ship(ship.id, "sam").value().status, ShipStatus::Pending);
  // Stores the label's address and the new status in one call.
  auto labelled = repo_->mark_label_printed(ship.id, "https://labels/1").value();
  EXPECT_EQ(labelled.status, ShipStatus::LabelPrinted);
  EXPECT_EQ(labelled.label_url, "https://labels/1");
  auto shipped = repo_->complete_ship(CompleteShipTask{ship.id, "1Z", dec("12.50")}).value();
  EXPECT_EQ(shipped.status, ShipStatus::Shipped);
  EXPECT_EQ(shipped.shipping_cost->to_string(), "12.50");
  EXPECT_TRUE(shipped.shipped_at);
  EXPECT_EQ(repo_->cancel_ship(ship.id).value().status, ShipStatus::Cancelled);
  // Completing is accepted again, even after the cancel. The cost left out replaces the earlier
  // 12.50 with nothing, so the call does not keep old values for fields that are not given.
  EXPECT_EQ(repo_->complete_ship(CompleteShipTask{ship.id, "2Z", std::nullopt}).value().shipping_cost, std::nullopt);

  // Runs the four moves on an id that does not exist. Their messages differ in the ending, so the
  // check covers just the common beginning, and a failure prints which move it was.
  for (const char* missing : {"assign", "label", "complete", "cancel"}) {
    const Uuid nobody = Uuid::new_v4();
    std::string message;
    if (std::string(missing) == "assign") message = repo_->assign_ship(nobody, "x").error().message();
    if (std::string(missing) == "label") message = repo_->mark_label_printed(nobody, "x").error().message();
    if (std::string(missing) == "complete")
      message = repo_->complete_ship(CompleteShipTask{nobody, "x", std::nullopt}).error().message();
    if (std::string(missing) == "cancel") message = repo_->cancel_ship(nobody).error().message();
    EXPECT_EQ(message.rfind("Database error: Failed to ", 0), 0u) << missing << ": " << message;
  }
  auto orphan = repo_->create_ship_task(CreateShipTask{order_id, Uuid::new_v4(), Uuid::new_v4(), {}, {}, {}});
  EXPECT_EQ(orphan.error().message(), "Validation error: FOREIGN KEY constraint failed");
  ShipTaskFilter by_order;
  by_order.order_id = order_id;
  // Still one task for this order: the refused one used the same order id and left no row.
  EXPECT_EQ(repo_->list_ship_tasks(by_order).value().size(), 1u);
  // Both the leading space and the missing underscore are tolerated when the status is read.
  exec("UPDATE ship_tasks SET status = ' LABELPRINTED'");
  EXPECT_EQ(repo_->get_ship_task(ship.id).value()->status, ShipStatus::LabelPrinted);
  exec("UPDATE ship_tasks SET status = 'lost'");
  EXPECT_EQ(repo_->get_ship_task(ship.id).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::fulfillment::ShipStatus for ship_task.status: 'lost' - Unknown ship status: lost");
}

TEST_F(FulfillmentStorage, ProgressAndBatches) {
  const PickTask open = pick(std::nullopt);
  // The pending task keeps the order from being picked; once cancelled it no longer stands in the
  // way.
  EXPECT_FALSE(repo_->is_order_picked(open.order_id).value());
  repo_->cancel_pick(open.id).value();
  EXPECT_TRUE(repo_->is_order_picked(open.order_id).value());
  // An order without any pick tasks counts as picked, so a true result does not prove that
  // something was picked.
  EXPECT_TRUE(repo_->is_order_picked(Uuid::new_v4()).value());

  const Uuid order_id = Uuid::new_v4();
  auto done = repo_->create_pack_task(CreatePackTask{order_id, std::nullopt}).value();
  // A second pack task that stays pending throughout. The order still counts as packed once the
  // first is completed, so one completed pack task is enough.
  repo_->create_pack_task(CreatePackTask{order_id, std::nullopt}).value();
  EXPECT_FALSE(repo_->is_order_packed(order_id).value());
  repo_->complete_pack(done.id).value();
  EXPECT_TRUE(repo_->is_order_packed(order_id).value());

  const Uuid twice = Uuid::new_v4();
  // Every wave stands on its own: the middle one links the same order twice and fails, while the
  // first and the third are stored. The failure is reported by its position in the input, counted
  // from zero, hence index 1.
  auto batch = repo_->create_waves_batch({CreateWave{3, {}, {}, {}, {}}, CreateWave{3, {twice, twice}, {}, {}, {}},
                                          CreateWave{4, {}, {}, {}, {}}})
                   .value();
  EXPECT_EQ(batch.total, 3u);
  EXPECT_EQ(batch.succeeded_count, 2u);
  ASSERT_EQ(batch.failed.size(), 1u);
  EXPECT_EQ(batch.failed[0].index, 1u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM waves"), 2);
  // An empty batch is a success with nothing in it.
  EXPECT_TRUE(repo_->create_waves_batch({}).value().succeeded.empty());

  const PickTask other = pick(std::nullopt);
  // The result follows the ids as asked, not the table. The unknown id is dropped without an error
  // and the repeated one appears twice, so four ids give three tasks and positions cannot be
  // matched to the request.
  auto found = repo_->get_pick_tasks_batch({other.id, Uuid::new_v4(), open.id, other.id}).value();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].id, other.id);
  EXPECT_EQ(found[1].id, open.id);
  EXPECT_EQ(found[2].id, other.id);
}

}  // namespace
}  // namespace kestrune::fulfillment
