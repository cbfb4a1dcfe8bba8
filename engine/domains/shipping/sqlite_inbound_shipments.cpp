// SQLite inbound shipments: create, get, list (lines loaded per page), the
// status changes, receiving a line and cancelling. Every write is one write
// unit that reads the shipment back before COMMIT.
#include <string>
#include <unordered_map>

#include "engine/domains/shipping/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::shipping {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Names the table in parse failures: the storage helpers get it together with the column name, so
// a bad value can be traced to its place.
constexpr std::string_view kShipmentEntity = "inbound_shipment";
constexpr std::string_view kItemEntity = "inbound_shipment_item";
// Shipments whose lines one "IN (...)" query loads.
constexpr std::size_t kLineQueryChunk = 500;

// The status is the literal 'pending', so it takes no parameter and the numbering shifts after
// tracking_number: expected_at is the ninth column but parameter 8, and updated_at is parameter
// 11. received_at is left out, because receive_line sets it later through kUpdateReceipt.
constexpr std::string_view kInsertShipment =
    "INSERT INTO inbound_shipments (id, number, supplier_id, purchase_order_id, warehouse_id, carrier, "
    "tracking_number, status, expected_at, notes, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?)";
// quantity_received starts as the text '0', not a number, since map_item_row reads both quantities
// as decimal text. That leaves five parameters for six columns.
constexpr std::string_view kInsertItem =
    "INSERT INTO inbound_shipment_items (id, inbound_shipment_id, product_id, sku, quantity_expected, "
    "quantity_received) VALUES (?, ?, ?, ?, ?, '0')";
constexpr std::string_view kSelectShipment = "SELECT * FROM inbound_shipments WHERE id = ?";
constexpr std::string_view kSelectItems =
    "SELECT * FROM inbound_shipment_items WHERE inbound_shipment_id = ? ORDER BY sku";
// Shared by change_status and cancel. The statement puts no condition on the present status, so a
// caller that needs one must check it first in the same write unit.
constexpr std::string_view kChangeStatus = "UPDATE inbound_shipments SET status = ?, updated_at = ? WHERE id = ?";
// Both ids must match, so a line that belongs to another shipment gives no row, just like a line
// that does not exist.
constexpr std::string_view kSelectLine =
    "SELECT quantity_expected, quantity_received FROM inbound_shipment_items WHERE id = ? AND "
    "inbound_shipment_id = ?";
// Keyed by the line id alone. This relies on kSelectLine having tied the line to the shipment
// earlier in the same write unit.
constexpr std::string_view kUpdateLine = "UPDATE inbound_shipment_items SET quantity_received = ? WHERE id = ?";
// COALESCE keeps the stored received_at when the parameter is null and replaces it otherwise, so a
// partial receipt can use this statement without wiping the time.
constexpr std::string_view kUpdateReceipt =
    "UPDATE inbound_shipments SET status = ?, received_at = COALESCE(?, received_at), updated_at = ? WHERE id = ?";

// Result positions of the shipment columns, counted from 0. The default 0 is itself a real
// position, so a field that was not resolved would silently read the first column; fill the struct
// through shipment_columns before use.
struct ShipmentColumns {
  int id = 0, number = 0, supplier = 0, purchase_order = 0, warehouse = 0, carrier = 0, tracking = 0, status = 0,
      expected = 0, received = 0, notes = 0, created = 0, updated = 0;
};
struct ItemColumns {
  int id = 0, shipment = 0, product = 0, sku = 0, expected = 0, received = 0;
};

// Looks the positions up by name because the queries use SELECT *, where the column order is the
// table's. It is done once per statement, so row loops reuse the positions. A new field needs an
// entry here as well as in ShipmentColumns and map_shipment_row.
Result<ShipmentColumns, SqliteAccessError> shipment_columns(const Statement& s) {
  ShipmentColumns at;
  KR_TRY(storage::resolve_columns(s, {{"id", &at.id},
                                      {"number", &at.number},
                                      {"supplier_id", &at.supplier},
                                      {"purchase_order_id", &at.purchase_order},
                                      {"warehouse_id", &at.warehouse},
                                      {"carrier", &at.carrier},
                                      {"tracking_number", &at.tracking},
                                      {"status", &at.status},
                                      {"expected_at", &at.expected},
                                      {"received_at", &at.received},
                                      {"notes", &at.notes},
                                      {"created_at", &at.created},
                                      {"updated_at", &at.updated}}));
  return at;
}

