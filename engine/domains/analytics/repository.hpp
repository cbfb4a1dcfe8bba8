// AnalyticsRepository: the read-only reports over orders, customers,
// inventory and returns, and its SQLite implementation, which holds nothing
// but the pool handle. Each operation takes one pooled connection and runs
// its SELECT statements one after another outside any transaction.
//
// A report never turns a failing statement into a figure: a statement that
// cannot be prepared or read, or a stored amount that does not parse, fails
// the report with the mapped error. Zero stands only for what is truly
// empty. Amounts are compared and ranked as numbers, never as their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/analytics/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::analytics {

class AnalyticsRepository {
 public:
  virtual ~AnalyticsRepository() = default;

  // Orders of the period that are neither cancelled nor refunded; the
  // previous period has the same length and ends where this one starts.
  virtual Result<SalesSummary, CommerceError> sales_summary(const AnalyticsQuery& query) const = 0;
  // Buckets with counted orders only, in key order; Day without a granularity.
  virtual Result<std::vector<RevenueByPeriod>, CommerceError> revenue_by_period(
      const AnalyticsQuery& query) const = 0;
  // SKUs by revenue (highest first, ties by SKU); 10 without a limit.
  virtual Result<std::vector<TopProduct>, CommerceError> top_products(const AnalyticsQuery& query) const = 0;
  // The same ranking; a SKU without a valid product id gets the nil UUID.
  virtual Result<std::vector<ProductPerformance>, CommerceError> product_performance(
      const AnalyticsQuery& query) const = 0;
  virtual Result<CustomerMetrics, CommerceError> customer_metrics(const AnalyticsQuery& query) const = 0;
  // Every customer by spend in the period (highest first, ties by id).
  virtual Result<std::vector<TopCustomer>, CommerceError> top_customers(const AnalyticsQuery& query) const = 0;
  // Each balance in exactly one class: out of stock (on hand <= 0), else in
  // stock (above its reorder point, 10 without one), else low.
  virtual Result<InventoryHealth, CommerceError> inventory_health() const = 0;
  // Items whose available quantity over all locations is at most the
  // threshold (10 without one), least available first.
  virtual Result<std::vector<LowStockItem>, CommerceError> low_stock_items(
      std::optional<Decimal> threshold) const = 0;
  // The 50 items with the largest net change in the period.
  virtual Result<std::vector<InventoryMovement>, CommerceError> inventory_movement(
      const AnalyticsQuery& query) const = 0;
  virtual Result<OrderStatusBreakdown, CommerceError> order_status_breakdown(
      const AnalyticsQuery& query) const = 0;
  virtual Result<FulfillmentMetrics, CommerceError> fulfillment_metrics(const AnalyticsQuery& query) const = 0;
  virtual Result<ReturnMetrics, CommerceError> return_metrics(const AnalyticsQuery& query) const = 0;
  // Up to 50 items by average daily sales over the last 30 days.
  virtual Result<std::vector<DemandForecast>, CommerceError> demand_forecast(
      const std::optional<std::vector<std::string>>& skus, std::uint32_t days_ahead) const = 0;
  virtual Result<std::vector<RevenueForecast>, CommerceError> revenue_forecast(
      std::uint32_t periods_ahead, TimeGranularity granularity) const = 0;
  // One summary per query, in order; more than 1000 queries is a
  // ValidationError before anything is read.
  virtual Result<std::vector<SalesSummary>, CommerceError> get_sales_summaries_batch(
      const std::vector<AnalyticsQuery>& queries) const = 0;
};

class SqliteAnalyticsRepository final : public AnalyticsRepository {
 public:
  explicit SqliteAnalyticsRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<SalesSummary, CommerceError> sales_summary(const AnalyticsQuery& query) const override;
  Result<std::vector<RevenueByPeriod>, CommerceError> revenue_by_period(const AnalyticsQuery& query) const override;
  Result<std::vector<TopProduct>, CommerceError> top_products(const AnalyticsQuery& query) const override;
  Result<std::vector<ProductPerformance>, CommerceError> product_performance(
      const AnalyticsQuery& query) const override;
  Result<CustomerMetrics, CommerceError> customer_metrics(const AnalyticsQuery& query) const override;
  Result<std::vector<TopCustomer>, CommerceError> top_customers(const AnalyticsQuery& query) const override;
  Result<InventoryHealth, CommerceError> inventory_health() const override;
  Result<std::vector<LowStockItem>, CommerceError> low_stock_items(std::optional<Decimal> threshold) const override;
  Result<std::vector<InventoryMovement>, CommerceError> inventory_movement(
      const AnalyticsQuery& query) const override;
  Result<OrderStatusBreakdown, CommerceError> order_status_breakdown(const AnalyticsQuery& query) const override;
  Result<FulfillmentMetrics, CommerceError> fulfillment_metrics(const AnalyticsQuery& query) const override;
  Result<ReturnMetrics, CommerceError> return_metrics(const AnalyticsQuery& query) const override;
  Result<std::vector<DemandForecast>, CommerceError> demand_forecast(
      const std::optional<std::vector<std::string>>& skus, std::uint32_t days_ahead) const override;
  Result<std::vector<RevenueForecast>, CommerceError> revenue_forecast(std::uint32_t periods_ahead,
                                                                      TimeGranularity granularity) const override;
  Result<std::vector<SalesSummary>, CommerceError> get_sales_summaries_batch(
      const std::vector<AnalyticsQuery>& queries) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::analytics
