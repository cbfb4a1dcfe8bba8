// The Python-facing texts and numbers of engine values that record builders
// share: identifiers, decimals and dates as their texts, instants in RFC
// 3339, and exact decimals shown as floats; an absent value stays absent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::py {

inline std::optional<std::string> optional_text(const std::optional<Uuid>& id) {
  if (!id) return std::nullopt;
  return id->to_string();
}

inline std::optional<std::string> optional_text(const std::optional<Instant>& at) {
  if (!at) return std::nullopt;
  return at->to_rfc3339();
}

inline std::optional<std::string> optional_text(const std::optional<Decimal>& value) {
  if (!value) return std::nullopt;
  return value->to_string();
}

inline std::optional<std::string> optional_text(const std::optional<Date>& date) {
  if (!date) return std::nullopt;
  return date->to_string();
}

inline std::optional<double> optional_f64(const std::optional<Decimal>& value) {
  if (!value) return std::nullopt;
  return value->to_f64();
}

}  // namespace kestrune::py
