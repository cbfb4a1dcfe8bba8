// Customer status texts and the pre-check of a new customer.
#include "engine/domains/customers/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/validators.hpp"

namespace kestrune::customers {

namespace {

// One table serves both directions, so the text written for a status is also the text accepted
// when reading it. The texts are matched to CustomerStatus by position, so their order must follow
// the enum.
constexpr std::array<std::string_view, 4> kStatusTexts = {"active", "inactive", "suspended",
                                                         "deleted"};
// Read whole with ASCII case folded.
constexpr EnumTable<CustomerStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view customer_status_text(CustomerStatus status) { return kStatusTable.text(status); }

std::optional<CustomerStatus> parse_customer_status(std::string_view text) { return kStatusTable.find(text); }

Status<CommerceError> CreateCustomer::validate() const {
  FieldIssues issues;
  if (is_blank(email)) issues.emplace_back("email", "cannot be empty");
  // An empty e-mail may record two issues, but only the first is returned, so the order of these
  // checks decides the message.
  if (!validate_email(email).ok()) issues.emplace_back("email", "must be a valid email address");
  if (is_blank(first_name)) issues.emplace_back("first_name", "cannot be empty");
  if (is_blank(last_name)) issues.emplace_back("last_name", "cannot be empty");
  // An absent phone passes; one that is present but blank does not.
  if (phone && is_blank(*phone)) issues.emplace_back("phone", "cannot be empty if provided");
  return first_invalid_input_error(std::move(issues));
}

}  // namespace kestrune::customers
