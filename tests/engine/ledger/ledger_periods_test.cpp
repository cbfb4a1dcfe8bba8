// Accounting periods: creation, the four guarded moves and their silent
// refusals, the lookups by status and date, list order, and stored texts.
#include <string>
#include <vector>

#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::day;
using testing::Ledger;

using LedgerPeriods = Ledger;

TEST_F(LedgerPeriods, NewPeriodIsFutureWithNothingClosedOrLocked) {
  GlPeriod p = period("2026-02-01", "2026-02-28", GlPeriodStatus::Future);
  EXPECT_EQ(p.status, GlPeriodStatus::Future);
  EXPECT_FALSE(p.closed_at || p.closed_by || p.locked_at || p.locked_by);
  EXPECT_EQ(p.fiscal_year, 2026);
  EXPECT_EQ(p.period_number, 2);
  EXPECT_EQ(p.start_date, day("2026-02-01"));
  EXPECT_EQ(p.created_at, p.updated_at);

  // Only fiscal year and period number repeat; name and dates differ. The conflict therefore comes
  // from that pair, which must be unique.
  CreateGlPeriod dup;
  dup.period_name = "again";
  dup.fiscal_year = 2026;
  dup.period_number = 2;
  dup.start_date = day("2027-01-01");
  dup.end_date = day("2027-01-31");
  auto refused = repo_->create_period(dup);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), CommerceError::Kind::Conflict);
  EXPECT_EQ(count("gl_periods"), 1);
}

// A move from a wrong status is not an error: the call succeeds and returns the period as it
// stands. A caller that has to know whether the move happened must look at the returned status.
TEST_F(LedgerPeriods, MovesFromAWrongStatusChangeNothingAndRaiseNothing) {
  struct Case {
    GlPeriodStatus from;
    const char* move;
  };
  const std::vector<Case> cases = {
      {GlPeriodStatus::Open, "open"},    {GlPeriodStatus::Future, "close"}, {GlPeriodStatus::Future, "lock"},
      {GlPeriodStatus::Open, "lock"},    {GlPeriodStatus::Locked, "reopen"}, {GlPeriodStatus::Future, "reopen"},
      {GlPeriodStatus::Locked, "close"}, {GlPeriodStatus::Closed, "open"},
  };
  // All periods here share the same dates, so each needs its own number to keep year and number
  // unique.
  std::int32_t n = 1;
  for (const Case& c : cases) {
    GlPeriod p = period("2026-01-01", "2026-01-31", c.from, n++);
    const std::string move = c.move;
    // Any word other than the first three falls through to reopen, so a misspelt move in the table
    // would test the wrong call.
    Result<GlPeriod, CommerceError> r = move == "open"     ? repo_->open_period(p.id)
                                        : move == "close"  ? repo_->close_period(p.id, "x")
                                        : move == "lock"   ? repo_->lock_period(p.id, "x")
                                                           : repo_->reopen_period(p.id);
    ASSERT_TRUE(r.ok()) << move;
    EXPECT_EQ(r.value().status, c.from) << move;
    // An unchanged updated_at shows that the row was not written at all, not merely written with
    // the same status.
    EXPECT_EQ(r.value().updated_at, p.updated_at) << move;
    EXPECT_EQ(r.value().closed_by, p.closed_by) << move;
    EXPECT_EQ(r.value().locked_by, p.locked_by) << move;
  }
}

TEST_F(LedgerPeriods, CloseReopenCloseRewritesTheCloseAndLockIsFinal) {
  GlPeriod p = period("2026-01-01", "2026-01-31");
  GlPeriod closed = repo_->close_period(p.id, "alice").value();
  EXPECT_EQ(closed.status, GlPeriodStatus::Closed);
  EXPECT_EQ(*closed.closed_by, "alice");
  ASSERT_TRUE(closed.closed_at);
  // The trigger's form (milliseconds, Z) reads back.
  const std::string stamp = text("SELECT updated_at FROM gl_periods WHERE id = '" + p.id.to_string() + "'");
  // A stamp such as 2026-01-01T00:00:00.000Z has 24 characters: ten for the date, the T, twelve
  // for the time with milliseconds, and the Z.
  EXPECT_EQ(stamp.size(), 24u) << stamp;
  EXPECT_EQ(stamp.back(), 'Z');
  GlPeriod reopened = repo_->reopen_period(p.id).value();
  EXPECT_EQ(reopened.status, GlPeriodStatus::Open);
  // Reopening clears both close fields, so the next close records its own user and nothing of
  // "alice" remains.
  EXPECT_FALSE(reopened.closed_at || reopened.closed_by);
  GlPeriod again = repo_->close_period(p.id, "bob").value();
  EXPECT_EQ(*again.closed_by, "bob");
  GlPeriod locked = repo_->lock_period(p.id, "carol").value();
  EXPECT_EQ(locked.status, GlPeriodStatus::Locked);
  EXPECT_EQ(*locked.locked_by, "carol");
  // Locking adds its own user and keeps the record of who closed the period.
  EXPECT_EQ(*locked.closed_by, "bob");
  // Reopening a locked period is one of the silent refusals: the call succeeds and the status
  // stays Locked.
  EXPECT_EQ(repo_->reopen_period(p.id).value().status, GlPeriodStatus::Locked);
}

