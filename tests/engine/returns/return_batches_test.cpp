// Batch operations of the return storage: the size limit, item-by-item
// reports, and the atomic forms that run the single forms' checks,
// idempotency rule, transition rule, version guard and outbox rows.
#include "tests/engine/returns/returns_test_support.hpp"

namespace kestrune::returns {
namespace {

// Runs the batch calls on returns of shipped orders and compares results, row counts and outbox
// rows. The item-by-item forms carry on past a bad entry and report it by its index, with the id
// as key where one was given; the atomic forms stop with one error and leave nothing stored.
// Entries of an atomic batch are seen by those after them, so quantities and versions add up
// inside it. An order must have shipped enough units before its returns can be requested.
class ReturnBatches : public testing::ReturnStore {};

TEST_F(ReturnBatches, EveryBatchRefusesMoreThanAThousandEntries) {
  const std::string too_many = "Validation error: Batch size 1001 exceeds maximum of 1000";
  // These empty requests would be refused one by one for having no items, so this message shows
  // that the size is checked before the entries are.
  EXPECT_EQ(returns_->create_batch(std::vector<CreateReturn>(1001)).error().message(), too_many);
  EXPECT_EQ(returns_->create_batch_atomic(std::vector<CreateReturn>(1001)).error().message(), too_many);
  std::vector<std::pair<Uuid, UpdateReturn>> updates(1001);
  EXPECT_EQ(returns_->update_batch(updates).error().message(), too_many);
  EXPECT_EQ(returns_->update_batch_atomic(updates).error().message(), too_many);
  EXPECT_EQ(returns_->delete_batch(std::vector<Uuid>(1001)).error().message(), too_many);
  EXPECT_EQ(returns_->delete_batch_atomic(std::vector<Uuid>(1001)).error().message(), too_many);
  EXPECT_EQ(returns_->get_batch(std::vector<Uuid>(1001)).error().message(), too_many);
  EXPECT_EQ(rows("returns"), 0);

  // A thousand entries are accepted.
  orders::Order o = shipped_order({line("SKU-A", 1000)});
  std::vector<CreateReturn> thousand;
  // Each request takes one unit of the same order line, so the 1000 units shipped are just enough.
  for (int i = 0; i < 1000; ++i) thousand.push_back(request(o, {{0, 1}}));
  auto made = returns_->create_batch_atomic(thousand);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->size(), 1000u);
  EXPECT_EQ(rows("kernel_outbox"), 1000);
  std::vector<Uuid> ids;
  for (const Return& r : *made) ids.push_back(r.id);
  auto got = returns_->get_batch(ids);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->size(), 1000u);
  EXPECT_EQ(got->front().items.size(), 1u);
  ASSERT_TRUE(returns_->delete_batch_atomic(ids).ok());
  // The sum is zero only if both counts are, so the lines went with their returns.
  EXPECT_EQ(rows("returns") + rows("return_items"), 0);
}

TEST_F(ReturnBatches, ListsPageBy500AndNeverMoreThan1000) {
  orders::Order o = shipped_order({line("SKU-A", 1200)});
  std::vector<CreateReturn> many;
  // A batch holds at most 1000 entries, so the 1200 returns are made by sending these 600 twice.
  // The requests carry no idempotency key, and the second send therefore makes new returns.
  for (int i = 0; i < 600; ++i) many.push_back(request(o, {{0, 1}}));
  ASSERT_TRUE(returns_->create_batch_atomic(many).ok());
  ASSERT_TRUE(returns_->create_batch_atomic(many).ok());
  auto page = returns_->list({});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->size(), 500u);
  EXPECT_EQ(page->back().items.size(), 1u);
  ReturnFilter big;
  // A limit of 5000 is cut to 1000 without an error, while count ignores the limit and gives 1200.
  big.limit = 5000;
  EXPECT_EQ(returns_->list(big)->size(), 1000u);
  EXPECT_EQ(returns_->count(big).value(), 1200);
}

