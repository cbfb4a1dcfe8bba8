// Building schedules (per currency scale), changing a contract's status, and
// the events the publishing steps send, seen through a capturing subscriber.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/domains/revenue/recognition_events.hpp"
#include "tests/engine/revenue/revenue_test_support.hpp"

namespace kestrune::revenue {
namespace {

using testing::contract;
using testing::day;
using testing::dec;
using testing::obligation;
using testing::RevenueStore;

// Checks revenue schedules at three levels: the pure split of an amount into monthly entries, the
// contract status machine, and the events sent while revenue is recognised. The split tests call
// build_revenue_schedule directly and need no database. The others create a contract in the store,
// generate a schedule per obligation, then recognise up to a date and compare the stored rows or
// the drained events. Schedules must be generated before recognition, since recognition works on
// stored entries. Each drain empties the subscription, so an event check covers what was published
// since the previous one.
CurrencyCode code(const char* text) { return CurrencyCode::parse(text).value(); }

// One row of the split table: the inputs as text, and the entries expected from them, one per
// calendar month touched by start to end.
struct ScheduleCase {
  const char* amount;
  const char* start;
  const char* end;
  const char* currency;
  // Compared as text, so the number of decimals counts too: "0.00" is not "0".
  std::vector<std::string> amounts;
  std::vector<std::string> starts;  // empty: not checked
};

// Needs no store, because the split is a pure function of its arguments.
class Schedules : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedules, RatableMonthsSumExactly) {
  const ScheduleCase& k = GetParam();
  // The effective date lies years before every range in the table, so the expected starts can only
  // come from the method's own range.
  auto built = build_revenue_schedule(dec(k.amount), RecognitionMethod::ratable_over_time(day(k.start), day(k.end)),
                                      day("2020-01-01"), code(k.currency));
  ASSERT_TRUE(built.ok()) << built.error();
  std::vector<std::string> amounts, starts;
  // The running sum proves that rounding neither loses nor creates money: the entries must add up
  // to the input exactly, not just nearly.
  Decimal total = Decimal::zero();
  for (const RevenueScheduleEntry& e : built.value()) {
    amounts.push_back(e.amount.to_string());
    starts.push_back(e.period_start.to_string());
    EXPECT_EQ(e.status, RevenueEntryStatus::Deferred);
    total = total.checked_add(e.amount).value();
  }
  EXPECT_EQ(amounts, k.amounts);
  // Rows that test only rounding leave starts empty, and the check is skipped for them.
  if (!k.starts.empty()) EXPECT_EQ(starts, k.starts);
  EXPECT_EQ(total, dec(k.amount));
  // Periods are numbered from 1 without gaps, in the order of the entries.
  for (std::size_t i = 0; i < built.value().size(); ++i) EXPECT_EQ(built.value()[i].period, i + 1);
}

// Gives n + 1 amounts: n equal ones and then the last, which carries the rounding difference.
std::vector<std::string> repeat(const char* amount, int n, const char* last) {
  std::vector<std::string> out(static_cast<std::size_t>(n), amount);
  out.push_back(last);
  return out;
}

// Every month but the last gets the rounded share, and the last takes what remains: 1000 over 12
// months is 11 times 83.33 = 916.63, leaving 83.37. Halves round to the even digit, so 0.125 gives
// 0.12 and 0.175 gives 0.18. The remainder can be zero (five times 0.02 uses up 0.10) and is not
// rounded itself: 2.5 yen gives 1 and then 1.5. A month touched by a single day counts in full, so
// November 30 to February 1 makes four entries.
INSTANTIATE_TEST_SUITE_P(
    Table, Schedules,
    ::testing::Values(
        ScheduleCase{"100.00", "2025-01-15", "2025-03-10", "USD", {"33.33", "33.33", "33.34"},
                     {"2025-01-01", "2025-02-01", "2025-03-01"}},
        ScheduleCase{"1000", "2025-01-01", "2025-12-31", "USD", repeat("83.33", 11, "83.37"), {}},
        ScheduleCase{"0.25", "2025-01-01", "2025-02-28", "USD", {"0.12", "0.13"}, {}},
        ScheduleCase{"0.35", "2025-01-01", "2025-02-28", "USD", {"0.18", "0.17"}, {}},
        ScheduleCase{"0.10", "2025-01-01", "2025-06-30", "USD", repeat("0.02", 5, "0.00"), {}},
        ScheduleCase{"400.00", "2024-11-30", "2025-02-01", "USD", {"100.00", "100.00", "100.00", "100.00"},
                     {"2024-11-01", "2024-12-01", "2025-01-01", "2025-02-01"}},
        // The currency's own places: whole yen, satoshis.
        ScheduleCase{"1000", "2025-01-01", "2025-03-31", "JPY", {"333", "333", "334"}, {}},
        ScheduleCase{"1", "2025-01-01", "2025-03-31", "BTC", {"0.33333333", "0.33333333", "0.33333334"}, {}},
        ScheduleCase{"2.5", "2025-01-01", "2025-02-28", "JPY", {"1", "1.5"}, {}}));

// Covers the cases without a monthly split. A milestone, a zero amount and a range whose end
// precedes its start all succeed with an empty list, so a caller must look at emptiness as well as
// at ok().
TEST(SchedulesOther, PointInTimeOnTheEffectiveDateAndNoneForTheRest) {
  auto point = build_revenue_schedule(dec("50"), RecognitionMethod::point_in_time(), day("2025-06-15"), code("USD"));
  ASSERT_TRUE(point.ok());
  ASSERT_EQ(point.value().size(), 1u);
  EXPECT_EQ(point.value()[0].period_start, day("2025-06-15"));
  EXPECT_EQ(point.value()[0].amount, dec("50"));
  EXPECT_TRUE(build_revenue_schedule(dec("50"), RecognitionMethod::milestone(), day("2025-06-15"), code("USD"))
                  .value()
                  .empty());
  EXPECT_TRUE(build_revenue_schedule(dec("0"), RecognitionMethod::point_in_time(), day("2025-06-15"), code("USD"))
                  .value()
                  .empty());
  EXPECT_TRUE(build_revenue_schedule(dec("5"), RecognitionMethod::ratable_over_time(day("2025-03-01"), day("2025-01-01")),
                                     day("2025-06-15"), code("USD"))
                  .value()
                  .empty());
}

// Adds an event bus and one subscriber to the store. Repository calls made directly on repo_ are
// not given the bus; the *_publishing functions receive both.
class Lifecycle : public RevenueStore {
 protected:
  void SetUp() override {
    RevenueStore::SetUp();
    // Subscribed before the test body runs, so that nothing the body publishes is missed.
    events_ = bus_.subscribe();
  }
  // Event type names in publication order.
  std::vector<std::string> published() {
    // Draining removes the events, so a second call returns only newer ones. The names are copied
    // into strings and outlive the drained events.
    std::vector<std::string> names;
    for (const events::CommerceEvent& e : events_->drain()) names.emplace_back(e.event_type());
    return names;
  }
  // Two obligations that share the price of 90.00: 60.00 over January to March, which makes three
  // entries of 20.00, and 30.00 at a point in time. The status is written straight into the row,
  // so the returned struct still holds the status from creation.
  RevenueContract ratable(const char* status = "active") {
    RevenueContract c = make(contract(
        "90.00", {obligation("60.00", RecognitionMethod::ratable_over_time(day("2025-01-15"), day("2025-03-10"))),
                  obligation("30.00")},
        "2025-01-20"));
    if (std::string(status) != "draft") set_status(c, status);
    return c;
  }

