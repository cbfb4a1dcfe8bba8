// Return storage beyond what Python reaches: completion, cancellation, the
// version guard, counts by every filter field, the order read of create,
// idempotency replays and the events of the return actions.
#include <chrono>
#include <thread>

#include "engine/domains/returns/rows.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/returns/returns_test_support.hpp"

namespace kestrune::returns {
namespace {

// Most tests call the repository directly and then query the tables, so they see both the returned
// value and what was committed, outbox rows included. Tests about events go through
// request_return, approve_return and reject_return, which publish on the bus besides storing. Raw
// SQL stands in for conditions that the repository calls do not produce on demand: old dates,
// equal timestamps, a lost write, a broken column or a lock held elsewhere. Returns are built from
// shipped orders, with enough units on each line for all the returns a test makes.
class ReturnStorage : public testing::ReturnStore {};

TEST_F(ReturnStorage, CompleteNeedsReceivedOrInspecting) {
  orders::Order o = shipped_order({line("SKU-A", 4)});
  Return r = make_return(o, {{0, 1}});
  auto early = returns_->complete(r.id);
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().message(), "Operation not permitted: Return cannot be completed in status: requested");
  // The return refused above is moved on and completed, so the early refusal left it usable.
  Return inspecting = move_to(received(r), {ReturnStatus::Inspecting});
  auto done = returns_->complete(r.id);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->status, ReturnStatus::Completed);
  EXPECT_EQ(done->version, inspecting.version + 1);
  EXPECT_EQ(done->items.size(), 1u);
  // Inspection can be skipped: a return that is only received completes as well.
  Return straight = received(make_return(o, {{0, 1}}));
  ASSERT_TRUE(returns_->complete(straight.id).ok());
  auto missing = returns_->complete(Uuid::nil());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Return not found: 00000000-0000-0000-0000-000000000000");
}

TEST_F(ReturnStorage, CancelFollowsTheMachineAndRepeats) {
  orders::Order o = shipped_order({line("SKU-A", 4)});
  Return approved = move_to(make_return(o, {{0, 1}}), {ReturnStatus::Approved});
  auto cancelled = returns_->cancel(approved.id);
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ(cancelled->status, ReturnStatus::Cancelled);
  // Cancelling a cancelled return is accepted and is not a no-op, since the version moves once
  // more.
  auto again = returns_->cancel(approved.id);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->version, cancelled->version + 1);
  Return got = received(make_return(o, {{0, 1}}));
  auto refused = returns_->cancel(got.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Invalid return status transition from received to cancelled");
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'returns.updated.v1' AND aggregate_id = '" +
                  got.id.to_string() + "'"),
            3);  // the three moves to received, none for the refusal
}

