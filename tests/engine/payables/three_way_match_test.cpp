// The three-way match over real purchase orders and receipts, and the
// variance event it publishes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/domains/payables/service.hpp"
#include "engine/events/commerce_event.hpp"
#include "tests/engine/payables/payables_test_support.hpp"
#include "tests/engine/storage/row_growth.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::payables::testing {
namespace {

// Orders, receipts and bills share the pool of the base fixture, so a match reads what the real
// repositories stored in one database.
class Match : public PayablesDatabase {
 protected:
  void SetUp() override {
    PayablesDatabase::SetUp();
    orders_ = std::make_unique<procurement::SqlitePurchaseOrderRepository>(pool_);
    receiving_ = std::make_unique<procurement::SqliteReceivingRepository>(pool_);
    // receive() books its receipts into warehouse 1.
    raw_->exec("INSERT INTO warehouses (id, code, name) VALUES (1, 'MAIN', 'Main')");
    // Subscribed before the test body runs, so drain() can return the events its matches publish.
    subscription_ = bus_.subscribe();
  }
  void TearDown() override {
    // Both repositories were built on pool_, so they are released before the base fixture resets
    // it.
    orders_.reset();
    receiving_.reset();
    PayablesDatabase::TearDown();
  }

  // An order of `lines` (quantity, unit cost) from a new supplier.
  procurement::PurchaseOrder order(std::vector<std::pair<const char*, const char*>> lines) {
    // Each call creates another supplier, so two orders of one test belong to different suppliers.
    procurement::CreateSupplier s;
    s.name = "Hill Roasters";
    auto supplier = orders_->create_supplier(std::move(s)).value();
    procurement::CreatePurchaseOrder in;
    in.supplier_id = supplier.id;
    for (auto& [quantity, cost] : lines) {
      procurement::CreatePurchaseOrderItem item;
      item.sku = "BEANS";
      item.name = "Beans";
      item.quantity = dec(quantity);
      item.unit_cost = dec(cost);
      in.items.push_back(std::move(item));
    }
    auto made = orders_->create(std::move(in));
    EXPECT_TRUE(made.ok()) << made.error();
    return made.value();
  }

  // Receives `quantity` on every line of a receipt made from the order.
  void receive(const procurement::PurchaseOrder& po, const char* quantity) {
    // Each call makes a new receipt, so calling it twice models partial deliveries: 6 and then 4
    // add up to 10 received.
    auto receipt = receiving_->create_receipt_from_po(po.id, 1);
    ASSERT_TRUE(receipt.ok()) << receipt.error();
    procurement::ReceiveItemsInput in;
    in.receipt_id = receipt.value().id;
    const auto lines = receiving_->get_receipt_items(receipt.value().id).value();
    for (const auto& line : lines) {
      procurement::ReceiveItemInput item;
      item.receipt_item_id = line.id;
      // The quantity ignores what was ordered. For an order of 10 and 2, receiving "10" books 10
      // on both lines.
      item.received_quantity = dec(quantity);
      in.items.push_back(item);
    }
    auto received = receiving_->receive_items(std::move(in));
    ASSERT_TRUE(received.ok()) << received.error();
  }

  // A bill of the order billing each order line with `quantity` at `price`.
  Bill bill_for(const procurement::PurchaseOrder& po, const char* quantity, const char* price) {
    CreateBill in;
    // The supplier comes from the order, since order() does not use the fixture's supplier_.
    in.supplier_id = po.supplier_id;
    in.purchase_order_id = po.id;
    in.due_date = Instant::now();
    const auto items = orders_->get_items(po.id).value();
    for (const auto& item : items) {
      CreateBillItem l = line(quantity, price);
      // This link ties the bill line to its order line. Quantity and price come from the caller,
      // so they may differ from the order on purpose.
      l.po_line_id = item.id;
      in.items.push_back(std::move(l));
    }
    return ap_->create_bill(std::move(in)).value();
  }

  // The tolerance is a percentage; at the default of 0 the compared figures have to agree exactly.
  Result<ThreeWayMatchResult, CommerceError> match(const Bill& b, const char* tolerance = "0") {
    return three_way_match(*ap_, *orders_, *receiving_, bus_, b.id, dec(tolerance));
  }

  std::unique_ptr<procurement::SqlitePurchaseOrderRepository> orders_;
  std::unique_ptr<procurement::SqliteReceivingRepository> receiving_;
  events::EventBus bus_;
  std::shared_ptr<events::EventSubscription> subscription_;
};

TEST_F(Match, AnOrderReceivedThroughItsReceiptMatchesItsBill) {
  const auto po = order({{"10", "4.50"}, {"2", "30"}});
  receive(po, "10");
  // The second line was billed as ordered but received as 10: it varies.
  const Bill b = bill_for(po, "10", "4.50");
  auto result = match(b);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result.value().lines.size(), 2u);
  EXPECT_TRUE(result.value().lines[0].matched);
  EXPECT_EQ(result.value().lines[0].received_quantity.to_string(), "10");
  // This line was ordered as 2 at 30, but billed as 10 at 4.50.
  EXPECT_FALSE(result.value().lines[1].matched);
}

