// Customer addresses: input checks, default flags and the customer's two
// default pointers through add, set-default, update and delete in every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "engine/domains/customers/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::customers {
namespace {

// Drives the address methods of SqliteCustomerRepository and reads the outcome back with plain
// SQL. Two records of "default" are watched: the is_default flag on an address and the shipping
// and billing pointers on the customer. They can disagree, which is why shipping, billing and
// flagged read them separately. SetUp creates one customer, input builds a valid address for it
// that a test may alter, and add stores one and returns its id.
class CustomerAddresses : public testing::DatabaseFile {
 protected:
  void SetUp() override {
    // The base set-up runs before pool_ is handed to the repository.
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteCustomerRepository>(pool_);
    auto c = repo_->create(CreateCustomer{"ann@example.com", "Ann", "Lee"});
    // A fatal failure here makes the framework skip the test body, so customer_ is set whenever a
    // test runs.
    ASSERT_TRUE(c.ok()) << c.error();
    customer_ = c->id;
  }

  // Valid as it stands. The optional line2, state, phone and company stay absent, and type may be
  // absent too.
  CreateCustomerAddress input(std::optional<AddressType> type, bool is_default) const {
    CreateCustomerAddress a;
    a.customer_id = customer_;
    a.address_type = type;
    a.first_name = "Ann";
    a.last_name = "Lee";
    a.line1 = "1 Main St";
    a.city = "Springfield";
    a.postal_code = "12345";
    a.country = "US";
    a.is_default = is_default;
    return a;
  }

  // Returns the nil id when the insert fails, after recording the error.
  Uuid add(std::optional<AddressType> type, bool is_default) {
    auto a = repo_->add_address(input(type, is_default));
    EXPECT_TRUE(a.ok()) << a.error();
    return a.ok() ? a->id : Uuid();
  }

  // Yields the id as text, or "<null>" when no default is set.
  std::string shipping() const {
    return text("SELECT default_shipping_address_id FROM customers WHERE id = '" +
                customer_.to_string() + "'");
  }
  std::string billing() const {
    return text("SELECT default_billing_address_id FROM customers WHERE id = '" +
                customer_.to_string() + "'");
  }
  // Reads the address's own flag and says nothing about which pointer, if any, names it.
  bool flagged(const Uuid& id) const {
    return value("SELECT is_default FROM customer_addresses WHERE id = '" + id.to_string() +
                 "'") == 1;
  }

  std::unique_ptr<SqliteCustomerRepository> repo_;
  Uuid customer_;
};

TEST_F(CustomerAddresses, InputChecksStopAtTheFirstFailureAndWriteNothing) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*edit)(CreateCustomerAddress&);
    const char* message;
  };
  // The first row also has a postal code that is too short, yet the error names the customer id,
  // which fixes the order of the checks. Over-long texts are one character past the limit, 256
  // against 255 and 65 against 64. A blank line2 is refused although an absent one is accepted.
  const Case cases[] = {
      {"nil customer first", [](CreateCustomerAddress& a) { a.customer_id = Uuid(); a.postal_code = "1"; },
       "Invalid input: customer_address.customer_id - cannot be nil"},
      {"blank first name", [](CreateCustomerAddress& a) { a.first_name = "  "; },
       "Invalid input: customer_address.first_name - cannot be empty"},
      {"long city", [](CreateCustomerAddress& a) { a.city = std::string(256, 'c'); },
       "Invalid input: customer_address.city - cannot exceed 255 characters"},
      {"short postal code", [](CreateCustomerAddress& a) { a.postal_code = "12"; },
       "Validation error: Postal code must be at least 3 characters"},
      {"blank line2", [](CreateCustomerAddress& a) { a.line2 = "   "; },
       "Invalid input: customer_address.line2 - cannot be empty"},
      {"long state", [](CreateCustomerAddress& a) { a.state = std::string(65, 's'); },
       "Invalid input: customer_address.state - cannot exceed 64 characters"},
      {"bad phone", [](CreateCustomerAddress& a) { a.phone = "12345"; },
       "Validation error: Phone number must have at least 7 digits"},
  };
  for (const Case& c : cases) {
    // Starts from a valid address each time, so the edit is the only thing wrong with it.
    CreateCustomerAddress a = input(AddressType::Both, true);
    c.edit(a);
    auto added = repo_->add_address(a);
    ASSERT_FALSE(added.ok()) << c.name;
    EXPECT_EQ(added.error().message(), c.message) << c.name;
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM customer_addresses"), 0);
  // The inputs asked to be the default, so a write that slipped through would have moved this
  // pointer.
  EXPECT_EQ(shipping(), "<null>");
}

