// The storage interfaces of the shipping area and their SQLite
// implementations, each holding only the pool handle:
//
// ShipmentRepository: outbound shipments. Its single operations run once
// (no busy retry beyond SQLite's own wait): create and the all-or-nothing
// batches are one "BEGIN IMMEDIATE" transaction, every other write is one
// autocommitted statement. Failures of the single operations are
// DatabaseError with SQLite's text (never Conflict); the all-or-nothing
// batches and get_batch map theirs by the shared rule (map_sqlite_error).
//
// ShippingZoneRepository and ZoneShippingMethodRepository: zones and the
// methods offered in them; creates and updates are write units of the shared
// retrying kind, deletes single statements.
//
// InboundShipmentRepository: advance ship notices; every write is a write
// unit that reads its result back before COMMIT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/shipping/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::shipping {

// Shipments listed when no limit is given (the list has no maximum).
inline constexpr std::uint32_t kDefaultShipmentPage = 100;

class ShipmentRepository {
 public:
  virtual ~ShipmentRepository() = default;

  // A pending shipment with its lines, in one transaction; returned as
  // written (no read-back). Nothing of the input is checked.
  virtual Result<Shipment, CommerceError> create(CreateShipment input) const = 0;
  virtual Result<std::optional<Shipment>, CommerceError> get(const Uuid& id) const = 0;
  // The first row the database returns for the number (tracking numbers are
  // not unique).
  virtual Result<std::optional<Shipment>, CommerceError> get_by_number(const std::string& number) const = 0;
  virtual Result<std::optional<Shipment>, CommerceError> get_by_tracking(const std::string& tracking) const = 0;
  // Given fields replace the stored ones; the tracking link is always
  // recomputed from the merged carrier and number. NotFound for an unknown
  // id (nothing written).
  virtual Result<Shipment, CommerceError> update(const Uuid& id, UpdateShipment input) const = 0;
  // Newest first; 100 when no limit is given, no maximum. A shipment gone
  // between the id query and its read is left out.
  virtual Result<std::vector<Shipment>, CommerceError> list(ShipmentFilter filter) const = 0;
  virtual Result<std::vector<Shipment>, CommerceError> list_for_order(const Uuid& order_id) const = 0;
  // Marks the shipment cancelled (lines and events stay); succeeds for an
  // unknown id.
  virtual Status<CommerceError> remove(const Uuid& id) const = 0;

  // Status writes: any status may follow any other. NotFound when no
  // shipment has the id.
  virtual Result<Shipment, CommerceError> mark_processing(const Uuid& id) const = 0;
  virtual Result<Shipment, CommerceError> mark_ready_to_ship(const Uuid& id) const = 0;
  // shipped, shipped_at now; a given number replaces the stored one and, for
  // a carrier with a tracking site, its link.
  virtual Result<Shipment, CommerceError> ship(const Uuid& id, std::optional<std::string> tracking_number) const = 0;
  virtual Result<Shipment, CommerceError> mark_in_transit(const Uuid& id) const = 0;
  virtual Result<Shipment, CommerceError> mark_out_for_delivery(const Uuid& id) const = 0;
  // delivered, delivered_at now.
  virtual Result<Shipment, CommerceError> mark_delivered(const Uuid& id) const = 0;
  virtual Result<Shipment, CommerceError> mark_failed(const Uuid& id) const = 0;
  virtual Result<Shipment, CommerceError> hold(const Uuid& id) const = 0;
  virtual Result<Shipment, CommerceError> cancel(const Uuid& id) const = 0;

  // Lines and events; only the foreign key stands against an unknown
  // shipment. The shipment row itself is never touched.
  virtual Result<ShipmentItem, CommerceError> add_item(const Uuid& shipment_id, CreateShipmentItem input) const = 0;
  virtual Status<CommerceError> remove_item(const Uuid& item_id) const = 0;
  virtual Result<std::vector<ShipmentItem>, CommerceError> get_items(const Uuid& shipment_id) const = 0;
  virtual Result<ShipmentEvent, CommerceError> add_event(const Uuid& shipment_id, CreateShipmentEvent input) const = 0;
  virtual Result<std::vector<ShipmentEvent>, CommerceError> get_events(const Uuid& shipment_id) const = 0;
  // What list would return without paging: order id, status, carrier and
  // tracking number narrow it.
  virtual Result<std::int64_t, CommerceError> count(const ShipmentFilter& filter) const = 0;

