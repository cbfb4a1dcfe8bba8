// Customer batch operations: the size limit on all seven, item-by-item
// failure records with their categories and keys, all-or-nothing rollback,
// and the read of many ids with one statement.
#include <gtest/gtest.h>

#include <functional>

#include "engine/domains/customers/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::customers {
namespace {

// Runs the batch calls of SqliteCustomerRepository on a fresh database file and compares what they
// return with what the table then holds. SetUp must call the base version first, because the
// repository is built from the pool opened there. Item-by-item calls succeed as a whole and list
// their failures by input position; atomic calls give either the full result or a single error.
// Stored state is read back by raw SQL on a separate handle, so the checks do not depend on the
// repository under test.
class CustomerBatches : public testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteCustomerRepository>(pool_);
  }
  static CreateCustomer person(const std::string& email) {
    return CreateCustomer{email, "Ann", "Lee"};
  }
  // A failed create is recorded with EXPECT, since ASSERT cannot be used in a function that
  // returns a value. The test then goes on with a default Customer, so later checks may fail as a
  // consequence.
  Customer make(const std::string& email) {
    auto c = repo_->create(person(email));
    EXPECT_TRUE(c.ok()) << c.error();
    return c.ok() ? c.value() : Customer{};
  }
  long long customers() const { return value("SELECT COUNT(*) FROM customers"); }
  // Lives past TearDown, which resets only the base handles, and is destroyed before the temporary
  // directory because derived members go first.
  std::unique_ptr<SqliteCustomerRepository> repo_;
};

TEST_F(CustomerBatches, EveryOperationRefusesMoreThanAThousandItemsBeforeAnyWork) {
  // This row is the witness: an operation that did part of its work before checking the size would
  // change it or add to the count of one.
  const Customer existing = make("keep@example.com");
  std::vector<CreateCustomer> creates;
  std::vector<std::pair<Uuid, UpdateCustomer>> updates;
  std::vector<Uuid> ids;
  for (int i = 0; i < 1001; ++i) {
    creates.push_back(person("u" + std::to_string(i) + "@example.com"));
    UpdateCustomer u;
    u.first_name = "Changed";
    // All 1001 updates and ids aim at the witness row, so a single applied item would show as
    // "Changed" or as a deleted status.
    updates.emplace_back(existing.id, u);
    ids.push_back(existing.id);
  }
  const std::string refused = "Validation error: Batch size 1001 exceeds maximum of 1000";
  // The operations return different result types, so the lambdas reduce them to one string. An
  // accepted batch gives "ok", which fails the comparison with the name of the operation.
  std::vector<std::pair<const char*, std::function<std::string()>>> ops = {
      {"create_batch", [&] { auto r = repo_->create_batch(creates); return r.ok() ? std::string("ok") : r.error().message(); }},
      {"create_batch_atomic", [&] { auto r = repo_->create_batch_atomic(creates); return r.ok() ? std::string("ok") : r.error().message(); }},
      {"update_batch", [&] { auto r = repo_->update_batch(updates); return r.ok() ? std::string("ok") : r.error().message(); }},
      {"update_batch_atomic", [&] { auto r = repo_->update_batch_atomic(updates); return r.ok() ? std::string("ok") : r.error().message(); }},
      {"delete_batch", [&] { auto r = repo_->delete_batch(ids); return r.ok() ? std::string("ok") : r.error().message(); }},
      {"delete_batch_atomic", [&] { auto r = repo_->delete_batch_atomic(ids); return r.ok() ? std::string("ok") : r.error().message(); }},
      {"get_batch", [&] { auto r = repo_->get_batch(ids); return r.ok() ? std::string("ok") : r.error().message(); }},
  };
  for (auto& [name, op] : ops) EXPECT_EQ(op(), refused) << name;
  EXPECT_EQ(customers(), 1);
  auto still = repo_->get(existing.id);
  ASSERT_TRUE(still.ok() && still->has_value());
  EXPECT_EQ((*still)->first_name, "Ann");
  EXPECT_EQ((*still)->status, CustomerStatus::Active);

  // Exactly 1000 is accepted (atomic create skips field checks, so any text goes).
  creates.pop_back();
  // Removing u1000 leaves u0 to u999, which is the largest size allowed.
  auto created = repo_->create_batch_atomic(creates);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->size(), 1000u);
  // The 1000 new rows plus the witness row.
  EXPECT_EQ(customers(), 1001);
}