TEST_F(CustomerAddresses, AddStoresBothByDefaultAndReturnsTheStoredRow) {
  auto added = repo_->add_address(input(std::nullopt, false));
  ASSERT_TRUE(added.ok()) << added.error();
  // No type was given, and the row comes back as Both.
  EXPECT_EQ(added->address_type, AddressType::Both);
  EXPECT_FALSE(added->is_default);
  EXPECT_EQ(added->created_at, added->updated_at);
  const std::string before = text("SELECT updated_at FROM customers");
  auto all = repo_->get_addresses(customer_);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0], *added);
  // An undefaulted address moves no pointer and leaves the customer's updated_at.
  EXPECT_EQ(shipping(), "<null>");
  EXPECT_EQ(text("SELECT updated_at FROM customers"), before);
  // An unknown customer gives an empty list, not an error.
  auto none = repo_->get_addresses(Uuid::new_v4());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(CustomerAddresses, AddOfAnUnknownCustomerFailsOnTheForeignKey) {
  CreateCustomerAddress a = input(AddressType::Shipping, true);
  // A fresh id passes the nil check but names no customer row, so the failure comes from the
  // insert and not from the input checks.
  a.customer_id = Uuid::new_v4();
  auto added = repo_->add_address(a);
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().kind(), CommerceError::Kind::ValidationError);
  EXPECT_EQ(value("SELECT COUNT(*) FROM customer_addresses"), 0);
}

TEST_F(CustomerAddresses, DefaultsOfOneTypeLeaveTheOtherTypeAlone) {
  // Of type Both, so one default sets both pointers.
  const Uuid both = add(AddressType::Both, true);
  EXPECT_EQ(shipping(), both.to_string());
  EXPECT_EQ(billing(), both.to_string());
  // Takes over the shipping pointer only. "Both" covers shipping, so that address loses its flag
  // while the billing pointer goes on naming it.
  const Uuid ship = add(AddressType::Shipping, true);
  // The new shipping default clears the "both" flag; the billing pointer still names it.
  EXPECT_TRUE(flagged(ship));
  EXPECT_FALSE(flagged(both));
  EXPECT_EQ(shipping(), ship.to_string());
  EXPECT_EQ(billing(), both.to_string());
  // A billing default leaves the flag of the shipping address alone.
  const Uuid bill = add(AddressType::Billing, true);
  EXPECT_TRUE(flagged(ship));
  EXPECT_TRUE(flagged(bill));
  EXPECT_EQ(billing(), bill.to_string());
}

TEST_F(CustomerAddresses, SetDefaultFollowsTheArgumentNotTheStoredType) {
  const Uuid ship = add(AddressType::Shipping, false);
  const Uuid bill = add(AddressType::Billing, true);
  // The address is stored as shipping but made the billing default: the billing pointer moves to
  // it, it gains the flag, and the former billing default loses its own. The stored type stays
  // shipping.
  ASSERT_TRUE(repo_->set_default_address(customer_, ship, AddressType::Billing).ok());
  EXPECT_EQ(billing(), ship.to_string());
  EXPECT_TRUE(flagged(ship));
  EXPECT_FALSE(flagged(bill));
  EXPECT_EQ(text("SELECT address_type FROM customer_addresses WHERE id = '" + ship.to_string() + "'"),
            "shipping");

  // An id that does not exist is NotFound, whereas an existing address of another customer, tried
  // below, is a validation error.
  auto unknown = repo_->set_default_address(customer_, Uuid::new_v4(), AddressType::Both);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().kind(), CommerceError::Kind::NotFound);
  auto other = repo_->create(CreateCustomer{"bob@example.com", "Bob", "Ray"});
  ASSERT_TRUE(other.ok());
  auto foreign = repo_->set_default_address(other->id, ship, AddressType::Both);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().message(), "Validation error: Address does not belong to customer");
}

