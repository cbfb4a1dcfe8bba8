// SQLite transfer orders: rows, create, reads, ship, receive and cancel.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/domains/inventory/rows.hpp"
#include "engine/domains/inventory/transfer_orders/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/stored_instant.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::inventory {

namespace {

using storage::decimal_to_string;
using storage::instant_to_string;

// Orders whose lines one IN list loads.
constexpr std::size_t kLineLoadChunk = 500;
// In the usual hyphenated UUID text the first eight characters are the group before the first
// hyphen, so an id starting 3f2a9c1e- gives the number TO-3f2a9c1e.
constexpr std::size_t kNumberIdChars = 8;

// Row labels handed to the column parsers together with the column name.
constexpr std::string_view kOrder = "transfer_order";
constexpr std::string_view kItem = "transfer_order_item";

constexpr const char* kInsertOrder =
    "INSERT INTO transfer_orders (id, number, source_warehouse_id, destination_warehouse_id, "
    "status, expected_at, notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Only four values are bound: the SKU and both progress amounts are literals, so a new line starts
// as '' with '0' shipped and '0' received. Amounts are kept as decimal text, hence the quoted
// zeros.
constexpr const char* kInsertItem =
    "INSERT INTO transfer_order_items (id, transfer_order_id, product_id, sku, quantity, "
    "quantity_shipped, quantity_received) VALUES (?, ?, ?, '', ?, '0', '0')";
constexpr const char* kSelectOrder = "SELECT * FROM transfer_orders WHERE id = ?";
// SQL leaves the order of lines with equal SKUs open, so a line has to be identified by its id and
// not by its position.
constexpr const char* kSelectItems =
    "SELECT * FROM transfer_order_items WHERE transfer_order_id = ? ORDER BY sku";
// Copies column to column, so the shipped amount is exactly the stored quantity text and no
// decimal passes through this code. quantity_received is left as it was.
constexpr const char* kShipItems =
    "UPDATE transfer_order_items SET quantity_shipped = quantity WHERE transfer_order_id = ?";
// Shares its parameter order with kSetReceived: status, event time, updated_at, id. set_status
// relies on that order.
constexpr const char* kShipOrder =
    "UPDATE transfer_orders SET status = ?, shipped_at = ?, updated_at = ? WHERE id = ?";
// Matches on the line id alone; receive_line has by then found that line among the lines of the
// requested order.
constexpr const char* kReceiveItem =
    "UPDATE transfer_order_items SET quantity_received = ? WHERE id = ?";
constexpr const char* kSetReceived =
    "UPDATE transfer_orders SET status = ?, received_at = ?, updated_at = ? WHERE id = ?";
// Has one parameter fewer than the two statements that also write an event time, so it must be run
// without one.
constexpr const char* kSetStatus = "UPDATE transfer_orders SET status = ?, updated_at = ? WHERE id = ?";

// Wraps a validation message in the error type that the write unit bodies return.
SqliteAccessError invalid(std::string message) {
  return SqliteAccessError::boxed(CommerceError::validation_error(std::move(message)));
}

using storage::uuid_of;

// Fills the header fields only and leaves items empty; load and list attach the lines afterwards.
// The first column that cannot be read ends the mapping with its error.
Result<TransferOrder, SqliteAccessError> map_order(const Statement& row) {
  TransferOrder o;
  KR_ASSIGN(o.id, uuid_of(row, kOrder, "id"));
  KR_ASSIGN(o.number, text_column(row, "number"));
  KR_ASSIGN(o.source_warehouse_id, uuid_of(row, kOrder, "source_warehouse_id"));
  KR_ASSIGN(o.destination_warehouse_id, uuid_of(row, kOrder, "destination_warehouse_id"));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  // An unknown status text is an error rather than a silent Draft, which is what the default
  // member value would otherwise give. Case does not matter, so "Draft" and "draft" read alike.
  auto parsed = parse_transfer_order_status(status);
  if (!parsed) return Err(enum_column_failure(kTransferOrderStatusTypePath, kOrder, "status", status));
  o.status = *parsed;
  KR_ASSIGN(o.expected_at, storage::opt_instant_of(row, kOrder, "expected_at"));
  KR_ASSIGN(o.shipped_at, storage::opt_instant_of(row, kOrder, "shipped_at"));
  KR_ASSIGN(o.received_at, storage::opt_instant_of(row, kOrder, "received_at"));
  KR_ASSIGN(o.notes, optional_text_column(row, "notes"));
  KR_ASSIGN(o.created_at, storage::instant_of(row, kOrder, "created_at"));
  KR_ASSIGN(o.updated_at, storage::instant_of(row, kOrder, "updated_at"));
  return o;
}

Result<TransferOrderItem, SqliteAccessError> map_item(const Statement& row) {
  TransferOrderItem i;
  KR_ASSIGN(i.id, uuid_of(row, kItem, "id"));
  KR_ASSIGN(i.transfer_order_id, uuid_of(row, kItem, "transfer_order_id"));
  KR_ASSIGN(i.product_id, uuid_of(row, kItem, "product_id"));
  KR_ASSIGN(i.sku, text_column(row, "sku"));
  KR_ASSIGN(i.quantity, storage::decimal_of(row, kItem, "quantity"));
  KR_ASSIGN(i.quantity_shipped, storage::decimal_of(row, kItem, "quantity_shipped"));
  KR_ASSIGN(i.quantity_received, storage::decimal_of(row, kItem, "quantity_received"));
  return i;
}

// A missing order is a success holding an empty optional, which get passes on as it is and require
// turns into a failure. An order without line rows comes back with an empty items vector.
Result<std::optional<TransferOrder>, SqliteAccessError> load(Connection& connection, const Uuid& id) {
  const std::string id_text = id.to_string();
  TransferOrder order;
  {
    // The inner scope ends the order statement before the line query is prepared; what is needed
    // from the row is already in order by then.
    KR_ASSIGN(Statement select, connection.prepare_cached(kSelectOrder));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool found, select.step());
    if (!found) return std::optional<TransferOrder>();
    KR_ASSIGN(order, map_order(select));
  }
  KR_ASSIGN(Statement items, connection.prepare_cached(kSelectItems));
  items.bind_text(1, id_text);
  for (;;) {
    KR_ASSIGN(bool has_row, items.step());
    if (!has_row) break;
    KR_ASSIGN(TransferOrderItem item, map_item(items));
    order.items.push_back(std::move(item));
  }
  return std::optional<TransferOrder>(std::move(order));
}

