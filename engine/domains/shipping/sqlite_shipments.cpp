// SQLite shipments: create, the reads, update, lists, cancelling, the status
// writes, lines, events and the count. Each operation runs once on one pooled
// connection; only create opens a transaction.
#include <string>

#include "engine/domains/shipping/repository.hpp"
#include "engine/domains/shipping/sqlite_shipment_rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::shipping {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Stores shipments and reports storage failures as CommerceError: the public methods reach
// on_connection directly or through list and change_status, and it hands their body a connection.
// Rows are decoded and merged by the shipment row functions, so the SQL here covers lookups,
// status writes, lines, events and the count. Methods that update a shipment and return it write
// first and then read it again through require_shipment, which turns a missing row into NotFound.
// list and count build their conditions with the same append_filter, so one filter means the same
// to both.
constexpr std::string_view kIdByNumber = "SELECT id FROM shipments WHERE shipment_number = ?";
constexpr std::string_view kIdByTracking = "SELECT id FROM shipments WHERE tracking_number = ?";
// Cancelling through remove keeps the row with its lines and events; only the status and
// updated_at change.
constexpr std::string_view kCancel = "UPDATE shipments SET status = 'cancelled', updated_at = ? WHERE id = ?";
constexpr std::string_view kChangeStatus = "UPDATE shipments SET status = ?, updated_at = ? WHERE id = ?";
// COALESCE keeps the stored value when the parameter is null. With 'A1' stored, shipping without a
// number evaluates COALESCE(NULL, 'A1') and leaves 'A1'; shipping with 'B2' replaces it.
// shipped_at has no such guard, so shipping again overwrites the earlier time.
constexpr std::string_view kShip =
    "UPDATE shipments SET status = 'shipped', tracking_number = COALESCE(?, tracking_number), "
    "tracking_url = COALESCE(?, tracking_url), shipped_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kDeliver =
    "UPDATE shipments SET status = 'delivered', delivered_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kInsertItem =
    "INSERT INTO shipment_items (id, shipment_id, order_item_id, product_id, sku, name, quantity, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kDeleteItem = "DELETE FROM shipment_items WHERE id = ?";
constexpr std::string_view kInsertEvent =
    "INSERT INTO shipment_events (id, shipment_id, event_type, location, description, event_time, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";

// Runs `body(Connection&) -> Result<T, SqliteAccessError>` on a pooled
// connection; failures become shipment errors.
template <typename F>
Result<storage::detail::BodyValue<F>, CommerceError> on_connection(const storage::DbPool& pool, F&& body) {
  // If no connection can be had, the pool's error is returned here and the body never runs.
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  // The connection is held by this function's local and given up when it returns, so a body must
  // return values that own their data, not views into a statement or row.
  auto result = body(connection.get());
  if (!result.ok()) return Err(shipment_error(std::move(result).error()));
  return std::move(result).value();
}

// Turns "none" from load_shipment into an error for callers that must return a shipment. An UPDATE
// that matches no row still succeeds in SQLite, so for the status writes this read is what reports
// an unknown id. NotFound travels boxed because shipment_error passes boxed errors through
// unchanged.
Result<Shipment, SqliteAccessError> require_shipment(Connection& c, const Uuid& id) {
  KR_ASSIGN(std::optional<Shipment> found, load_shipment(c, id));
  if (!found) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
  return std::move(*found);
}

// The shipment whose id the lookup finds first, or none.
Result<std::optional<Shipment>, SqliteAccessError> by_lookup(Connection& c, std::string_view sql,
                                                             const std::string& value) {
  // Declared outside the block so that the id outlives the lookup statement, which ends with the
  // block before load_shipment prepares its own statements on the same connection.
  Uuid id;
  {
    KR_ASSIGN(Statement s, c.prepare_cached(sql));
    s.bind_text(1, value);
    KR_ASSIGN(bool has_row, s.step());
    // No match is a successful empty result, not an error; only a failing statement or an
    // unreadable id gives an error.
    if (!has_row) return std::optional<Shipment>();
    // The view does not own its text, so it is parsed into a Uuid while the statement is still
    // alive.
    KR_ASSIGN(std::string_view text, s.get_text_view(0));
    auto parsed = storage::parse_uuid_field(text, "shipment", "id");
    if (!parsed.ok()) return Err(SqliteAccessError::boxed(std::move(parsed).error()));
    id = parsed.value();
  }
  // The second read is by id and in no shared transaction with the lookup, so a shipment deleted
  // in between comes back as none.
  return load_shipment(c, id);
}

