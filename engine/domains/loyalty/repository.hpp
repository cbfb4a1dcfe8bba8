// LoyaltyRepository (programs, member accounts, point transactions) and
// RewardRepository (the reward catalogue), with their SQLite
// implementations, which hold nothing but the pool handle. Every operation
// returns its value or a CommerceError; none publishes an event or writes an
// outbox row.
//
// Every write of more than one statement is one write unit with its
// read-back ("PRAGMA defer_foreign_keys = ON", "BEGIN IMMEDIATE", ...,
// "COMMIT", retried from the start while the database is busy, with the ids
// and instants drawn before the unit). Reads run outside any transaction.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/loyalty/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::loyalty {

class LoyaltyRepository {
 public:
  virtual ~LoyaltyRepository() = default;

  // ---- Programs ----
  // An active program with its tiers, read back. Name, rate and tier order
  // are not validated; a tier with a non-finite multiplier is refused
  // (ValidationError "Invalid multiplier: expected a finite number").
  virtual Result<LoyaltyProgram, CommerceError> create_program(CreateLoyaltyProgram input) const = 0;
  virtual Result<std::optional<LoyaltyProgram>, CommerceError> get_program(const Uuid& id) const = 0;
  // Every program, newest created_at first.
  virtual Result<std::vector<LoyaltyProgram>, CommerceError> list_programs() const = 0;

  // ---- Accounts and points ----
  // A new account (balance 0, tier "bronze"), read back. Nothing is checked:
  // the program need not exist, and enrolling again makes another account.
  virtual Result<LoyaltyAccount, CommerceError> enroll(const Uuid& customer_id, const Uuid& program_id) const = 0;
  virtual Result<std::optional<LoyaltyAccount>, CommerceError> get_account(const Uuid& id) const = 0;
  // One of the customer's accounts in the program (the first SQLite yields).
  virtual Result<std::optional<LoyaltyAccount>, CommerceError> get_account_by_customer(
      const Uuid& customer_id, const Uuid& program_id) const = 0;
  // Newest created_at first; 500 rows without a limit, at most 1000.
  virtual Result<std::vector<LoyaltyAccount>, CommerceError> list_accounts(LoyaltyAccountFilter filter) const = 0;
  // NotFound for an unknown account; "Points adjustment overflows" when the
  // balance or the lifetime total would leave the signed 64-bit range;
  // "Insufficient points balance" below zero. Changes the balance, adds a
  // positive change to the lifetime points and writes one transaction, read
  // back.
  virtual Result<LoyaltyTransaction, CommerceError> adjust_points(AdjustLoyaltyPoints input) const = 0;
  // Newest first; every row without a limit.
  virtual Result<std::vector<LoyaltyTransaction>, CommerceError> get_transactions(
      const Uuid& account_id, std::optional<std::uint32_t> limit) const = 0;
};

class RewardRepository {
 public:
  virtual ~RewardRepository() = default;

  // An active reward, read back; nothing is validated.
  virtual Result<Reward, CommerceError> create_reward(CreateReward input) const = 0;
  virtual Result<std::optional<Reward>, CommerceError> get_reward(const Uuid& id) const = 0;
  // Newest created_at first; 500 rows without a limit, at most 1000.
  virtual Result<std::vector<Reward>, CommerceError> list_rewards(RewardFilter filter) const = 0;
  // Deleting an unknown id succeeds.
  virtual Status<CommerceError> delete_reward(const Uuid& id) const = 0;
};

class SqliteLoyaltyRepository final : public LoyaltyRepository {
 public:
  explicit SqliteLoyaltyRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<LoyaltyProgram, CommerceError> create_program(CreateLoyaltyProgram input) const override;
  Result<std::optional<LoyaltyProgram>, CommerceError> get_program(const Uuid& id) const override;
  Result<std::vector<LoyaltyProgram>, CommerceError> list_programs() const override;
  Result<LoyaltyAccount, CommerceError> enroll(const Uuid& customer_id, const Uuid& program_id) const override;
  Result<std::optional<LoyaltyAccount>, CommerceError> get_account(const Uuid& id) const override;
  Result<std::optional<LoyaltyAccount>, CommerceError> get_account_by_customer(const Uuid& customer_id,
                                                                               const Uuid& program_id) const override;
  Result<std::vector<LoyaltyAccount>, CommerceError> list_accounts(LoyaltyAccountFilter filter) const override;
  Result<LoyaltyTransaction, CommerceError> adjust_points(AdjustLoyaltyPoints input) const override;
  Result<std::vector<LoyaltyTransaction>, CommerceError> get_transactions(
      const Uuid& account_id, std::optional<std::uint32_t> limit) const override;

 private:
  storage::DbPool pool_;
};

class SqliteRewardRepository final : public RewardRepository {
 public:
  explicit SqliteRewardRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Reward, CommerceError> create_reward(CreateReward input) const override;
  Result<std::optional<Reward>, CommerceError> get_reward(const Uuid& id) const override;
  Result<std::vector<Reward>, CommerceError> list_rewards(RewardFilter filter) const override;
  Status<CommerceError> delete_reward(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::loyalty
