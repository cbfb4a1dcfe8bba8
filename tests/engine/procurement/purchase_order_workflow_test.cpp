// Purchase-order workflow: the status operations with the moves they accept
// and what they stamp, receiving quantities against lines and the status the
// lines then give, which statuses take receipts, deleting drafts, and
// receiving while another connection holds the write lock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/procurement/purchase_order_test_support.hpp"

namespace kestrune::procurement {
namespace {

using testing::dec;
using S = PurchaseOrderStatus;

// Drives an order through the repository's status calls and compares both the returned status and
// the stored row. Statuses that would take several calls to reach are written directly with raw
// SQL, so a test can start at any point of the workflow. Receiving has a fixture of its own, with
// a sent order of two lines, since there the quantities decide the resulting status. Refusals are
// checked by their full message and, in many cases, by reading the row again to see that nothing
// changed.
class PurchaseOrderWorkflow : public testing::PurchaseOrderDatabase {
 protected:
  // An accepted move gives a marker text instead of a message, so an unexpected success shows up
  // as a plain mismatch.
  std::string refusal(const Result<PurchaseOrder, CommerceError>& r) {
    return r.ok() ? "<accepted>" : r.error().message();
  }
};

TEST_F(PurchaseOrderWorkflow, TheNormalRoadStampsEachStepWithOneInstant) {
  PurchaseOrder o = order(supplier(), {line("1", "5")});
  // Submitting an order that is already pending succeeds and leaves it pending.
  for (int twice = 0; twice < 2; ++twice) {
    auto submitted = repo_->submit(o.id);
    ASSERT_TRUE(submitted.ok()) << submitted.error();
    EXPECT_EQ(submitted.value().status, S::PendingApproval);
  }
  auto approved = repo_->approve(o.id, "");
  ASSERT_TRUE(approved.ok()) << approved.error();
  // Approving again is accepted as well, and it is not a no-op: the approver and the time are
  // replaced.
  auto again = repo_->approve(o.id, "buyer@shop");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value().approved_by, "buyer@shop");
  // Equal stamps mean the clock was read once for the whole step. The next check shows that the
  // second approval took a new reading.
  EXPECT_EQ(again.value().approved_at, again.value().updated_at);
  EXPECT_NE(again.value().approved_at, approved.value().approved_at);

  auto sent = repo_->send(o.id);
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(sent.value().status, S::Sent);
  EXPECT_EQ(sent.value().sent_at, sent.value().updated_at);
  EXPECT_EQ(sent.value().items.size(), 1u);

  auto acknowledged = repo_->acknowledge(o.id, std::string("SUP-REF-1"));
  ASSERT_TRUE(acknowledged.ok()) << acknowledged.error();
  // Without a reference the stored one is kept; a string that is given takes its place.
  EXPECT_EQ(repo_->acknowledge(o.id, std::nullopt).value().supplier_reference, "SUP-REF-1");
  EXPECT_EQ(repo_->acknowledge(o.id, std::string()).value().supplier_reference, "");

