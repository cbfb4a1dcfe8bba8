// B2B companies: the company record with its status, the create and update
// requests and the list filter; the shipping addresses and price overrides
// that outside writers keep for a company; and contacts, people linked to one
// or more companies through a JSON list of company ids in the contact row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/money.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::customers {

enum class CompanyStatus : std::uint8_t { Active, Inactive };

// "active", "inactive".
std::string_view company_status_text(CompanyStatus status);
// Exact length, ASCII case-insensitive; no trimming, no aliases.
std::optional<CompanyStatus> parse_company_status(std::string_view text);

inline constexpr std::string_view kCompanyStatusTypePath =
    "kestrune_core::models::company::CompanyStatus";
inline constexpr std::string_view kDefaultCompanyCurrency = "USD";

struct Company {
  Uuid id;
  std::string name;
  std::optional<std::string> reference;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  CurrencyCode currency;
  std::optional<std::int32_t> payment_terms_days;
  CompanyStatus status = CompanyStatus::Active;
  std::vector<std::string> tags;
  json::Value metadata;  // JSON null when none was given
  Instant created_at;
  Instant updated_at;
  bool operator==(const Company&) const = default;
};

struct CreateCompany {
  std::string name;
  std::optional<std::string> reference;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<CurrencyCode> currency;  // absent: USD
  std::optional<std::int32_t> payment_terms_days;
  std::vector<std::string> tags;
  json::Value metadata;
};

// Present fields overwrite their columns; nothing can be cleared to NULL.
struct UpdateCompany {
  std::optional<std::string> name;
  std::optional<std::string> reference;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<CurrencyCode> currency;
  std::optional<std::int32_t> payment_terms_days;
  std::optional<CompanyStatus> status;
  std::optional<std::vector<std::string>> tags;
  std::optional<json::Value> metadata;
};

struct CompanyFilter {
  std::optional<CompanyStatus> status;
  std::optional<std::string> search;  // substring of name, reference or e-mail
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct CompanyShippingAddress {
  Uuid id;
  Uuid company_id;
  std::optional<std::string> label;
  std::optional<std::string> name;
  std::string line1;
  std::optional<std::string> line2;
  std::string city;
  std::optional<std::string> region;
  std::optional<std::string> postal_code;
  std::string country;
  bool is_default = false;
  Instant created_at;
  Instant updated_at;
  bool operator==(const CompanyShippingAddress&) const = default;
};

struct CompanyPriceOverride {
  Uuid company_id;
  Uuid product_id;
  Decimal price;
  CurrencyCode currency;
  Instant created_at;
  Instant updated_at;
};

struct Contact {
  Uuid id;
  std::string first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> title;
  std::vector<Uuid> company_ids;
  bool portal_enabled = false;
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
  bool operator==(const Contact&) const = default;
};

struct CreateContact {
  std::string first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> title;
  std::vector<Uuid> company_ids;  // at least one
};

}  // namespace kestrune::customers
