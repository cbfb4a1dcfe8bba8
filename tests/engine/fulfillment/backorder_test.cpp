// Backorders: creation, update, lists, cancellation with its allocations (one
// write unit), fulfilment, allocations (one write unit with the status
// change), and the reports.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "engine/domains/backorders/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::backorders {
namespace {

// Meant for literals known to be well formed, as the parse result is unwrapped without a check.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// Every test works on its own database file, copied from a migrated template. The repository
// reaches it through the pool, while raw_ opens the same path directly, so a test can count rows,
// install triggers that make a write fail, or plant values to be read back.
class BackorderStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("backorders.db");
    // The copy has to be in place before the pool opens the path, because it brings the schema.
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    // A fatal failure leaves SetUp here, so the value of a failed open is never taken, and
    // GoogleTest then skips the test body.
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteBackorderRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    // Handles go in reverse order of creation, the repository before its pool. Members are
    // destroyed after TearDown, so the database is let go before dir_ is.
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }
  // Returns void because ASSERT_EQ needs that. A failed statement ends this helper, not the test
  // that called it.
  void exec(const std::string& sql) const { ASSERT_EQ(raw_->exec(sql), SQLITE_OK) << sql; }
  long long value(const std::string& sql) const { return raw_->value(sql); }
  // The order and customer ids are random and no rows are made for them, so a backorder can be
  // stored without either existing. Without a priority argument the field stays unset and the
  // repository picks the default.
  Backorder make(const std::string& sku, std::string_view quantity,
                 std::optional<BackorderPriority> priority = std::nullopt) {
    CreateBackorder in;
    in.order_id = Uuid::new_v4();
    in.customer_id = Uuid::new_v4();
    in.sku = sku;
    in.quantity = dec(quantity);
    in.priority = priority;
    auto b = repo_->create_backorder(in);
    EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.error().message());
    return b.value();
  }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteBackorderRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

TEST_F(BackorderStorage, CreateUpdateAndList) {
  const Backorder normal = make("SKU-1", "5");
  // regex_match has to match the whole number: eight digits, then twelve upper-case hex digits.
  EXPECT_TRUE(std::regex_match(normal.backorder_number, std::regex("BO-[0-9]{8}-[0-9A-F]{12}")));
  EXPECT_EQ(normal.status, BackorderStatus::Pending);
  EXPECT_EQ(normal.priority, BackorderPriority::Normal);
  EXPECT_EQ(normal.quantity_fulfilled.to_string(), "0");
  EXPECT_EQ(normal.quantity_remaining.to_string(), "5");
  EXPECT_EQ(normal.created_at, normal.updated_at);
  const Backorder critical = make("SKU-2", "1", BackorderPriority::Critical);
  const Backorder low = make("SKU-1", "1", BackorderPriority::Low);

  // Just the notes are set. The priority left unset must keep its stored value rather than be
  // cleared.
  UpdateBackorder notes;
  notes.notes = "call supplier";
  auto updated = repo_->update_backorder(normal.id, notes).value();
  EXPECT_EQ(updated.notes, "call supplier");
  EXPECT_EQ(updated.priority, BackorderPriority::Normal);
  EXPECT_EQ(repo_->update_backorder(Uuid::new_v4(), notes).error().message(), "Record not found");

  // Created as normal, critical, low but listed as critical, normal, low, so priority decides the
  // order and not the time of creation.
  auto all = repo_->list_backorders({}).value();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].id, critical.id);
  EXPECT_EQ(all[1].id, normal.id);
  EXPECT_EQ(all[2].id, low.id);
  EXPECT_EQ(repo_->get_backorders_for_sku("SKU-1").value().size(), 2u);
  EXPECT_EQ(repo_->get_backorder_by_number(normal.backorder_number).value()->id, normal.id);
  // Reading an unknown id succeeds with an empty optional, whereas updating one is an error.
  EXPECT_FALSE(repo_->get_backorder(Uuid::new_v4()).value());
  BackorderFilter none;
  // A limit of zero means no rows, not an unlimited list.
  none.limit = 0;
  EXPECT_TRUE(repo_->list_backorders(none).value().empty());
}

