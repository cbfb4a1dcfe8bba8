// Fixture of the order storage tests: a database file with one customer, the
// order and inventory repositories, stock helpers and counters of what a
// call left behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/customers/repository.hpp"
#include "engine/domains/inventory/repository.hpp"
#include "engine/domains/orders/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::orders::testing {

// Sets up repositories over the pool of the database fixture, so a test can act through a
// repository and then read the same tables with SQL. The usual path is stock(), create(), then
// processing() or update_status(), with the stock first because creating an order reserves it. The
// helpers that return an Order report a failed call as a test failure and hand back an empty
// Order. The readers paste their arguments into the SQL as they are.
inline Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

class OrderStore : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    // The base setup comes first because the repositories below are built on its pool_.
    DatabaseFile::SetUp();
    orders_ = make_sqlite_order_repository(pool_);
    inventory_ = std::make_unique<inventory::SqliteInventoryRepository>(pool_);
    // Needed only here, to store the customer whose id request() puts into each order.
    customers::SqliteCustomerRepository customers(pool_);
    auto c = customers.create(customers::CreateCustomer{"ann@example.com", "Ann", "Lee"});
    ASSERT_TRUE(c.ok()) << c.error();
    customer_ = c->id;
    // The fixed id 2 lets a test name this location by number; the stock helpers and readers use 1
    // unless told otherwise.
    ASSERT_EQ(exec("INSERT INTO inventory_locations (id, name, code) VALUES (2, 'Second', 'LOC-2')"), SQLITE_OK);
  }

  // A stock-tracked SKU with `quantity` on hand at `location`.
  void stock(const std::string& sku, std::string_view quantity, std::int32_t location = 1) {
    inventory::CreateInventoryItem item;
    item.sku = sku;
    item.name = sku;
    item.initial_quantity = dec(quantity);
    item.location_id = location;
    auto made = inventory_->create_item(item);
    // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
    // recorded.
    ASSERT_TRUE(made.ok()) << made.error();
  }
  // More stock of an existing SKU at `location`.
  void add_stock(const std::string& sku, std::string_view quantity, std::int32_t location) {
    inventory::AdjustInventory adjust{sku, dec(quantity), "test", location, std::nullopt, std::nullopt};
    auto made = inventory_->adjust(adjust);
    ASSERT_TRUE(made.ok()) << made.error();
  }

  CreateOrderItem line(const std::string& sku, std::int32_t quantity, std::string_view price = "10.00") const {
    CreateOrderItem i;
    // The product id is new for each line, so two lines with one SKU have only the SKU in common.
    i.product_id = Uuid::new_v4();
    i.sku = sku;
    i.name = "Item " + sku;
    i.quantity = quantity;
    i.unit_price = dec(price);
    return i;
  }

  CreateOrder request(std::vector<CreateOrderItem> items) const {
    CreateOrder o;
    o.customer_id = customer_;
    o.items = std::move(items);
    return o;
  }

  Order create(std::vector<CreateOrderItem> items) {
    auto o = orders_->create(request(std::move(items)));
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns an Order.
    EXPECT_TRUE(o.ok()) << o.error();
    return o.ok() ? o.value() : Order{};
  }

  // The caller's `o` is not touched; the new status and version are in the returned order.
  Order update_status(const Order& o, OrderStatus status) {
    UpdateOrder changes;
    changes.status = status;
    auto r = orders_->update(o.id, changes);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : Order{};
  }

  // Pending -> confirmed -> processing.
  Order processing(const Order& o) {
    // The machine has no direct move from pending to processing. The two updates each raise the
    // version and write an orders.updated.v1 row, which outbox counts must include.
    update_status(o, OrderStatus::Confirmed);
    return update_status(o, OrderStatus::Processing);
  }

  // The default condition keeps the WHERE clause valid when a whole table is counted.
  long long count(const std::string& table, const std::string& where = "1=1") const {
    return value("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
  // The quantity comes back as text, so a test compares "3" and not a number. The balance is found
  // through its item, as the SKU is not on the balance row.
  std::string available(const std::string& sku, int location = 1) const {
    return text("SELECT b.quantity_available FROM inventory_balances b JOIN inventory_items i ON i.id = b.item_id "
                "WHERE i.sku = '" + sku + "' AND b.location_id = " + std::to_string(location));
  }
  std::string allocated(const std::string& sku, int location = 1) const {
    return text("SELECT b.quantity_allocated FROM inventory_balances b JOIN inventory_items i ON i.id = b.item_id "
                "WHERE i.sku = '" + sku + "' AND b.location_id = " + std::to_string(location));
  }
  long long outbox(const std::string& event_type) const {
    return count("kernel_outbox", "event_type = '" + event_type + "'");
  }

  std::unique_ptr<OrderRepository> orders_;
  std::unique_ptr<inventory::SqliteInventoryRepository> inventory_;
  Uuid customer_;
};

}  // namespace kestrune::orders::testing
