// The work-order store in the engine: enumeration texts, creation with its
// tasks in one transaction, reads of stored texts, the merged update, the
// list filters, the lifecycle with its accumulated completion, tasks,
// materials and the batches.
#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "engine/domains/work_orders/service.hpp"
#include "tests/engine/work_orders/work_order_test_support.hpp"

namespace kestrune::work_orders {
namespace {

using testing::dec;

// Drives the work-order repository through its public calls and checks the outcome twice: in the
// returned record and, through the raw handle, in the stored text. Tests plant aliases, broken
// values, triggers or a competing connection first, then make the call that must cope with them.
// The database belongs to one test, so row counts can be compared with exact numbers. The
// entry-point tests at the end put small backends under the service templates, one without any
// database and one over the fixture's pool.
class WorkOrders : public testing::WorkOrderDatabase {};

// ---- Enumerations and number ----

TEST(WorkOrderTexts, StatusParserTakesAliasesAndAnyAsciiCase) {
  // Case does not matter and the underscore may be left out, and the spelling "Canceled" stands
  // for Cancelled.
  const std::pair<const char*, WorkOrderStatus> accepted[] = {
      {"planned", WorkOrderStatus::Planned},          {"IN_PROGRESS", WorkOrderStatus::InProgress},
      {"InProgress", WorkOrderStatus::InProgress},    {"partiallyCompleted", WorkOrderStatus::PartiallyCompleted},
      {"Canceled", WorkOrderStatus::Cancelled},       {"onhold", WorkOrderStatus::OnHold},
  };
  for (const auto& [text, status] : accepted) {
    auto parsed = parse_work_order_status(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed.value(), status) << text;
  }
  // Input is not trimmed, and a space does not replace the underscore. Empty text is an error and
  // does not fall back to a default status.
  for (const char* text : {"bogus", "in progress", " planned", ""}) {
    auto parsed = parse_work_order_status(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), "Matching variant not found");
  }
  EXPECT_TRUE(parse_work_order_priority("URGENT").ok());
  EXPECT_FALSE(parse_work_order_priority("critical").ok());
  EXPECT_FALSE(parse_task_status("done").ok());
  EXPECT_EQ(parse_task_status("CANCELED").value(), TaskStatus::Cancelled);
}

// regex_match has to cover the whole string, so a longer stamp, an upper-case hex digit or
// trailing text fails.
TEST(WorkOrderTexts, NumberIsPrefixMillisecondStampAndEightHexDigits) {
  const std::string number = generate_work_order_number();
  EXPECT_TRUE(std::regex_match(number, std::regex("WO-[0-9]{17}-[0-9a-f]{8}"))) << number;
}

// ---- Create and read ----

TEST_F(WorkOrders, CreateStoresPlannedNormalZeroAndUtcInstants) {
  CreateWorkOrder input = order("2.50");
  // The given order is cut 3, weld without a number, paint 2. Weld gets 1, so sorting by sequence
  // gives weld, paint, cut, which differs from the order of insertion.
  input.tasks = std::vector<CreateWorkOrderTask>{task("cut", 3), task("weld"), task("paint", 2)};
  auto created = repo_->create(std::move(input));
  ASSERT_TRUE(created.ok()) << created.error().message();
  const WorkOrder& w = created.value();
  EXPECT_EQ(stored(w.id, "status"), "planned");
  EXPECT_EQ(stored(w.id, "priority"), "normal");
  // The text keeps its trailing zero, so the scale of the quantity survives storage.
  EXPECT_EQ(stored(w.id, "quantity_to_build"), "2.50");
  EXPECT_EQ(stored(w.id, "quantity_completed"), "0");
  // The stored instant carries the offset as "+00:00", not as "Z". Code that compares these
  // columns as text depends on one form.
  EXPECT_TRUE(std::regex_match(stored(w.id, "created_at"), std::regex(R"(.*T.*\+00:00)")));
  // Tasks come back by sequence; the one without a sequence has 1.
  ASSERT_EQ(w.tasks.size(), 3u);
  EXPECT_EQ(w.tasks[0].task_name, "weld");
  EXPECT_EQ(w.tasks[0].sequence, 1);
  EXPECT_EQ(w.tasks[2].task_name, "cut");
  EXPECT_EQ(w.version, 1);
  EXPECT_TRUE(w.materials.empty());
}

// The trigger lets "first" in and aborts on "boom", so the order and one task have already been
// written when the failure comes. Both must disappear again.
TEST_F(WorkOrders, CreateWhoseTaskFailsLeavesNeitherOrderNorTasks) {
  ASSERT_EQ(raw_->exec("CREATE TRIGGER no_boom BEFORE INSERT ON manufacturing_work_order_tasks "
                       "WHEN NEW.task_name = 'boom' BEGIN SELECT RAISE(ABORT, 'task refused'); END"),
            SQLITE_OK);
  CreateWorkOrder input = order();
  input.tasks = std::vector<CreateWorkOrderTask>{task("first"), task("boom"), task("third")};
  auto created = repo_->create(std::move(input));
  ASSERT_FALSE(created.ok());
  // The text given to RAISE reaches the caller behind the "Database error: " prefix.
  EXPECT_EQ(created.error().message(), "Database error: task refused");
  EXPECT_EQ(work_order_rows(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM manufacturing_work_order_tasks"), 0);
}

// By default SQLite checks foreign keys only on connections that have switched them on, so this
// also shows that the repository's connections do.
TEST_F(WorkOrders, CreateWithUnknownBillOfMaterialsIsDatabaseErrorAndStoresNothing) {
  CreateWorkOrder input = order();
  input.bom_id = Uuid::new_v4();
  auto created = repo_->create(std::move(input));
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message(), "Database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(work_order_rows(), 0);
}

TEST_F(WorkOrders, ReadsTakeAliasesButAnUnknownPriorityFailsTheRead) {
  const WorkOrder w = make();
  set(w.id, "status", "INPROGRESS");
  auto read = repo_->get(w.id);
  ASSERT_TRUE(read.ok());
  // The alias is understood on reading, and an unknown text is an error: the priority below is not
  // replaced by a default.
  EXPECT_EQ(read.value()->status, WorkOrderStatus::InProgress);
  set(w.id, "priority", "bogus");
  read = repo_->get(w.id);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(),
            "Database error: Invalid kestrune_core::models::manufacturing::WorkOrderPriority for "
            "work_order.priority: 'bogus' - Matching variant not found");
  WorkOrderFilter filter;
  // One unreadable row fails the whole list; it is not dropped silently from the page.
  EXPECT_FALSE(repo_->list(filter).ok());
}

TEST_F(WorkOrders, GetByNumberIsExactAndUnknownKeysGiveNothing) {
  const WorkOrder w = make();
  auto found = repo_->get_by_number(w.work_order_number);
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found.value().has_value());
  EXPECT_EQ(found.value()->id, w.id);
  std::string lower = w.work_order_number;
  // Changes only the case of the first letter. Numbers are matched exactly, unlike the status
  // texts, which accept any case.
  lower[0] = 'w';
  EXPECT_FALSE(repo_->get_by_number(lower).value().has_value());
  EXPECT_FALSE(repo_->get(Uuid::new_v4()).value().has_value());
}

// ---- Update ----

TEST_F(WorkOrders, UpdateKeepsUnsetFieldsAndRewritesStoredFormsInTheirOwnText) {
  CreateWorkOrder input = order();
  input.notes = "keep me";
  const WorkOrder w = repo_->create(std::move(input)).value();
  set(w.id, "status", "Canceled");
  set(w.id, "scheduled_start", "2026-01-02 03:04:05");
  UpdateWorkOrder changes;
  // Nothing is set in `changes`, yet the row is rewritten from the record that was read. That
  // turns "Canceled" into "cancelled", and the start without an offset is taken as UTC and stored
  // in the full form.
  auto updated = repo_->update(w.id, changes);
  ASSERT_TRUE(updated.ok()) << updated.error().message();
  EXPECT_EQ(stored(w.id, "status"), "cancelled");
  EXPECT_EQ(stored(w.id, "scheduled_start"), "2026-01-02T03:04:05+00:00");
  EXPECT_EQ(stored(w.id, "notes"), "keep me");
  changes.status = WorkOrderStatus::Planned;
  // The general update has no lifecycle guard: a cancelled order can go back to planned.
  EXPECT_EQ(repo_->update(w.id, changes).value().status, WorkOrderStatus::Planned);
  EXPECT_EQ(repo_->update(Uuid::new_v4(), changes).error().kind(), CommerceError::Kind::NotFound);
}

// Start is the step that records actual_start. Resume also leads to InProgress but must keep the
// first start, so the stored text is remembered and compared.
TEST_F(WorkOrders, HoldResumeCancelWriteTheirStatusAndLeaveActualStart) {
  const WorkOrder w = make();
  const auto started = repo_->start(w.id).value();
  ASSERT_TRUE(started.actual_start.has_value());
  const std::string start_text = stored(w.id, "actual_start");
  EXPECT_EQ(repo_->hold(w.id).value().status, WorkOrderStatus::OnHold);
  EXPECT_EQ(repo_->resume(w.id).value().status, WorkOrderStatus::InProgress);
  EXPECT_EQ(stored(w.id, "actual_start"), start_text);
  EXPECT_EQ(repo_->cancel(w.id).value().status, WorkOrderStatus::Cancelled);
  const Uuid unknown = Uuid::new_v4();
  EXPECT_EQ(repo_->cancel(unknown).error().kind(), CommerceError::Kind::NotFound);
  EXPECT_EQ(repo_->start(unknown).error().kind(), CommerceError::Kind::NotFound);
  // Deleting an unknown order succeeds, while cancelling or starting one reports NotFound.
  EXPECT_TRUE(repo_->delete_work_order(unknown).ok());
}

// Another connection holds the write lock with a change of its own and
// commits it a moment later. A read-modify-write that read before that
// commit would write the old values back over it.
void with_concurrent_writer(storage::testing::RawDb& other, const std::string& change,
                            const std::function<void()>& call) {
  // IMMEDIATE takes the write lock at once, before the change. A plain BEGIN would take it only at
  // the first write.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  ASSERT_EQ(other.exec(change), SQLITE_OK);
  // The commit has to come from a second thread, because the call under test blocks this one while
  // it waits for the lock.
  std::thread committer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  call();
  // Joined before returning: the thread uses `other` by reference, and destroying a joinable
  // std::thread ends the program. A failed ASSERT inside `call` returns only from the lambda, so
  // this line is still reached.
  committer.join();
}

// Hold rewrites the order from what it read. Had it read before taking the write lock, it would
// put the old priority and empty notes back over the other writer's commit.
TEST_F(WorkOrders, HoldKeepsAChangeCommittedWhileItWaited) {
  const WorkOrder w = make();
  storage::testing::RawDb other(path_);
  with_concurrent_writer(other,
                         "UPDATE manufacturing_work_orders SET notes = 'theirs', priority = 'urgent' WHERE id = '" +
                             w.id.to_string() + "'",
                         [&] { ASSERT_TRUE(repo_->hold(w.id).ok()); });
  EXPECT_EQ(stored(w.id, "status || '/' || priority || '/' || notes"), "on_hold/urgent/theirs");
}

// The other writer commits 5 and this call adds 2, so 7 must be stored. A total worked out from
// the value before that commit would be 2, losing the 5.
TEST_F(WorkOrders, ConsumptionsFromTwoWritersBothCount) {
  const WorkOrder w = make();
  CreateWorkOrderMaterial input;
  input.component_sku = "BOLT";
  input.component_name = "Bolt";
  input.reserved_quantity = dec("9");
  const WorkOrderMaterial m = repo_->add_material(w.id, input).value();
  storage::testing::RawDb other(path_);
  with_concurrent_writer(other,
                         "UPDATE manufacturing_work_order_materials SET consumed_quantity = '5' WHERE id = '" +
                             m.id.to_string() + "'",
                         [&] { ASSERT_TRUE(repo_->consume_material(m.id, dec("2")).ok()); });
  EXPECT_EQ(stored(m.id, "consumed_quantity", "manufacturing_work_order_materials"), "7");
}

// ---- Completion ----

TEST_F(WorkOrders, CompletionAccumulatesIntoPartialThenCompleted) {
  const WorkOrder w = make("10");
  // 4 of 10 leaves the order partially completed and without an end time. Adding 6 reaches 10,
  // which completes it and records the end.
  auto first = repo_->complete(w.id, dec("4"));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(stored(w.id, "quantity_completed"), "4");
  EXPECT_EQ(stored(w.id, "status"), "partially_completed");
  EXPECT_EQ(stored(w.id, "actual_end"), "NULL");
  repo_->complete(w.id, dec("6")).value();
  EXPECT_EQ(stored(w.id, "quantity_completed"), "10");
  EXPECT_EQ(stored(w.id, "status"), "completed");
  EXPECT_NE(stored(w.id, "actual_end"), "NULL");
  // Completion may go beyond the quantity to build: 10 + 1.0 is stored as 11.0, taking the finer
  // scale of the two, and the status stays Completed.
  auto beyond = repo_->complete(w.id, dec("1.0"));
  ASSERT_TRUE(beyond.ok());
  EXPECT_EQ(stored(w.id, "quantity_completed"), "11.0");
  EXPECT_EQ(beyond.value().status, WorkOrderStatus::Completed);
}

TEST_F(WorkOrders, CompletionOfNothingOrLessChangesNothing) {
  const WorkOrder w = make("10");
  // Three columns joined into one text, so a single comparison shows that neither the total, the
  // status nor the update time moved.
  const std::string before = stored(w.id, "quantity_completed || status || updated_at");
  for (const char* quantity : {"0", "-1"}) {
    auto refused = repo_->complete(w.id, dec(quantity));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Validation error: Completed quantity must be greater than zero");
  }
  EXPECT_EQ(stored(w.id, "quantity_completed || status || updated_at"), before);
  EXPECT_EQ(repo_->complete(Uuid::new_v4(), dec("1")).error().kind(), CommerceError::Kind::NotFound);
  set(w.id, "quantity_to_build", "ten");
  // The target quantity has to be readable to decide between partial and completed. Broken text
  // there is reported with its column and value, not treated as zero.
  EXPECT_EQ(repo_->complete(w.id, dec("1")).error().message(),
            "Database error: Invalid decimal for work_order.quantity_to_build: 'ten' - Invalid decimal: unknown "
            "character");
}

// ---- List and count ----

TEST_F(WorkOrders, ListPagesNewestFirstWithCursorAndCaps) {
  std::vector<WorkOrder> made;
  for (int i = 0; i < 5; ++i) made.push_back(make());
  WorkOrderFilter filter;
  filter.limit = 2;
  // Of the five orders made[0] to made[4], the first page holds 4 and 3.
  auto page = repo_->list(filter).value();
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].id, made[4].id);
  // The cursor is the stored creation text and id of the last row seen. The next page starts right
  // after it, at made[2]. An offset of 100 would have emptied the page had it been applied.
  filter.cursor = WorkOrderCursor{stored(page[1].id, "created_at"), page[1].id.to_string()};
  filter.offset = 100;  // ignored beside a cursor
  auto next = repo_->list(filter).value();
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].id, made[2].id);
  filter = {};
  // Zero is a real limit that gives no rows; it does not mean "use the default".
  filter.limit = 0;
  EXPECT_TRUE(repo_->list(filter).value().empty());
  filter.limit = 1;
  // The count covers all matches and disregards the limit of 1.
  EXPECT_EQ(repo_->count(filter).value(), 5);
}

