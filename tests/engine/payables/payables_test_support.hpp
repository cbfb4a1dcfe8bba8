// Fixture of the payables engine tests: a migrated database file copied per
// test, its pool, the accounts payable repository over it, and a raw handle
// for seeding rows and reading what was stored.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/decimal.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::payables::testing {

// Takes the parsed value without checking it, so it is meant for well-formed literals written in a
// test.
inline Decimal dec(const char* text) { return Decimal::parse(text).value(); }

using storage::testing::migrated_template;

// Two routes lead to one file: ap_ goes through the pool, while raw_ has its own handle. Rows
// written through raw_ skip the repository, which lets a test set up states directly and read what
// was really stored.
class PayablesDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("payables.db");
    // The template is copied before anything opens it, so a test's writes stay in its own copy.
    std::filesystem::copy_file(migrated_template(), path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    ap_ = std::make_unique<SqliteAccountsPayableRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  void TearDown() override {
    // The raw handle, the repository and the pool go in that order, all before dir_, which is
    // destroyed with the fixture after TearDown.
    raw_.reset();
    ap_.reset();
    pool_.reset();
  }

  static CreateBillItem line(const char* quantity, const char* price, const char* rate = nullptr) {
    CreateBillItem item;
    item.description = "Beans";
    item.quantity = dec(quantity);
    item.unit_price = dec(price);
    // Without a rate the item keeps whatever tax_rate CreateBillItem starts with.
    if (rate) item.tax_rate = dec(rate);
    return item;
  }

  // A bill of `supplier` with the given lines, in `status`.
  Bill bill(std::vector<CreateBillItem> items, const std::string& status = "approved",
            const Uuid& supplier = Uuid::nil()) {
    CreateBill in;
    // A nil supplier stands for the fixture's own supplier_.
    in.supplier_id = supplier.is_nil() ? supplier_ : supplier;
    in.due_date = Instant::now().plus_days(10);
    in.items = std::move(items);
    auto created = ap_->create_bill(std::move(in));
    EXPECT_TRUE(created.ok()) << created.error();
    if (!created.ok()) return Bill{};
    // The status is written by SQL after creation, so the bill is read again to return it as
    // stored.
    set_status(created.value().id, status);
    return ap_->get_bill(created.value().id).value().value();
  }

  void set_status(const Uuid& bill_id, const std::string& status) {
    EXPECT_EQ(raw_->exec("UPDATE ap_bills SET status = '" + status + "' WHERE id = '" + bill_id.to_string() + "'"),
              SQLITE_OK);
  }

  // The parts are not compared with the amount here, so a test can build a payment whose
  // allocations disagree with its total.
  CreateBillPayment payment(std::vector<std::pair<Uuid, const char*>> allocations, const char* amount) {
    CreateBillPayment p;
    p.supplier_id = supplier_;
    p.amount = dec(amount);
    for (auto& [bill_id, part] : allocations) p.allocations.push_back({bill_id, dec(part)});
    return p;
  }

  Bill reread(const Uuid& id) { return ap_->get_bill(id).value().value(); }
  std::string stored(const std::string& sql) { return raw_->text(sql); }

  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteAccountsPayableRepository> ap_;
  std::unique_ptr<storage::testing::RawDb> raw_;
  // A fresh id per test; the fixture writes no supplier row for it.
  Uuid supplier_ = Uuid::new_v4();
};

}  // namespace kestrune::payables::testing
