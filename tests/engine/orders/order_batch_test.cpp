// Order batches in both forms, their failure categories and the 1000 limit;
// listing with keyset paging past one page.
#include <set>

#include "tests/engine/orders/orders_test_support.hpp"

namespace kestrune::orders {
namespace {

// Tests order batches item by item and all or nothing, then listing and counting over more than
// one page. Requests come from the requests helper or the inherited fixture, go through orders_,
// and are checked by the returned results and by row counts in the tables. Stock is planted before
// the orders that draw on it, since creating an order singly reserves it at once. The atomic tests
// put a valid item before a failing one, so that a rollback has something to undo.
class OrderBatch : public testing::OrderStore {
 protected:
  std::vector<CreateOrder> requests(std::size_t n) {
    std::vector<CreateOrder> out;
    // Each order has a single line of 1 at 2.50, so its total is 2.50. The SKUs cycle from SKU-0
    // to SKU-6.
    for (std::size_t i = 0; i < n; ++i) out.push_back(request({line("SKU-" + std::to_string(i % 7), 1, "2.50")}));
    return out;
  }
};

TEST_F(OrderBatch, EveryFormRefusesMoreThanAThousandBeforeAnyWork) {
  const std::string message = "Validation error: Batch size 1001 exceeds maximum of 1000";
  std::vector<Uuid> ids(1001, Uuid::new_v4());
  std::vector<std::pair<Uuid, UpdateOrder>> updates(1001, {Uuid::new_v4(), UpdateOrder{}});
  EXPECT_EQ(orders_->create_batch(requests(1001)).error().message(), message);
  EXPECT_EQ(orders_->create_batch_atomic(requests(1001)).error().message(), message);
  EXPECT_EQ(orders_->update_batch(updates).error().message(), message);
  EXPECT_EQ(orders_->update_batch_atomic(updates).error().message(), message);
  EXPECT_EQ(orders_->delete_batch(ids).error().message(), message);
  EXPECT_EQ(orders_->delete_batch_atomic(ids).error().message(), message);
  EXPECT_EQ(orders_->get_batch(ids).error().message(), message);
  // Counted before the valid batch, so rows left by a refused create would show.
  EXPECT_EQ(count("orders"), 0);
  auto thousand = orders_->create_batch_atomic(requests(1000));
  ASSERT_TRUE(thousand.ok()) << thousand.error();
  EXPECT_EQ(count("orders"), 1000);
}

TEST_F(OrderBatch, ItemByItemCreateRecordsEveryFailureAndGoesOn) {
  stock("SKU-S", "0");
  std::vector<CreateOrder> in = requests(5);
  in[2].items.clear();  // invalid: no items
  in[3] = request({line("SKU-S", 1)});
  // Without this flag a shortage becomes a backorder, not an error; with it, stock 0 against a
  // request of 1 fails the order.
  in[3].require_full_stock = true;  // fails inside its transaction
  auto r = orders_->create_batch(in);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->succeeded_count, 3u);
  EXPECT_EQ(r->failed_count, 2u);
  EXPECT_EQ(r->total, 5u);
  ASSERT_EQ(r->failed.size(), 2u);
  EXPECT_EQ(r->failed[0].index, 2u);
  EXPECT_EQ(r->failed[0].message, "Validation error: Order must have at least one item");
  // The expected category is taken from an error of the same kind made on the spot, so the test
  // does not depend on its number.
  EXPECT_EQ(r->failed[0].category, CommerceError::validation("x").batch_category());
  EXPECT_EQ(r->failed[1].index, 3u);
  EXPECT_FALSE(r->failed[1].key);
  EXPECT_EQ(r->failed[1].message, "Insufficient stock for SKU SKU-S: requested 1, available 0");
  EXPECT_EQ(r->failed[1].category, CommerceError::insufficient_stock("", "", "").batch_category());
  EXPECT_EQ(count("orders"), 3);
  // Every order reported as created exists, and the input after the failures too.
  for (const Order& o : r->succeeded) EXPECT_TRUE(orders_->get(o.id).value());
}

TEST_F(OrderBatch, AtomicCreateWritesAllOrNothingAndNoStock) {
  // The first request orders SKU-0. With 10 in stock a reservation would be possible, so finding
  // none below shows that the atomic form leaves stock alone.
  stock("SKU-0", "10");
  std::vector<CreateOrder> in = requests(3);
  // The two requests before it are valid and must vanish with it.
  in[2].customer_id = Uuid::new_v4();  // foreign key fails at its own insert
  auto refused = orders_->create_batch_atomic(in);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("orders"), 0);
  auto made = orders_->create_batch_atomic(requests(3));
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(count("orders", "currency = 'USD' AND total_amount = '2.50'"), 3);
  // Counts cannot be negative, so a sum of 0 means that all three tables are empty.
  EXPECT_EQ(count("inventory_reservations") + count("backorders") + count("kernel_outbox"), 0);
}

TEST_F(OrderBatch, ItemByItemUpdateAndDeleteKeyTheirFailures) {
  Order a = create({line("SKU-A", 1)});
  const Uuid missing = Uuid::new_v4();
  UpdateOrder confirm;
  confirm.status = OrderStatus::Confirmed;
  auto r = orders_->update_batch({{a.id, confirm}, {missing, confirm}});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->failed.size(), 1u);
  EXPECT_EQ(r->failed[0].index, 1u);
  // An update knows its id and reports it as the key, while a failed create has none.
  EXPECT_EQ(r->failed[0].key, missing.to_string());
  EXPECT_EQ(r->failed[0].message, "Order not found: " + missing.to_string());
  EXPECT_EQ(r->failed[0].category, CommerceError::not_found().batch_category());
  auto d = orders_->delete_batch({missing, a.id});
  ASSERT_TRUE(d.ok());
  // The unknown id counts as deleted too, which makes 2 successes for one existing order.
  EXPECT_EQ(d->succeeded_count, 2u);
  EXPECT_EQ(count("orders"), 0);
}