// Five orders, of which one is overdue: three have an end in the past, but two of those are
// finished or cancelled. One has no scheduled end and one ends far ahead.
TEST_F(WorkOrders, OverdueOnlySkipsFinishedAndUnscheduledOrders) {
  const WorkOrder late = make();
  const WorkOrder done = make();
  const WorkOrder cancelled = make();
  make();  // no scheduled end
  const WorkOrder future = make();
  for (const auto* w : {&late, &done, &cancelled}) set(w->id, "scheduled_end", "2020-01-01T00:00:00+00:00");
  set(future.id, "scheduled_end", "2999-01-01T00:00:00+00:00");
  set(done.id, "status", "completed");
  set(cancelled.id, "status", "cancelled");
  WorkOrderFilter filter;
  filter.overdue_only = true;
  auto overdue = repo_->list(filter).value();
  ASSERT_EQ(overdue.size(), 1u);
  EXPECT_EQ(overdue[0].id, late.id);
  EXPECT_EQ(repo_->count(filter).value(), 1);
  // False puts no condition on the query, so all five are counted and not just those that are on
  // time.
  filter.overdue_only = false;
  EXPECT_EQ(repo_->count(filter).value(), 5);
  // A status stored as an alias is not matched by the filter's exact text.
  set(late.id, "status", "inprogress");
  filter = {};
  // The filter compares the column with the canonical text inside SQL, before any alias is parsed.
  // The order would read as InProgress, yet it is not found.
  filter.status = WorkOrderStatus::InProgress;
  EXPECT_EQ(repo_->count(filter).value(), 0);
}

