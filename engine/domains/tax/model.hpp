// Tax records: jurisdictions (places that levy tax), their rates, customer
// exemptions, the store's one row of tax settings, and the request and
// result of a tax calculation. Enumerations are stored in lower-case forms;
// the readers here are the strict ones of stored rows and the lenient ones of
// Python arguments (an unknown text becomes the default variant).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::tax {

enum class JurisdictionLevel : std::uint8_t { Country, State, County, City, District, Special };
enum class TaxType : std::uint8_t { SalesTax, Vat, Gst, Hst, Pst, Qst, ConsumptionTax, Custom };
enum class ProductTaxCategory : std::uint8_t {
  Standard, Reduced, SuperReduced, ZeroRated, Exempt, Digital, Clothing, Food, PreparedFood,
  Medical, Educational, Luxury
};
enum class ExemptionType : std::uint8_t {
  Resale, NonProfit, Government, Educational, Religious, Medical, Manufacturing, Agricultural,
  Export, Diplomatic, Other
};
enum class TaxCalculationMethod : std::uint8_t { Exclusive, Inclusive };
enum class TaxCompoundMethod : std::uint8_t { Combined, Compound, Separate };

inline constexpr std::string_view kJurisdictionLevelTypePath =
    "kestrune_core::models::tax::JurisdictionLevel";
inline constexpr std::string_view kTaxTypeTypePath = "kestrune_core::models::tax::TaxType";
inline constexpr std::string_view kProductTaxCategoryTypePath =
    "kestrune_core::models::tax::ProductTaxCategory";
inline constexpr std::string_view kExemptionTypeTypePath =
    "kestrune_core::models::tax::ExemptionType";
inline constexpr std::string_view kTaxCalculationMethodTypePath =
    "kestrune_core::models::tax::TaxCalculationMethod";
inline constexpr std::string_view kTaxCompoundMethodTypePath =
    "kestrune_core::models::tax::TaxCompoundMethod";

// Stored forms ("country", "sales_tax", "super_reduced", "non_profit", ...).
std::string_view jurisdiction_level_text(JurisdictionLevel level);
std::string_view tax_type_text(TaxType type);
std::string_view product_tax_category_text(ProductTaxCategory category);
std::string_view exemption_type_text(ExemptionType type);
// The lower-cased variant name: as the stored form, but "nonprofit".
std::string_view exemption_type_name(ExemptionType type);
std::string_view calculation_method_text(TaxCalculationMethod method);
std::string_view compound_method_text(TaxCompoundMethod method);

// Readers of stored texts; none when the text names no variant.
// Level and compound method: ASCII lower-casing, then an exact match.
std::optional<JurisdictionLevel> parse_jurisdiction_level(std::string_view text);
std::optional<TaxCompoundMethod> parse_compound_method(std::string_view text);
// Tax type, category and calculation method: a form ignoring ASCII case.
std::optional<TaxType> parse_tax_type(std::string_view text);
std::optional<ProductTaxCategory> parse_product_tax_category(std::string_view text);
std::optional<TaxCalculationMethod> parse_calculation_method(std::string_view text);
// ASCII lower-casing; "non_profit", "nonprofit" and "non-profit" all read
// as NonProfit.
std::optional<ExemptionType> parse_exemption_type(std::string_view text);

// Lenient readers of caller texts: full Unicode lower-casing, then the
// stored forms; anything else is the default (Country, SalesTax, Standard,
// Other). The exemption reader takes "nonprofit" and "non_profit".
JurisdictionLevel parse_jurisdiction_level_lenient(std::string_view text);
TaxType parse_tax_type_lenient(std::string_view text);
ProductTaxCategory parse_product_tax_category_lenient(std::string_view text);
ExemptionType parse_exemption_type_lenient(std::string_view text);

// The address of every tax operation. Only country and state choose rates.
struct TaxAddress {
  std::optional<std::string> line1;
  std::optional<std::string> line2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::string country;
  bool operator==(const TaxAddress&) const = default;

  // Compact JSON with the six keys in field order, absent values as null.
  std::string to_json() const;
};

struct TaxJurisdiction {
  Uuid id;
  std::optional<Uuid> parent_id;
  std::string name;
  std::string code;
  JurisdictionLevel level = JurisdictionLevel::Country;
  std::string country_code;
  std::optional<std::string> state_code;
  std::optional<std::string> county;
  std::optional<std::string> city;
  std::vector<std::string> postal_codes;
  bool active = true;
  Instant created_at;
  Instant updated_at;
  bool operator==(const TaxJurisdiction&) const = default;
};

struct CreateTaxJurisdiction {
  std::string name;
  std::string code;
  JurisdictionLevel level = JurisdictionLevel::Country;
  std::string country_code;
  std::optional<Uuid> parent_id;
  std::optional<std::string> state_code;
  std::optional<std::string> county;
  std::optional<std::string> city;
  std::vector<std::string> postal_codes;
};

