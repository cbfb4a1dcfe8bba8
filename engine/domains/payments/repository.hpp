// PaymentRepository: storage of payments, their refunds and the payment
// methods customers keep on file, with its SQLite implementation.
//
// Writes that change more than one row, or that must check a rule against
// stored rows, run in one retrying write unit: the order-total cap of create
// and complete, the refund bound of create_refund and the payment's refunded
// total of complete_refund are decided inside the unit that writes. Creating
// a payment or a refund also writes its outbox row in that unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/payments/model.hpp"
#include "engine/domains/payments/order_total_cap.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::payments {

class PaymentRepository {
 public:
  virtual ~PaymentRepository() = default;

  // Validates, then returns the payment already stored under the input's
  // idempotency key (Conflict when that payment was made for another order
  // or amount), else inserts a pending payment within its order's total
  // (an order id without an order row passes) with its outbox row, and
  // returns it read back.
  virtual Result<Payment, CommerceError> create(CreatePayment input) const = 0;
  virtual Result<std::optional<Payment>, CommerceError> get(const Uuid& id) const = 0;
  virtual Result<std::optional<Payment>, CommerceError> get_by_number(const std::string& number) const = 0;
  virtual Result<std::optional<Payment>, CommerceError> get_by_external_id(
      const std::string& external_id) const = 0;
  // Merges the given fields over the stored ones; NotFound for an unknown id.
  virtual Result<Payment, CommerceError> update(const Uuid& id, UpdatePayment changes) const = 0;
  // Newest first; 500 rows without a limit, at most 1000.
  virtual Result<std::vector<Payment>, CommerceError> list(PaymentFilter filter) const = 0;
  virtual Result<std::vector<Payment>, CommerceError> list_for_order(const Uuid& order_id) const = 0;
  virtual Result<std::vector<Payment>, CommerceError> list_for_customer(const Uuid& customer_id) const = 0;
  virtual Result<Payment, CommerceError> mark_processing(const Uuid& id) const = 0;

  // Completed within the order's total (the payment itself left out of the
  // sum); paid_at and updated_at set to one instant.
  virtual Result<Payment, CommerceError> complete(const Uuid& id) const = 0;
  virtual Result<Payment, CommerceError> mark_failed(const Uuid& id, const std::string& reason,
                                                     const std::optional<std::string>& code) const = 0;
  virtual Result<Payment, CommerceError> cancel(const Uuid& id) const = 0;

  // Returns the refund already stored under the request's idempotency key
  // (Conflict when it was made for another payment or amount), else checks
  // the refund bound with the refunds in flight counted and inserts a
  // pending refund with its outbox row.
  virtual Result<Refund, CommerceError> create_refund(CreateRefund input) const = 0;
  virtual Result<std::optional<Refund>, CommerceError> get_refund(const Uuid& id) const = 0;
  // Newest first, unpaged.
  virtual Result<std::vector<Refund>, CommerceError> get_refunds(const Uuid& payment_id) const = 0;
  // Adds the refund's amount to the payment's refunded total exactly once.
  virtual Result<Refund, CommerceError> complete_refund(const Uuid& id) const = 0;
  virtual Result<Refund, CommerceError> fail_refund(const Uuid& id, const std::string& reason) const = 0;

  virtual Result<PaymentMethod, CommerceError> add_payment_method(CreatePaymentMethod input) const = 0;
  // The default first, then newest first.
  virtual Result<std::vector<PaymentMethod>, CommerceError> get_payment_methods(
      const Uuid& customer_id) const = 0;
  virtual Status<CommerceError> delete_payment_method(const Uuid& id) const = 0;
  // NotFound, with nothing changed, unless the method belongs to the customer.
  virtual Status<CommerceError> set_default_payment_method(const Uuid& customer_id,
                                                           const Uuid& method_id) const = 0;

  // All matching payments; limit and offset are ignored.
  virtual Result<std::int64_t, CommerceError> count(PaymentFilter filter) const = 0;

  // Batches of at most 1000 items. The plain forms run item by item and
  // report each item; the atomic forms run in one transaction, all or nothing.
  virtual Result<BatchResult<Payment>, CommerceError> create_batch(std::vector<CreatePayment> inputs) const = 0;
  virtual Result<std::vector<Payment>, CommerceError> create_batch_atomic(
      std::vector<CreatePayment> inputs) const = 0;
  virtual Result<BatchResult<Payment>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdatePayment>> updates) const = 0;
  virtual Result<std::vector<Payment>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdatePayment>> updates) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // In the order the database yields them; unknown ids left out.
  virtual Result<std::vector<Payment>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class SqlitePaymentRepository final : public PaymentRepository {
 public:
  explicit SqlitePaymentRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Payment, CommerceError> create(CreatePayment input) const override;
  Result<std::optional<Payment>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<Payment>, CommerceError> get_by_number(const std::string& number) const override;
  Result<std::optional<Payment>, CommerceError> get_by_external_id(
      const std::string& external_id) const override;
  Result<Payment, CommerceError> update(const Uuid& id, UpdatePayment changes) const override;
  Result<std::vector<Payment>, CommerceError> list(PaymentFilter filter) const override;
  Result<std::vector<Payment>, CommerceError> list_for_order(const Uuid& order_id) const override;
  Result<std::vector<Payment>, CommerceError> list_for_customer(const Uuid& customer_id) const override;
  Result<Payment, CommerceError> mark_processing(const Uuid& id) const override;
  Result<Payment, CommerceError> complete(const Uuid& id) const override;
  Result<Payment, CommerceError> mark_failed(const Uuid& id, const std::string& reason,
                                             const std::optional<std::string>& code) const override;
  Result<Payment, CommerceError> cancel(const Uuid& id) const override;
  Result<Refund, CommerceError> create_refund(CreateRefund input) const override;
  Result<std::optional<Refund>, CommerceError> get_refund(const Uuid& id) const override;
  Result<std::vector<Refund>, CommerceError> get_refunds(const Uuid& payment_id) const override;
  Result<Refund, CommerceError> complete_refund(const Uuid& id) const override;
  Result<Refund, CommerceError> fail_refund(const Uuid& id, const std::string& reason) const override;
  Result<PaymentMethod, CommerceError> add_payment_method(CreatePaymentMethod input) const override;
  Result<std::vector<PaymentMethod>, CommerceError> get_payment_methods(
      const Uuid& customer_id) const override;
  Status<CommerceError> delete_payment_method(const Uuid& id) const override;
  Status<CommerceError> set_default_payment_method(const Uuid& customer_id,
                                                   const Uuid& method_id) const override;
  Result<std::int64_t, CommerceError> count(PaymentFilter filter) const override;
  Result<BatchResult<Payment>, CommerceError> create_batch(std::vector<CreatePayment> inputs) const override;
  Result<std::vector<Payment>, CommerceError> create_batch_atomic(
      std::vector<CreatePayment> inputs) const override;
  Result<BatchResult<Payment>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdatePayment>> updates) const override;
  Result<std::vector<Payment>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdatePayment>> updates) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Payment>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::payments
