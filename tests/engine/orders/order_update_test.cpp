// Order updates: the status machine as the update enforces it, the refund
// rule, the version, the outbox row, and what cancelling gives back.
#include "engine/core/json_write.hpp"
#include "tests/engine/orders/orders_test_support.hpp"

namespace kestrune::orders {
namespace {

// Runs order updates, line changes and deletion through the repository, then checks the returned
// order together with the outbox, reservation and backorder rows. to() builds an update that
// carries only a status; failure() applies an update and gives its message. A result of "<ok>"
// means the change was written, so the following steps start from the new state. The stored row
// decides what is allowed, and the local Order values serve mainly for their id.
class OrderUpdate : public testing::OrderStore {
 protected:
  std::string failure(const Order& o, UpdateOrder changes) {
    auto r = orders_->update(o.id, std::move(changes));
    return r.ok() ? "<ok>" : r.error().message();
  }
  static UpdateOrder to(OrderStatus s) {
    UpdateOrder u;
    u.status = s;
    return u;
  }
};

TEST_F(OrderUpdate, FollowsTheStatusMachine) {
  Order o = create({line("SKU-A", 1)});
  EXPECT_EQ(failure(o, to(OrderStatus::Shipped)), "Invalid order status transition from pending to shipped");
  // This order was never stored, yet the message is about the derived status: that target is
  // refused before the order is looked up. The next case has an acceptable target and gets as far
  // as the lookup.
  EXPECT_EQ(failure(Order{}, to(OrderStatus::PartiallyShipped)),
            "Validation error: order status partially_shipped is derived from shipped line quantities; use "
            "OrderRepository::ship with explicit lines");
  EXPECT_EQ(failure(Order{.id = Uuid::new_v4()}, to(OrderStatus::Confirmed)).rfind("Order not found: ", 0), 0u);
  Order shipped = processing(o);
  EXPECT_EQ(shipped.status, OrderStatus::Processing);
  shipped = update_status(o, OrderStatus::Shipped);
  // Cancelling and refunding are refused with wordings of their own, while the other forbidden
  // moves share the transition text.
  EXPECT_EQ(failure(o, to(OrderStatus::Cancelled)), "Order cannot be cancelled in status: shipped");
  update_status(o, OrderStatus::Delivered);
  EXPECT_EQ(failure(o, to(OrderStatus::Pending)), "Invalid order status transition from delivered to pending");
  // Delivered to refunded is a legal move, but a refund also looks at the payment status, which is
  // still pending and is what the message shows.
  EXPECT_EQ(failure(o, to(OrderStatus::Refunded)), "Order cannot be refunded: pending");
  UpdateOrder refund = to(OrderStatus::Refunded);
  // The payment status sent in the same update counts, so an unpaid delivered order can take both
  // changes at once.
  refund.payment_status = PaymentStatus::Refunded;
  EXPECT_EQ(failure(o, refund), "<ok>");
  // Payment status alone is written without any check.
  UpdateOrder payment;
  payment.payment_status = PaymentStatus::Failed;
  EXPECT_EQ(failure(o, payment), "<ok>");
}

TEST_F(OrderUpdate, AnEmptyUpdateStillRaisesTheVersionAndWritesItsRow) {
  Order o = create({line("SKU-A", 2, "12.50")});
  auto r = orders_->update(o.id, UpdateOrder{});
  ASSERT_TRUE(r.ok()) << r.error();
  // A new order has version 1, and an update without fields still makes it 2. A higher version
  // therefore does not prove that a field changed.
  EXPECT_EQ(r->version, 2);
  ASSERT_EQ(outbox("orders.updated.v1"), 1);
  auto payload = json::parse(text("SELECT payload FROM kernel_outbox WHERE event_type = 'orders.updated.v1'"));
  ASSERT_TRUE(payload.ok());
  // Nothing was changed, so before and after agree except for the version. The total is text, 2 x
  // 12.50 = "25.00", while the versions are numbers.
  json::Value expected = json::Value::object();
  expected.add("order_id", o.id.to_string());
  expected.add("status_before", "pending");
  expected.add("status_after", "pending");
  expected.add("payment_status_before", "pending");
  expected.add("payment_status_after", "pending");
  expected.add("fulfillment_status_after", "unfulfilled");
  expected.add("version_before", json::Value::from_i64(1));
  expected.add("version_after", json::Value::from_i64(2));
  expected.add("total_amount", "25.00");
  // Sorting the keys on both sides takes their order out of the comparison; an additional or
  // missing key still fails.
  EXPECT_EQ(json::to_compact_sorted(payload.value()), json::to_compact_sorted(expected));
  EXPECT_EQ(text("SELECT aggregate_type || ':' || aggregate_id FROM kernel_outbox WHERE event_type = "
                 "'orders.updated.v1'"),
            "order:" + o.id.to_string());
}

TEST_F(OrderUpdate, CancellingReleasesReservationsAndCancelsBackorders) {
  stock("SKU-A", "3");
  // With 3 on hand and 5 ordered, the 3 are reserved, which leaves 0 available, and the shortfall
  // is recorded as a backorder.
  Order o = create({line("SKU-A", 5)});
  ASSERT_EQ(available("SKU-A"), "0");
  Order cancelled = update_status(o, OrderStatus::Cancelled);
  EXPECT_EQ(cancelled.status, OrderStatus::Cancelled);
  // Available and allocated are both read, to show that the stock really moved back and not just
  // that the reservation row was marked.
  EXPECT_EQ(available("SKU-A"), "3");
  EXPECT_EQ(allocated("SKU-A"), "0");
  EXPECT_EQ(count("inventory_reservations", "status = 'released'"), 1);
  EXPECT_EQ(count("backorders", "status = 'cancelled'"), 1);
  EXPECT_EQ(outbox("inventory.reservation_released.v1"), 1);
  // Cancelled again: accepted, nothing released twice.
  Order again = update_status(o, OrderStatus::Cancelled);
  EXPECT_EQ(again.version, cancelled.version + 1);
  EXPECT_EQ(available("SKU-A"), "3");
  EXPECT_EQ(outbox("inventory.reservation_released.v1"), 1);
}

TEST_F(OrderUpdate, AddressesAreCheckedBeforeAnythingIsWritten) {
  Order o = create({line("SKU-A", 1)});
  UpdateOrder u;
  u.billing_address = Address{"1 Main St", std::nullopt, "", std::nullopt, "12345", "US"};
  EXPECT_EQ(failure(o, u), "Invalid input: order.billing_address.city - cannot be empty");
  // Even an empty update writes an outbox row, so a count of 0 shows that the refused one stopped
  // before any write.
  EXPECT_EQ(outbox("orders.updated.v1"), 0);
  u.billing_address->city = "Springfield";
  ASSERT_EQ(failure(o, u), "<ok>");
  EXPECT_EQ(orders_->get(o.id).value()->billing_address, u.billing_address);
}

TEST_F(OrderUpdate, LinesAddedAndRemovedKeepTheTotal) {
  Order o = create({line("SKU-A", 1, "5.00")});
  // 1 x 5.00 plus 2 x 10.00 makes the 25.00 read below; the order was created before this call, so
  // it has to be read again.
  auto added = orders_->add_item(o.id, line("SKU-B", 2, "10.00"));
  ASSERT_TRUE(added.ok()) << added.error();
  Order read = *orders_->get(o.id).value();
  EXPECT_EQ(read.total_amount.to_string(), "25.00");
  EXPECT_EQ(read.version, 2);
  // Removing a line that does not exist succeeds and still raises the version, from 2 to 3.
  ASSERT_TRUE(orders_->remove_item(o.id, Uuid::new_v4()).ok());
  EXPECT_EQ(orders_->get(o.id).value()->version, 3);
  ASSERT_TRUE(orders_->remove_item(o.id, added->id).ok());
  EXPECT_EQ(orders_->get(o.id).value()->total_amount.to_string(), "5.00");
  // A nil id is refused as bad input and a random one as not found. The final count of 1 shows
  // that neither call left a line behind.
  EXPECT_EQ(orders_->add_item(Uuid(), line("SKU-B", 1)).error().message(), "Invalid input: order.id - cannot be nil");
  EXPECT_EQ(orders_->add_item(Uuid::new_v4(), line("SKU-B", 1)).error().message().rfind("Order not found: ", 0), 0u);
  EXPECT_EQ(count("order_items"), 1);
}

TEST_F(OrderUpdate, DeletingAnOrderGivesItsStockBack) {
  stock("SKU-A", "3");
  Order o = create({line("SKU-A", 5)});
  // Deletion treats inventory as cancelling does: the 3 reserved units return, and the backorder
  // row stays, marked cancelled, although the order is gone.
  ASSERT_TRUE(orders_->delete_order(o.id).ok());
  EXPECT_EQ(count("orders"), 0);
  EXPECT_EQ(count("order_items"), 0);
  EXPECT_EQ(available("SKU-A"), "3");
  EXPECT_EQ(count("backorders", "status = 'cancelled'"), 1);
  // Deleting an unknown order is a success, so the call can be repeated.
  EXPECT_TRUE(orders_->delete_order(Uuid::new_v4()).ok());
}

}  // namespace
}  // namespace kestrune::orders