// An empty list is a success with nothing in it, not a validation error.
TEST_F(CustomerBatches, EmptyBatchesReturnEmptyResults) {
  auto a = repo_->create_batch({});
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->total, 0u);
  EXPECT_TRUE(repo_->create_batch_atomic({}).ok());
  EXPECT_TRUE(repo_->update_batch_atomic({}).ok());
  EXPECT_TRUE(repo_->delete_batch_atomic({}).ok());
  auto g = repo_->get_batch({});
  ASSERT_TRUE(g.ok());
  EXPECT_TRUE(g->empty());
}

TEST_F(CustomerBatches, ItemByItemCreateRecordsTheDuplicateAsAConflict) {
  // The duplicate lies inside the batch: item 0 is already stored when item 1 is tried. Item 2 is
  // still processed after that failure, so the totals are 3 = 1 + 2.
  auto result = repo_->create_batch({person("dup@example.com"), person("dup@example.com"),
                                     CreateCustomer{"x@example.com", "", "Lee"}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->total, 3u);
  EXPECT_EQ(result->succeeded_count, 1u);
  EXPECT_EQ(result->failed_count, 2u);
  ASSERT_EQ(result->failed.size(), 2u);
  // The index is the position in the input, not in the failed list: failed[0] is input item 1 and
  // failed[1] is item 2.
  EXPECT_EQ(result->failed[0].index, 1u);
  // A failed create carries no key, while a failed update carries the customer's id as text.
  EXPECT_EQ(result->failed[0].key, std::nullopt);
  // Category 2 goes with a taken email, 1 with invalid input and, in the update test, 0 with an
  // unknown customer.
  EXPECT_EQ(result->failed[0].category, 2);
  EXPECT_EQ(result->failed[0].message, "Email already exists: dup@example.com");
  EXPECT_EQ(result->failed[1].index, 2u);
  EXPECT_EQ(result->failed[1].category, 1);
  EXPECT_EQ(result->failed[1].message, "Invalid input: customer.first_name - cannot be empty");
  EXPECT_EQ(customers(), 1);
}

TEST_F(CustomerBatches, AtomicCreateRollsBackEverythingOnADuplicate) {
  // The first two items are valid on their own and only the third collides, so a count of zero
  // shows that earlier inserts were undone.
  auto result = repo_->create_batch_atomic(
      {person("one@example.com"), person("dup@example.com"), person("dup@example.com")});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Email already exists: dup@example.com");
  EXPECT_EQ(customers(), 0);
  // No field validation in the atomic flavour.
  auto loose = repo_->create_batch_atomic({CreateCustomer{"not an email", " ", "Lee"}});
  ASSERT_TRUE(loose.ok()) << loose.error();
  EXPECT_EQ((*loose)[0].status, CustomerStatus::Active);
  EXPECT_EQ((*loose)[0].created_at, (*loose)[0].updated_at);
}

TEST_F(CustomerBatches, ItemByItemUpdateAndDeleteReportKeysAndCategories) {
  const Customer a = make("a@example.com");
  const Customer b = make("b@example.com");
  const Uuid unknown = Uuid::new_v4();
  UpdateCustomer rename;
  rename.first_name = "Renamed";
  UpdateCustomer steal;
  steal.email = "b@example.com";
  // Item 0 succeeds, item 1 has an unknown id and item 2 asks for an email that b owns. The rename
  // of a stays although a later item for the same customer fails.
  auto updated = repo_->update_batch({{a.id, rename}, {unknown, rename}, {a.id, steal}});
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ(updated->succeeded_count, 1u);
  ASSERT_EQ(updated->failed.size(), 2u);
  EXPECT_EQ(updated->failed[0].index, 1u);
  EXPECT_EQ(updated->failed[0].key, unknown.to_string());
  EXPECT_EQ(updated->failed[0].category, 0);
  EXPECT_EQ(updated->failed[0].message, "Customer not found: " + unknown.to_string());
  EXPECT_EQ(updated->failed[1].key, a.id.to_string());
  EXPECT_EQ(updated->failed[1].category, 2);
  EXPECT_EQ(updated->succeeded[0].first_name, "Renamed");

  auto deleted = repo_->delete_batch({b.id, unknown});
  ASSERT_TRUE(deleted.ok());
  // Deleting an unknown id counts as a success and the id is listed like the others, so this list
  // does not prove that a customer existed.
  EXPECT_EQ(deleted->succeeded, (std::vector<Uuid>{b.id, unknown}));
  EXPECT_EQ(deleted->failed_count, 0u);
  // The row remains with a changed status; the delete does not remove it.
  EXPECT_EQ(text("SELECT status FROM customers WHERE id = '" + b.id.to_string() + "'"), "deleted");
}

TEST_F(CustomerBatches, AtomicUpdateAppliesInOrderOrNotAtAll) {
  const Customer a = make("a@example.com");
  UpdateCustomer first;
  first.first_name = "First";
  UpdateCustomer second;
  second.last_name = "Second";
  // Both items name the same customer, so the second has to build on the uncommitted result of the
  // first.
  auto twice = repo_->update_batch_atomic({{a.id, first}, {a.id, second}});
  ASSERT_TRUE(twice.ok()) << twice.error();
  ASSERT_EQ(twice->size(), 2u);
  // The returned customers are the states after the individual steps: the first still has "Lee",
  // the second has both changes.
  EXPECT_EQ((*twice)[0].first_name, "First");
  EXPECT_EQ((*twice)[0].last_name, "Lee");
  EXPECT_EQ((*twice)[1].first_name, "First");
  EXPECT_EQ((*twice)[1].last_name, "Second");
  // Version 1 from the create, then one step for each of the two updates.
  EXPECT_EQ(value("SELECT version FROM customers"), 3);

  const Uuid unknown = Uuid::new_v4();
  UpdateCustomer third;
  third.first_name = "Lost";
  // The first item could be applied alone. The unknown id in the second undoes it, so the name
  // stays "First" and the version stays 3.
  auto failed = repo_->update_batch_atomic({{a.id, third}, {unknown, third}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), CommerceError::Kind::CustomerNotFound);
  EXPECT_EQ(text("SELECT first_name FROM customers"), "First");
  EXPECT_EQ(value("SELECT version FROM customers"), 3);

  UpdateCustomer bad_phone;
  bad_phone.phone = "123";
  // The same check with a validation failure: "123" has three digits where seven are needed, and
  // the valid first item must leave no trace.
  auto invalid = repo_->update_batch_atomic({{a.id, third}, {a.id, bad_phone}});
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().message(), "Validation error: Phone number must have at least 7 digits");
  EXPECT_EQ(text("SELECT first_name FROM customers"), "First");
}

