// Item-by-item batch operations: the size limit every batch operation checks
// first, the per-item failure record, the result of a batch run item by item,
// and the runner that the repositories' batch operations share. A failed item
// never stops the run; only an oversized batch fails as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace kestrune {

// The most items one batch call accepts; one more fails the whole call.
inline constexpr std::size_t kMaxBatchSize = 1000;

// Success for up to kMaxBatchSize items, else
// ValidationError "Batch size <n> exceeds maximum of 1000".
Status<CommerceError> check_batch_size(std::size_t n);

// One failed item of an item-by-item batch.
struct BatchItemError {
  std::uint64_t index = 0;         // position in the input batch, from 0
  std::optional<std::string> key;  // identifier supplied by the operation, if any
  std::string message;             // the error's message
  std::uint8_t category = 0;       // CommerceError::batch_category()

  static BatchItemError from_error(std::uint64_t index, std::optional<std::string> key,
                                   const CommerceError& error);
  bool operator==(const BatchItemError&) const = default;
};

// The outcome of a batch accepted as a whole: successes and failures in input
// order, with counts that always follow the lists.
template <typename T>
struct BatchResult {
  std::vector<T> succeeded;
  std::vector<BatchItemError> failed;
  std::uint64_t total = 0;
  std::uint64_t succeeded_count = 0;
  std::uint64_t failed_count = 0;

  void add_success(T value) {
    succeeded.push_back(std::move(value));
    ++succeeded_count;
    ++total;
  }
  void add_failure(BatchItemError error) {
    failed.push_back(std::move(error));
    ++failed_count;
    ++total;
  }
};

// Runs `op` on each item in order after the size check. `op(Item&&)` returns a
// Result<T, CommerceError>; `key_of(const Item&)` gives the optional key that a
// failure of that item reports (computed before the item is handed over).
template <typename Item, typename Op, typename KeyOf>
auto run_batch_items(std::vector<Item> items, Op&& op, KeyOf&& key_of)
    -> Result<BatchResult<std::remove_cvref_t<
                  decltype(std::declval<std::invoke_result_t<Op&, Item&&>&>().value())>>,
              CommerceError> {
  using T = std::remove_cvref_t<
      decltype(std::declval<std::invoke_result_t<Op&, Item&&>&>().value())>;
  KR_TRY(check_batch_size(items.size()));
  BatchResult<T> result;
  result.succeeded.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::optional<std::string> key = key_of(std::as_const(items[i]));
    auto outcome = op(std::move(items[i]));
    if (outcome.ok()) {
      result.add_success(std::move(outcome).value());
    } else {
      result.add_failure(BatchItemError::from_error(i, std::move(key), outcome.error()));
    }
  }
  return result;
}

// As above, for batches whose failures carry no key.
template <typename Item, typename Op>
auto run_batch_items(std::vector<Item> items, Op&& op) {
  return run_batch_items(std::move(items), std::forward<Op>(op),
                         [](const Item&) { return std::optional<std::string>(); });
}

}  // namespace kestrune
