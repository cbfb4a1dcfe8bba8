// Lot quantities in the engine: adjustment, consumption and reservations
// with their journal rows, the positive-quantity and lifetime refusals, and
// every refused call leaving the database as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/lots/lot_test_support.hpp"

namespace kestrune::lots {
namespace {

using testing::dec;

// GoogleTest builds a new fixture object for each test, so every test gets its own order id, and
// rows it writes can be matched against that id.
class LotQuantities : public testing::LotDatabase {
 protected:
  // Remaining 10, reserved 3, quarantined 2 (set directly).
  Lot busy() {
    // The free stock here is 10 - 3 - 2 = 5. The holds are written straight into the lot row, so
    // no reservation backs the 3 and no journal row explains either change.
    const Lot lot = make("BUSY", "10");
    set(lot, "quantity_reserved", "3");
    set(lot, "quantity_quarantined", "2");
    // The returned object is const and still holds the values from creation. Tests that need the
    // current quantities must read them with stored().
    return lot;
  }
  ConsumeLot consumption(const Lot& lot, const char* quantity) {
    // The 5 is the location the stock is taken from, which comes back as from_location_id in the
    // journal row. The quantity stays text until dec() parses it, so values such as 5.01 are
    // exact.
    return ConsumeLot{lot.id, dec(quantity), "order", order_, 5, std::string("picker")};
  }
  // Leaving out the seconds makes a reservation without an expiry. A value is a lifetime relative
  // to the moment of reserving and may be negative.
  ReserveLot reservation(const Lot& lot, const char* quantity, std::optional<std::int64_t> seconds = {}) {
    return ReserveLot{lot.id, dec(quantity), "order", order_, seconds};
  }
  std::string reservation_row(const Uuid& id, const std::string& columns) {
    // The columns argument is pasted in as SQL, so a caller can pass a whole expression as well as
    // a column name.
    return raw_->text("SELECT " + columns + " FROM lot_reservations WHERE id = '" + id.to_string() + "'");
  }

