// Shipment rows: reading a shipment with its lines and events, inserting a
// new one, and the merged update.
#include "engine/domains/shipping/sqlite_shipment_rows.hpp"

#include "engine/storage/columns.hpp"
#include "engine/storage/page_lines.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::shipping {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Entity names for the parse helpers, which get them with the column name so that a failure says
// which value was bad.
constexpr std::string_view kShipment = "shipment";
constexpr std::string_view kItem = "shipment_item";
constexpr std::string_view kEvent = "shipment_event";

// map_item_row reads these columns by position, and kSelectPageItems repeats the same list.
// Changing the order in one place means changing all three.
constexpr std::string_view kSelectItems =
    "SELECT id, shipment_id, order_item_id, product_id, sku, name, quantity, created_at, updated_at "
    "FROM shipment_items WHERE shipment_id = ?";
// Has the same column list as kSelectPageEvents, because map_event_row reads both by position.
constexpr std::string_view kSelectEvents =
    "SELECT id, shipment_id, event_type, location, description, event_time, created_at "
    "FROM shipment_events WHERE shipment_id = ? ORDER BY event_time DESC";
// The lines and the events of a page of shipments, each shipment's in the
// order of its own read above (lines in the index's order, as they were
// added; events latest first, ties as that read sorts them).
constexpr std::string_view kSelectPageItems =
    "SELECT id, shipment_id, order_item_id, product_id, sku, name, quantity, created_at, updated_at "
    "FROM shipment_items WHERE shipment_id IN (SELECT value FROM json_each(?)) ORDER BY shipment_id, rowid";
// json_each takes the ids as one JSON parameter, so the text stays the same for any page size.
// Sorting by shipment_id first keeps each shipment's events together.
constexpr std::string_view kSelectPageEvents =
    "SELECT id, shipment_id, event_type, location, description, event_time, created_at "
    "FROM shipment_events WHERE shipment_id IN (SELECT value FROM json_each(?)) "
    "ORDER BY shipment_id, event_time DESC";
// Status is the literal 'pending', so 21 columns take 20 parameters and those after order_id are
// one lower than their column: carrier is the fifth column but parameter 4. shipped_at and
// delivered_at are not written for a new shipment.
constexpr std::string_view kInsertShipment =
    "INSERT INTO shipments (id, shipment_number, order_id, status, carrier, shipping_method, tracking_number, "
    "tracking_url, recipient_name, recipient_email, recipient_phone, shipping_address, weight_kg, dimensions, "
    "shipping_cost, insurance_amount, signature_required, estimated_delivery, notes, created_at, updated_at) "
    "VALUES (?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertItem =
    "INSERT INTO shipment_items (id, shipment_id, order_item_id, product_id, sku, name, quantity, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Covers the fields that write_merged_update can change, plus updated_at. Columns not named, such
// as shipping_method, insurance_amount, shipped_at and delivered_at, keep their stored values.
constexpr std::string_view kUpdateShipment =
    "UPDATE shipments SET status = ?, carrier = ?, tracking_number = ?, tracking_url = ?, recipient_name = ?, "
    "recipient_email = ?, recipient_phone = ?, shipping_address = ?, weight_kg = ?, dimensions = ?, "
    "shipping_cost = ?, estimated_delivery = ?, notes = ?, updated_at = ? WHERE id = ?";

// Column positions of kShipmentColumnList.
enum Col : int {
  // Values count up from kId = 0 to kUpdatedAt = 22, so the order here must follow the column list
  // exactly. Inserting a column into one without the other would make the later fields read their
  // neighbours.
  kId, kNumber, kOrderId, kStatus, kCarrier, kMethod, kTrackingNumber, kTrackingUrl, kRecipientName,
  kRecipientEmail, kRecipientPhone, kAddress, kWeight, kDimensions, kCost, kInsurance, kSignature, kShippedAt,
  kEstimated, kDeliveredAt, kNotes, kCreatedAt, kUpdatedAt
};

