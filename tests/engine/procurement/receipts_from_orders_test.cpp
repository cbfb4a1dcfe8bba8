// Receipts made from purchase orders, and the receipt batches.
#include <gtest/gtest.h>

#include "tests/engine/procurement/receiving_test_support.hpp"

namespace kestrune::procurement::testing {
namespace {

// Checks that a stored purchase order can be turned into an expected receipt, and that batches of
// receipts report each item's outcome. order() and order_line() write the order tables directly
// with SQL, so that a test can choose statuses and unreadable values freely;
// create_receipt_from_po() then reads those rows and stores the receipt, which lines() reads back.
// An order has to exist before its lines are added. The last test leaves orders aside and covers
// creating and reading receipts in batches.
class ReceiptsFromOrders : public ReceivingDatabase {
 protected:
  // A supplier and a purchase order in `status`, written the way the order
  // tables hold them; gives the order id.
  Uuid order(const std::string& status = "sent", const std::string& supplier_id = "") {
    const std::string supplier = supplier_id.empty() ? supplier_.to_string() : supplier_id;
    const Uuid id = Uuid::new_v4();
    const std::string now = Instant::now().to_rfc3339();
    // Several orders in a test may share supplier_, so a supplier that is already there is left
    // alone.
    EXPECT_EQ(raw_->exec("INSERT OR IGNORE INTO suppliers (id, supplier_code, name, created_at, updated_at) "
                         "VALUES ('" + supplier + "', 'SUP-" + supplier + "', 'Acme', '" + now + "', '" + now +
                         "')"),
              SQLITE_OK);
    // The order number is built from the fresh id, which keeps it distinct however many orders a
    // test makes.
    EXPECT_EQ(raw_->exec("INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, created_at, "
                         "updated_at) VALUES ('" + id.to_string() + "', 'PO-" + id.to_string() + "', '" + supplier +
                         "', '" + status + "', '" + now + "', '" + now + "', '" + now + "')"),
              SQLITE_OK);
    return id;
  }
  // unit_cost_sql is an SQL expression and brings its own quotes, as in "'2.50'"; the quantities
  // are plain text and are quoted here.
  Uuid order_line(const Uuid& order_id, const std::string& sku, const std::string& ordered,
                  const std::string& unit_cost_sql, const std::string& received = "0") {
    const Uuid id = Uuid::new_v4();
    const std::string now = Instant::now().to_rfc3339();
    EXPECT_EQ(raw_->exec("INSERT INTO purchase_order_items (id, purchase_order_id, sku, name, quantity_ordered, "
                         "quantity_received, unit_cost, line_total, created_at, updated_at) VALUES ('" +
                         id.to_string() + "', '" + order_id.to_string() + "', '" + sku + "', 'Item " + sku +
                         "', '" + ordered + "', '" + received + "', " + unit_cost_sql + ", '0', '" + now + "', '" +
                         now + "')"),
              SQLITE_OK);
    return id;
  }

  Uuid supplier_ = Uuid::new_v4();
};

TEST_F(ReceiptsFromOrders, EveryOrderLineIsAnnouncedInFullAndPointsAtItsLine) {
  const Uuid po = order();
  // 4 of the 10 are already received; the receipt must still announce 10.
  const Uuid a = order_line(po, "A", "10", "'2.50'", "4");
  const Uuid b = order_line(po, "B", "3", "''");
  auto made = repo_->create_receipt_from_po(po, 1);
  ASSERT_TRUE(made.ok()) << made.error();
  const Receipt& r = made.value();
  EXPECT_EQ(r.receipt_type, ReceiptType::PurchaseOrder);
  EXPECT_EQ(r.status, ReceiptStatus::Expected);
  EXPECT_EQ(r.reference_type, "purchase_order");
  EXPECT_EQ(r.reference_id, po);
  EXPECT_EQ(r.supplier_id, supplier_);
  EXPECT_EQ(r.warehouse_id, 1);
  EXPECT_EQ(r.notes, "Created from PO " + po.to_string());
  // The sum uses the ordered quantities, 10 + 3 = 13; what is outstanding would be 6 + 3 = 9.
  EXPECT_EQ(r.expected_quantity.to_string(), "13");
  const auto l = lines(r);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].sku, "A");
  EXPECT_EQ(l[0].description, "Item A");
  EXPECT_EQ(l[0].expected_quantity.to_string(), "10");
  EXPECT_EQ(l[0].unit_cost->to_string(), "2.50");
  // po_line_id is what ties a receipt line to its order line, so it is compared with the ids
  // written above.
  EXPECT_EQ(l[0].po_line_id, a);
  EXPECT_EQ(l[1].po_line_id, b);
  EXPECT_FALSE(l[1].unit_cost);
  // The order is not touched.
  EXPECT_EQ(text("SELECT status FROM purchase_orders"), "sent");
  EXPECT_EQ(text("SELECT quantity_received FROM purchase_order_items WHERE sku = 'A'"), "4");

