// Accounts: defaults and the normal balance fixed by type, partial updates,
// lists with literal search and the page caps, the delete guard, the default
// chart, the batches, and reading stored texts back.
#include <set>
#include <string>
#include <vector>

#include "engine/database/sqlite_database.hpp"
#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::dec;
using testing::Ledger;

using LedgerAccounts = Ledger;

// The normal balance is checked twice, in the returned account and in the stored column, since the
// side is derived from the type and the caller does not give it.
TEST_F(LedgerAccounts, CreateStoresDefaultsAndTheNormalBalanceOfItsType) {
  const std::vector<std::pair<GlAccountType, const char*>> cases = {
      {GlAccountType::Asset, "debit"},   {GlAccountType::Liability, "credit"}, {GlAccountType::Equity, "credit"},
      {GlAccountType::Revenue, "credit"}, {GlAccountType::Expense, "debit"}};
  int n = 100;
  // The numbers run from 100 to 104, so that the five accounts do not collide on their account
  // number.
  for (auto [type, side] : cases) {
    GlAccount a = account(std::to_string(n++), type);
    EXPECT_EQ(normal_balance_text(a.normal_balance), side);
    EXPECT_EQ(text("SELECT normal_balance FROM gl_accounts WHERE id = '" + a.id.to_string() + "'"), side);
    EXPECT_FALSE(a.is_header);
    EXPECT_TRUE(a.is_posting);
    EXPECT_EQ(a.currency.to_string(), "USD");
    EXPECT_EQ(a.status, GlAccountStatus::Active);
    EXPECT_EQ(balance(a), "0");
    // A new account takes one instant for both columns; the update test relies on that stamp
    // standing still when nothing is written.
    EXPECT_EQ(a.created_at, a.updated_at);
    // The three optionals are joined by ||, so the check fails as soon as one of them holds a
    // value.
    EXPECT_FALSE(a.description || a.account_sub_type || a.parent_account_id);
  }
}

// Both refusals use the same request object. The first fails on its number, the second on its
// parent.
TEST_F(LedgerAccounts, DuplicateNumberIsAConflictAndUnknownParentAValidationError) {
  account("1010", GlAccountType::Asset, "Cash");
  CreateGlAccount again;
  again.account_number = "1010";
  again.name = "Other";
  again.account_type = GlAccountType::Expense;
  auto dup = repo_->create_account(again);
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().kind(), CommerceError::Kind::Conflict);
  // One row with the old name shows that the refused create neither added a row nor overwrote the
  // existing account.
  EXPECT_EQ(count("gl_accounts"), 1);
  EXPECT_EQ(text("SELECT name FROM gl_accounts"), "Cash");

  // A free number removes the first cause of refusal, so that the unknown parent is the one thing
  // left to fail on.
  again.account_number = "1020";
  again.parent_account_id = Uuid::new_v4();
  auto orphan = repo_->create_account(again);
  ASSERT_FALSE(orphan.ok());
  // The text after the prefix is SQLite's own, so the parent is checked by the foreign key; this
  // needs enforcement switched on for the pool's connections.
  EXPECT_EQ(orphan.error().message(), "Validation error: FOREIGN KEY constraint failed");
}

// An unset field in UpdateGlAccount means "leave as it is". The name is not part of the second
// change and must still read "Cash" afterwards.
TEST_F(LedgerAccounts, UpdateWritesOnlyGivenFieldsAndReportsUnknownIds) {
  GlAccount parent = account("1000", GlAccountType::Asset);
  GlAccount a = account("1010", GlAccountType::Asset, "Cash");
  // Nothing given: nothing written, updated_at included.
  auto same = repo_->update_account(a.id, UpdateGlAccount{});
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same.value().updated_at, a.updated_at);
  EXPECT_EQ(same.value().name, "Cash");

  UpdateGlAccount change;
  change.description = "Petty cash";
  change.parent_account_id = parent.id;
  change.status = GlAccountStatus::Inactive;
  auto changed = repo_->update_account(a.id, change);
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_EQ(changed.value().name, "Cash");
  EXPECT_EQ(*changed.value().description, "Petty cash");
  EXPECT_EQ(*changed.value().parent_account_id, parent.id);
  EXPECT_EQ(changed.value().status, GlAccountStatus::Inactive);
  // Reads the raw column, because a parsed instant would no longer show whether the text was
  // written in the UTC form ending in Z.
  const std::string stored = text("SELECT updated_at FROM gl_accounts WHERE id = '" + a.id.to_string() + "'");
  EXPECT_EQ(stored.back(), 'Z') << stored;

  // The empty update is tried too: although it writes nothing, it must look for the row and report
  // an unknown id just as a real change does.
  for (const UpdateGlAccount& u : {UpdateGlAccount{}, change}) {
    auto missing = repo_->update_account(Uuid::new_v4(), u);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Record not found");
  }
}

