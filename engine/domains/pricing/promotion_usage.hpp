// Recording a granted use of a promotion (and of the coupon that brought it
// in) on a caller's connection inside its open write transaction: the
// per-customer limits checked, the usage counters raised within their total
// limits, one promotion_usage row added. The Promotions API runs it in a
// write unit of its own; the cart checkout runs it inside the checkout's
// transaction, so that a use is kept exactly when the order is.
//
// Refusals travel boxed in the access-layer failure (map_sqlite_error gives
// them back unchanged), all ValidationErrors:
//   "Per-customer promotion usage limit reached"
//   "Per-customer coupon usage limit reached"
//   "Promotion not found or usage limit reached"
//   "Coupon not found or usage limit reached"
//   "Coupon does not belong to the promotion"
//   "A customer is required: the promotion has a per-customer usage limit"
//   "A customer is required: the coupon has a per-customer usage limit"
// With a customer given, an unknown promotion or coupon is the no-row
// failure (NotFound). Nothing is left written by a refusal once the caller
// rolls back.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/domains/pricing/promotion_evaluation.hpp"
#include "engine/domains/pricing/promotion_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::pricing {

// The customer's recorded uses of a promotion, and of a coupon (ids as
// hyphenated text): the counts every per-customer limit compares with.
Result<std::int64_t, storage::SqliteAccessError> count_promotion_uses(storage::Connection& connection,
                                                                     std::string_view promotion_id,
                                                                     std::string_view customer_id);
Result<std::int64_t, storage::SqliteAccessError> count_coupon_uses(storage::Connection& connection,
                                                                  std::string_view coupon_id,
                                                                  std::string_view customer_id);

// Records one use; gives the stored record (a new id, used_at now, the
// currency shown upper-cased when it is three ASCII letters, else "USD").
Result<PromotionUsage, storage::SqliteAccessError> record_usage_in_tx(storage::Connection& connection,
                                                                     const RecordUsage& usage);

}  // namespace kestrune::pricing