// This and the two helpers below keep an absent value absent instead of turning it into empty
// text, ready for bind_optional_text.
std::optional<std::string> optional_uuid_text(const std::optional<Uuid>& id) {
  if (!id) return std::nullopt;
  return id->to_string();
}

std::optional<std::string> optional_decimal_text(const std::optional<Decimal>& d) {
  if (!d) return std::nullopt;
  return d->to_string();
}

std::optional<std::string> optional_instant_text(const std::optional<Instant>& t) {
  if (!t) return std::nullopt;
  return t->to_rfc3339();
}

// An absent value in an update means "leave as it is". With "A" stored, giving nothing keeps "A"
// and giving "B" stores "B", so a field cannot be cleared through this helper.
template <typename T>
void merge(std::optional<T>& stored, const std::optional<T>& given) {
  if (given) stored = given;
}

// Takes rows from kSelectItems and kSelectPageItems alike, with positions 0 to 8 in the order of
// their column lists. The order item and product ids may be null; an unreadable value in another
// column fails the row.
Result<ShipmentItem, SqliteAccessError> map_item_row(const Statement& s) {
  ShipmentItem item;
  KR_ASSIGN(std::string_view id, s.get_text_view(0));
  KR_ASSIGN(item.id, storage::parse_uuid_sql(id, kItem, "id"));
  KR_ASSIGN(std::string_view owner, s.get_text_view(1));
  KR_ASSIGN(item.shipment_id, storage::parse_uuid_sql(owner, kItem, "shipment_id"));
  KR_ASSIGN(std::optional<std::string> order_item, s.get_optional_text(2));
  KR_ASSIGN(item.order_item_id, storage::parse_optional_uuid_sql(order_item, kItem, "order_item_id"));
  KR_ASSIGN(std::optional<std::string> product, s.get_optional_text(3));
  KR_ASSIGN(item.product_id, storage::parse_optional_uuid_sql(product, kItem, "product_id"));
  KR_ASSIGN(item.sku, s.get_text(4));
  KR_ASSIGN(item.name, s.get_text(5));
  // Quantities are whole numbers here, unlike the decimal text of the inbound shipment lines.
  KR_ASSIGN(item.quantity, s.get_i32(6));
  KR_ASSIGN(std::string_view created, s.get_text_view(7));
  KR_ASSIGN(item.created_at, storage::parse_datetime_sql(created, kItem, "created_at"));
  KR_ASSIGN(std::string_view updated, s.get_text_view(8));
  KR_ASSIGN(item.updated_at, storage::parse_datetime_sql(updated, kItem, "updated_at"));
  return item;
}

// Takes rows from kSelectEvents and kSelectPageEvents, positions 0 to 6. Location and description
// may be null, while both times must parse.
Result<ShipmentEvent, SqliteAccessError> map_event_row(const Statement& s) {
  ShipmentEvent event;
  KR_ASSIGN(std::string_view id, s.get_text_view(0));
  KR_ASSIGN(event.id, storage::parse_uuid_sql(id, kEvent, "id"));
  KR_ASSIGN(std::string_view owner, s.get_text_view(1));
  KR_ASSIGN(event.shipment_id, storage::parse_uuid_sql(owner, kEvent, "shipment_id"));
  KR_ASSIGN(event.event_type, s.get_text(2));
  KR_ASSIGN(event.location, s.get_optional_text(3));
  KR_ASSIGN(event.description, s.get_optional_text(4));
  KR_ASSIGN(std::string_view at, s.get_text_view(5));
  KR_ASSIGN(event.event_time, storage::parse_datetime_sql(at, kEvent, "event_time"));
  KR_ASSIGN(std::string_view created, s.get_text_view(6));
  KR_ASSIGN(event.created_at, storage::parse_datetime_sql(created, kEvent, "created_at"));
  return event;
}

}  // namespace

