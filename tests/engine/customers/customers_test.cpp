// Customers: the event published on create, the optimistic update, the soft
// delete, the stored-status reader and the keyset list order.
#include <gtest/gtest.h>

#include "engine/domains/customers/repository.hpp"
#include "engine/domains/customers/service.hpp"
#include "engine/events/event_bus.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::customers {
namespace {

// Exercises single-customer work at two levels: create_customer, which stores through the
// repository and then publishes to an event bus, and the repository called directly. Input is
// checked in both, with different rules and different field names in the messages. Raw SQL on the
// fixture's handle plants states that the repository would not write itself, such as odd status
// texts or equal timestamps, and reads columns the Customer checks leave out, such as the version.
class Customers : public testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteCustomerRepository>(pool_);
  }
  std::unique_ptr<SqliteCustomerRepository> repo_;
};

TEST_F(Customers, CreatePublishesOneEventAfterTheCommitAndNoneOnFailure) {
  events::EventBus bus;
  // Subscribed before the create, so that the event reaches this subscriber as well as the bus's
  // store.
  auto subscriber = bus.subscribe();
  auto created = create_customer(*repo_, bus, CreateCustomer{"ann@example.com", "Ann", "Lee"});
  ASSERT_TRUE(created.ok()) << created.error();
  auto events = bus.store().snapshot();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_type(), "customer_created");
  const auto* payload = events[0].get<events::CustomerCreated>();
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->customer_id, created->id);
  EXPECT_EQ(payload->email, "ann@example.com");
  // The event carries the stored creation time, not a later clock reading.
  EXPECT_EQ(payload->timestamp, created->created_at);

  // Duplicate (storage refuses) and pre-check failures publish nothing.
  auto duplicate = create_customer(*repo_, bus, CreateCustomer{"ann@example.com", "Ann", "Lee"});
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message(), "Email already exists: ann@example.com");
  auto blank = create_customer(*repo_, bus, CreateCustomer{"bob@example.com", " ", "Lee"});
  ASSERT_FALSE(blank.ok());
  // The field is named without the "customer." prefix that the repository uses, which shows that
  // the check before storage refused it.
  EXPECT_EQ(blank.error().message(), "Invalid input: first_name - cannot be empty");
  EXPECT_EQ(bus.store().size(), 1u);
  // The live subscriber must agree with the store: one event after three attempts.
  const auto broadcast = subscriber->drain();
  ASSERT_EQ(broadcast.size(), 1u);
  EXPECT_EQ(broadcast[0].get<events::CustomerCreated>()->customer_id, created->id);
  EXPECT_EQ(value("SELECT COUNT(*) FROM customers"), 1);
}

TEST_F(Customers, PreCheckReportsTheFirstIssue) {
  struct Case {
    CreateCustomer input;
    const char* message;
  };
  // In the first case all three fields are empty and only the email is reported. A lone tab counts
  // as empty, and a phone may be absent but not blank.
  const Case cases[] = {
      {{"", "", ""}, "Invalid input: email - cannot be empty"},
      {{"not-an-email", "Ann", "Lee"}, "Invalid input: email - must be a valid email address"},
      {{"a@example.com", "Ann", "\t"}, "Invalid input: last_name - cannot be empty"},
      {{"a@example.com", "Ann", "Lee", std::string(" ")},
       "Invalid input: phone - cannot be empty if provided"},
  };
  for (const Case& c : cases) {
    auto checked = c.input.validate();
    ASSERT_FALSE(checked.ok()) << c.message;
    EXPECT_EQ(checked.error().message(), c.message);
  }
  // The length limit is not part of this check: 101 characters pass here, and the repository
  // refuses them.
  EXPECT_TRUE((CreateCustomer{"a@example.com", std::string(101, 'x'), "Lee"}).validate().ok());
}

