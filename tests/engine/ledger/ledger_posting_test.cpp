// Posting, voiding and reversal: balance moves by account type, the posting
// refusals that leave everything as it was, the outbox row, the busy retry,
// and the all-or-nothing void and reversal.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/domains/ledger/entry_writes.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::dec;
using testing::day;
using testing::Ledger;

// One account of each of four types, all at zero, and an open January. The types cover both
// directions in which a debit can move a balance.
class LedgerPosting : public Ledger {
 protected:
  void SetUp() override {
    Ledger::SetUp();
    jan_ = period("2026-01-01", "2026-01-31");
    cash_ = account("1010", GlAccountType::Asset);
    sales_ = account("4010", GlAccountType::Revenue);
    rent_ = account("5010", GlAccountType::Expense);
    loan_ = account("2010", GlAccountType::Liability);
  }
  // Stores an entry without posting it, so balances stay as they are until a test posts it. The
  // default date lies in the open January period.
  JournalEntry draft(std::vector<CreateJournalEntryLine> lines, const char* date = "2026-01-05") {
    return entry(request(date, std::move(lines)));
  }
  // The order is cash, sales, rent, loan; the expected lists in the tests rely on it.
  std::vector<std::string> balances() { return {balance(cash_), balance(sales_), balance(rent_), balance(loan_)}; }

  GlPeriod jan_;
  GlAccount cash_, sales_, rent_, loan_;
};

// Asset and expense balances move by debit minus credit, revenue and liability balances by credit
// minus debit. Cash appears twice and gets 100 + 10 = 110, rent gets -30 and the loan -20. The
// entry balances at 130 on each side.
TEST_F(LedgerPosting, EachLineMovesItsAccountByTheTypeRule) {
  JournalEntry e = draft({debit(cash_, "100"), credit(sales_, "100"), credit(rent_, "30"), debit(loan_, "20"),
                          debit(cash_, "10")});
  auto p = repo_->post_journal_entry(e.id, "alice");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p.value().status, JournalEntryStatus::Posted);
  EXPECT_EQ(*p.value().posted_by, "alice");
  ASSERT_TRUE(p.value().posted_at);
  EXPECT_EQ(p.value().lines.size(), 5u);
  EXPECT_EQ(balances(), (std::vector<std::string>{"110", "100", "-30", "-20"}));
  EXPECT_EQ(text("SELECT updated_at FROM gl_accounts WHERE id = '" + cash_.id.to_string() + "'").back(), 'Z');
}

