// Fraud screening records: the signal kinds and decisions, the signals an
// assessment is built from, the assessment of an order and the configurable
// rules. An assessment's decision comes from its signals alone (review at a
// highest score of 0.8 or more); rules are kept for callers and never
// evaluated here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::fraud {

enum class FraudSignalType : std::uint8_t {
  VelocitySpike,
  AddressMismatch,
  HighValueFirstOrder,
  GeoIpAnomaly,
  BinCountryMismatch,
  DeviceFingerprint,
  ProxyVpn,
  DisposableEmail,
  PaymentRetries,
  UnusualTime,
};
inline constexpr std::size_t kFraudSignalTypeCount = 10;

enum class FraudDecision : std::uint8_t { Accept, Review, Reject };

// "velocity_spike", ...; "accept", "review", "reject".
std::string_view fraud_signal_type_text(FraudSignalType type);
std::string_view fraud_decision_text(FraudDecision decision);
// The whole text against the forms, ASCII case folded; nothing trimmed.
std::optional<FraudSignalType> parse_fraud_signal_type(std::string_view text);
std::optional<FraudDecision> parse_fraud_decision(std::string_view text);
// The exact form only, letter case included (the signals JSON).
std::optional<FraudSignalType> parse_fraud_signal_type_exact(std::string_view text);

struct FraudSignalInput {
  FraudSignalType signal_type = FraudSignalType::VelocitySpike;
  double score = 0.0;
  std::string details;
};

struct FraudSignal {
  Uuid order_id;
  FraudSignalType signal_type = FraudSignalType::VelocitySpike;
  double score = 0.0;
  std::string details;
  Instant detected_at;
};

struct FraudAssessment {
  Uuid order_id;
  double risk_score = 0.0;
  std::vector<FraudSignal> signals;
  FraudDecision decision = FraudDecision::Accept;
  std::optional<std::string> reviewed_by;
  std::optional<std::string> review_notes;
  Instant created_at;
  Instant updated_at;

  // Computed "review" that no reviewer has acted on yet.
  bool needs_review() const { return decision == FraudDecision::Review && !reviewed_by; }
};

struct FraudRule {
  Uuid id;
  std::string name;
  std::optional<std::string> description;
  FraudSignalType signal_type = FraudSignalType::VelocitySpike;
  double threshold = 0.0;
  FraudDecision action = FraudDecision::Review;
  bool enabled = true;
  Instant created_at;
  Instant updated_at;
};

struct CreateFraudAssessment {
  Uuid order_id;
  std::vector<FraudSignalInput> signals;
};

struct FraudAssessmentFilter {
  std::optional<FraudDecision> decision;
  std::optional<double> min_risk_score;
  bool unreviewed_only = false;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct CreateFraudRule {
  std::string name;
  std::optional<std::string> description;
  FraudSignalType signal_type = FraudSignalType::VelocitySpike;
  double threshold = 0.0;
  FraudDecision action = FraudDecision::Review;
};

struct UpdateFraudRule {
  std::optional<std::string> name;
  // Absent: unchanged; holding none: cleared; holding a text: replaced.
  std::optional<std::optional<std::string>> description;
  std::optional<double> threshold;
  std::optional<FraudDecision> action;
  std::optional<bool> enabled;
};

struct FraudRuleFilter {
  std::optional<FraudSignalType> signal_type;
  std::optional<FraudDecision> action;
  std::optional<bool> enabled;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// The highest score, never below 0.0; NaN scores are passed over.
double risk_score_of(const std::vector<FraudSignalInput>& signals);
// Review from 0.8 up, else accept.
FraudDecision decision_for(double risk_score);

// The signals column: a compact array of objects with the keys order_id,
// signal_type, score (shortest form; null when not finite), details and
// detected_at (RFC 3339 with "Z").
std::string write_signals_json(const std::vector<FraudSignal>& signals);
// The reverse: blanks and key order free, unknown keys skipped, each of the
// five keys exactly once. The error is the reader's reason.
Result<std::vector<FraudSignal>, std::string> read_signals_json(std::string_view text);

}  // namespace kestrune::fraud