// The line counterpart of shipment_columns. The shipment position serves twice in list: for the
// mapped item and for the text that groups lines by shipment.
Result<ItemColumns, SqliteAccessError> item_columns(const Statement& s) {
  ItemColumns at;
  KR_TRY(storage::resolve_columns(s, {{"id", &at.id},
                                      {"inbound_shipment_id", &at.shipment},
                                      {"product_id", &at.product},
                                      {"sku", &at.sku},
                                      {"quantity_expected", &at.expected},
                                      {"quantity_received", &at.received}}));
  return at;
}

// A shipment row, with no lines yet.
Result<InboundShipment, SqliteAccessError> map_shipment_row(const Statement& row, const ShipmentColumns& at) {
  const std::string_view e = kShipmentEntity;
  InboundShipment s;
  // Text views are parsed at once and not kept, so the finished shipment does not depend on the
  // row's text after the statement steps on.
  KR_ASSIGN(std::string_view id, row.get_text_view(at.id));
  KR_ASSIGN(s.id, storage::parse_uuid_sql(id, e, "id"));
  KR_ASSIGN(s.number, row.get_text(at.number));
  KR_ASSIGN(std::string_view supplier, row.get_text_view(at.supplier));
  KR_ASSIGN(s.supplier_id, storage::parse_uuid_sql(supplier, e, "supplier_id"));
  KR_ASSIGN(std::optional<std::string> purchase_order, row.get_optional_text(at.purchase_order));
  KR_ASSIGN(s.purchase_order_id, storage::parse_optional_uuid_sql(purchase_order, e, "purchase_order_id"));
  KR_ASSIGN(std::optional<std::string> warehouse, row.get_optional_text(at.warehouse));
  KR_ASSIGN(s.warehouse_id, storage::parse_optional_uuid_sql(warehouse, e, "warehouse_id"));
  KR_ASSIGN(s.carrier, row.get_optional_text(at.carrier));
  KR_ASSIGN(s.tracking_number, row.get_optional_text(at.tracking));
  KR_ASSIGN(std::string_view status, row.get_text_view(at.status));
  // An unknown status fails the row instead of falling back to a default. A stored 'lost', if the
  // parser does not know it, gives a message ending in "for inbound_shipment.status: 'lost' - "
  // plus the shared no-match text.
  auto parsed = parse_inbound_shipment_status(status);
  if (!parsed) {
    std::string m = "Invalid ";
    m.append(kInboundShipmentStatusTypePath).append(" for inbound_shipment.status: '").append(status);
    m.append("\' - ").append(kMatchingVariantNotFound);
    return Err(storage::row_parse_failure(std::move(m)));
  }
  s.status = *parsed;
  KR_ASSIGN(std::optional<std::string> expected, row.get_optional_text(at.expected));
  KR_ASSIGN(s.expected_at, storage::parse_optional_datetime_sql(expected, e, "expected_at"));
  KR_ASSIGN(std::optional<std::string> received, row.get_optional_text(at.received));
  KR_ASSIGN(s.received_at, storage::parse_optional_datetime_sql(received, e, "received_at"));
  KR_ASSIGN(s.notes, row.get_optional_text(at.notes));
  KR_ASSIGN(std::string_view created, row.get_text_view(at.created));
  KR_ASSIGN(s.created_at, storage::parse_datetime_sql(created, e, "created_at"));
  KR_ASSIGN(std::string_view updated, row.get_text_view(at.updated));
  KR_ASSIGN(s.updated_at, storage::parse_datetime_sql(updated, e, "updated_at"));
  return s;
}