// The condition of each given filter field, in the fixed order.
void append_filter(storage::StatementBuilder& q, const ShipmentFilter& f) {
  // Which fields are given decides the SQL text, while their values travel as parameters. Four
  // optional fields in a fixed order give at most 16 condition texts, so repeated filters of the
  // same shape can reuse a cached statement. limit and offset are left to the caller.
  if (f.order_id) q.equal("order_id", f.order_id->to_string());
  if (f.status) q.equal("status", std::string(shipment_status_text(*f.status)));
  if (f.carrier) q.equal("carrier", std::string(shipping_carrier_text(*f.carrier)));
  if (f.tracking_number) q.equal("tracking_number", *f.tracking_number);
}

}  // namespace

Result<Shipment, CommerceError> SqliteShipmentRepository::create(CreateShipment input) const {
  return on_connection(pool_, [&](Connection& c) {
    // The immediate transaction takes SQLite's write lock at the start and commits the shipment
    // together with its lines. input is moved into the insert, so this body may run only once; a
    // second run would insert from an emptied input.
    return storage::run_immediate_transaction(c, [&](Connection& tx) { return insert_shipment(tx, std::move(input)); });
  });
}

Result<std::optional<Shipment>, CommerceError> SqliteShipmentRepository::get(const Uuid& id) const {
  return on_connection(pool_, [&](Connection& c) { return load_shipment(c, id); });
}

Result<std::optional<Shipment>, CommerceError> SqliteShipmentRepository::get_by_number(
    const std::string& number) const {
  return on_connection(pool_, [&](Connection& c) { return by_lookup(c, kIdByNumber, number); });
}

Result<std::optional<Shipment>, CommerceError> SqliteShipmentRepository::get_by_tracking(
    const std::string& tracking) const {
  return on_connection(pool_, [&](Connection& c) { return by_lookup(c, kIdByTracking, tracking); });
}

Result<Shipment, CommerceError> SqliteShipmentRepository::update(const Uuid& id, UpdateShipment input) const {
  // The read and the write are separate statements, as every single write
  // here: the last writer wins.
  return on_connection(pool_, [&](Connection& c) -> Result<Shipment, SqliteAccessError> {
    // Returns the boxed NotFound for an unknown id before anything is written.
    KR_TRY(write_merged_update(c, id, input, Instant::now()));
    // A fresh read rather than the merged values, so the result can already include a change
    // another writer made after this UPDATE.
    return require_shipment(c, id);
  });
}

Result<std::vector<Shipment>, CommerceError> SqliteShipmentRepository::list(ShipmentFilter filter) const {
  // "WHERE 1=1" keeps the statement valid when no filter field is given and lets append_filter add
  // every condition in the same way.
  storage::StatementBuilder q("SELECT " + std::string(kShipmentColumnList) + " FROM shipments WHERE 1=1");
  append_filter(q, filter);
  // Newest shipments first. Without a limit the page holds kDefaultShipmentPage rows, and without
  // an offset it starts at the first row.
  q.append(" ORDER BY created_at DESC")
      .bound_page(filter.limit.value_or(kDefaultShipmentPage), filter.offset.value_or(0));
  return on_connection(pool_, [&](Connection& c) -> Result<std::vector<Shipment>, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
    storage::bind_params(s, q.params());
    // Passing true drops rows whose id is not stored in canonical text. They are dropped after the
    // SQL page was cut, so a page can be shorter than its limit although more rows follow.
    return read_shipment_page(c, s, true);
  });
}

Result<std::vector<Shipment>, CommerceError> SqliteShipmentRepository::list_for_order(const Uuid& order_id) const {
  ShipmentFilter filter;
  filter.order_id = order_id;
  // The filter sets no limit, so list applies its default page and returns the newest shipments of
  // the order up to that size.
  return list(std::move(filter));
}

