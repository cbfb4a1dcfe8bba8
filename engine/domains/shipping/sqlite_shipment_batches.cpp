// SQLite shipment batches: item by item through the single operations, or
// all-or-nothing in one "BEGIN IMMEDIATE" transaction (no busy retry), and
// the read of many shipments by id.
#include <string>

#include "engine/domains/shipping/repository.hpp"
#include "engine/domains/shipping/sqlite_shipment_rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::shipping {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Cancels by status and keeps the row. The time is parameter 1 and the id parameter 2, in the
// order in which they appear in the text.
constexpr std::string_view kCancel = "UPDATE shipments SET status = 'cancelled', updated_at = ? WHERE id = ?";

// Key function that update_batch and delete_batch give to run_batch_items for their entries.
// create_batch passes none, because its inputs have no id yet.
std::optional<std::string> id_key(const Uuid& id) { return id.to_string(); }

using storage::placeholders;

}  // namespace

Result<BatchResult<Shipment>, CommerceError> SqliteShipmentRepository::create_batch(
    std::vector<CreateShipment> inputs) const {
  return run_batch_items(std::move(inputs), [&](CreateShipment&& input) { return create(std::move(input)); });
}

Result<std::vector<Shipment>, CommerceError> SqliteShipmentRepository::create_batch_atomic(
    std::vector<CreateShipment> inputs) const {
  // The size check and the empty case come before the pool is used, so neither takes a connection
  // or opens a transaction.
  KR_TRY(check_batch_size(inputs.size()));
  if (inputs.empty()) return std::vector<Shipment>();
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) {
    return storage::run_immediate_transaction(c, [&](Connection& tx) -> Result<std::vector<Shipment>, SqliteAccessError> {
      std::vector<Shipment> created;
      created.reserve(inputs.size());
      for (CreateShipment& input : inputs) {
        // The input is moved from, so this lambda can go over the inputs just once. The first
        // failing insert returns from it, and the shipments inserted before it are given up with
        // the transaction.
        KR_ASSIGN(Shipment shipment, insert_shipment(tx, std::move(input)));
        created.push_back(std::move(shipment));
      }
      return created;
    });
  });
}

Result<BatchResult<Shipment>, CommerceError> SqliteShipmentRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateShipment>> updates) const {
  return run_batch_items(
      std::move(updates),
      [&](std::pair<Uuid, UpdateShipment>&& entry) { return update(entry.first, std::move(entry.second)); },
      [](const std::pair<Uuid, UpdateShipment>& entry) { return id_key(entry.first); });
}

Result<std::vector<Shipment>, CommerceError> SqliteShipmentRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdateShipment>> updates) const {
  KR_TRY(check_batch_size(updates.size()));
  if (updates.empty()) return std::vector<Shipment>();
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) {
    return storage::run_immediate_transaction(c, [&](Connection& tx) -> Result<std::vector<Shipment>, SqliteAccessError> {
      // Each entry loads the stored shipment through tx, so a second entry for the same id merges
      // onto the result of the first. An id with no row fails the whole batch with not found.
      for (const auto& [id, update] : updates) KR_TRY(write_merged_update(tx, id, update, Instant::now()));
      // Read inside the transaction: a failing read rolls the batch back
      // instead of reporting failure for changes that stay committed.
      std::vector<Shipment> updated;
      updated.reserve(updates.size());
      // Runs after all the writes and gives one result per entry. An id listed twice therefore
      // appears twice, both times in its final state.
      for (const auto& entry : updates) {
        KR_ASSIGN(std::optional<Shipment> found, load_shipment(tx, entry.first));
        if (found) updated.push_back(std::move(*found));
      }
      return updated;
    });
  });
}

Result<BatchResult<Uuid>, CommerceError> SqliteShipmentRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        // A failed remove returns here with its error; otherwise the id itself is the success
        // value of the item.
        KR_TRY(remove(id));
        return id;
      },
      id_key);
}

Status<CommerceError> SqliteShipmentRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) {
    return storage::run_immediate_transaction(c, [&](Connection& tx) -> Result<Unit, SqliteAccessError> {
      // Cancelling, as the single delete does: lines and events stay.
      const std::string now = Instant::now().to_rfc3339();
      // The entries share one updated_at. In SQLite an UPDATE that matches no row is not an error,
      // so an unknown id does not stop the batch.
      for (const Uuid& id : ids) {
        KR_ASSIGN(Statement s, tx.prepare_cached(kCancel));
        s.bind_text(1, now).bind_text(2, id.to_string());
        KR_TRY(s.execute());
      }
      return Unit{};
    });
  });
}

// The result follows the rows found, not the ids asked for: the query has no ORDER BY, an unknown
// id is simply absent, and an id given twice yields one shipment.
Result<std::vector<Shipment>, CommerceError> SqliteShipmentRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<Shipment>();
  const std::string sql = "SELECT " + std::string(kShipmentColumnList) + " FROM shipments WHERE id IN (" +
                          placeholders(ids.size()) + ")";
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Shipment>, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare(sql));
    for (std::size_t i = 0; i < ids.size(); ++i) s.bind_text(static_cast<int>(i) + 1, ids[i].to_string());
    // Passing false turns off the id spelling check of read_shipment_page, so each row that the IN
    // list matched is mapped.
    return read_shipment_page(c, s, false);
  });
}

}  // namespace kestrune::shipping
