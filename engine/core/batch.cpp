// The batch size check and the per-item failure record of item-by-item batches.
#include "engine/core/batch.hpp"

namespace kestrune {

Status<CommerceError> check_batch_size(std::size_t n) {
  if (n > kMaxBatchSize) {
    return Err(CommerceError::validation_error("Batch size " + std::to_string(n) +
                                               " exceeds maximum of " +
                                               std::to_string(kMaxBatchSize)));
  }
  return Unit{};
}

BatchItemError BatchItemError::from_error(std::uint64_t index, std::optional<std::string> key,
                                          const CommerceError& error) {
  return BatchItemError{index, std::move(key), error.message(), error.batch_category()};
}

}  // namespace kestrune