// Translates a storage error for callers outside the storage layer. A boxed domain error, such as
// the not found of write_merged_update, comes out unchanged; anything else becomes a database
// error with the rendered text.
CommerceError shipment_error(SqliteAccessError error) {
  if (const CommerceError* inner = error.boxed_error()) return *inner;
  return CommerceError::database_error(error.render());
}

// Reads the lines of a single shipment; a page of shipments takes its lines through
// attach_page_lines instead. The first row that cannot be mapped fails the read.
Result<std::vector<ShipmentItem>, SqliteAccessError> read_shipment_items(Connection& connection,
                                                                         const Uuid& shipment_id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(kSelectItems));
  s.bind_text(1, shipment_id.to_string());
  return storage::collect_rows<ShipmentItem>(s, map_item_row);
}

Result<std::vector<ShipmentEvent>, SqliteAccessError> read_shipment_events(Connection& connection,
                                                                           const Uuid& shipment_id) {
  KR_ASSIGN(Statement s, connection.prepare_cached(kSelectEvents));
  s.bind_text(1, shipment_id.to_string());
  return storage::collect_rows<ShipmentEvent>(s, map_event_row);
}

// Reads one shipment with its lines and events while the caller's statement stands on its row. The
// id comes first because the other two reads need it, and the remaining columns come last, so an
// unreadable line is reported before an unreadable shipment column. The row must not be stepped or
// reset until this returns.
Result<Shipment, SqliteAccessError> read_shipment_at(Connection& connection, const Statement& row) {
  KR_ASSIGN(Uuid id, storage::uuid_at(row, kId, kShipment, "id", storage::Unreadable::kCore));
  KR_ASSIGN(std::vector<ShipmentItem> items, read_shipment_items(connection, id));
  KR_ASSIGN(std::vector<ShipmentEvent> events, read_shipment_events(connection, id));
  KR_ASSIGN(Shipment s, read_shipment_row_at(row));
  s.items = std::move(items);
  s.events = std::move(events);
  return s;
}

// Expects a statement that is already bound and selects kShipmentColumnList. It reads the rows
// first and then fetches the lines and events for the whole page with one call each, instead of
// two queries per shipment. The snapshot around it makes the three reads see the same state of the
// database, so a shipment is not paired with lines from a later commit.
Result<std::vector<Shipment>, SqliteAccessError> read_shipment_page(Connection& connection, Statement& page,
                                                                    bool canonical_ids_only) {
  return storage::in_one_snapshot(connection, [&]() -> Result<std::vector<Shipment>, SqliteAccessError> {
    std::vector<Shipment> shipments;
    for (;;) {
      KR_ASSIGN(bool has_row, page.step());
      if (!has_row) break;
      if (canonical_ids_only) {
        KR_ASSIGN(std::string_view text, page.get_text_view(kId));
        // Text that is no UUID at all fails the whole page, while a valid id in another spelling
        // is merely skipped below.
        auto parsed = storage::parse_uuid_field(text, kShipment, "id");
        if (!parsed.ok()) return Err(SqliteAccessError::boxed(std::move(parsed).error()));
        // A row whose id is stored in another spelling cannot be read by its
        // id, and a list that reads each shipment by its id never showed it.
        if (parsed.value().to_string() != text) continue;
      }
      KR_ASSIGN(Shipment shipment, read_shipment_row_at(page));
      shipments.push_back(std::move(shipment));
    }
    // Runs after the loop because it needs the complete set of shipments. The member pointers name
    // the vector to fill and the field that tells which shipment a line belongs to.
    KR_TRY(storage::attach_page_lines(connection, shipments, &Shipment::items, &ShipmentItem::shipment_id,
                                      kSelectPageItems, map_item_row));
    KR_TRY(storage::attach_page_lines(connection, shipments, &Shipment::events, &ShipmentEvent::shipment_id,
                                      kSelectPageEvents, map_event_row));
    return shipments;
  });
}

