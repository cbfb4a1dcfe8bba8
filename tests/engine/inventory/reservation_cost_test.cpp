// What a reservation reads inside its write unit: the same work however many
// reservations of its item are open (a best-seller's open orders), so that
// every other writer of the file does not wait on a walk over them. Counted
// in SQLite's steps per statement (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/inventory/inventory_test_support.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::inventory {
namespace {

// A statement may vary by a few steps between runs (a bound value's length,
// say); a walk over the rows below takes thousands.
constexpr long long kSlackSteps = 20;
constexpr int kOpenRows = 600;
// A random id in the hyphenated form the engine writes and looks rows up by.
constexpr std::string_view kNewId =
    "printf('%s-%s-4%s-a%s-%s', lower(hex(randomblob(4))), lower(hex(randomblob(2))), "
    "substr(lower(hex(randomblob(2))), 2), substr(lower(hex(randomblob(2))), 2), lower(hex(randomblob(6))))";

class ReservationCost : public testing::InventoryDatabase {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    InventoryDatabase::SetUp();
  }
  void TearDown() override {
    InventoryDatabase::TearDown();
    recorder_.reset();
  }

  // Rows of `item_id` at location 1, as many holders leave them: open
  // reservations of orders (no expiry), open holds that expire next year
  // (pending, allocated and confirmed), and closed reservations whose expiry
  // has long passed. None has lapsed open, so the sweep has nothing to do.
  void crowd(std::int64_t item_id) {
    const std::string item = std::to_string(item_id);
    const std::string rows =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kOpenRows) +
        ") INSERT INTO inventory_reservations (id, item_id, location_id, quantity, status, reference_type, "
        "reference_id, expires_at, created_at) SELECT " + std::string(kNewId) + ", " + item + ", 1, '1', ";
    const std::string tail = " FROM n";
    const long long before = value("SELECT COUNT(*) FROM inventory_reservations WHERE item_id = " + item);
    ASSERT_EQ(exec(rows + "'pending', 'order', 'o-' || i, NULL, '2025-01-01T00:00:00.000Z'" + tail), SQLITE_OK);
    for (const char* status : {"pending", "allocated", "confirmed"}) {
      ASSERT_EQ(exec(rows + "'" + status + "', 'cart', 'c-' || i, '" + next_year() + "', '2025-01-01T00:00:00.000Z'" +
                     tail),
                SQLITE_OK);
    }
    for (const char* status : {"released", "expired"}) {
      ASSERT_EQ(exec(rows + "'" + status + "', 'cart', 'c-' || i, '2001-01-01T00:00:00.000Z', "
                     "'2001-01-01T00:00:00.000Z'" + tail),
                SQLITE_OK);
    }
    ASSERT_EQ(value("SELECT COUNT(*) FROM inventory_reservations WHERE item_id = " + item), before + 6 * kOpenRows);
    // The open ones hold their unit in the balance, as reserving them did.
    ASSERT_EQ(exec("UPDATE inventory_balances SET quantity_allocated = '" + std::to_string(4 * kOpenRows) +
                   "', quantity_available = CAST(quantity_on_hand - " + std::to_string(4 * kOpenRows) +
                   " AS TEXT) WHERE item_id = " + item),
              SQLITE_OK);
  }
  static std::string next_year() { return Instant::now().plus_seconds(366 * 86400).to_rfc3339(); }

  // A reservation of one unit (with an expiry when given) and its release.
  void reserve_and_release(const std::optional<std::int64_t>& expires_in_seconds) {
    auto made = repo_->reserve(request("HOT", "1", expires_in_seconds));
    ASSERT_TRUE(made.ok()) << made.error().message();
    auto released = repo_->release_reservation(made->id);
    ASSERT_TRUE(released.ok()) << released.error().message();
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
};

TEST_F(ReservationCost, ReserveAndReleaseReadNoneOfTheItemsOtherReservations) {
  const InventoryItem hot = item("HOT", "1000000");
  const std::optional<std::int64_t> lifetimes[] = {std::nullopt, 900};
  storage::testing::StepsBySql few[2], many[2];
  for (int i = 0; i < 2; ++i) {
    reserve_and_release(lifetimes[i]);  // every statement prepared once
    few[i] = recorder_->during([&] { reserve_and_release(lifetimes[i]); });
  }
  crowd(hot.id);
  for (int i = 0; i < 2; ++i) many[i] = recorder_->during([&] { reserve_and_release(lifetimes[i]); });
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(lifetimes[i] ? "with an expiry" : "without an expiry");
    storage::testing::expect_no_growth(few[i], many[i], kSlackSteps);
  }
}

}  // namespace
}  // namespace kestrune::inventory
