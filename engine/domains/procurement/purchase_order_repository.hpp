// PurchaseOrderRepository: the storage interface of suppliers, purchase
// orders and their lines, and its SQLite implementation, which holds nothing
// but the pool handle. Every operation returns its value or a CommerceError;
// none publishes an event or writes an outbox row.
//
// Transactions. Creation, header and line changes, deletion, supplier
// updates and the all-or-nothing batches run one plain "BEGIN IMMEDIATE"
// transaction and read their result inside it, so a call that answers a
// failure has stored nothing. The status operations and `receive` run as the
// retrying write unit: the status is read, tested and written under one write
// lock, so a change committed by another connection in between is seen, never
// overwritten. Supplier creation and deactivation are single autocommit
// statements.
//
// Nothing about a line is validated: zero or negative quantities and costs
// are stored as given, in every status of the order.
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
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/procurement/purchase_order_model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::procurement {

// ---- Inputs ----

// One line of a new order; also the values add_item writes and update_item
// writes over a line.
struct CreatePurchaseOrderItem {
  std::optional<Uuid> product_id;  // not written by update_item
  std::string sku;
  std::string name;
  std::optional<std::string> supplier_sku;
  Decimal quantity;  // becomes quantity_ordered
  std::optional<std::string> unit_of_measure;  // not written by update_item
  Decimal unit_cost;
  std::optional<Decimal> tax_amount;       // 0 when absent
  std::optional<Decimal> discount_amount;  // 0 when absent
  std::optional<Instant> expected_date;
  std::optional<std::string> notes;
};

struct CreatePurchaseOrder {
  Uuid supplier_id;                        // must exist
  std::optional<Instant> order_date;       // now
  std::optional<Instant> expected_date;
  std::optional<std::string> ship_to_address;
  std::optional<std::string> ship_to_city;
  std::optional<std::string> ship_to_state;
  std::optional<std::string> ship_to_postal_code;
  std::optional<std::string> ship_to_country;
  std::optional<PaymentTerms> payment_terms;  // the supplier's
  std::optional<CurrencyCode> currency;       // the supplier's
  std::optional<Decimal> tax_amount;          // 0
  std::optional<Decimal> shipping_cost;       // 0
  std::optional<Decimal> discount_amount;     // 0
  std::optional<std::string> notes;
  std::optional<std::string> supplier_notes;
  std::vector<CreatePurchaseOrderItem> items;  // stored in this order
};

// Header changes; an absent field keeps the stored value (none can be
// returned to NULL). Supplier, currency, order date, status, approval and
// sending are not changed here.
struct UpdatePurchaseOrder {
  std::optional<Instant> expected_date;
  std::optional<std::string> ship_to_address;
  std::optional<std::string> ship_to_city;
  std::optional<std::string> ship_to_state;
  std::optional<std::string> ship_to_postal_code;
  std::optional<std::string> ship_to_country;
  std::optional<PaymentTerms> payment_terms;
  std::optional<Decimal> tax_amount;
  std::optional<Decimal> shipping_cost;
  std::optional<Decimal> discount_amount;
  std::optional<std::string> notes;
  std::optional<std::string> supplier_notes;
  std::optional<std::string> supplier_reference;
};

// The keyset position after which a page starts: the last order already seen.
struct PurchaseOrderCursor {
  std::string order_date;  // exactly as stored in the column
  std::string id;
};

// Every field narrows; dates and totals are inclusive bounds.
struct PurchaseOrderFilter {
  std::optional<Uuid> supplier_id;
  std::optional<PurchaseOrderStatus> status;  // compared with the stored text
  std::optional<Instant> from_date;           // order_date, compared as RFC 3339 text
  std::optional<Instant> to_date;
  std::optional<Decimal> min_total;  // compared as CAST(total AS REAL)
  std::optional<Decimal> max_total;
  std::optional<PurchaseOrderCursor> cursor;
  std::optional<std::uint32_t> limit;   // 500; at most 1000
  std::optional<std::uint32_t> offset;  // 0; ignored with a cursor
};

struct ReceivePurchaseOrderItem {
  Uuid item_id;      // a line of the order
  Decimal quantity;  // received now; above zero
};

struct ReceivePurchaseOrder {
  std::vector<ReceivePurchaseOrderItem> items;  // booked in this order; may be empty
};

struct CreateSupplier {
  std::string name;
  std::optional<std::string> supplier_code;  // generated when absent
  std::optional<std::string> contact_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> website;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country;
  std::optional<std::string> tax_id;
  std::optional<std::int32_t> lead_time_days;
  std::optional<Decimal> minimum_order;
  std::optional<CurrencyCode> currency;       // USD
  std::optional<PaymentTerms> payment_terms;  // due_on_receipt
  std::optional<std::string> notes;
};

// An absent field keeps the stored value; the code and created_at never change.
struct UpdateSupplier {
  std::optional<std::string> name;
  std::optional<std::string> contact_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> website;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country;
  std::optional<std::string> tax_id;
  std::optional<std::string> notes;
  std::optional<std::int32_t> lead_time_days;
  std::optional<Decimal> minimum_order;
  std::optional<CurrencyCode> currency;
  std::optional<bool> is_active;
  std::optional<PaymentTerms> payment_terms;
};

struct SupplierFilter {
  std::optional<std::string> search;        // a literal part of the name, ASCII case ignored
  std::optional<std::string> country;       // exact
  std::optional<std::uint32_t> limit;       // 100; no maximum
  std::optional<std::uint32_t> offset;      // 0
  std::optional<bool> active_only;          // only true narrows
};

// Rows of the supplier list without a limit.
inline constexpr std::uint32_t kDefaultSupplierPage = 100;

class PurchaseOrderRepository {
 public:
  virtual ~PurchaseOrderRepository() = default;

  // ---- Suppliers ----
  // Active, with a generated "SUP-..." code unless one is given, terms
  // due_on_receipt and currency USD by default. A code in use is a Conflict.
  virtual Result<Supplier, CommerceError> create_supplier(CreateSupplier input) const = 0;
  virtual Result<std::optional<Supplier>, CommerceError> get_supplier(const Uuid& id) const = 0;
  // Exact, case-sensitive match.
  virtual Result<std::optional<Supplier>, CommerceError> get_supplier_by_code(const std::string& code) const = 0;
  // NotFound for an unknown id.
  virtual Result<Supplier, CommerceError> update_supplier(const Uuid& id, UpdateSupplier changes) const = 0;
  // By name in byte order (upper case before lower case); 100 rows by default.
  virtual Result<std::vector<Supplier>, CommerceError> list_suppliers(SupplierFilter filter) const = 0;
  // Deactivates; an unknown id succeeds. Rows are never removed.
  virtual Status<CommerceError> delete_supplier(const Uuid& id) const = 0;

  // ---- Orders ----
  // A draft with a generated number, the supplier's terms and currency where
  // none are given, its lines and its totals. NotFound for an unknown supplier.
  virtual Result<PurchaseOrder, CommerceError> create(CreatePurchaseOrder input) const = 0;
  virtual Result<std::optional<PurchaseOrder>, CommerceError> get(const Uuid& id) const = 0;
  // Exact, case-sensitive match.
  virtual Result<std::optional<PurchaseOrder>, CommerceError> get_by_number(const std::string& number) const = 0;
  // In any status; totals recomputed. NotFound for an unknown id.
  virtual Result<PurchaseOrder, CommerceError> update(const Uuid& id, UpdatePurchaseOrder changes) const = 0;
  // Newest order_date first (then id descending), each with its lines.
  virtual Result<std::vector<PurchaseOrder>, CommerceError> list(PurchaseOrderFilter filter) const = 0;
  virtual Result<std::vector<PurchaseOrder>, CommerceError> list_for_supplier(const Uuid& supplier_id) const = 0;

  // ---- Workflow ----
  // Drafts only ("Can only delete draft purchase orders"), with their lines.
  virtual Status<CommerceError> delete_order(const Uuid& id) const = 0;
  // Each moves the order to its status when the status machine allows it
  // or the order already has it; otherwise "Cannot transition purchase order
  // from <current> to <target>".
  virtual Result<PurchaseOrder, CommerceError> submit(const Uuid& id) const = 0;
  // approved_by is stored as given: a label the host vouches for.
  virtual Result<PurchaseOrder, CommerceError> approve(const Uuid& id, const std::string& approved_by) const = 0;
  virtual Result<PurchaseOrder, CommerceError> send(const Uuid& id) const = 0;
  // Keeps the stored reference when none is given.
  virtual Result<PurchaseOrder, CommerceError> acknowledge(
      const Uuid& id, const std::optional<std::string>& supplier_reference) const = 0;
  virtual Result<PurchaseOrder, CommerceError> hold(const Uuid& id) const = 0;
  virtual Result<PurchaseOrder, CommerceError> cancel(const Uuid& id) const = 0;
  // Books received quantities on the lines ("Received quantity must be
  // greater than zero", "Receiving <total> would exceed ordered quantity
  // <ordered> for item <id>") and derives partially_received or received
  // from all lines. Only sent, acknowledged, partially_received and received
  // orders accept it ("Cannot receive against purchase order in status <s>").
  virtual Result<PurchaseOrder, CommerceError> receive(const Uuid& id, ReceivePurchaseOrder input) const = 0;
  virtual Result<PurchaseOrder, CommerceError> complete(const Uuid& id) const = 0;

  // ---- Lines (any status) ----
  // The order's totals follow in the same transaction. An unknown order is
  // refused by the foreign key (ValidationError).
  virtual Result<PurchaseOrderItem, CommerceError> add_item(const Uuid& order_id,
                                                            CreatePurchaseOrderItem item) const = 0;
  // Replaces sku, name, supplier_sku, quantity, cost, tax, discount,
  // expected_date and notes (absent ones become NULL or 0); keeps the
  // product, the unit and the received quantity.
  virtual Result<PurchaseOrderItem, CommerceError> update_item(const Uuid& item_id,
                                                               CreatePurchaseOrderItem item) const = 0;
  virtual Status<CommerceError> delete_item(const Uuid& item_id) const = 0;
  // An unknown order has no lines.
  virtual Result<std::vector<PurchaseOrderItem>, CommerceError> get_items(const Uuid& order_id) const = 0;

  // ---- Counts ----
  // What list finds without paging.
  virtual Result<std::int64_t, CommerceError> count(PurchaseOrderFilter filter) const = 0;
  // What list_suppliers finds without paging.
  virtual Result<std::int64_t, CommerceError> count_suppliers(SupplierFilter filter) const = 0;

  // ---- Batches (at most 1000 items) ----
  virtual Result<BatchResult<PurchaseOrder>, CommerceError> create_batch(
      std::vector<CreatePurchaseOrder> inputs) const = 0;
  virtual Result<std::vector<PurchaseOrder>, CommerceError> create_batch_atomic(
      std::vector<CreatePurchaseOrder> inputs) const = 0;
  virtual Result<BatchResult<PurchaseOrder>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdatePurchaseOrder>> updates) const = 0;
  virtual Result<std::vector<PurchaseOrder>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdatePurchaseOrder>> updates) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The found orders with their lines, in the order SQLite yields them.
  virtual Result<std::vector<PurchaseOrder>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class SqlitePurchaseOrderRepository final : public PurchaseOrderRepository {
 public:
  explicit SqlitePurchaseOrderRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Supplier, CommerceError> create_supplier(CreateSupplier input) const override;
  Result<std::optional<Supplier>, CommerceError> get_supplier(const Uuid& id) const override;
  Result<std::optional<Supplier>, CommerceError> get_supplier_by_code(const std::string& code) const override;
  Result<Supplier, CommerceError> update_supplier(const Uuid& id, UpdateSupplier changes) const override;
  Result<std::vector<Supplier>, CommerceError> list_suppliers(SupplierFilter filter) const override;
  Status<CommerceError> delete_supplier(const Uuid& id) const override;

  Result<PurchaseOrder, CommerceError> create(CreatePurchaseOrder input) const override;
  Result<std::optional<PurchaseOrder>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<PurchaseOrder>, CommerceError> get_by_number(const std::string& number) const override;
  Result<PurchaseOrder, CommerceError> update(const Uuid& id, UpdatePurchaseOrder changes) const override;
  Result<std::vector<PurchaseOrder>, CommerceError> list(PurchaseOrderFilter filter) const override;
  Result<std::vector<PurchaseOrder>, CommerceError> list_for_supplier(const Uuid& supplier_id) const override;

  Status<CommerceError> delete_order(const Uuid& id) const override;
  Result<PurchaseOrder, CommerceError> submit(const Uuid& id) const override;
  Result<PurchaseOrder, CommerceError> approve(const Uuid& id, const std::string& approved_by) const override;
  Result<PurchaseOrder, CommerceError> send(const Uuid& id) const override;
  Result<PurchaseOrder, CommerceError> acknowledge(const Uuid& id,
                                                   const std::optional<std::string>& supplier_reference) const override;
  Result<PurchaseOrder, CommerceError> hold(const Uuid& id) const override;
  Result<PurchaseOrder, CommerceError> cancel(const Uuid& id) const override;
  Result<PurchaseOrder, CommerceError> receive(const Uuid& id, ReceivePurchaseOrder input) const override;
  Result<PurchaseOrder, CommerceError> complete(const Uuid& id) const override;

  Result<PurchaseOrderItem, CommerceError> add_item(const Uuid& order_id, CreatePurchaseOrderItem item) const override;
  Result<PurchaseOrderItem, CommerceError> update_item(const Uuid& item_id,
                                                       CreatePurchaseOrderItem item) const override;
  Status<CommerceError> delete_item(const Uuid& item_id) const override;
  Result<std::vector<PurchaseOrderItem>, CommerceError> get_items(const Uuid& order_id) const override;

  Result<std::int64_t, CommerceError> count(PurchaseOrderFilter filter) const override;
  Result<std::int64_t, CommerceError> count_suppliers(SupplierFilter filter) const override;

  Result<BatchResult<PurchaseOrder>, CommerceError> create_batch(std::vector<CreatePurchaseOrder> inputs) const override;
  Result<std::vector<PurchaseOrder>, CommerceError> create_batch_atomic(
      std::vector<CreatePurchaseOrder> inputs) const override;
  Result<BatchResult<PurchaseOrder>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdatePurchaseOrder>> updates) const override;
  Result<std::vector<PurchaseOrder>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdatePurchaseOrder>> updates) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<PurchaseOrder>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::procurement