  // Shared by both helpers, so a journal row's reference_id can be compared with it.
  Uuid order_ = Uuid::new_v4();
};

TEST_F(LotQuantities, AdjustAddsTheSignedChangeAndJournalsIt) {
  const Lot lot = make("L", "10");
  // With the reference type and id left empty, the journal row falls back to "manual_adjustment"
  // and the lot's own id. 10 - 10 = 0 is still allowed.
  auto down = repo_->adjust_quantity({lot.id, dec("-10"), "shrinkage", {}, {}, 4, std::string("ann")});
  ASSERT_TRUE(down.ok()) << down.error();
  EXPECT_EQ(stored(lot, "quantity_remaining"), "0");
  // Adjusting a lot down to zero leaves it active. Consuming it down to zero closes it, as
  // ConsumingEverythingClosesTheLot shows.
  EXPECT_EQ(stored(lot, "status"), "active");
  const LotTransaction& row = down.value();
  EXPECT_EQ(row.transaction_type, LotTransactionType::Adjusted);
  EXPECT_EQ(row.quantity.to_string(), "-10");
  EXPECT_EQ(row.reference_type, "manual_adjustment");
  EXPECT_EQ(row.reference_id, lot.id);
  // An adjustment records its location as the destination even when the change is negative.
  EXPECT_EQ(row.from_location_id, std::nullopt);
  EXPECT_EQ(row.to_location_id, 4);
  EXPECT_EQ(row.reason, "shrinkage");
  EXPECT_EQ(row.performed_by, "ann");
  // The returned row is the stored one.
  auto journal = repo_->get_transactions(lot.id, 1);
  // This has to stop the test on failure, because front() on an empty vector is undefined.
  ASSERT_EQ(journal->size(), 1u);
  EXPECT_EQ(journal->front().id, row.id);
  EXPECT_EQ(journal->front().created_at, row.created_at);
}

TEST_F(LotQuantities, AdjustBelowZeroChangesNothing) {
  const Lot lot = make("L", "10");
  const std::string before = snapshot();
  // 10 - 10.01 = -0.01, the smallest step past the limit at two decimals.
  auto refused = repo_->adjust_quantity({lot.id, dec("-10.01"), "oops", {}, {}, {}, {}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Cannot reduce quantity below zero");
  EXPECT_EQ(snapshot(), before);
  // An unknown lot is a validation error here, while an unknown reservation gives "Record not
  // found".
  auto missing = repo_->adjust_quantity({Uuid::new_v4(), dec("1"), "x", {}, {}, {}, {}});
  EXPECT_EQ(missing.error().message(), "Validation error: Lot not found");
}

TEST_F(LotQuantities, ConsumeWithinTheAvailableQuantity) {
  const Lot lot = busy();
  // Asks for exactly the free 5, so the limit is inclusive. The 5 that remain are the 3 reserved
  // and 2 quarantined, and because they remain the lot stays active.
  auto taken = repo_->consume(consumption(lot, "5"));
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(stored(lot, "quantity_remaining"), "5");
  EXPECT_EQ(stored(lot, "status"), "active");
  // Stock leaving a lot is journaled with a negative quantity and a source location, with no
  // destination.
  EXPECT_EQ(taken->quantity.to_string(), "-5");
  EXPECT_EQ(taken->from_location_id, 5);
  EXPECT_EQ(taken->to_location_id, std::nullopt);
  EXPECT_EQ(taken->reason, std::nullopt);
  EXPECT_EQ(taken->reference_id, order_);
}

TEST_F(LotQuantities, ConsumeAndReserveRefuseMoreThanIsFree) {
  const Lot lot = busy();
  const std::string before = snapshot();
  // One hundredth over the free 5, although 10 remain in the lot: the held stock counts against
  // the request.
  auto consume = repo_->consume(consumption(lot, "5.01"));
  ASSERT_FALSE(consume.ok());
  EXPECT_EQ(consume.error().message(), "Insufficient stock for SKU SKU-1: requested 5.01, available 5");
  auto reserve = repo_->reserve(reservation(lot, "6"));
  EXPECT_EQ(reserve.error().message(), "Insufficient stock for SKU SKU-1: requested 6, available 5");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LotQuantities, ConsumingEverythingClosesTheLot) {
  const Lot lot = make("L", "4");
  // The request matches the remaining 4 with nothing held, so the quantity reaches zero and the
  // status changes in the same call.
  ASSERT_TRUE(repo_->consume(consumption(lot, "4")).ok());
  EXPECT_EQ(stored(lot, "status"), "consumed");
  EXPECT_EQ(stored(lot, "quantity_remaining"), "0");
  // The status test comes first, so the message shows the computed quantity.
  set(lot, "quantity_remaining", "9");
  auto again = repo_->consume(consumption(lot, "1"));
  // The available figure is 9 - 0 - 0 = 9, more than the 1 requested. This message therefore
  // doesn't prove a shortage; a closed lot gives it too.
  EXPECT_EQ(again.error().message(), "Insufficient stock for SKU SKU-1: requested 1, available 9");
  EXPECT_FALSE(repo_->reserve(reservation(lot, "1")).ok());
}

// The base is already a GoogleTest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class LotPositiveQuantities : public LotQuantities, public ::testing::WithParamInterface<const char*> {};

// A zero or negative consumption or reservation would add stock from nothing.
TEST_P(LotPositiveQuantities, AreRefusedBeforeAnythingIsWritten) {
  const Lot lot = make("L", "10");
  const std::string before = snapshot();
  auto consume = repo_->consume(consumption(lot, GetParam()));
  ASSERT_FALSE(consume.ok());
  EXPECT_EQ(consume.error().message(), "Validation error: Consume quantity must be positive");
  auto reserve = repo_->reserve(reservation(lot, GetParam()));
  ASSERT_FALSE(reserve.ok());
  EXPECT_EQ(reserve.error().message(), "Validation error: Reservation quantity must be positive");
  // Even for a lot that does not exist: the quantity is looked at first.
  ConsumeLot unknown = consumption(lot, GetParam());
  unknown.lot_id = Uuid::new_v4();
  EXPECT_EQ(repo_->consume(unknown).error().message(), "Validation error: Consume quantity must be positive");
  EXPECT_EQ(snapshot(), before);
}

// "0.00" shows that zero is judged by value and not by its text, and "-0.5" would slip through if
// the fraction were cut off before the sign test.
INSTANTIATE_TEST_SUITE_P(Lots, LotPositiveQuantities, ::testing::Values("0", "0.00", "-1", "-0.5"));

TEST_F(LotQuantities, ReserveHoldsTheQuantityAndJournalsIt) {
  const Lot lot = make("L", "10");
  auto id = repo_->reserve(reservation(lot, "3"));
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(stored(lot, "quantity_reserved"), "3");
  // In SQLite, joining NULL with || makes the whole result NULL, so the two nullable columns need
  // COALESCE to keep the rest of the row visible.
  EXPECT_EQ(reservation_row(*id, "quantity || '/' || reference_type || '/' || reference_id || '/' ||"
                                 " COALESCE(expires_at, 'none') || '/' || COALESCE(reserved_by, 'none')"),
            "3/order/" + order_.to_string() + "/none/none");
  // The newest row comes first, so a limit of 1 skips the row written when the lot was created.
  auto journal = repo_->get_transactions(lot.id, 1).value();
  EXPECT_EQ(journal.front().transaction_type, LotTransactionType::Reserved);
  EXPECT_EQ(journal.front().quantity.to_string(), "3");
  EXPECT_EQ(journal.front().reason, std::nullopt);
}

TEST_F(LotQuantities, AReservationLifetimeSetsItsExpiry) {
  const Lot lot = make("L", "10");
  auto id = repo_->reserve(reservation(lot, "1", 3600));
  ASSERT_TRUE(id.ok());
  // Both instants come from the stored row, so the difference is exact and doesn't depend on the
  // test's own clock.
  const Instant reserved = Instant::parse_database(reservation_row(*id, "reserved_at")).value();
  const Instant expires = Instant::parse_database(reservation_row(*id, "expires_at")).value();
  EXPECT_EQ(expires.seconds_since(reserved), 3600);
}

// A lifetime whose end has no four-digit year cannot be stored as an
// instant that reads back.
TEST_F(LotQuantities, AnOutOfRangeLifetimeIsRefused) {
  const Lot lot = make("L", "10");
  const std::string before = snapshot();
  // The minimum is written as -max - 1 because its positive digits don't fit a signed 64-bit
  // literal. The third value becomes 9223372036854775000 in milliseconds, just 807 below the
  // maximum, so adding the present time would overflow. The last overflows nothing but lies over
  // 12,000 years ahead, past year 9999.
  for (std::int64_t seconds : {std::int64_t{9223372036854775807}, std::int64_t{-9223372036854775807} - 1,
                               std::int64_t{9223372036854775}, std::int64_t{400000000000}}) {
    auto refused = repo_->reserve(reservation(lot, "1", seconds));
    ASSERT_FALSE(refused.ok()) << seconds;
    EXPECT_EQ(refused.error().message(), "Validation error: reservation lifetime out of range");
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(repo_->reserve(reservation(lot, "1", -3600)).ok());  // in the past, accepted as it is
}

TEST_F(LotQuantities, ReleaseEndsTheReservationOnce) {
  const Lot lot = make("L", "10");
  const Uuid id = repo_->reserve(reservation(lot, "3")).value();
  ASSERT_TRUE(repo_->release_reservation(id).ok());
  EXPECT_EQ(stored(lot, "quantity_reserved"), "0");
  EXPECT_NE(reservation_row(id, "released_at"), "<null>");
  auto journal = repo_->get_transactions(lot.id, 1).value();
  EXPECT_EQ(journal.front().transaction_type, LotTransactionType::Released);
  // The -3 cancels the +3 journaled by reserve, and the reference is still the order rather than
  // the reservation.
  EXPECT_EQ(journal.front().quantity.to_string(), "-3");
  EXPECT_EQ(journal.front().reason, "Reservation released");
  EXPECT_EQ(journal.front().reference_id, order_);
  const std::string before = snapshot();
  // A closed reservation answers like one that never existed, for release and confirm alike, so
  // its 3 cannot be taken off the lot twice.
  EXPECT_EQ(repo_->release_reservation(id).error().message(), "Record not found");
  EXPECT_EQ(repo_->confirm_reservation(id).error().message(), "Record not found");
  EXPECT_EQ(repo_->release_reservation(Uuid::new_v4()).error().message(), "Record not found");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LotQuantities, ConfirmTakesTheReservationOutOfTheLot) {
  const Lot lot = make("L", "3");
  // The reservation covers the whole lot, so the available quantity is 3 - 3 = 0. A confirm that
  // compared against it would refuse its own reservation.
  const Uuid id = repo_->reserve(reservation(lot, "3", -60)).value();  // already expired: still confirmed
  auto confirmed = repo_->confirm_reservation(id);
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  EXPECT_EQ(stored(lot, "quantity_remaining"), "0");
  EXPECT_EQ(stored(lot, "quantity_reserved"), "0");
  // Confirming the last stock leaves the lot active, unlike a direct consume of everything.
  EXPECT_EQ(stored(lot, "status"), "active");
  EXPECT_EQ(confirmed->transaction_type, LotTransactionType::Consumed);
  EXPECT_EQ(confirmed->quantity.to_string(), "-3");
  EXPECT_EQ(confirmed->reason, "Reservation confirmed");
  EXPECT_NE(reservation_row(id, "confirmed_at"), "<null>");
}

TEST_F(LotQuantities, ReservedNeverFallsBelowZero) {
  const Lot lot = make("L", "10");
  const Uuid first = repo_->reserve(reservation(lot, "3")).value();
  const Uuid second = repo_->reserve(reservation(lot, "2")).value();
  set(lot, "quantity_reserved", "1");
  // The stored total is now 1 while the two reservations add up to 5. Releasing the first would
  // give 1 - 3 = -2, which is raised to 0.
  ASSERT_TRUE(repo_->release_reservation(first).ok());
  EXPECT_EQ(stored(lot, "quantity_reserved"), "0");
  ASSERT_TRUE(repo_->confirm_reservation(second).ok());
  EXPECT_EQ(stored(lot, "quantity_reserved"), "0");
  // The floor applies to the reserved total alone. The confirmed 2 still leave the lot in full: 10
  // - 2 = 8.
  EXPECT_EQ(stored(lot, "quantity_remaining"), "8");
}

TEST_F(LotQuantities, ConfirmRefusesMoreThanRemainsAndKeepsTheReservation) {
  const Lot lot = make("L", "10");
  const Uuid id = repo_->reserve(reservation(lot, "3")).value();
  set(lot, "quantity_remaining", "2");
  const std::string before = snapshot();
  auto refused = repo_->confirm_reservation(id);
  ASSERT_FALSE(refused.ok());
  // The available figure is the remaining 2, not 2 - 3 = -1, because the reserved stock is what is
  // being confirmed.
  EXPECT_EQ(refused.error().message(), "Insufficient stock for SKU SKU-1: requested 3, available 2");
  EXPECT_EQ(snapshot(), before);
  // The reservation stays open, so it can still be confirmed or released afterwards.
  EXPECT_EQ(reservation_row(id, "COALESCE(confirmed_at, 'open')"), "open");
}

TEST_F(LotQuantities, AReservationNamingABadLotValueFailsWithItsColumn) {
  const Lot lot = make("L", "10");
  const Uuid id = repo_->reserve(reservation(lot, "1")).value();
  // The unreadable quantity is put in the reservation row; the lot itself stays readable.
  ASSERT_EQ(raw_->exec("PRAGMA foreign_keys = OFF; UPDATE lot_reservations SET quantity = 'many' WHERE id = '" +
                       id.to_string() + "'"),
            SQLITE_OK);
  auto refused = repo_->release_reservation(id);
  ASSERT_FALSE(refused.ok());
  // rfind with position 0 can match nowhere but at the start, so this is a prefix test that leaves
  // any text after it open.
  EXPECT_EQ(refused.error().message().rfind("Database error: Invalid decimal for lot_reservation.quantity: 'many'", 0),
            0u)
      << refused.error();
}

}  // namespace
}  // namespace kestrune::lots
