// FraudRepository: assessments (one per order) and rules, over SQLite. The
// implementation holds only the pool handle. Creations, reviews and rule
// changes are retrying write units that read their row back before the
// commit, so the record returned is exactly what was stored; rule deletion
// is one autocommit statement.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/fraud/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::fraud {

class FraudRepository {
 public:
  virtual ~FraudRepository() = default;

  // Risk score and decision from the signals; a second assessment of the
  // same order is a Conflict. A non-finite score cannot be stored and fails.
  virtual Result<FraudAssessment, CommerceError> create_assessment(CreateFraudAssessment input) const = 0;
  virtual Result<std::optional<FraudAssessment>, CommerceError> get_assessment(const Uuid& order_id) const = 0;
  // Newest first; 500 rows by default, at most 1000.
  virtual Result<std::vector<FraudAssessment>, CommerceError> list_assessments(
      const FraudAssessmentFilter& filter) const = 0;
  // Replaces decision, reviewer and notes; NotFound without an assessment.
  virtual Result<FraudAssessment, CommerceError> review_assessment(const Uuid& order_id, FraudDecision decision,
                                                                   const std::string& reviewer,
                                                                   const std::optional<std::string>& notes) const = 0;
  // A new rule is enabled.
  virtual Result<FraudRule, CommerceError> create_rule(CreateFraudRule input) const = 0;
  virtual Result<std::optional<FraudRule>, CommerceError> get_rule(const Uuid& id) const = 0;
  // Only the given fields change, updated_at always; NotFound for no rule.
  virtual Result<FraudRule, CommerceError> update_rule(const Uuid& id, const UpdateFraudRule& changes) const = 0;
  virtual Result<std::vector<FraudRule>, CommerceError> list_rules(const FraudRuleFilter& filter) const = 0;
  // An unknown id succeeds.
  virtual Status<CommerceError> delete_rule(const Uuid& id) const = 0;
  // Every enabled rule, newest first, unpaged.
  virtual Result<std::vector<FraudRule>, CommerceError> get_active_rules() const = 0;
};

class SqliteFraudRepository final : public FraudRepository {
 public:
  explicit SqliteFraudRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<FraudAssessment, CommerceError> create_assessment(CreateFraudAssessment input) const override;
  Result<std::optional<FraudAssessment>, CommerceError> get_assessment(const Uuid& order_id) const override;
  Result<std::vector<FraudAssessment>, CommerceError> list_assessments(
      const FraudAssessmentFilter& filter) const override;
  Result<FraudAssessment, CommerceError> review_assessment(const Uuid& order_id, FraudDecision decision,
                                                           const std::string& reviewer,
                                                           const std::optional<std::string>& notes) const override;
  Result<FraudRule, CommerceError> create_rule(CreateFraudRule input) const override;
  Result<std::optional<FraudRule>, CommerceError> get_rule(const Uuid& id) const override;
  Result<FraudRule, CommerceError> update_rule(const Uuid& id, const UpdateFraudRule& changes) const override;
  Result<std::vector<FraudRule>, CommerceError> list_rules(const FraudRuleFilter& filter) const override;
  Status<CommerceError> delete_rule(const Uuid& id) const override;
  Result<std::vector<FraudRule>, CommerceError> get_active_rules() const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::fraud
