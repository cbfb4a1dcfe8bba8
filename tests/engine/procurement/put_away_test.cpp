// Put-away tasks: creation, the moves, the receipt's put-away total kept
// equal to its completed tasks, lists and counts.
#include <gtest/gtest.h>

#include "tests/engine/procurement/receiving_test_support.hpp"

namespace kestrune::procurement::testing {
namespace {

// Drives put-away tasks through the receiving repository against a real SQLite file and checks
// what that does to the owning receipt. SetUp stores one receipt with a single line of 10 units;
// task() and complete() act on it, and total() reads the receipt back through the repository,
// because the copy in receipt_ stays as it was at creation. The rule under test is that a
// receipt's put_away_quantity equals the sum of its completed tasks after each move. States that
// the repository calls used here do not produce are written through raw_, a second handle on the
// same file.
class PutAways : public ReceivingDatabase {
 protected:
  // The base SetUp has to run first: receipt() needs repo_ and the seeded warehouse 1.
  void SetUp() override {
    ReceivingDatabase::SetUp();
    receipt_ = receipt({line("A", "10")});
    line_ = lines(receipt_)[0];
  }

  // With `on` the task goes to that receipt's first line, otherwise to the fixture's own. A
  // refused creation is recorded as a non-fatal failure and gives an empty PutAway, since ASSERT
  // macros cannot be used in a function that returns a value.
  PutAway task(const char* quantity, std::optional<std::string> assignee = std::nullopt,
               const Receipt* on = nullptr) {
    const Receipt& r = on ? *on : receipt_;
    CreatePutAway input;
    input.receipt_id = r.id;
    input.receipt_item_id = on ? lines(*on)[0].id : line_.id;
    input.sku = "A";
    input.from_location_id = 10;
    input.to_location_id = 11;
    input.quantity = dec(quantity);
    input.assigned_to = std::move(assignee);
    auto created = repo_->create_put_away(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : PutAway{};
  }
  // Also used on tasks that are already completed; `to` and `notes` left out reach the repository
  // as absent values.
  PutAway complete(const PutAway& t, std::optional<std::int32_t> to = std::nullopt,
                   std::optional<std::string> notes = std::nullopt) {
    auto done = repo_->complete_put_away(CompletePutAway{t.id, to, std::move(notes)});
    EXPECT_TRUE(done.ok()) << done.error();
    return done.ok() ? done.value() : PutAway{};
  }
  // Compared as text, so the number of decimals counts as well: "2.50" and "2.5" would differ.
  std::string total() { return reread(receipt_).put_away_quantity.to_string(); }

  Receipt receipt_;
  ReceiptLine line_;
};

TEST_F(PutAways, ANewTaskIsPendingAlsoWithAnAssignee) {
  const PutAway t = task("2", "ana");
  EXPECT_EQ(t.status, PutAwayStatus::Pending);
  EXPECT_EQ(t.assigned_to, "ana");
  EXPECT_FALSE(t.started_at || t.completed_at);
  EXPECT_EQ(t.from_location_id, 10);
  EXPECT_EQ(t.to_location_id, 11);
  // A pending task of 2 adds nothing; only completion counts.
  EXPECT_EQ(total(), "0");
}

TEST_F(PutAways, MissingParentsFailTheForeignKeys) {
  CreatePutAway input;
  input.receipt_id = Uuid::new_v4();
  input.receipt_item_id = line_.id;
  input.sku = "A";
  input.to_location_id = 10;
  input.quantity = dec("1");
  // The input is passed without a move, so the second attempt can reuse it with single fields
  // changed.
  auto no_receipt = repo_->create_put_away(input);
  ASSERT_FALSE(no_receipt.ok());
  EXPECT_EQ(no_receipt.error().message(), "Validation error: FOREIGN KEY constraint failed");
  input.receipt_id = receipt_.id;
  // The receipt is now real and location 99 is the missing parent, as only 10 and 11 are seeded.
  input.to_location_id = 99;
  EXPECT_FALSE(repo_->create_put_away(input).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM put_aways"), 0);
}

TEST_F(PutAways, TheTotalIsTheExactSumOfCompletedTasks) {
  const PutAway a = task("2.50");
  const PutAway b = task("1");
  const PutAway c = task("4");
  complete(a);
  EXPECT_EQ(total(), "2.50");
  complete(b);
  EXPECT_EQ(total(), "3.50");
  // Completing b twice succeeds but must not count twice: the total stays 2.50 + 1 = 3.50 and does
  // not become 4.50.
  const PutAway again = complete(b);
  EXPECT_EQ(total(), "3.50");
  complete(c);
  EXPECT_EQ(total(), "7.50");
  EXPECT_EQ(again.status, PutAwayStatus::Completed);
}

TEST_F(PutAways, EveryMoveOutOfCompletedTakesItsQuantityBack) {
  const PutAway a = task("2.50");
  const PutAway b = task("1");
  const PutAway c = task("4");
  for (const PutAway* t : {&a, &b, &c}) complete(*t);
  ASSERT_EQ(total(), "7.50");

  // Cancelling, assigning and starting each take a task out of Completed: 7.50 - 4 = 3.50, then
  // 3.50 - 1 = 2.50, then nothing is left and the text is a plain "0".
  ASSERT_TRUE(repo_->cancel_put_away(c.id).ok());
  EXPECT_EQ(total(), "3.50");
  ASSERT_TRUE(repo_->assign_put_away(b.id, "bo").ok());
  EXPECT_EQ(total(), "2.50");
  ASSERT_TRUE(repo_->start_put_away(a.id).ok());
  EXPECT_EQ(total(), "0");
  // Moves between other statuses leave the total alone and stay unguarded.
  auto restarted = repo_->start_put_away(c.id);
  // Task c was cancelled above, yet starting it is accepted.
  ASSERT_TRUE(restarted.ok());
  EXPECT_EQ(restarted.value().status, PutAwayStatus::InProgress);
  EXPECT_EQ(total(), "0");
  // A task that had its quantity taken back counts in full again on its next completion, so the
  // total is 4.
  complete(c);
  EXPECT_EQ(total(), "4");
}

TEST_F(PutAways, OtherReceiptsKeepTheirTotals) {
  const Receipt other = receipt({line("B", "5")});
  const PutAway mine = task("2");
  // Both receipts get a completed task, so a total computed over all tasks would show 7 instead of
  // 2 and 5.
  const PutAway theirs = task("5", std::nullopt, &other);
  complete(mine);
  complete(theirs);
  ASSERT_TRUE(repo_->cancel_put_away(mine.id).ok());
  EXPECT_EQ(total(), "0");
  EXPECT_EQ(reread(other).put_away_quantity.to_string(), "5");
}

TEST_F(PutAways, CompletionReplacesDestinationAndNotesOnlyWhenGiven) {
  PutAway t = task("1");
  // No WHERE is needed because this test stores a single task.
  ASSERT_EQ(raw_->exec("UPDATE put_aways SET notes = 'fragile'"), SQLITE_OK);
  PutAway done = complete(t);
  EXPECT_EQ(done.to_location_id, 11);
  EXPECT_EQ(done.notes, "fragile");
  ASSERT_TRUE(done.completed_at);
  // A second completion still overwrites the destination and the notes, although the status does
  // not change.
  done = complete(t, 10, "shelf 2");
  EXPECT_EQ(done.to_location_id, 10);
  EXPECT_EQ(done.notes, "shelf 2");

  auto assigned = repo_->assign_put_away(t.id, "cy");
  ASSERT_TRUE(assigned.ok());
  auto started = repo_->start_put_away(t.id);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value().assigned_to, "cy");
  // Leaving Completed does not clear completed_at, so the status and not this timestamp tells
  // whether a task is done.
  EXPECT_TRUE(started.value().completed_at);
  auto reassigned = repo_->assign_put_away(t.id, "di");
  ASSERT_TRUE(reassigned.ok());
  EXPECT_EQ(reassigned.value().status, PutAwayStatus::Assigned);
  // Going back to Assigned likewise keeps the earlier started_at.
  EXPECT_EQ(reassigned.value().started_at, started.value().started_at);
}

TEST_F(PutAways, UnknownTasksFailWithTheOperationsTexts) {
  const Uuid nobody = Uuid::new_v4();
  // Taken before the failing calls, so a write by one of them would show in the comparison below.
  const std::string before = snapshot();
  auto complete_missing = repo_->complete_put_away(CompletePutAway{nobody, std::nullopt, std::nullopt});
  ASSERT_FALSE(complete_missing.ok());
  EXPECT_EQ(complete_missing.error().message(), "Record not found");
  struct Case {
    Result<PutAway, CommerceError> result;
    const char* message;
  };
  // The three calls run while this array is built; the loop only inspects their results.
  const Case cases[] = {
      {repo_->assign_put_away(nobody, "x"), "Database error: Failed to assign put-away"},
      {repo_->start_put_away(nobody), "Database error: Failed to start put-away"},
      {repo_->cancel_put_away(nobody), "Database error: Failed to cancel put-away"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.ok());
    EXPECT_EQ(c.result.error().message(), c.message);
  }
  EXPECT_EQ(snapshot(), before);
  // A lookup of an unknown id is a success holding no value, unlike the moves above, which report
  // errors.
  auto none = repo_->get_put_away(nobody);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value());
}

TEST_F(PutAways, AFailedTotalLeavesTheTaskAsItWas) {
  const PutAway bad = task("1");
  const PutAway t = task("2");
  complete(bad);
  // The damaged row belongs to a task that is already completed, so completing t has to read 'abc'
  // when it forms the total.
  ASSERT_EQ(raw_->exec("UPDATE put_aways SET quantity = 'abc' WHERE id = '" + bad.id.to_string() + "'"),
            SQLITE_OK);
  const std::string before = snapshot();
  auto refused = repo_->complete_put_away(CompletePutAway{t.id, std::nullopt, std::nullopt});
  ASSERT_FALSE(refused.ok());
  // rfind with position 0 tests for a prefix; the text after the dash is left open.
  EXPECT_EQ(refused.error().message().rfind("Database error: Invalid decimal for put_aways.quantity: 'abc' - ", 0),
            0u)
      << refused.error().message();
  // The status change of t and the new total stand or fall together, so t is still pending here.
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PutAways, ListsAndCountsNarrowAlike) {
  const Receipt other = receipt({line("B", "5")});
  const PutAway a = task("1", "ana");
  // Differs from a's assignee only in case, which the exact-case filter below must tell apart.
  const PutAway b = task("1", "Ana");
  const PutAway c = task("1", "ana", &other);
  const PutAway d = task("1");
  complete(d);
  // Distinct creation instants, oldest first in creation order.
  int minute = 0;
  // Tasks made in quick succession could share an instant, so created_at is set to 10:00, 10:01,
  // 10:02 and 10:03. The single digit after "10:0" allows for ten tasks at most.
  for (const PutAway* t : {&a, &b, &c, &d}) {
    ASSERT_EQ(raw_->exec("UPDATE put_aways SET created_at = '2024-01-01T10:0" + std::to_string(minute++) +
                         ":00+00:00' WHERE id = '" + t->id.to_string() + "'"),
              SQLITE_OK);
  }
  struct Case {
    const char* name;
    PutAwayFilter filter;
    std::vector<Uuid> want;
  };
  // The wanted ids are in list order, oldest first, and the comparison checks that order too.
  const Case cases[] = {
      {"all", {}, {a.id, b.id, c.id, d.id}},
      {"receipt", {.receipt_id = receipt_.id}, {a.id, b.id, d.id}},
      {"status", {.status = PutAwayStatus::Completed}, {d.id}},
      {"assignee, exact case", {.assigned_to = "ana"}, {a.id, c.id}},
      {"assignee of a receipt", {.receipt_id = receipt_.id, .assigned_to = "ana"}, {a.id}},
  };
  for (const Case& k : cases) {
    auto listed = repo_->list_put_aways(k.filter);
    ASSERT_TRUE(listed.ok()) << listed.error();
    std::vector<Uuid> got;
    for (const PutAway& t : listed.value()) got.push_back(t.id);
    EXPECT_EQ(got, k.want) << k.name;
    PutAwayFilter limited = k.filter;
    // The count has to ignore the limit: for "all" it is 4 although the limit is 1.
    limited.limit = 1;
    auto count = repo_->count_put_aways(limited);
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(count.value(), static_cast<std::int64_t>(k.want.size())) << k.name;
  }
  auto two = repo_->list_put_aways({.limit = 2});
  ASSERT_TRUE(two.ok());
  ASSERT_EQ(two.value().size(), 2u);
  EXPECT_EQ(two.value()[1].id, b.id);
  auto pending = repo_->list_pending_put_aways(receipt_.id);
  ASSERT_TRUE(pending.ok());
  // Of the receipt's three tasks d is completed, and c belongs to the other receipt, which leaves
  // a and b.
  ASSERT_EQ(pending.value().size(), 2u);
  EXPECT_EQ(pending.value()[0].id, a.id);
}

TEST_F(PutAways, StoredFormsReadAsTheirVariants) {
  const PutAway t = task("1");
  struct Case {
    const char* stored;
    std::optional<PutAwayStatus> want;
  };
  // An empty `want` means the read has to fail; the other forms differ from each other in case,
  // underscore or spelling and still match a variant.
  const Case cases[] = {{"IN_PROGRESS", PutAwayStatus::InProgress},
                        {"inprogress", PutAwayStatus::InProgress},
                        {"canceled", PutAwayStatus::Cancelled},
                        {"done", std::nullopt}};
  for (const Case& c : cases) {
    ASSERT_EQ(raw_->exec(std::string("UPDATE put_aways SET status = '") + c.stored + "', lot_id = '', "
                         "started_at = ''"),
              SQLITE_OK);
    auto read = repo_->get_put_away(t.id);
    if (c.want) {
      ASSERT_TRUE(read.ok() && read.value()) << c.stored;
      EXPECT_EQ(read.value()->status, *c.want);
      EXPECT_FALSE(read.value()->lot_id || read.value()->started_at);
    } else {
      ASSERT_FALSE(read.ok());
      // The expected text names 'done' itself, so a further unreadable form in the table would
      // need its own message.
      EXPECT_NE(read.error().message().find("Invalid kestrune_core::models::receiving::PutAwayStatus for "
                                            "put_away.status: 'done' - Matching variant not found"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kestrune::procurement::testing