TEST_F(CustomerAddresses, UpdateRewritesTheTextsOnly) {
  CreateCustomerAddress first = input(AddressType::Shipping, true);
  first.company = "Acme";
  auto added = repo_->add_address(first);
  ASSERT_TRUE(added.ok());
  // Type and default flag differ from the stored row on purpose; the checks below show that the
  // update ignores both.
  CreateCustomerAddress change = input(AddressType::Billing, false);
  change.city = "Shelbyville";
  auto updated = repo_->update_address(added->id, change);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated->city, "Shelbyville");
  EXPECT_EQ(updated->company, std::nullopt);  // absent optional text clears the column
  EXPECT_EQ(updated->address_type, AddressType::Shipping);
  EXPECT_TRUE(updated->is_default);
  EXPECT_EQ(updated->created_at, added->created_at);

  // Unlike set_default_address, an update gives an unknown id the same answer as another
  // customer's address.
  auto unknown = repo_->update_address(Uuid::new_v4(), change);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Validation error: Address does not belong to customer");
  auto other = repo_->create(CreateCustomer{"bob@example.com", "Bob", "Ray"});
  ASSERT_TRUE(other.ok());
  // The owner is taken from the input, so changing it makes the stored address a foreign one.
  change.customer_id = other->id;
  auto foreign = repo_->update_address(added->id, change);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().message(), "Validation error: Address does not belong to customer");
}

TEST_F(CustomerAddresses, DeleteOfAnUnknownAddressIsNotFound) {
  auto deleted = repo_->delete_address(Uuid::new_v4());
  ASSERT_FALSE(deleted.ok());
  // Deleting nothing is reported as an error, not as a silent success.
  EXPECT_EQ(deleted.error().kind(), CommerceError::Kind::NotFound);
}