TEST_F(LedgerPosting, RefusalsChangeNothing) {
  JournalEntry once = draft({debit(cash_, "10"), credit(sales_, "10")});
  ASSERT_TRUE(repo_->post_journal_entry(once.id, "a").ok());
  // An unbalanced entry can be stored as a draft; the balance is enforced when it is posted.
  JournalEntry unbalanced = draft({debit(cash_, "100"), credit(sales_, "60")});
  JournalEntry stale = draft({debit(cash_, "100"), credit(sales_, "100")});
  // The stored totals agree with each other at 90 but not with the lines, which add up to 100.
  // Posting compares both, so equal totals alone are not enough. The message shows the sums of the
  // lines, hence 100 on both sides.
  exec("UPDATE gl_journal_entries SET total_debits = '90', total_credits = '90' WHERE id = '" +
       stale.id.to_string() + "'");
  // Taken after the one successful posting, so the checks below measure only what the refused
  // calls did.
  const std::vector<std::string> before = balances();
  const long long outbox = count("kernel_outbox");
  struct Case {
    Uuid id;
    std::string message;
  };
  const std::vector<Case> cases = {
      {once.id, "Validation error: Entry cannot be posted - must be draft and balanced"},
      {unbalanced.id, "Journal entry " + unbalanced.id.to_string() + " does not balance: debits 100 != credits 60"},
      {stale.id, "Journal entry " + stale.id.to_string() + " does not balance: debits 100 != credits 100"},
      {Uuid::new_v4(), "Record not found"},
  };
  for (const Case& c : cases) {
    auto r = repo_->post_journal_entry(c.id, "b");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_EQ(balances(), before);
  EXPECT_EQ(count("kernel_outbox"), outbox);
  EXPECT_EQ(entry_column(unbalanced.id, "status"), "draft");
}

// The draft was made while January was open, so the period must be checked again at posting time.
// The first pass tries a closed period, the second a locked one.
TEST_F(LedgerPosting, AnEntryWhosePeriodIsNoLongerOpenIsNotPosted) {
  JournalEntry e = draft({debit(cash_, "10"), credit(sales_, "10")});
  for (bool lock : {false, true}) {
    repo_->close_period(jan_.id, "closer").value();
    // Only a closed period can be locked, which is why the close comes first in both passes.
    if (lock) repo_->lock_period(jan_.id, "locker").value();
    auto r = repo_->post_journal_entry(e.id, "late");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Validation error: Period is not open for posting");
    EXPECT_EQ(entry_column(e.id, "status"), "draft");
    EXPECT_EQ(balance(cash_), "0");
    EXPECT_EQ(count("kernel_outbox"), 0);
    // Without reopening, the close at the start of the second pass would be a silent no-op on a
    // period that is already closed.
    if (!lock) repo_->reopen_period(jan_.id).value();
  }
}

TEST_F(LedgerPosting, LeavesOneOutboxRowWithThePayload) {
  JournalEntry e = draft({debit(cash_, "10.50"), credit(sales_, "10.50")});
  ASSERT_TRUE(repo_->post_journal_entry(e.id, "").ok());
  // An empty user is accepted and stored as an empty text, not as null.
  EXPECT_EQ(entry_column(e.id, "posted_by"), "");
  ASSERT_EQ(count("kernel_outbox"), 1);
  EXPECT_EQ(text("SELECT event_type FROM kernel_outbox"), "ledger.journal_entry_posted.v1");
  EXPECT_EQ(text("SELECT aggregate_type FROM kernel_outbox"), "journal_entry");
  EXPECT_EQ(text("SELECT aggregate_id FROM kernel_outbox"), e.id.to_string());
  // The payload is compared as exact text: keys in alphabetical order, amounts as strings that
  // keep their scale ("10.50") and the line count as a number. A change in any of these changes
  // what consumers of the outbox read.
  EXPECT_EQ(text("SELECT payload FROM kernel_outbox"),
            "{\"entry_number\":\"" + e.entry_number + "\",\"journal_entry_id\":\"" + e.id.to_string() +
                "\",\"line_count\":2,\"posted_by\":\"\",\"source\":\"manual\",\"status\":\"posted\","
                "\"total_credits\":\"10.50\",\"total_debits\":\"10.50\"}");
  EXPECT_EQ(text("SELECT idempotency_key FROM kernel_outbox"), "<null>");
}

TEST_F(LedgerPosting, APostWaitingOnAnotherWriterLandsOnce) {
  JournalEntry e = draft({debit(cash_, "10"), credit(sales_, "10")});
  std::atomic<bool> locked{false};
  std::thread holder([&] {
    storage::testing::RawDb other(path_);
    // A second connection to the same database file takes the write lock at once with BEGIN
    // IMMEDIATE and holds it for 200 milliseconds, so the posting meets a busy database.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    // Set only after the lock is held; the main thread waits for it, otherwise the posting could
    // finish before there was anything to wait for.
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto r = repo_->post_journal_entry(e.id, "patient");
  // Joined before the first ASSERT, because a failed ASSERT returns from the test and destroying a
  // joinable thread ends the program.
  holder.join();
  ASSERT_TRUE(r.ok()) << r.error();
  // A balance of 10 and one outbox row show that waiting did not apply the posting twice.
  EXPECT_EQ(balance(cash_), "10");
  EXPECT_EQ(count("kernel_outbox"), 1);
}

TEST_F(LedgerPosting, BuildingBlocksRunInsideACallersUnit) {
  // A caller booking and posting an entry in its own unit, then failing:
  // nothing of the entry stays.
  auto r = storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<Unit, storage::SqliteAccessError> {
    // Every building block gets the connection of the unit, so all their writes belong to one
    // transaction and share its outcome.
    KR_ASSIGN(StoredJournalEntry stored,
              insert_journal_entry(c, request("2026-01-05", {debit(cash_, "5"), credit(sales_, "5")}), Instant::now()));
    KR_TRY(post_journal_entry_on(c, stored.id, "kernel", Instant::now().to_rfc3339()));
    KR_ASSIGN(JournalEntry loaded, load_journal_entry_with_lines(c, stored.id));
    // Inside the unit the entry already reads as posted, so the zero counts afterwards are the
    // work of the rollback and not of a posting that never happened.
    EXPECT_EQ(loaded.status, JournalEntryStatus::Posted);
    // Returning an error rolls the unit back. The boxed domain error comes out again with its own
    // message, as checked below.
    return Err(storage::SqliteAccessError::boxed(CommerceError::conflict("caller gave up")));
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Conflict: caller gave up");
  EXPECT_EQ(count("gl_journal_entries"), 0);
  EXPECT_EQ(balance(cash_), "0");
  EXPECT_EQ(count("kernel_outbox"), 0);

  auto c = storage::get_pooled_connection(pool_);
  ASSERT_TRUE(c.ok());
  // An update that matches no account is reported as an error instead of passing as a change of
  // zero rows.
  EXPECT_EQ(update_gl_account_balance(*c.value(), Uuid::new_v4(), dec("1"), dec("0")).error().message(),
            "Record not found");
}

TEST_F(LedgerPosting, VoidUndoesTheBalanceEffectOnce) {
  JournalEntry e = posted("2026-01-05", cash_, sales_, "100");
  auto v = repo_->void_journal_entry(e.id);
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v.value().status, JournalEntryStatus::Voided);
  EXPECT_EQ(*v.value().posted_by, "system");
  EXPECT_EQ(v.value().lines.size(), 2u);
  EXPECT_EQ(balance(cash_), "0");
  EXPECT_EQ(balance(sales_), "0");
  EXPECT_EQ(count("kernel_outbox"), 1);  // the posting's only

  JournalEntry d = draft({debit(cash_, "1"), credit(sales_, "1")});
  // An entry already voided and one never posted get the same refusal. If a second void went
  // through, cash would drop to -100.
  for (const Uuid& id : {e.id, d.id}) {
    auto again = repo_->void_journal_entry(id);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), "Validation error: Entry cannot be voided - must be posted");
  }
  EXPECT_EQ(repo_->void_journal_entry(Uuid::new_v4()).error().message(), "Record not found");
  EXPECT_EQ(balance(cash_), "0");
}

TEST_F(LedgerPosting, ReversalPostsTheMirrorAndLinksBothEntries) {
  // The last argument has the entry posted as it is created, so it can be reversed right away. The
  // reversal credits cash 100 and debits sales 70 and loan 30, which brings every balance back to
  // zero.
  JournalEntry e = entry(request("2026-01-05", {debit(cash_, "100"), credit(sales_, "70"), credit(loan_, "30")}, true));
  auto r = repo_->reverse_journal_entry(e.id, day("2026-01-20"));
  ASSERT_TRUE(r.ok()) << r.error();
  const JournalEntry& rev = r.value();
  EXPECT_EQ(rev.status, JournalEntryStatus::Posted);
  EXPECT_EQ(rev.entry_type, JournalEntryType::Reversing);
  EXPECT_EQ(rev.description, "Reversal of " + e.entry_number);
  EXPECT_EQ(*rev.source_document_type, "reversal");
  EXPECT_EQ(*rev.source_document_id, e.id);
  EXPECT_EQ(*rev.reversed_entry_id, e.id);
  EXPECT_EQ(*rev.posted_by, "system");
  // Stops the test before the loop reads lines that might not be there.
  ASSERT_EQ(rev.lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rev.lines[i].account_id, e.lines[i].account_id);
    EXPECT_EQ(rev.lines[i].debit_amount, e.lines[i].credit_amount);
    EXPECT_EQ(rev.lines[i].credit_amount, e.lines[i].debit_amount);
    EXPECT_EQ(*rev.lines[i].description, "Reversal of " + e.entry_number);
  }
  JournalEntry original = repo_->get_journal_entry(e.id).value().value();
  EXPECT_EQ(original.status, JournalEntryStatus::Reversed);
  // The link runs both ways: the reversal names the original, and the original names the reversal.
  EXPECT_EQ(*original.reversing_entry_id, rev.id);
  EXPECT_EQ(balances(), (std::vector<std::string>{"0", "0", "0", "0"}));
  // One row for the original posting and one for the reversal, which is posted like any other
  // entry.
  EXPECT_EQ(count("kernel_outbox"), 2);
  // A reversed entry can be neither reversed again nor voided; either would undo its balance
  // effect a second time.
  EXPECT_EQ(repo_->reverse_journal_entry(e.id, day("2026-01-21")).error().message(),
            "Validation error: Can only reverse posted entries");
  EXPECT_EQ(repo_->void_journal_entry(e.id).error().message(),
            "Validation error: Entry cannot be voided - must be posted");
}