  // Obligations come back in id order: pick one by its method.
  static const PerformanceObligation& with_method(const RevenueContract& c, RecognitionMethodKind kind) {
    for (const PerformanceObligation& o : c.obligations)
      if (o.recognition_method.kind == kind) return o;
    // Reached when no method matches; the list must not be empty. The reference points into c and
    // is valid only as long as c is.
    return c.obligations.front();
  }

  // Declared before events_, so it is destroyed after the test's hold on the subscription is
  // released.
  events::EventBus bus_;
  std::shared_ptr<events::EventSubscription> events_;
};

TEST_F(Lifecycle, GenerateStoresDeferredEntriesAndRegeneratesUntilRecognised) {
  RevenueContract c = ratable();
  const Uuid ratable_id = with_method(c, RecognitionMethodKind::RatableOverTime).id;
  const Uuid point_id = with_method(c, RecognitionMethodKind::PointInTime).id;
  auto schedule = repo_->generate_schedule(ratable_id);
  ASSERT_TRUE(schedule.ok()) << schedule.error();
  EXPECT_EQ(schedule.value().total_amount, dec("60.00"));
  ASSERT_EQ(schedule.value().entries.size(), 3u);
  // Counts the rows in the table, since the returned schedule alone would not show that it was
  // stored.
  EXPECT_EQ(value("SELECT COUNT(*) FROM revenue_schedule_entries WHERE obligation_id = '" +
                  ratable_id.to_string() + "'"),
            3);
  // The point-in-time obligation follows the contract's current date.
  revenue::UpdateRevenueContract moved;
  moved.effective_date = day("2025-02-02");
  ASSERT_TRUE(repo_->update_contract(c.id, moved).ok());
  auto point = repo_->generate_schedule(point_id);
  ASSERT_TRUE(point.ok());
  EXPECT_EQ(point.value().entries[0].period_start, day("2025-02-02"));

  // Regenerating is allowed while all entries are deferred. Recognising up to 2025-01-01 takes
  // just the first entry, because the date is inclusive, and that one entry is enough to block the
  // next attempt.
  ASSERT_TRUE(repo_->generate_schedule(ratable_id).ok());
  ASSERT_TRUE(repo_->recognize(ratable_id, day("2025-01-01")).ok());
  auto again = repo_->generate_schedule(ratable_id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Conflict: cannot regenerate a schedule with recognized revenue entries");
  auto unknown = repo_->generate_schedule(Uuid::new_v4());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
}

// The builder answers a milestone with an empty list, but the repository turns the same case into
// a validation error.
TEST_F(Lifecycle, MilestoneGetsNoSchedule) {
  RevenueContract c = make(contract("10", {obligation("10", RecognitionMethod::milestone())}));
  auto refused = repo_->generate_schedule(c.obligations[0].id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Validation error: cannot generate a time-based revenue schedule for this obligation");
}

struct Transition {
  const char* from;
  const char* to;
  bool allowed;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class Transitions : public RevenueStore, public ::testing::WithParamInterface<Transition> {};

TEST_P(Transitions, FollowTheStatusMachine) {
  const Transition& t = GetParam();
  RevenueContract c = make();
  // Planted by SQL, so that any starting status can be set without passing through the rules under
  // test.
  set_status(c, t.from);
  UpdateRevenueContract change;
  change.status = parse_revenue_contract_status(t.to).value();
  auto updated = repo_->update_contract(c.id, change);
  if (t.allowed) {
    ASSERT_TRUE(updated.ok()) << updated.error();
    EXPECT_EQ(contract_status(c), t.to);
  } else {
    ASSERT_FALSE(updated.ok());
    EXPECT_EQ(updated.error().message(), std::string("Conflict: revenue contract cannot transition from ") + t.from +
                                             " to " + t.to);
    // A refused change must leave the stored status as it was.
    EXPECT_EQ(contract_status(c), t.from);
  }
}

// Draft leads to active or cancelled and active to completed; completed and cancelled are not left
// again. Setting a final status once more is accepted, not treated as a conflict.
INSTANTIATE_TEST_SUITE_P(Table, Transitions,
                         ::testing::Values(Transition{"draft", "active", true}, Transition{"draft", "completed", false},
                                           Transition{"draft", "cancelled", true},
                                           Transition{"active", "completed", true},
                                           Transition{"active", "draft", false},
                                           Transition{"completed", "active", false},
                                           Transition{"completed", "completed", true},
                                           Transition{"cancelled", "active", false},
                                           Transition{"cancelled", "cancelled", true}));

TEST_F(Lifecycle, RecognisingTheLastEntryPublishesRecognisedThenCompletedOnce) {
  RevenueContract c = ratable();
  const Uuid ratable_id = with_method(c, RecognitionMethodKind::RatableOverTime).id;
  const Uuid point_id = with_method(c, RecognitionMethodKind::PointInTime).id;
  ASSERT_TRUE(repo_->generate_schedule(ratable_id).ok());
  ASSERT_TRUE(repo_->generate_schedule(point_id).ok());
  ASSERT_TRUE(recognize_publishing(*repo_, bus_, point_id, day("2025-12-31")).ok());
  EXPECT_EQ(published(), std::vector<std::string>{"revenue_recognized"});
  ASSERT_TRUE(recognize_publishing(*repo_, bus_, ratable_id, day("2025-02-01")).ok());
  EXPECT_EQ(published(), std::vector<std::string>{"revenue_recognized"});
  ASSERT_TRUE(recognize_publishing(*repo_, bus_, ratable_id, day("2025-03-31")).ok());
  EXPECT_EQ(published(), (std::vector<std::string>{"revenue_recognized", "revenue_contract_completed"}));
  // Nothing left: a repeat publishes nothing.
  ASSERT_TRUE(recognize_publishing(*repo_, bus_, ratable_id, day("2025-03-31")).ok());
  EXPECT_TRUE(published().empty());
}

// A draft contract can recognise revenue but is not completed by it, and activating it does not
// look back at what was recognised.
TEST_F(Lifecycle, CompletionWithNothingNewlyDueIsStillPublished) {
  // Fully recognised while draft, then activated: the next recognition
  // completes the contract although it recognises nothing.
  RevenueContract c = make(contract("30.00", {obligation("30.00")}, "2025-01-20"));
  ASSERT_TRUE(repo_->generate_schedule(c.obligations[0].id).ok());
  ASSERT_TRUE(recognize_publishing(*repo_, bus_, c.obligations[0].id, day("2025-12-31")).ok());
  EXPECT_EQ(published(), std::vector<std::string>{"revenue_recognized"});
  UpdateRevenueContract activate;
  activate.status = RevenueContractStatus::Active;
  ASSERT_TRUE(update_contract_publishing(*repo_, bus_, c.id, activate).ok());
  EXPECT_TRUE(published().empty());
  ASSERT_TRUE(recognize_publishing(*repo_, bus_, c.obligations[0].id, day("2025-12-31")).ok());
  EXPECT_EQ(published(), std::vector<std::string>{"revenue_contract_completed"});
}

TEST_F(Lifecycle, CompletionIsFoundBehindAThousandNewerCompletedContracts) {
  RevenueContract c = make(contract("30.00", {obligation("30.00")}, "2025-01-20"));
  set_status(c, "active");
  // Plants 1001 completed contracts with an update time far in the future, so they sort as newer
  // than the one under test. Finding the completion through a list of the newest thousand would
  // miss it.
  ASSERT_EQ(exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                 "INSERT INTO revenue_contracts (id, contract_number, customer_id, transaction_price, currency, status, "
                 "effective_date, created_at, updated_at) SELECT printf('00000000-0000-4000-8000-%012d', i), 'OLD', "
                 "'00000000-0000-4000-8000-000000000000', '1', 'USD', 'completed', '2025-01-01', "
                 "'2999-01-01T00:00:00+00:00', '2999-01-01T00:00:00+00:00' FROM n"),
            0);
  ASSERT_TRUE(repo_->generate_schedule(c.obligations[0].id).ok());
  ASSERT_TRUE(recognize_publishing(*repo_, bus_, c.obligations[0].id, day("2025-01-31")).ok());
  auto events = events_->drain();
  ASSERT_EQ(events.size(), 2u);
  // The pointer is null when the event is of another type, hence the check before its fields are
  // read.
  const auto* recognized = events[0].get<events::RevenueRecognized>();
  ASSERT_NE(recognized, nullptr);
  EXPECT_EQ(recognized->amount, dec("30.00"));
  EXPECT_EQ(recognized->total_recognized, dec("30.00"));
  const auto* completed = events[1].get<events::RevenueContractCompleted>();
  ASSERT_NE(completed, nullptr);
  EXPECT_EQ(completed->contract_id, c.id);
  EXPECT_EQ(completed->contract_number, c.contract_number);
  EXPECT_EQ(completed->transaction_price, dec("30.00"));
}

// Recognition is still accepted on a completed contract, but completion is announced only when the
// status changes to it.
TEST_F(Lifecycle, AContractCompletedEarlierIsNotAnnouncedAgain) {
  RevenueContract c = make(contract("30.00", {obligation("30.00")}, "2025-01-20"));
  set_status(c, "completed");
  ASSERT_TRUE(repo_->generate_schedule(c.obligations[0].id).ok());
  ASSERT_TRUE(recognize_publishing(*repo_, bus_, c.obligations[0].id, day("2025-01-31")).ok());
  EXPECT_EQ(published(), std::vector<std::string>{"revenue_recognized"});
}

// No schedule is generated here: completing by update does not wait for the revenue to be
// recognised. The repeat succeeds silently, and the refused return to active sends nothing.
TEST_F(Lifecycle, UpdateToCompletedPublishesOnlyOnTheChange) {
  RevenueContract c = ratable();
  UpdateRevenueContract complete;
  complete.status = RevenueContractStatus::Completed;
  ASSERT_TRUE(update_contract_publishing(*repo_, bus_, c.id, complete).ok());
  EXPECT_EQ(published(), std::vector<std::string>{"revenue_contract_completed"});
  ASSERT_TRUE(update_contract_publishing(*repo_, bus_, c.id, complete).ok());
  EXPECT_TRUE(published().empty());
  UpdateRevenueContract back;
  back.status = RevenueContractStatus::Active;
  EXPECT_FALSE(update_contract_publishing(*repo_, bus_, c.id, back).ok());
  EXPECT_TRUE(published().empty());
}

TEST_F(Lifecycle, AFailedRecognitionPublishesNothing) {
  RevenueContract c = ratable("cancelled");
  // A due entry is planted by SQL, so the refusal is not due to an empty schedule. Obligations
  // come in id order, so index 1 may be either of the two; the test holds for both.
  ASSERT_EQ(exec("INSERT INTO revenue_schedule_entries (obligation_id, period, period_start, amount) VALUES ('" +
                 c.obligations[1].id.to_string() + "', 1, '2025-01-01', '30.00')"),
            0);
  EXPECT_FALSE(recognize_publishing(*repo_, bus_, c.obligations[1].id, day("2025-12-31")).ok());
  EXPECT_FALSE(recognize_publishing(*repo_, bus_, Uuid::new_v4(), day("2025-12-31")).ok());
  EXPECT_TRUE(published().empty());
}

}  // namespace
}  // namespace kestrune::revenue
