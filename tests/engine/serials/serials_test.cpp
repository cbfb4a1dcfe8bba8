// Serialised units in the engine: the store, runs with history, status
// changes and their entries, reservations, the lifecycle operations and
// their guards, deletion rules and the lookup.
#include <gtest/gtest.h>

#include <memory>
#include <chrono>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "engine/domains/serials/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::serials {
namespace {

// Drives a SqliteSerialRepository over a database file copied from a migrated template, and judges
// it twice: by the values and errors it returns, and by the rows a second, raw connection reads
// from the same file. GoogleTest builds a new fixture for each test, so no unit, entry or
// reservation carries over. A test usually makes a unit, takes it through repository calls, then
// compares the stored columns and the latest history entry. Where a state is hard to reach through
// the repository, the raw connection writes it directly, past the rules and the history.
class Serials : public ::testing::Test {
 protected:
  // The migrated file has to be in place before the pool opens it, and the pool has to exist
  // before the repository. If opening fails, the ASSERT leaves SetUp early and GoogleTest skips
  // the test body; TearDown still runs, and resetting the pointers that are still null does
  // nothing.
  void SetUp() override {
    path_ = dir_.file("serials.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteSerialRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  // The users of the database go before the pool, and all of them before dir_, which lives until
  // the fixture itself is destroyed.
  void TearDown() override {
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }
  // Without a serial the repository generates one. A helper that returns a value cannot use
  // ASSERT, so a failed creation is recorded and a default unit handed back; the checks that
  // follow in the test may then fail as well.
  SerialNumber make(const std::string& sku = "PUMP", std::optional<std::string> serial = std::nullopt) {
    CreateSerialNumber input;
    input.sku = sku;
    input.serial = std::move(serial);
    auto created = repo_->create(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error().message();
    return created.ok() ? created.value() : SerialNumber{};
  }
  // The expression is pasted into the SELECT as it stands, so it may join or compare several
  // columns and return them as one text, as in "status || '/' || attributes". The table must have
  // an id column.
  std::string stored(const Uuid& id, const std::string& expr, const std::string& table = "serial_numbers") {
    return raw_->text("SELECT " + expr + " FROM " + table + " WHERE id = '" + id.to_string() + "'");
  }
  // Writes the column past the repository: no guard is asked and the repository adds no history
  // entry. A failing ASSERT here returns from this helper only, and the calling test goes on.
  void set(const Uuid& id, const std::string& column, const std::string& value) {
    ASSERT_EQ(raw_->exec("UPDATE serial_numbers SET " + column + " = '" + value + "' WHERE id = '" +
                         id.to_string() + "'"),
              SQLITE_OK);
  }
  // Without an event name it counts the unit's entries of all types.
  long long entries(const Uuid& id, const std::string& event = "") {
    std::string sql = "SELECT COUNT(*) FROM serial_history WHERE serial_id = '" + id.to_string() + "'";
    if (!event.empty()) sql += " AND event_type = '" + event + "'";
    return raw_->value(sql);
  }
  // The latest entry of a unit as "event from->to | from_loc->to_loc | from_owner->to_owner".
  std::string last_entry(const Uuid& id) {
    // In SQL, joining NULL to a text gives NULL, so one missing place or owner would lose the
    // whole line; COALESCE puts "-" there instead. An entry from no location to 7 therefore reads
    // "-->7", and none to none reads "-->-". Entries stamped with the same instant are told apart
    // by rowid, the later insert winning.
    return raw_->text(
        "SELECT event_type || ' ' || from_status || '->' || to_status || ' | ' || COALESCE(from_location_id, '-') "
        "|| '->' || COALESCE(to_location_id, '-') || ' | ' || COALESCE(from_owner_id, '-') || '->' || "
        "COALESCE(to_owner_id, '-') FROM serial_history WHERE serial_id = '" +
        id.to_string() + "' ORDER BY created_at DESC, rowid DESC LIMIT 1");
  }
  // The order id is new on each call, so two reservations of one unit never clash or match by
  // their reference. Without seconds no expiry is asked for.
  ReserveSerial reservation(const SerialNumber& s, std::optional<std::int64_t> seconds = std::nullopt) {
    ReserveSerial r;
    r.serial_id = s.id;
    r.reference_type = "order";
    r.reference_id = Uuid::new_v4();
    r.reserved_by = "clerk";
    r.expires_in_seconds = seconds;
    return r;
  }

  // Members are destroyed in reverse order of declaration, so the directory must stay first: it
  // then outlasts whatever has the file in it open.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteSerialRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

// ---- Store ----

TEST_F(Serials, CreateGeneratesASerialAndStoresNullAttributes) {
  const SerialNumber s = make();
  EXPECT_TRUE(std::regex_match(s.serial, std::regex("SN-[0-9A-F]{12}"))) << s.serial;
  // The attributes column holds the text null, not SQL NULL, which would have made the whole
  // joined expression NULL.
  EXPECT_EQ(stored(s.id, "status || '/' || attributes"), "available/null");
  EXPECT_TRUE(s.attributes.is_null());
  // A plain create writes no history, unlike create_with_history, which starts a unit with a
  // "created" entry. Other tests count on this zero.
  EXPECT_EQ(entries(s.id), 0);
  CreateSerialNumber twice;
  twice.sku = "PUMP";
  twice.serial = s.serial;
  auto conflict = repo_->create(twice);
  ASSERT_FALSE(conflict.ok());
  EXPECT_EQ(conflict.error().kind(), CommerceError::Kind::Conflict);
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM serial_numbers"), 1);
}

// Both texts are stored with set, because the repository takes a SerialStatus and so cannot be
// handed a spelling of its own. An unknown text makes get fail with the column and the value
// named; it is not mapped to some default status.
TEST_F(Serials, StoredStatusReadsIgnoringCaseButAnUnknownOneFailsTheRead) {
  const SerialNumber s = make();
  set(s.id, "status", "AVAILABLE");
  EXPECT_EQ(repo_->get(s.id).value()->status, SerialStatus::Available);
  set(s.id, "status", "quarantine");
  auto read = repo_->get(s.id);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::serial::SerialStatus for serial.status: 'quarantine' - Unknown serial status: "
            "quarantine");
}

TEST_F(Serials, PrefixFilterMatchesLiterallyFromTheStart) {
  make("A", "SN_1");
  make("A", "SNX1");
  make("A", "100%");
  make("A", "1000");
  make("A", "a\\b");
  make("A", "ab");
  // Were the prefix used as a LIKE pattern, "SN_" would also match SNX1 and "100%" would also
  // match 1000, giving 2 each; taken literally they give 1. "a\\" is one letter and one backslash,
  // which ab lacks. "sn" finding 2 shows that letter case is ignored.
  const std::pair<const char*, long long> cases[] = {{"SN_", 1}, {"SN", 2}, {"100%", 1}, {"a\\", 1}, {"sn", 2}};
  for (const auto& [prefix, expected] : cases) {
    SerialFilter filter;
    filter.serial_prefix = prefix;
    EXPECT_EQ(repo_->count(filter).value(), expected) << prefix;
    EXPECT_EQ(static_cast<long long>(repo_->list(filter).value().size()), expected) << prefix;
  }
  // A list of statuses that is present but empty allows no status, so none of the six units
  // matches. It is not the same as leaving the list unset.
  SerialFilter none;
  none.statuses = std::vector<SerialStatus>{};
  EXPECT_EQ(repo_->count(none).value(), 0);
}

TEST_F(Serials, FiltersCombine) {
  // The counts below rest on three units: a is an F, available, with a warranty; b is an F, sold;
  // the third is a G, available. Neither b nor the G has a warranty.
  const SerialNumber a = make("F");
  const SerialNumber b = make("F");
  make("G");
  set(a.id, "warranty_id", Uuid::new_v4().to_string());
  set(b.id, "status", "sold");
  struct Case {
    const char* what;
    SerialFilter filter;
    long long expected;
  };
  std::vector<Case> cases(6);
  cases[0] = {"has_warranty", {}, 1};
  cases[0].filter.has_warranty = true;
  cases[1] = {"no warranty", {}, 2};
  cases[1].filter.has_warranty = false;
  // The two conditions narrow each other: only b is sold, so 1. Taken as alternatives they would
  // give 3.
  cases[2] = {"status and statuses both hold", {}, 1};
  cases[2].filter.status = SerialStatus::Sold;
  cases[2].filter.statuses = std::vector<SerialStatus>{SerialStatus::Sold, SerialStatus::Available};
  cases[3] = {"statuses", {}, 3};
  cases[3].filter.statuses = std::vector<SerialStatus>{SerialStatus::Sold, SerialStatus::Available};
  cases[4] = {"sku and status", {}, 1};
  cases[4].filter.sku = "F";
  cases[4].filter.status = SerialStatus::Available;
  // The limit shapes a page of list; count ignores it and still answers 3.
  cases[5] = {"limit is not a count", {}, 3};
  cases[5].filter.limit = 1;
  for (const Case& c : cases) EXPECT_EQ(repo_->count(c.filter).value(), c.expected) << c.what;
  // A limit of 0 gives an empty list, it does not mean unlimited. With room for 2 only one F comes
  // back, since b is sold.
  EXPECT_EQ(repo_->get_available_for_sku("F", 0).value().size(), 0u);
  EXPECT_EQ(repo_->get_available_for_sku("F", 2).value().size(), 1u);
}

TEST_F(Serials, ListGivesTheNewestHundredByDefault) {
  std::vector<CreateSerialNumber> items(150);
  for (auto& item : items) item.sku = "BULK";
  auto batch = repo_->create_batch(std::move(items)).value();
  EXPECT_EQ(batch.succeeded_count, 150u);
  // Units created in one batch may share an instant, which would leave their order open. Spreading
  // created_at by rowid, one second apart, settles it: rowid 51 becomes 00:00:51 and rowid 150
  // becomes 00:02:30, so the newest hundred run from 150 down to 51.
  ASSERT_EQ(raw_->exec("UPDATE serial_numbers SET created_at = printf('2026-01-01T00:%02d:%02d+00:00', "
                       "rowid / 60, rowid % 60)"),
            SQLITE_OK);
  auto page = repo_->list({}).value();
  ASSERT_EQ(page.size(), 100u);
  EXPECT_EQ(stored(page.front().id, "rowid"), "150");
  EXPECT_EQ(stored(page.back().id, "rowid"), "51");
  // A larger limit returns all 150, so the hundred is a default and not a ceiling on what may be
  // asked for.
  SerialFilter big;
  big.limit = 5000;
  EXPECT_EQ(repo_->list(big).value().size(), 150u);
}

TEST_F(Serials, BatchReportsDuplicatesPerItem) {
  std::vector<CreateSerialNumber> items(3);
  for (auto& item : items) item.sku = "B";
  items[0].serial = "DUP";
  items[1].serial = "DUP";
  // The batch as a whole succeeds although an item fails. The first DUP is stored, the second, at
  // index 1, is reported, and the item after it is still tried.
  auto batch = repo_->create_batch(std::move(items)).value();
  EXPECT_EQ(batch.total, 3u);
  ASSERT_EQ(batch.failed.size(), 1u);
  EXPECT_EQ(batch.failed[0].index, 1u);
  EXPECT_EQ(batch.failed[0].category, 2);
  // Asking for a serial twice yields its unit once, and a serial nobody has is left out without an
  // error.
  auto found = repo_->get_batch_by_serials({"DUP", "DUP", "nope"}).value();
  EXPECT_EQ(found.size(), 1u);
}

// ---- Runs with history ----

TEST_F(Serials, RunNumbersFromThePrefixWithOneCreatedEntryEach) {
  // Numbers start at 1 and are padded to six digits after the prefix and a dash.
  CreateSerialRun run;
  run.sku = "PUMP";
  run.serial_prefix = "A";
  run.quantity = 3;
  auto created = repo_->create_with_history(run).value();
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[0].serial, "A-000001");
  EXPECT_EQ(created[2].serial, "A-000003");
  for (const auto& s : created) {
    EXPECT_EQ(entries(s.id, "created"), 1);
    EXPECT_EQ(last_entry(s.id), "created available->available | -->- | -->-");
  }
  run.serial_prefix = "B";
  run.quantity = -1;
  EXPECT_FALSE(repo_->create_with_history(run).ok());
  // A run colliding on its second number leaves nothing of itself.
  make("PUMP", "C-000002");
  run.serial_prefix = "C";
  run.quantity = 2;
  auto clash = repo_->create_with_history(run);
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error().kind(), CommerceError::Kind::Conflict);
  // C-000001 was free and comes before the clash, so its absence shows that a run is stored whole
  // or not at all. create_batch differs: it keeps the items that worked.
  EXPECT_FALSE(repo_->get_by_serial("C-000001").value().has_value());
}

// ---- Status changes ----

TEST_F(Serials, ChangeStatusRecordsWhereTheUnitIsAfterTheChange) {
  const SerialNumber s = make();
  const Uuid owner = Uuid::new_v4();
  ChangeSerialStatus move;
  move.serial_id = s.id;
  move.status = SerialStatus::InService;
  move.location_id = 7;
  move.owner_id = owner;
  repo_->change_status(move).value();
  // The from side is what the unit had before the change, nothing here since make sets neither
  // place nor owner; the to side is what it has afterwards.
  EXPECT_EQ(last_entry(s.id), "status_changed available->in_service | -->7 | -->" + owner.to_string());
  // Nothing given: the unit keeps its place and holder, and the entry says so.
  ChangeSerialStatus keep;
  keep.serial_id = s.id;
  keep.status = SerialStatus::Returned;
  auto changed = repo_->change_status(keep).value();
  EXPECT_EQ(changed.current_location_id, 7);
  EXPECT_EQ(last_entry(s.id),
            "status_changed in_service->returned | 7->7 | " + owner.to_string() + "->" + owner.to_string());
  keep.serial_id = Uuid::new_v4();
  EXPECT_EQ(repo_->change_status(keep).error().kind(), CommerceError::Kind::NotFound);
}

// Three changes to the status the unit already has still write three entries; with the activation
// that makes four.
TEST_F(Serials, HistoryIsNewestFirstAndFiltered) {
  const SerialNumber s = make();
  for (int i = 0; i < 3; ++i) {
    ChangeSerialStatus c;
    c.serial_id = s.id;
    c.status = SerialStatus::Available;
    repo_->change_status(c).value();
  }
  repo_->activate(s.id).value();
  SerialHistoryFilter filter;
  filter.event_type = SerialEventType::StatusChanged;
  EXPECT_EQ(repo_->get_history(s.id, filter).value().size(), 3u);
  // The event type has to be cleared before the offset is tried: one skipped of all four entries
  // leaves 3, while one skipped of the status changes would leave 2.
  filter = {};
  filter.offset = 1;
  auto rest = repo_->get_history(s.id, filter).value();
  EXPECT_EQ(rest.size(), 3u);
  // A stored event type that cannot be read fails the whole history, it is not skipped.
  ASSERT_EQ(raw_->exec("UPDATE serial_history SET event_type = 'status-changed' WHERE event_type = 'status_changed'"),
            SQLITE_OK);
  EXPECT_NE(repo_->get_history(s.id, {}).error().message().find(
                "Invalid kestrune_core::models::serial::SerialEventType for serial_history.event_type: "
                "'status-changed' - Matching variant not found"),
            std::string::npos);
}

// ---- Reservations ----

TEST_F(Serials, ReservationRules) {
  const SerialNumber s = make();
  auto r = repo_->reserve(reservation(s, 3600)).value();
  ASSERT_TRUE(r.expires_at.has_value());
  // The expiry is counted from the stored reserved_at, so the gap is exactly the seconds asked
  // for, however long the call took.
  EXPECT_EQ(r.expires_at->seconds_since(r.reserved_at), 3600);
  EXPECT_EQ(stored(s.id, "status"), "reserved");
  EXPECT_EQ(last_entry(s.id), "reserved available->reserved | -->- | -->-");
  // Two guards stand in the way of a second reservation. This one looks at the unit's status; the
  // next refusal, after the status is put back, comes from the reservation that is still active.
  auto again = repo_->reserve(reservation(s));
  EXPECT_EQ(again.error().message(), "Validation error: Serial is not available for reservation, current status: reserved");
  // Back to available by other means while the reservation is active.
  ChangeSerialStatus back;
  back.serial_id = s.id;
  back.status = SerialStatus::Available;
  repo_->change_status(back).value();
  EXPECT_EQ(repo_->reserve(reservation(s)).error().message(),
            "Validation error: Serial already has an active reservation");
  // Confirmed twice: the first instant stays; then it cannot be released.
  ASSERT_TRUE(repo_->confirm_reservation(r.id).ok());
  const std::string confirmed = stored(r.id, "confirmed_at", "serial_reservations");
  ASSERT_TRUE(repo_->confirm_reservation(r.id).ok());
  EXPECT_EQ(stored(r.id, "confirmed_at", "serial_reservations"), confirmed);
  EXPECT_EQ(repo_->release_reservation(r.id).error().message(),
            "Validation error: Reservation is already released or confirmed");
  EXPECT_EQ(repo_->release_reservation(Uuid::new_v4()).error().kind(), CommerceError::Kind::NotFound);
  EXPECT_EQ(repo_->confirm_reservation(Uuid::new_v4()).error().kind(), CommerceError::Kind::NotFound);
}

TEST_F(Serials, AnExpiredReservationNoLongerBlocks) {
  const SerialNumber s = make();
  // Zero seconds makes the reservation expire at the instant it is made, so no sleep is needed.
  // The status is then put back to available so that the outcome hangs on the expired reservation
  // alone.
  auto expired = repo_->reserve(reservation(s, 0)).value();
  ChangeSerialStatus back;
  back.serial_id = s.id;
  back.status = SerialStatus::Available;
  repo_->change_status(back).value();
  ASSERT_TRUE(repo_->reserve(reservation(s)).ok());
  // An expired reservation can still be confirmed.
  EXPECT_TRUE(repo_->confirm_reservation(expired.id).ok());
  // This many seconds times 1,000 is 9223372036854776000, just past the largest signed 64-bit
  // value, 9223372036854775807. A span that long has to be refused with an error, not wrapped into
  // some other expiry.
  EXPECT_FALSE(repo_->reserve(reservation(make(), std::int64_t{9223372036854776})).ok());
}

TEST_F(Serials, ReleaseReturnsOnlyAHeldUnitToSale) {
  const SerialNumber held = make();
  auto r1 = repo_->reserve(reservation(held)).value();
  ASSERT_TRUE(repo_->release_reservation(r1.id).ok());
  EXPECT_EQ(stored(held.id, "status"), "available");
  EXPECT_EQ(last_entry(held.id), "released reserved->available | -->- | -->-");
  EXPECT_EQ(repo_->confirm_reservation(r1.id).error().message(), "Validation error: Reservation has been released");

  // Sold while reserved: releasing the reservation does not resurrect it.
  const SerialNumber sold = make();
  auto r2 = repo_->reserve(reservation(sold)).value();
  repo_->mark_sold(sold.id, Uuid::new_v4(), std::nullopt).value();
  // Releasing succeeds and stamps released_at, but the status goes back to available only from
  // reserved. A sold unit stays sold, and the entry records sold->sold.
  ASSERT_TRUE(repo_->release_reservation(r2.id).ok());
  EXPECT_EQ(stored(sold.id, "status"), "sold");
  // The first 21 characters end at the first bar; what follows holds the owner's random id.
  EXPECT_EQ(last_entry(sold.id).substr(0, 21), "released sold->sold |");
  EXPECT_EQ(stored(r2.id, "released_at IS NOT NULL", "serial_reservations"), "1");
}

// ---- Lifecycle ----

TEST_F(Serials, LifecycleEntriesAndColumns) {
  const SerialNumber s = make();
  repo_->move(MoveSerial{s.id, 4, "ann", std::nullopt}).value();
  EXPECT_EQ(last_entry(s.id), "location_changed available->available | -->4 | -->-");
  const Uuid customer = Uuid::new_v4();
  repo_->mark_sold(s.id, customer, std::nullopt).value();
  // The comparison yields 1 when both columns are equal, so "customer1" says that the owner is a
  // customer and that sold_at and updated_at carry the same instant.
  EXPECT_EQ(stored(s.id, "current_owner_type || (sold_at = updated_at)"), "customer1");
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM serial_history WHERE event_type = 'sold' AND reference_type IS NULL "
                        "AND reference_id IS NULL AND from_owner_id IS NULL AND to_owner_id = '" +
                        customer.to_string() + "'"),
            1);
  repo_->mark_returned(s.id, Uuid::new_v4()).value();
  // A return empties the holder, whereas a status change with no owner given keeps it.
  EXPECT_EQ(last_entry(s.id), "returned sold->returned | -->- | " + customer.to_string() + "->-");
  EXPECT_EQ(stored(s.id, "COALESCE(current_owner_id, 'none')"), "none");
  // A second activation keeps the first activated_at but still adds its own entry, hence two
  // entries.
  auto first = repo_->activate(s.id).value();
  auto second = repo_->activate(s.id).value();
  EXPECT_EQ(first.activated_at, second.activated_at);
  EXPECT_EQ(entries(s.id, "activated"), 2);
  EXPECT_EQ(repo_->activate(Uuid::new_v4()).error().kind(), CommerceError::Kind::NotFound);
  auto q = repo_->quarantine(s.id, "").value();
  EXPECT_EQ(q.status, SerialStatus::Quarantined);
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM serial_history WHERE event_type = 'quarantined' AND notes = ''"), 1);
  EXPECT_EQ(repo_->release_quarantine(s.id).value().status, SerialStatus::Available);
  EXPECT_EQ(repo_->release_quarantine(s.id).error().message(), "Validation error: Serial is not quarantined");
}