// Maps one line. The first column that cannot be read or parsed ends the mapping with that error,
// and both loops that call it pass the error on, so one bad line fails the whole load or list.
Result<InboundShipmentItem, SqliteAccessError> map_item_row(const Statement& row, const ItemColumns& at) {
  const std::string_view e = kItemEntity;
  InboundShipmentItem item;
  KR_ASSIGN(std::string_view id, row.get_text_view(at.id));
  KR_ASSIGN(item.id, storage::parse_uuid_sql(id, e, "id"));
  KR_ASSIGN(std::string_view shipment, row.get_text_view(at.shipment));
  KR_ASSIGN(item.inbound_shipment_id, storage::parse_uuid_sql(shipment, e, "inbound_shipment_id"));
  KR_ASSIGN(std::string_view product, row.get_text_view(at.product));
  KR_ASSIGN(item.product_id, storage::parse_uuid_sql(product, e, "product_id"));
  KR_ASSIGN(item.sku, row.get_text(at.sku));
  KR_ASSIGN(std::string_view expected, row.get_text_view(at.expected));
  KR_ASSIGN(item.quantity_expected, storage::parse_decimal_sql(expected, e, "quantity_expected"));
  KR_ASSIGN(std::string_view received, row.get_text_view(at.received));
  KR_ASSIGN(item.quantity_received, storage::parse_decimal_sql(received, e, "quantity_received"));
  return item;
}

// The shipment with its lines (by sku); no row is the no-row failure.
Result<InboundShipment, SqliteAccessError> load_inbound_shipment(Connection& c, const std::string& id) {
  InboundShipment shipment;
  {
    // The inner scope ends this statement before the lines are queried; the shipment is declared
    // outside so that it outlives the scope.
    KR_ASSIGN(Statement s, c.prepare_cached(kSelectShipment));
    s.bind_text(1, id);
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(ShipmentColumns at, shipment_columns(s));
    KR_ASSIGN(shipment, map_shipment_row(s, at));
  }
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectItems));
  s.bind_text(1, id);
  KR_ASSIGN(ItemColumns at, item_columns(s));
  // A false step is the normal end of the rows, while a step error leaves the function through
  // KR_ASSIGN. A shipment without lines therefore returns with an empty items vector.
  for (;;) {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) break;
    KR_ASSIGN(InboundShipmentItem item, map_item_row(s, at));
    shipment.items.push_back(std::move(item));
  }
  return shipment;
}

// Boxes a domain error in the storage error type, which is what the write unit lambdas must
// return. It lets a broken business rule leave the unit by the same path as an SQL failure.
SqliteAccessError validation(std::string message) {
  return SqliteAccessError::boxed(CommerceError::validation(std::move(message)));
}

// Adds two quantities and turns a failed checked_add into a validation error, so a sum that cannot
// be represented stops the receipt instead of being stored.
Result<Decimal, SqliteAccessError> checked_sum(const Decimal& a, const Decimal& b) {
  auto sum = a.checked_add(b);
  if (!sum.ok()) return Err(validation(sum.error()));
  return sum.value();
}

std::optional<std::string> optional_uuid_text(const std::optional<Uuid>& id) {
  if (!id) return std::nullopt;
  return id->to_string();
}

}  // namespace