// Used at both ends of a write: first to fail on an unknown id, then to read the order back, so
// that callers receive what was stored and not a copy patched in memory.
Result<TransferOrder, SqliteAccessError> require(Connection& connection, const Uuid& id) {
  KR_ASSIGN(std::optional<TransferOrder> order, load(connection, id));
  if (!order) return Err(SqliteAccessError::no_row());
  return std::move(*order);
}

// Whether `at` holds a value must agree with the statement: kShipOrder and kSetReceived need it,
// kSetStatus must go without. With it, now is parameter 3 and the id 4; without it they are 2 and
// 3. A mismatch would shift the later values onto the wrong parameters.
Status<SqliteAccessError> set_status(Connection& connection, const char* sql, const Uuid& id,
                                     TransferOrderStatus status, const std::optional<std::string>& at,
                                     const std::string& now) {
  KR_ASSIGN(Statement update, connection.prepare_cached(sql));
  int p = 1;
  update.bind_text(p++, transfer_order_status_text(status));
  if (at) update.bind_text(p++, *at);
  update.bind_text(p++, now);
  update.bind_text(p, id.to_string());
  KR_TRY(update.execute());
  return Unit{};
}

}  // namespace

Result<TransferOrder, CommerceError> SqliteTransferOrderRepository::create(
    CreateTransferOrder request) const {
  if (request.source_warehouse_id == request.destination_warehouse_id)
    return Err(CommerceError::validation_error("source and destination warehouses must differ"));
  if (request.items.empty())
    return Err(CommerceError::validation_error("a transfer order requires at least one item"));
  // All ids are chosen before the write unit starts, and item_ids[i] belongs to request.items[i],
  // so both vectors must keep the same length and order.
  const Uuid id = Uuid::new_v4();
  std::vector<Uuid> item_ids;
  for (std::size_t i = 0; i < request.items.size(); ++i) item_ids.push_back(Uuid::new_v4());
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<TransferOrder, SqliteAccessError> {
    const std::string id_text = id.to_string();
    // One reading of the clock serves both timestamps, so created_at equals updated_at on a new
    // order.
    const std::string now = instant_to_string(Instant::now());
    {
      KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertOrder));
      insert.bind_text(1, id_text)
          .bind_text(2, "TO-" + id_text.substr(0, kNumberIdChars))
          .bind_text(3, request.source_warehouse_id.to_string())
          .bind_text(4, request.destination_warehouse_id.to_string())
          .bind_text(5, transfer_order_status_text(TransferOrderStatus::Draft));
      if (request.expected_at) insert.bind_text(6, instant_to_string(*request.expected_at));
      else insert.bind_null(6);
      insert.bind_optional_text(7, request.notes).bind_text(8, now).bind_text(9, now);
      KR_TRY(insert.execute());
    }
    // Each requested item becomes a line of its own; two items with the same product are not
    // merged.
    for (std::size_t i = 0; i < request.items.size(); ++i) {
      KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertItem));
      insert.bind_text(1, item_ids[i].to_string())
          .bind_text(2, id_text)
          .bind_text(3, request.items[i].product_id.to_string())
          .bind_text(4, decimal_to_string(request.items[i].quantity));
      KR_TRY(insert.execute());
    }
    return require(connection, id);
  });
}

