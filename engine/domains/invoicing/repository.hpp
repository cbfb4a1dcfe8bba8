// InvoiceRepository: the storage interface of invoices and their lines, and
// its SQLite implementation, which holds nothing but the pool handle.
//
// Creation, header update, deletion, recalculation and the atomic batches
// each run one plain "BEGIN IMMEDIATE" transaction without busy retry and
// read their result inside it, so a call that answers a failure has stored
// nothing. record_payment is the one retrying write unit. Status changes and
// line operations are single autocommit statements. No operation publishes
// an event or writes an outbox row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/invoicing/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::invoicing {

// One line to write (creation, add_item, update_item). Nothing is validated.
struct InvoiceItemInput {
  std::string description;
  std::optional<std::string> sku;
  std::optional<std::string> unit_of_measure;
  Decimal quantity;
  Decimal unit_price;
  std::optional<Decimal> discount_amount;  // 0 when absent
  std::optional<Decimal> tax_amount;       // 0 when absent
  std::optional<std::int32_t> sort_order;  // the line's position at creation, 0 in add/update
  std::optional<Uuid> order_item_id;
  std::optional<Uuid> product_id;
};

struct CreateInvoice {
  Uuid customer_id;
  std::optional<Uuid> order_id;
  std::optional<InvoiceType> invoice_type;           // standard
  std::optional<Instant> invoice_date;               // now
  std::optional<Instant> due_date;                   // invoice_date + terms days, or 30 days
  std::optional<std::int32_t> payment_terms_days;    // only for the default due date
  std::optional<std::string> payment_terms;
  std::optional<CurrencyCode> currency;              // USD
  std::optional<std::string> billing_name;
  std::optional<std::string> billing_email;
  std::optional<std::string> billing_address;
  std::optional<std::string> billing_city;
  std::optional<std::string> billing_state;
  std::optional<std::string> billing_postal_code;
  std::optional<std::string> billing_country;
  std::optional<Decimal> discount_amount;
  std::optional<Decimal> tax_amount;
  std::optional<Decimal> shipping_amount;
  std::optional<Decimal> discount_percent;
  std::optional<Decimal> tax_rate;
  std::optional<std::string> po_number;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::optional<std::string> footer;
  std::vector<InvoiceItemInput> items;
};

// Header changes; an absent field keeps the stored value.
struct UpdateInvoice {
  std::optional<Instant> due_date;
  std::optional<std::string> payment_terms;
  std::optional<std::string> billing_name;
  std::optional<std::string> billing_email;
  std::optional<std::string> billing_address;
  std::optional<std::string> billing_city;
  std::optional<std::string> billing_state;
  std::optional<std::string> billing_postal_code;
  std::optional<std::string> billing_country;
  std::optional<Decimal> discount_amount;
  std::optional<Decimal> discount_percent;
  std::optional<Decimal> tax_amount;
  std::optional<Decimal> tax_rate;
  std::optional<Decimal> shipping_amount;
  std::optional<std::string> po_number;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::optional<std::string> footer;
};

struct InvoiceFilter {
  std::optional<Uuid> customer_id;
  std::optional<Uuid> order_id;
  std::optional<InvoiceStatus> status;
  std::optional<InvoiceType> invoice_type;
  std::optional<bool> overdue_only;
  std::optional<Instant> invoice_date_from;
  std::optional<Instant> invoice_date_to;
  std::optional<Instant> due_date_from;
  std::optional<Instant> due_date_to;
  std::optional<std::string> search;  // a literal part of the invoice number
  std::optional<Decimal> min_total;
  std::optional<Decimal> max_total;
  std::optional<Decimal> min_balance_due;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct RecordInvoicePayment {
  Decimal amount;
  std::optional<std::string> payment_method;  // not stored
  std::optional<std::string> reference;       // not stored
  std::optional<std::string> notes;           // not stored
};

class InvoiceRepository {
 public:
  virtual ~InvoiceRepository() = default;