// The id, the number and the time are fixed before the write unit starts, and the lambda reads
// input without moving from it. Running the lambda again would bind the same shipment values; the
// line ids are the exception, being made inside it.
Result<InboundShipment, CommerceError> SqliteInboundShipmentRepository::create(CreateInboundShipment input) const {
  // Checked before the pool is used, so an empty shipment costs no database work.
  if (input.items.empty()) {
    return Err(CommerceError::validation("an inbound shipment requires at least one item"));
  }
  const Uuid id = Uuid::new_v4();
  const std::string id_text = id.to_string();
  const std::string number = inbound_shipment_number(id);
  // One reading of the clock serves created_at and updated_at, so the two are equal on a new
  // shipment.
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<InboundShipment, SqliteAccessError> {
    {
      KR_ASSIGN(Statement insert, c.prepare_cached(kInsertShipment));
      insert.bind_text(1, id_text)
          .bind_text(2, number)
          .bind_text(3, input.supplier_id.to_string())
          .bind_optional_text(4, optional_uuid_text(input.purchase_order_id))
          .bind_optional_text(5, optional_uuid_text(input.warehouse_id))
          .bind_optional_text(6, input.carrier)
          .bind_optional_text(7, input.tracking_number)
          .bind_optional_text(8, input.expected_at ? std::optional(input.expected_at->to_rfc3339()) : std::nullopt)
          .bind_optional_text(9, input.notes)
          .bind_text(10, now)
          .bind_text(11, now);
      KR_TRY(insert.execute());
    }
    // Each input line becomes a row of its own. Two lines with the same product or sku are not
    // merged here.
    for (const CreateInboundShipmentItem& line : input.items) {
      KR_ASSIGN(Statement insert, c.prepare_cached(kInsertItem));
      insert.bind_text(1, Uuid::new_v4().to_string())
          .bind_text(2, id_text)
          .bind_text(3, line.product_id.to_string())
          .bind_text(4, line.sku)
          .bind_text(5, line.quantity_expected.to_string());
      KR_TRY(insert.execute());
    }
    // Returns what was stored, not the input, so the lines come back ordered by sku: input lines
    // B, A are returned as A, B. A row that cannot be read back makes the unit fail.
    return load_inbound_shipment(c, id_text);
  });
}

// Turns the no-row failure of load_inbound_shipment into an empty optional. Other errors still
// fail the call, so a damaged row is not mistaken for a missing one.
Result<std::optional<InboundShipment>, CommerceError> SqliteInboundShipmentRepository::get(const Uuid& id) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<InboundShipment>, SqliteAccessError> {
        auto found = load_inbound_shipment(c, id.to_string());
        if (found.ok()) return std::optional<InboundShipment>(std::move(found).value());
        if (found.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<InboundShipment>();
        return Err(std::move(found).error());
      });
}

Result<std::vector<InboundShipment>, CommerceError> SqliteInboundShipmentRepository::list(
    InboundShipmentFilter filter) const {
  // The always true 1=1 gives the query a WHERE clause to start from, so each filter can be added
  // as one more condition whether or not another came before it. Filter values travel as
  // parameters, not as SQL text.
  storage::StatementBuilder q("SELECT * FROM inbound_shipments WHERE 1=1");
  if (filter.supplier_id) q.equal("supplier_id", filter.supplier_id->to_string());
  if (filter.warehouse_id) q.equal("warehouse_id", filter.warehouse_id->to_string());
  if (filter.status) q.equal("status", std::string(inbound_shipment_status_text(*filter.status)));
  q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<InboundShipment>, SqliteAccessError> {
        std::vector<InboundShipment> shipments;
        {
          // The page is read to its end and its statement closed before the line queries run,
          // because those need the ids of the whole page.
          KR_ASSIGN(Statement s, c.prepare_cached(q.sql()));
          storage::bind_params(s, q.params());
          KR_ASSIGN(ShipmentColumns columns, shipment_columns(s));
          for (;;) {
            KR_ASSIGN(bool has_row, s.step());
            if (!has_row) break;
            KR_ASSIGN(InboundShipment shipment, map_shipment_row(s, columns));
            shipments.push_back(std::move(shipment));
          }
        }
        if (shipments.empty()) return shipments;
        // Lines grouped by the text of their shipment's id, gathered over all chunks and handed
        // out at the end.
        std::unordered_map<std::string, std::vector<InboundShipmentItem>> lines;
        // Splits the page into ranges of at most kLineQueryChunk ids, which bounds the parameters
        // of one query. With 1200 shipments the ranges are 0 to 500, 500 to 1000 and 1000 to 1200,
        // and the last query has 200 placeholders.
        for (std::size_t start = 0; start < shipments.size(); start += kLineQueryChunk) {
          const std::size_t end = std::min(shipments.size(), start + kLineQueryChunk);
          std::string in = "SELECT * FROM inbound_shipment_items WHERE inbound_shipment_id IN (";
          in += storage::placeholders(end - start);
          in += ") ORDER BY sku";
          // The SQL text changes with the number of ids, so it goes through prepare instead of the
          // statement cache.
          KR_ASSIGN(Statement s, c.prepare(in));
          for (std::size_t i = start; i < end; ++i) {
            // Parameters count from 1 within each chunk: for start 500, shipment 500 binds to
            // parameter 1 and shipment 501 to parameter 2.
            s.bind_text(static_cast<int>(i - start) + 1, shipments[i].id.to_string());
          }
          KR_ASSIGN(ItemColumns columns, item_columns(s));
          for (;;) {
            KR_ASSIGN(bool has_row, s.step());
            if (!has_row) break;
            // The row was selected by comparing this text with shipment.id.to_string(), which is
            // also the key of the lookup below.
            KR_ASSIGN(std::string owner, s.get_text(columns.shipment));
            KR_ASSIGN(InboundShipmentItem item, map_item_row(s, columns));
            // All lines of one shipment come from the same chunk, so appending keeps them in the
            // query's sku order.
            lines[owner].push_back(std::move(item));
          }
        }
        for (InboundShipment& shipment : shipments) {
          // A shipment without lines has no entry in the map and keeps its empty vector. The
          // vector is moved out, which is fine because the map is not used afterwards.
          auto found = lines.find(shipment.id.to_string());
          if (found != lines.end()) shipment.items = std::move(found->second);
        }
        return shipments;
      });
}

