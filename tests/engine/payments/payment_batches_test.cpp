// Payment batches: the size limit, item-by-item outcomes with their keys and
// categories, all-or-nothing rollbacks, and deletes with refunds.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/storage/write_unit.hpp"
#include "tests/engine/payments/payments_test_support.hpp"

namespace kestrune::payments {
namespace {

using testing::PaymentsDb;

// Runs the batch forms of the payment repository against a real database and compares what they
// return with the rows left behind. Item-by-item forms answer ok with succeeded and failed lists,
// while atomic forms give one result for the whole batch. Row counts are read through the
// fixture's raw handle, so they show what was committed. The last test opens a second pool on the
// same file to starve it of connections.
class PaymentBatches : public PaymentsDb {};

TEST_F(PaymentBatches, SizeLimitAndEmptyBatchesInEveryForm) {
  std::vector<CreatePayment> too_many(1001, payment_input("1"));
  auto refused = repo_->create_batch(too_many);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Batch size 1001 exceeds maximum of 1000");
  EXPECT_EQ(repo_->create_batch_atomic(too_many).error().message(),
            "Validation error: Batch size 1001 exceeds maximum of 1000");
  // Ids are counted before they are looked up: these 1001 are nil UUIDs that match no row, yet the
  // call fails instead of reporting them missing.
  EXPECT_FALSE(repo_->get_batch(std::vector<Uuid>(1001)).ok());
  EXPECT_FALSE(repo_->delete_batch_atomic(std::vector<Uuid>(1001)).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 0);

  // Exactly 1000 items is still accepted, and each created payment adds its own outbox row.
  std::vector<CreatePayment> limit(1000, payment_input("1"));
  auto created = repo_->create_batch_atomic(limit);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->size(), 1000u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 1000);

  // An empty batch is a success with an empty result, not an error; the results are dereferenced
  // without a check because of that.
  EXPECT_EQ(repo_->create_batch({})->total, 0u);
  EXPECT_TRUE(repo_->update_batch_atomic({})->empty());
  EXPECT_EQ(repo_->delete_batch({})->total, 0u);
}

TEST_F(PaymentBatches, ItemByItemReportsEachFailureWithIndexKeyAndCategory) {
  std::vector<CreatePayment> inputs{payment_input("1"), payment_input("-1"), payment_input("2")};
  auto created = repo_->create_batch(inputs);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created->total, 3u);
  EXPECT_EQ(created->succeeded_count, 2u);
  ASSERT_EQ(created->failed.size(), 1u);
  // The index is the position in the input, not in the failed list: "-1" stands second, so it
  // reports 1 while the items around it are stored.
  EXPECT_EQ(created->failed[0].index, 1u);
  EXPECT_FALSE(created->failed[0].key.has_value());
  EXPECT_EQ(created->failed[0].message, "Invalid input: amount - cannot be negative");
  EXPECT_EQ(created->failed[0].category, 1);

  const Uuid missing = Uuid::new_v4();
  UpdatePayment to_processing;
  to_processing.status = PaymentTransactionStatus::Processing;
  auto updated = repo_->update_batch({{created->succeeded[0].id, to_processing}, {missing, to_processing}});
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ(updated->succeeded.at(0).status, PaymentTransactionStatus::Processing);
  ASSERT_EQ(updated->failed.size(), 1u);
  // An update failure carries the payment id as its key, since the caller supplied one; the failed
  // create above had no id to report.
  EXPECT_EQ(updated->failed[0].key, missing.to_string());
  EXPECT_EQ(updated->failed[0].message, "Record not found");
  EXPECT_EQ(updated->failed[0].category, 0);
}