// ---- Tasks ----

TEST_F(WorkOrders, TasksStartCompleteAndKeepBookedHours) {
  const WorkOrder w = make();
  auto added = repo_->add_task(w.id, task("assemble"));
  ASSERT_TRUE(added.ok());
  const Uuid id = added.value().id;
  EXPECT_EQ(repo_->start_task(id).value().status, TaskStatus::InProgress);
  auto done = repo_->complete_task(id, dec("2.5"));
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(stored(id, "actual_hours", "manufacturing_work_order_tasks"), "2.5");
  // Completing again without hours keeps the hours booked before.
  repo_->complete_task(id, std::nullopt).value();
  EXPECT_EQ(stored(id, "actual_hours", "manufacturing_work_order_tasks"), "2.5");
  EXPECT_EQ(stored(id, "status", "manufacturing_work_order_tasks"), "completed");
  EXPECT_EQ(repo_->start_task(Uuid::new_v4()).error().kind(), CommerceError::Kind::NotFound);
  // Removing an unknown task succeeds, whereas starting one is NotFound.
  EXPECT_TRUE(repo_->remove_task(Uuid::new_v4()).ok());
  ASSERT_TRUE(repo_->remove_task(id).ok());
  EXPECT_TRUE(repo_->get_tasks(w.id).value().empty());
}