// An empty batch counts as a success and not as a validation error, so a caller need not treat it
// specially.
TEST_F(ReturnBatches, EmptyBatchesGiveEmptyResults) {
  auto created = returns_->create_batch({});
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created->total, 0u);
  EXPECT_TRUE(returns_->create_batch_atomic({})->empty());
  EXPECT_TRUE(returns_->update_batch_atomic({})->empty());
  EXPECT_EQ(returns_->delete_batch({})->total, 0u);
  EXPECT_TRUE(returns_->delete_batch_atomic({}).ok());
  EXPECT_TRUE(returns_->get_batch({})->empty());
}

TEST_F(ReturnBatches, ItemByItemCreateReportsTheFailedEntryAndStoresTheRest) {
  orders::Order shipped = shipped_order({line("SKU-A", 5)});
  orders::Order pending = create({line("SKU-B", 5)});
  // The bad entry stands in the middle: index 1 shows that positions refer to the input, and two
  // successes show that the entry after it was still tried.
  auto result = returns_->create_batch({request(shipped, {{0, 1}}), request(pending, {{0, 1}}), request(shipped, {{0, 1}})});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->succeeded_count, 2u);
  ASSERT_EQ(result->failed.size(), 1u);
  EXPECT_EQ(result->failed[0].index, 1u);
  EXPECT_FALSE(result->failed[0].key.has_value());
  EXPECT_EQ(result->failed[0].message, "Order " + pending.id.to_string() +
                                           " must be shipped or delivered before a return can be requested "
                                           "(current status: pending)");
  EXPECT_EQ(result->failed[0].category, 1);

  // The atomic form stores nothing and returns that error alone.
  const long long before = rows("returns");
  auto atomic = returns_->create_batch_atomic({request(shipped, {{0, 1}}), request(pending, {{0, 1}})});
  ASSERT_FALSE(atomic.ok());
  EXPECT_EQ(atomic.error().message(), result->failed[0].message);
  EXPECT_EQ(rows("returns"), before);
}

TEST_F(ReturnBatches, AtomicCreateRunsTheSingleFormsChecks) {
  orders::Order o = shipped_order({line("SKU-A", 3, "2.50")});
  struct Case {
    CreateReturn request;
    std::string message;
  };
  CreateReturn no_items = request(o, {});
  CreateReturn negative = request(o, {{0, -2}});
  CreateReturn too_many = request(o, {{0, 4}});
  CreateReturn unknown = request(o, {{0, 1}});
  unknown.order_id = Uuid::new_v4();
  // Each bad request follows a good one in the same batch. For too_many the good one already holds
  // 1 of the 3 units, which leaves 2. The zero count after the loop shows that the good entries
  // were undone too.
  for (const Case& c : {Case{no_items, "Validation error: Return must have at least one item"},
                        Case{negative, "Validation error: Return item quantity must be positive, got -2"},
                        Case{too_many, "Cannot return 4 of order item " + o.items[0].id.to_string() +
                                           ": only 2 remain returnable (3 shipped, 1 already returned)"},  // the first entry holds 1
                        Case{unknown, "Order not found: " + unknown.order_id.to_string()}}) {
    auto refused = returns_->create_batch_atomic({request(o, {{0, 1}}), c.request});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), c.message);
  }
  EXPECT_EQ(rows("returns") + rows("kernel_outbox"), 0);

  // Keys: a stored key with the same request gives the stored return, with
  // another request the conflict; one outbox row per new return.
  auto first = returns_->create(request(o, {{0, 1}}, "key-1"));
  ASSERT_TRUE(first.ok());
  // key-1 repeats a stored request and yields the stored return without a new outbox row. key-2 is
  // new: 2 units at 2.50 give 5.00, and the outbox then stands at 2.
  auto batch = returns_->create_batch_atomic({request(o, {{0, 1}}, "key-1"), request(o, {{0, 2}}, "key-2")});
  ASSERT_TRUE(batch.ok()) << batch.error();
  EXPECT_EQ((*batch)[0].id, first->id);
  EXPECT_EQ((*batch)[1].refund_amount->to_string(), "5.00");
  EXPECT_EQ(rows("kernel_outbox"), 2);
  // A quantity of 0 is not positive, yet the answer is the conflict: the key is compared before
  // the quantities are checked.
  auto conflict = returns_->create_batch_atomic({request(o, {{0, 0}}, "key-2")});
  ASSERT_FALSE(conflict.ok());
  EXPECT_EQ(conflict.error().message(), "Conflict: idempotency key was used for a different request");
}

