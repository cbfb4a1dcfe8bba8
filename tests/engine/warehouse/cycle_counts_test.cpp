// Cycle counts in the engine: keyset paging of the list, and the completion
// event with its counts and exact signed total (none when completion fails).
#include <gtest/gtest.h>

#include <vector>

#include "engine/domains/warehouse/cycle_count_service.hpp"
#include "tests/engine/warehouse/warehouse_test_support.hpp"

namespace kestrune::warehouse {
namespace {

using testing::dec;

class CycleCounts : public testing::WarehouseDatabase {
 protected:
  void SetUp() override {
    testing::WarehouseDatabase::SetUp();
    ASSERT_EQ(raw_->exec("INSERT INTO location_inventory (location_id, sku, quantity_on_hand) VALUES (1, 'B', '4')"),
              SQLITE_OK);
  }

  // An in-progress count at location 1 with `counted` recorded per line.
  Uuid counted(std::vector<std::pair<const char*, std::pair<const char*, const char*>>> lines) {
    CreateCycleCount request;
    request.warehouse_id = 1;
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

  events::EventBus bus_;
};

TEST_F(CycleCounts, GainAndLossAddUpExactly) {
  const Uuid id = counted({{"A", {"1", "3"}}, {"B", {"4", "3"}}});
  auto done = complete_cycle_count(*repo_, bus_, id);
  ASSERT_TRUE(done.ok()) << done.error();
  const auto events = bus_.store().snapshot();
  ASSERT_EQ(events.size(), 1u);
  const auto* e = events[0].get<events::CycleCountCompleted>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->cycle_count_id, id);
  EXPECT_EQ(e->warehouse_id, 1);
  EXPECT_EQ(e->line_count, 2u);
  EXPECT_EQ(e->variance_line_count, 2u);
  EXPECT_EQ(e->total_variance, dec("1"));
  EXPECT_EQ(e->timestamp, *done->completed_at);
}

TEST_F(CycleCounts, NoVarianceStillReportsTheCount) {
  const Uuid id = counted({{"A", {"2.50", "2.5"}}});
  ASSERT_TRUE(complete_cycle_count(*repo_, bus_, id).ok());
  const auto* e = bus_.store().snapshot().at(0).get<events::CycleCountCompleted>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line_count, 1u);
  EXPECT_EQ(e->variance_line_count, 0u);
  EXPECT_TRUE(e->total_variance.is_zero());
}

TEST_F(CycleCounts, ListPagesByCursorNewestFirst) {
  std::vector<Uuid> made;
  for (int i = 0; i < 3; ++i) made.push_back(counted({{"A", {"1", "1"}}}));
  auto all = repo_->list_cycle_counts(CycleCountFilter{});
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 3u);
  CycleCountFilter after_first;
  after_first.cursor = CycleCountCursor{all->front().created_at.to_rfc3339(), all->front().id.to_string()};
  after_first.offset = 5;  // ignored with a cursor
  auto rest = repo_->list_cycle_counts(after_first);
  ASSERT_TRUE(rest.ok());
  ASSERT_EQ(rest->size(), 2u);
  EXPECT_EQ((*rest)[0].id, (*all)[1].id);
  EXPECT_EQ((*rest)[1].id, (*all)[2].id);
  EXPECT_EQ((*rest)[1].lines.size(), 1u);
}

TEST_F(CycleCounts, FailedCompletionPublishesNothing) {
  const Uuid id = counted({{"B", {"9", "0"}}});
  auto refused = complete_cycle_count(*repo_, bus_, id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Validation error: cycle count adjustment for sku B would result in negative inventory");
  EXPECT_EQ(bus_.store().size(), 0u);
}

}  // namespace
}  // namespace kestrune::warehouse