TEST_F(OrderBatch, AtomicUpdateUndoesEarlierPairsOnAFailure) {
  Order a = create({line("SKU-A", 1)});
  Order b = processing(create({line("SKU-B", 1)}));
  // A shipped order can no longer be cancelled, which makes the second pair of the batch fail.
  update_status(b, OrderStatus::Shipped);
  UpdateOrder cancel;
  cancel.status = OrderStatus::Cancelled;
  auto refused = orders_->update_batch_atomic({{a.id, cancel}, {b.id, cancel}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Order cannot be cancelled in status: shipped");
  // The first cancellation was valid and has been rolled back.
  EXPECT_EQ(orders_->get(a.id).value()->status, OrderStatus::Pending);
  // Partially shipped is written as a bare status here, without touching lines.
  Order c = processing(create({line("SKU-C", 2)}));
  UpdateOrder partial;
  partial.status = OrderStatus::PartiallyShipped;
  auto ok = orders_->update_batch_atomic({{c.id, partial}, {c.id, UpdateOrder{}}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[1].status, OrderStatus::PartiallyShipped);
  // Each pair raises the version by one, even the second, which changes no field.
  EXPECT_EQ((*ok)[1].version, c.version + 2);
  EXPECT_EQ((*ok)[1].items.size(), 1u);
  EXPECT_EQ((*ok)[1].items[0].shipped_quantity, 0);
}

TEST_F(OrderBatch, AtomicCancelAndDeleteGiveStockBack) {
  stock("SKU-A", "4");
  Order a = create({line("SKU-A", 2)});
  // Of 4 in stock the first order holds 2, so this one gets the other 2 and waits for 1.
  Order b = create({line("SKU-A", 3)});  // 2 reserved, 1 backordered
  ASSERT_EQ(available("SKU-A"), "0");
  UpdateOrder cancel;
  cancel.status = OrderStatus::Cancelled;
  ASSERT_TRUE(orders_->update_batch_atomic({{a.id, cancel}}).ok());
  // The 2 units freed by the cancelled order stay available; they are not passed on to the waiting
  // backorder.
  EXPECT_EQ(available("SKU-A"), "2");
  ASSERT_TRUE(orders_->delete_batch_atomic({b.id, Uuid::new_v4()}).ok());
  // Deleting the second order frees its 2 reserved units: 2 + 2 = 4. The unknown id beside it does
  // no harm.
  EXPECT_EQ(available("SKU-A"), "4");
  EXPECT_EQ(allocated("SKU-A"), "0");
  EXPECT_EQ(count("backorders", "status != 'cancelled'"), 0);
  // The cancelled order keeps its row, the deleted one does not.
  EXPECT_EQ(count("orders"), 1);
}

TEST_F(OrderBatch, GetBatchReturnsEachFoundOrderOnceWithItsLines) {
  Order a = create({line("SKU-A", 1), line("SKU-B", 1)});
  Order b = create({line("SKU-C", 1)});
  auto got = orders_->get_batch({a.id, b.id, Uuid::new_v4(), a.id});
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), 2u);
  // The check goes by id because the order of the results is not assumed.
  for (const Order& o : *got) EXPECT_EQ(o.items.size(), o.id == a.id ? 2u : 1u);
}

TEST_F(OrderBatch, ListPagesPastFiveHundredByKeyset) {
  // 520 orders exceed the default page of 500 and leave 20 for the second.
  ASSERT_TRUE(orders_->create_batch_atomic(requests(520)).ok());
  auto first = orders_->list({});
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first->size(), 500u);
  EXPECT_EQ(orders_->count({}).value(), 520);
  for (std::size_t i = 1; i < first->size(); ++i) {
    const Order &p = (*first)[i - 1], &q = (*first)[i];
    // Newest first, with equal dates decided by the larger id. The order has to be strict, or a
    // cursor could repeat or skip orders that share a date.
    EXPECT_TRUE(p.order_date > q.order_date || (p.order_date == q.order_date && p.id > q.id));
    EXPECT_EQ(q.items.size(), 1u);
  }
  const Order& last = first->back();
  OrderFilter next;
  // The date is read as stored text, so the cursor holds exactly the value in the column and not a
  // reformatted one.
  next.cursor = OrderCursor{text("SELECT order_date FROM orders WHERE id = '" + last.id.to_string() + "'"),
                            last.id.to_string()};
  // Applied after the cursor, this offset would skip all 20 remaining orders.
  next.offset = 400;  // ignored beside a cursor
  auto second = orders_->list(next);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->size(), 20u);
  std::set<Uuid> seen;
  for (const Order& o : *first) seen.insert(o.id);
  // insert reports false for an id already seen, so no order may appear on both pages.
  for (const Order& o : *second) EXPECT_TRUE(seen.insert(o.id).second);
  OrderFilter big;
  big.limit = 5000;
  // 500 is a default, not a ceiling: a larger limit returns all 520.
  EXPECT_EQ(orders_->list(big)->size(), 520u);
  OrderFilter none;
  // Zero is a real limit that gives an empty page; it does not mean the default.
  none.limit = 0;
  EXPECT_EQ(orders_->list(none)->size(), 0u);
  OrderFilter pending;
  pending.status = OrderStatus::Pending;
  pending.customer_id = customer_;
  pending.limit = 3;
  // The count applies the status and customer filters but ignores the limit of 3.
  EXPECT_EQ(orders_->count(pending).value(), 520);
}

}  // namespace
}  // namespace kestrune::orders
