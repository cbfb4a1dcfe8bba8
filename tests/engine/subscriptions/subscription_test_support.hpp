// Fixture of the subscription engine tests: a fresh database file with the
// whole schema, its pool, the subscription repository over it and a raw
// handle beside it for seeding customers and products and reading what was
// stored.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/domains/subscriptions/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::subscriptions::testing {

// Neither helper checks that the parse succeeded before unwrapping it, so pass only literals known
// to parse.
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }
inline Instant at(const char* rfc3339) { return Instant::parse_rfc3339(rfc3339).value(); }

class SubscriptionDatabase : public ::testing::Test {
 protected:
  // The migrated file has to be in place before the pool opens it. A failed ASSERT returns from
  // here with the repository and raw handle still null; GoogleTest then skips the test body but
  // still runs TearDown, where resetting null pointers does nothing.
  void SetUp() override {
    path_ = dir_.file("subscriptions.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteSubscriptionRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  // Releases in the reverse order of SetUp, so the repository goes before the pool it was built
  // on.
  void TearDown() override {
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }

  // The fresh id doubles as the email's local part, so repeated calls in one test give distinct
  // rows. EXPECT is used because ASSERT cannot return from a function with a value.
  Uuid customer() {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(raw_->exec("INSERT INTO customers (id, email, first_name, last_name) VALUES ('" + id.to_string() +
                         "', '" + id.to_string() + "@example.com', 'Ann', 'Lee')"),
              SQLITE_OK);
    return id;
  }
  Uuid product() {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(raw_->exec("INSERT INTO products (id, name, slug) VALUES ('" + id.to_string() + "', 'Beans', '" +
                         id.to_string() + "')"),
              SQLITE_OK);
    return id;
  }

  // An active plan priced `price` with `lines` lines of quantity 2 without
  // their own price.
  SubscriptionPlan active_plan(const char* price, int lines = 0, std::int32_t trial_days = 0,
                               BillingInterval interval = BillingInterval::Monthly) {
    CreateSubscriptionPlan input;
    input.name = "Plan";
    // A random code lets one test create several plans without two sharing a code.
    input.code = "P-" + Uuid::new_v4().to_string();
    input.price = dec(price);
    input.billing_interval = interval;
    input.trial_days = trial_days;
    // With no lines, items stays unset instead of becoming an empty list.
    if (lines > 0) {
      input.items.emplace();
      // Every line inserts its own product: active_plan("10.00", 2) adds two rows to products.
      for (int i = 0; i < lines; ++i)
        input.items->push_back(CreateSubscriptionPlanItem{product(), std::nullopt, "SKU", "Line", 2});
    }
    auto created = repo_->create_plan(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    auto active = repo_->activate_plan(created->id);
    EXPECT_TRUE(active.ok()) << active.error();
    return active.value();
  }

  // Each call makes a new customer, so two subscriptions to one plan belong to different
  // customers. A refused subscription records a test failure and returns a default Subscription.
  Subscription subscribe(const SubscriptionPlan& plan, std::optional<Instant> started_at = std::nullopt) {
    CreateSubscription input;
    input.customer_id = customer();
    input.plan_id = plan.id;
    input.started_at = started_at;
    auto created = repo_->subscribe(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Subscription{};
  }

  // The argument is pasted in after FROM, so it may carry a WHERE clause too.
  long long count(const std::string& table) { return raw_->value("SELECT COUNT(*) FROM " + table); }
  std::string text(const std::string& sql) { return raw_->text(sql); }

  // Declared first and so destroyed last, after the members that use the file inside it.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteSubscriptionRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::subscriptions::testing