  ReceivePurchaseOrder all;
  // The only line was ordered with quantity 1, so this receipt fills the order and opens the way
  // to completion.
  all.items = {{o.items[0].id, dec("1")}};
  ASSERT_EQ(repo_->receive(o.id, all).value().status, S::Received);
  auto completed = repo_->complete(o.id);
  ASSERT_TRUE(completed.ok()) << completed.error();
  EXPECT_EQ(completed.value().status, S::Completed);
  EXPECT_TRUE(repo_->complete(o.id).ok());
}

TEST_F(PurchaseOrderWorkflow, RefusedMovesNameBothStatusesAndWriteNothing) {
  PurchaseOrder o = order(supplier());
  // Taken before the refused calls, so that even a touched timestamp would be noticed.
  const std::string before = stored(o, "updated_at");
  EXPECT_EQ(refusal(repo_->hold(o.id)),
            "Validation error: Cannot transition purchase order from draft to on_hold");
  EXPECT_EQ(refusal(repo_->send(o.id)), "Validation error: Cannot transition purchase order from draft to sent");
  EXPECT_EQ(stored(o, "updated_at"), before);

  // Written directly, since only the moves out of this status matter here. A received order can no
  // longer be cancelled, while a partly received one can.
  set_status(o, "received");
  EXPECT_EQ(refusal(repo_->cancel(o.id)),
            "Validation error: Cannot transition purchase order from received to cancelled");
  set_status(o, "partially_received");
  EXPECT_EQ(refusal(repo_->hold(o.id)),
            "Validation error: Cannot transition purchase order from partially_received to on_hold");
  EXPECT_EQ(refusal(repo_->complete(o.id)),
            "Validation error: Cannot transition purchase order from partially_received to completed");
  EXPECT_EQ(repo_->cancel(o.id).value().status, S::Cancelled);
  // Cancelling twice is accepted, but no way leads from cancelled back to approval.
  EXPECT_TRUE(repo_->cancel(o.id).ok());
  EXPECT_EQ(refusal(repo_->submit(o.id)),
            "Validation error: Cannot transition purchase order from cancelled to pending_approval");

  // A status that cannot be read is a database error, not a validation error: the move is not
  // judged at all.
  set_status(o, "garbage");
  EXPECT_EQ(refusal(repo_->submit(o.id)),
            "Database error: Invalid purchase_order.status 'garbage': Unknown purchase order status: garbage");
}

// The status before the hold is not restored by itself. The call that ends the hold decides:
// approve leads to approved and submit to pending approval, although both holds began from
// approved.
TEST_F(PurchaseOrderWorkflow, AHeldOrderResumesWithTheStatusItIsToTake) {
  PurchaseOrder o = order(supplier());
  set_status(o, "approved");
  ASSERT_EQ(repo_->hold(o.id).value().status, S::OnHold);
  EXPECT_EQ(repo_->approve(o.id, "boss").value().status, S::Approved);
  ASSERT_EQ(repo_->hold(o.id).value().status, S::OnHold);
  EXPECT_EQ(repo_->submit(o.id).value().status, S::PendingApproval);
}

TEST_F(PurchaseOrderWorkflow, UnknownOrdersAreNotFoundEverywhere) {
  const Uuid ghost = Uuid::new_v4();
  EXPECT_EQ(refusal(repo_->submit(ghost)), "Record not found");
  EXPECT_EQ(refusal(repo_->cancel(ghost)), "Record not found");
  // The receipt is empty, so the error can only come from the order lookup and not from a line.
  EXPECT_EQ(refusal(repo_->receive(ghost, {})), "Record not found");
  EXPECT_EQ(repo_->delete_order(ghost).error().message(), "Record not found");
}

TEST_F(PurchaseOrderWorkflow, OnlyDraftsAreDeletedAndTheyGoWithTheirLines) {
  Supplier s = supplier();
  PurchaseOrder kept = order(s, {line("1", "1")});
  PurchaseOrder gone = order(s, {line("1", "1"), line("2", "2")});
  ASSERT_TRUE(repo_->submit(kept.id).ok());
  auto refused = repo_->delete_order(kept.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Can only delete draft purchase orders");
  ASSERT_TRUE(repo_->delete_order(gone.id).ok());
  // Of two orders with three lines, the submitted order and its one line remain. The deleted draft
  // took both of its lines along.
  EXPECT_EQ(orders(), 1);
  EXPECT_EQ(lines(), 1);
}

class PurchaseOrderReceiving : public testing::PurchaseOrderDatabase {
 protected:
  // A sent order of two lines, ordered 10 and 4.
  void SetUp() override {
    PurchaseOrderDatabase::SetUp();
    order_ = order(supplier(), {line("10", "1"), line("4", "2", nullptr, nullptr, "SKU-2")});
    // Only the stored row becomes sent; the object in the fixture still says draft and serves for
    // its ids.
    set_status(order_, "sent");
  }
  // Takes pairs of line index and quantity, so tests need not spell out ids. The same index may
  // appear more than once.
  Result<PurchaseOrder, CommerceError> receive(std::vector<std::pair<int, const char*>> items) {
    ReceivePurchaseOrder input;
    for (auto [line_index, quantity] : items) input.items.push_back({order_.items[line_index].id, dec(quantity)});
    return repo_->receive(order_.id, input);
  }
  // Reads the stored text, so the scale is visible and a rolled-back change would show as the old
  // value.
  std::string received(int line_index) { return stored_line(order_.items[line_index], "quantity_received"); }

  PurchaseOrder order_;
};

TEST_F(PurchaseOrderReceiving, PartOfOneLineGivesPartiallyReceivedAndTheRestReceived) {
  auto part = receive({{0, "8"}});
  ASSERT_TRUE(part.ok()) << part.error();
  // 8 of 10 on one line and nothing on the other: the order is open, and no delivery date is set
  // yet.
  EXPECT_EQ(part.value().status, S::PartiallyReceived);
  EXPECT_EQ(stored(order_, "delivered_date"), "<null>");
  EXPECT_EQ(received(0), "8");

  // The limit applies to the running sum, 8 + 3 = 11 against 10, not to the new quantity alone.
  auto over = receive({{0, "3"}});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "Validation error: Receiving 11 would exceed ordered quantity 10 for item " +
                                        order_.items[0].id.to_string());
  EXPECT_EQ(received(0), "8");

  // 8 + 2 = 10 and 0 + 4 = 4 fill both lines. Only now is the delivery date set, from the same
  // instant as the update times of the order and the line.
  auto rest = receive({{0, "2"}, {1, "4"}});
  ASSERT_TRUE(rest.ok()) << rest.error();
  EXPECT_EQ(rest.value().status, S::Received);
  EXPECT_EQ(stored(order_, "delivered_date"), stored(order_, "updated_at"));
  EXPECT_EQ(stored_line(order_.items[0], "updated_at"), stored(order_, "updated_at"));
  EXPECT_EQ(rest.value().items.size(), 2u);
}

TEST_F(PurchaseOrderReceiving, ElementsOfOneCallAddUpAndAFailureKeepsNone) {
  // Neither 6 nor 5 exceeds 10, but together they make 11, so elements for one line must be added
  // up within the call. The valid element for the other line comes first, which shows that a later
  // failure undoes it.
  auto twice = receive({{1, "1"}, {0, "6"}, {0, "5"}});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().message(), "Validation error: Receiving 11 would exceed ordered quantity 10 for item " +
                                         order_.items[0].id.to_string());
  EXPECT_EQ(received(0), "0");
  EXPECT_EQ(received(1), "0");