// The search goes through LIKE, where _ and % are wildcards, so they have to be escaped.
// Unescaped, "%" would return all four accounts instead of the one named "Sales 100% online".
TEST_F(LedgerAccounts, SearchMatchesItsTextLiterallyInNameOrNumber) {
  account("1010", GlAccountType::Asset, "Cash");
  account("2100", GlAccountType::Liability, "Accrued_tax");
  account("4010", GlAccountType::Revenue, "Sales 100% online");
  account("5000", GlAccountType::Expense, "Rent");
  struct Case {
    const char* search;
    std::vector<std::string> numbers;
  };
  const std::vector<Case> cases = {
      {"_", {"2100"}},                  // an underscore is a character, not "any one"
      {"%", {"4010"}},                  // a percent sign is a character, not "anything"
      {"10", {"1010", "2100", "4010"}},  // anywhere in numbers and names
      {"cash", {"1010"}},               // LIKE ignores ASCII case
      {"\\", {}},
  };
  // The vectors are compared in order, so this also fixes the listing by account number. "10"
  // finds 1010, 2100 and 4010 by their numbers, while 5000 "Rent" has it in neither field.
  for (const Case& c : cases) {
    GlAccountFilter f;
    f.search = c.search;
    auto found = repo_->list_accounts(f);
    ASSERT_TRUE(found.ok()) << found.error();
    std::vector<std::string> numbers;
    for (const GlAccount& a : found.value()) numbers.push_back(a.account_number);
    EXPECT_EQ(numbers, c.numbers) << c.search;
  }
}

// Three accounts test the filters first; the bulk rows come afterwards, so that they do not
// disturb the small result.
TEST_F(LedgerAccounts, ListFiltersCombineAndPagesAreCapped) {
  GlAccount header = account("1000", GlAccountType::Asset);
  // The fields are given by position and the fourth is the status. Reordering UpdateGlAccount
  // would change what this line sets.
  repo_->update_account(header.id, UpdateGlAccount{std::nullopt, std::nullopt, std::nullopt, GlAccountStatus::Archived})
      .value();
  account("1010", GlAccountType::Asset);
  account("4010", GlAccountType::Revenue);
  GlAccountFilter f;
  // Each filter removes a different account: the type drops 4010 and the status drops the archived
  // 1000. Joining them with OR would return all three.
  f.account_type = GlAccountType::Asset;
  f.status = GlAccountStatus::Active;
  auto active_assets = repo_->list_accounts(f);
  ASSERT_TRUE(active_assets.ok());
  ASSERT_EQ(active_assets.value().size(), 1u);
  EXPECT_EQ(active_assets.value()[0].account_number, "1010");

  // 1,002 accounts written directly; the list caps its pages.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1002) "
       "INSERT INTO gl_accounts (id, account_number, name, account_type, created_at, updated_at) "
       "SELECT lower(hex(randomblob(4))) || '-0000-4000-8000-' || lower(hex(randomblob(6))), printf('9%05d', i), "
       "'bulk', 'expense', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z' FROM n");
  GlAccountFilter big;
  big.limit = 5000;
  // The table now holds 3 + 1002 = 1005 accounts. A limit of 5000 is cut to 1000 without an error,
  // so a caller wanting more has to page on.
  EXPECT_EQ(repo_->list_accounts(big).value().size(), 1000u);
  // Despite its name, list_all_accounts stops at 500 rows; it is no way to read a whole large
  // chart.
  EXPECT_EQ(repo_->list_all_accounts().value().size(), 500u);
  GlAccountFilter tail;
  tail.limit = 10;
  tail.offset = 1000;
  auto rest = repo_->list_accounts(tail);
  // Skipping 1000 of 1005 rows leaves 5, fewer than the limit of 10. The last is i = 1002 printed
  // as '9%05d', which is 901002, and it sorts behind the three short numbers.
  ASSERT_TRUE(rest.ok());
  EXPECT_EQ(rest.value().size(), 5u);
  EXPECT_EQ(rest.value().back().account_number, "901002");
}