TEST_F(BackorderStorage, FulfilmentMovesQuantities) {
  const Backorder b = make("SKU-1", "5");
  auto partly = repo_->fulfill_backorder(FulfillBackorder{b.id, dec("2"), FulfillmentSourceType::Inventory, {}, {}, {}})
                    .value();
  EXPECT_EQ(partly.status, BackorderStatus::PartiallyFulfilled);
  EXPECT_EQ(partly.quantity_fulfilled.to_string(), "2");
  EXPECT_EQ(partly.quantity_remaining.to_string(), "3");
  // 5 - 2 leaves 3, so 4 is refused. The next call fulfils exactly 3, which works only if the
  // refusal changed no quantity.
  auto over = repo_->fulfill_backorder(FulfillBackorder{b.id, dec("4"), FulfillmentSourceType::Inventory, {}, {}, {}});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "Validation error: Cannot fulfill 4 - only 3 remaining");
  auto rest = repo_->fulfill_backorder(FulfillBackorder{b.id, dec("3"), FulfillmentSourceType::Transfer, {}, {}, "ann"})
                  .value();
  EXPECT_EQ(rest.status, BackorderStatus::Fulfilled);
  EXPECT_TRUE(rest.quantity_remaining.is_zero());
  auto history = repo_->get_fulfillments(b.id).value();
  // Two entries for three calls: the refused one left no history.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].source_type, FulfillmentSourceType::Transfer);
  EXPECT_EQ(history[1].fulfilled_by, "ann");
  // Nothing remains on this backorder, and the answer is about its status rather than the
  // quantity.
  EXPECT_EQ(repo_->fulfill_backorder(FulfillBackorder{b.id, dec("1"), {}, {}, {}, {}}).error().message(),
            "Validation error: Backorder cannot be fulfilled");
  // The quantity is checked before the lookup: zero on an unknown id reports the quantity, while
  // one on an unknown id reports the missing record.
  EXPECT_EQ(repo_->fulfill_backorder(FulfillBackorder{Uuid::new_v4(), dec("0"), {}, {}, {}, {}}).error().message(),
            "Validation error: Fulfillment quantity must be greater than zero");
  EXPECT_EQ(repo_->fulfill_backorder(FulfillBackorder{Uuid::new_v4(), dec("1"), {}, {}, {}, {}}).error().message(),
            "Record not found");
}

