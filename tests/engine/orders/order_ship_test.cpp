// Shipping: planning by lines, the derived status, splitting and confirming
// the order's reservations, and a reservation that lapses on the way.
#include <algorithm>

#include "tests/engine/orders/orders_test_support.hpp"

namespace kestrune::orders {
namespace {

// Ships orders through the repository on a SQLite file, then looks at the returned order and at
// the reservation and outbox rows. A test creates an order, moves it to processing and ships some
// or all of it; an empty line list ships whatever is still open. Stock has to exist before the
// order is created, because reservations are taken at creation. Lapses are brought about by
// writing an old expiry straight into the table.
class OrderShip : public testing::OrderStore {
 protected:
  // Only the id of `o` is used, so a copy read before an earlier shipment can be passed again.
  Result<Order, CommerceError> ship(const Order& o, std::vector<ShipmentLineInput> lines = {},
                                    std::optional<std::string> tracking = std::nullopt) {
    ShipOrder request;
    request.tracking_number = std::move(tracking);
    request.lines = std::move(lines);
    return orders_->ship(o.id, std::move(request));
  }
  std::string failure(const Order& o, std::vector<ShipmentLineInput> lines) {
    auto r = ship(o, std::move(lines));
    return r.ok() ? "<ok>" : r.error().message();
  }
};

TEST_F(OrderShip, PartialThenCompleteShipment) {
  // Neither SKU has been given stock, so shipping must work without tracked inventory.
  Order o = processing(create({line("SKU-A", 2), line("SKU-B", 2)}));
  auto partial = ship(o, {{o.items[0].id, 2}});
  ASSERT_TRUE(partial.ok()) << partial.error();
  EXPECT_EQ(partial->status, OrderStatus::PartiallyShipped);
  EXPECT_EQ(partial->items[0].shipped_quantity, 2);
  // No lines are named, so what is left goes out: the 2 of SKU-B, as SKU-A is already complete.
  // With both lines full the derived status becomes shipped.
  auto rest = ship(o, {}, "TRACK-1");
  ASSERT_TRUE(rest.ok()) << rest.error();
  EXPECT_EQ(rest->status, OrderStatus::Shipped);
  EXPECT_EQ(rest->items[1].shipped_quantity, 2);
  EXPECT_EQ(rest->tracking_number, "TRACK-1");
  // A shipped order may be shipped again: nothing changes but the version.
  auto again = ship(o, {}, "TRACK-2");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->tracking_number, "TRACK-2");
  EXPECT_EQ(again->version, rest->version + 1);
  EXPECT_EQ(outbox("orders.updated.v1"), 5);  // confirm, process, three shipments
}

TEST_F(OrderShip, RefusesBadLinesInTheirOrder) {
  Order o = processing(create({line("SKU-A", 4), line("SKU-B", 1)}));
  const Uuid a = o.items[0].id;
  // Lines for the same item are added up before the comparison. Either 2 or 3 would fit into the 4
  // ordered, but together they ask for 5.
  EXPECT_EQ(failure(o, {{a, 2}, {a, 3}}),
            "Shipment exceeds ordered quantity for order item " + a.to_string() + ": requested 5, remaining 4");
  EXPECT_EQ(failure(o, {{a, 1}, {o.items[1].id, 0}}),
            "Validation error: shipment line quantity must be positive for order item " + o.items[1].id.to_string());
  // The larger id is sent first, yet the message names the smaller one, so which bad line is
  // reported does not depend on the order of the request.
  Uuid stranger1 = Uuid::new_v4(), stranger2 = Uuid::new_v4();
  const Uuid first = std::min(stranger1, stranger2);
  EXPECT_EQ(failure(o, {{std::max(stranger1, stranger2), 1}, {first, 1}}),
            "Validation error: Order item " + first.to_string() + " does not belong to order " + o.id.to_string());
  Order confirmed = create({line("SKU-C", 2)});
  update_status(confirmed, OrderStatus::Confirmed);
  // The status the shipment would lead to is the one checked against the machine. Without lines
  // everything would ship, so the refused target is shipped; 1 of 2 units would leave the order
  // partial, so it is partially_shipped.
  EXPECT_EQ(failure(confirmed, {}), "Invalid order status transition from confirmed to shipped");
  EXPECT_EQ(failure(confirmed, {{confirmed.items[0].id, 1}}),
            "Invalid order status transition from confirmed to partially_shipped");
  // Covers both orders: a line that was fine by itself is not counted when another line refuses
  // the request.
  EXPECT_EQ(count("order_items", "shipped_quantity > 0"), 0);
}

TEST_F(OrderShip, SplitsAReservationForAPartialLine) {
  stock("SKU-A", "5");
  Order o = processing(create({line("SKU-A", 5)}));
  // Shipping 2 of the 5 reserved splits the reservation: 3 stay pending for a later shipment and 2
  // become a confirmed row, whose expiry is cleared so that it can no longer lapse.
  auto shipped = ship(o, {{o.items[0].id, 2}});
  ASSERT_TRUE(shipped.ok()) << shipped.error();
  EXPECT_EQ(count("inventory_reservations", "quantity = '3' AND status = 'pending'"), 1);
  EXPECT_EQ(count("inventory_reservations", "quantity = '2' AND status = 'confirmed' AND expires_at IS NULL"), 1);
  // Shipping does not consume stock: the quantity stays allocated.
  EXPECT_EQ(allocated("SKU-A"), "5");
  auto rest = ship(o);
  ASSERT_TRUE(rest.ok()) << rest.error();
  // The remaining 3 are confirmed as a row of their own and not merged into the first 2.
  EXPECT_EQ(count("inventory_reservations", "status = 'confirmed'"), 2);
}

TEST_F(OrderShip, ALineBeyondItsReservationsShipsTheRestWithoutOne) {
  stock("SKU-A", "3");
  Order first = create({line("SKU-A", 3)});
  // The cancelled order leaves its own reservation row behind, which is why the counts below
  // filter by the order's id.
  update_status(first, OrderStatus::Cancelled);  // 3 available again
  // The first line takes all 3 available, so nothing can be reserved for the 7 and the order has
  // one reservation.
  Order o = create({line("SKU-A", 3), line("SKU-A", 7)});
  ASSERT_EQ(count("inventory_reservations", "reference_id = '" + o.id.to_string() + "'"), 1);
  processing(o);
  // 7 units ship against 3 reserved, so the other 4 leave without a reservation.
  auto shipped = ship(o, {{o.items[1].id, 7}});
  ASSERT_TRUE(shipped.ok()) << shipped.error();
  // Found by SKU: the 3 reserved for the first line are confirmed for the second.
  EXPECT_EQ(count("inventory_reservations", "reference_id = '" + o.id.to_string() + "' AND status = 'confirmed'"), 1);
  // The first line has not shipped, so the order stays partial even though its SKU's reservation
  // is used up.
  EXPECT_EQ(shipped->status, OrderStatus::PartiallyShipped);
}

TEST_F(OrderShip, ALapsedReservationFailsTheShipmentAndItsExpiryStays) {
  stock("SKU-A", "5");
  Order o = processing(create({line("SKU-A", 5)}));
  // Taken after the two status updates, so a later equal count means the failed shipment announced
  // nothing.
  const long long rows_before = outbox("orders.updated.v1");
  ASSERT_EQ(exec("UPDATE inventory_reservations SET expires_at = '2000-01-01T00:00:00+00:00'"), SQLITE_OK);
  const std::string reservation = text("SELECT id FROM inventory_reservations");
  auto lapsed = ship(o, {}, "T-1");
  ASSERT_FALSE(lapsed.ok());
  EXPECT_EQ(lapsed.error().message(), "Inventory reservation expired: " + reservation);
  // The expiry is committed, the shipment is not.
  EXPECT_EQ(text("SELECT status FROM inventory_reservations"), "expired");
  // Expiring the reservation also gives its 5 units back.
  EXPECT_EQ(available("SKU-A"), "5");
  Order unchanged = *orders_->get(o.id).value();
  EXPECT_EQ(unchanged.status, OrderStatus::Processing);
  EXPECT_EQ(unchanged.items[0].shipped_quantity, 0);
  EXPECT_FALSE(unchanged.tracking_number);
  EXPECT_EQ(outbox("orders.updated.v1"), rows_before);
  // An already expired reservation holds nothing: it does not block shipping for ever.
  auto shipped = ship(o);
  ASSERT_TRUE(shipped.ok()) << shipped.error();
  EXPECT_EQ(shipped->status, OrderStatus::Shipped);
  EXPECT_EQ(text("SELECT status FROM inventory_reservations"), "expired");
}

TEST_F(OrderShip, UpdateToShippedAlsoFailsOnALapse) {
  stock("SKU-A", "2");
  Order o = processing(create({line("SKU-A", 2)}));
  ASSERT_EQ(exec("UPDATE inventory_reservations SET expires_at = '2000-01-01T00:00:00+00:00'"), SQLITE_OK);
  UpdateOrder u;
  u.status = OrderStatus::Shipped;
  // Setting the status by update reaches the same reservation step as ship(): it fails, the order
  // stays in processing, and the expiry is kept.
  auto r = orders_->update(o.id, u);
  ASSERT_FALSE(r.ok());
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves out the
  // varying id.
  EXPECT_EQ(r.error().message().rfind("Inventory reservation expired: ", 0), 0u);
  EXPECT_EQ(text("SELECT status FROM inventory_reservations"), "expired");
  EXPECT_EQ(orders_->get(o.id).value()->status, OrderStatus::Processing);
}

}  // namespace
}  // namespace kestrune::orders
