// SQLite cost layers and cost transactions, and the consumption of layers
// first-in-first-out or last-in-first-out.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/cost_accounting/repository.hpp"
#include "engine/domains/cost_accounting/rows.hpp"
#include "engine/domains/cost_accounting/support.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::cost_accounting {

namespace {

using storage::Connection;
using storage::SqliteAccessError;

// The one writer of cost_transactions; the row is not read back.
Result<CostTransaction, SqliteAccessError> insert_cost_transaction(Connection& c, const RecordCostTransaction& in) {
  CostTransaction t;
  t.id = Uuid::new_v4();
  t.created_at = Instant::now();
  // The total is worked out before anything is written, so an overflowing quantity times unit cost
  // returns an error and leaves no row. For example, 4 units at 2.50 are recorded with a total of
  // 10.00.
  KR_ASSIGN(t.total_cost, detail::exact_in_unit(in.quantity.checked_mul(in.unit_cost)));
  t.sku = in.sku;
  t.transaction_type = in.transaction_type;
  t.quantity = in.quantity;
  t.unit_cost = in.unit_cost;
  t.layer_id = in.layer_id;
  t.reference_type = in.reference_type;
  t.reference_id = in.reference_id;
  t.notes = in.notes;
  KR_TRY(storage::run_statement(
      c,
      "INSERT INTO cost_transactions (id, sku, transaction_type, quantity, unit_cost, total_cost, layer_id, "
      "reference_type, reference_id, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {t.id.to_string(), t.sku, std::string(cost_transaction_type_text(t.transaction_type)), t.quantity.to_string(),
       t.unit_cost.to_string(), t.total_cost.to_string(), storage::optional_uuid_param(t.layer_id),
       storage::optional_text_param(t.reference_type), storage::optional_uuid_param(t.reference_id),
       storage::optional_text_param(t.notes), t.created_at.to_rfc3339()}));
  // The caller gets the values built here, with the same id and time that were bound to the
  // insert.
  return t;
}

}  // namespace

// Opens a layer whose remaining quantity equals its full quantity; only consume lowers it
// afterwards in this file. The stored row is read back through get_cost_layer, so the caller sees
// what the row reader makes of it.
Result<CostLayer, CommerceError> SqliteCostAccountingRepository::create_cost_layer(CreateCostLayer input) const {
  const Uuid id = Uuid::new_v4();
  // One text serves as both layer_date and created_at. The layer date is what consume sorts by, so
  // a layer takes its place in the queue from the moment it is created.
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(const Decimal total, detail::exact(input.quantity.checked_mul(input.unit_cost)));
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO cost_layers (id, sku, layer_date, quantity, remaining_quantity, unit_cost, total_cost, "
      "source_type, source_id, lot_id, location_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id.to_string(), input.sku, now, input.quantity.to_string(), input.quantity.to_string(),
       input.unit_cost.to_string(), total.to_string(), std::string(cost_layer_source_text(input.source_type)),
       storage::optional_uuid_param(input.source_id), storage::optional_uuid_param(input.lot_id),
       storage::optional_i32_param(input.location_id), now}));
  KR_ASSIGN(std::optional<CostLayer> stored, get_cost_layer(id));
  // The insert has already been committed on its own, so an absent row here means it went away
  // before the read.
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::optional<CostLayer>, CommerceError> SqliteCostAccountingRepository::get_cost_layer(const Uuid& id) const {
  const std::string sql = "SELECT " + std::string(kCostLayerColumns) + " FROM cost_layers WHERE id = ?";
  return storage::query_optional_row<CostLayer>(pool_, sql, {id.to_string()}, read_cost_layer_row);
}

Result<std::vector<CostLayer>, CommerceError> SqliteCostAccountingRepository::list_cost_layers(
    CostLayerFilter filter) const {
  // The always-true condition gives the query a WHERE clause even when no filter is set, so each
  // filter only has to add to it.
  storage::StatementBuilder q("SELECT " + std::string(kCostLayerColumns) + " FROM cost_layers WHERE 1=1");
  if (filter.sku) q.equal("sku", *filter.sku);
  if (filter.source_type) q.equal("source_type", std::string(cost_layer_source_text(*filter.source_type)));
  q.append(" ORDER BY layer_date ASC");
  // Quantities are written as decimal text, so the test for stock left is made below on parsed
  // Decimal values and not in the SQL.
  const bool remaining_only = filter.remaining_only.value_or(false);
  // With remaining_only set, the limit must stay out of the SQL. If the layers hold 0, 5, 3 and 4
  // and the limit is 2, the answer is 5 and 3; a LIMIT 2 in the query would read 0 and 5 and leave
  // only one.
  if (!remaining_only && filter.limit) q.append(" LIMIT " + std::to_string(*filter.limit));
  KR_ASSIGN(std::vector<CostLayer> layers, storage::query_rows<CostLayer>(pool_, q.sql(), q.params(), read_cost_layer_row));
  if (!remaining_only) return layers;
  // The limit counts layers with stock left, not rows read.
  std::vector<CostLayer> kept;
  for (CostLayer& layer : layers) {
    // The check comes before the push, so a limit of 0 gives an empty list.
    if (filter.limit && kept.size() >= *filter.limit) break;
    if (layer.remaining_quantity.is_positive()) kept.push_back(std::move(layer));
  }
  return kept;
}

