// Pricing engine benchmark: PromotionRepository::apply on a cart of 20 lines
// with 50 active automatic promotions (each with a minimum-subtotal
// condition, a tenth of them targeted by SKU), and
// PriceScheduleRepository::resolve_price with 2,000 active schedules of
// which the one holding the price ranks last. Prints calls per second; the
// Python baselines are in bench/pricing_bench.py.
//
//   bench_pricing_engine_bench [CALLS]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/domains/pricing/price_schedule_repository.hpp"
#include "engine/domains/pricing/promotion_repository.hpp"
#include "engine/storage/open_database.hpp"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;

// Fills a temporary database through the repositories, then times two operations on it with one
// helper. Each operation is first called once and its result compared with a known answer, so
// rates are printed only when the set-up gives the engine the intended work. Both repositories
// share one pool, so the promotions are still stored while the schedules are timed.
constexpr int kPromotions = 50;
constexpr int kLines = 20;
constexpr int kSchedules = 2000;

template <typename F>
double per_second(int calls, F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) f();
  return calls / std::chrono::duration<double>(Clock::now() - start).count();
}

Decimal dec(const char* text) { return Decimal::parse(text).value(); }

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? atoi(argv[1]) : 5000;
  char dir_template[] = "/tmp/kestrune_pricing_bench_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  auto pool = storage::open_database(storage::default_database_config(dir + "/pricing.db"));
  if (!pool.ok()) {
    std::fprintf(stderr, "open failed: %s\n", pool.error().message().c_str());
    return 1;
  }
  pricing::SqlitePromotionRepository promotions(pool.value());
  for (int i = 0; i < kPromotions; ++i) {
    pricing::CreatePromotion in;
    in.name = "p" + std::to_string(i);
    in.percentage_off = dec("0.01");
    in.priority = i % 7;
    // Promotions 0, 10, 20, 30 and 40 are targeted; i % kLines gives SKU-0 or SKU-10, both in the
    // cart below, so targeting rules none of them out.
    if (i % 10 == 0) in.applicable_skus = std::vector<std::string>{"SKU-" + std::to_string(i % kLines)};
    in.conditions = {{pricing::ConditionType::MinimumSubtotal, pricing::ConditionOperator::GreaterThanOrEqual, "10", true}};
    auto p = promotions.create(in);
    if (!p.ok() || !promotions.activate(p->id).ok()) return 1;
  }
  pricing::ApplyPromotionsRequest request;
  for (int i = 0; i < kLines; ++i) {
    pricing::PromotionLineItem line;
    line.product_id = Uuid::new_v4();
    line.sku = "SKU-" + std::to_string(i);
    line.line_total = dec("19.99");
    line.quantity = 1 + i % 3;
    // Twenty lines of 19.99 add 399.80, well over the minimum of 10 in each condition. The
    // quantity does not enter the sum.
    request.subtotal = request.subtotal.checked_add(line.line_total).value();
    request.items.push_back(std::move(line));
  }
  auto check = promotions.apply(request);
  // All 50 must apply; with fewer, the timed loop would measure less work than the printed line
  // claims.
  if (!check.ok() || check->applied_promotions.size() != kPromotions) {
    std::fprintf(stderr, "apply check failed\n");
    return 1;
  }
  const double apply_rate = per_second(calls, [&] { (void)promotions.apply(request); });
  pricing::SqlitePriceScheduleRepository schedules(pool.value());
  const Uuid product = Uuid::new_v4();
  // These 1,999 schedules get no entry for the product, so only the one added after them, at
  // priority -1, can supply 7.25.
  for (int i = 0; i < kSchedules - 1; ++i) {
    pricing::CreatePriceSchedule in;
    in.name = "s";
    in.priority = 100;
    if (!schedules.create(in).ok()) return 1;
  }
  pricing::CreatePriceSchedule last;
  last.name = "last";
  last.priority = -1;
  auto last_schedule = schedules.create(last);
  if (!last_schedule.ok() || !schedules.set_entry(last_schedule->id, product, dec("7.25")).ok()) return 1;
  // One instant serves the check and the timed calls, so they all ask the same question.
  const Instant at = Instant::now();
  auto resolved = schedules.resolve_price(product, at);
  // The order matters: the value is read only after the call is known to have succeeded and found
  // a price.
  if (!resolved.ok() || !resolved.value() || *resolved.value() != dec("7.25")) {
    std::fprintf(stderr, "resolve check failed\n");
    return 1;
  }
  const double resolve_rate = per_second(calls, [&] { (void)schedules.resolve_price(product, at); });
  std::printf("apply (%d lines, %d promotions): %.0f/s\n", kLines, kPromotions, apply_rate);
  std::printf("resolve_price (%d schedules): %.0f/s\n", kSchedules, resolve_rate);
  std::filesystem::remove_all(dir);
  return 0;
}
