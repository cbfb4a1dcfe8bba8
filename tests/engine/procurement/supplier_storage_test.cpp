// Suppliers: creation with a generated code and defaults, codes compared
// exactly, the merged update, deactivation, the list with its search taken
// literally, and a count that narrows as the list does.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/engine/procurement/purchase_order_test_support.hpp"

namespace kestrune::procurement {
namespace {

using testing::dec;

// Helpers that unwrap repository results so the tests can compare plain values. Each records a
// failed call as a test failure and returns a stand-by value, so the test goes on.
class SupplierStore : public testing::PurchaseOrderDatabase {
 protected:
  Supplier named(const std::string& name, std::optional<std::string> country = std::nullopt) {
    CreateSupplier input;
    input.name = name;
    input.country = std::move(country);
    auto created = repo_->create_supplier(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Supplier{};
  }
  // Keeps the order the repository returned, so comparing with a list of names checks sorting as
  // well as filtering.
  std::vector<std::string> names(const SupplierFilter& filter) {
    auto listed = repo_->list_suppliers(filter);
    EXPECT_TRUE(listed.ok()) << listed.error();
    std::vector<std::string> out;
    if (listed.ok())
      for (const Supplier& s : listed.value()) out.push_back(s.name);
    return out;
  }
  // -1 can never be a real count, so a failed call cannot pass for an expected 0.
  std::int64_t counted(const SupplierFilter& filter) {
    auto n = repo_->count_suppliers(filter);
    EXPECT_TRUE(n.ok()) << n.error();
    return n.ok() ? n.value() : -1;
  }
  // Reads the stored text itself, which shows the written form, such as net_45, that a parsed
  // Supplier hides. A null column comes back as "<null>".
  std::string column(const Supplier& s, const std::string& name) {
    return raw_->text("SELECT " + name + " FROM suppliers WHERE id = '" + s.id.to_string() + "'");
  }
};

TEST_F(SupplierStore, ANameAloneGivesAGeneratedCodeAndTheDefaults) {
  Supplier s = named("Acme");
  // Only the shape is checked, since the generated part differs from one supplier to the next.
  EXPECT_TRUE(std::regex_match(s.supplier_code, std::regex("^SUP-\\d{14}-[0-9a-f]{8}$"))) << s.supplier_code;
  EXPECT_EQ(s.payment_terms, PaymentTerms::DueOnReceipt);
  EXPECT_EQ(column(s, "payment_terms"), "due_on_receipt");
  EXPECT_EQ(s.currency.to_string(), "USD");
  EXPECT_TRUE(s.is_active);
  EXPECT_EQ(s.created_at, s.updated_at);
  EXPECT_EQ(s.email, std::nullopt);
  // A minimum order that was not given is stored as null, not as 0 or as empty text.
  EXPECT_EQ(column(s, "minimum_order"), "<null>");
}

TEST_F(SupplierStore, GivenCodesAreStoredAsGivenAndComparedExactly) {
  CreateSupplier input;
  input.name = "First";
  input.supplier_code = "ACME-01";
  input.minimum_order = dec("250.00");
  input.lead_time_days = 14;
  ASSERT_TRUE(repo_->create_supplier(input).ok());
  // Only the name changes, so the repeated code alone causes the clash. The message is SQLite's
  // own, which shows that the table's unique constraint does the refusing.
  input.name = "Second";
  auto clash = repo_->create_supplier(input);
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error().message(), "Conflict: UNIQUE constraint failed: suppliers.supplier_code");
  // The same letters in another case make a different code, so this insert goes through and the
  // count below is 2, with nothing left of the refused one.
  input.supplier_code = "acme-01";
  ASSERT_TRUE(repo_->create_supplier(input).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM suppliers"), 2);

  auto found = repo_->get_supplier_by_code("ACME-01");
  ASSERT_TRUE(found.ok() && found.value().has_value());
  EXPECT_EQ(found.value()->name, "First");
  EXPECT_EQ(found.value()->minimum_order->to_string(), "250.00");
  EXPECT_EQ(found.value()->lead_time_days, 14);
  // A third spelling matches neither stored code: the lookup is as exact as the constraint.
  EXPECT_EQ(repo_->get_supplier_by_code("Acme-01").value(), std::nullopt);
}

TEST_F(SupplierStore, UpdateKeepsWhatIsNotGivenAndNeverTheCode) {
  CreateSupplier input;
  input.name = "Acme";
  input.email = "a@acme.test";
  input.minimum_order = dec("10.50");
  Supplier s = repo_->create_supplier(input).value();

  // An update without fields still writes: updated_at moves on, while the given values, the code
  // and created_at stay as they were.
  auto touched = repo_->update_supplier(s.id, {});
  ASSERT_TRUE(touched.ok()) << touched.error();
  EXPECT_EQ(touched.value().email, "a@acme.test");
  EXPECT_EQ(column(s, "minimum_order"), "10.50");
  EXPECT_EQ(touched.value().supplier_code, s.supplier_code);
  EXPECT_EQ(touched.value().created_at, s.created_at);
  // Relies on stored times being fine enough to differ between two calls made right after each
  // other.
  EXPECT_NE(touched.value().updated_at, s.updated_at);

  UpdateSupplier changes;
  changes.email = "b@acme.test";
  changes.payment_terms = PaymentTerms::Net45;
  changes.currency = CurrencyCode::parse("CHF").value();
  // Deactivation is also possible through an update; here it travels with other changes in one
  // call.
  changes.is_active = false;
  auto changed = repo_->update_supplier(s.id, changes);
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_EQ(changed.value().email, "b@acme.test");
  EXPECT_EQ(column(s, "payment_terms"), "net_45");
  EXPECT_EQ(column(s, "currency"), "CHF");
  EXPECT_EQ(column(s, "is_active"), "0");

  auto missing = repo_->update_supplier(Uuid::new_v4(), changes);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

TEST_F(SupplierStore, DeleteDeactivatesAndAnUnknownIdIsNoError) {
  Supplier s = named("Acme");
  ASSERT_TRUE(repo_->delete_supplier(s.id).ok());
  // An id without a row succeeds just like a real one, so success does not prove that a supplier
  // was there.
  ASSERT_TRUE(repo_->delete_supplier(Uuid::new_v4()).ok());
  auto read = repo_->get_supplier(s.id);
  ASSERT_TRUE(read.ok() && read.value().has_value());
  EXPECT_FALSE(read.value()->is_active);
  // The row itself remains after a delete, and get_supplier still finds it with is_active off.
  EXPECT_EQ(value("SELECT COUNT(*) FROM suppliers"), 1);
}

TEST_F(SupplierStore, TheListOrdersByNameBytesAndPagesByHundred) {
  // Compared by bytes, capitals come before small letters: 'Z' is 0x5A and 'b' is 0x62, so Zed
  // stands before beta.
  for (const char* name : {"beta", "Zed", "Alpha"}) named(name);
  EXPECT_EQ(names({}), (std::vector<std::string>{"Alpha", "Zed", "beta"}));
  // Together with the three above this makes 150 rows, which is more than one default page.
  for (int i = 0; i < 147; ++i) named("Supplier " + std::to_string(1000 + i));
  EXPECT_EQ(names({}).size(), 100u);
  SupplierFilter wide;
  // The 100 is a default and not a ceiling for larger requests: a limit of 5000 returns all 150.
  wide.limit = 5000;
  EXPECT_EQ(names(wide).size(), 150u);
  SupplierFilter tail;
  // An offset works without a limit. Skipping 149 of 150 leaves the last name, and beta is last
  // because the others start with capitals.
  tail.offset = 149;
  EXPECT_EQ(names(tail), std::vector<std::string>{"beta"});
}

TEST_F(SupplierStore, SearchIgnoresAsciiCaseAndActiveOnlyNarrowsOnlyWhenTrue) {
  named("ACME Industrial");
  named("The Acme Co");
  Supplier gone = named("acme gone");
  named("Other");
  ASSERT_TRUE(repo_->delete_supplier(gone.id).ok());
  SupplierFilter search;
  search.search = "acme";
  // Without active_only the deactivated supplier is listed too. It comes last because its small
  // 'a' sorts after 'T'.
  EXPECT_EQ(names(search), (std::vector<std::string>{"ACME Industrial", "The Acme Co", "acme gone"}));
  // False means the same as not set; it does not ask for inactive suppliers only.
  search.active_only = false;
  EXPECT_EQ(names(search).size(), 3u);
  search.active_only = true;
  EXPECT_EQ(names(search), (std::vector<std::string>{"ACME Industrial", "The Acme Co"}));
}

// The search text is a literal part of the name: "_", "%" and "\" in it
// match only themselves.
TEST_F(SupplierStore, SearchTakesWildcardCharactersLiterally) {
  // Each special name has a near twin that a pattern search would wrongly return: "abc" fits a_c,
  // "500 Units" fits 50%, and "Backslash" fits k\s once the backslash is taken as an escape.
  for (const char* name : {"abc", "a_c Supplies", "50% Off", "500 Units", "Back\\Slash", "Backslash"}) named(name);
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a_c", {"a_c Supplies"}},
      {"50%", {"50% Off"}},
      {"%", {"50% Off"}},
      {"_", {"a_c Supplies"}},
      {"k\\s", {"Back\\Slash"}},
      {"abc", {"abc"}},
  };
  for (const auto& [text, expected] : cases) {
    SupplierFilter filter;
    filter.search = text;
    EXPECT_EQ(names(filter), expected) << text;
    // The count must treat the same characters literally, or it would disagree with the list.
    EXPECT_EQ(counted(filter), static_cast<std::int64_t>(expected.size())) << text;
  }
}

// The count covers what the list would find without paging, every filter
// included.
TEST_F(SupplierStore, TheCountAppliesEveryFilterOfTheList) {
  named("Acme France", "FR");
  named("Acme Deutschland", "DE");
  Supplier closed = named("Acme Closed", "FR");
  named("Other France", "FR");
  ASSERT_TRUE(repo_->delete_supplier(closed.id).ok());

  // The first filter stays empty on purpose and stands for the whole table, the deactivated
  // supplier included.
  std::vector<SupplierFilter> filters(6);
  filters[1].search = "acme";
  filters[2].country = "FR";
  filters[3].search = "acme";
  filters[3].country = "FR";
  filters[4].search = "acme";
  filters[4].country = "FR";
  filters[4].active_only = true;
  filters[5].country = "fr";
  // In order: all 4; 3 with acme; 3 in FR; 2 that are both; 1 of those still active; and 0 for
  // "fr", because the country, unlike the search text, is compared with its case.
  const std::vector<std::int64_t> expected = {4, 3, 3, 2, 1, 0};
  for (std::size_t i = 0; i < filters.size(); ++i) {
    // If paging reached the count, one row per page would hold it to 1 at most, and the larger
    // numbers would fail.
    filters[i].limit = 1;
    filters[i].offset = 1;
    EXPECT_EQ(counted(filters[i]), expected[i]) << i;
    // The list needs a copy without paging, as limit and offset do cut its result.
    SupplierFilter unpaged = filters[i];
    unpaged.limit.reset();
    unpaged.offset.reset();
    EXPECT_EQ(static_cast<std::int64_t>(names(unpaged).size()), expected[i]) << i;
  }
}

TEST_F(SupplierStore, AStoredValueThatDoesNotReadFailsTheRead) {
  Supplier s = named("Acme");
  // Stored names are read loosely: neither the capitals nor the missing underscore keep this from
  // being Net60.
  ASSERT_EQ(raw_->exec("UPDATE suppliers SET payment_terms = 'NET60'"), SQLITE_OK);
  EXPECT_EQ(repo_->get_supplier(s.id).value()->payment_terms, PaymentTerms::Net60);
  ASSERT_EQ(raw_->exec("UPDATE suppliers SET minimum_order = 'lots'"), SQLITE_OK);
  // One bad value fails the whole list; the row is not skipped, and the error quotes the text it
  // could not read.
  auto bad = repo_->list_suppliers({});
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message().find("Invalid decimal for supplier.minimum_order: 'lots' - "), std::string::npos)
      << bad.error().message();
}

}  // namespace
}  // namespace kestrune::procurement
