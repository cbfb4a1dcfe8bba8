// PromotionRepository: storage of promotions, their conditions and coupon
// codes, their evaluation against a subtotal and coupon codes, and the
// recording of granted uses; with its SQLite implementation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/pricing/promotion_evaluation.hpp"
#include "engine/domains/pricing/promotion_model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::pricing {

class PromotionRepository {
 public:
  virtual ~PromotionRepository() = default;

  // One write unit: the promotion (status draft, usage 0, a generated code
  // when none is given) and its conditions; read back with its conditions.
  virtual Result<Promotion, CommerceError> create(CreatePromotion input) const = 0;
  virtual Result<std::optional<Promotion>, CommerceError> get(const Uuid& id) const = 0;
  // Exact, case-sensitive match of the internal code.
  virtual Result<std::optional<Promotion>, CommerceError> get_by_code(std::string_view code) const = 0;
  // Priority ascending, then newest first; 500 rows by default, at most 1000.
  virtual Result<std::vector<Promotion>, CommerceError> list(PromotionFilter filter) const = 0;
  // The given fields and updated_at; NotFound for an unknown id.
  virtual Result<Promotion, CommerceError> update(const Uuid& id, UpdatePromotion changes) const = 0;
  // Succeeds for unknown ids; conditions, coupons and usage go with it.
  virtual Status<CommerceError> delete_promotion(const Uuid& id) const = 0;
  virtual Result<Promotion, CommerceError> activate(const Uuid& id) const = 0;
  virtual Result<Promotion, CommerceError> deactivate(const Uuid& id) const = 0;

  // The code is stored upper-cased (full Unicode mapping), status active.
  virtual Result<Coupon, CommerceError> create_coupon(CreateCoupon input) const = 0;
  virtual Result<std::optional<Coupon>, CommerceError> get_coupon(const Uuid& id) const = 0;
  virtual Result<std::optional<Coupon>, CommerceError> get_coupon_by_code(std::string_view code) const = 0;
  // Newest first; 500 rows by default, at most 1000.
  virtual Result<std::vector<Coupon>, CommerceError> list_coupons(CouponFilter filter) const = 0;

  // Reads only; see promotion_evaluation.hpp.
  virtual Result<PromotionApplicationResult, CommerceError> apply(ApplyPromotionsRequest request) const = 0;
  // One write unit: limits checked, counters raised, one usage row added.
  virtual Result<PromotionUsage, CommerceError> record_usage(RecordUsage usage) const = 0;
};

class SqlitePromotionRepository final : public PromotionRepository {
 public:
  explicit SqlitePromotionRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Promotion, CommerceError> create(CreatePromotion input) const override;
  Result<std::optional<Promotion>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<Promotion>, CommerceError> get_by_code(std::string_view code) const override;
  Result<std::vector<Promotion>, CommerceError> list(PromotionFilter filter) const override;
  Result<Promotion, CommerceError> update(const Uuid& id, UpdatePromotion changes) const override;
  Status<CommerceError> delete_promotion(const Uuid& id) const override;
  Result<Promotion, CommerceError> activate(const Uuid& id) const override;
  Result<Promotion, CommerceError> deactivate(const Uuid& id) const override;
  Result<Coupon, CommerceError> create_coupon(CreateCoupon input) const override;
  Result<std::optional<Coupon>, CommerceError> get_coupon(const Uuid& id) const override;
  Result<std::optional<Coupon>, CommerceError> get_coupon_by_code(std::string_view code) const override;
  Result<std::vector<Coupon>, CommerceError> list_coupons(CouponFilter filter) const override;
  Result<PromotionApplicationResult, CommerceError> apply(ApplyPromotionsRequest request) const override;
  Result<PromotionUsage, CommerceError> record_usage(RecordUsage usage) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::pricing
