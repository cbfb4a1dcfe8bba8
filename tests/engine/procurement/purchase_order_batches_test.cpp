// Purchase-order batches: the size limit of every batch operation, the
// item-by-item forms that report each failure and keep the rest, the
// all-or-nothing forms that keep nothing after a failure, and get_batch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/procurement/purchase_order_test_support.hpp"

namespace kestrune::procurement {
namespace {

using testing::dec;

// Runs the repository's batch calls against a test database and checks both the returned result
// and the rows left behind. Item-by-item calls succeed as a whole and list their failures inside
// the result, while all-or-nothing calls return the error itself and must leave the counts of
// orders and lines, or the stored notes, as they were. The fixture adds ids that no order has and
// updates that set nothing but the notes.
class PurchaseOrderBatches : public testing::PurchaseOrderDatabase {
 protected:
  std::vector<Uuid> unknown_ids(std::size_t n) {
    std::vector<Uuid> ids(n);
    for (Uuid& id : ids) id = Uuid::new_v4();
    return ids;
  }
  UpdatePurchaseOrder notes(const std::string& text) {
    UpdatePurchaseOrder u;
    u.notes = text;
    return u;
  }
};

TEST_F(PurchaseOrderBatches, EveryBatchRefusesMoreThanAThousandItemsBeforeStoringAnything) {
  Supplier s = supplier();
  const std::vector<CreatePurchaseOrder> creates(1001, request(s));
  // The 1001 entries repeat one unknown id. The expected message is about the size, so the limit
  // has to be checked before any id is looked up.
  const std::vector<std::pair<Uuid, UpdatePurchaseOrder>> updates(1001, {Uuid::new_v4(), notes("x")});
  const std::vector<Uuid> ids = unknown_ids(1001);
  const std::vector<std::function<std::string()>> calls = {
      [&] { return repo_->create_batch(creates).error().message(); },
      [&] { return repo_->create_batch_atomic(creates).error().message(); },
      [&] { return repo_->update_batch(updates).error().message(); },
      [&] { return repo_->update_batch_atomic(updates).error().message(); },
      [&] { return repo_->delete_batch(ids).error().message(); },
      [&] { return repo_->delete_batch_atomic(ids).error().message(); },
      [&] { return repo_->get_batch(ids).error().message(); },
  };
  // 1001 is the smallest refused size. The good supplier in `creates` means that only the limit
  // can stop those orders from being stored.
  for (const auto& call : calls) EXPECT_EQ(call(), "Validation error: Batch size 1001 exceeds maximum of 1000");
  EXPECT_EQ(orders(), 0);
}

TEST_F(PurchaseOrderBatches, AThousandItemsAreTakenInBothForms) {
  Supplier s = supplier();
  // Exactly 1000 is still accepted. One line an order makes the two counts below equal, so a lost
  // or doubled line would show.
  auto created = repo_->create_batch_atomic(std::vector<CreatePurchaseOrder>(1000, request(s, {line("1", "2")})));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created.value().size(), 1000u);
  EXPECT_EQ(orders(), 1000);
  EXPECT_EQ(lines(), 1000);

  // Every id is unknown, yet the call itself is ok: failures of single items are only counted in
  // the result, even when nothing succeeded.
  auto missing = repo_->delete_batch(unknown_ids(1000));
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_EQ(missing.value().total, 1000u);
  EXPECT_EQ(missing.value().failed_count, 1000u);

  std::vector<Uuid> ids;
  for (const PurchaseOrder& o : created.value()) ids.push_back(o.id);
  auto read = repo_->get_batch(ids);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().size(), 1000u);
  // Deleting an order has to take its lines along, which is why the lines are counted again
  // afterwards.
  ASSERT_TRUE(repo_->delete_batch_atomic(ids).ok());
  EXPECT_EQ(orders(), 0);
  EXPECT_EQ(lines(), 0);
}

TEST_F(PurchaseOrderBatches, CreatingItemByItemKeepsTheGoodOrdersAndReportsTheBadOne) {
  Supplier s = supplier();
  // This supplier has an id but is never stored, so an order for it fails with "Record not found".
  Supplier ghost;
  ghost.id = Uuid::new_v4();
  auto result = repo_->create_batch({request(s, {line("1", "1")}), request(ghost), request(s)});
  ASSERT_TRUE(result.ok()) << result.error();
  const auto& batch = result.value();
  EXPECT_EQ(batch.total, 3u);
  EXPECT_EQ(batch.succeeded_count, 2u);
  EXPECT_EQ(batch.failed_count, 1u);
  ASSERT_EQ(batch.failed.size(), 1u);
  // The index is the zero-based place in the input, here the second of three. A failed create has
  // no key, as there is no order id to report.
  EXPECT_EQ(batch.failed[0].index, 1u);
  EXPECT_EQ(batch.failed[0].key, std::nullopt);
  EXPECT_EQ(batch.failed[0].message, "Record not found");
  EXPECT_EQ(batch.failed[0].category, 0);
  // `succeeded` holds only the stored orders. Its first entry is the first request, known by its
  // single line; the third request has none.
  EXPECT_EQ(batch.succeeded[0].items.size(), 1u);
  EXPECT_EQ(orders(), 2);
}