// Maps the shipment's own columns and leaves items and events empty for the caller to fill. The
// row must come from a query over kShipmentColumnList, since the positions are those of Col. The
// first column that fails to convert ends the mapping.
Result<Shipment, SqliteAccessError> read_shipment_row_at(const Statement& row) {
  Shipment s;
  KR_ASSIGN(s.id, storage::uuid_at(row, kId, kShipment, "id", storage::Unreadable::kCore));
  KR_ASSIGN(s.shipment_number, row.get_text(kNumber));
  KR_ASSIGN(s.order_id, storage::uuid_at(row, kOrderId, kShipment, "order_id", storage::Unreadable::kCore));
  KR_ASSIGN(s.status, storage::enum_at(row, kStatus, kShipmentStatusTypePath, kShipment, "status",
                                       parse_shipment_status, storage::Unreadable::kCore));
  KR_ASSIGN(s.carrier, storage::enum_at(row, kCarrier, kShippingCarrierTypePath, kShipment, "carrier",
                                        parse_shipping_carrier, storage::Unreadable::kCore));
  KR_ASSIGN(s.shipping_method, storage::enum_at(row, kMethod, kShippingMethodTypePath, kShipment,
                                                "shipping_method", parse_shipping_method, storage::Unreadable::kCore));
  KR_ASSIGN(s.tracking_number, row.get_optional_text(kTrackingNumber));
  KR_ASSIGN(s.tracking_url, row.get_optional_text(kTrackingUrl));
  KR_ASSIGN(s.recipient_name, row.get_text(kRecipientName));
  KR_ASSIGN(s.recipient_email, row.get_optional_text(kRecipientEmail));
  KR_ASSIGN(s.recipient_phone, row.get_optional_text(kRecipientPhone));
  KR_ASSIGN(s.shipping_address, row.get_text(kAddress));
  // For the weight, the cost and the insurance amount an empty text counts as absent, just as null
  // does, so neither is reported as an unreadable decimal.
  KR_ASSIGN(s.weight_kg,
            storage::optional_decimal_at(row, kWeight, kShipment, "weight_kg", storage::Absence::kNullOrEmpty,
                                         storage::Unreadable::kCore));
  KR_ASSIGN(s.dimensions, row.get_optional_text(kDimensions));
  KR_ASSIGN(s.shipping_cost,
            storage::optional_decimal_at(row, kCost, kShipment, "shipping_cost", storage::Absence::kNullOrEmpty,
                                         storage::Unreadable::kCore));
  KR_ASSIGN(s.insurance_amount,
            storage::optional_decimal_at(row, kInsurance, kShipment, "insurance_amount", storage::Absence::kNullOrEmpty,
                                         storage::Unreadable::kCore));
  KR_ASSIGN(std::int32_t signature, row.get_i32(kSignature));
  // Any value other than 0 reads as true; insert_shipment writes 1 or 0.
  s.signature_required = signature != 0;
  KR_ASSIGN(s.shipped_at,
            storage::optional_instant_at(row, kShippedAt, kShipment, "shipped_at", storage::Unreadable::kCore));
  KR_ASSIGN(s.estimated_delivery,
            storage::optional_instant_at(row, kEstimated, kShipment, "estimated_delivery", storage::Unreadable::kCore));
  KR_ASSIGN(s.delivered_at,
            storage::optional_instant_at(row, kDeliveredAt, kShipment, "delivered_at", storage::Unreadable::kCore));
  KR_ASSIGN(s.notes, row.get_optional_text(kNotes));
  KR_ASSIGN(s.created_at, storage::instant_at(row, kCreatedAt, kShipment, "created_at", storage::Unreadable::kCore));
  KR_ASSIGN(s.updated_at, storage::instant_at(row, kUpdatedAt, kShipment, "updated_at", storage::Unreadable::kCore));
  return s;
}

