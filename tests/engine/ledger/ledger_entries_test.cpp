// Journal entries: creation's checks and what it stores, reading back by id
// and by number, the lists with their filters, and stored texts.
#include <set>
#include <string>
#include <vector>

#include "tests/engine/ledger/ledger_test_support.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::ledger {
namespace {

using testing::dec;
using testing::day;
using testing::Ledger;

// Each test starts with one January 2026 period that accepts entries, a debit-normal cash account
// and a credit-normal sales account. Dates outside January therefore have no period unless a test
// adds one.
class LedgerEntries : public Ledger {
 protected:
  void SetUp() override {
    // Runs first because the helpers below write through the repository that the base fixture sets
    // up.
    Ledger::SetUp();
    jan_ = period("2026-01-01", "2026-01-31");
    cash_ = account("1010", GlAccountType::Asset, "Cash");
    sales_ = account("4010", GlAccountType::Revenue, "Sales");
  }
  GlPeriod jan_;
  GlAccount cash_;
  GlAccount sales_;
};

TEST_F(LedgerEntries, DateOutsideAnOpenPeriodIsRefusedAndNothingStored) {
  period("2026-02-01", "2026-02-28", GlPeriodStatus::Future);
  period("2026-03-01", "2026-03-31", GlPeriodStatus::Closed);
  period("2026-04-01", "2026-04-30", GlPeriodStatus::Locked);
  // The first three dates fall in a period whose status refuses entries. May has no period at all,
  // which is reported with its own message that repeats the date.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"2026-02-10", "Validation error: Period is not open for posting"},
      {"2026-03-10", "Validation error: Period is not open for posting"},
      {"2026-04-10", "Validation error: Period is not open for posting"},
      {"2026-05-10", "Validation error: No period found for date 2026-05-10"},
  };
  for (const auto& [date, message] : cases) {
    // The lines balance at 10 against 10 and name known accounts, so the date is the only thing
    // that can be refused.
    auto r = repo_->create_journal_entry(request(date, {debit(cash_, "10"), credit(sales_, "10")}, true));
    ASSERT_FALSE(r.ok()) << date;
    EXPECT_EQ(r.error().message(), message);
  }
  // Checked once after the loop, so a row left by any of the four attempts would show here.
  EXPECT_EQ(count("gl_journal_entries"), 0);
  EXPECT_EQ(count("gl_journal_entry_lines"), 0);
}

TEST_F(LedgerEntries, BadLinesAndUnknownAccountsLeaveNothingBehind) {
  auto two_sided = repo_->create_journal_entry(request(
      "2026-01-05", {debit(cash_, "10"), CreateJournalEntryLine{sales_.id, dec("5"), dec("5"), "both"}}));
  ASSERT_FALSE(two_sided.ok());
  EXPECT_EQ(two_sided.error().kind(), CommerceError::Kind::JournalLineNotSingleSided);
  EXPECT_NE(two_sided.error().message().find("Journal line 2 of entry "), std::string::npos);

  // A copy of a real account with only the id replaced, so the lookup by id is what has to fail.
  GlAccount ghost = cash_;
  ghost.id = Uuid::new_v4();
  // The first line is valid and the second is not. The zero counts below show that neither the
  // entry nor its good first line survives the failure.
  auto unknown = repo_->create_journal_entry(request("2026-01-05", {debit(cash_, "10"), credit(ghost, "10")}));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
  EXPECT_EQ(count("gl_journal_entries"), 0);
  EXPECT_EQ(count("gl_journal_entry_lines"), 0);
}

