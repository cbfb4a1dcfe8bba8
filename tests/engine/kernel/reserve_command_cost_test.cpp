// The governed inventory.reserve command reads the same inside its write unit
// however many reservations of the item are open: its own look at lapsed
// stock, like the reservation's sweep, reads only what has lapsed. Counted in
// SQLite's steps per statement (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/inventory/repository.hpp"
#include "engine/kernel/commands/inventory_reservations.hpp"
#include "engine/kernel/policy.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/statement_steps.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::kernel {
namespace {

// The most extra steps the second measurement is given over the first. Reading all the open rows
// would cost about a thousand more, so twenty absorbs small differences without hiding a scan.
constexpr long long kSlackSteps = 20;
constexpr int kOpenRows = 1000;

// Sets up one item with ample stock and a policy naming just the two commands that are run. The
// commands go through the kernel entry points, while the bulk of open reservations is written
// around them with raw SQL.
class ReserveCommandCost : public ::testing::Test {
 protected:
  // The recorder is made before the database is opened and, in TearDown, dropped after the pool
  // handle. Keep that order, so that it is there for as long as the fixture holds the pool.
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    path_ = dir_.file("k.db");
    auto pool = storage::open_database(storage::DatabaseConfig{path_, 2});
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    pool_ = pool.value();
    auto policy = read_kernel_policy(
        R"({"version":"v1","commands":{"inventory.reserve":{},"inventory.reservation.release":{}}})");
    ASSERT_TRUE(policy.ok()) << policy.error();
    policy_ = policy.value();
    inventory::SqliteInventoryRepository items(pool_);
    inventory::CreateInventoryItem hot;
    hot.sku = "HOT";
    hot.name = "Best seller";
    // A million units, so that neither the small reservations nor the thousand seeded rows of one
    // unit can make a reserve fail for lack of stock.
    hot.initial_quantity = Decimal::parse("1000000").value();
    auto made = items.create_item(hot);
    ASSERT_TRUE(made.ok()) << made.error();
    item_id_ = made->id;
  }
  void TearDown() override {
    pool_ = {};
    recorder_.reset();
  }

  // Builds a complete Apply envelope around a payload. The command id and idempotency key are
  // fresh on each call, so that repeating the same reserve is new work and not a replay of an
  // earlier receipt.
  template <typename P>
  CommandEnvelope<P> envelope(std::string_view type, P payload) {
    CommandEnvelope<P> e;
    e.contract_version = "1.0";
    e.command_id = Uuid::new_v4();
    e.idempotency_key = "key-" + Uuid::new_v4().to_string();
    e.command_type = std::string(type);
    e.principal.id = "clerk-1";
    e.principal.tenant_id = "tenant-1";
    e.store_id = "store-1";
    e.mode = ExecutionMode::Apply;
    e.issued_at = Instant::now();
    e.payload = std::move(payload);
    return e;
  }

  // One full round: reserve a unit, then release it. Because the round gives back what it took,
  // the measured rounds differ in the seeded rows and not in leftovers. A failed ASSERT here
  // leaves this helper, not the calling test.
  void reserve_and_release() {
    const KernelRunContext context{policy_, pool_, nullptr};
    inventory::ReserveInventory reserve;
    reserve.sku = "HOT";
    reserve.quantity = Decimal::from_i64(1);
    reserve.reference_type = "cart";
    reserve.reference_id = "c-1";
    auto receipt = run_inventory_reserve_command(context, envelope("inventory.reserve", reserve));
    ASSERT_TRUE(receipt.ok()) << receipt.error().message();
    ASSERT_EQ(receipt->status, ExecutionStatus::Succeeded) << receipt->error_message.value_or("");
    ReleaseInventoryReservation release;
    // The reserve receipt names the new reservation as its aggregate, in text form; the release
    // needs it as a Uuid.
    release.reservation_id = Uuid::parse(receipt->aggregate_id.value_or("")).value();
    auto released =
        run_inventory_reservation_release_command(context, envelope("inventory.reservation.release", release));
    ASSERT_TRUE(released.ok()) << released.error().message();
    ASSERT_EQ(released->status, ExecutionStatus::Succeeded) << released->error_message.value_or("");
  }

  storage::testing::TempDir dir_;
  std::string path_;
  std::unique_ptr<storage::testing::StepRecorder> recorder_;
  storage::DbPool pool_;
  KernelPolicy policy_;
  std::int64_t item_id_ = 0;
};

TEST_F(ReserveCommandCost, ReadsNoneOfTheItemsOpenReservations) {
  // A first round outside the measurement, so that work done just once on first use does not
  // inflate the baseline.
  reserve_and_release();
  const auto few = recorder_->during([&] { reserve_and_release(); });
  // Open reservations of the item: half without an expiry (orders'), half
  // expiring next year (holds).
  storage::testing::RawDb raw(path_);
  // 366 days lie at least a full year ahead even across a leap day, so these holds are open and
  // unlapsed during the test.
  const std::string next_year = Instant::now().plus_seconds(366 * 86400).to_rfc3339();
  // The recursive query counts i from 1 to 1000. The CASE has no ELSE, so odd rows get a NULL
  // expiry and even rows next year's: 500 of each. The printf builds a version 4 UUID: substr
  // drops one of four random hex digits and the literal 4 or a takes its place, giving groups of
  // 8-4-4-4-12.
  ASSERT_EQ(raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(kOpenRows) +
                     ") INSERT INTO inventory_reservations (id, item_id, location_id, quantity, status, "
                     "reference_type, reference_id, expires_at, created_at) SELECT printf('%s-%s-4%s-a%s-%s', "
                     "lower(hex(randomblob(4))), lower(hex(randomblob(2))), substr(lower(hex(randomblob(2))), 2), "
                     "substr(lower(hex(randomblob(2))), 2), lower(hex(randomblob(6)))), " +
                     std::to_string(item_id_) + ", 1, '1', 'pending', 'order', 'o-' || i, CASE WHEN i % 2 = 0 "
                     "THEN '" + next_year + "' END, '2025-01-01T00:00:00.000Z' FROM n"),
            SQLITE_OK);
  // The same round as the baseline, now with a thousand open reservations on the item.
  const auto many = recorder_->during([&] { reserve_and_release(); });
  storage::testing::expect_no_growth(few, many, kSlackSteps);
}

}  // namespace
}  // namespace kestrune::kernel
