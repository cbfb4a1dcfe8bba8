// ReviewRepository: storage of product reviews and their summaries, with
// its SQLite implementation. Products and customers are not checked; the
// rating range is the table's CHECK.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/customers/reviews/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::customers {

class ReviewRepository {
 public:
  virtual ~ReviewRepository() = default;

  // One write unit: a pending review with zero counters, read back. A rating
  // outside 1 to 5 is the CHECK's ValidationError.
  virtual Result<Review, CommerceError> create(CreateReview input) const = 0;
  virtual Result<std::optional<Review>, CommerceError> get(const Uuid& id) const = 0;
  // Present fields and updated_at, read back; NotFound for an unknown id.
  virtual Result<Review, CommerceError> update(const Uuid& id, UpdateReview changes) const = 0;
  // Newest first; 500 rows by default, at most 1000.
  virtual Result<std::vector<Review>, CommerceError> list(ReviewFilter filter) const = 0;
  // Hard delete; unknown ids succeed.
  virtual Status<CommerceError> delete_review(const Uuid& id) const = 0;
  // Count, mean and star distribution of the product's approved reviews,
  // read by one statement (one consistent snapshot); any failure is returned.
  virtual Result<ReviewSummary, CommerceError> get_summary(const Uuid& product_id) const = 0;
  // Counter + 1 and updated_at; unknown ids succeed.
  virtual Status<CommerceError> mark_helpful(const Uuid& id) const = 0;
  virtual Status<CommerceError> mark_reported(const Uuid& id) const = 0;
};

class SqliteReviewRepository final : public ReviewRepository {
 public:
  explicit SqliteReviewRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Review, CommerceError> create(CreateReview input) const override;
  Result<std::optional<Review>, CommerceError> get(const Uuid& id) const override;
  Result<Review, CommerceError> update(const Uuid& id, UpdateReview changes) const override;
  Result<std::vector<Review>, CommerceError> list(ReviewFilter filter) const override;
  Status<CommerceError> delete_review(const Uuid& id) const override;
  Result<ReviewSummary, CommerceError> get_summary(const Uuid& product_id) const override;
  Status<CommerceError> mark_helpful(const Uuid& id) const override;
  Status<CommerceError> mark_reported(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::customers
