// Cycle counts in the engine: keyset paging of the list, and the completion
// event with its counts and exact signed total (none when completion fails).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/domains/warehouse/cycle_count_service.hpp"
#include "tests/engine/warehouse/warehouse_test_support.hpp"

namespace kestrune::warehouse {
namespace {

using testing::dec;

// The tests build cycle counts through the repository in the state a case needs, complete them
// with complete_cycle_count, and compare the returned result with what reaches the bus. Events are
// checked in two ways: through the bus store, which keeps them, and through a subscriber that is
// drained around a completion. A separate test checks that the cursor list continues exactly where
// the full list left off. Completed variances change the stock in the shared database, so the
// order of completions within a test matters.
class CycleCounts : public testing::WarehouseDatabase {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since it provides the raw_ handle used for the insert.
    testing::WarehouseDatabase::SetUp();
    ASSERT_EQ(raw_->exec("INSERT INTO location_inventory (location_id, sku, quantity_on_hand) VALUES (1, 'B', '4')"),
              SQLITE_OK);
  }

  // An in-progress count at location 1 with `counted` recorded per line.
  Uuid counted(std::vector<std::pair<const char*, std::pair<const char*, const char*>>> lines) {
    // The first quantity of a pair is put on the count's line, the second is recorded as counted;
    // {"4", "3"} is therefore a loss of 1.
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
  // Variances of +2 for A and -1 for B sum to 1; a total of absolute values would give 3.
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
  // Trailing zeros do not make a variance: 2.50 and 2.5 compare equal as decimals, yet the count
  // still yields an event with one line.
  const Uuid id = counted({{"A", {"2.50", "2.5"}}});
  ASSERT_TRUE(complete_cycle_count(*repo_, bus_, id).ok());
  const auto stored = bus_.store().snapshot();
  const auto* e = stored.at(0).get<events::CycleCountCompleted>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line_count, 1u);
  EXPECT_EQ(e->variance_line_count, 0u);
  EXPECT_TRUE(e->total_variance.is_zero());
}

TEST_F(CycleCounts, ListPagesByCursorNewestFirst) {
  std::vector<Uuid> made;
  for (int i = 0; i < 3; ++i) made.push_back(counted({{"A", {"1", "1"}}}));
  // The unpaged list serves as the reference order for the page below, so the test does not depend
  // on how counts created in quick succession are ordered among themselves.
  auto all = repo_->list_cycle_counts(CycleCountFilter{});
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 3u);
  CycleCountFilter after_first;
  // The cursor names the last row already seen, by creation time and id together, since a time
  // alone could not tell apart counts created at the same instant. That row is not repeated: of
  // three counts, two remain.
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
  // Taking 9 off the 4 in stock would leave -5, so the whole completion is refused.
  const Uuid id = counted({{"B", {"9", "0"}}});
  auto refused = complete_cycle_count(*repo_, bus_, id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Validation error: cycle count adjustment for sku B would result in negative inventory");
  EXPECT_EQ(bus_.store().size(), 0u);
}

// Completion as a subscriber on the bus sees it: one event per completed
// count, none for any refusal (a second completion included).
TEST_F(CycleCounts, EachCompletionPublishesOnceAndARefusalNothing) {
  // Subscribed before the first completion, so that its event is received too.
  auto subscriber = bus_.subscribe();
  // Makes a count of B with 4 on its line and stops at the state asked for: a false start leaves
  // it a draft, and a null quantity leaves the line unrecorded. A missing location is allowed at
  // creation and matters only on completion.
  const auto draft = [&](std::optional<std::int32_t> location, bool start, const char* counted_quantity) {
    CreateCycleCount request;
    request.warehouse_id = 1;
    request.location_id = location;
    request.lines.push_back({"B", dec("4"), std::nullopt});
    const Uuid id = repo_->create_cycle_count(request).value().id;
    if (start) EXPECT_TRUE(repo_->start_cycle_count(id).ok());
    if (counted_quantity)
      EXPECT_TRUE(repo_->record_counts(id, {{"B", dec(counted_quantity), std::nullopt}}).ok());
    return id;
  };
  // Made once, outside the table, so that the first two cases complete the same count and the
  // second finds it completed.
  const Uuid twice = counted({{"B", {"4", "5"}}});
  struct Case {
    const char* name;
    std::function<Uuid()> count;
    const char* refusal;  // null: completes
  };
  // The cases run in order on shared stock. The gain raises B from 4 to 5, so the last case's
  // variance of -9 would leave -4. Without a location, 3 against 4 is refused because there is
  // nowhere to apply -1, while 4 against 4 has nothing to apply and completes.
  const Case cases[] = {
      {"gain", [&] { return twice; }, nullptr},
      {"completed already", [&] { return twice; }, "Validation error: cannot complete cycle count in status completed"},
      {"unknown count", [] { return Uuid::new_v4(); }, "Record not found"},
      {"draft", [&] { return draft(1, false, nullptr); },
       "Validation error: cannot complete cycle count in status draft"},
      {"line without a count", [&] { return draft(1, true, nullptr); },
       "Validation error: cycle count line for sku B has no recorded count"},
      {"variance without a location", [&] { return draft(std::nullopt, true, "3"); },
       "Validation error: cycle count has no location_id; cannot apply variance adjustments"},
      {"no variance without a location", [&] { return draft(std::nullopt, true, "4"); }, nullptr},
      {"stock below zero", [&] { return counted({{"B", {"9", "0"}}}); },
       "Validation error: cycle count adjustment for sku B would result in negative inventory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is built only now, so a case sees the stock and statuses left by those before it.
    const Uuid id = c.count();
    // Empties the queue, so that whatever arrives next belongs to this completion alone.
    subscriber->drain();
    auto done = complete_cycle_count(*repo_, bus_, id);
    const auto seen = subscriber->drain();
    if (c.refusal) {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().message(), c.refusal);
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_TRUE(done.ok()) << done.error();
    ASSERT_EQ(seen.size(), 1u);
    const auto* e = seen[0].get<events::CycleCountCompleted>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cycle_count_id, id);
    EXPECT_EQ(e->line_count, 1u);
    EXPECT_EQ(e->timestamp, *done->completed_at);
  }
  // Two of the eight cases complete, the gain and the one without variance or location. Draining
  // the subscriber does not take events out of the store.
  EXPECT_EQ(bus_.store().size(), 2u);
}

}  // namespace
}  // namespace kestrune::warehouse
