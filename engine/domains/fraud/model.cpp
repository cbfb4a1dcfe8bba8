/*
 * Turns fraud signal kinds and decisions into their stored texts and back, derives an order's risk
 * score and decision from its signals, and writes and reads the signals as a JSON array. Each enum
 * has one text table that serves both directions, so what the writer emits the readers accept.
 * Reading is strict: every element goes through read_signal, and the first fault ends the whole
 * read with a reason as text. The functions keep no state between calls.
 */
#include "engine/domains/fraud/model.hpp"

#include <cmath>
#include <string>

#include "engine/core/enum_table.hpp"
#include "engine/core/enum_texts.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::fraud {

namespace {

// Texts stand in the order of the FraudSignalType enumerators, since the table is indexed by the
// enum value. A new kind needs its text at the same position and a higher kFraudSignalTypeCount.
constexpr std::string_view kSignalTypes[kFraudSignalTypeCount] = {
    "velocity_spike",     "address_mismatch", "high_value_first_order", "geo_ip_anomaly",  "bin_country_mismatch",
    "device_fingerprint", "proxy_vpn",        "disposable_email",       "payment_retries", "unusual_time",
};
constexpr std::string_view kDecisions[] = {"accept", "review", "reject"};
// The readers fold ASCII case; the exact reader (for JSON) does not.
constexpr EnumTable<FraudSignalType> kSignalTypeTable{{.texts = kSignalTypes, .fold = TextFold::AsciiCase}};
constexpr EnumTable<FraudSignalType> kSignalTypeExactTable{{.texts = kSignalTypes}};
constexpr EnumTable<FraudDecision> kDecisionTable{{.texts = kDecisions, .fold = TextFold::AsciiCase}};

// The position of a key here is its index in the found array of read_signal, so reordering the
// keys means changing the numbered accesses there.
constexpr std::string_view kSignalKeys[] = {"order_id", "signal_type", "score", "details", "detected_at"};

std::string expected_types() {
  std::string out;
  for (std::size_t i = 0; i < kFraudSignalTypeCount; ++i) {
    if (i > 0) out += ", ";
    out += "`";
    out += kSignalTypes[i];
    out += "`";
  }
  return out;
}

// Works in two passes: the first notes where each known key's value is, the second checks and
// converts the values in a fixed order. The error reported therefore does not depend on the key
// order, except for duplicates.
Result<FraudSignal, std::string> read_signal(const json::Value& v) {
  if (!v.is_object()) return Err(std::string("invalid type: expected struct FraudSignal"));
  const json::Value* found[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (const json::Member& m : v.as_object()) {
    for (std::size_t k = 0; k < 5; ++k) {
      if (m.key != kSignalKeys[k]) continue;
      if (found[k] != nullptr) return Err("duplicate field `" + std::string(kSignalKeys[k]) + "`");
      found[k] = &m.value;
    }
  }
  // This tests presence only. A key holding null gets past it and is refused by the type check of
  // its field.
  for (std::size_t k = 0; k < 5; ++k) {
    if (found[k] == nullptr) return Err("missing field `" + std::string(kSignalKeys[k]) + "`");
  }
  FraudSignal s;
  if (!found[0]->is_string()) return Err(std::string("invalid type: expected a UUID string for `order_id`"));
  auto order = Uuid::parse(found[0]->as_string());
  if (!order.ok()) return Err("invalid order_id: " + order.error());
  s.order_id = order.value();
  if (!found[1]->is_string()) return Err(std::string("invalid type: expected a string for `signal_type`"));
  auto type = parse_fraud_signal_type_exact(found[1]->as_string());
  if (!type) return Err("unknown variant `" + found[1]->as_string() + "`, expected one of " + expected_types());
  s.signal_type = *type;
  // A null score fails here, and null is what write_signals_json writes for a score that is not
  // finite.
  if (!found[2]->is_number()) return Err(std::string("invalid type: expected f64 for `score`"));
  s.score = found[2]->to_f64();
  if (!found[3]->is_string()) return Err(std::string("invalid type: expected a string for `details`"));
  s.details = found[3]->as_string();
  if (!found[4]->is_string()) return Err(std::string("invalid type: expected a string for `detected_at`"));
  auto at = Instant::parse_rfc3339(found[4]->as_string());
  if (!at.ok()) return Err("invalid detected_at: " + at.error());
  s.detected_at = at.value();
  return s;
}

}  // namespace

std::string_view fraud_signal_type_text(FraudSignalType type) { return kSignalTypeTable.text(type); }
std::string_view fraud_decision_text(FraudDecision decision) { return kDecisionTable.text(decision); }

std::optional<FraudSignalType> parse_fraud_signal_type(std::string_view text) { return kSignalTypeTable.find(text); }

std::optional<FraudSignalType> parse_fraud_signal_type_exact(std::string_view text) {
  return kSignalTypeExactTable.find(text);
}

std::optional<FraudDecision> parse_fraud_decision(std::string_view text) { return kDecisionTable.find(text); }

// fmax returns the other operand when one is NaN, which is how NaN scores drop out. Scores of 0.3,
// NaN and 0.85 give 0.85, and an empty list gives the starting 0.0.
double risk_score_of(const std::vector<FraudSignalInput>& signals) {
  double risk = 0.0;
  for (const FraudSignalInput& s : signals) risk = std::fmax(risk, s.score);
  return risk;
}

// A score of 0.79 is accepted and 0.8 goes to review. Reject is never computed.
FraudDecision decision_for(double risk_score) {
  return risk_score >= 0.8 ? FraudDecision::Review : FraudDecision::Accept;
}

std::string write_signals_json(const std::vector<FraudSignal>& signals) {
  std::string out = "[";
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const FraudSignal& s = signals[i];
    if (i > 0) out += ",";
    out += "{\"order_id\":\"";
    out += s.order_id.to_string();
    out += "\",\"signal_type\":\"";
    out += fraud_signal_type_text(s.signal_type);
    out += "\",\"score\":";
    // JSON has no form for NaN or infinity, so null keeps the text well formed.
    if (std::isfinite(s.score)) {
      json::append_f64(out, s.score);
    } else {
      out += "null";
    }
    out += ",\"details\":";
    // Only the details are free text and need escaping; the signal type texts are plain lower-case
    // words with underscores.
    json::write_json_string(out, s.details);
    out += ",\"detected_at\":\"";
    out += s.detected_at.to_rfc3339_z();
    out += "\"}";
  }
  out += "]";
  return out;
}

Result<std::vector<FraudSignal>, std::string> read_signals_json(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed.ok()) return Err(parsed.error().message());
  const json::Value& root = parsed.value();
  if (!root.is_array()) return Err(std::string("invalid type: expected a sequence"));
  std::vector<FraudSignal> out;
  out.reserve(root.as_array().size());
  for (const json::Value& v : root.as_array()) {
    // One bad element fails the whole list, so a caller never gets a partial set of signals. An
    // empty array is valid and gives an empty list.
    KR_ASSIGN(FraudSignal s, read_signal(v));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace kestrune::fraud
