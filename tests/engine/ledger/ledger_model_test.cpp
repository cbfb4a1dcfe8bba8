// Ledger rules without storage: the two parsing rules of the stored texts,
// the balance sign rule, the posting check and the entry number's form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/domains/ledger/model.hpp"

namespace kestrune::ledger {
namespace {

// For literals known to be valid. The scale of the text is kept, so "5.50" prints as "5.50" again.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Gives the error text, or a marker when the parse succeeded. A text that is wrongly accepted then
// shows up as a plain mismatch, without asking a successful result for its error.
template <typename T>
std::string failure(const Result<T, std::string>& r) {
  return r.ok() ? "<parsed>" : r.error();
}

TEST(LedgerTexts, StatusesLowerCaseWholeTextAndQuoteTheTextAsGiven) {
  EXPECT_EQ(parse_journal_entry_status("Voided").value(), JournalEntryStatus::Voided);
  EXPECT_EQ(parse_journal_entry_status("POSTED").value(), JournalEntryStatus::Posted);
  EXPECT_EQ(parse_gl_account_status("ACTIVE").value(), GlAccountStatus::Active);
  EXPECT_EQ(parse_gl_period_status("Open").value(), GlPeriodStatus::Open);
  // The whole text has to match: the trailing space in "posted " is not trimmed. The messages
  // repeat the input with its original case, as in "Monthly" and "AUTO".
  const std::vector<std::pair<std::string, std::string>> failures = {
      {failure(parse_journal_entry_status("posted ")), "Unknown journal entry status: posted "},
      {failure(parse_journal_entry_status("closed")), "Unknown journal entry status: closed"},
      {failure(parse_journal_entry_type("Monthly")), "Unknown journal entry type: Monthly"},
      {failure(parse_journal_entry_source("AUTO")), "Unknown journal entry source: AUTO"},
      {failure(parse_gl_account_status("Frozen")), "Unknown account status: Frozen"},
      {failure(parse_gl_period_status("Draft")), "Unknown period status: Draft"},
  };
  for (const auto& [got, want] : failures) EXPECT_EQ(got, want);
}

TEST(LedgerTexts, AccountKindsFoldAsciiOnlyAndFailWithoutNamingTheText) {
  EXPECT_EQ(parse_gl_account_type("Asset").value(), GlAccountType::Asset);
  EXPECT_EQ(parse_gl_account_sub_type("Cost_Of_Goods_Sold").value(), GlAccountSubType::CostOfGoodsSold);
  EXPECT_EQ(parse_normal_balance("CREDIT").value(), NormalBalance::Credit);
  // The last text begins with a dotted capital I, which is not ASCII. Folding leaves its bytes
  // alone, so it never becomes "income". The error is the same fixed text for every input, the
  // empty one included.
  for (const char* bad : {"assets", "asset ", "", "İncome"})
    EXPECT_EQ(parse_gl_account_type(bad).error(), "Matching variant not found") << bad;
  // Every variant's text reads back as that variant.
  for (std::size_t i = 0; i < kGlAccountSubTypeCount; ++i) {
    const auto v = static_cast<GlAccountSubType>(i);
    EXPECT_EQ(parse_gl_account_sub_type(gl_account_sub_type_text(v)).value(), v);
  }
}

TEST(LedgerBalanceRule, SignFollowsTheAccountType) {
  struct Case {
    GlAccountType type;
    const char* debit;
    const char* credit;
    const char* change;
  };
  // Assets and expenses change by debit less credit, the other three types by credit less debit.
  // An expense credited with 30 gives 0 - 30 = -30, and a liability debited with 20 gives -20 as
  // well.
  const std::vector<Case> cases = {
      {GlAccountType::Asset, "100", "0", "100"},     {GlAccountType::Expense, "0", "30", "-30"},
      {GlAccountType::Liability, "20", "0", "-20"},  {GlAccountType::Equity, "0", "5.50", "5.50"},
      {GlAccountType::Revenue, "0", "100", "100"},
  };
  for (const Case& c : cases) {
    auto change = balance_change(c.type, dec(c.debit), dec(c.credit));
    ASSERT_TRUE(change.ok());
    // Compared as text, so the change must also keep the scale: "5.50", not "5.5".
    EXPECT_EQ(change.value().to_string(), c.change) << gl_account_type_text(c.type);
  }
  EXPECT_EQ(normal_balance_for(GlAccountType::Revenue), NormalBalance::Credit);
  EXPECT_EQ(normal_balance_for(GlAccountType::Expense), NormalBalance::Debit);
}

JournalEntryLine line(std::int32_t number, const char* debit, const char* credit) {
  JournalEntryLine l;
  l.line_number = number;
  l.debit_amount = dec(debit);
  l.credit_amount = dec(credit);
  return l;
}

// The totals are passed apart from the lines and are not computed from them, so a test can make
// the two disagree.
JournalEntry draft(std::vector<JournalEntryLine> lines, const char* debits, const char* credits) {
  JournalEntry e;
  e.id = Uuid::new_v4();
  e.status = JournalEntryStatus::Draft;
  e.total_debits = dec(debits);
  e.total_credits = dec(credits);
  e.lines = std::move(lines);
  return e;
}

TEST(LedgerPostingCheck, ReportsTheFirstFailureInTheFixedOrder) {
  const std::string cannot = "Validation error: Entry cannot be posted - must be draft and balanced";
  // Totals of 0 and 0 are equal, but an entry without lines is refused all the same.
  JournalEntry empty = draft({}, "0", "0");
  EXPECT_EQ(empty.validate_for_posting().error().message(), cannot);

  // Lines and totals are in order here, so the status set next is the only reason for the refusal.
  JournalEntry posted = draft({line(1, "10", "0"), line(2, "0", "10")}, "10", "10");
  posted.status = JournalEntryStatus::Posted;
  EXPECT_EQ(posted.validate_for_posting().error().message(), cannot);

  struct Case {
    std::vector<JournalEntryLine> lines;
    CommerceError::Kind kind;
    std::string message_tail;
  };
  // A line needs a positive amount on exactly one side: none, both and a negative one are each
  // refused. The last case has number 9 at position 2 and is reported as 9, so the position serves
  // only when the number is 0.
  const std::vector<Case> cases = {
      {{line(1, "10", "0"), line(2, "0", "0")}, CommerceError::Kind::JournalLineNotSingleSided, "line 2 of"},
      {{line(1, "5", "5")}, CommerceError::Kind::JournalLineNotSingleSided, "line 1 of"},
      {{line(1, "-5", "0")}, CommerceError::Kind::JournalLineNotSingleSided, "line 1 of"},
      // A line without a number is named by its position.
      {{line(1, "10", "0"), line(0, "3", "3")}, CommerceError::Kind::JournalLineNotSingleSided, "line 2 of"},
      {{line(7, "10", "0"), line(9, "0", "0")}, CommerceError::Kind::JournalLineNotSingleSided, "line 9 of"},
  };
  for (const Case& c : cases) {
    // The totals are always 10 and 10, even where the lines add up to something else. The first
    // check therefore passes, and the bad line is reported before any difference in the sums.
    auto r = draft(c.lines, "10", "10").validate_for_posting();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_NE(r.error().message().find(c.message_tail), std::string::npos) << r.error().message();
  }
}

TEST(LedgerPostingCheck, ComparesLineSumsWithStoredTotalsNumerically) {
  // Lines of 90/90 under stored totals of 100/100: the sums are reported.
  JournalEntry stale = draft({line(1, "90", "0"), line(2, "0", "90")}, "100", "100");
  // The line sums agree with each other, 90 and 90, but not with the stored totals. The message
  // shows the sums, which is why it reads "90 != 90".
  auto r = stale.validate_for_posting();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Journal entry " + stale.id.to_string() + " does not balance: debits 90 != credits 90");

  // Here lines and totals agree with each other, but the two sides differ. The error names the
  // amounts instead of giving the general refusal used for empty or already posted entries.
  JournalEntry unbalanced = draft({line(1, "100", "0"), line(2, "0", "60")}, "100", "60");
  EXPECT_EQ(unbalanced.validate_for_posting().error().message(),
            "Journal entry " + unbalanced.id.to_string() + " does not balance: debits 100 != credits 60");

  // 100 equals 100.00.
  EXPECT_TRUE(draft({line(1, "100", "0"), line(2, "0", "100.00")}, "100.00", "100").validate_for_posting().ok());
}

TEST(LedgerEntryNumber, IsJePrefixMillisecondStampAndEightHexDigits) {
  // The last argument is in nanoseconds: 89000000 is 89 milliseconds, which the stamp pads to
  // "089".
  const Instant at = Instant::from_civil(Date::from_ymd(2026, 3, 4).value(), 5, 6, 7, 89000000).value();
  const std::string number = generate_entry_number(at);
  ASSERT_EQ(number.size(), 29u);
  // The first 21 characters are the prefix, 17 digits of date and time, and a dash; the remaining
  // 8 are the suffix checked next.
  EXPECT_EQ(number.substr(0, 21), "JE-20260304050607089-");
  for (char c : number.substr(21)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << number;
  // The same instant yields a different number, so the suffix and not the time keeps apart entries
  // made within one millisecond.
  EXPECT_NE(generate_entry_number(at), number);
}

}  // namespace
}  // namespace kestrune::ledger
