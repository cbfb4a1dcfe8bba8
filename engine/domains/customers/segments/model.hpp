// Customer segments: named groups of customers with a type label and a list
// of rules kept as data (no rule is ever evaluated; members change only
// through the membership operations). Also the JSON text the rules are
// stored as and its reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::customers {

enum class SegmentType : std::uint8_t { Static, Dynamic };
enum class SegmentOperator : std::uint8_t {
  Eq, Neq, Gt, Gte, Lt, Lte, Contains, In, Between, StartsWith, EndsWith
};
inline constexpr std::size_t kSegmentOperatorCount = 11;

// "static", "dynamic".
std::string_view segment_type_text(SegmentType type);
// The whole text, ASCII case-insensitive; no trimming, no aliases.
std::optional<SegmentType> parse_segment_type(std::string_view text);

// "eq", "neq", "gt", "gte", "lt", "lte", "contains", "in", "between",
// "starts_with", "ends_with".
std::string_view segment_operator_text(SegmentOperator op);
// A caller's text: ASCII case-insensitive over the whole text.
std::optional<SegmentOperator> parse_segment_operator(std::string_view text);

inline constexpr std::string_view kSegmentTypeTypePath =
    "kestrune_core::models::segment::SegmentType";

struct SegmentRule {
  std::string field;
  SegmentOperator op = SegmentOperator::Eq;
  std::string value;
  bool operator==(const SegmentRule&) const = default;
};

struct Segment {
  Uuid id;
  std::string name;
  std::optional<std::string> description;
  SegmentType segment_type = SegmentType::Static;
  std::vector<SegmentRule> rules;
  std::uint64_t member_count = 0;
  Instant created_at;
  Instant updated_at;
  bool operator==(const Segment&) const = default;
};

struct CreateSegment {
  std::string name;
  std::optional<std::string> description;
  SegmentType segment_type = SegmentType::Static;
  std::vector<SegmentRule> rules;
};

struct UpdateSegment {
  std::optional<std::string> name;
  // Absent: unchanged; holding none: the column is cleared.
  std::optional<std::optional<std::string>> description;
  std::optional<std::vector<SegmentRule>> rules;  // replaces the whole list
};

struct SegmentFilter {
  std::optional<SegmentType> segment_type;
  std::optional<std::string> name;  // substring, LIKE wildcards active
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct SegmentMembership {
  Uuid segment_id;
  Uuid customer_id;
  Instant joined_at;
  bool operator==(const SegmentMembership&) const = default;
};

// Compact array of {"field","operator","value"} objects in that key order.
std::string serialize_segment_rules_json(const std::vector<SegmentRule>& rules);
// Reads the stored form: an array whose elements are objects with the three
// keys (any order, others skipped) or three-element arrays; the operator is
// one of the lower-case forms, as a string or a one-key object with null.
// The error is the JSON reader's message.
Result<std::vector<SegmentRule>, std::string> read_segment_rules_json(std::string_view text);

}  // namespace kestrune::customers
