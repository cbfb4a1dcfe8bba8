// CompanyRepository: storage of companies, the listing of their shipping
// addresses and price overrides, and contacts; with its SQLite
// implementation. Nothing is validated beyond what each operation states;
// no events are published.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/customers/companies/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::customers {

class CompanyRepository {
 public:
  virtual ~CompanyRepository() = default;

  // Inserts an active company (currency USD when absent) in one write unit
  // and returns the row read back.
  virtual Result<Company, CommerceError> create(CreateCompany input) const = 0;
  virtual Result<std::optional<Company>, CommerceError> get(const Uuid& id) const = 0;
  // Present fields and updated_at, then the row read back; NotFound for an
  // unknown id (nothing written).
  virtual Result<Company, CommerceError> update(const Uuid& id, UpdateCompany changes) const = 0;
  // By name in byte order; search matches name, reference or e-mail as a
  // literal substring (ASCII case ignored); 500 rows by default, at most 1000.
  virtual Result<std::vector<Company>, CommerceError> list(CompanyFilter filter) const = 0;
  // Hard delete; the database cascades addresses and price overrides.
  virtual Status<CommerceError> delete_company(const Uuid& id) const = 0;

  // Default addresses first, then oldest first.
  virtual Result<std::vector<CompanyShippingAddress>, CommerceError> list_addresses(
      const Uuid& company_id) const = 0;
  virtual Result<std::vector<CompanyPriceOverride>, CommerceError> list_price_overrides(
      const Uuid& company_id) const = 0;

  // ValidationError "a contact must be linked to at least one company" for
  // an empty list; otherwise inserted (active, no portal) and read back.
  virtual Result<Contact, CommerceError> create_contact(CreateContact input) const = 0;
  virtual Result<std::optional<Contact>, CommerceError> get_contact(const Uuid& id) const = 0;
  // Active contacts whose company list holds the id, by first name (bytes).
  virtual Result<std::vector<Contact>, CommerceError> list_contacts(
      const Uuid& company_id) const = 0;
};

class SqliteCompanyRepository final : public CompanyRepository {
 public:
  explicit SqliteCompanyRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Company, CommerceError> create(CreateCompany input) const override;
  Result<std::optional<Company>, CommerceError> get(const Uuid& id) const override;
  Result<Company, CommerceError> update(const Uuid& id, UpdateCompany changes) const override;
  Result<std::vector<Company>, CommerceError> list(CompanyFilter filter) const override;
  Status<CommerceError> delete_company(const Uuid& id) const override;
  Result<std::vector<CompanyShippingAddress>, CommerceError> list_addresses(
      const Uuid& company_id) const override;
  Result<std::vector<CompanyPriceOverride>, CommerceError> list_price_overrides(
      const Uuid& company_id) const override;
  Result<Contact, CommerceError> create_contact(CreateContact input) const override;
  Result<std::optional<Contact>, CommerceError> get_contact(const Uuid& id) const override;
  Result<std::vector<Contact>, CommerceError> list_contacts(const Uuid& company_id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::customers
