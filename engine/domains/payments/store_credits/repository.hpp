// StoreCreditRepository: storage of store credits and their ledgers, with
// its SQLite implementation. Every balance change and its ledger row are
// written in one write unit, after the checks that run inside it.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/payments/store_credits/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::payments {

class StoreCreditRepository {
 public:
  virtual ~StoreCreditRepository() = default;

  // An active credit with its issue row; the amount must be above zero.
  virtual Result<StoreCredit, CommerceError> issue(CreateStoreCredit input) const = 0;
  virtual Result<std::optional<StoreCredit>, CommerceError> get(const Uuid& id) const = 0;
  // Newest first; no page unless limit or offset is given.
  virtual Result<std::vector<StoreCredit>, CommerceError> list(StoreCreditFilter filter) const = 0;
  // A signed change of an active or depleted credit that keeps the balance
  // at zero or above; returns the credit.
  virtual Result<StoreCredit, CommerceError> adjust(const Uuid& id, AdjustStoreCredit input) const = 0;
  // Spends from an active, unexpired credit; returns the ledger row.
  virtual Result<StoreCreditTransaction, CommerceError> apply(
      const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const = 0;
  // Newest first; empty for an unknown credit.
  virtual Result<std::vector<StoreCreditTransaction>, CommerceError> get_transactions(
      const Uuid& store_credit_id) const = 0;
};

class SqliteStoreCreditRepository final : public StoreCreditRepository {
 public:
  explicit SqliteStoreCreditRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<StoreCredit, CommerceError> issue(CreateStoreCredit input) const override;
  Result<std::optional<StoreCredit>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<StoreCredit>, CommerceError> list(StoreCreditFilter filter) const override;
  Result<StoreCredit, CommerceError> adjust(const Uuid& id, AdjustStoreCredit input) const override;
  Result<StoreCreditTransaction, CommerceError> apply(
      const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const override;
  Result<std::vector<StoreCreditTransaction>, CommerceError> get_transactions(
      const Uuid& store_credit_id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::payments