TEST_F(LedgerEntries, StoresADraftWithNumberedLinesAccountCopiesAndExactAmounts) {
  // The two amounts are equal in value but written with different scales. The totals keep each
  // text as given, "100.50" and "100.5", while the entry still counts as balanced, so the
  // comparison must be by value and not by text.
  CreateJournalEntry input = request("2026-01-05", {debit(cash_, "100.50"), credit(sales_, "100.5")});
  input.entry_type = JournalEntryType::Adjusting;
  input.source_document_type = "invoice";
  input.source_document_id = Uuid::new_v4();
  input.lines[0].reference_type = "fx_revaluation";
  input.lines[0].reference_id = Uuid::new_v4();
  JournalEntry e = entry(input);
  EXPECT_EQ(e.status, JournalEntryStatus::Draft);
  EXPECT_EQ(e.source, JournalEntrySource::Manual);
  EXPECT_EQ(e.entry_type, JournalEntryType::Adjusting);
  EXPECT_EQ(e.period_id, jan_.id);
  EXPECT_EQ(e.total_debits.to_string(), "100.50");
  EXPECT_EQ(e.total_credits.to_string(), "100.5");
  EXPECT_TRUE(e.is_balanced);
  // One expectation for four optional fields: it fails as soon as any of them is set on a fresh
  // draft.
  EXPECT_FALSE(e.posted_at || e.posted_by || e.reversed_entry_id || e.reversing_entry_id);
  // "JE-" takes 3 characters, the millisecond stamp 17, the dash 1 and the hex suffix 8, which
  // makes 29.
  EXPECT_EQ(e.entry_number.size(), 29u);
  EXPECT_EQ(*e.source_document_id, *input.source_document_id);
  ASSERT_EQ(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[0].line_number, 1);
  EXPECT_EQ(e.lines[1].line_number, 2);
  EXPECT_EQ(*e.lines[0].account_number, "1010");
  EXPECT_EQ(*e.lines[1].account_name, "Sales");
  EXPECT_EQ(e.lines[0].currency.to_string(), "USD");
  EXPECT_EQ(e.lines[0].debit_amount.to_string(), "100.50");
  EXPECT_EQ(*e.lines[0].reference_id, *input.lines[0].reference_id);
  EXPECT_EQ(*e.lines[1].description, "credit 4010");
  // The lines carry the same creation time as their entry, not a time of their own.
  EXPECT_EQ(e.lines[0].created_at, e.created_at);
  // A draft leaves account balances alone; they move when the entry is posted.
  EXPECT_EQ(balance(cash_), "0");
  // Renaming the account later leaves the copy as it was.
  repo_->update_account(cash_.id, UpdateGlAccount{"Bank", std::nullopt, std::nullopt, std::nullopt}).value();
  EXPECT_EQ(*repo_->get_journal_entry(e.id).value()->lines[0].account_name, "Cash");
}

TEST_F(LedgerEntries, AutoPostPostsOnlyBalancedEntriesAndKeepsAFailedDraft) {
  // Posting is requested, but 100 against 60 does not balance. Creation still succeeds and hands
  // back a draft instead of an error.
  JournalEntry unbalanced = entry(request("2026-01-05", {debit(cash_, "100"), credit(sales_, "60")}, true));
  EXPECT_EQ(unbalanced.status, JournalEntryStatus::Draft);
  EXPECT_FALSE(unbalanced.is_balanced);
  EXPECT_EQ(text("SELECT is_balanced FROM gl_journal_entries WHERE id = '" + unbalanced.id.to_string() + "'"), "0");

  // Without lines both totals are 0 and so equal, yet the posting check refuses an entry that has
  // no lines. Unlike the unbalanced case above, the caller gets an error although the draft has
  // been stored.
  auto empty = repo_->create_journal_entry(request("2026-01-05", {}, true));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "Validation error: Entry cannot be posted - must be draft and balanced");
  // The helper puts its text into the query as it stands, so a WHERE clause can follow the table
  // name. The unbalanced draft has debits of 100, which leaves only the empty entry to match.
  EXPECT_EQ(count("gl_journal_entries WHERE total_debits = '0' AND status = 'draft'"), 1);

  JournalEntry balanced = posted("2026-01-06", cash_, sales_, "25");
  EXPECT_EQ(balanced.status, JournalEntryStatus::Posted);
  EXPECT_EQ(*balanced.posted_by, "system");
  // Only the posted 25 has reached the account; the 100 of the unbalanced draft has not.
  EXPECT_EQ(balance(cash_), "25");
}

