// Purgatory storage: staging, line resolution, posting and the list queue.
#include <gtest/gtest.h>

#include "engine/domains/orders/purgatory/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::orders {
namespace {

// Takes external orders through staging: ingest stores an order with its lines, map_line resolves
// a line or flags it, and post closes the order once no line is open. A line that arrives with a
// product id is resolved from the start. The ingest() helper returns the stored order, whose
// generated ids the later calls need. Results are checked both on the returned orders and in the
// tables.
class Purgatory : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = make_sqlite_purgatory_repository(pool_);
  }

  // Records a test failure when the repository refuses, so tests that expect a refusal call repo_
  // directly.
  PurgatoryOrder ingest(std::vector<IngestPurgatoryLine> lines, std::string external = "EXT-1") {
    IngestPurgatoryOrder in;
    in.external_order_id = std::move(external);
    in.lines = std::move(lines);
    auto r = repo_->ingest(std::move(in));
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : PurgatoryOrder{};
  }

  static IngestPurgatoryLine line(std::string sku, std::string_view quantity, std::optional<Uuid> product = {}) {
    return IngestPurgatoryLine{std::move(sku), Decimal::parse(quantity).value(), product};
  }

  std::unique_ptr<PurgatoryRepository> repo_;
};

TEST_F(Purgatory, IngestSortsLinesAndDerivesReadiness) {
  PurgatoryOrder o = ingest({line("B", "2"), line("A", "1.50", Uuid::new_v4())});
  ASSERT_EQ(o.items.size(), 2u);
  // B was sent first, but the lines come back sorted by SKU. Tests that index into items have to
  // go by that order.
  EXPECT_EQ(o.items[0].external_sku, "A");
  EXPECT_TRUE(o.items[0].is_resolved());
  EXPECT_EQ(o.items[0].quantity.to_string(), "1.50");
  EXPECT_FALSE(o.items[1].is_resolved());
  // One of the two lines has a product, and the single open one is enough to block posting.
  EXPECT_EQ(o.unresolved_count(), 1u);
  EXPECT_FALSE(o.is_ready_to_post());
  EXPECT_TRUE(o.metadata.is_null());
  // Metadata that was not given is stored as the text null and reads back as a null value.
  EXPECT_EQ(text("SELECT metadata FROM purgatory_orders"), "null");
  // The same external order again is a second staged order.
  PurgatoryOrder again = ingest({line("B", "2")});
  EXPECT_NE(again.id, o.id);
}

TEST_F(Purgatory, IngestWithoutLinesWritesNothing) {
  auto r = repo_->ingest(IngestPurgatoryOrder{"EXT", std::nullopt, std::nullopt, json::Value(), {}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Validation error: an ingested order requires at least one line");
  // The refusal leaves no order without lines behind.
  EXPECT_EQ(value("SELECT COUNT(*) FROM purgatory_orders"), 0);
}

TEST_F(Purgatory, PostingNeedsEveryLineResolvedAndHappensOnce) {
  PurgatoryOrder o = ingest({line("A", "1"), line("B", "1")});
  auto refused = repo_->post(o.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: 2 line(s) still unresolved");
  // The two lines are settled in different ways, the first by a product id and the second by a
  // flag without any product. Either way counts as resolved.
  ASSERT_TRUE(repo_->map_line(o.id, o.items[0].id, MapPurgatoryLine{Uuid::new_v4(), {}, {}}).ok());
  auto flagged = repo_->map_line(o.id, o.items[1].id, MapPurgatoryLine{{}, true, {}});
  ASSERT_TRUE(flagged.ok());
  EXPECT_TRUE(flagged->is_ready_to_post());
  // The hold is planted by SQL. Posting goes through in spite of it and clears the reason.
  ASSERT_EQ(exec("UPDATE purgatory_orders SET hold_reason = 'check'"), SQLITE_OK);
  auto posted = repo_->post(o.id);
  ASSERT_TRUE(posted.ok()) << posted.error();
  EXPECT_TRUE(posted->is_posted);
  EXPECT_FALSE(posted->hold_reason);
  EXPECT_GE(posted->updated_at, o.updated_at);
  // A second post is a conflict and an unknown id is not found, so a caller can tell the two
  // apart.
  EXPECT_EQ(repo_->post(o.id).error().message(), "Conflict: order is already posted");
  EXPECT_EQ(repo_->post(Uuid::new_v4()).error().message(), "Record not found");
}

TEST_F(Purgatory, MapLineOfAnotherOrderChangesNoLine) {
  PurgatoryOrder a = ingest({line("A", "1")});
  PurgatoryOrder b = ingest({line("B", "1")});
  // Both ids exist, but the line belongs to the other order. The call succeeds and returns order
  // `a` unchanged, so success alone does not prove that a line was mapped.
  auto r = repo_->map_line(a.id, b.items[0].id, MapPurgatoryLine{{}, true, true});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->items[0].ignore_item);
  // Counts over both orders, so it also shows that the line of `b` was left alone.
  EXPECT_EQ(value("SELECT COUNT(*) FROM purgatory_line_items WHERE ignore_item = 1 OR non_physical = 1"), 0);
  EXPECT_EQ(repo_->map_line(Uuid::new_v4(), a.items[0].id, {}).error().message(), "Record not found");
}

TEST_F(Purgatory, ListIsTheUnpostedQueueUnlessAskedOtherwise) {
  PurgatoryOrder a = ingest({line("A", "1", Uuid::new_v4())});
  PurgatoryOrder b = ingest({line("B", "1")});
  ASSERT_TRUE(repo_->post(a.id).ok());
  // An empty filter means unposted and not everything: `a` is stored but left out, and `b` comes
  // with its lines loaded.
  auto unposted = repo_->list({});
  ASSERT_TRUE(unposted.ok());
  ASSERT_EQ(unposted->size(), 1u);
  EXPECT_EQ((*unposted)[0].id, b.id);
  EXPECT_EQ((*unposted)[0].items.size(), 1u);
  PurgatoryOrderFilter posted_only;
  posted_only.is_posted = true;
  auto posted = repo_->list(posted_only);
  ASSERT_TRUE(posted.ok());
  ASSERT_EQ(posted->size(), 1u);
  EXPECT_EQ((*posted)[0].id, a.id);
}

TEST_F(Purgatory, DeleteRemovesLinesAndIgnoresUnknownIds) {
  PurgatoryOrder o = ingest({line("A", "1")});
  ASSERT_TRUE(repo_->delete_order(o.id).ok());
  // The repeat finds nothing to delete and still succeeds.
  ASSERT_TRUE(repo_->delete_order(o.id).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM purgatory_line_items"), 0);
  auto gone = repo_->get(o.id);
  ASSERT_TRUE(gone.ok());
  // get reports a missing order as a success with an empty optional, where post and map_line
  // return an error.
  EXPECT_FALSE(gone.value());
}

}  // namespace
}  // namespace kestrune::orders