  // Batches of at most 1000 entries ("Batch size <n> exceeds maximum of
  // 1000"); an empty batch touches nothing. Item-by-item batches commit each
  // entry on its own; the atomic ones are one transaction and return the
  // first failure with nothing written.
  virtual Result<BatchResult<Shipment>, CommerceError> create_batch(std::vector<CreateShipment> inputs) const = 0;
  virtual Result<std::vector<Shipment>, CommerceError> create_batch_atomic(
      std::vector<CreateShipment> inputs) const = 0;
  virtual Result<BatchResult<Shipment>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateShipment>> updates) const = 0;
  // The updated shipments are read inside the transaction, before COMMIT,
  // so a failure of that read leaves nothing written.
  virtual Result<std::vector<Shipment>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateShipment>> updates) const = 0;
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  // Cancels every listed shipment, as remove does: lines and events stay.
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The shipments found, each once, in the database's order.
  virtual Result<std::vector<Shipment>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class ShippingZoneRepository {
 public:
  virtual ~ShippingZoneRepository() = default;

  virtual Result<ShippingZone, CommerceError> create(CreateShippingZone input) const = 0;
  virtual Result<std::optional<ShippingZone>, CommerceError> get(const Uuid& id) const = 0;
  // updated_at always, then the given fields; NotFound (nothing written)
  // for an unknown id.
  virtual Result<ShippingZone, CommerceError> update(const Uuid& id, UpdateShippingZone input) const = 0;
  // Priority ascending, newest first within one priority; 500 when no limit
  // is given, at most 1000.
  virtual Result<std::vector<ShippingZone>, CommerceError> list(ShippingZoneFilter filter) const = 0;
  // Succeeds whether or not a row went; the zone's methods stay.
  virtual Status<CommerceError> remove(const Uuid& id) const = 0;
  // Every active zone taking the destination, in list order.
  virtual Result<std::vector<ShippingZone>, CommerceError> find_matching_zones(
      const std::string& country, const std::optional<std::string>& region,
      const std::optional<std::string>& postal_code) const = 0;
};

class ZoneShippingMethodRepository {
 public:
  virtual ~ZoneShippingMethodRepository() = default;

  // Active; the zone is not looked up.
  virtual Result<ZoneShippingMethod, CommerceError> create_method(CreateZoneShippingMethod input) const = 0;
  virtual Result<std::optional<ZoneShippingMethod>, CommerceError> get_method(const Uuid& id) const = 0;
  // Newest first; 500 when no limit is given, at most 1000.
  virtual Result<std::vector<ZoneShippingMethod>, CommerceError> list_methods(
      ZoneShippingMethodFilter filter) const = 0;
  virtual Status<CommerceError> delete_method(const Uuid& id) const = 0;
  // See zone_rates.hpp.
  virtual Result<std::vector<ZoneShippingRate>, CommerceError> calculate_rates(
      const ShippingRateRequest& request) const = 0;
};

class InboundShipmentRepository {
 public:
  virtual ~InboundShipmentRepository() = default;

  // Pending, with its lines at zero received. ValidationError "an inbound
  // shipment requires at least one item" without lines.
  virtual Result<InboundShipment, CommerceError> create(CreateInboundShipment input) const = 0;
  virtual Result<std::optional<InboundShipment>, CommerceError> get(const Uuid& id) const = 0;
  // Newest first, each with its lines; 500 when no limit is given, at most 1000.
  virtual Result<std::vector<InboundShipment>, CommerceError> list(InboundShipmentFilter filter) const = 0;
  // Whatever the current status; NotFound for an unknown id.
  virtual Result<InboundShipment, CommerceError> mark_in_transit(const Uuid& id) const = 0;
  virtual Result<InboundShipment, CommerceError> mark_arrived(const Uuid& id) const = 0;
  // Adds `quantity` (> 0) to the line, never beyond its expected quantity,
  // then sets partially_received or received (with received_at) from the
  // totals over all lines; a cancelled shipment stays cancelled. A stored
  // quantity that does not parse fails with its row-parse error.
  virtual Result<InboundShipment, CommerceError> receive_line(const Uuid& id, const Uuid& item_id,
                                                              const Decimal& quantity) const = 0;
  // Refused for a received or cancelled shipment, judged inside the unit
  // that writes the change.
  virtual Result<InboundShipment, CommerceError> cancel(const Uuid& id) const = 0;
};