TEST_F(CustomerBatches, AtomicDeleteSharesOneInstantAndSkipsUnknownIds) {
  const Customer a = make("a@example.com");
  const Customer b = make("b@example.com");
  const Customer c = make("c@example.com");
  // Four ids give two deleted rows: a is listed twice and one id is unknown, and neither makes the
  // call fail.
  ASSERT_TRUE(repo_->delete_batch_atomic({a.id, Uuid::new_v4(), b.id, a.id}).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM customers WHERE status = 'deleted'"), 2);
  // One distinct updated_at shows that a and b were stamped with the same time, not with one clock
  // reading per row.
  EXPECT_EQ(value("SELECT COUNT(DISTINCT updated_at) FROM customers WHERE status = 'deleted'"), 1);
  // Deleting leaves the version at 1, unlike an update.
  EXPECT_EQ(value("SELECT MAX(version) FROM customers"), 1);
  EXPECT_EQ(text("SELECT status FROM customers WHERE id = '" + c.id.to_string() + "'"), "active");
}

TEST_F(CustomerBatches, GetBatchReturnsEachFoundCustomerOnce) {
  const Customer a = make("a@example.com");
  const Customer b = make("b@example.com");
  ASSERT_TRUE(repo_->delete_customer(b.id).ok());
  // Four ids give two customers: the repeated a comes back once, the unknown id is left out, and b
  // is returned although it is deleted.
  auto found = repo_->get_batch({a.id, Uuid::new_v4(), a.id, b.id});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 2u);
  int deleted = 0;
  // The comparison adds 0 or 1. Counting avoids relying on the order of the results, which is not
  // checked here.
  for (const Customer& c : *found) deleted += c.status == CustomerStatus::Deleted;
  EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace kestrune::customers