TEST_F(BackorderStorage, AllocationsAndCancellation) {
  const Backorder b = make("SKU-9", "4");
  auto first = repo_->allocate(AllocateBackorder{b.id, dec("2"), 7, std::nullopt, std::nullopt}).value();
  EXPECT_EQ(first.sku, "SKU-9");
  EXPECT_EQ(first.status, AllocationStatus::Reserved);
  // Reserving 2 of 4 is enough to change the status; the allocation need not cover the whole
  // quantity.
  EXPECT_EQ(repo_->get_backorder(b.id).value()->status, BackorderStatus::Allocated);
  auto second = repo_->allocate(AllocateBackorder{b.id, dec("1"), std::nullopt, std::nullopt, std::nullopt}).value();
  EXPECT_EQ(repo_->confirm_allocation(second.id).value().status, AllocationStatus::Confirmed);
  // The table holds two allocations but one is returned, so the confirmed one is left out of this
  // list.
  EXPECT_EQ(repo_->get_allocations(b.id).value().size(), 1u);
  EXPECT_EQ(repo_->allocate(AllocateBackorder{Uuid::new_v4(), dec("1"), {}, {}, {}}).error().message(),
            "Record not found");
  // Counted in the table itself, which also shows that the refused allocation left no row.
  EXPECT_EQ(value("SELECT COUNT(*) FROM backorder_allocations"), 2);

  auto cancelled = repo_->cancel_backorder(b.id).value();
  EXPECT_EQ(cancelled.status, BackorderStatus::Cancelled);
  // Cancelling releases the reserved allocation and leaves the confirmed one as it was.
  EXPECT_EQ(value("SELECT COUNT(*) FROM backorder_allocations WHERE status = 'released'"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM backorder_allocations WHERE status = 'confirmed'"), 1);
  EXPECT_EQ(repo_->cancel_backorder(Uuid::new_v4()).error().message(), "Record not found");
  EXPECT_EQ(repo_->release_allocation(Uuid::new_v4()).error().message(), "Record not found");

  const Backorder c = make("SKU-8", "1");
  // Of the three allocations made next, one has expired, one expires in an hour and one has no
  // expiry. Just the first is counted; a missing expiry does not count as expired.
  const Instant past = Instant::now().plus_seconds(-60);
  const Instant future = Instant::now().plus_seconds(3600);
  repo_->allocate(AllocateBackorder{c.id, dec("1"), {}, {}, past}).value();
  repo_->allocate(AllocateBackorder{c.id, dec("1"), {}, {}, future}).value();
  repo_->allocate(AllocateBackorder{c.id, dec("1"), {}, {}, std::nullopt}).value();
  EXPECT_EQ(repo_->expire_allocations().value(), 1u);
}

// Cancelling is one write unit: when releasing the allocations fails, the
// backorder is not left cancelled with its stock still reserved.
TEST_F(BackorderStorage, CancelIsOneWriteUnit) {
  const Backorder b = make("SKU-1", "2");
  repo_->allocate(AllocateBackorder{b.id, dec("1"), {}, {}, {}}).value();
  // Installed after the allocation is made, and it fires on a status update, so the first write it
  // can refuse is the release during the cancel.
  exec("CREATE TRIGGER refuse_release BEFORE UPDATE OF status ON backorder_allocations "
       "BEGIN SELECT RAISE(ABORT, 'release refused'); END");
  ASSERT_FALSE(repo_->cancel_backorder(b.id).ok());
  EXPECT_EQ(repo_->get_backorder(b.id).value()->status, BackorderStatus::Allocated);
}

// Allocating is one write unit: when the status change fails, no reserved
// allocation is left behind.
TEST_F(BackorderStorage, AllocateIsOneWriteUnit) {
  const Backorder b = make("SKU-1", "2");
  // Creating the backorder is an insert and passes; the status change made by allocate is the
  // update that aborts.
  exec("CREATE TRIGGER refuse_status BEFORE UPDATE OF status ON backorders "
       "BEGIN SELECT RAISE(ABORT, 'status refused'); END");
  ASSERT_FALSE(repo_->allocate(AllocateBackorder{b.id, dec("1"), {}, {}, {}}).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM backorder_allocations"), 0);
}

TEST_F(BackorderStorage, Reports) {
  // On an empty table the overall summary is a row of zeros, while the summary of a single SKU is
  // an empty optional.
  auto empty = repo_->get_summary().value();
  EXPECT_EQ(empty.total_backorders, 0);
  EXPECT_TRUE(empty.total_quantity.is_zero());
  EXPECT_FALSE(repo_->get_sku_summary("SKU-1").value());

  const Backorder critical = make("SKU-1", "5", BackorderPriority::Critical);
  const Backorder partial = make("SKU-1", "5");
  repo_->fulfill_backorder(FulfillBackorder{partial.id, dec("2.5"), {}, {}, {}, {}}).value();
  const Backorder done = make("SKU-2", "1");
  repo_->fulfill_backorder(FulfillBackorder{done.id, dec("1"), {}, {}, {}, {}}).value();
  UpdateBackorder late;
  // One second in the past is already overdue when the report runs, without any waiting.
  late.expected_date = Instant::now().plus_seconds(-1);
  repo_->update_backorder(critical.id, late).value();
  // The fulfilled backorder gets the same past date, to show that it still does not count as
  // overdue.
  repo_->update_backorder(done.id, late).value();

  auto s = repo_->get_summary().value();
  // The fulfilled backorder is left out and the partly fulfilled one is not pending, hence two in
  // total and one pending. The quantity adds up what remains, 5 + 2.5 = 7.5, not the 10 ordered.
  EXPECT_EQ(s.total_backorders, 2);
  EXPECT_EQ(s.pending_count, 1);
  EXPECT_EQ(s.critical_count, 1);
  EXPECT_EQ(s.overdue_count, 1);
  EXPECT_EQ(s.total_quantity.to_string(), "7.5");
  EXPECT_EQ(repo_->count_pending().value(), 1);
  auto overdue = repo_->get_overdue_backorders().value();
  ASSERT_EQ(overdue.size(), 1u);
  EXPECT_EQ(overdue[0].id, critical.id);
  auto sku = repo_->get_sku_summary("SKU-1").value();
  ASSERT_TRUE(sku);
  EXPECT_EQ(sku->backorder_count, 2);
  EXPECT_EQ(sku->oldest_date, critical.created_at);
  // The one backorder for this SKU is fulfilled, which reads the same as having none.
  EXPECT_FALSE(repo_->get_sku_summary("SKU-2").value());
  // Two backorders are open for this SKU, but the partly fulfilled one is not listed as pending.
  EXPECT_EQ(repo_->get_pending_for_sku("SKU-1").value().size(), 1u);

  // Text that is not a number must fail the whole summary, naming the column and the value, rather
  // than count as zero. rfind from position 0 is a prefix test, so whatever follows in the message
  // is left open.
  exec("UPDATE backorders SET quantity_remaining = 'abc' WHERE id = '" + critical.id.to_string() + "'");
  EXPECT_EQ(repo_->get_summary().error().message().rfind("Database error: Invalid decimal for backorders.quantity_remaining: 'abc'", 0),
            0u);
}

}  // namespace
}  // namespace kestrune::backorders
