// The storage interfaces of payables and their SQLite implementations, each
// holding nothing but the pool handle.
//
// Accounts payable. A payment, a void, a bill created with its lines, a line
// added or deleted, and a payment run created with its links each run as one
// retrying write unit: a call that fails has stored none of it, and the
// bill's totals never lag its lines. The other changes (header updates,
// status changes, clearing, run approval, processing and cancelling) are
// single guarded statements in autocommit mode. Lists have no default page.
//
// Payment obligations, vendor credits and vendor returns: every change is one
// retrying write unit that reads the row, checks it and writes it under one
// write lock; their lists page 500 rows by default and 1000 at most.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/payables/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::payables {

class AccountsPayableRepository {
 public:
  virtual ~AccountsPayableRepository() = default;

  // ---- Bills ----
  // A draft with its lines and totals. A generated number that clashes is
  // drawn anew; a given one that is taken is a Conflict.
  virtual Result<Bill, CommerceError> create_bill(CreateBill input) const = 0;
  virtual Result<std::optional<Bill>, CommerceError> get_bill(const Uuid& id) const = 0;
  virtual Result<std::optional<Bill>, CommerceError> get_bill_by_number(const std::string& number) const = 0;
  // Any status; the due date is rewritten at midnight UTC. NotFound for an unknown id.
  virtual Result<Bill, CommerceError> update_bill(const Uuid& id, UpdateBill changes) const = 0;
  // Earliest due date first.
  virtual Result<std::vector<Bill>, CommerceError> list_bills(BillFilter filter) const = 0;
  // Drafts only ("Can only delete draft bills"), with their lines.
  virtual Status<CommerceError> delete_bill(const Uuid& id) const = 0;
  // Moves draft and pending bills; any other bill comes back unchanged.
  virtual Result<Bill, CommerceError> approve_bill(const Uuid& id) const = 0;
  virtual Result<Bill, CommerceError> cancel_bill(const Uuid& id) const = 0;
  virtual Result<Bill, CommerceError> dispute_bill(const Uuid& id) const = 0;
  // By line number.
  virtual Result<std::vector<BillItem>, CommerceError> get_bill_items(const Uuid& bill_id) const = 0;
  // The line and the bill's new totals in one unit; any bill status.
  virtual Result<BillItem, CommerceError> add_bill_item(const Uuid& bill_id, CreateBillItem item) const = 0;
  virtual Status<CommerceError> delete_bill_item(const Uuid& item_id) const = 0;
  virtual Result<std::uint64_t, CommerceError> count_bills(BillFilter filter) const = 0;
  // Open bills due before today (UTC).
  virtual Result<std::vector<Bill>, CommerceError> get_overdue_bills() const = 0;
  // Open bills due on a day before today + days.
  virtual Result<std::vector<Bill>, CommerceError> get_bills_due_within(std::int32_t days) const = 0;

  // ---- Payments ----
  virtual Result<BillPayment, CommerceError> create_payment(CreateBillPayment input) const = 0;
  virtual Result<std::optional<BillPayment>, CommerceError> get_payment(const Uuid& id) const = 0;
  virtual Result<std::optional<BillPayment>, CommerceError> get_payment_by_number(
      const std::string& number) const = 0;
  // Newest payment date first.
  virtual Result<std::vector<BillPayment>, CommerceError> list_payments(BillPaymentFilter filter) const = 0;
  // Deletes the allocations and recomputes the bills; cancelled and
  // disputed bills keep their status.
  virtual Result<BillPayment, CommerceError> void_payment(const Uuid& id) const = 0;
  // "Cannot clear a voided payment".
  virtual Result<BillPayment, CommerceError> clear_payment(const Uuid& id) const = 0;
  virtual Result<std::vector<BillPaymentAllocation>, CommerceError> get_payment_allocations(
      const Uuid& payment_id) const = 0;
  virtual Result<std::vector<BillPayment>, CommerceError> get_payments_for_bill(const Uuid& bill_id) const = 0;
  // What list_payments finds without paging, date bounds included.
  virtual Result<std::int64_t, CommerceError> count_payments(BillPaymentFilter filter) const = 0;

  // ---- Payment runs ----
  // A draft totalling the amounts due of the named bills; an unknown or
  // repeated bill fails the whole run.
  virtual Result<PaymentRun, CommerceError> create_payment_run(CreatePaymentRun input) const = 0;
  virtual Result<std::optional<PaymentRun>, CommerceError> get_payment_run(const Uuid& id) const = 0;
  // Newest first.
  virtual Result<std::vector<PaymentRun>, CommerceError> list_payment_runs(PaymentRunFilter filter) const = 0;
  // Draft or pending runs only; approved_by is stored as given.
  virtual Result<PaymentRun, CommerceError> approve_payment_run(const Uuid& id,
                                                                const std::string& approved_by) const = 0;
  // Approved runs only. Marks the run completed; pays nothing.
  virtual Result<PaymentRun, CommerceError> process_payment_run(const Uuid& id) const = 0;
  // Any run but a completed or cancelled one.
  virtual Result<PaymentRun, CommerceError> cancel_payment_run(const Uuid& id) const = 0;
  virtual Result<std::vector<Bill>, CommerceError> get_payment_run_bills(const Uuid& run_id) const = 0;

