// PrepaymentRepository: storage of supplier prepayments and their
// applications, with its SQLite implementation. Apply, reverse and refund
// read and write in one write unit, so two applications can never both pass
// the remaining test against the same old value.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/payments/prepayments/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::payments {

class PrepaymentRepository {
 public:
  virtual ~PrepaymentRepository() = default;

  // An open prepayment; the amount must be above zero.
  virtual Result<Prepayment, CommerceError> create(CreatePrepayment input) const = 0;
  virtual Result<std::optional<Prepayment>, CommerceError> get(const Uuid& id) const = 0;
  // Newest first; 500 rows without a limit, at most 1000.
  virtual Result<std::vector<Prepayment>, CommerceError> list(PrepaymentFilter filter) const = 0;
  // Records an application of an open prepayment within its remaining;
  // returns the prepayment.
  virtual Result<Prepayment, CommerceError> apply(const Uuid& id, ApplyPrepayment input) const = 0;
  // Oldest first, reversed ones included; empty for an unknown prepayment.
  virtual Result<std::vector<PrepaymentApplication>, CommerceError> list_applications(
      const Uuid& prepayment_id) const = 0;
  // Returns an application's amount to the remaining, once.
  virtual Result<Prepayment, CommerceError> reverse_application(const Uuid& prepayment_id,
                                                                const Uuid& application_id) const = 0;
  // Closes the prepayment as refunded with nothing remaining.
  virtual Result<Prepayment, CommerceError> refund(const Uuid& id) const = 0;
};

class SqlitePrepaymentRepository final : public PrepaymentRepository {
 public:
  explicit SqlitePrepaymentRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Prepayment, CommerceError> create(CreatePrepayment input) const override;
  Result<std::optional<Prepayment>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<Prepayment>, CommerceError> list(PrepaymentFilter filter) const override;
  Result<Prepayment, CommerceError> apply(const Uuid& id, ApplyPrepayment input) const override;
  Result<std::vector<PrepaymentApplication>, CommerceError> list_applications(
      const Uuid& prepayment_id) const override;
  Result<Prepayment, CommerceError> reverse_application(const Uuid& prepayment_id,
                                                        const Uuid& application_id) const override;
  Result<Prepayment, CommerceError> refund(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::payments
