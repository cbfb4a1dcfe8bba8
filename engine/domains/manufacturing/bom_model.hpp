// Bills of materials: the product a BOM builds and the components it takes,
// with their document number, revision and status (draft, active,
// obsolete). No status rule applies: any status may be written over any
// other, and components change in a BOM of any status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::manufacturing {

enum class BomStatus : std::uint8_t { Draft, Active, Obsolete };
inline constexpr std::size_t kBomStatusCount = 3;
// "draft", "active", "obsolete".
std::string_view bom_status_text(BomStatus status);
// The three words in any ASCII letter case, nothing else (no trimming);
// a failure's reason is "Matching variant not found".
Result<BomStatus, std::string> parse_bom_status(std::string_view text);
inline constexpr std::string_view kBomStatusTypePath = "kestrune_core::models::manufacturing::BomStatus";

struct BomComponent {
  Uuid id;
  Uuid bom_id;
  std::optional<Uuid> component_product_id;
  std::optional<std::string> component_sku;
  std::string name;
  Decimal quantity;
  std::string unit_of_measure;
  std::optional<std::string> position;  // ordering key, compared as text
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

struct Bom {
  Uuid id;
  std::string bom_number;
  Uuid product_id;
  std::string name;
  std::optional<std::string> description;
  std::string revision;
  BomStatus status = BomStatus::Draft;
  std::optional<Uuid> created_by;
  std::optional<Uuid> updated_by;
  std::vector<BomComponent> components;  // by position, then creation time
  Instant created_at;
  Instant updated_at;
};

struct CreateBomComponent {
  std::string name;
  Decimal quantity;
  std::optional<Uuid> component_product_id;
  std::optional<std::string> component_sku;
  std::optional<std::string> unit_of_measure;  // absent: "each"
  std::optional<std::string> position;
  std::optional<std::string> notes;
};

// Replaces every field of the component: absent optional fields are
// cleared, an absent unit becomes "each".
using UpdateBomComponent = CreateBomComponent;

struct CreateBom {
  Uuid product_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> revision;  // absent: "A"
  std::optional<Uuid> created_by;
  std::optional<std::vector<CreateBomComponent>> components;
};

// Absent fields keep their stored values, except updated_by, which is
// always written (absent clears it).
struct UpdateBom {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> revision;
  std::optional<BomStatus> status;
  std::optional<Uuid> updated_by;
};

struct BomFilter {
  std::optional<Uuid> product_id;
  std::optional<BomStatus> status;
  std::optional<std::string> search;  // in the name or the number, literally
  std::optional<std::uint32_t> limit;   // absent: 100, no maximum
  std::optional<std::uint32_t> offset;  // absent: 0
};

// "BOM-" + UTC time "%Y%m%d%H%M%S%3f" + "-" + 8 hexadecimal digits of a new
// random UUID: 30 characters.
std::string generate_bom_number();

}  // namespace kestrune::manufacturing
