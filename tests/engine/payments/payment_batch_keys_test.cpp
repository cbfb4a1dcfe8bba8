// Payment batches and idempotency keys (no Python method reaches them): the
// item-by-item create answers a stored key's payment for the same request and
// the conflict for another one; the all-or-nothing create fails as a whole on
// a stored key and writes nothing.
#include <gtest/gtest.h>

#include "tests/engine/payments/payments_test_support.hpp"

namespace kestrune::payments {
namespace {

using testing::PaymentsDb;

class PaymentBatchKeys : public PaymentsDb {
 protected:
  static CreatePayment keyed(const std::string& amount, const std::string& key) {
    CreatePayment input = payment_input(amount);
    input.idempotency_key = key;
    return input;
  }
};

TEST_F(PaymentBatchKeys, ItemByItemCreateAnswersTheStoredPaymentOfAKey) {
  auto stored = repo_->create(keyed("12.00", "k"));
  ASSERT_TRUE(stored.ok()) << stored.error();

  auto batch = repo_->create_batch({keyed("12.00", "k"), payment_input("3"), keyed("13.00", "k")});
  ASSERT_TRUE(batch.ok()) << batch.error();
  EXPECT_EQ(batch->total, 3u);
  ASSERT_EQ(batch->succeeded.size(), 2u);
  EXPECT_EQ(batch->succeeded[0].id, stored->id);
  EXPECT_EQ(batch->succeeded[0].payment_number, stored->payment_number);
  EXPECT_NE(batch->succeeded[1].id, stored->id);
  ASSERT_EQ(batch->failed.size(), 1u);
  EXPECT_EQ(batch->failed[0].index, 2u);
  EXPECT_FALSE(batch->failed[0].key.has_value());
  EXPECT_EQ(batch->failed[0].message, "Conflict: idempotency key was already used for a different request");
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments WHERE idempotency_key = 'k'"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 2);
}

TEST_F(PaymentBatchKeys, AllOrNothingCreateFailsAsAWholeOnAStoredKey) {
  auto stored = repo_->create(keyed("12.00", "k"));
  ASSERT_TRUE(stored.ok()) << stored.error();

  // The stored key comes last, after an item that alone would be stored.
  for (const std::string& amount : {"12.00", "13.00"}) {
    auto batch = repo_->create_batch_atomic({payment_input("3"), keyed(amount, "k")});
    ASSERT_FALSE(batch.ok()) << amount;
    EXPECT_EQ(batch.error().kind(), CommerceError::Kind::Conflict) << batch.error();
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM payments"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM kernel_outbox"), 1);
  EXPECT_EQ(text("SELECT id FROM payments"), stored->id.to_string());
}

}  // namespace
}  // namespace kestrune::payments
