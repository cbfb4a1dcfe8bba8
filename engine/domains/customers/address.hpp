// Customer postal addresses: the stored record, its type, the input record
// shared by add and update, and the input check both run first. The customer
// row's two default pointers (default_shipping_address_id and
// default_billing_address_id) are kept in step with the addresses' default
// flags by the repository's address operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::customers {

inline constexpr std::size_t kMaxAddressNameLength = 100;
inline constexpr std::size_t kMaxAddressLineLength = 255;
inline constexpr std::size_t kMaxAddressCityLength = 255;
inline constexpr std::size_t kMaxAddressCountryLength = 64;
inline constexpr std::size_t kMaxAddressStateLength = 64;

enum class AddressType : std::uint8_t { Shipping, Billing, Both };

// "shipping", "billing", "both".
std::string_view address_type_text(AddressType type);
// Exact length, ASCII case-insensitive; no trimming, no aliases.
std::optional<AddressType> parse_address_type(std::string_view text);

inline constexpr std::string_view kAddressTypeTypePath =
    "kestrune_core::models::customer::AddressType";

struct CustomerAddress {
  Uuid id;
  Uuid customer_id;
  AddressType address_type = AddressType::Both;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> company;
  std::string line1;
  std::optional<std::string> line2;
  std::string city;
  std::optional<std::string> state;
  std::string postal_code;
  std::string country;
  std::optional<std::string> phone;
  bool is_default = false;
  Instant created_at;
  Instant updated_at;
  bool operator==(const CustomerAddress&) const = default;
};

struct CreateCustomerAddress {
  Uuid customer_id;
  std::optional<AddressType> address_type;  // absent: both
  std::string first_name;
  std::string last_name;
  std::optional<std::string> company;
  std::string line1;
  std::optional<std::string> line2;
  std::string city;
  std::optional<std::string> state;
  std::string postal_code;
  std::string country;
  std::optional<std::string> phone;
  bool is_default = false;
};

// Checks, first failure returned: customer_id not nil ("cannot be nil"), the
// lengths of first_name, last_name (100), line1, city (255), the postal code,
// country (64), then line2 (255) and state (64) when present, then the phone
// when present. Field names are "customer_address.<field>". `company` is not
// checked, nor does the check look at the database.
Status<CommerceError> validate_customer_address(const CreateCustomerAddress& input);

}  // namespace kestrune::customers