TEST_F(Serials, ScrapRefusesShippedSoldAndScrappedUnits) {
  const std::pair<SerialStatus, bool> cases[] = {
      {SerialStatus::Reserved, true}, {SerialStatus::Quarantined, true}, {SerialStatus::Lost, true},
      {SerialStatus::Transferred, true}, {SerialStatus::Sold, false}, {SerialStatus::Shipped, false},
      {SerialStatus::Scrapped, false}};
  for (const auto& [status, allowed] : cases) {
    // A new unit for each status, forced with set. Neither make nor set writes history, so the
    // zero entries after a refusal prove that scrap recorded nothing.
    const SerialNumber s = make();
    set(s.id, "status", std::string(serial_status_text(status)));
    auto scrapped = repo_->scrap(s.id, "dropped");
    EXPECT_EQ(scrapped.ok(), allowed) << serial_status_text(status);
    if (!allowed) {
      EXPECT_EQ(scrapped.error().message(), "Validation error: Serial cannot be scrapped in current state");
      EXPECT_EQ(entries(s.id), 0);
    }
  }
  EXPECT_EQ(repo_->scrap(Uuid::new_v4(), "x").error().kind(), CommerceError::Kind::NotFound);
}

// BEGIN IMMEDIATE takes SQLite's write lock, so the release below is pending and invisible to
// other connections until COMMIT. The confirmation must wait for the lock and check the
// reservation only once it holds it; a check made earlier would see it unreleased and confirm it
// too.
TEST_F(Serials, AConfirmationWaitingOnARelease) {
  const SerialNumber s = make();
  auto r = repo_->reserve(reservation(s)).value();
  storage::testing::RawDb other(path_);
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  ASSERT_EQ(other.exec("UPDATE serial_reservations SET released_at = '2026-01-01T00:00:00+00:00'"), SQLITE_OK);
  std::thread committer([&] {
    // The delay lets the confirmation start while the lock is held. The repository's connection
    // has to wait longer than this for the lock, or it would fail as busy with another message.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  auto confirmed = repo_->confirm_reservation(r.id);
  // Joined before the assertions: a fatal one returns from the test, and destroying a thread that
  // is still joinable ends the process.
  committer.join();
  // A reservation released before the confirmation could write is not also confirmed.
  ASSERT_FALSE(confirmed.ok());
  EXPECT_EQ(confirmed.error().message(), "Validation error: Reservation has been released");
  EXPECT_EQ(stored(r.id, "confirmed_at IS NULL", "serial_reservations"), "1");
}

// ---- Deletion ----

TEST_F(Serials, DeleteOnlyAvailableUnitsWithoutEvents) {
  CreateSerialRun run;
  run.sku = "D";
  run.quantity = 3;
  auto units = repo_->create_with_history(run).value();
  // A unit whose only entry is "created" may go, and that entry goes with it.
  ASSERT_TRUE(repo_->delete_serial(units[0].id).ok());
  EXPECT_EQ(entries(units[0].id), 0);
  EXPECT_FALSE(repo_->get(units[0].id).value().has_value());
  repo_->reserve(reservation(units[1])).value();
  EXPECT_EQ(repo_->delete_serial(units[1].id).error().message(),
            "Validation error: Can only delete serials with 'available' status");
  ChangeSerialStatus same;
  same.serial_id = units[2].id;
  same.status = SerialStatus::Available;
  // Setting the status it already has keeps the unit available, so the status guard passes, but
  // the second entry counts as history and blocks the deletion. The refusal leaves both entries in
  // place.
  repo_->change_status(same).value();
  EXPECT_EQ(repo_->delete_serial(units[2].id).error().message(),
            "Validation error: Cannot delete serial with transaction history");
  EXPECT_EQ(entries(units[2].id), 2);
  EXPECT_EQ(repo_->delete_serial(Uuid::new_v4()).error().kind(), CommerceError::Kind::NotFound);
}

TEST_F(Serials, ADeletionThatFailsHalfWayLeavesTheUnitWhole) {
  CreateSerialRun run;
  run.sku = "D";
  run.quantity = 1;
  const SerialNumber s = repo_->create_with_history(run).value()[0];
  // Reserving and releasing leaves a reservation row behind and the unit available again. Cutting
  // the history back to "created" then lets the deletion pass its guards and reach the trigger.
  auto r = repo_->reserve(reservation(s)).value();
  ASSERT_TRUE(repo_->release_reservation(r.id).ok());
  ASSERT_EQ(raw_->exec("DELETE FROM serial_history WHERE event_type != 'created'"), SQLITE_OK);
  // The trigger refuses the removal of the unit's own row. RAISE(ABORT) undoes only the statement
  // that failed, so entries and reservations deleted before it come back only if the repository
  // rolls back its whole transaction.
  ASSERT_EQ(raw_->exec("CREATE TRIGGER keep_units BEFORE DELETE ON serial_numbers BEGIN SELECT RAISE(ABORT, 'kept'); "
                       "END"),
            SQLITE_OK);
  auto deleted = repo_->delete_serial(s.id);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(entries(s.id, "created"), 1);
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM serial_reservations"), 1);
  EXPECT_TRUE(repo_->get(s.id).value().has_value());
}

// ---- Validation and lookup ----

TEST_F(Serials, ValidateAnswersInsteadOfFailing) {
  // An unknown serial is an answer, not an error: the call succeeds with valid false and a reason.
  auto missing = repo_->validate("nope").value();
  EXPECT_FALSE(missing.valid);
  EXPECT_EQ(missing.error, "Serial number not found");
  const SerialNumber s = make();
  auto found = repo_->validate(s.serial).value();
  EXPECT_TRUE(found.valid);
  EXPECT_EQ(found.serial_id, s.id);
}

TEST_F(Serials, LookupGathersHistoryNamesLotAndWarranty) {
  EXPECT_FALSE(repo_->lookup("nope").value().has_value());
  const SerialNumber s = make("PUMP-RED");
  // Twelve entries, two more than the ten that lookup gives back.
  for (int i = 0; i < 12; ++i) repo_->activate(s.id).value();
  ASSERT_EQ(raw_->exec("INSERT INTO products (id, name, slug) VALUES ('p1', 'Pump', 'pump');"
                       "INSERT INTO product_variants (id, product_id, sku, name, price) VALUES "
                       "('v1', 'p1', 'PUMP-RED', 'Red pump', '10');"
                       "INSERT INTO lots (id, lot_number, sku) VALUES ('" +
                       Uuid::new_v4().to_string() + "', 'LOT-7', 'PUMP-RED');"),
            SQLITE_OK);
  // The lot id names nothing; the number finds the lot.
  set(s.id, "lot_id", Uuid::new_v4().to_string());
  // SQLite keeps this setting per connection, so only raw_ is affected. With it off, deleting the
  // products further down is neither refused for the variant's sake nor passed on to it, and the
  // variant stays without its product.
  ASSERT_EQ(raw_->exec("PRAGMA foreign_keys = OFF"), SQLITE_OK);
  set(s.id, "lot_number", "LOT-7");
  const Uuid warranty = Uuid::new_v4();
  ASSERT_EQ(raw_->exec("INSERT INTO warranties (id, warranty_number, customer_id, status, warranty_type, "
                       "purchase_date, start_date, end_date, created_at, updated_at) VALUES ('" +
                       warranty.to_string() +
                       "', 'W-1', '" + Uuid::new_v4().to_string() + "', 'active', 'extended', '2020-01-01T00:00:00+00:00', "
                       "'2020-01-01T00:00:00+00:00', '2021-01-01T00:00:00+00:00', '2020-01-01T00:00:00+00:00', "
                       "'2020-01-01T00:00:00+00:00')"),
            SQLITE_OK);
  set(s.id, "warranty_id", warranty.to_string());
  auto looked_up = repo_->lookup(s.serial);
  ASSERT_TRUE(looked_up.ok()) << looked_up.error().message();
  auto found = std::move(looked_up).value();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->history.size(), 10u);
  EXPECT_EQ(found->product_name, "Pump");
  ASSERT_TRUE(found->lot.has_value());
  EXPECT_EQ(found->lot->lot_number, "LOT-7");
  ASSERT_TRUE(found->warranty.has_value());
  EXPECT_EQ(found->warranty->warranty_type, "extended");
  // The warranty's status is still active; the end date in the past is enough to rule out claims.
  EXPECT_FALSE(found->warranty->valid_for_claims);  // ended in 2021
  // Without an end date the warranty does not run out, and as nothing else changed, the claim
  // becomes valid.
  ASSERT_EQ(raw_->exec("UPDATE warranties SET end_date = NULL"), SQLITE_OK);
  EXPECT_TRUE(repo_->lookup(s.serial).value()->warranty->valid_for_claims);
  // A variant without its product answers the variant's own name.
  ASSERT_EQ(raw_->exec("DELETE FROM products"), SQLITE_OK);
  EXPECT_EQ(repo_->lookup(s.serial).value()->product_name, "Red pump");
  set(s.id, "warranty_id", Uuid::new_v4().to_string());
  // A warranty id that names no row leaves the warranty empty; the lookup itself still succeeds.
  EXPECT_FALSE(repo_->lookup(s.serial).value()->warranty.has_value());
}

}  // namespace
}  // namespace kestrune::serials
