// Texts of the topology health grade, read whole with ASCII case folded.
#include "engine/domains/inventory/snapshots/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::inventory {

namespace {

constexpr std::array<std::string_view, kHealthGradeCount> kGradeTexts = {"unknown", "healthy",
                                                                          "degraded", "critical"};
constexpr EnumTable<HealthGrade> kGradeTable{{.texts = kGradeTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view health_grade_text(HealthGrade grade) { return kGradeTable.text(grade); }

std::optional<HealthGrade> parse_health_grade(std::string_view text) { return kGradeTable.find(text); }

}  // namespace kestrune::inventory