// Reads without a write unit. An unknown id is not an error here, unlike in ship, receive_line and
// cancel.
Result<std::optional<TransferOrder>, CommerceError> SqliteTransferOrderRepository::get(
    const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto found = load(*connection, id);
  if (!found.ok()) return Err(storage::map_sqlite_error(std::move(found).error()));
  return std::move(found).value();
}

// Reads the page of orders first, then their lines in chunks, instead of running one line query
// per order.
Result<std::vector<TransferOrder>, CommerceError> SqliteTransferOrderRepository::list(
    TransferOrderFilter filter) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda lets every storage failure leave by one path, so the translation to CommerceError
  // is written once, after the call.
  auto run = [&]() -> Result<std::vector<TransferOrder>, SqliteAccessError> {
    // The always true condition means a WHERE clause exists whichever of the three optional
    // filters are set.
    storage::StatementBuilder q("SELECT * FROM transfer_orders WHERE 1=1");
    if (filter.status) q.equal("status", std::string(transfer_order_status_text(*filter.status)));
    if (filter.source_warehouse_id) q.equal("source_warehouse_id", filter.source_warehouse_id->to_string());
    if (filter.destination_warehouse_id) {
      q.equal("destination_warehouse_id", filter.destination_warehouse_id->to_string());
    }
    // The id breaks ties between equal created_at values; without it, an order could show up on
    // two pages or on none.
    q.append(" ORDER BY created_at DESC, id DESC").page(filter.limit, filter.offset);
    std::vector<TransferOrder> orders;
    {
      KR_ASSIGN(Statement select, connection->prepare_cached(q.sql()));
      storage::bind_params(select, q.params());
      for (;;) {
        KR_ASSIGN(bool has_row, select.step());
        if (!has_row) break;
        KR_ASSIGN(TransferOrder order, map_order(select));
        orders.push_back(std::move(order));
      }
    }
    std::unordered_map<std::string, std::vector<TransferOrderItem>> items_by_order;
    // With 700 orders the chunks are [0, 500) and [500, 700). With no orders the body does not
    // run, so an empty IN list is never built.
    for (std::size_t start = 0; start < orders.size(); start += kLineLoadChunk) {
      const std::size_t end = std::min(orders.size(), start + kLineLoadChunk);
      std::string items_sql = "SELECT * FROM transfer_order_items WHERE transfer_order_id IN (";
      items_sql += storage::placeholders(end - start);
      items_sql += ") ORDER BY sku";
      // The text changes with the number of placeholders, so this statement does not go through
      // prepare_cached.
      KR_ASSIGN(Statement select, connection->prepare(items_sql));
      // SQLite numbers parameters from 1 and each chunk starts again: order 500, the first of the
      // second chunk, is bound at 1.
      for (std::size_t i = start; i < end; ++i)
        select.bind_text(static_cast<int>(i - start + 1), orders[i].id.to_string());
      for (;;) {
        KR_ASSIGN(bool has_row, select.step());
        if (!has_row) break;
        KR_ASSIGN(TransferOrderItem item, map_item(select));
        // All lines of one order come from a single chunk, so appending in row order keeps them
        // sorted by SKU within the order.
        items_by_order[item.transfer_order_id.to_string()].push_back(std::move(item));
      }
    }
    // Orders that have no lines are absent from the map and keep their empty vector.
    for (TransferOrder& order : orders) {
      auto found = items_by_order.find(order.id.to_string());
      if (found != items_by_order.end()) order.items = std::move(found->second);
    }
    return orders;
  };
  auto orders = run();
  if (!orders.ok()) return Err(storage::map_sqlite_error(std::move(orders).error()));
  return std::move(orders).value();
}