// Returns an empty optional when the id has no row and keeps errors for reads that really fail.
// Callers such as write_merged_update decide whether a missing shipment is an error.
Result<std::optional<Shipment>, SqliteAccessError> load_shipment(Connection& connection, const Uuid& id) {
  // Built once on first use and then shared, so each call hands the same text to the statement
  // cache.
  static const std::string sql = "SELECT " + std::string(kShipmentColumnList) + " FROM shipments WHERE id = ?";
  KR_ASSIGN(Statement s, connection.prepare_cached(sql));
  s.bind_text(1, id.to_string());
  KR_ASSIGN(bool has_row, s.step());
  if (!has_row) return std::optional<Shipment>();
  // The statement is still on its row here, as read_shipment_at needs: it returns to this row
  // after reading the lines and events.
  KR_ASSIGN(Shipment shipment, read_shipment_at(connection, s));
  return std::optional<Shipment>(std::move(shipment));
}

// Builds the shipment in memory, writes it and returns that same object without reading it back,
// so each field set here must agree with what is bound below. The shipment and its lines are
// separate statements and no transaction is opened here; the caller's transaction is what makes
// them succeed or fail together.
Result<Shipment, SqliteAccessError> insert_shipment(Connection& connection, CreateShipment input) {
  Shipment s;
  s.id = Uuid::new_v4();
  s.shipment_number = generate_shipment_number();
  // A single time for the shipment and its lines, so their created_at and updated_at are all
  // equal. now_text is the same instant in the form that is stored.
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const std::string id_text = s.id.to_string();
  s.order_id = input.order_id;
  s.status = ShipmentStatus::Pending;
  // Missing choices get fixed defaults: carrier Other, method Standard and, further down, no
  // signature required. The defaults are stored, so a later read cannot tell them from values that
  // were given.
  s.carrier = input.carrier.value_or(ShippingCarrier::Other);
  s.shipping_method = input.shipping_method.value_or(ShippingMethod::Standard);
  // Must come before the next line, which moves the tracking number out of the input. In the other
  // order the link would be built from a moved-from value.
  s.tracking_url = build_tracking_url(s.carrier, input.tracking_number);
  s.tracking_number = std::move(input.tracking_number);
  s.recipient_name = std::move(input.recipient_name);
  s.recipient_email = std::move(input.recipient_email);
  s.recipient_phone = std::move(input.recipient_phone);
  s.shipping_address = std::move(input.shipping_address);
  s.weight_kg = input.weight_kg;
  s.dimensions = std::move(input.dimensions);
  s.shipping_cost = input.shipping_cost;
  s.insurance_amount = input.insurance_amount;
  s.signature_required = input.signature_required.value_or(false);
  s.estimated_delivery = input.estimated_delivery;
  s.notes = std::move(input.notes);
  s.created_at = now;
  s.updated_at = now;
  {
    KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertShipment));
    insert.bind_text(1, id_text)
        .bind_text(2, s.shipment_number)
        .bind_text(3, s.order_id.to_string())
        .bind_text(4, shipping_carrier_text(s.carrier))
        .bind_text(5, shipping_method_text(s.shipping_method))
        .bind_optional_text(6, s.tracking_number)
        .bind_optional_text(7, s.tracking_url)
        .bind_text(8, s.recipient_name)
        .bind_optional_text(9, s.recipient_email)
        .bind_optional_text(10, s.recipient_phone)
        .bind_text(11, s.shipping_address)
        .bind_optional_text(12, optional_decimal_text(s.weight_kg))
        .bind_optional_text(13, s.dimensions)
        .bind_optional_text(14, optional_decimal_text(s.shipping_cost))
        .bind_optional_text(15, optional_decimal_text(s.insurance_amount))
        .bind_int(16, s.signature_required ? 1 : 0)
        .bind_optional_text(17, optional_instant_text(s.estimated_delivery))
        .bind_optional_text(18, s.notes)
        .bind_text(19, now_text)
        .bind_text(20, now_text);
    KR_TRY(insert.execute());
  }
  s.items.reserve(input.items.size());
  for (CreateShipmentItem& in : input.items) {
    // Filled by position, so the order must match the members of ShipmentItem: the two ids, the
    // order item, the product, sku, name, quantity and the two times. sku and name are moved out
    // of the input and read from item from here on.
    ShipmentItem item{Uuid::new_v4(), s.id,          in.order_item_id, in.product_id, std::move(in.sku),
                      std::move(in.name), in.quantity, now,             now};
    KR_ASSIGN(Statement insert, connection.prepare_cached(kInsertItem));
    insert.bind_text(1, item.id.to_string())
        .bind_text(2, id_text)
        .bind_optional_text(3, optional_uuid_text(item.order_item_id))
        .bind_optional_text(4, optional_uuid_text(item.product_id))
        .bind_text(5, item.sku)
        .bind_text(6, item.name)
        .bind_int(7, item.quantity)
        .bind_text(8, now_text)
        .bind_text(9, now_text);
    KR_TRY(insert.execute());
    // Moved into the result after its values were bound and the row was written. The returned
    // lines thus keep the input order.
    s.items.push_back(std::move(item));
  }
  return s;
}

