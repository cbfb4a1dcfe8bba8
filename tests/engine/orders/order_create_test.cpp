// Order creation: lines, totals, reservations at location 1 for what is
// there (lapsed holds giving their stock back first), backorders for the
// rest, cart idempotency, and nothing left behind by a creation that fails.
#include "tests/engine/orders/orders_test_support.hpp"

namespace kestrune::orders {
namespace {

using testing::dec;

// The stock tests seed quantities with stock() or add_stock(), place an order through orders_, and
// then check rows, outbox counts and balances in the database instead of relying on the returned
// Order alone. Seeding has to come before the order, because creation itself decides how much of a
// line is reserved and how much is backordered. The refusal tests compare the tables and balances
// with their state before the call, which shows that reservations, backorders and expired holds
// belong to the same write as the order.
class OrderCreate : public testing::OrderStore {};

TEST_F(OrderCreate, WritesTheOrderItsLinesAndTheirTotals) {
  // 3 x 0.335 is exactly 1.005, a tie at the third decimal. Rounding half up would show here as
  // 1.01 for the line and 21.01 for the order.
  CreateOrder r = request({line("SKU-A", 3, "0.335"), line("SKU-B", 2, "10.00")});
  r.currency = CurrencyCode::parse("BTC").value();  // allows the 3-place price
  r.shipping_address = Address{"1 Main St", std::nullopt, "Springfield", "IL", "12345", "US"};
  auto created = orders_->create(r);
  ASSERT_TRUE(created.ok()) << created.error();
  const Order& o = created.value();
  EXPECT_EQ(o.total_amount.to_string(), "21.00");  // 1.005 -> 1.00, plus 20.00
  EXPECT_EQ(o.items[0].total.to_string(), "1.00");
  EXPECT_EQ(o.version, 1);
  // Exact equality needs one clock reading shared by both columns; two readings could differ by a
  // fraction of a second.
  EXPECT_EQ(o.created_at, o.order_date);
  auto read = orders_->get(o.id);
  ASSERT_TRUE(read.ok() && read.value());
  EXPECT_EQ(read.value()->items.size(), 2u);
  EXPECT_EQ(read.value()->currency.to_string(), "BTC");
  EXPECT_EQ(read.value()->shipping_address, r.shipping_address);
  EXPECT_EQ(read.value()->created_at, o.created_at);
  // Neither line sets a discount or tax, so whichever row LIMIT 1 picks must hold a plain 0 in
  // both columns, not 0.00.
  EXPECT_EQ(text("SELECT discount || '/' || tax_amount FROM order_items LIMIT 1"), "0/0");
  EXPECT_EQ(text("SELECT cart_id FROM orders"), "<null>");
  // Untracked SKUs get neither a reservation nor a backorder.
  EXPECT_EQ(count("inventory_reservations"), 0);
  EXPECT_EQ(count("backorders"), 0);
  auto by_number = orders_->get_by_number(o.order_number);
  ASSERT_TRUE(by_number.ok() && by_number.value());
  std::string lower = o.order_number;
  // std::tolower is undefined for negative values, hence the cast to unsigned char first. The
  // lower-cased text must miss, as the lookup by number is case-sensitive.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(orders_->get_by_number(lower).value());
}

TEST_F(OrderCreate, ReservesWhatIsThereAndBackordersTheRest) {
  stock("SKU-A", "3");
  Order o = create({line("SKU-A", 5)});
  // Of the 5 ordered, the 3 in stock are reserved and the other 2 go to the backorder checked
  // below. The order's hold has no expires_at, so it does not lapse as a cart's timed hold does.
  EXPECT_EQ(count("inventory_reservations", "status = 'pending' AND quantity = '3' AND reference_type = 'order' "
                                            "AND reference_id = '" + o.id.to_string() + "' AND expires_at IS NULL"),
            1);
  EXPECT_EQ(count("backorders", "quantity_ordered = '2' AND quantity_remaining = '2' AND status = 'pending' AND "
                                "priority = 'normal' AND notes = 'Auto backorder: insufficient stock' AND "
                                "order_line_id = '" + o.items[0].id.to_string() + "'"),
            1);
  EXPECT_EQ(available("SKU-A"), "0");
  EXPECT_EQ(outbox("inventory.reservation_created.v1"), 1);
  // Reserving and backordering are part of the creation and must not be announced as a change to
  // an existing order.
  EXPECT_EQ(outbox("orders.updated.v1"), 0);
  EXPECT_EQ(text("SELECT backorder_number FROM backorders").substr(0, 3), "BO-");
}

TEST_F(OrderCreate, TwoLinesOfOneSkuReserveInLineOrder) {
  // The first line takes 3 of the 5, leaving 2 for the second, which backorders its other 2.
  // Served the other way round, the reservations would be 4 and 1 and the backorder would belong
  // to items[0], so the quantities and the line id together fix the order.
  stock("SKU-A", "5");
  Order o = create({line("SKU-A", 3), line("SKU-A", 4)});
  EXPECT_EQ(count("inventory_reservations"), 2);
  EXPECT_EQ(count("inventory_reservations", "quantity = '3'"), 1);
  EXPECT_EQ(count("inventory_reservations", "quantity = '2'"), 1);
  EXPECT_EQ(count("backorders", "quantity_ordered = '2' AND order_line_id = '" + o.items[1].id.to_string() + "'"), 1);
  EXPECT_EQ(available("SKU-A"), "0");
}

TEST_F(OrderCreate, AvailabilityIsSummedButReservedAtLocationOne) {
  stock("SKU-A", "2");
  // With 3 more at location 2 the sum is 5, just enough for the line, while location 1 alone holds
  // 2.
  add_stock("SKU-A", "3", 2);
  create({line("SKU-A", 5)});
  // The sum covers the line, location 1 does not: nothing reserved, all backordered.
  EXPECT_EQ(count("inventory_reservations"), 0);
  // The backorder is for all 5, not for the 3 that location 1 lacks: the line is not split when
  // the sum says it is covered.
  EXPECT_EQ(count("backorders", "quantity_ordered = '5'"), 1);
  EXPECT_EQ(available("SKU-A", 1), "2");

  // A SKU stocked at zero is tracked, so its whole line is backordered, unlike a SKU with no stock
  // record.
  stock("SKU-Z", "0");
  create({line("SKU-Z", 5)});
  EXPECT_EQ(count("backorders", "sku = 'SKU-Z' AND quantity_ordered = '5'"), 1);
}

TEST_F(OrderCreate, AFailedCreationLeavesNothingBehind) {
  stock("SKU-A", "3");
  // With 3 in stock the first line reserves 2, the second reserves 1 and backorders 4. Each table
  // checked below would therefore have rows if the rollback missed it.
  CreateOrder r = request({line("SKU-A", 2), line("SKU-A", 5)});
  r.customer_id = Uuid::new_v4();  // no such customer: refused at commit
  auto refused = orders_->create(r);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: FOREIGN KEY constraint failed");
  for (const char* table : {"orders", "order_items", "inventory_reservations", "backorders", "kernel_outbox"})
    EXPECT_EQ(count(table), 0) << table;
  // The balance is checked apart from the rows, since a reservation also moves quantities on the
  // stock itself.
  EXPECT_EQ(available("SKU-A"), "3");
  EXPECT_EQ(allocated("SKU-A"), "0");

  // Stock only at location 2 and no balance row at location 1: refused whole.
  inventory::CreateInventoryItem elsewhere;
  elsewhere.sku = "SKU-B";
  elsewhere.name = "B";
  elsewhere.initial_quantity = dec("4");
  elsewhere.location_id = 2;
  ASSERT_TRUE(inventory_->create_item(elsewhere).ok());
  // SKU-A comes first and could be reserved, so the empty tables below show that a later line's
  // failure takes the earlier line's work with it.
  auto no_balance = orders_->create(request({line("SKU-A", 1), line("SKU-B", 1)}));
  ASSERT_FALSE(no_balance.ok());
  EXPECT_EQ(no_balance.error().message(), "Record not found");
  for (const char* table : {"orders", "order_items", "inventory_reservations", "backorders", "kernel_outbox"})
    EXPECT_EQ(count(table), 0) << table;
}

TEST_F(OrderCreate, RequireFullStockRefusesAShortLine) {
  stock("SKU-A", "1");
  CreateOrder r = request({line("SKU-A", 2)});
  // Without this flag the same line would reserve 1 and backorder 1.
  r.require_full_stock = true;
  auto refused = orders_->create(r);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Insufficient stock for SKU SKU-A: requested 2, available 1");
  EXPECT_EQ(count("orders"), 0);
}

// A hold of every unit that has lapsed (expires_in_seconds -1): the stock is
// the order's, with and without require_full_stock, and the lapsed hold is
// expired by the creation's own write unit.
TEST_F(OrderCreate, StockHeldOnlyByLapsedHoldsIsTheOrders) {
  for (const bool full_stock : {false, true}) {
    SCOPED_TRACE(full_stock ? "require_full_stock" : "backorder what is short");
    // Each round has its own SKU, so the stock and hold left by the first cannot affect the
    // balances of the second.
    const std::string sku = full_stock ? "MAPLE-FULL" : "MAPLE";
    stock(sku, "12");
    auto hold = inventory_->reserve(inventory::ReserveInventory{sku, std::nullopt, dec("12"), "cart", "c-1", -1});
    ASSERT_TRUE(hold.ok()) << hold.error();
    // The hold has lapsed but still counts against the stock until something expires it, so the
    // order below cannot succeed on the stored balance alone.
    ASSERT_EQ(available(sku), "0");
    CreateOrder r = request({line(sku, 2)});
    r.require_full_stock = full_stock;
    auto created = orders_->create(r);
    ASSERT_TRUE(created.ok()) << created.error();
    const std::string order = created->id.to_string();
    EXPECT_EQ(count("inventory_reservations", "reference_id = '" + order + "' AND quantity = '2'"), 1);
    EXPECT_EQ(count("backorders", "order_id = '" + order + "'"), 0);
    EXPECT_EQ(count("inventory_reservations", "id = '" + hold->id.to_string() + "' AND status = 'expired'"), 1);
    // Expiring the hold frees all 12, and the order then takes 2, leaving 10. An allocation of 14
    // would mean the old hold was never given back.
    EXPECT_EQ(available(sku), "10");
    EXPECT_EQ(allocated(sku), "2");
  }
}

TEST_F(OrderCreate, ARefusedCreationLeavesLapsedHoldsAsStored) {
  stock("SKU-A", "3");
  auto hold = inventory_->reserve(inventory::ReserveInventory{"SKU-A", std::nullopt, dec("3"), "cart", "c-1", -1});
  ASSERT_TRUE(hold.ok()) << hold.error();
  CreateOrder r = request({line("SKU-A", 2)});
  r.customer_id = Uuid::new_v4();  // no such customer: refused at commit
  ASSERT_FALSE(orders_->create(r).ok());
  // The expiry is rolled back with the order. Had it been committed on its own, no hold would be
  // pending and 3 units would be available.
  EXPECT_EQ(count("inventory_reservations", "status = 'pending'"), 1);
  EXPECT_EQ(available("SKU-A"), "0");
  EXPECT_EQ(allocated("SKU-A"), "3");
}

TEST_F(OrderCreate, ACartGetsOneOrder) {
  const Uuid cart = Uuid::new_v4();
  ASSERT_EQ(exec("PRAGMA foreign_keys = OFF"), SQLITE_OK);
  ASSERT_EQ(exec("INSERT INTO carts (id) VALUES ('" + cart.to_string() + "')"),
            SQLITE_OK)
      << "cart row";
  auto first = orders_->create_for_cart(cart, request({line("SKU-A", 1)}));
  ASSERT_TRUE(first.ok()) << first.error();
  // An empty request is refused by create(), so success here proves that the cart's existing order
  // is looked up before the lines are validated.
  auto second = orders_->create_for_cart(cart, request({}));  // not even validated
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->items.size(), 1u);
  EXPECT_EQ(count("orders"), 1);
}

TEST_F(OrderCreate, ValidationFailsBeforeAnyWrite) {
  auto refused = orders_->create(request({}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Order must have at least one item");
}

}  // namespace
}  // namespace kestrune::orders
