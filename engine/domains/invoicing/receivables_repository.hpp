// AccountsReceivableRepository: the receivables storage over the invoices
// table and the ar_* tables, and its SQLite implementation, which holds only
// the pool handle. Errors carry no per-operation prefix.
//
// Settlement: an invoice's amount_paid counts what record_payment recorded
// and every credit memo and payment application; an application adds its
// amount, the removal of a payment application subtracts it
// (apply_amount_paid_change), and balance and status follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/invoicing/model.hpp"
#include "engine/domains/invoicing/receivables_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::invoicing {

class AccountsReceivableRepository {
 public:
  virtual ~AccountsReceivableRepository() = default;

  // Aging of open invoices ("paid", "voided", "written_off" excluded) with a
  // positive balance, by due date against the current instant.
  virtual Result<ArAgingSummary, CommerceError> get_aging_summary() const = 0;
  // None when no customer row has the id.
  virtual Result<std::optional<CustomerAging>, CommerceError> get_customer_aging(const Uuid& customer_id) const = 0;
  // Total descending, then customer id; filtered and paged in memory.
  virtual Result<std::vector<CustomerAging>, CommerceError> get_aging_by_customer(AgingFilter filter) const = 0;

  // Autocommitted insert; NotFound for an unknown invoice.
  virtual Result<CollectionActivity, CommerceError> record_collection_activity(
      CreateCollectionActivity input) const = 0;
  // Newest activity_date first; no default page.
  virtual Result<std::vector<CollectionActivity>, CommerceError> list_collection_activities(
      CollectionActivityFilter filter) const = 0;
  // An unknown invoice changes nothing and succeeds.
  virtual Status<CommerceError> set_collection_status(const Uuid& invoice_id, CollectionStatus status) const = 0;
  // Open invoices past due (from the UTC day after the due date) with a
  // positive balance and no letter in the last 7 days, earliest due first;
  // their type reads as standard and their lines are not loaded.
  virtual Result<std::vector<Invoice>, CommerceError> get_invoices_due_for_dunning() const = 0;
  // One write unit: dunning counter and date, collection status and the
  // activity change together; an unknown invoice is NotFound, nothing kept.
  virtual Result<CollectionActivity, CommerceError> record_dunning_letter(
      const Uuid& invoice_id, DunningLetterType letter_type, std::optional<std::string> performed_by) const = 0;

  virtual Result<WriteOff, CommerceError> write_off_invoice(CreateWriteOff input) const = 0;
  virtual Result<std::optional<WriteOff>, CommerceError> get_write_off(const Uuid& id) const = 0;
  virtual Result<std::vector<WriteOff>, CommerceError> list_write_offs(WriteOffFilter filter) const = 0;
  // Reopens the invoice as "overdue" with collection status "none".
  virtual Result<WriteOff, CommerceError> reverse_write_off(const Uuid& id) const = 0;

  virtual Result<CreditMemo, CommerceError> create_credit_memo(CreateCreditMemo input) const = 0;
  virtual Result<std::optional<CreditMemo>, CommerceError> get_credit_memo(const Uuid& id) const = 0;
  virtual Result<std::optional<CreditMemo>, CommerceError> get_credit_memo_by_number(
      const std::string& number) const = 0;
  virtual Result<std::vector<CreditMemo>, CommerceError> list_credit_memos(CreditMemoFilter filter) const = 0;
  virtual Result<CreditMemo, CommerceError> apply_credit_memo(ApplyCreditMemo input) const = 0;
  virtual Result<CreditMemo, CommerceError> void_credit_memo(const Uuid& id) const = 0;
  virtual Result<std::vector<CreditMemo>, CommerceError> list_credit_memos_for_customer(
      const Uuid& customer_id) const = 0;

  // All or nothing. Beyond the invoice checks, a payment's applications
  // (earlier ones and this call's) may not exceed its amount, and when the
  // payment names a customer the invoices must be that customer's.
  virtual Result<std::vector<PaymentApplication>, CommerceError> apply_payment(ApplyPayment input) const = 0;
  virtual Result<std::vector<PaymentApplication>, CommerceError> list_payment_applications(
      const Uuid& payment_id) const = 0;
  // One write unit: the application goes and its amount leaves the invoice.
  virtual Status<CommerceError> unapply_payment(const Uuid& application_id) const = 0;

