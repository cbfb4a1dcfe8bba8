// Item-by-item batches: the size limit, the per-item failure record and the
// runner's lists and counts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/batch.hpp"

namespace kestrune {
namespace {

// The limit is inclusive, and an empty batch is valid too. The literal 1001 and the message pin
// the limit at 1000, so changing the constant fails here.
TEST(BatchTest, SizeLimitAcceptsOneThousandAndRefusesMore) {
  EXPECT_TRUE(check_batch_size(0).ok());
  EXPECT_TRUE(check_batch_size(kMaxBatchSize).ok());
  const auto refused = check_batch_size(1001);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), CommerceError::Kind::ValidationError);
  EXPECT_EQ(refused.error().message(),
            "Validation error: Batch size 1001 exceeds maximum of 1000");
}

TEST(BatchTest, FromErrorTakesMessageAndCategory) {
  struct Case {
    CommerceError error;
    std::uint8_t category;
  };
  // Different errors may share a category: a pool failure and a database failure both give 4.
  // Callers see these numbers, so a changed mapping must show up here.
  const std::vector<Case> cases = {
      {CommerceError::product_not_found("6f9619ff-8b86-d011-b42d-00c04fc964ff"), 0},
      {CommerceError::validation("bad"), 1},
      {CommerceError::duplicate_slug("s"), 2},
      {CommerceError::storage(StorageError(StorageError::PoolExhausted{1})), 4},
      {CommerceError::database("locked"), 4},
      {CommerceError::not_permitted("no"), 5},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto item = BatchItemError::from_error(i, "key-" + std::to_string(i), cases[i].error);
    EXPECT_EQ(item.index, i);
    EXPECT_EQ(item.key, "key-" + std::to_string(i));
    EXPECT_EQ(item.message, cases[i].error.message());
    EXPECT_EQ(item.category, cases[i].category);
  }
  // A missing key stays absent and is not replaced by an empty string.
  EXPECT_EQ(BatchItemError::from_error(3, std::nullopt, CommerceError::not_found()).key,
            std::nullopt);
}

// A single-item operation: even numbers succeed (halved), odd ones fail.
Result<int, CommerceError> halve_even(int n) {
  if (n % 2 != 0) return Err(CommerceError::validation("odd: " + std::to_string(n)));
  return n / 2;
}

TEST(BatchTest, RunnerKeepsInputOrderAndCountsBothLists) {
  // Positions 1 and 3 of the input fail, and the failed entries keep those input positions instead
  // of being renumbered 0 and 1. Each key is made from the input item, so it is available although
  // the operation gave no value.
  const auto run = run_batch_items(std::vector<int>{4, 3, 8, 5, 10}, halve_even,
                                   [](const int& n) { return std::optional(std::to_string(n)); });
  ASSERT_TRUE(run.ok());
  const auto& r = run.value();
  EXPECT_EQ(r.succeeded, (std::vector<int>{2, 4, 5}));
  ASSERT_EQ(r.failed.size(), 2u);
  EXPECT_EQ(r.failed[0], (BatchItemError{1, "3", "Validation error: odd: 3", 1}));
  EXPECT_EQ(r.failed[1], (BatchItemError{3, "5", "Validation error: odd: 5", 1}));
  EXPECT_EQ(r.total, 5u);
  EXPECT_EQ(r.succeeded_count, 3u);
  EXPECT_EQ(r.failed_count, 2u);
}

TEST(BatchTest, RunnerWithoutKeysAndWithMoveOnlyItems) {
  // The list is filled with push_back because an initializer list would have to copy its elements,
  // which unique_ptr forbids.
  std::vector<std::unique_ptr<int>> items;
  items.push_back(std::make_unique<int>(7));
  items.push_back(std::make_unique<int>(6));
  // The operation takes the pointer by value, so this compiles only while the runner moves each
  // item into it.
  const auto run = run_batch_items(std::move(items), [](std::unique_ptr<int> p) {
    return halve_even(*p);
  });
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().succeeded, std::vector<int>{3});
  ASSERT_EQ(run.value().failed.size(), 1u);
  EXPECT_EQ(run.value().failed[0].index, 0u);
  EXPECT_EQ(run.value().failed[0].key, std::nullopt);
}

TEST(BatchTest, RunnerOnEmptyAndOversizedBatches) {
  int calls = 0;
  auto counting = [&calls](int n) {
    ++calls;
    return halve_even(n);
  };
  const auto empty = run_batch_items(std::vector<int>{}, counting);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().succeeded.empty());
  EXPECT_TRUE(empty.value().failed.empty());
  EXPECT_EQ(empty.value().total, 0u);
  EXPECT_EQ(empty.value().succeeded_count, 0u);
  EXPECT_EQ(empty.value().failed_count, 0u);

  const auto full = run_batch_items(std::vector<int>(kMaxBatchSize, 2), counting);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value().succeeded_count, kMaxBatchSize);
  // The counter was not reset after the empty run, so exactly 1000 also proves that the empty
  // batch made no call.
  EXPECT_EQ(calls, 1000);

  // The reset is needed for the zero below to speak for the oversized batch alone.
  calls = 0;
  const auto over = run_batch_items(std::vector<int>(kMaxBatchSize + 1, 2), counting);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "Validation error: Batch size 1001 exceeds maximum of 1000");
  EXPECT_EQ(calls, 0) << "nothing is processed when the batch is refused";
}

}  // namespace
}  // namespace kestrune
