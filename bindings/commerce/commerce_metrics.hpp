// Operation counters of one Commerce: created enabled with every counter at
// zero; the eleven operations named beside the counters add one after they
// succeed (Orders.create also adds the order's total). Every update is a
// single atomic operation, so no lock is needed. Nothing in the module reads
// them back.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

namespace kestrune::py {

struct CommerceMetrics {
  std::atomic<bool> enabled{true};
  std::atomic<std::uint64_t> orders_created{0};         // Orders.create
  std::atomic<std::uint64_t> customers_created{0};      // Customers.create
  std::atomic<std::uint64_t> products_created{0};       // Products.create
  std::atomic<std::uint64_t> returns_created{0};        // Returns.create
  std::atomic<std::uint64_t> carts_created{0};          // Carts.create
  std::atomic<std::uint64_t> carts_completed{0};        // Carts.complete
  std::atomic<std::uint64_t> shipments_created{0};      // Shipments.create
  std::atomic<std::uint64_t> shipments_delivered{0};    // Shipments.mark_delivered
  std::atomic<std::uint64_t> subscriptions_created{0};  // Subscriptions.subscribe
  std::atomic<std::uint64_t> payments_completed{0};     // Payments.complete
  std::atomic<std::uint64_t> inventory_adjustments{0};  // Inventory.adjust
  std::atomic<double> order_value_total{0.0};           // Orders.create: the total, when finite

  // One relaxed increment, only while enabled.
  static void count(const std::atomic<bool>& on, std::atomic<std::uint64_t>& counter) {
    if (on.load(std::memory_order_relaxed)) counter.fetch_add(1, std::memory_order_relaxed);
  }
  void count(std::atomic<std::uint64_t>& counter) { count(enabled, counter); }

  // Adds a finite amount to a total by compare-and-swap, only while enabled.
  void add_amount(std::atomic<double>& total, double amount) {
    if (!enabled.load(std::memory_order_relaxed) || !std::isfinite(amount)) return;
    double seen = total.load(std::memory_order_relaxed);
    while (!total.compare_exchange_weak(seen, seen + amount, std::memory_order_relaxed)) {
    }
  }
  void add_order_value(double amount) { add_amount(order_value_total, amount); }
};

}  // namespace kestrune::py