// An update with nothing set still rewrites the status in its canonical form, "Canceled" to
// "cancelled", while sequence and notes keep their values.
TEST_F(WorkOrders, UpdateTaskWritesAliasesBackAndKeepsOtherColumns) {
  const WorkOrder w = make();
  CreateWorkOrderTask input = task("inspect", 4);
  input.notes = "careful";
  const WorkOrderTask t = repo_->add_task(w.id, input).value();
  set(t.id, "status", "Canceled", "manufacturing_work_order_tasks");
  UpdateWorkOrderTask none;
  repo_->update_task(t.id, none).value();
  EXPECT_EQ(stored(t.id, "status || '/' || sequence || '/' || notes", "manufacturing_work_order_tasks"),
            "cancelled/4/careful");
  UpdateWorkOrderTask skip;
  skip.status = TaskStatus::Skipped;
  // Tasks have no transition guard in the update either: a cancelled task can become skipped.
  EXPECT_EQ(repo_->update_task(t.id, skip).value().status, TaskStatus::Skipped);
  EXPECT_EQ(repo_->update_task(Uuid::new_v4(), skip).error().kind(), CommerceError::Kind::NotFound);
  set(t.id, "status", "done", "manufacturing_work_order_tasks");
  // "done" is not an accepted task status. The order itself is fine, but reading it loads its
  // tasks, so one bad task fails the whole read.
  EXPECT_EQ(repo_->get(w.id).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::manufacturing::TaskStatus for work_order_task.status: 'done' - Matching "
            "variant not found");
}