TEST_F(ReturnStorage, AnUpdateThatChangesNoRowIsAVersionConflict) {
  orders::Order o = shipped_order({line("SKU-A", 4)});
  Return r = make_return(o, {{0, 1}});
  Return other = make_return(o, {{0, 1}});
  // The guarded write finding no row at the version it read stands for a
  // writer that got in between; the trigger makes the write change nothing.
  exec("CREATE TRIGGER lost BEFORE UPDATE ON returns WHEN NEW.notes IS 'race' BEGIN SELECT RAISE(IGNORE); END");
  // The trigger fires only for these notes. An update without them, such as the approval in the
  // batch below, goes through as usual.
  UpdateReturn race;
  race.notes = "race";
  auto raced = returns_->update(r.id, race);
  ASSERT_FALSE(raced.ok());
  EXPECT_EQ(raced.error().message(), "Version conflict on return " + r.id.to_string() + ": expected version 1");
  // In an atomic batch the conflict undoes the entries before it.
  UpdateReturn approve;
  approve.status = ReturnStatus::Approved;
  // The approval comes first so that there is a write to undo when the second entry conflicts.
  // With the order turned round, the batch could stop before writing anything and the checks below
  // would prove less.
  auto batch = returns_->update_batch_atomic({{other.id, approve}, {r.id, race}});
  ASSERT_FALSE(batch.ok());
  EXPECT_EQ(batch.error().kind(), CommerceError::Kind::VersionConflict);
  // Both returns start at version 1 and an update makes it 2, so a maximum of 1 shows that the
  // approval was rolled back. Its outbox row has to go with it.
  EXPECT_EQ(value("SELECT MAX(version) FROM returns"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'returns.updated.v1'"), 0);
}

TEST_F(ReturnStorage, UpdateWithNoFieldStillMovesTheVersionAndWritesARow) {
  orders::Order o = shipped_order({line("SKU-A", 4)});
  Return r = make_return(o, {{0, 1}});
  auto same = returns_->update(r.id, UpdateReturn{});
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->version, 2);
  // The payload is compared as exact text, so key order and the refund being a string with two
  // decimals both count. An empty update reports the same status before and after.
  EXPECT_EQ(text("SELECT payload FROM kernel_outbox WHERE event_type = 'returns.updated.v1'"),
            "{\"refund_amount\":\"10.00\",\"return_id\":\"" + r.id.to_string() +
                "\",\"status_after\":\"requested\",\"status_before\":\"requested\",\"version_after\":2,"
                "\"version_before\":1}");
}

TEST_F(ReturnStorage, CountNarrowsByEveryFilterField) {
  orders::Order a = shipped_order({line("SKU-A", 9)});
  orders::Order b = shipped_order({line("SKU-B", 9)});
  make_return(a, {{0, 1}});
  Return a2 = make_return(a, {{0, 1}});
  Return b1 = make_return(b, {{0, 1}});
  move_to(a2, {ReturnStatus::Approved});
  // Each return now differs from the others: one is plain, a2 is approved, and b1 is damaged and
  // dated 2020. That lets each filter below pick a known subset.
  exec("UPDATE returns SET reason = 'damaged', created_at = '2020-01-01T00:00:00+00:00' WHERE id = '" +
       b1.id.to_string() + "'");
  // Runs the same filter through count and list and requires them to agree, so a condition added
  // to only one of the two fails here.
  const auto count = [&](ReturnFilter f) {
    auto n = returns_->count(f);
    EXPECT_TRUE(n.ok());
    auto listed = returns_->list(f);
    EXPECT_TRUE(listed.ok());
    EXPECT_EQ(static_cast<std::int64_t>(listed->size()), n.value());  // count counts what list returns
    return n.value();
  };
  EXPECT_EQ(count({}), 3);
  ReturnFilter by_order;
  by_order.order_id = a.id;
  EXPECT_EQ(count(by_order), 2);
  ReturnFilter by_customer;
  by_customer.customer_id = customer_;
  EXPECT_EQ(count(by_customer), 3);
  // An id no return carries gives zero, which shows that the customer filter is applied; the count
  // of 3 above would also come out if it were ignored.
  by_customer.customer_id = Uuid::new_v4();
  EXPECT_EQ(count(by_customer), 0);
  ReturnFilter by_status;
  by_status.status = ReturnStatus::Approved;
  EXPECT_EQ(count(by_status), 1);
  ReturnFilter by_reason;
  by_reason.reason = ReturnReason::Damaged;
  EXPECT_EQ(count(by_reason), 1);
  ReturnFilter by_dates;
  by_dates.from_date = Instant::parse_rfc3339("2021-01-01T00:00:00Z").value();
  EXPECT_EQ(count(by_dates), 2);
  // The lower bound has to go before the upper one is set. With both at the start of 2021, neither
  // the 2020 return nor the two recent ones would match.
  by_dates.from_date.reset();
  by_dates.to_date = Instant::parse_rfc3339("2021-01-01T00:00:00Z").value();
  EXPECT_EQ(count(by_dates), 1);
  ReturnFilter paged;
  paged.limit = 1;
  paged.offset = 1;
  // This calls count directly, because the lambda would fail: list returns one row for this page
  // while the count is 3.
  auto n = returns_->count(paged);
  EXPECT_EQ(n.value(), 3);  // paging does not narrow a count
}

TEST_F(ReturnStorage, ListPagesByKeysetAndLoadsItems) {
  orders::Order o = shipped_order({line("SKU-A", 9), line("SKU-B", 9)});
  std::vector<Return> made;
  for (int i = 0; i < 4; ++i) made.push_back(make_return(o, {{0, 1}, {1, 1}}));
  // Equal timestamps leave the id as the only thing that can order the rows, so the id comparisons
  // below hold whatever the creation times were.
  exec("UPDATE returns SET created_at = '2026-01-01T00:00:00+00:00'");
  ReturnFilter first;
  first.limit = 2;
  auto page = returns_->list(first);
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page->size(), 2u);
  // Among equal timestamps the greater id comes first.
  EXPECT_GT((*page)[0].id.to_string(), (*page)[1].id.to_string());
  EXPECT_EQ((*page)[0].items.size(), 2u);
  ReturnFilter next;
  next.limit = 5;
  // Were the offset applied, it would skip both remaining rows and the page would be empty.
  next.offset = 3;  // ignored beside a cursor
  // The cursor is the timestamp and id of the last row on the first page. The next page starts
  // strictly after that row: four returns less the two already listed leave two, though the limit
  // allows five.
  next.cursor = ReturnCursor{"2026-01-01T00:00:00+00:00", (*page)[1].id.to_string()};
  auto rest = returns_->list(next);
  ASSERT_TRUE(rest.ok());
  ASSERT_EQ(rest->size(), 2u);
  EXPECT_LT((*rest)[0].id.to_string(), (*page)[1].id.to_string());
}