TEST_F(PurchaseOrderBatches, CreatingAllOrNothingKeepsNothingAfterAFailure) {
  Supplier s = supplier();
  Supplier ghost;
  ghost.id = Uuid::new_v4();
  // The good order comes before the bad one, so storing items as they come without undoing them
  // would leave one order and one line.
  auto result = repo_->create_batch_atomic({request(s, {line("1", "1")}), request(ghost), request(s)});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Record not found");
  EXPECT_EQ(orders(), 0);
  EXPECT_EQ(lines(), 0);
}

TEST_F(PurchaseOrderBatches, UpdatesReportUnknownIdsByKeyOrUndoTheWholeBatch) {
  Supplier s = supplier();
  PurchaseOrder a = order(s, {line("1", "10")});
  PurchaseOrder b = order(s);
  const Uuid ghost = Uuid::new_v4();
  // The unknown id stands between two good ones, to show that the items after a failure are still
  // applied. For updates the failure's key is the id as text.
  auto items = repo_->update_batch({{a.id, notes("one")}, {ghost, notes("two")}, {b.id, notes("three")}});
  ASSERT_TRUE(items.ok()) << items.error();
  ASSERT_EQ(items.value().failed.size(), 1u);
  EXPECT_EQ(items.value().failed[0].key, ghost.to_string());
  EXPECT_EQ(items.value().failed[0].index, 1u);
  EXPECT_EQ(stored(a, "notes"), "one");
  EXPECT_EQ(stored(b, "notes"), "three");

  auto atomic = repo_->update_batch_atomic({{a.id, notes("four")}, {ghost, notes("five")}});
  ASSERT_FALSE(atomic.ok());
  EXPECT_EQ(atomic.error().message(), "Record not found");
  // The first item was valid, but its "four" must not stay: the note is still "one" from the
  // earlier batch.
  EXPECT_EQ(stored(a, "notes"), "one");

  UpdatePurchaseOrder taxed;
  taxed.tax_amount = dec("1.25");
  // The same order may appear twice, and the items apply in order. The line gives 1 x 10 = 10, the
  // first item adds 1.25 of tax, and the second, which sets only notes, already returns 11.25.
  auto twice = repo_->update_batch_atomic({{a.id, taxed}, {a.id, notes("six")}});
  ASSERT_TRUE(twice.ok()) << twice.error();
  ASSERT_EQ(twice.value().size(), 2u);
  EXPECT_EQ(twice.value()[1].total.to_string(), "11.25");  // the second item sees the first
  EXPECT_EQ(twice.value()[1].notes, "six");
  EXPECT_EQ(twice.value()[0].items.size(), 1u);
}

TEST_F(PurchaseOrderBatches, DeletesCheckEveryIdFirstOrReportEachFailure) {
  Supplier s = supplier();
  PurchaseOrder draft = order(s, {line("1", "1")});
  PurchaseOrder approved = order(s);
  set_status(approved, "approved");

  // The deletable draft comes first, so an order count of 2 afterwards shows that it was not
  // removed before the approved one was refused.
  auto atomic = repo_->delete_batch_atomic({draft.id, approved.id});
  ASSERT_FALSE(atomic.ok());
  EXPECT_EQ(atomic.error().message(), "Validation error: Can only delete draft purchase orders");
  EXPECT_EQ(orders(), 2);
  auto missing = repo_->delete_batch_atomic({draft.id, Uuid::new_v4()});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
  EXPECT_EQ(orders(), 2);

  auto items = repo_->delete_batch({draft.id, approved.id});
  ASSERT_TRUE(items.ok()) << items.error();
  EXPECT_EQ(items.value().succeeded, std::vector<Uuid>{draft.id});
  ASSERT_EQ(items.value().failed.size(), 1u);
  EXPECT_EQ(items.value().failed[0].key, approved.id.to_string());
  // A refusal by a rule has category 1, while the missing record in the create test has category
  // 0.
  EXPECT_EQ(items.value().failed[0].category, 1);
  EXPECT_EQ(orders(), 1);
  // The only line belonged to the deleted draft; the approved order stays and has none.
  EXPECT_EQ(lines(), 0);
}

TEST_F(PurchaseOrderBatches, EmptyBatchesSucceedAndGetBatchSkipsUnknownAndRepeatedIds) {
  EXPECT_EQ(repo_->create_batch({}).value().total, 0u);
  EXPECT_TRUE(repo_->create_batch_atomic({}).value().empty());
  EXPECT_TRUE(repo_->update_batch_atomic({}).value().empty());
  EXPECT_TRUE(repo_->delete_batch_atomic({}).ok());
  EXPECT_TRUE(repo_->get_batch({}).value().empty());

  PurchaseOrder o = order(supplier(), {line("1", "1"), line("2", "2", nullptr, nullptr, "SKU-2")});
  // Three ids give one order: the unknown id is left out without an error, and the repeated one is
  // returned once, with both its lines.
  auto read = repo_->get_batch({o.id, Uuid::new_v4(), o.id});
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read.value().size(), 1u);
  EXPECT_EQ(read.value()[0].items.size(), 2u);
}

}  // namespace
}  // namespace kestrune::procurement