// The repository leaves the existence check to the foreign key, so the caller sees a database
// error here and not NotFound.
TEST_F(WorkOrders, TaskOrMaterialForUnknownWorkOrderFailsOnTheForeignKey) {
  const Uuid unknown = Uuid::new_v4();
  EXPECT_EQ(repo_->add_task(unknown, task("x")).error().message(), "Database error: FOREIGN KEY constraint failed");
  CreateWorkOrderMaterial m;
  m.component_sku = "BOLT";
  m.component_name = "Bolt";
  m.reserved_quantity = dec("4");
  EXPECT_EQ(repo_->add_material(unknown, m).error().message(), "Database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM manufacturing_work_order_tasks") +
                value("SELECT COUNT(*) FROM manufacturing_work_order_materials"),
            0);
}

// ---- Materials ----

TEST_F(WorkOrders, ConsumptionAccumulatesInEitherDirection) {
  const WorkOrder w = make();
  CreateWorkOrderMaterial input;
  input.component_sku = "BOLT";
  input.component_name = "Bolt";
  input.reserved_quantity = dec("3");
  const WorkOrderMaterial m = repo_->add_material(w.id, input).value();
  // The same component added again makes a second row; it is not merged into the first.
  // Consumption below goes to one row by its id.
  repo_->add_material(w.id, input).value();
  EXPECT_EQ(stored(m.id, "consumed_quantity", "manufacturing_work_order_materials"), "0");
  // The running total is 0 + 1.5 = 1.5, then + 2 = 3.5, then - 1 = 2.5. It may pass the reserved
  // 3, and a negative quantity takes consumption back, unlike complete(), which refuses one.
  const std::pair<const char*, const char*> steps[] = {{"1.5", "1.5"}, {"2", "3.5"}, {"-1", "2.5"}};
  for (const auto& [quantity, total] : steps) {
    auto consumed = repo_->consume_material(m.id, dec(quantity));
    ASSERT_TRUE(consumed.ok()) << consumed.error().message();
    EXPECT_EQ(consumed.value().consumed_quantity.to_string(), total);
  }
  EXPECT_EQ(repo_->get_materials(w.id).value().size(), 2u);
  // Reading the order has to bring the same two rows as asking for its materials.
  EXPECT_EQ(repo_->get(w.id).value()->materials.size(), 2u);
  EXPECT_EQ(repo_->consume_material(Uuid::new_v4(), dec("1")).error().kind(), CommerceError::Kind::NotFound);
}

