// Product reviews: one customer's star rating of one product with an
// optional title and body, a moderation status, a verified-purchase flag and
// two reader counters; and the per-product summary of approved reviews.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::customers {

inline constexpr std::uint8_t kMinReviewRating = 1;
inline constexpr std::uint8_t kMaxReviewRating = 5;
inline constexpr std::size_t kReviewRatingBuckets = 5;

enum class ReviewStatus : std::uint8_t { Pending, Approved, Rejected, Flagged };

// "pending", "approved", "rejected", "flagged".
std::string_view review_status_text(ReviewStatus status);
// Exact length, ASCII case-insensitive; no trimming, no aliases.
std::optional<ReviewStatus> parse_review_status(std::string_view text);

inline constexpr std::string_view kReviewStatusTypePath =
    "kestrune_core::models::review::ReviewStatus";

struct Review {
  Uuid id;
  Uuid product_id;
  Uuid customer_id;
  std::uint8_t rating = 0;
  std::optional<std::string> title;
  std::optional<std::string> body;
  ReviewStatus status = ReviewStatus::Pending;
  bool verified_purchase = false;
  std::int32_t helpful_count = 0;
  std::int32_t reported_count = 0;
  Instant created_at;
  Instant updated_at;
  bool operator==(const Review&) const = default;
};

struct CreateReview {
  Uuid product_id;
  Uuid customer_id;
  std::uint8_t rating = 0;  // the table refuses values outside 1 to 5
  std::optional<std::string> title;
  std::optional<std::string> body;
  bool verified_purchase = false;
};

struct UpdateReview {
  std::optional<std::uint8_t> rating;
  // Absent: unchanged; holding none: NULL is written.
  std::optional<std::optional<std::string>> title;
  std::optional<std::optional<std::string>> body;
  std::optional<ReviewStatus> status;
};

struct ReviewFilter {
  std::optional<Uuid> product_id;
  std::optional<Uuid> customer_id;
  std::optional<ReviewStatus> status;
  std::optional<std::uint8_t> min_rating;
  // The column's name in every layer; only Python's keyword of Reviews.list
  // reads verified_only.
  std::optional<bool> verified_purchase;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct ReviewSummary {
  Uuid product_id;
  double average_rating = 0.0;
  std::uint64_t total_reviews = 0;
  // Element k counts the approved reviews with k + 1 stars.
  std::array<std::uint32_t, kReviewRatingBuckets> rating_distribution{};
  bool operator==(const ReviewSummary&) const = default;
};

}  // namespace kestrune::customers