TEST_F(ReturnStorage, OnlyAMissingOrderIsOrderNotFound) {
  orders::Order o = shipped_order({line("SKU-A", 2)});
  CreateReturn unknown = request(o, {{0, 1}});
  // Only the order id is changed, so the lines cannot be the cause of the refusal.
  unknown.order_id = Uuid::new_v4();
  auto missing = returns_->create(unknown);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Order not found: " + unknown.order_id.to_string());
  // Any other failure of the order read is reported as what it is.
  ASSERT_EQ(exec("ALTER TABLE orders RENAME COLUMN status TO state"), SQLITE_OK);
  auto broken = returns_->create(request(o, {{0, 1}}));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind(), CommerceError::Kind::DatabaseError);
  EXPECT_NE(broken.error().message().find("no such column: status"), std::string::npos) << broken.error();
  EXPECT_EQ(rows("returns"), 0);
}

TEST_F(ReturnStorage, ARefundAboveTheDecimalRangeFailsAndStoresNothing) {
  orders::Order o = shipped_order({line("SKU-A", 3)});
  // The price is raised in the table after the order exists. The refund for two units is then
  // twice this amount, and the overflow comes back as a validation error.
  exec("UPDATE order_items SET unit_price = '79228162514264337593543950335'");
  auto huge = returns_->create(request(o, {{0, 2}}));
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().kind(), CommerceError::Kind::ValidationError);
  // Counts cannot be negative, so a sum of zero means that all three tables are empty.
  EXPECT_EQ(rows("returns") + rows("return_items") + rows("kernel_outbox"), 0);
}

TEST_F(ReturnStorage, AKeyReplaysOnlyTheSameRequestAndPublishesOnce) {
  orders::Order o = shipped_order({line("SKU-A", 5), line("SKU-B", 5)});
  CreateReturn first = request(o, {{0, 1}, {1, 2}}, "k-1");
  auto made = request_return(*returns_, bus_, first);
  ASSERT_TRUE(made.ok()) << made.error();
  // The same lines in another order are the same request.
  CreateReturn swapped = request(o, {{1, 2}, {0, 1}}, "k-1");
  auto replay = request_return(*returns_, bus_, swapped);
  ASSERT_TRUE(replay.ok()) << replay.error();
  EXPECT_EQ(replay->id, made->id);
  EXPECT_EQ(event_types(), std::vector<std::string>{"return_requested"});
  for (CreateReturn other : {request(o, {{0, 1}}, "k-1"), request(o, {{0, 1}, {1, 1}}, "k-1")}) {
    auto refused = returns_->create(other);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Conflict: idempotency key was used for a different request");
  }
  // The reason belongs to the comparison too, even when the lines are identical.
  CreateReturn other_reason = first;
  other_reason.reason = ReturnReason::Damaged;
  EXPECT_FALSE(returns_->create(other_reason).ok());
  // Five calls used the key, and they leave one return and one outbox row.
  EXPECT_EQ(rows("returns"), 1);
  EXPECT_EQ(rows("kernel_outbox"), 1);
}

