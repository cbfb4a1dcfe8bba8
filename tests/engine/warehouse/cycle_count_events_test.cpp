// The completion event of a cycle count: its counts and exact signed total,
// and no event when completion fails.
#include <gtest/gtest.h>

#include "engine/domains/warehouse/cycle_count_service.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::warehouse {
namespace {

// Each test drives a count through create, start and record on a repository over its own temporary
// database, completes it with complete_cycle_count, and then reads the bus store to see what was
// published. The fixture owns the bus, so a test starts with an empty store and its event counts
// are exact. Stock matters as well as the recorded quantities, because completion applies the
// variances to the location and can be refused there.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class CycleCountEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("counts.db");
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    repo_ = std::make_unique<SqliteWarehouseRepository>(std::move(pool).value());
    // The handle is opened after open_database because the inserts need the tables to exist
    // already.
    storage::testing::RawDb raw(path_);
    // Parents go in before the rows that refer to them. Only B gets stock (4), so a gain on A has
    // to work without an existing row.
    ASSERT_EQ(raw.exec("INSERT INTO warehouses (id, code, name) VALUES (3, 'W3', 'Main');"
                       "INSERT INTO locations (id, warehouse_id, code) VALUES (1, 3, 'A');"
                       "INSERT INTO location_inventory (location_id, sku, quantity_on_hand) "
                       "VALUES (1, 'B', '4')"),
              SQLITE_OK);
  }

  // An in-progress count at location 1 with `counted` recorded per line.
  Uuid counted(std::vector<std::pair<const char*, std::pair<const char*, const char*>>> lines) {
    // In each inner pair the first quantity goes into the count's line and the second is what gets
    // recorded for it; the variance is the second minus the first.
    CreateCycleCount request;
    request.warehouse_id = 3;
    request.location_id = 1;
    std::vector<RecordCycleCountLine> counts;
    for (const auto& [sku, quantities] : lines) {
      request.lines.push_back({sku, dec(quantities.first), std::nullopt});
      counts.push_back({sku, dec(quantities.second), std::nullopt});
    }
    auto created = repo_->create_cycle_count(request);
    EXPECT_TRUE(created.ok()) << created.error();
    EXPECT_TRUE(repo_->start_cycle_count(created->id).ok());
    EXPECT_TRUE(repo_->record_counts(created->id, counts).ok());
    return created->id;
  }

  storage::testing::TempDir dir_;
  std::string path_;
  std::unique_ptr<SqliteWarehouseRepository> repo_;
  events::EventBus bus_;
};

TEST_F(CycleCountEvents, GainAndLossAddUpExactly) {
  // A gives 3 - 1 = 2 and B gives 3 - 4 = -1, so both lines vary and the signed total is 1, not 3.
  const Uuid id = counted({{"A", {"1", "3"}}, {"B", {"4", "3"}}});
  auto done = complete_cycle_count(*repo_, bus_, id);
  ASSERT_TRUE(done.ok()) << done.error();
  const auto events = bus_.store().snapshot();
  ASSERT_EQ(events.size(), 1u);
  const auto* e = events[0].get<events::CycleCountCompleted>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->cycle_count_id, id);
  EXPECT_EQ(e->warehouse_id, 3);
  EXPECT_EQ(e->line_count, 2u);
  EXPECT_EQ(e->variance_line_count, 2u);
  EXPECT_EQ(e->total_variance, dec("1"));
  EXPECT_EQ(e->timestamp, *done->completed_at);
}

TEST_F(CycleCountEvents, NoVarianceStillReportsTheCount) {
  // The two texts differ but are equal as decimals, so the line has no variance.
  const Uuid id = counted({{"A", {"2.50", "2.5"}}});
  ASSERT_TRUE(complete_cycle_count(*repo_, bus_, id).ok());
  const auto* e = bus_.store().snapshot().at(0).get<events::CycleCountCompleted>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line_count, 1u);
  EXPECT_EQ(e->variance_line_count, 0u);
  EXPECT_TRUE(e->total_variance.is_zero());
}

TEST_F(CycleCountEvents, FailedCompletionPublishesNothing) {
  // The variance is 0 - 9 = -9, and B has only 4 on hand, so applying it would leave -5.
  const Uuid id = counted({{"B", {"9", "0"}}});
  auto refused = complete_cycle_count(*repo_, bus_, id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Validation error: cycle count adjustment for sku B would result in negative inventory");
  EXPECT_EQ(bus_.store().size(), 0u);
}

}  // namespace
}  // namespace kestrune::warehouse