  // Zero is judged by value and not by text, so 0.000 is refused like 0.
  for (const char* quantity : {"0", "-2", "0.000"}) {
    auto refused = receive({{1, "1"}, {0, quantity}});
    ASSERT_FALSE(refused.ok()) << quantity;
    EXPECT_EQ(refused.error().message(), "Validation error: Received quantity must be greater than zero");
    EXPECT_EQ(received(1), "0") << quantity;
  }
  EXPECT_EQ(stored(order_, "status"), "sent");
}

TEST_F(PurchaseOrderReceiving, DecimalTextsKeepTheirScale) {
  ASSERT_EQ(raw_->exec("UPDATE purchase_order_items SET quantity_received = '2.50' WHERE id = '" +
                       order_.items[0].id.to_string() + "'"),
            SQLITE_OK);
  ASSERT_TRUE(receive({{0, "1"}}).ok());
  // 2.50 + 1 = 3.50; the sum keeps the larger scale of the two texts.
  EXPECT_EQ(received(0), "3.50");
}

TEST_F(PurchaseOrderReceiving, ALineOfAnotherOrderIsNotFound) {
  PurchaseOrder other = order(supplier("Other"), {line("5", "1")});
  ReceivePurchaseOrder input;
  // The line exists, but under another order, so a lookup by line id alone would wrongly find it.
  input.items = {{other.items[0].id, dec("1")}};
  auto refused = repo_->receive(order_.id, input);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Record not found");
}

