// SQLite purchase orders: the batch operations. The item-by-item forms run
// the single operation per entry; the all-or-nothing forms run one
// "BEGIN IMMEDIATE" transaction and read their results inside it, so an item
// later in a batch sees what the items before it wrote.
#include <utility>

#include "engine/domains/procurement/purchase_order_repository.hpp"
#include "engine/domains/procurement/purchase_order_rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// SQLite numbers parameters from 1, so ids[0] goes to position 1. The statement needs exactly as
// many marks as there are ids, which is why callers build both from the same vector.
void bind_ids(Statement& s, const std::vector<Uuid>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) s.bind_text(static_cast<int>(i + 1), ids[i].to_string());
}

// Gives run_batch_items the text that identifies an entry. Updates and deletes pass it;
// create_batch passes none, as its inputs have no order id yet.
std::optional<std::string> key_of_id(const Uuid& id) { return id.to_string(); }

}  // namespace

Result<BatchResult<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::create_batch(
    std::vector<CreatePurchaseOrder> inputs) const {
  return run_batch_items(std::move(inputs), [&](CreatePurchaseOrder&& input) { return create(std::move(input)); });
}

Result<std::vector<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::create_batch_atomic(
    std::vector<CreatePurchaseOrder> inputs) const {
  // The size check comes first and needs no connection, so an oversized batch fails before a
  // transaction is opened. The empty batch returns next, also without taking the write lock.
  KR_TRY(check_batch_size(inputs.size()));
  if (inputs.empty()) return std::vector<PurchaseOrder>();
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Result<std::vector<PurchaseOrder>, SqliteAccessError> {
    // Declared inside the body, so a list begun by a failed attempt cannot leak into another one.
    std::vector<PurchaseOrder> created;
    created.reserve(inputs.size());
    for (const CreatePurchaseOrder& input : inputs) {
      // The first failing insert or read leaves the body with its error, and the orders inserted
      // before it go with the transaction.
      KR_ASSIGN(Uuid id, insert_purchase_order(c, input));
      KR_ASSIGN(PurchaseOrder stored, require_purchase_order(c, id));
      created.push_back(std::move(stored));
    }
    return created;
  });
}

Result<BatchResult<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::update_batch(
    std::vector<std::pair<Uuid, UpdatePurchaseOrder>> updates) const {
  // The callback moves the changes out of the pair but only reads the id, so the id in the entry
  // stays intact.
  return run_batch_items(
      std::move(updates),
      [&](std::pair<Uuid, UpdatePurchaseOrder>&& u) { return update(u.first, std::move(u.second)); },
      [](const std::pair<Uuid, UpdatePurchaseOrder>& u) { return key_of_id(u.first); });
}

Result<std::vector<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdatePurchaseOrder>> updates) const {
  KR_TRY(check_batch_size(updates.size()));
  if (updates.empty()) return std::vector<PurchaseOrder>();
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Result<std::vector<PurchaseOrder>, SqliteAccessError> {
    std::vector<PurchaseOrder> updated;
    updated.reserve(updates.size());
    // Each result is read right after its own update. For the ids A, B, A the list has three
    // entries, and the first A does not show the third entry's changes.
    for (const auto& [id, changes] : updates) {
      KR_TRY(update_purchase_order_header(c, id, changes));
      KR_ASSIGN(PurchaseOrder stored, require_purchase_order(c, id));
      updated.push_back(std::move(stored));
    }
    return updated;
  });
}

Result<BatchResult<Uuid>, CommerceError> SqlitePurchaseOrderRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        KR_TRY(delete_order(id));
        return id;
      },
      key_of_id);
}

Status<CommerceError> SqlitePurchaseOrderRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  // One mark per id, built once and used by both deletes, so they cover the same set of orders.
  const std::string in_list = placeholders(ids.size());
  return run_purchase_order_transaction(pool_, [&](Connection& c) -> Status<SqliteAccessError> {
    // Every id is checked before anything is removed, so one order that is
    // not a draft (or not there) keeps the whole batch.
    for (const Uuid& id : ids) {
      KR_ASSIGN(PurchaseOrderStatus status, read_purchase_order_status(c, id));
      if (status != PurchaseOrderStatus::Draft) {
        return Err(boxed(CommerceError::validation_error("Can only delete draft purchase orders")));
      }
    }
    // Lines are removed before their orders, so no line refers to an order that is already gone. A
    // duplicate id does no harm: both checks pass because nothing is deleted yet, and IN matches
    // the row once.
    for (const char* head : {"DELETE FROM purchase_order_items WHERE purchase_order_id IN (",
                             "DELETE FROM purchase_orders WHERE id IN ("}) {
      // Prepared without the statement cache, since the text changes with the number of ids.
      KR_ASSIGN(Statement remove, c.prepare(std::string(head) + in_list + ")"));
      bind_ids(remove, ids);
      KR_TRY(remove.execute());
    }
    return Unit{};
  });
}

Result<std::vector<PurchaseOrder>, CommerceError> SqlitePurchaseOrderRepository::get_batch(
    std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<PurchaseOrder>();
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<PurchaseOrder>, SqliteAccessError> {
    // The query has no ORDER BY and IN matches a row once, so callers cannot pair results with ids
    // by position: asking for A, A and an unknown id selects one row. Match on the order's id
    // instead.
    KR_ASSIGN(Statement select, c.prepare("SELECT * FROM purchase_orders WHERE id IN (" + placeholders(ids.size()) + ")"));
    bind_ids(select, ids);
    return read_orders_with_items(c, select);
  });
}

}  // namespace kestrune::procurement