TEST_F(LedgerEntries, ReadsByIdAndNumberGiveNothingForUnknownKeys) {
  JournalEntry e = entry(request("2026-01-05", {debit(cash_, "10"), credit(sales_, "10")}));
  // An unknown id is a successful read with an empty optional, not an error.
  EXPECT_FALSE(repo_->get_journal_entry(Uuid::new_v4()).value());
  // For lines, an unknown entry reads as an empty list, the same answer that an entry without
  // lines would give.
  EXPECT_TRUE(repo_->get_journal_lines(Uuid::new_v4()).value().empty());
  EXPECT_FALSE(repo_->get_journal_entry_by_number("JE-nothing").value());
  auto by_number = repo_->get_journal_entry_by_number(e.entry_number);
  ASSERT_TRUE(by_number.ok() && by_number.value());
  EXPECT_EQ(by_number.value()->id, e.id);
  EXPECT_EQ(by_number.value()->lines.size(), 2u);

  // Foreign keys are switched off because the first update points the lines at an id that no entry
  // has yet. The entry number stays untouched, so the read below still finds the row and fails
  // only when it parses the id.
  exec("PRAGMA foreign_keys = OFF; UPDATE gl_journal_entry_lines SET journal_entry_id = 'not-a-uuid' WHERE "
       "journal_entry_id = '" + e.id.to_string() + "'; UPDATE gl_journal_entries SET id = 'not-a-uuid' WHERE id = '" +
       e.id.to_string() + "'");
  auto bad = repo_->get_journal_entry_by_number(e.entry_number);
  ASSERT_FALSE(bad.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // What follows the dash is the UUID parser's own wording and is left open.
  EXPECT_EQ(bad.error().message().rfind("Database error: Invalid UUID for gl_journal_entry.id: 'not-a-uuid' - ", 0),
            0u)
      << bad.error().message();
}

TEST_F(LedgerEntries, StoredTextsOfEntriesReadWithTheirRules) {
  JournalEntry e = entry(request("2026-01-05", {debit(cash_, "10"), credit(sales_, "10")}));
  const std::string where = " WHERE id = '" + e.id.to_string() + "'";
  // Written past the repository, with a capital letter, to show that stored statuses are read
  // without regard to case.
  exec("UPDATE gl_journal_entries SET status = 'Voided'" + where);
  auto read = repo_->get_journal_entry(e.id);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value()->status, JournalEntryStatus::Voided);
  // The trigger rewrote updated_at in its Z form, which reads back.
  EXPECT_EQ(entry_column(e.id, "updated_at").back(), 'Z');

  // The index in each message is the position of the offending column in the query, so reordering
  // the selected columns changes these texts. The last case stops after the index because the rest
  // comes from the time parser.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"status = 'closed'", "Conversion error from type Text at index: 12, Unknown journal entry status: closed"},
      {"entry_type = 'monthly'", "Conversion error from type Text at index: 4, Unknown journal entry type: monthly"},
      {"posted_at = '2026-01-05 10:00:00'", "Conversion error from type Text at index: 13, "},
  };
  for (const auto& [assignment, message] : cases) {
    // Restores the three columns first, so each round has exactly one bad value and cannot fail on
    // the one before it.
    exec("UPDATE gl_journal_entries SET status = 'draft', entry_type = 'standard', posted_at = NULL" + where);
    exec("UPDATE gl_journal_entries SET " + assignment + where);
    auto bad = repo_->get_journal_entry(e.id);
    ASSERT_FALSE(bad.ok()) << assignment;
    EXPECT_EQ(bad.error().message().rfind("Database error: " + message, 0), 0u) << bad.error().message();
  }
}

class LedgerEntryLists : public LedgerEntries {
 protected:
  // Keeps the order of the list. A failed call is recorded as a test failure and yields an empty
  // vector; a fatal assertion is not possible here, since googletest allows those only in
  // functions returning void.
  std::vector<std::string> descriptions(const JournalEntryFilter& f) {
    auto listed = repo_->list_journal_entries(f);
    EXPECT_TRUE(listed.ok()) << listed.error();
    std::vector<std::string> out;
    if (listed.ok())
      for (const JournalEntry& e : listed.value()) out.push_back(e.description);
    return out;
  }
};