// Succeeds even when the id matches no row, because nothing is read back. cancel also sets a
// cancelled status but goes through change_status, which answers NotFound for an unknown id.
Status<CommerceError> SqliteShipmentRepository::remove(const Uuid& id) const {
  return on_connection(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kCancel));
    s.bind_text(1, Instant::now().to_rfc3339()).bind_text(2, id.to_string());
    KR_TRY(s.execute());
    return Unit{};
  });
}

// Writes the status whatever the current one is; no transition is checked here. Only status and
// updated_at change, which is why ship and mark_delivered have statements of their own that also
// set shipped_at or delivered_at.
Result<Shipment, CommerceError> SqliteShipmentRepository::change_status(const Uuid& id, ShipmentStatus status) const {
  return on_connection(pool_, [&](Connection& c) -> Result<Shipment, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached(kChangeStatus));
      s.bind_text(1, shipment_status_text(status)).bind_text(2, Instant::now().to_rfc3339()).bind_text(3, id.to_string());
      KR_TRY(s.execute());
    }
    // The block above has ended the UPDATE statement, so this read starts with no other statement
    // of this method open on the connection.
    return require_shipment(c, id);
  });
}

Result<Shipment, CommerceError> SqliteShipmentRepository::mark_processing(const Uuid& id) const {
  return change_status(id, ShipmentStatus::Processing);
}
Result<Shipment, CommerceError> SqliteShipmentRepository::mark_ready_to_ship(const Uuid& id) const {
  return change_status(id, ShipmentStatus::ReadyToShip);
}
Result<Shipment, CommerceError> SqliteShipmentRepository::mark_in_transit(const Uuid& id) const {
  return change_status(id, ShipmentStatus::InTransit);
}
Result<Shipment, CommerceError> SqliteShipmentRepository::mark_out_for_delivery(const Uuid& id) const {
  return change_status(id, ShipmentStatus::OutForDelivery);
}
Result<Shipment, CommerceError> SqliteShipmentRepository::mark_failed(const Uuid& id) const {
  return change_status(id, ShipmentStatus::Failed);
}
Result<Shipment, CommerceError> SqliteShipmentRepository::hold(const Uuid& id) const {
  return change_status(id, ShipmentStatus::OnHold);
}
Result<Shipment, CommerceError> SqliteShipmentRepository::cancel(const Uuid& id) const {
  return change_status(id, ShipmentStatus::Cancelled);
}

Result<Shipment, CommerceError> SqliteShipmentRepository::ship(const Uuid& id,
                                                               std::optional<std::string> tracking_number) const {
  return on_connection(pool_, [&](Connection& c) -> Result<Shipment, SqliteAccessError> {
    // Read first because the tracking link depends on the stored carrier; an unknown id also stops
    // here, before the write.
    KR_ASSIGN(Shipment stored, require_shipment(c, id));
    // One text serves both shipped_at and updated_at, so the two columns are equal after shipping.
    const std::string now = Instant::now().to_rfc3339();
    std::optional<std::string> url;
    // Without a new number the link stays null, and kShip then keeps the stored link along with
    // the stored number.
    if (tracking_number) url = build_tracking_url(stored.carrier, tracking_number);
    {
      KR_ASSIGN(Statement s, c.prepare_cached(kShip));
      s.bind_optional_text(1, tracking_number)
          .bind_optional_text(2, url)
          .bind_text(3, now)
          .bind_text(4, now)
          .bind_text(5, id.to_string());
      KR_TRY(s.execute());
    }
    return require_shipment(c, id);
  });
}

Result<Shipment, CommerceError> SqliteShipmentRepository::mark_delivered(const Uuid& id) const {
  return on_connection(pool_, [&](Connection& c) -> Result<Shipment, SqliteAccessError> {
    // Taken once so that delivered_at and updated_at agree. Marking a delivered shipment again
    // moves delivered_at to the later time.
    const std::string now = Instant::now().to_rfc3339();
    {
      KR_ASSIGN(Statement s, c.prepare_cached(kDeliver));
      s.bind_text(1, now).bind_text(2, now).bind_text(3, id.to_string());
      KR_TRY(s.execute());
    }
    return require_shipment(c, id);
  });
}