// ---- Batches ----

TEST_F(WorkOrders, EveryBatchRefusesMoreThanAThousandItems) {
  const std::string text = "Validation error: Batch size 1001 exceeds maximum of 1000";
  // One item above the limit. The size is checked as a whole, so even 1001 copies of a single id,
  // as used below, are refused.
  std::vector<CreateWorkOrder> creates(1001, order());
  EXPECT_EQ(repo_->create_batch(creates).error().message(), text);
  EXPECT_EQ(repo_->create_batch_atomic(creates).error().message(), text);
  std::vector<Uuid> ids(1001, Uuid::new_v4());
  EXPECT_EQ(repo_->delete_batch(ids).error().message(), text);
  EXPECT_EQ(repo_->delete_batch_atomic(ids).error().message(), text);
  EXPECT_EQ(repo_->get_batch(ids).error().message(), text);
  std::vector<std::pair<Uuid, UpdateWorkOrder>> updates(1001, {Uuid::new_v4(), UpdateWorkOrder{}});
  EXPECT_EQ(repo_->update_batch(updates).error().message(), text);
  EXPECT_EQ(repo_->update_batch_atomic(updates).error().message(), text);
  // The refusal comes before any write, in the item-by-item form as well: the first 1000 orders
  // are not created.
  EXPECT_EQ(work_order_rows(), 0);
  // Exactly 1000 is still allowed.
  std::vector<CreateWorkOrder> thousand(1000, order());
  auto created = repo_->create_batch_atomic(thousand);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(work_order_rows(), 1000);
}

// The middle item fails on its unknown bill of materials, and the items before and after it are
// stored all the same.
TEST_F(WorkOrders, ItemByItemCreateReportsTheFailedItemWithItsCategory) {
  std::vector<CreateWorkOrder> items{order(), order(), order()};
  items[1].bom_id = Uuid::new_v4();
  auto result = repo_->create_batch(items).value();
  EXPECT_EQ(result.total, 3u);
  EXPECT_EQ(result.succeeded_count, 2u);
  ASSERT_EQ(result.failed.size(), 1u);
  // The index counts from zero in the caller's list. A failed create has no key, because there is
  // no id to report yet.
  EXPECT_EQ(result.failed[0].index, 1u);
  EXPECT_FALSE(result.failed[0].key.has_value());
  EXPECT_EQ(result.failed[0].category, 4);  // a database error
  EXPECT_EQ(work_order_rows(), 2);
  // The same list all or nothing: the foreign key is a validation error and nothing stays.
  auto atomic = repo_->create_batch_atomic(items);
  ASSERT_FALSE(atomic.ok());
  // The same foreign key failure has another kind here: the item-by-item form reports it as a
  // database error.
  EXPECT_EQ(atomic.error().kind(), CommerceError::Kind::ValidationError);
  // Still the 2 rows of the first call; the first and third orders of this list were rolled back.
  EXPECT_EQ(work_order_rows(), 2);
}

