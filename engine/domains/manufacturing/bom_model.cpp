#include "engine/domains/manufacturing/bom_model.hpp"

#include <array>

#include "engine/domains/manufacturing/production_batch_model.hpp"

namespace kestrune::manufacturing {

namespace {

constexpr std::array<std::string_view, kBomStatusCount> kBomStatusTexts = {"draft", "active", "obsolete"};
constexpr std::array<std::string_view, kProductionBatchStatusCount> kBatchStatusTexts = {
    "planned", "in_progress", "completed", "cancelled"};

bool equals_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

template <typename E, std::size_t N>
Result<E, std::string> parse_word(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::size_t i = 0; i < N; ++i)
    if (equals_ascii_case(text, words[i])) return static_cast<E>(i);
  return Err(std::string("Matching variant not found"));
}

}  // namespace

std::string_view bom_status_text(BomStatus status) { return kBomStatusTexts[static_cast<std::size_t>(status)]; }

Result<BomStatus, std::string> parse_bom_status(std::string_view text) {
  return parse_word<BomStatus>(text, kBomStatusTexts);
}

std::string_view production_batch_status_text(ProductionBatchStatus status) {
  return kBatchStatusTexts[static_cast<std::size_t>(status)];
}

Result<ProductionBatchStatus, std::string> parse_production_batch_status(std::string_view text) {
  return parse_word<ProductionBatchStatus>(text, kBatchStatusTexts);
}

std::string generate_bom_number() {
  return "BOM-" + Instant::now().format("%Y%m%d%H%M%S%3f") + "-" + Uuid::new_v4().to_string().substr(0, 8);
}

}  // namespace kestrune::manufacturing
