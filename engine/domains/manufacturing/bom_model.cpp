/*
 * Converts BOM and production batch statuses to their stored words and back, and makes the
 * document numbers of new BOMs. Each status has one constant table that serves both directions, so
 * a word written by the text function is read back as the same status by its parse function.
 */
#include "engine/domains/manufacturing/bom_model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/domains/manufacturing/production_batch_model.hpp"

namespace kestrune::manufacturing {

namespace {

// A word's position is the numeric value of its enumerator: Draft is 0 and gives "draft", Obsolete
// is 2 and gives "obsolete". A new status needs its word at the matching position and a higher
// count.
constexpr std::array<std::string_view, kBomStatusCount> kBomStatusTexts = {"draft", "active", "obsolete"};
constexpr std::array<std::string_view, kProductionBatchStatusCount> kBatchStatusTexts = {
    "planned", "in_progress", "completed", "cancelled"};

// Read whole with ASCII case folded; refused with one fixed text.
constexpr EnumTable<BomStatus> kBomStatusTable{{.texts = kBomStatusTexts, .fold = TextFold::AsciiCase,
                                                .refusal = kMatchingVariantNotFound,
                                                .refusal_text = RefusalText::None}};
constexpr EnumTable<ProductionBatchStatus> kBatchStatusTable{{.texts = kBatchStatusTexts,
                                                              .fold = TextFold::AsciiCase,
                                                              .refusal = kMatchingVariantNotFound,
                                                              .refusal_text = RefusalText::None}};

}  // namespace

std::string_view bom_status_text(BomStatus status) { return kBomStatusTable.text(status); }

Result<BomStatus, std::string> parse_bom_status(std::string_view text) { return kBomStatusTable.parse(text); }

std::string_view production_batch_status_text(ProductionBatchStatus status) { return kBatchStatusTable.text(status); }

Result<ProductionBatchStatus, std::string> parse_production_batch_status(std::string_view text) {
  return kBatchStatusTable.parse(text);
}

std::string generate_bom_number() {
  // The first 8 characters of a UUID end just before its first dash. They keep apart numbers made
  // in the same millisecond.
  return "BOM-" + Instant::now().format("%Y%m%d%H%M%S%3f") + "-" + Uuid::new_v4().to_string().substr(0, 8);
}

}  // namespace kestrune::manufacturing