// The atomic path must give the same default sequence as a single create, both in the returned
// tasks and in the row.
TEST_F(WorkOrders, AtomicCreateReturnsTasksWithDefaultSequence) {
  std::vector<CreateWorkOrder> items{order()};
  items[0].tasks = std::vector<CreateWorkOrderTask>{task("a")};
  auto created = repo_->create_batch_atomic(items).value();
  ASSERT_EQ(created[0].tasks.size(), 1u);
  EXPECT_EQ(stored(created[0].tasks[0].id, "sequence", "manufacturing_work_order_tasks"), "1");
}

// The valid update stands first in both lists. Item by item it stays although the second fails; in
// the atomic form it has already been applied and must be undone, which is why b still reads
// "normal".
TEST_F(WorkOrders, UpdateBatchesReportOrRollBackUnknownIds) {
  const WorkOrder a = make();
  const WorkOrder b = make();
  const Uuid unknown = Uuid::new_v4();
  UpdateWorkOrder urgent;
  urgent.priority = WorkOrderPriority::Urgent;
  auto result = repo_->update_batch({{a.id, urgent}, {unknown, urgent}}).value();
  EXPECT_EQ(result.succeeded_count, 1u);
  ASSERT_EQ(result.failed.size(), 1u);
  // Updates have a key, the id as text, so the caller can tell which order failed without
  // counting.
  EXPECT_EQ(result.failed[0].key, unknown.to_string());
  EXPECT_EQ(result.failed[0].message, "Record not found");
  EXPECT_EQ(result.failed[0].category, 0);

  auto atomic = repo_->update_batch_atomic({{b.id, urgent}, {unknown, urgent}});
  ASSERT_FALSE(atomic.ok());
  EXPECT_EQ(atomic.error().kind(), CommerceError::Kind::NotFound);
  EXPECT_EQ(stored(b.id, "priority"), "normal");
}