// Three addresses set up so that each pointer kind is exercised: A ("both",
// was the default of both, now unflagged but still the billing pointer), B
// (shipping default), C (a shipping address made the billing default later,
// so it is flagged while its stored type is shipping). Deleting them in every
// order must leave pointers that name only surviving addresses, and must clear
// a pointer exactly when the address it names goes.
TEST_F(CustomerAddresses, PointersNeverNameADeletedAddressInAnyDeleteOrder) {
  // Must start sorted: next_permutation stops after the last arrangement, so only an ascending
  // start gives all six orders.
  std::array<int, 3> order = {0, 1, 2};
  do {
    // Each round starts with no addresses and no pointers, whatever the previous order left.
    ASSERT_EQ(exec("DELETE FROM customer_addresses"), SQLITE_OK);
    ASSERT_EQ(exec("UPDATE customers SET default_shipping_address_id = NULL, "
                   "default_billing_address_id = NULL"),
              SQLITE_OK);
    // A takes both pointers, then B takes shipping away from it and clears its flag.
    const Uuid a = add(AddressType::Both, true);
    const Uuid b = add(AddressType::Shipping, true);
    const Uuid c = add(AddressType::Shipping, false);
    ASSERT_TRUE(repo_->set_default_address(customer_, c, AddressType::Billing).ok());
    // Billing now names C, shipping names B; A is unflagged and named by nothing.
    ASSERT_EQ(shipping(), b.to_string());
    ASSERT_EQ(billing(), c.to_string());
    // Point billing back at the unflagged A, as an older default left behind.
    ASSERT_TRUE(repo_->set_default_address(customer_, a, AddressType::Billing).ok());
    // Every shipping default also clears the flag of a "both" address, which is how A ends up
    // unflagged while billing still names it.
    ASSERT_TRUE(repo_->set_default_address(customer_, b, AddressType::Shipping).ok());
    ASSERT_TRUE(repo_->set_default_address(customer_, c, AddressType::Shipping).ok());
    ASSERT_TRUE(repo_->set_default_address(customer_, b, AddressType::Shipping).ok());
    // Now: shipping -> B (flagged), billing -> A (flag cleared by the shipping
    // clears, since A is "both"), C unflagged.
    ASSERT_EQ(shipping(), b.to_string());
    ASSERT_EQ(billing(), a.to_string());
    ASSERT_FALSE(flagged(a));

    // The numbers in order index this array: 0 is A, 1 is B, 2 is C.
    const std::array<Uuid, 3> ids = {a, b, c};
    std::map<std::string, bool> alive = {{a.to_string(), true}, {b.to_string(), true},
                                         {c.to_string(), true}};
    // A small model of the two pointers, updated next to the database and compared after each
    // delete.
    std::string expect_shipping = b.to_string();
    std::string expect_billing = a.to_string();
    for (int k : order) {
      const std::string gone = ids[k].to_string();
      ASSERT_TRUE(repo_->delete_address(ids[k]).ok());
      alive[gone] = false;
      // For the order B, A, C: deleting B empties shipping while billing still names A, deleting A
      // empties billing, and deleting C changes nothing.
      if (expect_shipping == gone) expect_shipping = "<null>";
      if (expect_billing == gone) expect_billing = "<null>";
      // Checked after each step, so a pointer that is wrong only for a while is caught too.
      EXPECT_EQ(shipping(), expect_shipping) << "after deleting " << k;
      EXPECT_EQ(billing(), expect_billing) << "after deleting " << k;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

// The delete has to compare each pointer with the id that goes. Judging by flag and stored type
// would empty the shipping pointer here, although it names A.
TEST_F(CustomerAddresses, DeletingAFlaggedAddressKeepsAPointerThatNamesAnother) {
  const Uuid a = add(AddressType::Shipping, true);
  const Uuid c = add(AddressType::Shipping, false);
  ASSERT_TRUE(repo_->set_default_address(customer_, c, AddressType::Billing).ok());
  // C is flagged with stored type shipping, but the shipping pointer names A.
  ASSERT_EQ(shipping(), a.to_string());
  ASSERT_TRUE(repo_->delete_address(c).ok());
  EXPECT_EQ(shipping(), a.to_string());
  // This pointer did name C, so it is emptied.
  EXPECT_EQ(billing(), "<null>");
}

TEST_F(CustomerAddresses, StoredTypeTextsReadCaseInsensitivelyAndBadOnesFailTheRow) {
  const Uuid a = add(AddressType::Billing, false);
  // Written with plain SQL to get a spelling into the column that was not stored by add_address.
  ASSERT_EQ(exec("UPDATE customer_addresses SET address_type = 'BILLING'"), SQLITE_OK);
  auto read = repo_->get_addresses(customer_);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)[0].address_type, AddressType::Billing);
  // "home" matches no address type in any case.
  ASSERT_EQ(exec("UPDATE customer_addresses SET address_type = 'home', is_default = 1"), SQLITE_OK);
  auto bad = repo_->get_addresses(customer_);
  ASSERT_FALSE(bad.ok());
  // Looks for the text inside the message, so whatever surrounds it is left open.
  EXPECT_NE(bad.error().message().find("Invalid kestrune_core::models::customer::AddressType for "
                                       "customer_address.address_type: 'home' - Matching variant "
                                       "not found"),
            std::string::npos);
  // The unreadable type stops the delete as well, and the count below shows that the row is still
  // there.
  auto deleted = repo_->delete_address(a);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().kind(), CommerceError::Kind::DatabaseError);
  EXPECT_EQ(value("SELECT COUNT(*) FROM customer_addresses"), 1);
}

}  // namespace
}  // namespace kestrune::customers
