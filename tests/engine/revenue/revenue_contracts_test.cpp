// Revenue contracts in storage: creation with its obligations, row reading,
// and the filtered, paged list with each contract's obligations.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/database/sqlite_database.hpp"
#include "tests/engine/revenue/revenue_test_support.hpp"

namespace kestrune::revenue {
namespace {

using testing::contract;
using testing::day;
using testing::dec;
using testing::obligation;
using testing::RevenueStore;

// Exercises contract storage from creation to the paged list, mostly through the repository that
// the base fixture holds in repo_. Contracts are made through the repository where creation
// matters, and by SQL where ids, timestamps or row counts must be fixed. Results come back through
// list or through direct queries, so loaded objects and stored texts are both checked. The last
// test reaches the repository through the database facade and needs no fixture.
class RevenueContracts : public RevenueStore {
 protected:
  // Records a failed read and then gives an empty list, so a test that expects an error has to
  // call repo_->list_contracts itself.
  std::vector<RevenueContract> list(RevenueContractFilter filter = {}) const {
    auto listed = repo_->list_contracts(std::move(filter));
    EXPECT_TRUE(listed.ok()) << listed.error();
    return listed.ok() ? listed.value() : std::vector<RevenueContract>{};
  }
  // A contract row with `obligations` obligation rows, all stamped `created`.
  void seed(const std::string& id, const std::string& number, const std::string& created, int obligations = 1,
            const char* status = "active") const {
    // The insert bypasses the checks of create_contract. A failed ASSERT_EQ leaves this helper but
    // not the calling test, which then runs on with fewer rows.
    ASSERT_EQ(exec("INSERT INTO revenue_contracts (id, contract_number, customer_id, transaction_price, currency, "
                   "status, effective_date, created_at, updated_at) VALUES ('" + id + "', '" + number +
                   "', '" + Uuid::new_v4().to_string() + "', '10', 'USD', '" + status + "', '2025-01-01', '" +
                   created + "', '" + created + "')"),
              0);
    // Each obligation gets 10 whatever their number, so a contract seeded with three allocates 30
    // against a price of 10. Reading accepts this, as the sum is a rule of creation.
    for (int i = 0; i < obligations; ++i)
      ASSERT_EQ(exec("INSERT INTO performance_obligations (id, contract_id, description, allocated_amount, "
                     "recognition_method, created_at, updated_at) VALUES ('" + Uuid::new_v4().to_string() +
                     "', '" + id + "', 'o', '10', '{\"method\":\"milestone\"}', '" + created + "', '" + created +
                     "')"),
                0);
  }
};

TEST_F(RevenueContracts, CreateStoresADraftWithItsObligationsInIdOrder) {
  auto input = contract("100.00", {obligation("60", RecognitionMethod::point_in_time(), " Licence "),
                                   obligation("40.00", RecognitionMethod::ratable_over_time(day("2025-01-15"),
                                                                                            day("2025-03-10")))});
  input.obligations[0].standalone_selling_price = dec("75.50");
  const RevenueContract c = make(input);
  EXPECT_EQ(c.status, RevenueContractStatus::Draft);
  EXPECT_EQ(c.currency.to_string(), "USD");
  // A generated number has 29 characters: "RC-" (3), 17 digits, a hyphen and 8 hexadecimal digits.
  EXPECT_EQ(c.contract_number.rfind("RC-", 0), 0u);
  EXPECT_EQ(c.contract_number.size(), 29u);
  EXPECT_EQ(c.transaction_price.to_string(), "100.00");
  EXPECT_EQ(c.effective_date, day("2025-01-15"));
  ASSERT_EQ(c.obligations.size(), 2u);
  // Obligations come back sorted by id and not in the order of the input.
  EXPECT_LT(c.obligations[0].id.to_string(), c.obligations[1].id.to_string());
  for (const PerformanceObligation& o : c.obligations) {
    EXPECT_EQ(o.contract_id, c.id);
    EXPECT_TRUE(o.recognized_amount.is_zero());
    EXPECT_EQ(o.created_at, c.created_at);
  }
  // Either obligation may have the lower id, so the licence is found by its description. The
  // blanks around the text must have survived for this to match.
  const PerformanceObligation& licence =
      c.obligations[0].description == " Licence " ? c.obligations[0] : c.obligations[1];
  EXPECT_EQ(licence.standalone_selling_price->to_string(), "75.50");
  EXPECT_EQ(obligation_column(licence, "recognition_method"), R"({"method":"point_in_time"})");
  // The starting amount is stored as plain "0", without the decimals of the price.
  EXPECT_EQ(obligation_column(licence, "recognized_amount"), "0");
  // The raw column must equal the returned instant written as text, so creation may not hand out a
  // finer time than it stores.
  EXPECT_EQ(text("SELECT created_at FROM revenue_contracts WHERE id = '" + c.id.to_string() + "'"),
            c.created_at.to_rfc3339());
}

TEST_F(RevenueContracts, CreateKeepsAGivenNumberAndCurrencyAndRefusesBadInputUnwritten) {
  auto input = contract("10", {obligation("10")});
  input.contract_number = "C-1";
  input.currency = CurrencyCode::parse("EUR").value();
  input.order_id = Uuid::new_v4();
  const RevenueContract c = make(input);
  EXPECT_EQ(c.contract_number, "C-1");
  EXPECT_EQ(c.currency.to_string(), "EUR");
  EXPECT_EQ(c.order_id, input.order_id);
  EXPECT_FALSE(c.invoice_id.has_value());
  EXPECT_EQ(make(input).contract_number, "C-1");  // numbers may repeat

  // The allocations sum to 9 against a price of 10. The negative amount breaks a rule too, but the
  // sum is reported first.
  auto refused = repo_->create_contract(contract("10", {obligation("10"), obligation("-1")}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Invalid input: obligations - allocated amounts must sum exactly to transaction_price");
  // Both counts come from the two accepted contracts above, each with one obligation; the refused
  // one left no row in either table.
  EXPECT_EQ(value("SELECT COUNT(*) FROM revenue_contracts"), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM performance_obligations"), 2);
}

TEST_F(RevenueContracts, ListFiltersEachFieldAndAttachesObligations) {
  auto a_input = contract("10", {obligation("4"), obligation("6")}, "2025-01-10");
  a_input.contract_number = "A-50%_off";
  a_input.invoice_id = Uuid::new_v4();
  const RevenueContract a = make(a_input);
  auto b_input = contract("10", {obligation("10")}, "2025-02-10");
  b_input.contract_number = "B-50xxoff";
  b_input.order_id = Uuid::new_v4();
  const RevenueContract b = make(b_input);
  // Only this contract becomes active. The other stays a draft, so the status filter has exactly
  // one match.
  set_status(a, "active");

  RevenueContractFilter active;
  active.status = RevenueContractStatus::Active;
  auto only_a = list(active);
  ASSERT_EQ(only_a.size(), 1u);
  EXPECT_EQ(only_a[0].id, a.id);
  ASSERT_EQ(only_a[0].obligations.size(), 2u);
  // The list gives obligations in the same order as creation did, so positions can be compared
  // directly.
  EXPECT_EQ(only_a[0].obligations[0].id, a.obligations[0].id);

  struct Case {
    const char* name;
    RevenueContractFilter filter;
    std::vector<Uuid> expected;
  };
  std::vector<Case> cases;
  // The second contract was made later, and the list runs newest first.
  cases.push_back({"none", {}, {b.id, a.id}});
  {
    RevenueContractFilter f;
    // Used as a raw LIKE pattern, this text would also match "B-50xxoff", with % and _ each taking
    // one x. Finding only "A-50%_off" shows that both signs are taken literally.
    f.search = "50%_off";
    cases.push_back({"literal wildcards", f, {a.id}});
  }
  {
    RevenueContractFilter f;
    f.customer_id = b.customer_id;
    cases.push_back({"customer", f, {b.id}});
  }
  {
    RevenueContractFilter f;
    f.order_id = b.order_id;
    cases.push_back({"order", f, {b.id}});
  }
  {
    RevenueContractFilter f;
    f.invoice_id = a.invoice_id;
    cases.push_back({"invoice", f, {a.id}});
  }
  {
    RevenueContractFilter f;
    // One day after the first contract's effective date, so that contract drops out and the
    // February one stays.
    f.effective_from = day("2025-01-11");
    cases.push_back({"from", f, {b.id}});
  }
  {
    RevenueContractFilter f;
    // Exactly the first contract's effective date, so an exclusive upper bound would lose it.
    f.effective_to = day("2025-01-10");
    cases.push_back({"to (inclusive)", f, {a.id}});
  }
  {
    RevenueContractFilter f;
    // Neither contract is completed; a filter without matches gives an empty list, not an error.
    f.status = RevenueContractStatus::Completed;
    cases.push_back({"no match", f, {}});
  }
  for (const Case& c : cases) {
    std::vector<Uuid> got;
    // Comparing whole vectors checks the order and the number of results as well as the ids.
    for (const RevenueContract& r : list(c.filter)) got.push_back(r.id);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(RevenueContracts, ListPagesNewestFirstByLimitOffsetAndCursor) {
  // Same created_at for the last two: the higher id comes first.
  seed("00000000-0000-4000-8000-000000000001", "N1", "2025-01-01T00:00:00+00:00");
  // A contract without obligations must still be listed; an inner join with the obligations would
  // drop it.
  seed("00000000-0000-4000-8000-000000000002", "N2", "2025-01-02T00:00:00+00:00", 0);
  seed("00000000-0000-4000-8000-000000000003", "N3", "2025-01-02T00:00:00+00:00", 3);
  // Writes each contract as its number and obligation count, so "N3(3)" is N3 with three
  // obligations.
  auto numbers = [&](RevenueContractFilter f) {
    std::string out;
    for (const RevenueContract& r : list(std::move(f))) out += r.contract_number + "(" + std::to_string(r.obligations.size()) + ")";
    return out;
  };
  EXPECT_EQ(numbers({}), "N3(3)N2(0)N1(1)");
  RevenueContractFilter page;
  // Limit and offset count contracts, not joined rows: skipping one passes over N3 with all three
  // of its obligations and lands on N2.
  page.limit = 1;
  page.offset = 1;
  EXPECT_EQ(numbers(page), "N2(0)");
  RevenueContractFilter after;
  // The cursor holds the creation time and id of N3, the last contract seen. N2 has the same time
  // and follows only through its lower id, so comparing times alone would skip it.
  after.cursor = RevenueContractCursor{"2025-01-02T00:00:00+00:00", "00000000-0000-4000-8000-000000000003"};
  after.offset = 5;  // ignored with a cursor
  EXPECT_EQ(numbers(after), "N2(0)N1(1)");
}

TEST_F(RevenueContracts, ListCapsThePageAndLoadsObligationsOfEveryListedContract) {
  // 1001 contracts with one obligation each, in two statements.
  ASSERT_EQ(exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                 "INSERT INTO revenue_contracts (id, contract_number, customer_id, transaction_price, currency, "
                 "status, effective_date, created_at, updated_at) SELECT printf('00000000-0000-4000-8000-%012d', i), "
                 "'N' || i, '11111111-1111-4111-8111-111111111111', '10', 'USD', 'active', '2025-01-01', "
                 "'2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00' FROM n"),
            0);
  ASSERT_EQ(exec("INSERT INTO performance_obligations (id, contract_id, description, allocated_amount, "
                 "recognition_method, created_at, updated_at) SELECT printf('22222222-0000-4000-8000-%012d', "
                 "rowid), id, 'o', '10', '{\"method\":\"milestone\"}', created_at, created_at "
                 "FROM revenue_contracts"),
            0);
  // Without a limit the page holds 500 contracts.
  EXPECT_EQ(list().size(), 500u);
  RevenueContractFilter huge;
  // Far above the cap: the page is cut to 1000, and the 1001st contract makes that cut visible.
  huge.limit = 5000;
  auto all = list(huge);
  ASSERT_EQ(all.size(), 1000u);
  RevenueContractFilter six_hundred;
  // Lies between the default page and the cap. Each listed contract must have its obligation, so
  // loading them for just the first part of a long page would fail here.
  six_hundred.limit = 600;
  auto page = list(six_hundred);
  ASSERT_EQ(page.size(), 600u);
  for (const RevenueContract& c : page) ASSERT_EQ(c.obligations.size(), 1u) << c.contract_number;
  // Also checks the far end of the page, where an obligation attached to the wrong contract would
  // show.
  EXPECT_EQ(page.back().obligations[0].contract_id, page.back().id);
}

TEST_F(RevenueContracts, ARowThatDoesNotReadFailsTheList) {
  // The status is stored with a capital letter and still has to read as Completed.
  seed("00000000-0000-4000-8000-000000000001", "N1", "2025-01-01T00:00:00+00:00", 1, "Completed");
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].status, RevenueContractStatus::Completed);
  // A near miss of "completed". One bad row fails the whole list, and the message names the column
  // and the text found.
  exec("UPDATE revenue_contracts SET status = 'complete'");
  auto failed = repo_->list_contracts({});
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message().find(
                "Invalid kestrune_core::models::revenue_recognition::RevenueContractStatus for "
                "revenue_contract.status: 'complete' - Matching variant not found"),
            std::string::npos)
      << failed.error().message();

  // The status is repaired first; otherwise the list would still fail on it and never show the
  // obligation's error.
  exec("UPDATE revenue_contracts SET status = 'active'");
  // The JSON is well formed, but month 13 does not exist. The 70 characters are padded with ten
  // blanks to 80, well over the 50 that the message quotes.
  const std::string long_text = R"({"method":"ratable_over_time","start":"2025-01-01","end":"2025-13-01"}          )";
  ASSERT_EQ(long_text.size(), 80u);
  exec("UPDATE performance_obligations SET recognition_method = '" + long_text + "'");
  failed = repo_->list_contracts({});
  ASSERT_FALSE(failed.ok());
  const std::string m = failed.error().message();
  // The quote stops after 50 characters, here right behind the start date, and three dots mark the
  // cut.
  EXPECT_NE(m.find("Invalid JSON for performance_obligation.recognition_method: '" + long_text.substr(0, 50) +
                   "...' - "),
            std::string::npos)
      << m;
}

TEST(RevenueFacade, TheDatabaseHandsOutTheRepositoryUnderCapability30) {
  auto db = database::open_sqlite_database(":memory:");
  ASSERT_TRUE(db.ok()) << db.error();
  const database::Database& facade = *db.value();
  // Pins the number itself, so an enumerator inserted before this one is noticed.
  EXPECT_EQ(static_cast<int>(database::BackendCapability::RevenueRecognition), 30);
  EXPECT_TRUE(facade.supports(database::BackendCapability::RevenueRecognition));
  auto repo = facade.revenue_recognition();
  ASSERT_NE(repo, nullptr);
  auto listed = repo->list_contracts({});
  ASSERT_TRUE(listed.ok()) << listed.error();
  // A new database already has the table: listing succeeds and finds nothing, where a missing
  // table would be an error.
  EXPECT_TRUE(listed->empty());
}

}  // namespace
}  // namespace kestrune::revenue