  // ---- Aging, totals, batches ----
  virtual Result<ApAgingSummary, CommerceError> get_aging_summary() const = 0;
  // None for a supplier that does not exist.
  virtual Result<std::optional<SupplierAging>, CommerceError> get_supplier_aging(const Uuid& supplier_id) const = 0;
  virtual Result<Decimal, CommerceError> get_total_outstanding() const = 0;
  // Item by item, no size limit; never fails as a whole.
  virtual Result<BatchResult<Bill>, CommerceError> create_bills_batch(std::vector<CreateBill> inputs) const = 0;
  // Found bills in input order; the first failing read fails the batch.
  virtual Result<std::vector<Bill>, CommerceError> get_bills_batch(std::vector<Uuid> ids) const = 0;
};

class SqliteAccountsPayableRepository final : public AccountsPayableRepository {
 public:
  explicit SqliteAccountsPayableRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Bill, CommerceError> create_bill(CreateBill input) const override;
  Result<std::optional<Bill>, CommerceError> get_bill(const Uuid& id) const override;
  Result<std::optional<Bill>, CommerceError> get_bill_by_number(const std::string& number) const override;
  Result<Bill, CommerceError> update_bill(const Uuid& id, UpdateBill changes) const override;
  Result<std::vector<Bill>, CommerceError> list_bills(BillFilter filter) const override;
  Status<CommerceError> delete_bill(const Uuid& id) const override;
  Result<Bill, CommerceError> approve_bill(const Uuid& id) const override;
  Result<Bill, CommerceError> cancel_bill(const Uuid& id) const override;
  Result<Bill, CommerceError> dispute_bill(const Uuid& id) const override;
  Result<std::vector<BillItem>, CommerceError> get_bill_items(const Uuid& bill_id) const override;
  Result<BillItem, CommerceError> add_bill_item(const Uuid& bill_id, CreateBillItem item) const override;
  Status<CommerceError> delete_bill_item(const Uuid& item_id) const override;
  Result<std::uint64_t, CommerceError> count_bills(BillFilter filter) const override;
  Result<std::vector<Bill>, CommerceError> get_overdue_bills() const override;
  Result<std::vector<Bill>, CommerceError> get_bills_due_within(std::int32_t days) const override;

  Result<BillPayment, CommerceError> create_payment(CreateBillPayment input) const override;
  Result<std::optional<BillPayment>, CommerceError> get_payment(const Uuid& id) const override;
  Result<std::optional<BillPayment>, CommerceError> get_payment_by_number(const std::string& number) const override;
  Result<std::vector<BillPayment>, CommerceError> list_payments(BillPaymentFilter filter) const override;
  Result<BillPayment, CommerceError> void_payment(const Uuid& id) const override;
  Result<BillPayment, CommerceError> clear_payment(const Uuid& id) const override;
  Result<std::vector<BillPaymentAllocation>, CommerceError> get_payment_allocations(
      const Uuid& payment_id) const override;
  Result<std::vector<BillPayment>, CommerceError> get_payments_for_bill(const Uuid& bill_id) const override;
  Result<std::int64_t, CommerceError> count_payments(BillPaymentFilter filter) const override;

  Result<PaymentRun, CommerceError> create_payment_run(CreatePaymentRun input) const override;
  Result<std::optional<PaymentRun>, CommerceError> get_payment_run(const Uuid& id) const override;
  Result<std::vector<PaymentRun>, CommerceError> list_payment_runs(PaymentRunFilter filter) const override;
  Result<PaymentRun, CommerceError> approve_payment_run(const Uuid& id, const std::string& approved_by) const override;
  Result<PaymentRun, CommerceError> process_payment_run(const Uuid& id) const override;
  Result<PaymentRun, CommerceError> cancel_payment_run(const Uuid& id) const override;
  Result<std::vector<Bill>, CommerceError> get_payment_run_bills(const Uuid& run_id) const override;

