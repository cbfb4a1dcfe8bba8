// Company status texts.
#include "engine/domains/customers/companies/model.hpp"

#include <array>

#include "engine/core/enum_texts.hpp"

namespace kestrune::customers {

namespace {
constexpr std::array<std::string_view, 2> kStatusTexts = {"active", "inactive"};
}  // namespace

std::string_view company_status_text(CompanyStatus status) {
  return kStatusTexts[static_cast<std::size_t>(status)];
}

std::optional<CompanyStatus> parse_company_status(std::string_view text) {
  for (std::size_t i = 0; i < kStatusTexts.size(); ++i)
    if (str_eq_ignore_ascii_case(text, kStatusTexts[i])) return static_cast<CompanyStatus>(i);
  return std::nullopt;
}

}  // namespace kestrune::customers
