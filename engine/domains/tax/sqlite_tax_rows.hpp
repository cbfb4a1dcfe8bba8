// The tax repository's reads on a given connection: the column lists in
// table order, the row mappers (entities "tax_jurisdiction", "tax_rate",
// "tax_exemption", "tax_settings") and the lookups that both the public
// operations and the calculation use. The public operations wrap these with
// a pooled connection; the calculation runs them all on one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/tax/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::tax::rows {

using storage::Connection;
using storage::SqliteAccessError;

inline constexpr std::string_view kJurisdictionColumns =
    "SELECT id, parent_id, name, code, level, country_code, state_code, county, city, "
    "postal_codes, active, created_at, updated_at FROM tax_jurisdictions";
inline constexpr std::string_view kRateColumns =
    "SELECT id, jurisdiction_id, tax_type, product_category, rate, name, description, "
    "is_compound, priority, threshold_min, threshold_max, fixed_amount, effective_from, "
    "effective_to, active, created_at, updated_at FROM tax_rates";
inline constexpr std::string_view kExemptionColumns =
    "SELECT id, customer_id, exemption_type, certificate_number, issuing_authority, "
    "jurisdiction_ids, exempt_categories, effective_from, expires_at, verified, verified_at, "
    "notes, active, created_at, updated_at FROM tax_exemptions";

Result<std::optional<TaxJurisdiction>, SqliteAccessError> jurisdiction_by_id(Connection& c,
                                                                             const Uuid& id);
Result<std::optional<TaxJurisdiction>, SqliteAccessError> jurisdiction_by_code(Connection& c,
                                                                               std::string_view code);
// The rows of `sql` (the jurisdiction, rate or exemption column list plus
// conditions) with the texts bound in order.
Result<std::vector<TaxJurisdiction>, SqliteAccessError> jurisdictions(
    Connection& c, const std::string& sql, const storage::SqlParams& params);
Result<std::vector<TaxRate>, SqliteAccessError> rates(Connection& c, const std::string& sql,
                                                      const storage::SqlParams& params);
Result<std::optional<TaxRate>, SqliteAccessError> rate_by_id(Connection& c, const Uuid& id);
Result<std::vector<TaxExemption>, SqliteAccessError> exemptions(
    Connection& c, std::string_view sql, const storage::SqlParams& params);

// The statement of a rate list for `filter`.
storage::StatementBuilder rate_list_query(const TaxRateFilter& filter);
// A rate found for an address, with what the calculation reports of its
// jurisdiction.
struct AddressRate {
  TaxRate rate;
  std::string jurisdiction_name;
  std::string jurisdiction_code;
  JurisdictionLevel jurisdiction_level = JurisdictionLevel::Country;
};
// The rates TaxRepository::get_rates_for_address answers: those of the
// jurisdiction coded as the address's country and of the one coded
// "<country>-<state>", active, of `category`, in effect on `date`, ordered by
// priority, then the country's before the state's, then name, then
// creation. Read jurisdiction by jurisdiction and sorted here; a row that
// cannot be read is reported as the one ordered statement reports it.
Result<std::vector<AddressRate>, SqliteAccessError> rates_for_address(Connection& c,
                                                                      const TaxAddress& address,
                                                                      ProductTaxCategory category,
                                                                      const Date& date);
// The customer's exemptions in force on `today`.
Result<std::vector<TaxExemption>, SqliteAccessError> exemptions_in_force(Connection& c,
                                                                         const Uuid& customer_id,
                                                                         const Date& today);
// The row 'default', or none when it is missing.
Result<std::optional<TaxSettings>, SqliteAccessError> stored_settings(Connection& c);
// The settings a database without the row acts on.
TaxSettings default_settings();

}  // namespace kestrune::tax::rows