TEST_F(ReturnBatches, AtomicUpdateGuardsTransitionsAndWritesRows) {
  orders::Order o = shipped_order({line("SKU-A", 5)});
  Return a = make_return(o, {{0, 1}});
  Return b = make_return(o, {{0, 1}});
  Return done = move_to(received(make_return(o, {{0, 1}})), {ReturnStatus::Completed});
  UpdateReturn approve;
  approve.status = ReturnStatus::Approved;
  UpdateReturn reopen;
  reopen.status = ReturnStatus::Requested;
  const long long rows_before = rows("kernel_outbox");
  // The approval comes first and is valid alone; that its return is still requested afterwards
  // shows that the later refusal undid it.
  auto refused = returns_->update_batch_atomic({{a.id, approve}, {done.id, reopen}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Invalid return status transition from completed to requested");
  EXPECT_EQ(text("SELECT status FROM returns WHERE id = '" + a.id.to_string() + "'"), "requested");
  EXPECT_EQ(rows("kernel_outbox"), rows_before);

  const Uuid ghost = Uuid::new_v4();
  auto missing = returns_->update_batch_atomic({{a.id, approve}, {ghost, approve}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Return not found: " + ghost.to_string());

  UpdateReturn refund;
  refund.refund_amount = testing::dec("7.25");
  refund.tracking_number = "TRK";
  // The first return appears twice and its entries apply in order: the approval gives version 2,
  // the empty update version 3. An update that names no change still raises the version and writes
  // an outbox row, hence three new rows.
  auto ok = returns_->update_batch_atomic({{a.id, approve}, {b.id, refund}, {a.id, UpdateReturn{}}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  ASSERT_EQ(ok->size(), 3u);
  EXPECT_EQ((*ok)[0].version, 2);
  EXPECT_EQ((*ok)[1].refund_amount->to_string(), "7.25");
  EXPECT_EQ((*ok)[1].tracking_number, "TRK");
  EXPECT_EQ((*ok)[2].version, 3);
  EXPECT_EQ((*ok)[2].items.size(), 1u);
  EXPECT_EQ(rows("kernel_outbox"), rows_before + 3);
}

TEST_F(ReturnBatches, ItemByItemUpdateAndDeleteKeyFailuresByTheirIds) {
  orders::Order o = shipped_order({line("SKU-A", 5)});
  Return a = make_return(o, {{0, 1}});
  const Uuid ghost = Uuid::new_v4();
  UpdateReturn approve;
  approve.status = ReturnStatus::Approved;
  // The unknown id stands first and does not stop the update behind it.
  auto updated = returns_->update_batch({{ghost, approve}, {a.id, approve}});
  ASSERT_TRUE(updated.ok());
  ASSERT_EQ(updated->failed.size(), 1u);
  EXPECT_EQ(updated->failed[0].key, ghost.to_string());
  EXPECT_EQ(updated->failed[0].message, "Return not found: " + ghost.to_string());
  EXPECT_EQ(updated->failed[0].category, 0);
  EXPECT_EQ(updated->succeeded[0].status, ReturnStatus::Approved);

  // Deleting removes returns of any status with their lines; unknown ids succeed.
  Return completed = move_to(received(make_return(o, {{0, 1}})), {ReturnStatus::Completed});
  auto deleted = returns_->delete_batch({ghost, completed.id});
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(deleted->succeeded_count, 2u);
  EXPECT_EQ(rows("returns"), 1);
  EXPECT_EQ(rows("return_items"), 1);
  ASSERT_TRUE(returns_->delete_batch_atomic({ghost}).ok());
  // An id given twice yields one return and an unknown id is left out, so the result may be
  // shorter than the request and cannot be matched to it by position.
  auto got = returns_->get_batch({a.id, ghost, a.id});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->size(), 1u);
}

}  // namespace
}  // namespace kestrune::returns