  // The payables match finds the order's receipts by reference.
  auto found = repo_->list_receipts({.reference_id = po});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.value().size(), 1u);
  // Nothing looks for an earlier receipt of the order.
  auto second = repo_->create_receipt_from_po(po, 1);
  ASSERT_TRUE(second.ok());
  // The second receipt for the same order gets a number of its own.
  EXPECT_NE(second.value().receipt_number, r.receipt_number);
}

TEST_F(ReceiptsFromOrders, AnUnknownOrderIsNotFoundAndStoresNothing) {
  auto r = repo_->create_receipt_from_po(Uuid::new_v4(), 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Record not found");
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 0);
}

TEST_F(ReceiptsFromOrders, OrdersInAnyStatusAndWithoutLinesGiveReceipts) {
  // None of these statuses blocks the receipt, and an order without lines gives an empty one with
  // an expected quantity of 0.
  for (const char* status : {"cancelled", "completed", "draft"}) {
    auto r = repo_->create_receipt_from_po(order(status), 1);
    ASSERT_TRUE(r.ok()) << status << ": " << r.error();
    EXPECT_EQ(r.value().expected_quantity.to_string(), "0");
    EXPECT_TRUE(lines(r.value()).empty());
  }
}

TEST_F(ReceiptsFromOrders, UnreadableOrderValuesStoreNothing) {
  struct Case {
    std::string supplier;
    const char* ordered;
    const char* cost;
    const char* message;
  };
  // Each case spoils one value, and the message names the field and quotes the stored text.
  const Case cases[] = {
      {"", "ten", "'1'", "Database error: Invalid decimal for purchase_order_item.quantity: 'ten' - "},
      {"", "1", "'x'", "Database error: Invalid decimal for purchase_order_item.unit_cost: 'x' - "},
      {"not-a-uuid", "1", "'1'", "Database error: Invalid UUID for purchase_order.supplier_id: 'not-a-uuid' - "},
  };
  for (const Case& c : cases) {
    // Orders from earlier cases stay in the tables; that does no harm, as only the order named by
    // `po` is converted.
    const Uuid po = order("sent", c.supplier);
    order_line(po, "A", c.ordered, c.cost);
    auto r = repo_->create_receipt_from_po(po, 1);
    ASSERT_FALSE(r.ok()) << c.message;
    // Tests for a prefix, so the parser's own wording after the dash is left open.
    EXPECT_EQ(r.error().message().rfind(c.message, 0), 0u) << r.error().message();
  }
  // The order is fine this time; warehouse 42 does not exist.
  auto bad_warehouse = repo_->create_receipt_from_po(order(), 42);
  ASSERT_FALSE(bad_warehouse.ok());
  EXPECT_EQ(bad_warehouse.error().message(), "Validation error: FOREIGN KEY constraint failed");
  // Covers all four refusals at once, since nothing is deleted in between.
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 0);
}

TEST_F(ReceiptsFromOrders, BatchesCreateItemByItemAndReadInOrder) {
  std::vector<CreateReceipt> inputs(3);
  inputs[0].warehouse_id = 1;
  // The middle input names an unknown warehouse, so a failure has a success on either side.
  inputs[1].warehouse_id = 77;
  inputs[2].warehouse_id = 1;
  inputs[2].items = {line("C", "2")};
  auto batch = repo_->create_receipts_batch(std::move(inputs));
  // The batch itself succeeds although one item failed; failures are found in its result.
  ASSERT_TRUE(batch.ok());
  const BatchResult<Receipt>& b = batch.value();
  EXPECT_EQ(b.total, 3u);
  EXPECT_EQ(b.succeeded_count, 2u);
  EXPECT_EQ(b.failed_count, 1u);
  ASSERT_EQ(b.failed.size(), 1u);
  // The index is the place in the input, not in the list of failures.
  EXPECT_EQ(b.failed[0].index, 1u);
  EXPECT_FALSE(b.failed[0].key);
  EXPECT_EQ(b.failed[0].message, "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(b.failed[0].category, 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 2);

  // `succeeded` has no gap for the failed item, so entry 1 is the receipt from input 2.
  const Uuid r1 = b.succeeded[0].id, r2 = b.succeeded[1].id;
  auto read = repo_->get_receipts_batch({r1, Uuid::new_v4(), r2, r1});
  ASSERT_TRUE(read.ok());
  // Four ids give three receipts: the unknown one is left out, the repeated r1 is returned twice,
  // and the order asked for is kept.
  ASSERT_EQ(read.value().size(), 3u);
  EXPECT_EQ(read.value()[0].id, r1);
  EXPECT_EQ(read.value()[1].id, r2);
  EXPECT_EQ(read.value()[2].id, r1);

  // A batch of 1001 is accepted whole.
  std::vector<CreateReceipt> many(1001, CreateReceipt{.warehouse_id = 1});
  auto large = repo_->create_receipts_batch(std::move(many));
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large.value().succeeded_count, 1001u);
  // An empty batch is a success with a total of 0, not an error.
  auto empty = repo_->create_receipts_batch({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value().total, 0u);
}

}  // namespace
}  // namespace kestrune::procurement::testing
