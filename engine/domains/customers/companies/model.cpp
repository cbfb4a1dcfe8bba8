// Company status texts.
#include "engine/domains/customers/companies/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

namespace kestrune::customers {

namespace {
constexpr std::array<std::string_view, 2> kStatusTexts = {"active", "inactive"};
// Read whole with ASCII case folded.
constexpr EnumTable<CompanyStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};
}  // namespace

std::string_view company_status_text(CompanyStatus status) { return kStatusTable.text(status); }

std::optional<CompanyStatus> parse_company_status(std::string_view text) { return kStatusTable.find(text); }

}  // namespace kestrune::customers