// Loads the stored shipment, lays the given fields over it and writes the full set of changeable
// columns back. Load and write are separate statements, so the caller's transaction has to keep
// another writer from changing the row in between. As load_shipment also reads lines and events,
// an unreadable one of those fails the update too.
Status<SqliteAccessError> write_merged_update(Connection& connection, const Uuid& id, const UpdateShipment& input,
                                              const Instant& now) {
  KR_ASSIGN(std::optional<Shipment> found, load_shipment(connection, id));
  // Boxed so that shipment_error can hand it on as not found instead of as a database failure.
  if (!found) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
  Shipment& s = *found;
  // Fields that a shipment must have are plain values, so they are overwritten directly when
  // given; the optional ones go through merge, with the same effect.
  if (input.status) s.status = *input.status;
  if (input.carrier) s.carrier = *input.carrier;
  merge(s.tracking_number, input.tracking_number);
  if (input.recipient_name) s.recipient_name = *input.recipient_name;
  merge(s.recipient_email, input.recipient_email);
  merge(s.recipient_phone, input.recipient_phone);
  if (input.shipping_address) s.shipping_address = *input.shipping_address;
  merge(s.weight_kg, input.weight_kg);
  merge(s.dimensions, input.dimensions);
  merge(s.shipping_cost, input.shipping_cost);
  merge(s.estimated_delivery, input.estimated_delivery);
  merge(s.notes, input.notes);
  // Rebuilt from the merged values, so it has to follow the merges. If the update changes just the
  // carrier, the link is still made from the new carrier and the stored tracking number.
  s.tracking_url = build_tracking_url(s.carrier, s.tracking_number);
  KR_ASSIGN(Statement update, connection.prepare_cached(kUpdateShipment));
  update.bind_text(1, shipment_status_text(s.status))
      .bind_text(2, shipping_carrier_text(s.carrier))
      .bind_optional_text(3, s.tracking_number)
      .bind_optional_text(4, s.tracking_url)
      .bind_text(5, s.recipient_name)
      .bind_optional_text(6, s.recipient_email)
      .bind_optional_text(7, s.recipient_phone)
      .bind_text(8, s.shipping_address)
      .bind_optional_text(9, optional_decimal_text(s.weight_kg))
      .bind_optional_text(10, s.dimensions)
      .bind_optional_text(11, optional_decimal_text(s.shipping_cost))
      .bind_optional_text(12, optional_instant_text(s.estimated_delivery))
      .bind_optional_text(13, s.notes)
      .bind_text(14, now.to_rfc3339())
      .bind_text(15, id.to_string());
  KR_TRY(update.execute());
  return Unit{};
}

}  // namespace kestrune::shipping