// The period must exist before the entry, which is dated inside it.
TEST_F(LedgerAccounts, DeleteIsRefusedWhileAnyLineNamesTheAccount) {
  period("2026-01-01", "2026-01-31");
  GlAccount cash = account("1010", GlAccountType::Asset);
  GlAccount sales = account("4010", GlAccountType::Revenue);
  GlAccount spare = account("1020", GlAccountType::Asset);
  // An unposted draft is enough to block the delete: the guard looks at lines, not at balances,
  // which a draft has not changed yet.
  entry(request("2026-01-05", {debit(cash, "10"), credit(sales, "10")}));  // a draft
  // One account stands on the debit side and the other on the credit side, so that the guard is
  // proved for both.
  for (const GlAccount& used : {cash, sales}) {
    auto refused = repo_->delete_account(used.id);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Validation error: Cannot delete account with existing transactions");
  }
  EXPECT_TRUE(repo_->delete_account(spare.id).ok());
  // Deleting an unknown id succeeds, unlike updating one, so a repeated delete does no harm and
  // callers cannot use the result to learn whether the account existed.
  EXPECT_TRUE(repo_->delete_account(Uuid::new_v4()).ok());
  EXPECT_EQ(count("gl_accounts"), 2);
}

// An account of the user's own holds 1010, on purpose with another name and type than the default
// chart would give it.
TEST_F(LedgerAccounts, ChartCreatesFreeNumbersOnlyAndASecondRunNothing) {
  account("1010", GlAccountType::Expense, "My own cash");
  auto first = repo_->initialize_chart_of_accounts();
  ASSERT_TRUE(first.ok()) << first.error();
  std::vector<std::string> numbers;
  for (const GlAccount& a : first.value()) numbers.push_back(a.account_number);
  // The result lists what was created, not the whole chart: 1010 is missing because its number was
  // taken, and the other twelve numbers go in regardless.
  EXPECT_EQ(numbers, (std::vector<std::string>{"1000", "1100", "1200", "2000", "2010", "3000", "3100", "4000",
                                               "4010", "5000", "5010", "5900"}));
  auto mine = repo_->get_account_by_number("1010").value();
  EXPECT_EQ(mine->name, "My own cash");
  EXPECT_EQ(mine->account_type, GlAccountType::Expense);
  for (const GlAccount& a : first.value()) {
    // A header is a number whose last three digits are zeros: "1000" leaves "000", while "1100"
    // leaves "100" and is a posting account. Headers take no postings and carry no sub-type.
    const bool header = a.account_number.substr(1) == "000";
    EXPECT_EQ(a.is_header, header) << a.account_number;
    EXPECT_EQ(a.is_posting, !header) << a.account_number;
    EXPECT_EQ(a.account_sub_type.has_value(), !header) << a.account_number;
    EXPECT_FALSE(a.parent_account_id);
    EXPECT_TRUE(a.description);
  }
  auto ar = repo_->get_account_by_number("5900").value();
  EXPECT_EQ(ar->name, "Bad Debt Expense");
  EXPECT_EQ(*ar->account_sub_type, GlAccountSubType::OtherExpense);
  EXPECT_EQ(repo_->get_account_by_number("3000").value()->description.value(), "Owner's equity accounts");
  EXPECT_EQ(repo_->get_account_by_number("3100").value()->normal_balance, NormalBalance::Credit);
  // With the numbers all taken, a second run succeeds with an empty list, so that initialization
  // can be repeated.
  EXPECT_TRUE(repo_->initialize_chart_of_accounts().value().empty());
  // The lookup does not trim: "1010 " with a trailing blank is a different number and reads as
  // none, not as an error.
  EXPECT_FALSE(repo_->get_account_by_number("1010 ").value());
}

