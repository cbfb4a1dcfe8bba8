// Fixture of the work-order engine tests: a fresh database file with the
// whole schema, the work-order store over it and a raw handle beside it for
// seeding rows and reading what was stored.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/domains/work_orders/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::work_orders::testing {

// Gives a work-order test its own migrated database file, with the repository reaching it through
// the pool and a raw handle opened beside it. Tests act through repo_, use set() to force stored
// text that the repository might not write itself, and use stored() to see the column as it lies
// in the file.
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

class WorkOrderDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("work_orders.db");
    // The migrated copy has to be at the path before the pool and the raw handle open it.
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a null
    // repo_.
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteWorkOrderRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    // Users of the file go first and the pool last, after the repository built over it.
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }

  CreateWorkOrder order(const char* quantity = "10") {
    CreateWorkOrder input;
    input.product_id = Uuid::new_v4();
    input.quantity_to_build = dec(quantity);
    return input;
  }
  static CreateWorkOrderTask task(const std::string& name, std::optional<std::int32_t> sequence = std::nullopt) {
    CreateWorkOrderTask t;
    t.task_name = name;
    t.sequence = sequence;
    return t;
  }
  WorkOrder make(const char* quantity = "10") {
    auto created = repo_->create(order(quantity));
    EXPECT_TRUE(created.ok()) << created.error().message();
    return created.ok() ? created.value() : WorkOrder{};
  }
  // Sets one column of a work order directly.
  void set(const Uuid& id, const std::string& column, const std::string& value,
           const std::string& table = "manufacturing_work_orders") {
    ASSERT_EQ(raw_->exec("UPDATE " + table + " SET " + column + " = '" + value + "' WHERE id = '" + id.to_string() +
                         "'"),
              SQLITE_OK);
  }
  std::string stored(const Uuid& id, const std::string& column,
                     const std::string& table = "manufacturing_work_orders") {
    // A NULL column comes back as the text 'NULL'. The column is pasted into the SQL, so an
    // expression such as `status || notes` works too.
    return raw_->text("SELECT COALESCE(" + column + ", 'NULL') FROM " + table + " WHERE id = '" + id.to_string() +
                      "'");
  }
  long long value(const std::string& sql) { return raw_->value(sql); }
  long long work_order_rows() { return value("SELECT COUNT(*) FROM manufacturing_work_orders"); }

  // Declared first and so destroyed last, after the members that use the file.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteWorkOrderRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

}  // namespace kestrune::work_orders::testing
