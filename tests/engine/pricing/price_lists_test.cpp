// Price levels and price schedules, with the resolution of scheduled prices.
#include <gtest/gtest.h>

#include "engine/domains/pricing/price_level_repository.hpp"
#include "engine/domains/pricing/price_schedule_repository.hpp"
#include "tests/engine/pricing/pricing_test_support.hpp"

namespace kestrune::pricing {
namespace {

using testing::dec;

class PricingPriceLists : public testing::DatabaseFile {
 protected:
  SqlitePriceScheduleRepository schedules() const { return SqlitePriceScheduleRepository(pool_); }
  SqlitePriceLevelRepository levels() const { return SqlitePriceLevelRepository(pool_); }
  // Without bounds the schedule is open at both ends. The check is EXPECT because ASSERT returns
  // without a value, which a function returning PriceSchedule cannot do.
  PriceSchedule schedule(std::int32_t priority, std::optional<Instant> starts = {}, std::optional<Instant> ends = {}) {
    CreatePriceSchedule in;
    in.name = "s";
    in.priority = priority;
    in.starts_at = starts;
    in.ends_at = ends;
    auto s = schedules().create(in);
    EXPECT_TRUE(s.ok());
    return s.value();
  }
};

TEST_F(PricingPriceLists, WindowsAreInclusiveAndPriorityWins) {
  const Uuid product = Uuid::new_v4();
  // The quarter second makes the bounds fall between whole seconds. A comparison that dropped the
  // fraction would still count end + 1 ns as inside the window.
  const Instant start = Instant::from_unix_seconds(1750000000, 250000000);
  const Instant end = start.plus_seconds(3600);
  PriceSchedule windowed = schedule(10, start, end);
  PriceSchedule low = schedule(1);
  // This schedule has the highest priority but prices another product, so resolution has to pass
  // over it and go on to the next one.
  PriceSchedule empty_high = schedule(20);
  ASSERT_TRUE(schedules().set_entry(windowed.id, product, dec("10.50")).ok());
  ASSERT_TRUE(schedules().set_entry(low.id, product, dec("12")).ok());
  ASSERT_TRUE(schedules().set_entry(empty_high.id, Uuid::new_v4(), dec("1")).ok());
  auto at = [&](const Instant& t) { return schedules().resolve_price(product, t).value(); };
  EXPECT_TRUE(at(start)->identical(dec("10.50")));
  EXPECT_TRUE(at(end)->identical(dec("10.50")));
  // One nanosecond outside either bound, the schedule of priority 10 drops out and priority 1
  // gives 12.
  EXPECT_TRUE(at(end.plus_nanos(1))->identical(dec("12")));
  EXPECT_TRUE(at(start.plus_nanos(-1))->identical(dec("12")));
  UpdatePriceSchedule off;
  off.is_active = false;
  ASSERT_TRUE(schedules().update(low.id, off).ok());
  // Nothing is left that prices the product: one schedule has ended, one is switched off and one
  // has no entry for it. That is a success with no price.
  EXPECT_FALSE(at(end.plus_seconds(1)).has_value());
}

TEST_F(PricingPriceLists, EqualPrioritiesGoToTheLaterCreated) {
  const Uuid product = Uuid::new_v4();
  PriceSchedule first = schedule(5);
  PriceSchedule second = schedule(5);
  // Backdating the first schedule fixes the order; two rows created in quick succession could
  // otherwise have equal times.
  exec("UPDATE price_schedules SET created_at = '2020-01-01T00:00:00+00:00' WHERE id = '" + first.id.to_string() + "'");
  ASSERT_TRUE(schedules().set_entry(first.id, product, dec("1")).ok());
  ASSERT_TRUE(schedules().set_entry(second.id, product, dec("2")).ok());
  EXPECT_EQ(*schedules().resolve_price(product, Instant::now()).value(), dec("2"));
}

// The 600 expired schedules are active and rank above the one in force by priority, 100 against
// -5. Had resolution taken a limited number of schedules by priority before checking their
// windows, they could fill it and hide the price of 7.25.
TEST_F(PricingPriceLists, EveryScheduleInForceIsConsidered) {
  const Uuid product = Uuid::new_v4();
  const Instant past = Instant::now().plus_days(-30);
  // One transaction around the inserts spares a commit for each of the 600 rows.
  exec("BEGIN");
  for (int i = 0; i < 600; ++i)
    exec("INSERT INTO price_schedules (id, name, currency, starts_at, ends_at, is_active, priority, created_at, "
         "updated_at) VALUES ('" + Uuid::new_v4().to_string() + "', 'old', 'USD', NULL, '" + past.to_rfc3339() +
         "', 1, 100, '" + past.to_rfc3339() + "', '" + past.to_rfc3339() + "')");
  exec("COMMIT");
  PriceSchedule lowest = schedule(-5);
  ASSERT_TRUE(schedules().set_entry(lowest.id, product, dec("7.25")).ok());
  EXPECT_EQ(*schedules().resolve_price(product, Instant::now()).value(), dec("7.25"));
}

// An unreadable price and a failing query both have to surface as errors. Reported as "no price",
// they would let the caller charge some other price without noticing.
TEST_F(PricingPriceLists, StorageFaultsAreErrorsNotLowerPrices) {
  const Uuid product = Uuid::new_v4();
  PriceSchedule s = schedule(1);
  ASSERT_TRUE(schedules().set_entry(s.id, product, dec("3")).ok());
  exec("UPDATE price_schedule_entries SET price = 'cheap'");
  EXPECT_FALSE(schedules().resolve_price(product, Instant::now()).ok());
  // Renaming the table makes the query itself fail, where the step before failed on reading a
  // value.
  exec("ALTER TABLE price_schedule_entries RENAME TO moved_entries");
  auto failed = schedules().resolve_price(product, Instant::now());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), CommerceError::Kind::DatabaseError);
}

