// SQLite reviews: status texts, create, read, update, list, delete, the
// summary of approved reviews and the two reader counters.
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>
#include <limits>
#include <string>

#include "engine/domains/customers/reviews/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::bind_params;
using storage::execute_autocommit;
using storage::flag_column;
using storage::flag_param;
using storage::i32_column;
using storage::now_text;
using storage::optional_text_column;
using storage::optional_text_param;
using storage::query_optional_row;
using storage::query_rows;
using storage::single_row;
using storage::text_column;

namespace {

constexpr const char* kEntity = "review";
// The ratings the table's CHECK admits.
constexpr std::int64_t kLowestRating = 1;
constexpr std::int64_t kHighestRating = 5;
constexpr const char* kInsertReview =
    "INSERT INTO reviews (id, product_id, customer_id, rating, title, body, status, "
    "verified_purchase, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectReview = "SELECT * FROM reviews WHERE id = ?";
constexpr const char* kDeleteReview = "DELETE FROM reviews WHERE id = ?";
constexpr const char* kMarkHelpful =
    "UPDATE reviews SET helpful_count = helpful_count + 1, updated_at = ? WHERE id = ?";
constexpr const char* kMarkReported =
    "UPDATE reviews SET reported = reported + 1, updated_at = ? WHERE id = ?";
// One statement, so that the count, the mean and the buckets come from one
// snapshot: first the totals row (kind 0), then one row per stored rating
// (kind 1) in ascending order. Each rating row assigns its clamped bucket,
// so of several out-of-range ratings sharing an end bucket the last wins.
constexpr const char* kSummary =
    "SELECT 0, COUNT(*), COALESCE(AVG(CAST(rating AS REAL)), 0.0) "
    "FROM reviews WHERE product_id = ?1 AND status = 'approved' "
    "UNION ALL "
    "SELECT 1, rating, COUNT(*) FROM reviews WHERE product_id = ?1 AND status = 'approved' "
    "GROUP BY rating "
    "ORDER BY 1, 2";

// One row of the summary statement.
struct SummaryRow {
  bool totals = false;
  std::int64_t total = 0;
  double average = 0.0;
  // A rating row whose rating and count are both 32-bit integers.
  std::optional<std::pair<std::int32_t, std::int32_t>> bucket;
};

Result<Review, SqliteAccessError> map_review_row(const Statement& row) {
  Review r;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(r.id, storage::parse_uuid_sql(id, kEntity, "id"));
  KR_ASSIGN(std::string product_id, text_column(row, "product_id"));
  KR_ASSIGN(r.product_id, storage::parse_uuid_sql(product_id, kEntity, "product_id"));
  KR_ASSIGN(std::string customer_id, text_column(row, "customer_id"));
  KR_ASSIGN(r.customer_id, storage::parse_uuid_sql(customer_id, kEntity, "customer_id"));
  KR_ASSIGN(std::int32_t rating, i32_column(row, "rating"));
  r.rating = static_cast<std::uint8_t>(rating);
  KR_ASSIGN(r.title, optional_text_column(row, "title"));
  KR_ASSIGN(r.body, optional_text_column(row, "body"));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  std::optional<ReviewStatus> parsed = parse_review_status(status);
  if (!parsed)
    return Err(storage::no_matching_variant(kReviewStatusTypePath, "review", "status", status));
  r.status = *parsed;
  KR_ASSIGN(r.verified_purchase, flag_column(row, "verified_purchase"));
  KR_ASSIGN(r.helpful_count, i32_column(row, "helpful_count"));
  KR_ASSIGN(r.reported_count, i32_column(row, "reported"));
  KR_ASSIGN(std::string created_at, text_column(row, "created_at"));
  KR_ASSIGN(r.created_at, storage::parse_datetime_sql(created_at, kEntity, "created_at"));
  KR_ASSIGN(std::string updated_at, text_column(row, "updated_at"));
  KR_ASSIGN(r.updated_at, storage::parse_datetime_sql(updated_at, kEntity, "updated_at"));
  return r;
}

Result<Review, SqliteAccessError> read_review_by_id(Connection& connection, const std::string& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectReview));
  select.bind_text(1, id);
  return single_row<Review>(select, map_review_row);
}

}  // namespace

Result<Review, CommerceError> SqliteReviewRepository::create(CreateReview input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = now_text();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Review, SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertReview));
    insert.bind_text(1, id)
        .bind_text(2, input.product_id.to_string())
        .bind_text(3, input.customer_id.to_string())
        .bind_int(4, input.rating)
        .bind_optional_text(5, input.title)
        .bind_optional_text(6, input.body)
        .bind_text(7, review_status_text(ReviewStatus::Pending))
        .bind_int(8, input.verified_purchase ? 1 : 0)
        .bind_text(9, now)
        .bind_text(10, now);
    KR_TRY(insert.execute());
    return read_review_by_id(c, id);
  });
}

Result<std::optional<Review>, CommerceError> SqliteReviewRepository::get(const Uuid& id) const {
  return query_optional_row<Review>(pool_, kSelectReview, {id.to_string()}, map_review_row);
}