TEST_F(Customers, CreateReadsBackEqualAndSoftDeleteKeepsTheEmailTaken) {
  auto created = repo_->create(CreateCustomer{" ann@example.com ", "Ann", "Lee"});
  ASSERT_TRUE(created.ok()) << created.error();
  auto read = repo_->get(created->id);
  ASSERT_TRUE(read.ok() && read->has_value());
  // What create returned must equal what a new read of the row gives.
  EXPECT_EQ(**read, *created);
  EXPECT_TRUE((*read)->tags.empty());
  EXPECT_FALSE((*read)->metadata.has_value());
  // Stored with its blanks: the bare address is another customer.
  ASSERT_TRUE(repo_->create(CreateCustomer{"ann@example.com", "Ann", "Lee"}).ok());
  // Deleting twice, or deleting an unknown id, succeeds, so a caller may repeat a delete without
  // harm.
  ASSERT_TRUE(repo_->delete_customer(created->id).ok());
  ASSERT_TRUE(repo_->delete_customer(created->id).ok());
  ASSERT_TRUE(repo_->delete_customer(Uuid::new_v4()).ok());
  auto again = repo_->create(CreateCustomer{" ann@example.com ", "Ann", "Lee"});
  ASSERT_FALSE(again.ok());
  // Two blanks follow the colon: one belongs to the message and one to the stored address.
  EXPECT_EQ(again.error().message(), "Email already exists:  ann@example.com ");
  // Lookup by email also returns deleted customers, so callers have to look at the status.
  auto deleted = repo_->get_by_email(" ann@example.com ");
  ASSERT_TRUE(deleted.ok() && deleted->has_value());
  EXPECT_EQ((*deleted)->status, CustomerStatus::Deleted);
  auto first_name = repo_->create(CreateCustomer{"x@example.com", std::string(101, 'x'), "Lee"});
  ASSERT_FALSE(first_name.ok());
  EXPECT_EQ(first_name.error().message(),
            "Invalid input: customer.first_name - cannot exceed 100 characters");
}

TEST_F(Customers, UpdateAdvancesTheVersionAndGuardsTheEmail) {
  auto a = repo_->create(CreateCustomer{"a@example.com", "Ann", "Lee"});
  auto b = repo_->create(CreateCustomer{"b@example.com", "Bob", "Ray"});
  ASSERT_TRUE(a.ok() && b.ok());
  // An update without fields still writes the row and moves the version from 1 to 2.
  auto nothing = repo_->update(a->id, UpdateCustomer{});
  ASSERT_TRUE(nothing.ok()) << nothing.error();
  EXPECT_EQ(nothing->email, "a@example.com");
  // Not strictly greater, because two clock readings close together can be equal.
  EXPECT_GE(nothing->updated_at, a->updated_at);
  EXPECT_EQ(value("SELECT version FROM customers WHERE email = 'a@example.com'"), 2);

  UpdateCustomer own;
  // Setting a customer's own address again is no conflict; the uniqueness check must leave out the
  // row being updated.
  own.email = "a@example.com";
  EXPECT_TRUE(repo_->update(a->id, own).ok());
  UpdateCustomer steal;
  steal.email = "b@example.com";
  auto stolen = repo_->update(a->id, steal);
  ASSERT_FALSE(stolen.ok());
  EXPECT_EQ(stolen.error().kind(), CommerceError::Kind::EmailAlreadyExists);

  const Uuid unknown = Uuid::new_v4();
  auto missing = repo_->update(unknown, UpdateCustomer{});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Customer not found: " + unknown.to_string());

  UpdateCustomer revive;
  revive.status = CustomerStatus::Suspended;
  revive.tags = std::vector<std::string>{"vip", "b2b"};
  auto revived = repo_->update(a->id, revive);
  ASSERT_TRUE(revived.ok());
  EXPECT_EQ(revived->status, CustomerStatus::Suspended);
  // The tags are stored in one column as compact JSON text.
  EXPECT_EQ(text("SELECT tags FROM customers WHERE email = 'a@example.com'"), "[\"vip\",\"b2b\"]");
}

