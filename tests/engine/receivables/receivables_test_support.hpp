// Fixture of the receivables engine tests: a database file with customers,
// invoices and payments seeded by plain SQL (amounts, dates and statuses
// exactly as the case needs them), and the receivables repository.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/domains/customers/repository.hpp"
#include "engine/domains/invoicing/receivables_repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::invoicing::testing {

// Puts a test in front of the receivables repository with rows the test chose itself. SetUp opens
// the database through the base fixture, builds the repository on the same pool and creates two
// customers; a test then seeds invoices or payments by SQL, calls ar_, and reads the tables back
// with column and rows. Because the seeding goes around the repository, an invoice can start in a
// state that no repository call produced.
inline Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

class ReceivablesStore : public customers::testing::DatabaseFile {
 protected:
  // The base SetUp has to run first: the repository and customer() both work on the pool_ of the
  // base fixture.
  void SetUp() override {
    DatabaseFile::SetUp();
    ar_ = std::make_unique<SqliteAccountsReceivableRepository>(pool_);
    ann_ = customer("ann@example.com", "Ann", "Lee");
    bob_ = customer("bob@example.com", "Bob", "Ray");
  }

  Uuid customer(const std::string& email, const std::string& first, const std::string& last) {
    customers::SqliteCustomerRepository customers(pool_);
    auto c = customers.create(customers::CreateCustomer{email, first, last});
    EXPECT_TRUE(c.ok()) << c.error();
    // EXPECT records the failure but lets the helper go on, so a random id is returned instead of
    // reading a customer that is not there.
    return c.ok() ? c->id : Uuid::new_v4();
  }

  struct InvoiceSeed {
    std::string total = "100.00";
    std::optional<std::string> balance;  // the total when absent
    std::string paid = "0";
    std::string status = "sent";
    std::optional<Instant> due;      // 10 days ahead when absent
    std::optional<Instant> created;  // now when absent
  };

  // Balance and paid are independent: paid "40.00" alone still leaves balance_due at the total of
  // 100.00. Invoice date, creation time and update time all take the same created instant.
  Uuid invoice(const Uuid& customer_id, InvoiceSeed seed) {
    const Uuid id = Uuid::new_v4();
    const Instant now = Instant::now();
    const std::string created = seed.created.value_or(now).to_rfc3339();
    const std::string due = seed.due.value_or(now.plus_days(10)).to_rfc3339();
    const std::string sql =
        "INSERT INTO invoices (id, invoice_number, customer_id, status, invoice_date, due_date, subtotal, total, "
        "amount_paid, balance_due, created_at, updated_at) VALUES ('" +
        id.to_string() + "', 'INV-" + id.to_string().substr(0, 8) + "', '" + customer_id.to_string() + "', '" +
        seed.status + "', '" + created + "', '" + due + "', '" + seed.total + "', '" + seed.total + "', '" + seed.paid +
        "', '" + seed.balance.value_or(seed.total) + "', '" + created + "', '" + created + "')";
    EXPECT_EQ(exec(sql), SQLITE_OK) << sql;
    return id;
  }
  Uuid invoice(const Uuid& customer_id, const std::string& total) {
    InvoiceSeed seed;
    seed.total = total;
    return invoice(customer_id, seed);
  }

  // A payment row; `customer_id` absent leaves the column NULL.
  Uuid payment(const std::string& amount, std::optional<Uuid> customer_id) {
    const Uuid id = Uuid::new_v4();
    const std::string now = Instant::now().to_rfc3339();
    // The quotes are part of the value, so that an absent customer becomes the SQL keyword NULL
    // and not the text 'NULL'.
    const std::string customer = customer_id ? "'" + customer_id->to_string() + "'" : "NULL";
    EXPECT_EQ(exec("INSERT INTO payments (id, payment_number, customer_id, status, amount, created_at, updated_at) "
                   "VALUES ('" + id.to_string() + "', 'PAY-" + id.to_string().substr(0, 8) + "', " + customer +
                   ", 'captured', '" + amount + "', '" + now + "', '" + now + "')"),
              SQLITE_OK);
    return id;
  }

  std::string column(const Uuid& invoice_id, const std::string& name) const {
    return text("SELECT " + name + " FROM invoices WHERE id = '" + invoice_id.to_string() + "'");
  }
  long long rows(const std::string& table) const { return value("SELECT COUNT(*) FROM " + table); }

  std::unique_ptr<SqliteAccountsReceivableRepository> ar_;
  Uuid ann_;
  Uuid bob_;
};

}  // namespace kestrune::invoicing::testing