TEST_F(PaymentBatches, AtomicFormsLeaveNothingBehindOnFailure) {
  const Uuid o = order("100");
  // Either 60 fits the order's 100 alone. The second is checked with the first already counted, 60
  // + 60 = 120, and its refusal also undoes the first.
  auto over = repo_->create_batch_atomic({payment_input("60", o), payment_input("60", o)});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind(), CommerceError::Kind::CaptureExceedsOrderTotal);

  CreatePayment a = payment_input("1");
  a.idempotency_key = "same";
  // Two equal requests sharing a key conflict inside one atomic batch, although a single create
  // repeated with its key answers the stored payment.
  auto duplicate = repo_->create_batch_atomic({a, a});
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().kind(), CommerceError::Kind::Conflict);
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 0);

  CreatePayment chain = payment_input("1");
  chain.from_wallet_address = "wallet-1";
  auto kept = repo_->create_batch_atomic({chain});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->front().from_wallet_address, "wallet-1");
  // The address is on the payment that create returns, but a payment read back from storage has
  // none.
  EXPECT_FALSE(repo_->get_batch({kept->front().id})->front().from_wallet_address.has_value());

  UpdatePayment failed;
  failed.status = PaymentTransactionStatus::Failed;
  // The first update is valid by itself. The unknown id fails the batch, so the kept payment must
  // still be Pending afterwards.
  auto partial = repo_->update_batch_atomic({{kept->front().id, failed}, {Uuid::new_v4(), failed}});
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error().kind(), CommerceError::Kind::NotFound);
  EXPECT_EQ(repo_->get(kept->front().id)->value().status, PaymentTransactionStatus::Pending);
}

TEST_F(PaymentBatches, DeletesAndRefunds) {
  Payment refunded = completed("10");
  ASSERT_TRUE(repo_->create_refund(CreateRefund{refunded.id, std::nullopt}).ok());
  Payment plain = create("3");
  const Uuid missing = Uuid::new_v4();
  exec("PRAGMA foreign_keys = ON");

  auto item_by_item = repo_->delete_batch({refunded.id, plain.id, missing});
  ASSERT_TRUE(item_by_item.ok());
  // The payment with a refund and the unknown id fail separately, and the plain payment between
  // them is still deleted.
  ASSERT_EQ(item_by_item->succeeded.size(), 1u);
  EXPECT_EQ(item_by_item->succeeded[0], plain.id);
  ASSERT_EQ(item_by_item->failed.size(), 2u);
  EXPECT_EQ(item_by_item->failed[0].index, 0u);
  EXPECT_EQ(item_by_item->failed[0].category, 1);  // the refunds' foreign key
  EXPECT_EQ(item_by_item->failed[1].message, "Record not found");
  EXPECT_EQ(value("SELECT COUNT(*) FROM refunds"), 1);

  // Unlike the item-by-item form, the atomic delete removes the payment together with its refund,
  // and an id without a row does not fail it.
  ASSERT_TRUE(repo_->delete_batch_atomic({refunded.id, missing}).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM refunds"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 0);
}

TEST_F(PaymentBatches, DeleteBatchReportsAPoolTimeOutPerItemAndGoesOn) {
  Payment a = create("1");
  Payment b = create("2");
  // The short wait also bounds the pool's first opening, which a loaded or
  // instrumented build can overrun: only the batch's waits are under test.
  auto open = [&] {
    return storage::open_database(storage::DatabaseConfig{path_, 1},
                                  storage::PoolSettings{.connection_wait = std::chrono::milliseconds(50)},
                                  storage::migrations());
  };
  auto pool = open();
  // Opening is tried again up to 50 times, so that a slow first open does not fail the test.
  for (int attempt = 0; attempt < 50 && !pool.ok(); ++attempt) pool = open();
  ASSERT_TRUE(pool.ok()) << pool.error();
  SqlitePaymentRepository repo(pool.value());
  // Holding this connection until the end of the test leaves the pool nothing to hand out, so the
  // batch's waits run into the 50 ms limit.
  auto held = storage::get_pooled_connection(pool.value());
  ASSERT_TRUE(held.ok());

  auto result = repo.delete_batch({a.id, b.id});
  // Two failures inside an ok result show that a time-out is charged to the item that waited and
  // the loop moves on to the next one.
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total, 2u);
  ASSERT_EQ(result->failed.size(), 2u);
  for (const BatchItemError& e : result->failed) {
    EXPECT_EQ(e.category, 4);
    EXPECT_NE(e.message.find("timed out waiting for connection"), std::string::npos) << e.message;
  }
  // The count goes through the raw handle, which does not depend on the exhausted pool.
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 2);
}

}  // namespace
}  // namespace kestrune::payments