TEST_F(PricingPriceLists, EntriesUpsertAndDieWithTheirOwner) {
  PriceSchedule s = schedule(0);
  const Uuid product = Uuid::new_v4();
  auto first = schedules().set_entry(s.id, product, dec("10.50"));
  ASSERT_TRUE(first.ok());
  // The second call for the same schedule and product replaces the price in the existing entry, so
  // created_at stays that of the first.
  auto second = schedules().set_entry(s.id, product, dec("9"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->created_at, first->created_at);
  EXPECT_EQ(schedules().list_entries(s.id)->size(), 1u);
  // An entry for an unknown schedule is refused as a validation error, not stored without an
  // owner.
  auto orphan = schedules().set_entry(Uuid::new_v4(), product, dec("1"));
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().kind(), CommerceError::Kind::ValidationError);
  ASSERT_TRUE(schedules().delete_schedule(s.id).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM price_schedule_entries"), 0);
  // Even an update that changes nothing reports a missing id.
  EXPECT_EQ(schedules().update(s.id, {}).error().message(), "Record not found");
}

TEST_F(PricingPriceLists, LevelsStoreAndRefuseDuplicates) {
  CreatePriceLevel in;
  in.name = "Gold";
  in.code = "GOLD";
  in.adjustment_type = PriceAdjustmentType::PercentageDiscount;
  in.adjustment_value = dec("10");
  auto level = levels().create(in);
  ASSERT_TRUE(level.ok());
  EXPECT_EQ(level->currency.to_string(), "USD");
  // The clash is on the code: the same name passes below once the code is "gold", which also shows
  // that codes are compared with their case.
  auto again = levels().create(in);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), CommerceError::Kind::Conflict);
  in.code = "gold";
  EXPECT_TRUE(levels().create(in).ok());
  EXPECT_EQ(levels().update(Uuid::new_v4(), {}).error().message(), "Record not found");
  ASSERT_TRUE(levels().set_entry(level->id, Uuid::new_v4(), dec("5.00")).ok());
  ASSERT_TRUE(levels().delete_level(level->id).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM price_level_entries"), 0);
  // GOLD has been deleted, so the "gold" level is the one row this changes and the one at(0)
  // reads. The stored type is read without regard to case.
  exec("UPDATE price_levels SET adjustment_type = 'PERCENTAGE_MARKUP'");
  EXPECT_EQ(levels().list({})->at(0).adjustment_type, PriceAdjustmentType::PercentageMarkup);
  // "percentage" does not say discount or markup, and the parser returns nothing instead of
  // picking one.
  EXPECT_EQ(parse_price_adjustment_type("percentage"), std::nullopt);
}

}  // namespace
}  // namespace kestrune::pricing
