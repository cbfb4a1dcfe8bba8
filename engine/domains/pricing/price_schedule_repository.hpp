// PriceScheduleRepository: price lists in force during a time window
// (bounds inclusive), ranked by priority (larger wins, then the later
// created), and the resolution of a product's scheduled price at an
// instant. With its SQLite implementation.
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

struct PriceSchedule {
  Uuid id;
  std::string name;
  std::optional<std::string> code;
  CurrencyCode currency;
  std::optional<Instant> starts_at;
  std::optional<Instant> ends_at;
  bool is_active = true;
  std::int32_t priority = 0;
  Instant created_at;
  Instant updated_at;
};

struct CreatePriceSchedule {
  std::string name;
  std::optional<std::string> code;
  std::optional<CurrencyCode> currency;
  std::optional<Instant> starts_at;
  std::optional<Instant> ends_at;
  std::int32_t priority = 0;
};

struct UpdatePriceSchedule {
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<Instant> starts_at;
  std::optional<Instant> ends_at;
  std::optional<bool> is_active;
  std::optional<std::int32_t> priority;
};

struct PriceScheduleFilter {
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

class PriceScheduleRepository {
 public:
  virtual ~PriceScheduleRepository() = default;
  virtual Result<PriceSchedule, CommerceError> create(CreatePriceSchedule input) const = 0;
  virtual Result<std::optional<PriceSchedule>, CommerceError> get(const Uuid& id) const = 0;
  // NotFound for an unknown id; absent fields keep their values.
  virtual Result<PriceSchedule, CommerceError> update(const Uuid& id, UpdatePriceSchedule changes) const = 0;
  // Priority descending, then newest first; 500 by default, at most 1000.
  virtual Result<std::vector<PriceSchedule>, CommerceError> list(PriceScheduleFilter filter) const = 0;
  virtual Status<CommerceError> delete_schedule(const Uuid& id) const = 0;
  virtual Result<PriceScheduleEntry, CommerceError> set_entry(const Uuid& id, const Uuid& product_id,
                                                              const Decimal& price) const = 0;
  virtual Status<CommerceError> delete_entry(const Uuid& id, const Uuid& product_id) const = 0;
  virtual Result<std::vector<PriceScheduleEntry>, CommerceError> list_entries(const Uuid& id) const = 0;
  // The entry price of the best-ranked active schedule in force at `at` that
  // has one for the product; every such schedule is considered, and storage
  // failures are errors.
  virtual Result<std::optional<Decimal>, CommerceError> resolve_price(const Uuid& product_id,
                                                                      const Instant& at) const = 0;
};

class SqlitePriceScheduleRepository final : public PriceScheduleRepository {
 public:
  explicit SqlitePriceScheduleRepository(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<PriceSchedule, CommerceError> create(CreatePriceSchedule input) const override;
  Result<std::optional<PriceSchedule>, CommerceError> get(const Uuid& id) const override;
  Result<PriceSchedule, CommerceError> update(const Uuid& id, UpdatePriceSchedule changes) const override;
  Result<std::vector<PriceSchedule>, CommerceError> list(PriceScheduleFilter filter) const override;
  Status<CommerceError> delete_schedule(const Uuid& id) const override;
  Result<PriceScheduleEntry, CommerceError> set_entry(const Uuid& id, const Uuid& product_id,
                                                      const Decimal& price) const override;
  Status<CommerceError> delete_entry(const Uuid& id, const Uuid& product_id) const override;
  Result<std::vector<PriceScheduleEntry>, CommerceError> list_entries(const Uuid& id) const override;
  Result<std::optional<Decimal>, CommerceError> resolve_price(const Uuid& product_id,
                                                              const Instant& at) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::pricing
