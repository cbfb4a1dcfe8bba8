// Reading and writing shipment rows on a caller's connection: the readers of
// one shipment with its lines and events, the insert of a new shipment, and
// the merged update that both the single update and the atomic update batch
// write. Failures of a `shipments` column are DatabaseError boxed into the
// access failure ("Invalid decimal for shipment.weight_kg: ..."); lines and
// events fail in the row-mapper form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/shipping/shipment_model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::shipping {

// The 23 columns of `shipments` in table order, for "SELECT <list> FROM shipments ...".
inline constexpr std::string_view kShipmentColumnList =
    "id, shipment_number, order_id, status, carrier, shipping_method, tracking_number, tracking_url, "
    "recipient_name, recipient_email, recipient_phone, shipping_address, weight_kg, dimensions, shipping_cost, "
    "insurance_amount, signature_required, shipped_at, estimated_delivery, delivered_at, notes, created_at, "
    "updated_at";

// The shipment on the current row of a statement selecting kShipmentColumnList,
// with its lines and events read on `connection`.
Result<Shipment, storage::SqliteAccessError> read_shipment_at(storage::Connection& connection,
                                                              const storage::Statement& row);
// The shipment on the current row, without its lines and events.
Result<Shipment, storage::SqliteAccessError> read_shipment_row_at(const storage::Statement& row);
// Every shipment of a started statement selecting kShipmentColumnList, with
// the lines and events of the whole page read by one statement each, in one
// snapshot with the page. `canonical_ids_only` leaves out a row whose id is
// not stored in its canonical text (the page of a list that found each
// shipment by its id never showed one).
Result<std::vector<Shipment>, storage::SqliteAccessError> read_shipment_page(storage::Connection& connection,
                                                                            storage::Statement& page,
                                                                            bool canonical_ids_only);
// The shipment with this id, or none.
Result<std::optional<Shipment>, storage::SqliteAccessError> load_shipment(storage::Connection& connection,
                                                                          const Uuid& id);
// Lines in the database's natural order; events latest event_time first.
Result<std::vector<ShipmentItem>, storage::SqliteAccessError> read_shipment_items(
    storage::Connection& connection, const Uuid& shipment_id);
Result<std::vector<ShipmentEvent>, storage::SqliteAccessError> read_shipment_events(
    storage::Connection& connection, const Uuid& shipment_id);

// Inserts a pending shipment and its lines (new ids, a new number, one
// instant for every timestamp) and returns it as written.
Result<Shipment, storage::SqliteAccessError> insert_shipment(storage::Connection& connection,
                                                             CreateShipment input);

// Reads the shipment (absent: boxed NotFound), merges the given fields and
// writes them with one UPDATE, the tracking link recomputed from the merged
// carrier and number and updated_at set to `now`.
Status<storage::SqliteAccessError> write_merged_update(storage::Connection& connection, const Uuid& id,
                                                       const UpdateShipment& input, const Instant& now);

// The failure of a single shipment operation: a boxed error unchanged, any
// other SQLite failure DatabaseError with SQLite's text.
CommerceError shipment_error(storage::SqliteAccessError error);

}  // namespace kestrune::shipping
