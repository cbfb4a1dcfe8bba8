// ReceivingRepository: the storage interface of receiving (receipts, their
// lines, put-away tasks, receipts made from purchase orders, batches), and
// its SQLite implementation, which holds nothing but the pool handle.
//
// Every write is one write unit (storage::run_write_unit: deferred foreign
// keys, "BEGIN IMMEDIATE", busy retry) that reads what it checks and writes
// what it changes on one connection, and reads its result back before
// "COMMIT": a failure leaves nothing written and no other writer can come
// between the check and the change. Reads take a pooled connection without
// a transaction. No operation publishes an event, writes an outbox row or
// touches inventory, purchase orders or warehouse rows; warehouse and
// location keys are checked by the foreign keys alone.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/procurement/receiving_model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::procurement {

// Inserts of a generated receipt number tried before its clash is reported:
// two receipts drawing the same 24 random bits on one day is rare but real.
inline constexpr int kReceiptNumberAttempts = 5;

class ReceivingRepository {
 public:
  virtual ~ReceivingRepository() = default;

  // ---- Receipts ----
  // Status "expected", the lines numbered from 1, the expected quantity the
  // sum of the lines' ("Addition overflowed", a ValidationError, before
  // anything is written). A generated number that clashes is drawn again,
  // up to kReceiptNumberAttempts inserts; a given number that is taken is a
  // Conflict. A warehouse that does not exist fails the foreign key
  // (ValidationError "FOREIGN KEY constraint failed").
  virtual Result<Receipt, CommerceError> create_receipt(CreateReceipt input) const = 0;
  virtual Result<std::optional<Receipt>, CommerceError> get_receipt(const Uuid& id) const = 0;
  // Exact, case-sensitive match.
  virtual Result<std::optional<Receipt>, CommerceError> get_receipt_by_number(
      const std::string& receipt_number) const = 0;
  // Carrier, tracking number, expected date and notes, in any status; the
  // stored value stays where none is given. NotFound for an unknown id.
  virtual Result<Receipt, CommerceError> update_receipt(const Uuid& id, UpdateReceipt changes) const = 0;
  // Newest created_at first; 500 rows by default, at most 1000.
  virtual Result<std::vector<Receipt>, CommerceError> list_receipts(ReceiptFilter filter) const = 0;
  // Only an "expected" receipt ("Can only delete receipts in 'expected'
  // status"); its lines and put-aways go by cascade. NotFound for an
  // unknown id.
  virtual Status<CommerceError> delete_receipt(const Uuid& id) const = 0;

  // ---- Receiving ----
  // expected -> in_progress with received_date ("Can only start receiving
  // for 'expected' receipts").
  virtual Result<Receipt, CommerceError> start_receiving(const Uuid& id) const = 0;
  // On an expected or in-progress receipt ("Receipt must be 'expected' or
  // 'in_progress' to receive items"): an expected one starts; each item adds
  // to its line, found by id within this receipt (NotFound otherwise); a
  // cumulative received or rejected quantity below zero is refused
  // ("Received quantity cannot be negative", "Rejected quantity cannot be
  // negative"). A line at or above its expected quantity is "received",
  // above zero "partially_received", else keeps its status. The receipt's
  // expected and received quantities become the sums over its lines.
  virtual Result<Receipt, CommerceError> receive_items(ReceiveItemsInput input) const = 0;
  // in_progress -> received with completed_date ("Can only complete
  // 'in_progress' receipts"); every line not "rejected" becomes "received".
  virtual Result<Receipt, CommerceError> complete_receiving(const Uuid& id) const = 0;
  // expected or in_progress -> cancelled ("Cannot cancel a receipt in
  // <status> status (goods already received)").
  virtual Result<Receipt, CommerceError> cancel_receipt(const Uuid& id) const = 0;
  // By line number; an unknown receipt gives none.
  virtual Result<std::vector<ReceiptLine>, CommerceError> get_receipt_items(const Uuid& receipt_id) const = 0;
  // The receipts list_receipts would find without paging.
  virtual Result<std::int64_t, CommerceError> count_receipts(ReceiptFilter filter) const = 0;