// The same request twice in one batch makes the second collide with the first, which also shows
// that the items are written one after the other.
TEST_F(LedgerAccounts, BatchesReportPerItemAndSkipUnknownIds) {
  CreateGlAccount a;
  a.account_number = "1010";
  a.name = "Cash";
  a.account_type = GlAccountType::Asset;
  auto batch = repo_->create_accounts_batch({a, a});
  // A failed item does not fail the batch. Callers have to look at the failed list, not just at
  // ok().
  ASSERT_TRUE(batch.ok());
  const BatchResult<GlAccount>& r = batch.value();
  EXPECT_EQ(r.total, 2u);
  EXPECT_EQ(r.succeeded_count, 1u);
  ASSERT_EQ(r.failed.size(), 1u);
  // The index is the item's zero-based place in the request, so 1 is the second one.
  EXPECT_EQ(r.failed[0].index, 1u);
  EXPECT_EQ(r.failed[0].category, 2);

  GlAccount b = account("2010", GlAccountType::Liability);
  // The unknown id stands between two known ones, and leaves no gap in the answer. The result
  // follows the request: 2010 comes before 1010, which sorting by number would turn round.
  auto read = repo_->get_accounts_batch({b.id, Uuid::new_v4(), r.succeeded[0].id});
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read.value().size(), 2u);
  EXPECT_EQ(read.value()[0].id, b.id);
  EXPECT_EQ(read.value()[1].account_number, "1010");
}

// The first half stores odd spellings that must still read; the second stores one bad value at a
// time and expects the error to name the column.
TEST_F(LedgerAccounts, StoredTextsReadWithTheirOwnRulesAndFailByColumnPosition) {
  GlAccount a = account("1010", GlAccountType::Asset);
  const std::string where = " WHERE id = '" + a.id.to_string() + "'";
  // Status, type and sub-type are read without regard to case, so rows written as 'ACTIVE',
  // 'Asset' or 'CASH' stay usable.
  exec("UPDATE gl_accounts SET status = 'ACTIVE', account_type = 'Asset', account_sub_type = 'CASH'" + where);
  auto read = repo_->get_account(a.id);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value()->status, GlAccountStatus::Active);
  EXPECT_EQ(read.value()->account_sub_type, GlAccountSubType::Cash);

  struct Case {
    std::string assignment;
    std::string message;
  };
  // The index is the zero-based position in the SELECT list, so adding or moving a column there
  // changes these messages. Texts that stop after the comma leave the parser's own wording open.
  const std::vector<Case> cases = {
      {"account_type = 'assets'", "Database error: Conversion error from type Text at index: 4, Matching variant not found"},
      {"status = 'frozen'", "Database error: Conversion error from type Text at index: 11, Unknown account status: frozen"},
      {"current_balance = 'lots'", "Database error: Conversion error from type Text at index: 12, "},
      {"created_at = '2026-01-01 10:00:00'", "Database error: Conversion error from type Text at index: 13, "},
  };
  for (const Case& c : cases) {
    // Puts the four columns back to readable values first. Otherwise the bad value of the previous
    // case would remain and could be reported instead of the current one.
    exec("UPDATE gl_accounts SET account_type = 'asset', status = 'active', current_balance = '0', created_at = "
         "'2026-01-01T00:00:00Z'" + where);
    exec("UPDATE gl_accounts SET " + c.assignment + where);
    auto bad = repo_->get_account(a.id);
    ASSERT_FALSE(bad.ok()) << c.assignment;
    // Cuts the message to the expected length, so that this is a comparison of prefixes.
    EXPECT_EQ(bad.error().message().substr(0, c.message.size()), c.message) << bad.error().message();
  }
}

// Two repository objects from one facade have to see each other's rows, which holds because they
// share the pool and keep no state of their own that would hide the write.
TEST_F(LedgerAccounts, TheFacadeHandsOutRepositoriesOverOnePool) {
  const database::SqliteDatabase db(pool_);
  std::unique_ptr<GeneralLedgerRepository> writer = db.general_ledger();
  std::unique_ptr<GeneralLedgerRepository> reader = db.general_ledger();
  ASSERT_NE(writer.get(), reader.get());
  auto chart = writer->initialize_chart_of_accounts();
  ASSERT_TRUE(chart.ok()) << chart.error();
  auto cash = reader->get_account_by_number("1010");
  // Tests the result and then the optional inside it, because "not found" is an ok result without
  // an account and the next line dereferences it.
  ASSERT_TRUE(cash.ok() && cash.value());
  // In an empty ledger the chart starts with 1000 and then 1010, so index 1 is the cash account.
  EXPECT_EQ(cash.value()->id, chart.value()[1].id);
}

}  // namespace
}  // namespace kestrune::ledger