TEST_F(Customers, ReadIntoGivesWhatGetGivesAndEmptiesOnAMiss) {
  CreateCustomer input{"ann@example.com", "Ann", "Lee"};
  // A non-empty tag list makes the comparison cover a nested value too.
  input.tags = std::vector<std::string>{"vip"};
  auto created = repo_->create(input);
  ASSERT_TRUE(created.ok()) << created.error();
  auto read = repo_->get(created->id);
  ASSERT_TRUE(read.ok() && read->has_value());
  std::optional<Customer> into;
  ASSERT_TRUE(repo_->get_into(created->id, into).ok());
  ASSERT_TRUE(into.has_value());
  EXPECT_EQ(*into, **read);
  EXPECT_EQ(into->id, created->id);
  EXPECT_EQ(into->tags, std::vector<std::string>{"vip"});
  // The variable still holds the customer from the previous call. A miss has to empty it, or a
  // caller reusing it would take the old customer for the new one.
  ASSERT_TRUE(repo_->get_into(Uuid::new_v4(), into).ok());
  EXPECT_FALSE(into.has_value());
}

TEST_F(Customers, StoredStatusTextsAreReadCaseInsensitivelyButNotTrimmed) {
  auto a = repo_->create(CreateCustomer{"a@example.com", "Ann", "Lee"});
  ASSERT_TRUE(a.ok());
  // Written past the repository, so that the reader meets a spelling that is not the usual lower
  // case.
  ASSERT_EQ(exec("UPDATE customers SET status = 'SusPended'"), SQLITE_OK);
  auto read = repo_->get(a->id);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)->status, CustomerStatus::Suspended);
  ASSERT_EQ(exec("UPDATE customers SET status = ' active'"), SQLITE_OK);
  auto bad = repo_->get(a->id);
  // An unreadable status fails the whole read. It is neither reported as a missing customer nor
  // replaced by a default.
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), CommerceError::Kind::DatabaseError);
  // The two adjacent literals join to give ' active' with its leading blank. Only a part is
  // searched for, as the message may have more text around it.
  EXPECT_NE(bad.error().message().find(
                "Invalid kestrune_core::models::customer::CustomerStatus for customer.status: ' "
                "active' - Matching variant not found"),
            std::string::npos);
}

TEST_F(Customers, ListPagesByKeysetNewestFirstAndCountIgnoresPaging) {
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(repo_->create(CreateCustomer{"c" + std::to_string(i) + "@example.com", "C", "D"}).ok());
  // Two rows with one created_at: the larger id comes first.
  ASSERT_EQ(exec("UPDATE customers SET created_at = '2024-01-01T00:00:00+00:00'"), SQLITE_OK);
  CustomerFilter page;
  page.limit = 2;
  auto first = repo_->list(page);
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first->size(), 2u);
  EXPECT_GT((*first)[0].id, (*first)[1].id);
  // The cursor is the last row of the first page, as its time text and id. The next page starts
  // strictly below it, so that row is not repeated.
  page.cursor = CustomerCursor{"2024-01-01T00:00:00+00:00", (*first)[1].id.to_string()};
  page.offset = 100;  // ignored with a cursor
  auto second = repo_->list(page);
  ASSERT_TRUE(second.ok());
  ASSERT_EQ(second->size(), 2u);
  EXPECT_LT((*second)[0].id, (*first)[1].id);
  // The same filter, with its limit of 2, cursor and offset, still counts all five rows.
  auto counted = repo_->count(page);
  ASSERT_TRUE(counted.ok());
  EXPECT_EQ(counted.value(), 5);
  CustomerFilter any;
  // No stored address contains an underscore, yet all five match: the text works as a LIKE
  // pattern, in which _ stands for any one character.
  any.email = "_";
  EXPECT_EQ(repo_->list(any)->size(), 5u);
}

}  // namespace
}  // namespace kestrune::customers