  // ---- Put-aways ----
  // A "pending" task; the receipt, the line and the locations must exist.
  virtual Result<PutAway, CommerceError> create_put_away(CreatePutAway input) const = 0;
  virtual Result<std::optional<PutAway>, CommerceError> get_put_away(const Uuid& id) const = 0;
  // Oldest created_at first; every row unless a limit is given.
  virtual Result<std::vector<PutAway>, CommerceError> list_put_aways(PutAwayFilter filter) const = 0;
  // The moves take a task from any status. The receipt's put_away_quantity
  // is always the sum of its completed tasks: a move into or out of
  // "completed" recomputes it in the same unit. An unknown id fails with
  // DatabaseError "Failed to assign put-away" (start, cancel alike) and
  // NotFound for complete.
  virtual Result<PutAway, CommerceError> assign_put_away(const Uuid& id, const std::string& assignee) const = 0;
  virtual Result<PutAway, CommerceError> start_put_away(const Uuid& id) const = 0;
  virtual Result<PutAway, CommerceError> complete_put_away(CompletePutAway input) const = 0;
  virtual Result<PutAway, CommerceError> cancel_put_away(const Uuid& id) const = 0;
  // The receipt's pending tasks, oldest first.
  virtual Result<std::vector<PutAway>, CommerceError> list_pending_put_aways(const Uuid& receipt_id) const = 0;
  // The tasks list_put_aways would find without its limit.
  virtual Result<std::int64_t, CommerceError> count_put_aways(PutAwayFilter filter) const = 0;

  // ---- Receipts from purchase orders, batches (any number of items) ----
  // A receipt of type purchase_order announcing every line of the order at
  // its full ordered quantity, each line pointing at its order line
  // (po_line_id), with the order's supplier and reference "purchase_order"
  // and the order's id. NotFound when there is no such order. The order
  // itself is not changed.
  virtual Result<Receipt, CommerceError> create_receipt_from_po(const Uuid& purchase_order_id,
                                                                std::int32_t warehouse_id) const = 0;
  // Each input created as create_receipt alone would; failures per item.
  virtual Result<BatchResult<Receipt>, CommerceError> create_receipts_batch(
      std::vector<CreateReceipt> inputs) const = 0;
  // The found receipts in input order; the first failure ends the call.
  virtual Result<std::vector<Receipt>, CommerceError> get_receipts_batch(const std::vector<Uuid>& ids) const = 0;
};

class SqliteReceivingRepository final : public ReceivingRepository {
 public:
  explicit SqliteReceivingRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Receipt, CommerceError> create_receipt(CreateReceipt input) const override;
  Result<std::optional<Receipt>, CommerceError> get_receipt(const Uuid& id) const override;
  Result<std::optional<Receipt>, CommerceError> get_receipt_by_number(
      const std::string& receipt_number) const override;
  Result<Receipt, CommerceError> update_receipt(const Uuid& id, UpdateReceipt changes) const override;
  Result<std::vector<Receipt>, CommerceError> list_receipts(ReceiptFilter filter) const override;
  Status<CommerceError> delete_receipt(const Uuid& id) const override;
  Result<Receipt, CommerceError> start_receiving(const Uuid& id) const override;
  Result<Receipt, CommerceError> receive_items(ReceiveItemsInput input) const override;
  Result<Receipt, CommerceError> complete_receiving(const Uuid& id) const override;
  Result<Receipt, CommerceError> cancel_receipt(const Uuid& id) const override;
  Result<std::vector<ReceiptLine>, CommerceError> get_receipt_items(const Uuid& receipt_id) const override;
  Result<std::int64_t, CommerceError> count_receipts(ReceiptFilter filter) const override;
  Result<PutAway, CommerceError> create_put_away(CreatePutAway input) const override;
  Result<std::optional<PutAway>, CommerceError> get_put_away(const Uuid& id) const override;
  Result<std::vector<PutAway>, CommerceError> list_put_aways(PutAwayFilter filter) const override;
  Result<PutAway, CommerceError> assign_put_away(const Uuid& id, const std::string& assignee) const override;
  Result<PutAway, CommerceError> start_put_away(const Uuid& id) const override;
  Result<PutAway, CommerceError> complete_put_away(CompletePutAway input) const override;
  Result<PutAway, CommerceError> cancel_put_away(const Uuid& id) const override;
  Result<std::vector<PutAway>, CommerceError> list_pending_put_aways(const Uuid& receipt_id) const override;
  Result<std::int64_t, CommerceError> count_put_aways(PutAwayFilter filter) const override;
  Result<Receipt, CommerceError> create_receipt_from_po(const Uuid& purchase_order_id,
                                                        std::int32_t warehouse_id) const override;
  Result<BatchResult<Receipt>, CommerceError> create_receipts_batch(std::vector<CreateReceipt> inputs) const override;
  Result<std::vector<Receipt>, CommerceError> get_receipts_batch(const std::vector<Uuid>& ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::procurement