// Writes the given status without looking at the stored one, and leaves received_at alone. An id
// with no row changes nothing in the UPDATE; the read that follows finds no row and turns that
// into an error.
Result<InboundShipment, CommerceError> SqliteInboundShipmentRepository::change_status(
    const Uuid& id, InboundShipmentStatus status) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<InboundShipment, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached(kChangeStatus));
      s.bind_text(1, inbound_shipment_status_text(status)).bind_text(2, now).bind_text(3, id_text);
      KR_TRY(s.execute());
    }
    return load_inbound_shipment(c, id_text);
  });
}

Result<InboundShipment, CommerceError> SqliteInboundShipmentRepository::mark_in_transit(const Uuid& id) const {
  return change_status(id, InboundShipmentStatus::InTransit);
}

Result<InboundShipment, CommerceError> SqliteInboundShipmentRepository::mark_arrived(const Uuid& id) const {
  return change_status(id, InboundShipmentStatus::Arrived);
}

// Works in three steps inside one write unit: add the quantity to the line, reload the shipment,
// then derive the shipment's status from the totals of its lines. If a step fails, the unit
// returns an error instead of a shipment.
Result<InboundShipment, CommerceError> SqliteInboundShipmentRepository::receive_line(const Uuid& id,
                                                                                     const Uuid& item_id,
                                                                                     const Decimal& quantity) const {
  // Zero is refused as well as negative amounts, so a receipt cannot lower a line's total or touch
  // the shipment without receiving something.
  if (!quantity.is_positive()) return Err(CommerceError::validation("receive quantity must be positive"));
  const std::string id_text = id.to_string();
  const std::string item_text = item_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<InboundShipment, SqliteAccessError> {
    Decimal expected, received;
    {
      // Read inside the unit that writes the new total, so the sum is based on the quantity that
      // the update replaces.
      KR_ASSIGN(Statement s, c.prepare_cached(kSelectLine));
      s.bind_text(1, item_text).bind_text(2, id_text);
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) return Err(SqliteAccessError::no_row());
      // A stored quantity that does not parse fails here as it fails every
      // read of the line; taking it as zero would let receipts pass the
      // expected quantity.
      KR_ASSIGN(std::string_view expected_text, s.get_text_view(0));
      KR_ASSIGN(expected, storage::parse_decimal_sql(expected_text, kItemEntity, "quantity_expected"));
      KR_ASSIGN(std::string_view received_text, s.get_text_view(1));
      KR_ASSIGN(received, storage::parse_decimal_sql(received_text, kItemEntity, "quantity_received"));
    }
    KR_ASSIGN(Decimal total, checked_sum(received, quantity));
    // Reaching the expected quantity exactly is allowed. With 10 expected and 7 received, a
    // receipt of 3 gives 10 and passes; a receipt of 4 gives 11 and is refused before anything is
    // written.
    if (total > expected) {
      return Err(validation("receiving " + quantity.to_string() + " would exceed the " + expected.to_string() +
                            " expected on this line"));
    }
    {
      KR_ASSIGN(Statement s, c.prepare_cached(kUpdateLine));
      // Stores the new total, not an increment, because the quantities are decimal text that is
      // added in code, not by SQL.
      s.bind_text(1, total.to_string()).bind_text(2, item_text);
      KR_TRY(s.execute());
    }
    // Loaded after the line update on the same connection, so the sums below already include this
    // receipt. Loading earlier would leave the status one receipt behind.
    KR_ASSIGN(InboundShipment shipment, load_inbound_shipment(c, id_text));
    // Starting from Cancelled means that a cancelled shipment keeps its status: the line's
    // quantity is recorded, but the totals are not consulted and received_at is not set.
    InboundShipmentStatus status = InboundShipmentStatus::Cancelled;
    std::optional<std::string> received_at;
    if (shipment.status != InboundShipmentStatus::Cancelled) {
      Decimal all_received, all_expected;
      for (const InboundShipmentItem& line : shipment.items) {
        KR_ASSIGN(all_received, checked_sum(all_received, line.quantity_received));
        KR_ASSIGN(all_expected, checked_sum(all_expected, line.quantity_expected));
      }
      // Compares totals over the whole shipment. Lines of 10 and 5 with 10 and 2 received give 12
      // against 15, so the shipment is partially received; 3 more on the second line give 15 and
      // complete it. Equal totals mean that each line is full as long as no line is above its
      // expected quantity.
      if (all_received < all_expected) {
        status = InboundShipmentStatus::PartiallyReceived;
      } else {
        status = InboundShipmentStatus::Received;
        // Set on completion alone. Otherwise the value stays empty and COALESCE in kUpdateReceipt
        // keeps what is stored.
        received_at = now;
      }
    }
    {
      KR_ASSIGN(Statement s, c.prepare_cached(kUpdateReceipt));
      s.bind_text(1, inbound_shipment_status_text(status))
          .bind_optional_text(2, received_at)
          .bind_text(3, now)
          .bind_text(4, id_text);
      KR_TRY(s.execute());
    }
    // A second load is needed because the first one was taken before the status, received_at and
    // updated_at were written.
    return load_inbound_shipment(c, id_text);
  });
}

Result<InboundShipment, CommerceError> SqliteInboundShipmentRepository::cancel(const Uuid& id) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<InboundShipment, SqliteAccessError> {
    // The status is judged inside the unit that changes it, so a receipt
    // committed in between cannot be cancelled over.
    KR_ASSIGN(InboundShipment current, load_inbound_shipment(c, id_text));
    // Received and cancelled are end states here. A partially received shipment can still be
    // cancelled, and its lines keep the quantities already received, since kChangeStatus touches
    // the shipment row alone.
    if (current.status == InboundShipmentStatus::Received || current.status == InboundShipmentStatus::Cancelled) {
      return Err(validation("Cannot cancel an inbound shipment in status " +
                            std::string(inbound_shipment_status_text(current.status))));
    }
    {
      KR_ASSIGN(Statement s, c.prepare_cached(kChangeStatus));
      s.bind_text(1, inbound_shipment_status_text(InboundShipmentStatus::Cancelled))
          .bind_text(2, now)
          .bind_text(3, id_text);
      KR_TRY(s.execute());
    }
    return load_inbound_shipment(c, id_text);
  });
}

}  // namespace kestrune::shipping