Result<Review, CommerceError> SqliteReviewRepository::update(const Uuid& id,
                                                             UpdateReview changes) const {
  const std::string id_text = id.to_string();
  storage::StatementBuilder q("UPDATE reviews SET updated_at = ?");
  q.bind(now_text());
  if (changes.rating) q.set("rating", std::int64_t{*changes.rating});
  if (changes.title) q.set("title", optional_text_param(*changes.title));
  if (changes.body) q.set("body", optional_text_param(*changes.body));
  if (changes.status) q.set("status", std::string(review_status_text(*changes.status)));
  q.append(" WHERE id = ?");
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Review, SqliteAccessError> {
    KR_ASSIGN(Statement update, c.prepare_cached(q.sql()));
    bind_params(update, q.params());
    KR_TRY(update.execute());
    return read_review_by_id(c, id_text);
  });
}

Result<std::vector<Review>, CommerceError> SqliteReviewRepository::list(ReviewFilter filter) const {
  // The table holds ratings of 1 to 5 only (its CHECK): a higher minimum
  // matches nothing, and is answered without reading the table.
  if (filter.min_rating && *filter.min_rating > kHighestRating) return std::vector<Review>{};
  // A minimum of the lowest rating or below matches every review the table
  // can hold: it is no filter, and the page is the one without it. Kept as
  // a range it would have the planner choose, by the page's size, between
  // the rating index (sorting the range) and the time index, and reviews of
  // one instant would come in one order for small pages and in another for
  // large ones, so that pages of two sizes repeated some and missed others.
  if (filter.min_rating && *filter.min_rating <= kLowestRating) filter.min_rating.reset();
  // The filters before the rating and the one after it, in their fixed order.
  storage::StatementBuilder before_rating;
  if (filter.product_id) before_rating.equal("product_id", filter.product_id->to_string());
  if (filter.customer_id) before_rating.equal("customer_id", filter.customer_id->to_string());
  if (filter.status) before_rating.equal("status", std::string(review_status_text(*filter.status)));
  storage::StatementBuilder after_rating;
  if (filter.verified_purchase) after_rating.equal("verified_purchase", flag_param(*filter.verified_purchase));
  storage::StatementBuilder q;
  // A minimum above the lowest rating, alone or beside the status or the
  // flag, is read as one walk per rating it keeps, each from the index of
  // the rating and the time, merged by the time: an index leading with the
  // rating cannot give a range of ratings newest first, so a single walk of
  // the range would read and sort every row of it, and a walk of the time
  // would read every review of a lower rating. The merge stops at the page,
  // reading at most one row past it from each rating. A product's or a
  // customer's reviews are few: they are walked and the rating tested.
  const bool per_rating = filter.min_rating && *filter.min_rating > kLowestRating && !filter.product_id &&
                          !filter.customer_id;
  if (per_rating) {
    for (std::int64_t rating = *filter.min_rating; rating <= kHighestRating; ++rating) {
      if (rating != *filter.min_rating) q.append(" UNION ALL ");
      q.append("SELECT * FROM reviews WHERE 1=1").append(before_rating).equal("rating", rating).append(after_rating);
    }
  } else {
    q.append("SELECT * FROM reviews WHERE 1=1").append(before_rating);
    if (filter.min_rating) q.at_least("rating", std::int64_t{*filter.min_rating});
    q.append(after_rating);
  }
  // A customer writes a few reviews, a product gets more; a rating (each
  // half of the merge reads one), a status and the flag are shared by the
  // whole table.
  constexpr std::string_view kReviewWalks[] = {"customer_id", "product_id", "rating", "status", "verified_purchase"};
  q.walk_rarest(kReviewWalks);
  q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
  return query_rows<Review>(pool_, q.sql(), q.params(), map_review_row);
}

Status<CommerceError> SqliteReviewRepository::delete_review(const Uuid& id) const {
  return execute_autocommit(pool_, kDeleteReview, {id.to_string()});
}

Result<ReviewSummary, CommerceError> SqliteReviewRepository::get_summary(
    const Uuid& product_id) const {
  auto read = [](const Statement& row) -> Result<SummaryRow, SqliteAccessError> {
    SummaryRow r;
    KR_ASSIGN(std::int64_t kind, row.get_i64(0));
    if (kind == 0) {
      r.totals = true;
      KR_ASSIGN(r.total, row.get_i64(1));
      KR_ASSIGN(r.average, row.get_f64(2));
      return r;
    }
    auto rating = storage::lenient_i32_at(row, 1);
    auto count = storage::lenient_i32_at(row, 2);
    if (rating && count) r.bucket.emplace(*rating, *count);
    return r;
  };
  KR_ASSIGN(std::vector<SummaryRow> rows,
            query_rows<SummaryRow>(pool_, kSummary, {product_id.to_string()}, read));
  ReviewSummary s;
  s.product_id = product_id;
  for (const SummaryRow& r : rows) {
    if (r.totals) {
      s.total_reviews = static_cast<std::uint64_t>(r.total < 0 ? 0 : r.total);
      s.average_rating = r.average;
    } else if (r.bucket) {
      const std::int64_t index =
          std::clamp<std::int64_t>(static_cast<std::int64_t>(r.bucket->first) - 1, 0,
                                   static_cast<std::int64_t>(kReviewRatingBuckets) - 1);
      s.rating_distribution[static_cast<std::size_t>(index)] =
          static_cast<std::uint32_t>(r.bucket->second < 0 ? 0 : r.bucket->second);
    }
  }
  return s;
}

Status<CommerceError> SqliteReviewRepository::mark_helpful(const Uuid& id) const {
  return execute_autocommit(pool_, kMarkHelpful, {now_text(), id.to_string()});
}

Status<CommerceError> SqliteReviewRepository::mark_reported(const Uuid& id) const {
  return execute_autocommit(pool_, kMarkReported, {now_text(), id.to_string()});
}

}  // namespace kestrune::customers