struct TaxJurisdictionFilter {
  std::optional<std::string> country_code;
  std::optional<std::string> state_code;
  std::optional<JurisdictionLevel> level;
  bool active_only = false;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct TaxRate {
  Uuid id;
  Uuid jurisdiction_id;
  TaxType tax_type = TaxType::SalesTax;
  ProductTaxCategory product_category = ProductTaxCategory::Standard;
  Decimal rate;
  std::string name;
  std::optional<std::string> description;
  bool is_compound = false;
  std::int32_t priority = 0;
  std::optional<Decimal> threshold_min;
  std::optional<Decimal> threshold_max;
  std::optional<Decimal> fixed_amount;
  Date effective_from;
  std::optional<Date> effective_to;
  bool active = true;
  Instant created_at;
  Instant updated_at;
};

struct CreateTaxRate {
  Uuid jurisdiction_id;
  TaxType tax_type = TaxType::SalesTax;
  ProductTaxCategory product_category = ProductTaxCategory::Standard;
  Decimal rate;
  std::string name;
  std::optional<std::string> description;
  bool is_compound = false;
  std::int32_t priority = 0;
  std::optional<Decimal> threshold_min;
  std::optional<Decimal> threshold_max;
  std::optional<Decimal> fixed_amount;
  Date effective_from;
  std::optional<Date> effective_to;
};

struct TaxRateFilter {
  std::optional<Uuid> jurisdiction_id;
  std::optional<TaxType> tax_type;
  std::optional<ProductTaxCategory> product_category;
  bool active_only = false;
  // Rates in effect on that day (both ends of the window inclusive).
  std::optional<Date> effective_on;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct TaxExemption {
  Uuid id;
  Uuid customer_id;
  ExemptionType exemption_type = ExemptionType::Other;
  std::optional<std::string> certificate_number;
  std::optional<std::string> issuing_authority;
  std::vector<Uuid> jurisdiction_ids;
  std::vector<ProductTaxCategory> exempt_categories;
  Date effective_from;
  std::optional<Date> expires_at;  // the last day in force
  bool verified = false;
  std::optional<Instant> verified_at;
  std::optional<std::string> notes;
  bool active = true;
  Instant created_at;
  Instant updated_at;
};

struct CreateTaxExemption {
  Uuid customer_id;
  ExemptionType exemption_type = ExemptionType::Other;
  std::optional<std::string> certificate_number;
  std::optional<std::string> issuing_authority;
  std::vector<Uuid> jurisdiction_ids;
  std::vector<ProductTaxCategory> exempt_categories;
  Date effective_from;
  std::optional<Date> expires_at;
  std::optional<std::string> notes;
};

struct TaxSettings {
  Uuid id;  // nil for the stored row 'default'
  bool enabled = true;
  TaxCalculationMethod calculation_method = TaxCalculationMethod::Exclusive;
  TaxCompoundMethod compound_method = TaxCompoundMethod::Combined;
  bool tax_shipping = true;
  bool tax_handling = true;
  bool tax_gift_wrap = true;
  std::optional<TaxAddress> origin_address;
  ProductTaxCategory default_product_category = ProductTaxCategory::Standard;
  std::string rounding_mode = "half_up";
  std::int32_t decimal_places = 2;
  bool validate_addresses = false;
  std::optional<std::string> tax_provider;
  // Opaque to the engine; never handed to Python.
  std::optional<std::string> provider_credentials;
  Instant created_at;
  Instant updated_at;
};

// ---- Calculation ----

struct TaxLineItem {
  std::string id;
  Decimal quantity;
  Decimal unit_price;
  Decimal discount;
  ProductTaxCategory product_category = ProductTaxCategory::Standard;
};

struct TaxCalculationRequest {
  std::vector<TaxLineItem> line_items;
  TaxAddress shipping_address;
  std::optional<TaxAddress> billing_address;  // carried, not read
  std::optional<Decimal> shipping_amount;
  std::optional<Date> transaction_date;  // none: the current UTC date
  std::optional<Uuid> customer_id;       // none: no exemptions
};

struct TaxDetail {
  TaxType tax_type = TaxType::SalesTax;
  std::string jurisdiction_name;
  Decimal rate;
  Decimal amount;
};

struct LineItemTax {
  std::string line_item_id;
  Decimal taxable_amount;
  Decimal tax_amount;      // not rounded
  Decimal effective_rate;  // not rounded
  bool is_exempt = false;
  std::optional<std::string> exemption_reason;
  std::vector<TaxDetail> tax_details;
};

struct TaxBreakdown {
  Uuid jurisdiction_id;
  std::string jurisdiction_name;
  TaxType tax_type = TaxType::SalesTax;
  std::string rate_name;
  Decimal rate;
  Decimal taxable_amount;
  Decimal tax_amount;
  bool is_compound = false;
};

struct JurisdictionTaxSummary {
  Uuid jurisdiction_id;
  std::string name;
  std::string code;
  JurisdictionLevel level = JurisdictionLevel::Country;
  Decimal rate;  // the sum of the rates at every application
  Decimal tax_amount;
};

struct ExemptionDetails {
  Uuid exemption_id;
  ExemptionType exemption_type = ExemptionType::Other;
  std::optional<std::string> certificate_number;
  Decimal amount_exempt;
  Decimal tax_saved;
};

struct TaxCalculationResult {
  Uuid id;
  Decimal subtotal;
  Decimal total_tax;     // rounded by the settings
  Decimal shipping_tax;  // rounded by the settings
  Decimal total;
  std::vector<LineItemTax> line_items;
  std::vector<TaxBreakdown> tax_breakdown;
  std::vector<JurisdictionTaxSummary> jurisdictions;
  bool exemptions_applied = false;
  std::optional<ExemptionDetails> exemption_details;
  Instant calculated_at;
  bool is_estimate = true;
};

inline constexpr std::string_view kCustomerExemptionReason = "Customer exemption";

// The rounding strategy a settings rounding_mode names (ASCII case
// ignored); unknown texts round half away from zero.
RoundingStrategy rounding_strategy_for_mode(std::string_view mode);

}  // namespace kestrune::tax