TEST_F(ReturnStorage, ReviewEventsComeInOrderAndFailuresPublishNothing) {
  orders::Order o = shipped_order({line("SKU-A", 5)});
  auto made = request_return(*returns_, bus_, request(o, {{0, 1}}));
  ASSERT_TRUE(made.ok());
  auto approved = approve_return(*returns_, bus_, made->id);
  ASSERT_TRUE(approved.ok());
  // Approving publishes two events, the general status change before the specific approval.
  EXPECT_EQ(event_types(), (std::vector<std::string>{"return_requested", "return_status_changed", "return_approved"}));
  auto snapshot = bus_.store().snapshot();
  const auto* requested = snapshot[0].get<events::ReturnRequested>();
  ASSERT_NE(requested, nullptr);
  EXPECT_EQ(requested->customer_id, customer_);
  EXPECT_EQ(requested->item_count, 1u);
  EXPECT_EQ(requested->timestamp, made->created_at);
  const auto* changed = snapshot[1].get<events::ReturnStatusChanged>();
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->from_status, ReturnStatus::Requested);
  EXPECT_EQ(changed->to_status, ReturnStatus::Approved);
  EXPECT_EQ(changed->timestamp, approved->updated_at);

  // One call repeats a decision already made and the other names an unknown return. The store must
  // still hold the three events from before.
  EXPECT_FALSE(approve_return(*returns_, bus_, made->id).ok());
  EXPECT_FALSE(reject_return(*returns_, bus_, Uuid::new_v4(), "no").ok());
  EXPECT_EQ(bus_.store().snapshot().size(), 3u);

  auto second = request_return(*returns_, bus_, request(o, {{0, 1}}));
  auto rejected = reject_return(*returns_, bus_, second->id, "worn");
  ASSERT_TRUE(rejected.ok());
  // The rejection reason is kept as the notes of the return and is also carried by the event.
  EXPECT_EQ(rejected->notes, "worn");
  auto all = bus_.store().snapshot();
  // The second return adds three events at indexes 3 to 5: requested, status changed, rejected.
  // The earlier ones stay in place, so these positions depend on the two failed calls having
  // published nothing.
  ASSERT_EQ(all.size(), 6u);
  const auto* rej = all[5].get<events::ReturnRejected>();
  ASSERT_NE(rej, nullptr);
  EXPECT_EQ(rej->reason, "worn");
  EXPECT_EQ(all[4].get<events::ReturnStatusChanged>()->to_status, ReturnStatus::Rejected);
}

TEST_F(ReturnStorage, CreateWaitsOutAnotherWriterAndLandsOnce) {
  orders::Order o = shipped_order({line("SKU-A", 5)});
  storage::testing::RawDb other(path_);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, so the lock is already held when create
  // starts.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  // The lock has to be released from another thread, since this one is waiting inside create by
  // then.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  auto made = returns_->create(request(o, {{0, 1}}, "busy"));
  // The join comes before the assertion on purpose. A failed ASSERT returns from the test, and
  // destroying a thread that is still joinable would end the whole process.
  release.join();
  ASSERT_TRUE(made.ok()) << made.error();
  // Waiting for the lock must not insert the return a second time.
  EXPECT_EQ(rows("returns"), 1);
}

}  // namespace
}  // namespace kestrune::returns
