// PriceLevelRepository: named B2B pricing tiers (a percentage adjustment and
// fixed per-product prices), kept as reference data; nothing in the engine
// applies them to a sale. With its SQLite implementation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/pricing/price_entries.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::pricing {

enum class PriceAdjustmentType : std::uint8_t { None, PercentageDiscount, PercentageMarkup };
// "none", "percentage_discount", "percentage_markup".
std::string_view price_adjustment_type_text(PriceAdjustmentType type);
// One of the three forms, ASCII case ignored; nothing else.
std::optional<PriceAdjustmentType> parse_price_adjustment_type(std::string_view text);

struct PriceLevel {
  Uuid id;
  std::string name;
  std::string code;
  std::optional<std::string> description;
  PriceAdjustmentType adjustment_type = PriceAdjustmentType::None;
  Decimal adjustment_value;
  CurrencyCode currency;
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

struct CreatePriceLevel {
  std::string name;
  std::string code;
  std::optional<std::string> description;
  PriceAdjustmentType adjustment_type = PriceAdjustmentType::None;
  Decimal adjustment_value;
  std::optional<CurrencyCode> currency;
};

struct UpdatePriceLevel {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<PriceAdjustmentType> adjustment_type;
  std::optional<Decimal> adjustment_value;
  std::optional<bool> is_active;
};

struct PriceLevelFilter {
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

class PriceLevelRepository {
 public:
  virtual ~PriceLevelRepository() = default;
  // One write unit; a duplicate code is a Conflict.
  virtual Result<PriceLevel, CommerceError> create(CreatePriceLevel input) const = 0;
  virtual Result<std::optional<PriceLevel>, CommerceError> get(const Uuid& id) const = 0;
  // One write unit; NotFound for an unknown id.
  virtual Result<PriceLevel, CommerceError> update(const Uuid& id, UpdatePriceLevel changes) const = 0;
  // By name; 500 by default, at most 1000.
  virtual Result<std::vector<PriceLevel>, CommerceError> list(PriceLevelFilter filter) const = 0;
  // The level and its entries in one write unit; unknown ids succeed.
  virtual Status<CommerceError> delete_level(const Uuid& id) const = 0;
  virtual Result<PriceLevelEntry, CommerceError> set_entry(const Uuid& id, const Uuid& product_id,
                                                           const Decimal& price) const = 0;
  virtual Status<CommerceError> delete_entry(const Uuid& id, const Uuid& product_id) const = 0;
  virtual Result<std::vector<PriceLevelEntry>, CommerceError> list_entries(const Uuid& id) const = 0;
};

class SqlitePriceLevelRepository final : public PriceLevelRepository {
 public:
  explicit SqlitePriceLevelRepository(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<PriceLevel, CommerceError> create(CreatePriceLevel input) const override;
  Result<std::optional<PriceLevel>, CommerceError> get(const Uuid& id) const override;
  Result<PriceLevel, CommerceError> update(const Uuid& id, UpdatePriceLevel changes) const override;
  Result<std::vector<PriceLevel>, CommerceError> list(PriceLevelFilter filter) const override;
  Status<CommerceError> delete_level(const Uuid& id) const override;
  Result<PriceLevelEntry, CommerceError> set_entry(const Uuid& id, const Uuid& product_id,
                                                   const Decimal& price) const override;
  Status<CommerceError> delete_entry(const Uuid& id, const Uuid& product_id) const override;
  Result<std::vector<PriceLevelEntry>, CommerceError> list_entries(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::pricing