TEST_F(LedgerPosting, AReversalThatCannotBeBookedLeavesNoTrace) {
  JournalEntry e = posted("2026-01-05", cash_, sales_, "100");
  period("2026-02-01", "2026-02-28", GlPeriodStatus::Closed);
  JournalEntry d = draft({debit(cash_, "1"), credit(sales_, "1")});
  // Counted with the posted entry and the draft both stored, so any entry left by a failed
  // reversal would raise it.
  const long long entries = count("gl_journal_entries");
  // The first two cases differ in the period: February exists but is closed, while June has no
  // period at all. The other two fail on the entry itself, a draft and an unknown id.
  const std::vector<std::tuple<Uuid, const char*, std::string>> cases = {
      {e.id, "2026-02-10", "Validation error: Period is not open for posting"},
      {e.id, "2026-06-10", "Validation error: No period found for date 2026-06-10"},
      {d.id, "2026-01-10", "Validation error: Can only reverse posted entries"},
      {Uuid::new_v4(), "2026-01-10", "Record not found"},
  };
  for (const auto& [id, date, message] : cases) {
    auto r = repo_->reverse_journal_entry(id, day(date));
    ASSERT_FALSE(r.ok()) << date;
    EXPECT_EQ(r.error().message(), message);
  }
  // A reversal whose posting fails after it was stored (here a balance
  // that cannot move further) takes its stored entry back with it.
  exec("UPDATE gl_accounts SET current_balance = '-79228162514264337593543950335' WHERE id = '" +
       cash_.id.to_string() + "'");
  // The reversal credits cash by 100, which would push the balance beyond what the decimal type
  // can hold. The addition reports the overflow as an error, and the whole reversal is rolled
  // back.
  auto overflow = repo_->reverse_journal_entry(e.id, day("2026-01-10"));
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message(), "Validation error: Addition overflowed");
  EXPECT_EQ(entry_column(e.id, "status"), "posted");
  // The original keeps no link to the reversal that was taken back, so it can still be reversed
  // later.
  EXPECT_EQ(entry_column(e.id, "reversing_entry_id"), "<null>");
  EXPECT_EQ(entry_column(d.id, "status"), "draft");
  // No orphaned reversing draft is left behind.
  EXPECT_EQ(count("gl_journal_entries"), entries);
  // Sales is on the other line of the same reversal, so its unchanged balance shows that no half
  // of the entry was applied.
  EXPECT_EQ(balance(sales_), "100");
}

}  // namespace
}  // namespace kestrune::ledger