  Result<ApAgingSummary, CommerceError> get_aging_summary() const override;
  Result<std::optional<SupplierAging>, CommerceError> get_supplier_aging(const Uuid& supplier_id) const override;
  Result<Decimal, CommerceError> get_total_outstanding() const override;
  Result<BatchResult<Bill>, CommerceError> create_bills_batch(std::vector<CreateBill> inputs) const override;
  Result<std::vector<Bill>, CommerceError> get_bills_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

class PaymentObligationRepository {
 public:
  virtual ~PaymentObligationRepository() = default;
  virtual Result<PaymentObligation, CommerceError> create(CreatePaymentObligation input) const = 0;
  virtual Result<std::optional<PaymentObligation>, CommerceError> get(const Uuid& id) const = 0;
  // Earliest due date first.
  virtual Result<std::vector<PaymentObligation>, CommerceError> list(PaymentObligationFilter filter) const = 0;
  virtual Result<PaymentObligation, CommerceError> record_payment(const Uuid& id, const Decimal& amount) const = 0;
  // Unguarded: any status from any status.
  virtual Result<PaymentObligation, CommerceError> set_status(const Uuid& id,
                                                              PaymentObligationStatus status) const = 0;
  virtual Result<PaymentObligation, CommerceError> link_bill(const Uuid& id, const Uuid& bill_id) const = 0;
  // Every pending, scheduled and partially paid obligation.
  virtual Result<PaymentObligationDashboard, CommerceError> dashboard(const Date& today) const = 0;
};

class SqlitePaymentObligationRepository final : public PaymentObligationRepository {
 public:
  explicit SqlitePaymentObligationRepository(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<PaymentObligation, CommerceError> create(CreatePaymentObligation input) const override;
  Result<std::optional<PaymentObligation>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<PaymentObligation>, CommerceError> list(PaymentObligationFilter filter) const override;
  Result<PaymentObligation, CommerceError> record_payment(const Uuid& id, const Decimal& amount) const override;
  Result<PaymentObligation, CommerceError> set_status(const Uuid& id, PaymentObligationStatus status) const override;
  Result<PaymentObligation, CommerceError> link_bill(const Uuid& id, const Uuid& bill_id) const override;
  Result<PaymentObligationDashboard, CommerceError> dashboard(const Date& today) const override;

 private:
  storage::DbPool pool_;
};

class VendorCreditRepository {
 public:
  virtual ~VendorCreditRepository() = default;
  virtual Result<VendorCredit, CommerceError> create(CreateVendorCredit input) const = 0;
  virtual Result<std::optional<VendorCredit>, CommerceError> get(const Uuid& id) const = 0;
  // Newest first.
  virtual Result<std::vector<VendorCredit>, CommerceError> list(VendorCreditFilter filter) const = 0;
  virtual Result<VendorCredit, CommerceError> apply(const Uuid& id, ApplyVendorCredit input) const = 0;
  // Oldest first, reversed ones included.
  virtual Result<std::vector<VendorCreditApplication>, CommerceError> list_applications(const Uuid& id) const = 0;
  virtual Result<VendorCredit, CommerceError> reverse_application(const Uuid& id,
                                                                  const Uuid& application_id) const = 0;
  virtual Result<VendorCredit, CommerceError> cancel(const Uuid& id) const = 0;
};

class SqliteVendorCreditRepository final : public VendorCreditRepository {
 public:
  explicit SqliteVendorCreditRepository(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<VendorCredit, CommerceError> create(CreateVendorCredit input) const override;
  Result<std::optional<VendorCredit>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<VendorCredit>, CommerceError> list(VendorCreditFilter filter) const override;
  Result<VendorCredit, CommerceError> apply(const Uuid& id, ApplyVendorCredit input) const override;
  Result<std::vector<VendorCreditApplication>, CommerceError> list_applications(const Uuid& id) const override;
  Result<VendorCredit, CommerceError> reverse_application(const Uuid& id, const Uuid& application_id) const override;
  Result<VendorCredit, CommerceError> cancel(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

class VendorReturnRepository {
 public:
  virtual ~VendorReturnRepository() = default;
  virtual Result<VendorReturn, CommerceError> create(CreateVendorReturn input) const = 0;
  virtual Result<std::optional<VendorReturn>, CommerceError> get(const Uuid& id) const = 0;
  // Newest first, each with its lines.
  virtual Result<std::vector<VendorReturn>, CommerceError> list(VendorReturnFilter filter) const = 0;
  virtual Result<VendorReturn, CommerceError> submit(const Uuid& id) const = 0;
  // Records the flag only; creates no vendor credit.
  virtual Result<VendorReturn, CommerceError> process(const Uuid& id, bool generate_credit) const = 0;
  virtual Result<VendorReturn, CommerceError> cancel(const Uuid& id) const = 0;
};

class SqliteVendorReturnRepository final : public VendorReturnRepository {
 public:
  explicit SqliteVendorReturnRepository(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<VendorReturn, CommerceError> create(CreateVendorReturn input) const override;
  Result<std::optional<VendorReturn>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<VendorReturn>, CommerceError> list(VendorReturnFilter filter) const override;
  Result<VendorReturn, CommerceError> submit(const Uuid& id) const override;
  Result<VendorReturn, CommerceError> process(const Uuid& id, bool generate_credit) const override;
  Result<VendorReturn, CommerceError> cancel(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::payables