TEST_F(PurchaseOrderReceiving, AnEmptyCallOnFullLinesStampsReceivedAgain) {
  // Both lines are made full without a receipt, so the empty call has nothing to add and only
  // works out the status.
  ASSERT_EQ(raw_->exec("UPDATE purchase_order_items SET quantity_received = quantity_ordered"), SQLITE_OK);
  set_status(order_, "received");
  ASSERT_EQ(raw_->exec("UPDATE purchase_orders SET delivered_date = '2000-01-01T00:00:00+00:00'"), SQLITE_OK);
  auto stamped = repo_->receive(order_.id, {});
  ASSERT_TRUE(stamped.ok()) << stamped.error();
  EXPECT_EQ(stamped.value().status, S::Received);
  // The old date set above is overwritten: an order whose lines are full is stamped on each
  // accepted receipt, even an empty one.
  EXPECT_EQ(stored(order_, "delivered_date"), stored(order_, "updated_at"));
}

TEST_F(PurchaseOrderReceiving, AnOrderWithoutLinesKeepsItsStatus) {
  // Having no lines must not count as having all lines full, or an empty receipt would mark this
  // order as received.
  PurchaseOrder bare = order(supplier("Bare"));
  set_status(bare, "acknowledged");
  auto kept = repo_->receive(bare.id, {});
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept.value().status, S::Acknowledged);
  EXPECT_EQ(stored(bare, "delivered_date"), "<null>");
}

// Goods are booked only against an order that went to the supplier and is
// not closed: a draft, held, cancelled or completed order keeps its status
// and its lines.
TEST_F(PurchaseOrderReceiving, OnlySentAcknowledgedAndReceivingOrdersTakeReceipts) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"draft", false},    {"pending_approval", false}, {"approved", false},
      {"on_hold", false},  {"cancelled", false},        {"completed", false},
      {"sent", true},      {"acknowledged", true},      {"partially_received", true},
      {"received", true},
  };
  for (const auto& [status, accepted] : cases) {
    // Each round starts from nothing received, so accepted receipts do not pile up and a refused
    // round can expect exactly 0.
    ASSERT_EQ(raw_->exec("UPDATE purchase_order_items SET quantity_received = '0'"), SQLITE_OK);
    set_status(order_, status);
    auto result = receive({{1, "1"}});
    if (accepted) {
      ASSERT_TRUE(result.ok()) << status << ": " << result.error();
      // One of 4 on the second line and none on the first gives partially received, even for an
      // order that was set to received before.
      EXPECT_EQ(result.value().status, S::PartiallyReceived) << status;
    } else {
      ASSERT_FALSE(result.ok()) << status;
      EXPECT_EQ(result.error().message(),
                std::string("Validation error: Cannot receive against purchase order in status ") + status);
      EXPECT_EQ(stored(order_, "status"), status);
      EXPECT_EQ(received(1), "0") << status;
    }
  }
  // The status is parsed before it is judged, so the message shows the standard spelling and not
  // the stored one.
  set_status(order_, "Canceled");
  EXPECT_EQ(receive({{1, "1"}}).error().message(),
            "Validation error: Cannot receive against purchase order in status cancelled");
}

// SQLite's busy wait holds the receipt until the other writer commits; it
// then goes through instead of failing with "database is locked".
TEST_F(PurchaseOrderReceiving, SucceedsWhileAnotherConnectionHoldsTheWriteLock) {
  storage::testing::RawDb other(path_);
  // The write lock is taken at once and before the thread starts, so the receipt is certain to
  // meet it.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  ASSERT_EQ(other.exec("UPDATE suppliers SET notes = 'busy'"), SQLITE_OK);
  // The commit has to come from another thread, because this one is blocked inside the receipt
  // meanwhile.
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  auto booked = receive({{0, "10"}, {1, "4"}});
  // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  holder.join();
  ASSERT_TRUE(booked.ok()) << booked.error();
  EXPECT_EQ(booked.value().status, S::Received);
  // The other writer's change is there as well, so the receipt waited for it and did not displace
  // it.
  EXPECT_EQ(value("SELECT COUNT(*) FROM suppliers WHERE notes = 'busy'"), 1);
}

}  // namespace
}  // namespace kestrune::procurement