class SqliteShipmentRepository final : public ShipmentRepository {
 public:
  explicit SqliteShipmentRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Shipment, CommerceError> create(CreateShipment input) const override;
  Result<std::optional<Shipment>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<Shipment>, CommerceError> get_by_number(const std::string& number) const override;
  Result<std::optional<Shipment>, CommerceError> get_by_tracking(const std::string& tracking) const override;
  Result<Shipment, CommerceError> update(const Uuid& id, UpdateShipment input) const override;
  Result<std::vector<Shipment>, CommerceError> list(ShipmentFilter filter) const override;
  Result<std::vector<Shipment>, CommerceError> list_for_order(const Uuid& order_id) const override;
  Status<CommerceError> remove(const Uuid& id) const override;
  Result<Shipment, CommerceError> mark_processing(const Uuid& id) const override;
  Result<Shipment, CommerceError> mark_ready_to_ship(const Uuid& id) const override;
  Result<Shipment, CommerceError> ship(const Uuid& id, std::optional<std::string> tracking_number) const override;
  Result<Shipment, CommerceError> mark_in_transit(const Uuid& id) const override;
  Result<Shipment, CommerceError> mark_out_for_delivery(const Uuid& id) const override;
  Result<Shipment, CommerceError> mark_delivered(const Uuid& id) const override;
  Result<Shipment, CommerceError> mark_failed(const Uuid& id) const override;
  Result<Shipment, CommerceError> hold(const Uuid& id) const override;
  Result<Shipment, CommerceError> cancel(const Uuid& id) const override;
  Result<ShipmentItem, CommerceError> add_item(const Uuid& shipment_id, CreateShipmentItem input) const override;
  Status<CommerceError> remove_item(const Uuid& item_id) const override;
  Result<std::vector<ShipmentItem>, CommerceError> get_items(const Uuid& shipment_id) const override;
  Result<ShipmentEvent, CommerceError> add_event(const Uuid& shipment_id, CreateShipmentEvent input) const override;
  Result<std::vector<ShipmentEvent>, CommerceError> get_events(const Uuid& shipment_id) const override;
  Result<std::int64_t, CommerceError> count(const ShipmentFilter& filter) const override;
  Result<BatchResult<Shipment>, CommerceError> create_batch(std::vector<CreateShipment> inputs) const override;
  Result<std::vector<Shipment>, CommerceError> create_batch_atomic(std::vector<CreateShipment> inputs) const override;
  Result<BatchResult<Shipment>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateShipment>> updates) const override;
  Result<std::vector<Shipment>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateShipment>> updates) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Shipment>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  Result<Shipment, CommerceError> change_status(const Uuid& id, ShipmentStatus status) const;

  storage::DbPool pool_;
};

class SqliteShippingZoneRepository final : public ShippingZoneRepository {
 public:
  explicit SqliteShippingZoneRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<ShippingZone, CommerceError> create(CreateShippingZone input) const override;
  Result<std::optional<ShippingZone>, CommerceError> get(const Uuid& id) const override;
  Result<ShippingZone, CommerceError> update(const Uuid& id, UpdateShippingZone input) const override;
  Result<std::vector<ShippingZone>, CommerceError> list(ShippingZoneFilter filter) const override;
  Status<CommerceError> remove(const Uuid& id) const override;
  Result<std::vector<ShippingZone>, CommerceError> find_matching_zones(
      const std::string& country, const std::optional<std::string>& region,
      const std::optional<std::string>& postal_code) const override;

 private:
  storage::DbPool pool_;
};

class SqliteZoneShippingMethodRepository final : public ZoneShippingMethodRepository {
 public:
  explicit SqliteZoneShippingMethodRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<ZoneShippingMethod, CommerceError> create_method(CreateZoneShippingMethod input) const override;
  Result<std::optional<ZoneShippingMethod>, CommerceError> get_method(const Uuid& id) const override;
  Result<std::vector<ZoneShippingMethod>, CommerceError> list_methods(ZoneShippingMethodFilter filter) const override;
  Status<CommerceError> delete_method(const Uuid& id) const override;
  Result<std::vector<ZoneShippingRate>, CommerceError> calculate_rates(
      const ShippingRateRequest& request) const override;

 private:
  storage::DbPool pool_;
};

class SqliteInboundShipmentRepository final : public InboundShipmentRepository {
 public:
  explicit SqliteInboundShipmentRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<InboundShipment, CommerceError> create(CreateInboundShipment input) const override;
  Result<std::optional<InboundShipment>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<InboundShipment>, CommerceError> list(InboundShipmentFilter filter) const override;
  Result<InboundShipment, CommerceError> mark_in_transit(const Uuid& id) const override;
  Result<InboundShipment, CommerceError> mark_arrived(const Uuid& id) const override;
  Result<InboundShipment, CommerceError> receive_line(const Uuid& id, const Uuid& item_id,
                                                      const Decimal& quantity) const override;
  Result<InboundShipment, CommerceError> cancel(const Uuid& id) const override;

 private:
  Result<InboundShipment, CommerceError> change_status(const Uuid& id, InboundShipmentStatus status) const;

  storage::DbPool pool_;
};

}  // namespace kestrune::shipping