Result<TransferOrder, CommerceError> SqliteTransferOrderRepository::ship(const Uuid& id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<TransferOrder, SqliteAccessError> {
    // An UPDATE that matches no row is not an error in SQLite, so the existence check has to come
    // first.
    KR_TRY(require(connection, id));
    const std::string now = instant_to_string(Instant::now());
    {
      KR_ASSIGN(Statement update, connection.prepare_cached(kShipItems));
      update.bind_text(1, id.to_string());
      KR_TRY(update.execute());
    }
    // The same instant is written as shipped_at and updated_at. Shipping again replaces the
    // earlier shipped_at.
    KR_TRY(set_status(connection, kShipOrder, id, TransferOrderStatus::InTransit, now, now));
    return require(connection, id);
  });
}

Result<TransferOrder, CommerceError> SqliteTransferOrderRepository::receive_line(
    const Uuid& id, const Uuid& item_id, const Decimal& quantity) const {
  // Refuses zero and negative amounts before a write unit is opened, so received amounts cannot be
  // lowered through this method.
  if (!quantity.is_positive())
    return Err(CommerceError::validation_error("receive quantity must be positive"));
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<TransferOrder, SqliteAccessError> {
    KR_ASSIGN(TransferOrder order, require(connection, id));
    // Points into order.items, so that vector must not grow or be reordered while line is in use.
    TransferOrderItem* line = nullptr;
    for (TransferOrderItem& item : order.items)
      if (item.id == item_id) line = &item;
    // A line of another order is not among the loaded items and therefore fails exactly like an
    // unknown order.
    if (line == nullptr) return Err(SqliteAccessError::no_row());
    auto received = line->quantity_received.checked_add(quantity);
    if (!received.ok()) return Err(invalid(std::move(received).error()));
    // The limit is the ordered quantity, not the shipped one. With 10 ordered and 4 received, 6
    // more gives 10 and passes, while 7 gives 11 and is refused.
    if (received.value() > line->quantity) {
      return Err(invalid("receiving " + decimal_to_string(quantity) + " would exceed the " +
                         decimal_to_string(line->quantity) + " expected on this line (" +
                         decimal_to_string(line->quantity_received) + " already received)"));
    }
    // The loaded copy must be updated too, because the completeness check below reads order.items
    // and not the database.
    line->quantity_received = received.value();
    {
      KR_ASSIGN(Statement update, connection.prepare_cached(kReceiveItem));
      update.bind_text(1, decimal_to_string(line->quantity_received)).bind_text(2, item_id.to_string());
      KR_TRY(update.execute());
    }
    const std::string now = instant_to_string(Instant::now());
    // Goods can still be booked on a cancelled order: the line amount is kept, the status stays
    // and only updated_at moves.
    if (order.status == TransferOrderStatus::Cancelled) {
      KR_TRY(set_status(connection, kSetStatus, id, TransferOrderStatus::Cancelled, std::nullopt, now));
    } else {
      // One short line is enough to keep the order open: lines at 10 of 10 and 3 of 5 give
      // partially_received, and receiving the last 2 gives received.
      bool all_received = true;
      for (const TransferOrderItem& item : order.items)
        if (item.quantity_received < item.quantity) all_received = false;
      if (all_received)
        KR_TRY(set_status(connection, kSetReceived, id, TransferOrderStatus::Received, now, now));
      else
        KR_TRY(set_status(connection, kSetStatus, id, TransferOrderStatus::PartiallyReceived,
                          std::nullopt, now));
    }
    return require(connection, id);
  });
}

// Draft, pending, in transit and partially received orders can be cancelled; cancelling twice is
// an error, not a no-op.
Result<TransferOrder, CommerceError> SqliteTransferOrderRepository::cancel(const Uuid& id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<TransferOrder, SqliteAccessError> {
    KR_ASSIGN(TransferOrder order, require(connection, id));
    if (order.status == TransferOrderStatus::Received || order.status == TransferOrderStatus::Cancelled) {
      return Err(invalid("Cannot cancel a transfer order in status " +
                         std::string(transfer_order_status_text(order.status))));
    }
    // Only the order row changes, so the lines keep their shipped and received amounts.
    KR_TRY(set_status(connection, kSetStatus, id, TransferOrderStatus::Cancelled, std::nullopt,
                      instant_to_string(Instant::now())));
    return require(connection, id);
  });
}

}  // namespace kestrune::inventory