// Shared body of consume_fifo and consume_lifo, which differ only in the sort order. It takes
// stock from one layer after another and writes one Issue transaction per layer touched, each at
// that layer's own unit cost. A requested quantity of zero succeeds with an empty list and changes
// nothing.
Result<std::vector<CostTransaction>, CommerceError> SqliteCostAccountingRepository::consume(
    ConsumeCostLayers input, bool newest_first) const {
  const std::string sql = "SELECT " + std::string(kCostLayerColumns) + " FROM cost_layers WHERE sku = ? ORDER BY " +
                          (newest_first ? "layer_date DESC" : "layer_date ASC");
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  // Reading the layers, lowering them and writing the issues form one unit. SQLite takes the write
  // lock when an immediate transaction begins, so no other writer can change the remaining
  // quantities between the read and the updates.
  auto consumed = storage::run_immediate_transaction(
      connection.get(), [&](Connection& c) -> Result<std::vector<CostTransaction>, SqliteAccessError> {
        // The rows are all loaded before the first update, so the loop works from a fixed list
        // while it changes the same table.
        KR_ASSIGN(std::vector<CostLayer> layers, storage::select_rows<CostLayer>(c, sql, {input.sku}, read_cost_layer_row));
        std::vector<CostTransaction> out;
        Decimal remaining = input.quantity;
        for (const CostLayer& layer : layers) {
          if (!layer.remaining_quantity.is_positive()) continue;
          if (!remaining.is_positive()) break;
          // The smaller of the two amounts is taken, so neither the layer nor the open request can
          // fall below zero.
          const Decimal take = layer.remaining_quantity < remaining ? layer.remaining_quantity : remaining;
          KR_ASSIGN(const Decimal left, detail::exact_in_unit(layer.remaining_quantity.checked_sub(take)));
          KR_TRY(storage::run_statement(c, "UPDATE cost_layers SET remaining_quantity = ? WHERE id = ?",
                                        {left.to_string(), layer.id.to_string()}));
          RecordCostTransaction issue{input.sku,   CostTransactionType::Issue, take,         layer.unit_cost,
                                      layer.id,    input.reference_type,        input.reference_id, input.notes};
          KR_ASSIGN(CostTransaction t, insert_cost_transaction(c, issue));
          out.push_back(std::move(t));
          KR_ASSIGN(remaining, detail::exact_in_unit(remaining.checked_sub(take)));
        }
        // A shortage is known only after the layers have been lowered, so the error has to leave
        // the transaction body for those updates to be undone. Asking for 20 when the layers hold
        // 10 and 5 fails as short by 5.
        if (remaining.is_positive()) {
          return Err(SqliteAccessError::boxed(CommerceError::validation_error(
              "Insufficient remaining cost layers for sku " + input.sku + " (short by " + remaining.to_string() + ")")));
        }
        return out;
      });
  if (!consumed.ok()) return Err(storage::map_sqlite_error(std::move(consumed).error()));
  return std::move(consumed).value();
}

// With an older layer of 10 at 2.00 and a newer one of 5 at 3.00, a request for 12 takes 10 and
// then 2, giving issues of 20.00 and 6.00.
Result<std::vector<CostTransaction>, CommerceError> SqliteCostAccountingRepository::consume_fifo(
    ConsumeCostLayers input) const {
  return consume(std::move(input), false);
}

// With those same two layers, a request for 12 takes 5 at 3.00 first and then 7 at 2.00, giving
// issues of 15.00 and 14.00.
Result<std::vector<CostTransaction>, CommerceError> SqliteCostAccountingRepository::consume_lifo(
    ConsumeCostLayers input) const {
  return consume(std::move(input), true);
}

Result<Decimal, CommerceError> SqliteCostAccountingRepository::get_remaining_layer_quantity(
    const std::string& sku) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  const std::string_view params[] = {sku};
  return storage::sum_decimal_column(connection.get(), "SELECT remaining_quantity FROM cost_layers WHERE sku = ?",
                                     params, "cost_layers", "remaining_quantity");
}

// Writes the journal row alone. Even when the input names a layer, that layer's remaining quantity
// stays as it is; lowering it is the work of consume.
Result<CostTransaction, CommerceError> SqliteCostAccountingRepository::record_cost_transaction(
    RecordCostTransaction input) const {
  return storage::run_on_pooled_connection(pool_,
                                           [&](Connection& c) { return insert_cost_transaction(c, input); });
}

Result<std::vector<CostTransaction>, CommerceError> SqliteCostAccountingRepository::list_cost_transactions(
    CostTransactionFilter filter) const {
  storage::StatementBuilder q("SELECT " + std::string(kCostTransactionColumns) + " FROM cost_transactions WHERE 1=1");
  if (filter.sku) q.equal("sku", *filter.sku);
  if (filter.transaction_type) {
    q.equal("transaction_type", std::string(cost_transaction_type_text(*filter.transaction_type)));
  }
  q.append(" ORDER BY created_at DESC");
  // Only a limit is passed on, with no offset, so the caller gets the newest matching
  // transactions.
  q.optional_page(filter.limit, std::nullopt);
  return storage::query_rows<CostTransaction>(pool_, q.sql(), q.params(), read_cost_transaction_row);
}

}  // namespace kestrune::cost_accounting