Result<ShipmentItem, CommerceError> SqliteShipmentRepository::add_item(const Uuid& shipment_id,
                                                                       CreateShipmentItem input) const {
  const Instant now = Instant::now();
  // The item is complete before the insert and is returned from memory, not read back, so its id
  // and both timestamps must be the ones bound below.
  ShipmentItem item{Uuid::new_v4(), shipment_id,          input.order_item_id, input.product_id,
                    std::move(input.sku), std::move(input.name), input.quantity, now, now};
  return on_connection(pool_, [&](Connection& c) -> Result<ShipmentItem, SqliteAccessError> {
    const std::string now_text = now.to_rfc3339();
    KR_ASSIGN(Statement s, c.prepare_cached(kInsertItem));
    s.bind_text(1, item.id.to_string())
        .bind_text(2, shipment_id.to_string())
        .bind_optional_text(3, item.order_item_id ? std::optional(item.order_item_id->to_string()) : std::nullopt)
        .bind_optional_text(4, item.product_id ? std::optional(item.product_id->to_string()) : std::nullopt)
        .bind_text(5, item.sku)
        .bind_text(6, item.name)
        .bind_int(7, item.quantity)
        .bind_text(8, now_text)
        .bind_text(9, now_text);
    KR_TRY(s.execute());
    return item;
  });
}

// Deletes the row for good, unlike remove for a shipment, and succeeds when no item has this id.
Status<CommerceError> SqliteShipmentRepository::remove_item(const Uuid& item_id) const {
  return on_connection(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kDeleteItem));
    s.bind_text(1, item_id.to_string());
    KR_TRY(s.execute());
    return Unit{};
  });
}

Result<std::vector<ShipmentItem>, CommerceError> SqliteShipmentRepository::get_items(const Uuid& shipment_id) const {
  return on_connection(pool_, [&](Connection& c) { return read_shipment_items(c, shipment_id); });
}

Result<ShipmentEvent, CommerceError> SqliteShipmentRepository::add_event(const Uuid& shipment_id,
                                                                         CreateShipmentEvent input) const {
  const Instant now = Instant::now();
  // event_time is when the event happened and falls back to the time of recording; created_at is
  // always the latter. An event from 09:00 added at 12:00 keeps 09:00 as event_time and 12:00 as
  // created_at. Adding an event does not write the shipment's status.
  ShipmentEvent event{Uuid::new_v4(),          shipment_id, std::move(input.event_type), std::move(input.location),
                      std::move(input.description), input.event_time.value_or(now), now};
  return on_connection(pool_, [&](Connection& c) -> Result<ShipmentEvent, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(kInsertEvent));
    s.bind_text(1, event.id.to_string())
        .bind_text(2, shipment_id.to_string())
        .bind_text(3, event.event_type)
        .bind_optional_text(4, event.location)
        .bind_optional_text(5, event.description)
        .bind_text(6, event.event_time.to_rfc3339())
        .bind_text(7, now.to_rfc3339());
    KR_TRY(s.execute());
    return event;
  });
}

Result<std::vector<ShipmentEvent>, CommerceError> SqliteShipmentRepository::get_events(
    const Uuid& shipment_id) const {
  return on_connection(pool_, [&](Connection& c) { return read_shipment_events(c, shipment_id); });
}

// Ignores the filter's limit and offset, so it gives the total over all pages rather than the size
// of one.
Result<std::int64_t, CommerceError> SqliteShipmentRepository::count(const ShipmentFilter& filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM shipments WHERE 1=1");
  append_filter(q, filter);
  return on_connection(pool_, [&](Connection& c) -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
    storage::bind_params(s, q.params());
    KR_ASSIGN(bool has_row, s.step());
    // COUNT(*) yields one row holding 0 when nothing matches, so an empty table does not come
    // through this branch.
    if (!has_row) return std::int64_t{0};
    return s.get_i64(0);
  });
}

}  // namespace kestrune::shipping
