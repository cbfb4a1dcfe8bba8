// TaxRepository: storage of tax jurisdictions, rates, exemptions and the
// settings row, the tax calculation over them and the record of finished
// calculations; with its SQLite implementation.
//
// The creates and the settings update are single autocommit statements (a
// one-row insert needs no transaction) read back on a fresh connection. The
// calculation reads everything it needs inside one read transaction on one
// connection, so all of its parts see the same committed state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/tax/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::tax {

class TaxRepository {
 public:
  virtual ~TaxRepository() = default;

  // A new active jurisdiction (created_at = updated_at). A taken code is the
  // UNIQUE Conflict, a parent that does not exist the FOREIGN KEY
  // ValidationError. Nothing is normalised.
  virtual Result<TaxJurisdiction, CommerceError> create_jurisdiction(CreateTaxJurisdiction input) const = 0;
  virtual Result<std::optional<TaxJurisdiction>, CommerceError> get_jurisdiction(const Uuid& id) const = 0;
  // Exact, case-sensitive code match.
  virtual Result<std::optional<TaxJurisdiction>, CommerceError> get_jurisdiction_by_code(
      const std::string& code) const = 0;
  // Ordered by country_code, state_code (absent first), level text, name;
  // 500 rows by default, at most 1000.
  virtual Result<std::vector<TaxJurisdiction>, CommerceError> list_jurisdictions(
      TaxJurisdictionFilter filter) const = 0;

  // A new active rate; an unknown jurisdiction is the FOREIGN KEY
  // ValidationError. Nothing else is checked.
  virtual Result<TaxRate, CommerceError> create_rate(CreateTaxRate input) const = 0;
  virtual Result<std::optional<TaxRate>, CommerceError> get_rate(const Uuid& id) const = 0;
  // Ordered by priority, then name; 500 rows by default, at most 1000.
  virtual Result<std::vector<TaxRate>, CommerceError> list_rates(TaxRateFilter filter) const = 0;
  // The active rates of `category` in effect on `date` of the jurisdiction
  // coded as the address's country and of the one coded "<country>-<state>",
  // country first, then stably sorted by priority.
  virtual Result<std::vector<TaxRate>, CommerceError> get_rates_for_address(
      const TaxAddress& address, ProductTaxCategory category, const Date& date) const = 0;

  // A new unverified, active exemption; an unknown customer is the FOREIGN
  // KEY ValidationError.
  virtual Result<TaxExemption, CommerceError> create_exemption(CreateTaxExemption input) const = 0;
  virtual Result<std::optional<TaxExemption>, CommerceError> get_exemption(const Uuid& id) const = 0;
  // The customer's active exemptions in force on the current UTC date
  // (effective_from and expires_at inclusive), in no particular order.
  virtual Result<std::vector<TaxExemption>, CommerceError> get_customer_exemptions(
      const Uuid& customer_id) const = 0;

  // The row 'default', or the built-in defaults (a fresh random id, the
  // current time) when it is missing; nothing is written.
  virtual Result<TaxSettings, CommerceError> get_settings() const = 0;
  // Writes every setting of `settings` into the row 'default' (creating it
  // when missing) and reads it back. Its id and timestamps are ignored.
  virtual Result<TaxSettings, CommerceError> update_settings(const TaxSettings& settings) const = 0;

  // The tax of the request's lines and shipping; writes nothing.
  virtual Result<TaxCalculationResult, CommerceError> calculate(
      const TaxCalculationRequest& request) const = 0;
  // Stores `result` as one tax_calculations row (billing_address NULL, the
  // jurisdiction summaries left out). A second save of the same result is
  // the UNIQUE Conflict; an unknown order, cart or customer the FOREIGN KEY
  // ValidationError.
  virtual Status<CommerceError> save_calculation(const TaxCalculationResult& result,
                                                 const std::optional<Uuid>& order_id,
                                                 const std::optional<Uuid>& cart_id,
                                                 const std::optional<Uuid>& customer_id,
                                                 const TaxAddress& shipping_address,
                                                 const std::string& currency) const = 0;
};

class SqliteTaxRepository final : public TaxRepository {
 public:
  explicit SqliteTaxRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<TaxJurisdiction, CommerceError> create_jurisdiction(CreateTaxJurisdiction input) const override;
  Result<std::optional<TaxJurisdiction>, CommerceError> get_jurisdiction(const Uuid& id) const override;
  Result<std::optional<TaxJurisdiction>, CommerceError> get_jurisdiction_by_code(
      const std::string& code) const override;
  Result<std::vector<TaxJurisdiction>, CommerceError> list_jurisdictions(
      TaxJurisdictionFilter filter) const override;
  Result<TaxRate, CommerceError> create_rate(CreateTaxRate input) const override;
  Result<std::optional<TaxRate>, CommerceError> get_rate(const Uuid& id) const override;
  Result<std::vector<TaxRate>, CommerceError> list_rates(TaxRateFilter filter) const override;
  Result<std::vector<TaxRate>, CommerceError> get_rates_for_address(const TaxAddress& address,
                                                                    ProductTaxCategory category,
                                                                    const Date& date) const override;
  Result<TaxExemption, CommerceError> create_exemption(CreateTaxExemption input) const override;
  Result<std::optional<TaxExemption>, CommerceError> get_exemption(const Uuid& id) const override;
  Result<std::vector<TaxExemption>, CommerceError> get_customer_exemptions(
      const Uuid& customer_id) const override;
  Result<TaxSettings, CommerceError> get_settings() const override;
  Result<TaxSettings, CommerceError> update_settings(const TaxSettings& settings) const override;
  Result<TaxCalculationResult, CommerceError> calculate(const TaxCalculationRequest& request) const override;
  Status<CommerceError> save_calculation(const TaxCalculationResult& result,
                                         const std::optional<Uuid>& order_id,
                                         const std::optional<Uuid>& cart_id,
                                         const std::optional<Uuid>& customer_id,
                                         const TaxAddress& shipping_address,
                                         const std::string& currency) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::tax