// Unlike a move from a wrong status, a move of a missing period is an error. The four calls all
// run while the list is built, before the first check.
TEST_F(LedgerPeriods, MovesOfAnUnknownPeriodAreNotFound) {
  const Uuid id = Uuid::new_v4();
  for (auto r : {repo_->open_period(id), repo_->close_period(id, "x"), repo_->lock_period(id, "x"),
                 repo_->reopen_period(id)}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Record not found");
  }
}

TEST_F(LedgerPeriods, LookupsByStatusAndDate) {
  // Having no open period is a normal answer, an empty optional inside a successful result.
  EXPECT_FALSE(repo_->get_current_period().value());
  GlPeriod jan = period("2026-01-01", "2026-01-31");
  GlPeriod feb = period("2026-02-01", "2026-02-28");
  period("2026-03-01", "2026-03-31", GlPeriodStatus::Future);
  // January and February are both open, and the later one is returned. March is later still but
  // Future, so it does not count.
  EXPECT_EQ(repo_->get_current_period().value()->id, feb.id);

  // Both bounds are inclusive: January holds its first and its last day, and February starts on
  // the next. A date outside every period gives an empty result, not an error.
  const std::vector<std::pair<const char*, std::optional<Uuid>>> dates = {
      {"2026-01-01", jan.id}, {"2026-01-31", jan.id}, {"2026-02-01", feb.id},
      {"2025-12-31", std::nullopt}, {"2026-04-01", std::nullopt}};
  for (auto [date, want] : dates) {
    auto found = repo_->get_period_for_date(day(date));
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value() ? std::optional<Uuid>(found.value()->id) : std::nullopt, want) << date;
  }
  // A period whose start lies after its end is accepted and holds no date.
  CreateGlPeriod odd;
  odd.period_name = "odd";
  odd.fiscal_year = 2030;
  odd.period_number = 1;
  odd.start_date = day("2030-05-10");
  odd.end_date = day("2030-05-01");
  ASSERT_TRUE(repo_->create_period(odd).ok());
  // The date lies after the stored end and before the stored start, so it can satisfy neither
  // bound.
  EXPECT_FALSE(repo_->get_period_for_date(day("2030-05-05")).value());
}

// The periods are created out of order, so the expected lists cannot come about by insertion
// order.
TEST_F(LedgerPeriods, ListsOrderByYearThenNumberNewestFirst) {
  period("2025-11-01", "2025-11-30", GlPeriodStatus::Future);
  period("2026-01-01", "2026-01-31", GlPeriodStatus::Open);
  period("2026-02-01", "2026-02-28", GlPeriodStatus::Future);
  period("2025-12-01", "2025-12-31", GlPeriodStatus::Closed);
  auto names = [&](const GlPeriodFilter& f) {
    std::vector<std::string> out;
    auto periods = repo_->list_periods(f);
    EXPECT_TRUE(periods.ok()) << periods.error();
    if (periods.ok())
      for (const GlPeriod& p : periods.value()) out.push_back(p.start_date.to_string());
    return out;
  };
  EXPECT_EQ(names({}), (std::vector<std::string>{"2026-02-01", "2026-01-01", "2025-12-01", "2025-11-01"}));
  EXPECT_EQ(names({2025, std::nullopt, std::nullopt, std::nullopt}),
            (std::vector<std::string>{"2025-12-01", "2025-11-01"}));
  // The two future periods are 2026-02-01 and 2025-11-01, newest first. Skipping one and taking
  // one leaves November 2025, so the filter and the order are applied before the paging.
  EXPECT_EQ(names({std::nullopt, GlPeriodStatus::Future, 1, 1}), (std::vector<std::string>{"2025-11-01"}));
}

TEST_F(LedgerPeriods, StoredStatusReadsLowerCasedAndOtherTextsFailTheRead) {
  GlPeriod p = period("2026-01-01", "2026-01-31");
  const std::string where = " WHERE id = '" + p.id.to_string() + "'";
  exec("UPDATE gl_periods SET status = 'CLOSED'" + where);
  EXPECT_EQ(repo_->get_period(p.id).value()->status, GlPeriodStatus::Closed);
  // An unknown status fails the read instead of falling back to some default. The error gives the
  // index of the column and the stored text.
  exec("UPDATE gl_periods SET status = 'archived'" + where);
  auto bad = repo_->get_period(p.id);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Conversion error from type Text at index: 6, Unknown period status: archived");
  // The status is made valid again so that the date with slashes is the only thing left to refuse.
  exec("UPDATE gl_periods SET status = 'open', start_date = '2026/01/01'" + where);
  ASSERT_FALSE(repo_->get_period(p.id).ok());
}

}  // namespace
}  // namespace kestrune::ledger
