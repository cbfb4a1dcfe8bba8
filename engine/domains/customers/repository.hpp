// CustomerRepository: the storage interface of customers, their addresses
// and the customer batch operations, and its SQLite implementation (which
// holds nothing but the pool handle). Every operation returns its value or a
// CommerceError; none publishes an event.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/customers/address.hpp"
#include "engine/domains/customers/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::customers {

class CustomerRepository {
 public:
  virtual ~CustomerRepository() = default;

  // Validates e-mail, name lengths (100) and phone, then in one write unit
  // refuses a taken e-mail (EmailAlreadyExists; compared exactly, deleted
  // customers included) and inserts an active customer, version 1. Returns
  // the record built from the input, not read back.
  virtual Result<Customer, CommerceError> create(CreateCustomer input) const = 0;
  // Absent when no row has the id; deleted customers are returned too.
  virtual Result<std::optional<Customer>, CommerceError> get(const Uuid& id) const = 0;
  // As get, built in `out` (emptied first): the keyed read of the Python
  // method, which would otherwise move the record through every layer.
  virtual Status<CommerceError> get_into(const Uuid& id, std::optional<Customer>& out) const = 0;
  // Exact, case-sensitive match of the e-mail as given.
  virtual Result<std::optional<Customer>, CommerceError> get_by_email(
      const std::string& email) const = 0;
  // Optimistic update: CustomerNotFound for an unknown id, the validators'
  // errors, EmailAlreadyExists for another customer's e-mail, VersionConflict
  // when the row moved; advances version and updated_at even without fields.
  virtual Result<Customer, CommerceError> update(const Uuid& id, UpdateCustomer changes) const = 0;
  // Newest first by (created_at, id); deleted customers hidden unless a
  // status is asked for; 500 rows by default, at most 1000.
  virtual Result<std::vector<Customer>, CommerceError> list(CustomerFilter filter) const = 0;
  // Soft delete: status "deleted" and updated_at; unknown ids succeed.
  virtual Status<CommerceError> delete_customer(const Uuid& id) const = 0;

  // ---- Addresses ----
  // Inserts the address (type "both" when absent); when flagged default, it
  // becomes the customer's only default of its type and the pointer(s) of
  // that type name it. One transaction.
  virtual Result<CustomerAddress, CommerceError> add_address(CreateCustomerAddress input) const = 0;
  // The customer's addresses in storage order; empty for an unknown customer.
  virtual Result<std::vector<CustomerAddress>, CommerceError> get_addresses(
      const Uuid& customer_id) const = 0;
  // Rewrites names, company, lines, city, state, postal code, country and
  // phone (absent optional fields clear their columns); type, flag, owner and
  // created_at never change. ValidationError "Address does not belong to
  // customer" when the address is unknown or another customer's.
  virtual Result<CustomerAddress, CommerceError> update_address(
      const Uuid& address_id, CreateCustomerAddress input) const = 0;
  // Deletes the address and, in the same transaction, clears exactly those of
  // the customer's default pointers that name it. NotFound for an unknown id.
  virtual Status<CommerceError> delete_address(const Uuid& address_id) const = 0;
  // Makes the address the customer's default of `address_type` (the
  // argument, not the stored type). NotFound for an unknown address,
  // ValidationError "Address does not belong to customer" for another's.
  virtual Status<CommerceError> set_default_address(const Uuid& customer_id,
                                                    const Uuid& address_id,
                                                    AddressType address_type) const = 0;

  // Customers matching the filter's e-mail, status, tag and opt-in.
  virtual Result<std::int64_t, CommerceError> count(CustomerFilter filter) const = 0;

  // ---- Batches (at most kMaxBatchSize items; more fail before any work) ----
  // Item by item through create / update / delete; failures are recorded.
  virtual Result<BatchResult<Customer>, CommerceError> create_batch(
      std::vector<CreateCustomer> inputs) const = 0;
  // All or nothing in one transaction; no field validation, the e-mail check
  // sees earlier items of the same batch.
  virtual Result<std::vector<Customer>, CommerceError> create_batch_atomic(
      std::vector<CreateCustomer> inputs) const = 0;
  virtual Result<BatchResult<Customer>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateCustomer>> items) const = 0;
  virtual Result<std::vector<Customer>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateCustomer>> items) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The customers found, in storage order, each once.
  virtual Result<std::vector<Customer>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class SqliteCustomerRepository final : public CustomerRepository {
 public:
  explicit SqliteCustomerRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Customer, CommerceError> create(CreateCustomer input) const override;
  Result<std::optional<Customer>, CommerceError> get(const Uuid& id) const override;
  Status<CommerceError> get_into(const Uuid& id, std::optional<Customer>& out) const override;
  Result<std::optional<Customer>, CommerceError> get_by_email(
      const std::string& email) const override;
  Result<Customer, CommerceError> update(const Uuid& id, UpdateCustomer changes) const override;
  Result<std::vector<Customer>, CommerceError> list(CustomerFilter filter) const override;
  Status<CommerceError> delete_customer(const Uuid& id) const override;

  Result<CustomerAddress, CommerceError> add_address(CreateCustomerAddress input) const override;
  Result<std::vector<CustomerAddress>, CommerceError> get_addresses(
      const Uuid& customer_id) const override;
  Result<CustomerAddress, CommerceError> update_address(const Uuid& address_id,
                                                        CreateCustomerAddress input) const override;
  Status<CommerceError> delete_address(const Uuid& address_id) const override;
  Status<CommerceError> set_default_address(const Uuid& customer_id, const Uuid& address_id,
                                            AddressType address_type) const override;

  Result<std::int64_t, CommerceError> count(CustomerFilter filter) const override;

  Result<BatchResult<Customer>, CommerceError> create_batch(
      std::vector<CreateCustomer> inputs) const override;
  Result<std::vector<Customer>, CommerceError> create_batch_atomic(
      std::vector<CreateCustomer> inputs) const override;
  Result<BatchResult<Customer>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateCustomer>> items) const override;
  Result<std::vector<Customer>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateCustomer>> items) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Customer>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::customers