// Unlike update(), the atomic batch writes only the fields that are set. With none set, the alias
// "InProgress" stays as it was stored and is not rewritten as "in_progress".
TEST_F(WorkOrders, AtomicUpdateKeepsStoredTextsAndNotesAndNeverFailsAfterCommit) {
  const WorkOrder a = make();
  set(a.id, "status", "InProgress");
  set(a.id, "notes", "old");
  UpdateWorkOrder nothing;
  auto kept = repo_->update_batch_atomic({{a.id, nothing}});
  ASSERT_TRUE(kept.ok()) << kept.error().message();
  EXPECT_EQ(stored(a.id, "status || notes"), "InProgressold");
  UpdateWorkOrder notes;
  notes.notes = "new";
  repo_->update_batch_atomic({{a.id, notes}}).value();
  EXPECT_EQ(stored(a.id, "notes"), "new");
  // A record that cannot be read back is not reported failed after its
  // change committed: the whole batch is rolled back.
  const WorkOrder bad = make();
  set(bad.id, "status", "bogus");
  const std::string before = stored(a.id, "priority || updated_at");
  UpdateWorkOrder high;
  high.priority = WorkOrderPriority::High;
  // The readable order comes first, so its change has been made by the time the second one cannot
  // be read. Both priorities must be the old ones afterwards.
  auto refused = repo_->update_batch_atomic({{a.id, high}, {bad.id, high}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(stored(a.id, "priority || updated_at"), before);
  EXPECT_EQ(stored(bad.id, "priority"), "normal");
}

// Deleting sets the status to cancelled and keeps the row, so the table still holds 2 orders at
// the end. An unknown id counts as a success, which makes 2 of 2.
TEST_F(WorkOrders, DeleteBatchesCancelSoftlyAndGetBatchFindsEachOnce) {
  const WorkOrder a = make();
  const WorkOrder b = make();
  const Uuid unknown = Uuid::new_v4();
  auto result = repo_->delete_batch({a.id, unknown}).value();
  EXPECT_EQ(result.succeeded_count, 2u);
  EXPECT_EQ(stored(a.id, "status"), "cancelled");
  ASSERT_TRUE(repo_->delete_batch_atomic({b.id, unknown}).ok());
  EXPECT_EQ(stored(b.id, "status"), "cancelled");
  EXPECT_EQ(work_order_rows(), 2);
  repo_->add_task(a.id, task("t")).value();
  // The id of a is given twice but found once, and the unknown id is left out without an error.
  // The result can therefore be shorter than the list asked for.
  auto found = repo_->get_batch({a.id, unknown, a.id, b.id}).value();
  ASSERT_EQ(found.size(), 2u);
  // Only a has a task, so tasks attached to the wrong order would show here.
  for (const WorkOrder& w : found) EXPECT_EQ(w.tasks.size(), w.id == a.id ? 1u : 0u);
  EXPECT_TRUE(repo_->get_batch({}).value().empty());
  EXPECT_EQ(repo_->create_batch({}).value().total, 0u);
}

// ---- Entry points ----

// A backend that may refuse the production-batch module, and counts what
// was asked of it.
struct FakeBackend {
  // Has no enumerators, but the fixed underlying type makes it valid to cast a number such as 15
  // to it. The fake can take the service's value without knowing its name.
  enum class Capability : std::uint8_t {};
  struct Batches {
    // A pointer to the backend's counter, because production_batches() hands out a new object per
    // call and a count kept inside it would be lost.
    int* calls;
    Result<std::string, CommerceError> create(std::string name) const {
      ++*calls;
      return name;
    }
    Result<std::string, CommerceError> update(const Uuid&, std::string name) const {
      ++*calls;
      // The "!" tells the result of an update from that of a create, so a call passed to the wrong
      // method is noticed.
      return name + "!";
    }
  };
  bool refuse = false;
  // Mutable because the entry points reach the backend through const methods. The -1 stands for
  // "not asked yet".
  mutable int capability_asked = -1;
  mutable int storage_calls = 0;
  Status<CommerceError> require_capability(Capability c) const {
    // Noted before the refusal, so the request is visible even when it is turned down.
    capability_asked = static_cast<int>(c);
    if (refuse) return Err(CommerceError::not_permitted("no batches here"));
    return Unit{};
  }
  std::unique_ptr<Batches> production_batches() const { return std::make_unique<Batches>(Batches{&storage_calls}); }
};

// The count goes to 2 with the two permitted calls and must remain 2 after the refused ones: the
// capability check has to end the call before storage is touched.
TEST(ProductionBatchEntryPoints, AskForCapabilityFifteenBeforeAnyStorage) {
  FakeBackend backend;
  EXPECT_EQ(ProductionBatchService::create(backend, std::string("b1")).value(), "b1");
  EXPECT_EQ(ProductionBatchService::update(backend, Uuid::new_v4(), std::string("b1")).value(), "b1!");
  EXPECT_EQ(backend.capability_asked, 15);
  EXPECT_EQ(backend.storage_calls, 2);
  backend.refuse = true;
  EXPECT_FALSE(ProductionBatchService::create(backend, std::string("b2")).ok());
  EXPECT_FALSE(ProductionBatchService::update(backend, Uuid::new_v4(), std::string("b2")).ok());
  EXPECT_EQ(backend.storage_calls, 2);
}

// The service needs no particular base class here, only a backend with work_orders(). The
// repository it returns is built anew per call, so the order created by one is found by the next
// through the shared pool.
TEST_F(WorkOrders, WorkOrderEntryPointsPassThrough) {
  struct Backend {
    storage::DbPool pool;
    std::unique_ptr<WorkOrderRepository> work_orders() const {
      return std::make_unique<SqliteWorkOrderRepository>(pool);
    }
  } backend{pool_};
  auto created = WorkOrderService::create(backend, order());
  ASSERT_TRUE(created.ok());
  auto listed = WorkOrderService::list(backend, WorkOrderFilter{}).value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, created.value().id);
  CreateWorkOrder bad = order();
  bad.bom_id = Uuid::new_v4();
  // The repository's error reaches the caller with its text unchanged.
  EXPECT_EQ(WorkOrderService::create(backend, bad).error().message(), "Database error: FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace kestrune::work_orders
