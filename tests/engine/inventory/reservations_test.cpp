// Reservations: reserve with its sweep of lapsed reservations, expiry,
// confirm, release and split, the balance moves and the outbox rows.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"
#include "tests/engine/inventory/inventory_test_support.hpp"

namespace kestrune::inventory {
namespace {

using testing::dec;

// Takes reservations through their life on a real database: made, confirmed, split, released or
// lapsed. The tests compare the stored status, the outbox rows, and the balance in the form
// on_hand/allocated/available@version. A new item's balance starts at version 1 and a write to it
// adds one, so the version tells how many writes took place. Functions that take a connection run
// inside in_unit, which ties their writes to one unit. A negative expiry gives a reservation that
// has lapsed from the start, so no test has to wait for one.
class Reservations : public testing::InventoryDatabase {
 protected:
  InventoryReservation reserve(const ReserveInventory& r) {
    auto made = repo_->reserve(r);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message());
    return made.value();
  }
  std::string status(const Uuid& id) const {
    return text("SELECT status FROM inventory_reservations WHERE id = '" + id.to_string() + "'");
  }
  // The payload of the outbox row with `id`, re-written with sorted keys.
  std::string payload(const std::string& id) const {
    const std::string stored = text("SELECT payload FROM kernel_outbox WHERE id = '" + id + "'");
    auto parsed = json::parse(stored);
    return parsed.ok() ? json::to_compact_sorted(parsed.value()) : "<bad json: " + stored + ">";
  }
  long long outbox_rows(const std::string& event_type) const {
    return value("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = '" + event_type + "'");
  }
};

TEST_F(Reservations, ReserveMovesQuantityIntoAllocatedAndKeepsScale) {
  const InventoryItem a = item("A-1", "10");
  const InventoryReservation r = reserve(request("A-1", "2.50"));
  EXPECT_EQ(r.status, ReservationStatus::Pending);
  EXPECT_EQ(r.item_id, a.id);
  EXPECT_EQ(r.location_id, 1);
  EXPECT_FALSE(r.expires_at.has_value());
  // On hand stays 10: reserving moves 2.50 from available to allocated, and the trailing zero is
  // kept.
  EXPECT_EQ(balance(a.id), "10/2.50/7.50@2");
  const std::string id = r.id.to_string();
  // ifnull is needed because || with a NULL operand gives NULL, which would lose the whole line.
  EXPECT_EQ(text("SELECT quantity || ' ' || status || ' ' || ifnull(expires_at, 'never') || ' ' || "
                 "reference_type || ' ' || reference_id FROM inventory_reservations WHERE id = '" +
                 id + "'"),
            "2.50 pending never order o-1");
  // The WHERE clause is itself a check: a wrong aggregate, or a command, key or principal that is
  // not NULL, finds no row, and the payload comparison below then fails.
  const std::string outbox_id = text(
      "SELECT id FROM kernel_outbox WHERE event_type = 'inventory.reservation_created.v1' AND "
      "aggregate_type = 'inventory_reservation' AND aggregate_id = '" + id + "' AND "
      "command_id IS NULL AND idempotency_key IS NULL AND principal_id IS NULL");
  EXPECT_EQ(payload(outbox_id),
            "{\"balance_version\":2,\"item_id\":" + std::to_string(a.id) +
                ",\"location_id\":1,\"quantity\":\"2.50\",\"reference_id\":\"o-1\","
                "\"reference_type\":\"order\",\"reservation_id\":\"" + id +
                "\",\"sku\":\"A-1\",\"status\":\"pending\"}");
}

TEST_F(Reservations, WholeStockThenNothingLeft) {
  const InventoryItem a = item("A-1", "10");
  // The boundary is inclusive: 10 of 10 can be reserved, after which even 0.01 is refused and the
  // version stays at 2.
  reserve(request("A-1", "10"));
  EXPECT_EQ(balance(a.id), "10/10/0@2");
  auto refused = repo_->reserve(request("A-1", "0.01"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Insufficient stock for SKU A-1: requested 0.01, available 0");
  EXPECT_EQ(balance(a.id), "10/10/0@2");
}

TEST_F(Reservations, RefusalsBeforeAndAfterReading) {
  item("A-1", "10");
  // An unknown sku with quantity 0 or -1 gets the quantity message, so that check comes before the
  // item lookup.
  struct Case {
    const char* sku;
    const char* quantity;
    const char* message;
  } cases[] = {
      {"NOPE", "0", "Validation error: Quantity must be greater than zero"},
      {"NOPE", "-1", "Validation error: Quantity must be greater than zero"},
      {"NOPE", "1", "Inventory item not found: NOPE"},
      {"A-1", "10.01", "Insufficient stock for SKU A-1: requested 10.01, available 10"},
  };
  for (const Case& c : cases) {
    auto refused = repo_->reserve(request(c.sku, c.quantity));
    ASSERT_FALSE(refused.ok()) << c.sku << " " << c.quantity;
    EXPECT_EQ(refused.error().message(), c.message);
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_reservations"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 0);
}

TEST_F(Reservations, ItemWithoutBalanceAtTheLocationIsNotFound) {
  item("A-1", "10");
  // The location exists but has no balance row for the item, which is reported with the same
  // message as an unknown sku.
  ASSERT_EQ(exec("INSERT INTO inventory_locations (id, name, code) VALUES (2, 'Annex', 'ANX')"), SQLITE_OK);
  ReserveInventory r = request("A-1", "1");
  r.location_id = 2;
  auto refused = repo_->reserve(r);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Inventory item not found: A-1");
}

TEST_F(Reservations, LapsedReservationIsSweptByTheNextReserveOfThatItemAndLocation) {
  const InventoryItem a = item("A-1", "10");
  const InventoryReservation lasting = reserve(request("A-1", "1"));
  const InventoryReservation lapsed = reserve(request("A-1", "4", -1));
  EXPECT_EQ(balance(a.id), "10/5/5@3");
  // Another item's lapsed reservation stays until that item is touched.
  const InventoryItem b = item("B-1", "3");
  const InventoryReservation other = reserve(request("B-1", "3", 0));

  // 9 would not fit against the stored 5 available without the sweep.
  reserve(request("A-1", "9"));
  EXPECT_EQ(status(lapsed.id), "expired");
  EXPECT_EQ(status(lasting.id), "pending");
  EXPECT_EQ(status(other.id), "pending");
  EXPECT_EQ(balance(a.id), "10/10/0@5");
  EXPECT_EQ(balance(b.id), "3/3/0@2");
}

TEST_F(Reservations, ExpiryArithmeticIsExact) {
  // Beyond what a double carries: floating-point arithmetic on the stored
  // texts would round the available quantity.
  const InventoryItem a = item("A-1", "12345678901234567.89");
  reserve(request("A-1", "0.01", -1));
  EXPECT_EQ(balance(a.id), "12345678901234567.89/0.01/12345678901234567.88@2");
  // Sweeps the 0.01 and reserves 0.02, two writes from version 2 to 4. The on-hand value has 19
  // significant digits and a double holds about 16, so the cents would be lost.
  reserve(request("A-1", "0.02"));
  EXPECT_EQ(balance(a.id), "12345678901234567.89/0.02/12345678901234567.87@4");
}

TEST_F(Reservations, ExpiryOutOfRangeIsRefused) {
  item("A-1", "10");
  // Besides the two ends of the integer range, 400000000000 fits the type easily but lies more
  // than 12,000 years ahead, so integer overflow is not the sole limit.
  for (std::int64_t seconds : {std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::int64_t>::min(),
                               std::int64_t{400000000000}}) {
    auto refused = repo_->reserve(request("A-1", "1", seconds));
    ASSERT_FALSE(refused.ok()) << seconds;
    EXPECT_EQ(refused.error().message(),
              "Validation error: expires_in_seconds " + std::to_string(seconds) + " is out of range");
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_reservations"), 0);
}

TEST_F(Reservations, FailedReserveLeavesTheSweepToTheCallersRollback) {
  const InventoryItem a = item("A-1", "10");
  const InventoryReservation lapsed = reserve(request("A-1", "4", -1));
  // The sweep inside the unit frees the lapsed 4 and makes 10 available, but 11 still does not
  // fit. The error rolls the unit back and the sweep with it, so the reservation is pending again
  // and the balance is at its old version 2.
  auto failed = in_unit([&](storage::Connection& c) { return reserve_inventory_in_tx(c, request("A-1", "11")); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), CommerceError::Kind::InsufficientStock);
  EXPECT_EQ(status(lapsed.id), "pending");
  EXPECT_EQ(balance(a.id), "10/4/6@2");
}

TEST_F(Reservations, ConfirmTwiceThenRelease) {
  const InventoryItem a = item("A-1", "10");
  const InventoryReservation r = reserve(request("A-1", "3"));
  ASSERT_TRUE(repo_->confirm_reservation(r.id).ok());
  EXPECT_EQ(status(r.id), "confirmed");
  // Confirming changes the status and no quantity: the 3 stay allocated and the version stays at
  // 2.
  EXPECT_EQ(balance(a.id), "10/3/7@2");
  ASSERT_TRUE(repo_->confirm_reservation(r.id).ok());
  EXPECT_EQ(outbox_rows("inventory.reservation_confirmed.v1"), 1);

  ASSERT_TRUE(repo_->release_reservation(r.id).ok());
  EXPECT_EQ(status(r.id), "released");
  EXPECT_EQ(balance(a.id), "10/0/10@3");
  // Once released, another release or confirm reports success and changes nothing; giving the 3
  // back twice would show in the balance or its version.
  ASSERT_TRUE(repo_->release_reservation(r.id).ok());
  ASSERT_TRUE(repo_->confirm_reservation(r.id).ok());
  EXPECT_EQ(status(r.id), "released");
  EXPECT_EQ(balance(a.id), "10/0/10@3");
  EXPECT_EQ(outbox_rows("inventory.reservation_released.v1"), 1);
  const std::string released = text(
      "SELECT id FROM kernel_outbox WHERE event_type = 'inventory.reservation_released.v1'");
  EXPECT_EQ(payload(released), "{\"balance_version\":3,\"item_id\":" + std::to_string(a.id) +
                                   ",\"location_id\":1,\"quantity\":\"3\",\"reservation_id\":\"" +
                                   r.id.to_string() + "\",\"status\":\"released\"}");
}

TEST_F(Reservations, ConfirmOfALapsedReservationFailsAndTheExpiryPersists) {
  const InventoryItem a = item("A-1", "10");
  const InventoryReservation r = reserve(request("A-1", "4", -1));
  // The first attempt expires the reservation and keeps that change although it returns an error:
  // 4 go back and the version moves to 3. The second finds it expired, gives the same error and
  // must not return the 4 again, so the version is still 3.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto refused = repo_->confirm_reservation(r.id);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Inventory reservation expired: " + r.id.to_string());
    EXPECT_EQ(status(r.id), "expired");
    EXPECT_EQ(balance(a.id), "10/0/10@3");
  }
  EXPECT_EQ(outbox_rows("inventory.reservation_confirmed.v1"), 0);
}

TEST_F(Reservations, ReleaseOfALapsedReservationExpiresItAndSucceeds) {
  const InventoryItem a = item("A-1", "10");
  const InventoryReservation r = reserve(request("A-1", "4", -1));
  // The 4 return to stock and the call succeeds, but the stored status is expired and no released
  // row goes to the outbox.
  ASSERT_TRUE(repo_->release_reservation(r.id).ok());
  EXPECT_EQ(status(r.id), "expired");
  EXPECT_EQ(balance(a.id), "10/0/10@3");
  EXPECT_EQ(outbox_rows("inventory.reservation_released.v1"), 0);
}

TEST_F(Reservations, UnknownAndUnreadableReservations) {
  item("A-1", "10");
  const Uuid unknown = Uuid::new_v4();
  auto missing = repo_->confirm_reservation(unknown);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Inventory reservation not found: " + unknown.to_string());
  auto missing_release = repo_->release_reservation(unknown);
  ASSERT_FALSE(missing_release.ok());
  EXPECT_EQ(missing_release.error().kind(), CommerceError::Kind::ReservationNotFound);

  const InventoryReservation r = reserve(request("A-1", "1"));
  // Plants a status that does not parse. Release and read both fail on it, each with its own
  // message.
  exec("UPDATE inventory_reservations SET status = 'held' WHERE id = '" + r.id.to_string() + "'");
  auto unreadable = repo_->release_reservation(r.id);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message(),
            "Database error: Invalid inventory_reservation.status 'held': Matching variant not found");
  auto read = repo_->get_reservation(r.id);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::inventory::ReservationStatus for inventory_reservation.status: "
            "'held' - Matching variant not found");
}

TEST_F(Reservations, SplitConfirmsPartAndLeavesTheRestOpen) {
  const InventoryItem a = item("A-1", "10");
  const InventoryReservation r = reserve(request("A-1", "5", 3600));
  auto split = in_unit([&](storage::Connection& c) {
    return split_inventory_reservation(c, r.id, dec("2"), Instant::now());
  });
  ASSERT_TRUE(split.ok()) << split.error();
  ASSERT_FALSE(split->lapsed);
  ASSERT_TRUE(split->outbox_event_id.has_value());
  EXPECT_EQ(text("SELECT quantity || ' ' || status FROM inventory_reservations WHERE id = '" +
                 r.id.to_string() + "'"),
            "3 pending");
  // The confirmed part is a new row whose id the test does not know, so it is found by its
  // content: 2 confirmed, the source's reference copied, and no expiry although the source has
  // one.
  const std::string split_id = text(
      "SELECT id FROM inventory_reservations WHERE status = 'confirmed' AND quantity = '2' AND "
      "expires_at IS NULL AND reference_type = 'order' AND reference_id = 'o-1'");
  EXPECT_EQ(payload(split->outbox_event_id->to_string()),
            "{\"item_id\":" + std::to_string(a.id) +
                ",\"location_id\":1,\"quantity\":\"2\",\"remaining_quantity\":\"3\","
                "\"reservation_id\":\"" + split_id + "\",\"source_reservation_id\":\"" +
                r.id.to_string() + "\",\"status\":\"confirmed\"}");
  // 3 pending and 2 confirmed still make 5 allocated, so the balance keeps version 2.
  EXPECT_EQ(balance(a.id), "10/5/5@2");

  // Zero does nothing; the whole rest confirms the source itself.
  auto nothing = in_unit([&](storage::Connection& c) {
    return split_inventory_reservation(c, r.id, dec("0"), Instant::now());
  });
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(nothing->outbox_event_id.has_value());
  auto whole = in_unit([&](storage::Connection& c) {
    // 3 is what the first split left, so no new row is made: the count stays at 2.
    return split_inventory_reservation(c, r.id, dec("3"), Instant::now());
  });
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(status(r.id), "confirmed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_reservations"), 2);
}

TEST_F(Reservations, SplitOfALapsedReservationReportsTheLapse) {
  const InventoryItem a = item("A-1", "10");
  const InventoryReservation r = reserve(request("A-1", "5", -1));
  auto split = in_unit([&](storage::Connection& c) {
    return split_inventory_reservation(c, r.id, dec("2"), Instant::now());
  });
  // A lapse comes back as a success with a flag, not as an error, since a failed unit would roll
  // back the expiry and the return of the 5.
  ASSERT_TRUE(split.ok());
  EXPECT_TRUE(split->lapsed);
  EXPECT_EQ(status(r.id), "expired");
  EXPECT_EQ(balance(a.id), "10/0/10@3");
}

TEST_F(Reservations, ReturnedOutboxIdsNameTheRowsWritten) {
  item("A-1", "10");
  auto made = in_unit([&](storage::Connection& c) { return reserve_inventory_in_tx(c, request("A-1", "1")); });
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(text("SELECT aggregate_id FROM kernel_outbox WHERE id = '" +
                 made->outbox_event_id.to_string() + "'"),
            made->reservation.id.to_string());
  auto confirmed = in_unit([&](storage::Connection& c) {
    return confirm_inventory_reservation_in_tx(c, made->reservation.id, Instant::now());
  });
  ASSERT_TRUE(confirmed.ok());
  ASSERT_TRUE(confirmed->outbox_event_id.has_value());
  EXPECT_EQ(text("SELECT event_type FROM kernel_outbox WHERE id = '" +
                 confirmed->outbox_event_id->to_string() + "'"),
            "inventory.reservation_confirmed.v1");
}

TEST_F(Reservations, ReserveWaitsOutAWriterOnAnotherConnection) {
  const InventoryItem a = item("A-1", "10");
  storage::testing::RawDb other(path_);
  // Takes the write lock at once, before the thread starts, so the reserve below meets it while
  // the thread sleeps.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  auto made = repo_->reserve(request("A-1", "1"));
  // Joined before the assertion: ASSERT_TRUE returns on failure, and destroying a thread that is
  // still joinable ends the process.
  holder.join();
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(balance(a.id), "10/1/9@2");
}

TEST(ReservationStatusText, ParsesIgnoringAsciiCase) {
  EXPECT_EQ(parse_reservation_status("PENDING"), ReservationStatus::Pending);
  EXPECT_EQ(parse_reservation_status("Confirmed"), ReservationStatus::Confirmed);
  // Both spellings name the same status; a shortened word, empty text or a leading space is not
  // accepted.
  EXPECT_EQ(parse_reservation_status("canceled"), ReservationStatus::Cancelled);
  EXPECT_EQ(parse_reservation_status("cancelled"), ReservationStatus::Cancelled);
  EXPECT_EQ(parse_reservation_status("cancel"), std::nullopt);
  EXPECT_EQ(parse_reservation_status(""), std::nullopt);
  EXPECT_EQ(parse_reservation_status(" pending"), std::nullopt);
  // Needs the enum values to run from 0 without gaps up to the count, and the text written for a
  // status to be one that parses back to it.
  for (std::size_t i = 0; i < kReservationStatusCount; ++i) {
    const auto s = static_cast<ReservationStatus>(i);
    EXPECT_EQ(parse_reservation_status(reservation_status_text(s)), s);
  }
}

}  // namespace
}  // namespace kestrune::inventory