  // None when no customer row has the id; voided memos add no credit.
  virtual Result<std::optional<CustomerBalance>, CommerceError> get_customer_balance(
      const Uuid& customer_id) const = 0;
  virtual Result<CustomerStatement, CommerceError> get_customer_statement(StatementRequest request) const = 0;

  virtual Result<Decimal, CommerceError> get_aging_totals() const = 0;
  // (open receivables / sales of the last `days` days) x days; 0 without
  // sales. A negative `days` is a ValidationError.
  virtual Result<Decimal, CommerceError> get_dso(std::int32_t days) const = 0;
  virtual Result<std::optional<std::int32_t>, CommerceError> get_average_days_to_pay(
      const Uuid& customer_id) const = 0;
  // The balances of the ids that name a customer, in order.
  virtual Result<std::vector<CustomerBalance>, CommerceError> get_customer_balances_batch(
      std::vector<Uuid> customer_ids) const = 0;
};

class SqliteAccountsReceivableRepository final : public AccountsReceivableRepository {
 public:
  explicit SqliteAccountsReceivableRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<ArAgingSummary, CommerceError> get_aging_summary() const override;
  Result<std::optional<CustomerAging>, CommerceError> get_customer_aging(const Uuid& customer_id) const override;
  Result<std::vector<CustomerAging>, CommerceError> get_aging_by_customer(AgingFilter filter) const override;
  Result<CollectionActivity, CommerceError> record_collection_activity(CreateCollectionActivity input) const override;
  Result<std::vector<CollectionActivity>, CommerceError> list_collection_activities(
      CollectionActivityFilter filter) const override;
  Status<CommerceError> set_collection_status(const Uuid& invoice_id, CollectionStatus status) const override;
  Result<std::vector<Invoice>, CommerceError> get_invoices_due_for_dunning() const override;
  Result<CollectionActivity, CommerceError> record_dunning_letter(
      const Uuid& invoice_id, DunningLetterType letter_type, std::optional<std::string> performed_by) const override;
  Result<WriteOff, CommerceError> write_off_invoice(CreateWriteOff input) const override;
  Result<std::optional<WriteOff>, CommerceError> get_write_off(const Uuid& id) const override;
  Result<std::vector<WriteOff>, CommerceError> list_write_offs(WriteOffFilter filter) const override;
  Result<WriteOff, CommerceError> reverse_write_off(const Uuid& id) const override;
  Result<CreditMemo, CommerceError> create_credit_memo(CreateCreditMemo input) const override;
  Result<std::optional<CreditMemo>, CommerceError> get_credit_memo(const Uuid& id) const override;
  Result<std::optional<CreditMemo>, CommerceError> get_credit_memo_by_number(const std::string& number) const override;
  Result<std::vector<CreditMemo>, CommerceError> list_credit_memos(CreditMemoFilter filter) const override;
  Result<CreditMemo, CommerceError> apply_credit_memo(ApplyCreditMemo input) const override;
  Result<CreditMemo, CommerceError> void_credit_memo(const Uuid& id) const override;
  Result<std::vector<CreditMemo>, CommerceError> list_credit_memos_for_customer(const Uuid& customer_id) const override;
  Result<std::vector<PaymentApplication>, CommerceError> apply_payment(ApplyPayment input) const override;
  Result<std::vector<PaymentApplication>, CommerceError> list_payment_applications(
      const Uuid& payment_id) const override;
  Status<CommerceError> unapply_payment(const Uuid& application_id) const override;
  Result<std::optional<CustomerBalance>, CommerceError> get_customer_balance(const Uuid& customer_id) const override;
  Result<CustomerStatement, CommerceError> get_customer_statement(StatementRequest request) const override;
  Result<Decimal, CommerceError> get_aging_totals() const override;
  Result<Decimal, CommerceError> get_dso(std::int32_t days) const override;
  Result<std::optional<std::int32_t>, CommerceError> get_average_days_to_pay(const Uuid& customer_id) const override;
  Result<std::vector<CustomerBalance>, CommerceError> get_customer_balances_batch(
      std::vector<Uuid> customer_ids) const override;

 private:
  storage::DbPool pool_;
};

// The invoice's customer on its own pooled connection; NotFound without a row.
Result<Uuid, CommerceError> get_invoice_customer_id(const storage::DbPool& pool, const Uuid& invoice_id);

}  // namespace kestrune::invoicing
