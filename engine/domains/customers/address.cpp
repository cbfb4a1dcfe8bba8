// Address type texts and the address input check.
#include "engine/domains/customers/address.hpp"

#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/core/validators.hpp"

namespace kestrune::customers {

namespace {

// Turns address types into their stored texts and back through one shared table, and checks the
// input record for an address. The texts stand in the order of the AddressType enumerators,
// Shipping, Billing, Both, and the two have to change together.
constexpr std::array<std::string_view, 3> kAddressTypeTexts = {"shipping", "billing", "both"};
// Read whole with ASCII case folded.
constexpr EnumTable<AddressType> kAddressTypeTable{{.texts = kAddressTypeTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view address_type_text(AddressType type) { return kAddressTypeTable.text(type); }

std::optional<AddressType> parse_address_type(std::string_view text) { return kAddressTypeTable.find(text); }

Status<CommerceError> validate_customer_address(const CreateCustomerAddress& input) {
  // Each check returns at once on failure, so the order decides which error is reported: with a
  // city that is too long and a bad phone, the caller hears only about the city.
  if (input.customer_id.is_nil())
    return Err(CommerceError::invalid_input("customer_address.customer_id", "cannot be nil"));
  KR_TRY(validate_text_length("customer_address.first_name", input.first_name,
                              kMaxAddressNameLength));
  KR_TRY(validate_text_length("customer_address.last_name", input.last_name,
                              kMaxAddressNameLength));
  KR_TRY(validate_text_length("customer_address.line1", input.line1, kMaxAddressLineLength));
  KR_TRY(validate_text_length("customer_address.city", input.city, kMaxAddressCityLength));
  KR_TRY(validate_postal_code(input.postal_code));
  KR_TRY(validate_text_length("customer_address.country", input.country,
                              kMaxAddressCountryLength));
  // Optional fields are checked only when present. A present but empty string still goes through
  // its check, unlike an absent one.
  if (input.line2)
    KR_TRY(validate_text_length("customer_address.line2", *input.line2, kMaxAddressLineLength));
  if (input.state)
    KR_TRY(validate_text_length("customer_address.state", *input.state, kMaxAddressStateLength));
  if (input.phone) KR_TRY(validate_phone(*input.phone));
  return Unit{};
}

}  // namespace kestrune::customers
