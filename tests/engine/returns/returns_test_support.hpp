// Fixture of the return storage tests: a database file with one customer,
// shipped orders to return from, the return repository, the event bus and
// warehouse set-up helpers (warehouses, bins, inventory items).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/domains/returns/repository.hpp"
#include "engine/domains/returns/service.hpp"
#include "engine/events/event_bus.hpp"
#include "tests/engine/orders/orders_test_support.hpp"

namespace kestrune::returns::testing {

using orders::testing::dec;

// Gives return tests a database with orders to return from, shortcuts that drive the return
// repository, and readers that look at the tables directly. A test usually goes from shipped_order
// to make_return and then to move_to or received. Steps on the return go through the repository,
// while shipping, warehouses, bins and inventory items are written with plain SQL. SetUp has to
// run first, because returns_ is null until then. The helpers that give a value record a failure
// without stopping the test, so a caller may go on with a default or earlier object.
class ReturnStore : public orders::testing::OrderStore {
 protected:
  void SetUp() override {
    OrderStore::SetUp();
    returns_ = std::make_unique<SqliteReturnRepository>(pool_);
  }

  // An order of the lines (sku, quantity, unit price), every line shipped in
  // full and the order shipped; gives the order with its items.
  orders::Order shipped_order(std::vector<orders::CreateOrderItem> lines) {
    orders::Order o = create(std::move(lines));
    // The returned order was built before these two updates, so its status and shipped quantities
    // are still those of creation; query the tables to see the shipped state.
    exec("UPDATE order_items SET shipped_quantity = quantity WHERE order_id = '" + o.id.to_string() + "'");
    exec("UPDATE orders SET status = 'shipped' WHERE id = '" + o.id.to_string() + "'");
    return o;
  }

  CreateReturn request(const orders::Order& o, std::vector<std::pair<std::size_t, std::int32_t>> lines,
                       std::optional<std::string> key = std::nullopt) const {
    CreateReturn r;
    r.order_id = o.id;
    r.reason = ReturnReason::Defective;
    // Lines name order items by position: {{0, 2}} asks for two units of o.items[0]. The index
    // must be below o.items.size().
    for (auto [index, quantity] : lines) r.items.push_back(CreateReturnItem{o.items[index].id, quantity, {}});
    r.idempotency_key = std::move(key);
    return r;
  }

  Return make_return(const orders::Order& o, std::vector<std::pair<std::size_t, std::int32_t>> lines) {
    auto r = returns_->create(request(o, std::move(lines)));
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : Return{};
  }

  // Walks a requested return along the machine to `status`.
  Return move_to(const Return& r, std::vector<ReturnStatus> path) {
    Return current = r;
    for (ReturnStatus s : path) {
      UpdateReturn u;
      u.status = s;
      auto moved = returns_->update(r.id, u);
      EXPECT_TRUE(moved.ok()) << moved.error();
      // A refused step keeps the last accepted state, and the loop still tries the remaining
      // steps, so one bad step can report several failures.
      if (moved.ok()) current = moved.value();
    }
    return current;
  }
  Return received(const Return& r) {
    return move_to(r, {ReturnStatus::Approved, ReturnStatus::InTransit, ReturnStatus::Received});
  }

  // A warehouse row and its bins: gives the new bin's id.
  void warehouse(int id, const std::string& code) {
    ASSERT_EQ(exec("INSERT INTO warehouses (id, code, name) VALUES (" + std::to_string(id) + ", '" + code +
                   "', 'Warehouse " + code + "')"),
              SQLITE_OK);
  }
  long long bin(int warehouse_id, const std::string& code, const std::string& type, bool active = true,
                const std::string& capacity = "") {
    // An empty capacity is stored as SQL NULL, while "5" becomes the quoted text '5'.
    const std::string cap = capacity.empty() ? "NULL" : "'" + capacity + "'";
    EXPECT_EQ(exec("INSERT INTO warehouse_bins (warehouse_id, code, bin_type, is_active, capacity, created_at, "
                   "updated_at) VALUES (" + std::to_string(warehouse_id) + ", '" + code + "', '" + type + "', " +
                   (active ? "1" : "0") + ", " + cap + ", '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')"),
              SQLITE_OK);
    // Takes the highest id as that of the new bin, which relies on ids growing with each insert.
    return value("SELECT MAX(id) FROM warehouse_bins");
  }
  void inventory_item(const std::string& sku) {
    ASSERT_EQ(exec("INSERT INTO inventory_items (sku, name) VALUES ('" + sku + "', '" + sku + "')"), SQLITE_OK);
  }
  // Joins on-hand and allocated into one text such as "10/3", so one comparison checks both.
  std::string level(long long bin_id, const std::string& sku) const {
    return text("SELECT quantity_on_hand || '/' || quantity_allocated FROM inventory_bin_levels WHERE bin_id = " +
                std::to_string(bin_id) + " AND sku = '" + sku + "'");
  }
  std::string balance(const std::string& sku, int location) const {
    return text("SELECT b.quantity_on_hand || '/' || b.quantity_allocated || '/' || b.quantity_available "
                "FROM inventory_balances b JOIN inventory_items i ON i.id = b.item_id WHERE i.sku = '" + sku +
                "' AND b.location_id = " + std::to_string(location));
  }
  long long rows(const std::string& table) const { return value("SELECT COUNT(*) FROM " + table); }

  std::vector<std::string> event_types() const {
    std::vector<std::string> out;
    for (const events::CommerceEvent& e : bus_.store().snapshot()) out.emplace_back(e.event_type());
    return out;
  }

  std::unique_ptr<SqliteReturnRepository> returns_;
  // SetUp does not hand the bus to returns_, so events appear here through whatever a test itself
  // connects to it.
  events::EventBus bus_;
};

}  // namespace kestrune::returns::testing
