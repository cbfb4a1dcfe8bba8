// RevenueRecognitionRepository: revenue contracts with their performance
// obligations, their schedules and recognition, with its SQLite
// implementation. Every writer is one write unit (busy retry included).
// None of these operations publishes an event: callers publish after the
// commit.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/revenue/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::revenue {

// The source document type of the ledger entries recognition books.
inline constexpr std::string_view kRevenueRecognitionSourceType = "revenue_recognition";

class RevenueRecognitionRepository {
 public:
  virtual ~RevenueRecognitionRepository() = default;

  // A new draft contract with its obligations (recognized_amount 0, one
  // created_at shared by all), read back in the same unit. InvalidInput
  // from validate_new_revenue_contract before anything is written.
  virtual Result<RevenueContract, CommerceError> create_contract(CreateRevenueContract input) const = 0;
  // With its obligations; none for an unknown id.
  virtual Result<std::optional<RevenueContract>, CommerceError> get_contract(const Uuid& id) const = 0;
  // Newest created_at first (then descending id), each with its
  // obligations; 500 rows by default, at most 1000; the offset is ignored
  // with a cursor.
  virtual Result<std::vector<RevenueContract>, CommerceError> list_contracts(RevenueContractFilter filter) const = 0;
  // The obligation alone; none for an unknown id. (Not one of the contract
  // operations the Python class exposes: the event step below uses it to
  // find an obligation's contract by id.)
  virtual Result<std::optional<PerformanceObligation>, CommerceError> get_obligation(const Uuid& id) const = 0;
  // In one write unit: NotFound; Conflict "revenue contract cannot transition
  // from <current> to <requested>"; the row rewritten (updated_at moves even
  // when nothing is given) and read back.
  virtual Result<RevenueContract, CommerceError> update_contract(const Uuid& id,
                                                                 UpdateRevenueContract input) const = 0;
  // By created_at then id; empty for an unknown contract.
  virtual Result<std::vector<PerformanceObligation>, CommerceError> list_obligations(
      const Uuid& contract_id) const = 0;
  // Replaces the obligation's schedule with build_revenue_schedule's entries
  // in one write unit. NotFound; Conflict "cannot regenerate a schedule with
  // recognized revenue entries"; ValidationError "cannot generate a
  // time-based revenue schedule for this obligation" when it builds none.
  virtual Result<RevenueSchedule, CommerceError> generate_schedule(const Uuid& obligation_id) const = 0;
  // The stored schedule in period order with the obligation's method and the
  // sum of all entries; none for an unknown obligation or one without
  // entries.
  virtual Result<std::optional<RevenueSchedule>, CommerceError> get_schedule(const Uuid& obligation_id) const = 0;
  // Marks the deferred entries starting on or before `through` recognized,
  // raises the obligation's recognized_amount by their sum, completes an
  // active contract once every obligation is fully recognised, and, when the
  // active auto-posting configuration asks for it and the sum is positive,
  // books and posts (as "system") the entry that debits deferred revenue and
  // credits sales revenue, dated `through`; all in one write unit, so a
  // refusal of the ledger undoes the recognition. Returns the schedule as it
  // then stands. NotFound; Conflict "cannot recognize revenue for a cancelled
  // contract" (nothing written); Conflict "no revenue schedule has been
  // generated for this obligation".
  virtual Result<RevenueSchedule, CommerceError> recognize(const Uuid& obligation_id, const Date& through) const = 0;
};

class SqliteRevenueRecognitionRepository final : public RevenueRecognitionRepository {
 public:
  explicit SqliteRevenueRecognitionRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<RevenueContract, CommerceError> create_contract(CreateRevenueContract input) const override;
  Result<std::optional<RevenueContract>, CommerceError> get_contract(const Uuid& id) const override;
  Result<std::vector<RevenueContract>, CommerceError> list_contracts(RevenueContractFilter filter) const override;
  Result<std::optional<PerformanceObligation>, CommerceError> get_obligation(const Uuid& id) const override;
  Result<RevenueContract, CommerceError> update_contract(const Uuid& id, UpdateRevenueContract input) const override;
  Result<std::vector<PerformanceObligation>, CommerceError> list_obligations(const Uuid& contract_id) const override;
  Result<RevenueSchedule, CommerceError> generate_schedule(const Uuid& obligation_id) const override;
  Result<std::optional<RevenueSchedule>, CommerceError> get_schedule(const Uuid& obligation_id) const override;
  Result<RevenueSchedule, CommerceError> recognize(const Uuid& obligation_id, const Date& through) const override;

  const storage::DbPool& pool() const { return pool_; }

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::revenue