TEST_F(Match, OneEventPerVarianceNoneOtherwise) {
  const auto po = order({{"100", "2.00"}});
  receive(po, "100");
  const Bill exact = bill_for(po, "100", "2.00");
  // Billing 104 against 100 is 4 percent over: inside the tolerance of 5 used first, outside the
  // default of 0 used later.
  const Bill over = bill_for(po, "104", "2.00");
  EXPECT_EQ(match(exact).value().match_status, ThreeWayMatchStatus::Matched);
  EXPECT_EQ(match(over, "5").value().match_status, ThreeWayMatchStatus::Matched);
  // Neither matched run may publish. The queue is empty from here, so the next drain holds only
  // what the varied match sent.
  EXPECT_TRUE(subscription_->drain().empty());
  auto varied = match(over);
  ASSERT_EQ(varied.value().match_status, ThreeWayMatchStatus::Variance);
  auto published = subscription_->drain();
  ASSERT_EQ(published.size(), 1u);
  // get_if gives null when the payload is another event type, which the assertion catches before
  // the fields are read.
  const auto* event = std::get_if<events::ThreeWayMatchVarianceDetected>(&published[0].payload());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->bill_id, over.id);
  EXPECT_EQ(event->purchase_order_id, po.id);
  EXPECT_EQ(event->variance_line_count, 1u);
  EXPECT_TRUE(event->tolerance_percent.is_zero());
  // Pending is no variance, however the lines disagree.
  const auto waiting = order({{"5", "1"}});
  // Nothing was received for this order, so the result is Pending although 9 at 3 was billed
  // against 5 at 1.
  EXPECT_EQ(match(bill_for(waiting, "9", "3")).value().match_status, ThreeWayMatchStatus::Pending);
  EXPECT_TRUE(subscription_->drain().empty());
}

TEST_F(Match, ToleranceTestIsExactAndPercent) {
  // The percentage is taken of the first value: 5 percent of 100 allows a difference of 5, so 105
  // still passes on the edge and 105.01 fails.
  EXPECT_TRUE(within_tolerance(dec("100"), dec("105"), dec("5")).value());
  EXPECT_FALSE(within_tolerance(dec("100"), dec("105.01"), dec("5")).value());
  // Zero equals zero whatever the number of decimals.
  EXPECT_TRUE(within_tolerance(dec("0.00"), dec("0"), dec("50")).value());
  // Any percentage of zero is zero, so even 1000 percent does not let 1 pass.
  EXPECT_FALSE(within_tolerance(dec("0"), dec("1"), dec("1000")).value());
  // A negative tolerance is raised to 0 and reported that way.
  EXPECT_EQ(match_bill_lines({}, {}, {}, dec("-3")).value().tolerance_percent.to_string(), "0");
}

// The match reads the receipts of its own order, however many receipts of
// other orders the file holds (one supplier's orders, received for years).
// Counted in SQLite's steps per statement, not in time.
class MatchCost : public Match {
 protected:
  void SetUp() override {
    // The recorder exists before the base opens the database, and TearDown drops it only after the
    // handles are closed.
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    Match::SetUp();
  }
  void TearDown() override {
    Match::TearDown();
    recorder_.reset();
  }
  std::unique_ptr<storage::testing::StepRecorder> recorder_;
};

TEST_F(MatchCost, AMatchReadsOnlyTheReceiptsOfItsOrder) {
  const auto po = order({{"10", "4.50"}, {"2", "30"}});
  // Two receipts of one order, so the match has to add them up: 6 and 4 give 10 on each line.
  receive(po, "6");
  receive(po, "4");
  const Bill b = bill_for(po, "10", "4.50");
  const auto other = order({{"7", "1"}});
  receive(other, "7");
  // Flattens a match into strings, the status as its number followed by each line's received
  // quantity, so that runs can be compared.
  auto answer = [&] {
    auto result = match(b);
    EXPECT_TRUE(result.ok()) << result.error();
    storage::testing::Answer out;
    if (!result.ok()) return out;
    out.push_back(std::to_string(static_cast<int>(result.value().match_status)));
    for (const auto& l : result.value().lines) out.push_back(l.received_quantity.to_string());
    return out;
  };
  // A receipt refers to its order through reference_id; this finds the single receipt of the other
  // order.
  const std::string receipt = raw_->text("SELECT id FROM receipts WHERE reference_id = '" + other.id.to_string() + "'");
  auto grow = [&] {
    // Adds 600 receipts copied from the other order's, with earlier creation times. The matched
    // order gains none, so its answer must not change.
    storage::testing::clone_rows(raw_->get(), "receipts", "id = '" + receipt + "'", 600,
                                 {{"created_at", storage::testing::days_before("created_at")}});
  };
  // The last argument is the slack, in steps, that the match may gain after the growth.
  storage::testing::expect_flat(*recorder_, answer, grow, 20);
  // The second line was ordered as 2 but received and billed as 10, hence the variance.
  EXPECT_EQ(answer(), (storage::testing::Answer{std::to_string(static_cast<int>(ThreeWayMatchStatus::Variance)),
                                                "10", "10"}));
  // Runs last, on the grown file, so the answers with and without the indexes are compared over
  // many receipts.
  storage::testing::expect_same_without_growth_indexes(raw_->get(),
                                                       std::vector<std::function<storage::testing::Answer()>>{answer});
}

}  // namespace
}  // namespace kestrune::payables::testing
