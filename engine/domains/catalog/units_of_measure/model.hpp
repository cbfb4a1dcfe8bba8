// Records of units of measure: unit classes (families of mutually
// convertible units, one of which may be the base unit), units with their
// exact factor relative to the base unit, and explicit conversion rules
// between two units, system-wide or for one product. Factors are recorded,
// never applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::catalog {

struct UnitClass {
  Uuid id;
  std::string name;
  std::optional<std::string> description;
  std::optional<Uuid> base_uom_id;  // the unit last made the base, if any
  Instant created_at;
  Instant updated_at;
};

struct UnitOfMeasure {
  Uuid id;
  Uuid unit_class_id;
  std::string name;
  std::string abbreviation;
  Decimal factor;  // keeps its scale
  bool is_base = false;
  Instant created_at;
  Instant updated_at;
};

struct CreateUnitClass {
  std::string name;
  std::optional<std::string> description;
};

struct CreateUnitOfMeasure {
  Uuid unit_class_id;
  std::string name;
  std::string abbreviation;
  Decimal factor;
};

struct UnitOfMeasureFilter {
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
  std::optional<Uuid> class_id;
};

// SYSTEM rules name no product, SKU rules exactly one.
enum class ConversionRuleType : std::uint8_t { System, Sku };

// "SYSTEM", "SKU".
std::string_view conversion_rule_type_text(ConversionRuleType type);
// The whole text compared ignoring ASCII case, untrimmed.
std::optional<ConversionRuleType> parse_conversion_rule_type(std::string_view text);

inline constexpr std::string_view kConversionRuleTypeTypePath =
    "kestrune_core::models::unit_of_measure::ConversionRuleType";

struct UnitConversionRule {
  Uuid id;
  ConversionRuleType rule_type = ConversionRuleType::System;
  std::optional<Uuid> product_id;
  Uuid from_uom_id;
  Uuid to_uom_id;
  Decimal factor;
  Instant created_at;
  Instant updated_at;
};

struct CreateUnitConversionRule {
  ConversionRuleType rule_type = ConversionRuleType::System;
  Uuid from_uom_id;
  Uuid to_uom_id;
  Decimal factor;
  std::optional<Uuid> product_id;
};

}  // namespace kestrune::catalog