TEST_F(LedgerEntryLists, FiltersApplyAndEveryEntryCarriesAllItsLines) {
  GlAccount rent = account("5010", GlAccountType::Expense, "Rent");
  entry(request("2026-01-03", {debit(cash_, "10"), credit(sales_, "10")}, false, "early sale"));
  posted("2026-01-10", rent, cash_, "7", "rent 50% off");
  posted("2026-01-20", cash_, sales_, "3", "late_sale");
  using V = std::vector<std::string>;
  // The entries were created in date order and come back the other way round, latest first. The
  // expectations below rely on that order.
  EXPECT_EQ(descriptions({}), (V{"late_sale", "rent 50% off", "early sale"}));
  JournalEntryFilter f;
  f.status = JournalEntryStatus::Posted;
  EXPECT_EQ(descriptions(f), (V{"late_sale", "rent 50% off"}));
  f = {};
  // Both bounds are inclusive: the same day as start and end still finds the entry of that day.
  f.from_date = day("2026-01-10");
  f.to_date = day("2026-01-10");
  EXPECT_EQ(descriptions(f), (V{"rent 50% off"}));
  // The start now lies after the end, January 11 to January 10. That gives an empty list, not an
  // error.
  f.from_date = day("2026-01-11");
  EXPECT_EQ(descriptions(f), V{});
  f = {};
  f.account_id = rent.id;
  auto with_rent = repo_->list_journal_entries(f).value();
  ASSERT_EQ(with_rent.size(), 1u);
  // The account filter picks entries, not lines: the cash line of the rent entry is returned as
  // well.
  EXPECT_EQ(with_rent[0].lines.size(), 2u);
  f = {};
  // All three entries lie in this period. Skipping one passes over "late_sale", and the limit of
  // one then returns only "rent 50% off".
  f.period_id = jan_.id;
  f.limit = 1;
  f.offset = 1;
  EXPECT_EQ(descriptions(f), (V{"rent 50% off"}));
  f = {};
  f.source = JournalEntrySource::AutoInvoice;
  EXPECT_EQ(descriptions(f), V{});
}

TEST_F(LedgerEntryLists, SearchMatchesItsTextLiterally) {
  entry(request("2026-01-03", {debit(cash_, "10"), credit(sales_, "10")}, false, "early sale"));
  entry(request("2026-01-10", {debit(cash_, "7"), credit(sales_, "7")}, false, "rent 50% off"));
  entry(request("2026-01-20", {debit(cash_, "3"), credit(sales_, "3")}, false, "late_sale"));
  using V = std::vector<std::string>;
  // "%" and "_" are wildcards in SQL LIKE. Passed on unescaped, each would match all three entries
  // instead of the one that contains the character. "JE-" occurs in no description, so its matches
  // show that the entry number is searched too.
  const std::vector<std::pair<const char*, V>> cases = {
      {"%", {"rent 50% off"}}, {"_", {"late_sale"}}, {"sale", {"late_sale", "early sale"}}, {"JE-", {"late_sale", "rent 50% off", "early sale"}}};
  for (const auto& [search, want] : cases) {
    JournalEntryFilter f;
    f.search = search;
    EXPECT_EQ(descriptions(f), want) << search;
  }
}

// The recorder is made before the fixture opens the file, so that it traces
// the pool's connections.
class LedgerEntryPages : public LedgerEntries {
 protected:
  // Members are built with the fixture object, whereas googletest calls SetUp afterwards. Moving
  // this into SetUp after the base call would be too late to trace the connections.
  storage::testing::StepRecorder recorder_;
};

TEST_F(LedgerEntryPages, APageReadsTheLinesOfAllItsEntriesInStatementsThatDoNotGrowWithIt) {
  // Lists all entries under the recorder and returns its count of runs. Only the list call is
  // recorded; the checks after it do not add to the count.
  auto page = [&](std::size_t entries) {
    std::vector<JournalEntry> listed;
    recorder_.during([&] { listed = repo_->list_journal_entries({}).value(); });
    EXPECT_EQ(listed.size(), entries);
    for (const JournalEntry& e : listed) {
      EXPECT_EQ(e.lines.size(), 2u) << e.description;
      for (std::size_t i = 0; i < e.lines.size(); ++i) {
        // Lines fetched together for many entries have to be handed to the right owner and stay in
        // line order, which these two checks confirm.
        EXPECT_EQ(e.lines[i].journal_entry_id, e.id);
        EXPECT_EQ(e.lines[i].line_number, static_cast<std::int32_t>(i + 1)) << e.description;
      }
    }
    return recorder_.runs();
  };
  for (int i = 0; i < 2; ++i) posted("2026-01-05", cash_, sales_, "3", ("short " + std::to_string(i)).c_str());
  const long long short_page = page(2);
  for (int i = 0; i < 4; ++i) posted("2026-01-06", sales_, cash_, "4", ("long " + std::to_string(i)).c_str());
  // The page has grown from two entries to six. Reading lines entry by entry would add four runs,
  // so an equal count shows that they are fetched together.
  EXPECT_EQ(page(6), short_page);
}

}  // namespace
}  // namespace kestrune::ledger