  // Draft, read back inside the transaction, with its lines.
  virtual Result<Invoice, CommerceError> create(CreateInvoice input) const = 0;
  // None when nothing matches.
  virtual Result<std::optional<Invoice>, CommerceError> get(const Uuid& id) const = 0;
  virtual Result<std::optional<Invoice>, CommerceError> get_by_number(const std::string& number) const = 0;
  // NotFound for an unknown id; totals recomputed; status kept.
  virtual Result<Invoice, CommerceError> update(const Uuid& id, UpdateInvoice changes) const = 0;
  // Newest invoice_date first, each with its lines; no page unless a limit is given.
  virtual Result<std::vector<Invoice>, CommerceError> list(InvoiceFilter filter) const = 0;
  virtual Result<std::vector<Invoice>, CommerceError> list_for_customer(const Uuid& customer_id) const = 0;
  virtual Result<std::vector<Invoice>, CommerceError> list_for_order(const Uuid& order_id) const = 0;
  // Drafts only ("Can only delete draft invoices"), with their lines.
  virtual Status<CommerceError> delete_invoice(const Uuid& id) const = 0;
  virtual Result<Invoice, CommerceError> send(const Uuid& id) const = 0;
  // sent -> viewed; any other status stays; the first viewed_at is kept.
  virtual Result<Invoice, CommerceError> mark_viewed(const Uuid& id) const = 0;
  // amount_paid + amount, partially_paid or paid; "Invoice payment amount must be positive".
  virtual Result<Invoice, CommerceError> record_payment(const Uuid& id, RecordInvoicePayment payment) const = 0;
  virtual Result<Invoice, CommerceError> void_invoice(const Uuid& id) const = 0;
  virtual Result<Invoice, CommerceError> mark_written_off(const Uuid& id) const = 0;
  virtual Result<Invoice, CommerceError> mark_disputed(const Uuid& id) const = 0;
  // Line writes leave the header totals as they are until recalculate.
  virtual Result<InvoiceItem, CommerceError> add_item(const Uuid& invoice_id, InvoiceItemInput item) const = 0;
  virtual Result<InvoiceItem, CommerceError> update_item(const Uuid& item_id, InvoiceItemInput item) const = 0;
  virtual Status<CommerceError> remove_item(const Uuid& item_id) const = 0;
  virtual Result<std::vector<InvoiceItem>, CommerceError> get_items(const Uuid& invoice_id) const = 0;
  virtual Result<Invoice, CommerceError> recalculate(const Uuid& invoice_id) const = 0;
  // Due before today (UTC) and neither paid nor voided.
  virtual Result<std::vector<Invoice>, CommerceError> get_overdue() const = 0;
  // What list would return for the filter without paging.
  virtual Result<std::int64_t, CommerceError> count(InvoiceFilter filter) const = 0;

  // Batches: at most 1000 entries ("Batch size <n> exceeds maximum of 1000").
  virtual Result<BatchResult<Invoice>, CommerceError> create_batch(std::vector<CreateInvoice> inputs) const = 0;
  virtual Result<std::vector<Invoice>, CommerceError> create_batch_atomic(std::vector<CreateInvoice> inputs) const = 0;
  virtual Result<BatchResult<Invoice>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateInvoice>> updates) const = 0;
  virtual Result<std::vector<Invoice>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateInvoice>> updates) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  virtual Result<std::vector<Invoice>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class SqliteInvoiceRepository final : public InvoiceRepository {
 public:
  explicit SqliteInvoiceRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Invoice, CommerceError> create(CreateInvoice input) const override;
  Result<std::optional<Invoice>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<Invoice>, CommerceError> get_by_number(const std::string& number) const override;
  Result<Invoice, CommerceError> update(const Uuid& id, UpdateInvoice changes) const override;
  Result<std::vector<Invoice>, CommerceError> list(InvoiceFilter filter) const override;
  Result<std::vector<Invoice>, CommerceError> list_for_customer(const Uuid& customer_id) const override;
  Result<std::vector<Invoice>, CommerceError> list_for_order(const Uuid& order_id) const override;
  Status<CommerceError> delete_invoice(const Uuid& id) const override;
  Result<Invoice, CommerceError> send(const Uuid& id) const override;
  Result<Invoice, CommerceError> mark_viewed(const Uuid& id) const override;
  Result<Invoice, CommerceError> record_payment(const Uuid& id, RecordInvoicePayment payment) const override;
  Result<Invoice, CommerceError> void_invoice(const Uuid& id) const override;
  Result<Invoice, CommerceError> mark_written_off(const Uuid& id) const override;
  Result<Invoice, CommerceError> mark_disputed(const Uuid& id) const override;
  Result<InvoiceItem, CommerceError> add_item(const Uuid& invoice_id, InvoiceItemInput item) const override;
  Result<InvoiceItem, CommerceError> update_item(const Uuid& item_id, InvoiceItemInput item) const override;
  Status<CommerceError> remove_item(const Uuid& item_id) const override;
  Result<std::vector<InvoiceItem>, CommerceError> get_items(const Uuid& invoice_id) const override;
  Result<Invoice, CommerceError> recalculate(const Uuid& invoice_id) const override;
  Result<std::vector<Invoice>, CommerceError> get_overdue() const override;
  Result<std::int64_t, CommerceError> count(InvoiceFilter filter) const override;
  Result<BatchResult<Invoice>, CommerceError> create_batch(std::vector<CreateInvoice> inputs) const override;
  Result<std::vector<Invoice>, CommerceError> create_batch_atomic(std::vector<CreateInvoice> inputs) const override;
  Result<BatchResult<Invoice>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateInvoice>> updates) const override;
  Result<std::vector<Invoice>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateInvoice>> updates) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Invoice>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::invoicing
