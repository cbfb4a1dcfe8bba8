// SerialRepository: the storage interface of serialised units, their
// history and reservations, and its SQLite implementation, which holds
// nothing but the pool handle. Every operation returns its value or a
// CommerceError (SQLite failures through map_sqlite_error); none publishes
// an event.
//
// Every change of a unit's status, location or owner writes exactly one
// history entry in the same "BEGIN IMMEDIATE" transaction as the change
// (without deferred foreign keys or the application's busy retry: a busy
// database is waited for by the connection's busy time-out). Plain store
// operations are single autocommit statements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/serials/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::serials {

class SerialRepository {
 public:
  virtual ~SerialRepository() = default;

  // "available", a generated serial when none is given, attributes "null";
  // no history entry. A repeated serial is a Conflict.
  virtual Result<SerialNumber, CommerceError> create(CreateSerialNumber input) const = 0;
  // `quantity` units in one transaction, each with a "created" entry.
  virtual Result<std::vector<SerialNumber>, CommerceError> create_with_history(CreateSerialRun input) const = 0;
  virtual Result<std::optional<SerialNumber>, CommerceError> get(const Uuid& id) const = 0;
  // Exact match, case included.
  virtual Result<std::optional<SerialNumber>, CommerceError> get_by_serial(const std::string& serial) const = 0;
  // Given fields only, no history entry; NotFound for an unknown id.
  virtual Result<SerialNumber, CommerceError> update(const Uuid& id, UpdateSerialNumber changes) const = 0;
  // Newest first; 100 rows by default, no maximum.
  virtual Result<std::vector<SerialNumber>, CommerceError> list(SerialFilter filter) const = 0;
  // Only an "available" unit whose history holds nothing but its creation;
  // it goes with its history and reservations, in one transaction.
  virtual Status<CommerceError> delete_serial(const Uuid& id) const = 0;
  // Any status from any status; one "status_changed" entry.
  virtual Result<SerialNumber, CommerceError> change_status(ChangeSerialStatus input) const = 0;

  // ---- Reservations ----
  // An "available" unit without an active reservation becomes "reserved".
  virtual Result<SerialReservation, CommerceError> reserve(ReserveSerial input) const = 0;
  // Ends an open reservation; a "reserved" unit becomes "available" again,
  // any other keeps its status. One "released" entry of what happened.
  virtual Status<CommerceError> release_reservation(const Uuid& reservation_id) const = 0;
  // Marks an open reservation confirmed; a repeat is a no-op.
  virtual Status<CommerceError> confirm_reservation(const Uuid& reservation_id) const = 0;

  // ---- Lifecycle: one entry each, the unit read back ----
  virtual Result<SerialNumber, CommerceError> move(MoveSerial input) const = 0;
  virtual Result<SerialNumber, CommerceError> transfer_ownership(TransferSerialOwnership input) const = 0;
  virtual Result<SerialNumber, CommerceError> mark_sold(const Uuid& serial_id, const Uuid& customer_id,
                                                        std::optional<Uuid> order_id) const = 0;
  virtual Result<SerialNumber, CommerceError> mark_shipped(const Uuid& serial_id, const Uuid& shipment_id) const = 0;
  virtual Result<SerialNumber, CommerceError> mark_returned(const Uuid& serial_id, const Uuid& return_id) const = 0;
  // activated_at is set once; every call adds an "activated" entry.
  virtual Result<SerialNumber, CommerceError> activate(const Uuid& serial_id) const = 0;
  virtual Result<SerialNumber, CommerceError> quarantine(const Uuid& serial_id, const std::string& reason) const = 0;
  // "Serial is not quarantined" unless it is.
  virtual Result<SerialNumber, CommerceError> release_quarantine(const Uuid& serial_id) const = 0;
  // "Serial cannot be scrapped in current state" when shipped, sold or scrapped.
  virtual Result<SerialNumber, CommerceError> scrap(const Uuid& serial_id, const std::string& reason) const = 0;

  // Newest first; 100 entries by default.
  virtual Result<std::vector<SerialHistoryEntry>, CommerceError> get_history(const Uuid& serial_id,
                                                                             SerialHistoryFilter filter) const = 0;
  // The unit with its latest 10 entries, product name, lot and warranty.
  virtual Result<std::optional<SerialLookup>, CommerceError> lookup(const std::string& serial) const = 0;
  virtual Result<SerialValidation, CommerceError> validate(const std::string& serial) const = 0;
  // The oldest available units of the SKU, at most `limit`.
  virtual Result<std::vector<SerialNumber>, CommerceError> get_available_for_sku(const std::string& sku,
                                                                                 std::uint32_t limit) const = 0;
  virtual Result<std::vector<SerialNumber>, CommerceError> list_for_lot(const Uuid& lot_id) const = 0;
  virtual Result<std::vector<SerialNumber>, CommerceError> list_for_customer(const Uuid& customer_id) const = 0;
  virtual Result<std::int64_t, CommerceError> count(SerialFilter filter) const = 0;
  // Any number of items, each created on its own.
  virtual Result<BatchResult<SerialNumber>, CommerceError> create_batch(std::vector<CreateSerialNumber> items) const = 0;
  virtual Result<std::vector<SerialNumber>, CommerceError> get_batch(const std::vector<Uuid>& ids) const = 0;
  virtual Result<std::vector<SerialNumber>, CommerceError> get_batch_by_serials(
      const std::vector<std::string>& serials) const = 0;
};

class SqliteSerialRepository final : public SerialRepository {
 public:
  explicit SqliteSerialRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<SerialNumber, CommerceError> create(CreateSerialNumber input) const override;
  Result<std::vector<SerialNumber>, CommerceError> create_with_history(CreateSerialRun input) const override;
  Result<std::optional<SerialNumber>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<SerialNumber>, CommerceError> get_by_serial(const std::string& serial) const override;
  Result<SerialNumber, CommerceError> update(const Uuid& id, UpdateSerialNumber changes) const override;
  Result<std::vector<SerialNumber>, CommerceError> list(SerialFilter filter) const override;
  Status<CommerceError> delete_serial(const Uuid& id) const override;
  Result<SerialNumber, CommerceError> change_status(ChangeSerialStatus input) const override;
  Result<SerialReservation, CommerceError> reserve(ReserveSerial input) const override;
  Status<CommerceError> release_reservation(const Uuid& reservation_id) const override;
  Status<CommerceError> confirm_reservation(const Uuid& reservation_id) const override;
  Result<SerialNumber, CommerceError> move(MoveSerial input) const override;
  Result<SerialNumber, CommerceError> transfer_ownership(TransferSerialOwnership input) const override;
  Result<SerialNumber, CommerceError> mark_sold(const Uuid& serial_id, const Uuid& customer_id,
                                                std::optional<Uuid> order_id) const override;
  Result<SerialNumber, CommerceError> mark_shipped(const Uuid& serial_id, const Uuid& shipment_id) const override;
  Result<SerialNumber, CommerceError> mark_returned(const Uuid& serial_id, const Uuid& return_id) const override;
  Result<SerialNumber, CommerceError> activate(const Uuid& serial_id) const override;
  Result<SerialNumber, CommerceError> quarantine(const Uuid& serial_id, const std::string& reason) const override;
  Result<SerialNumber, CommerceError> release_quarantine(const Uuid& serial_id) const override;
  Result<SerialNumber, CommerceError> scrap(const Uuid& serial_id, const std::string& reason) const override;
  Result<std::vector<SerialHistoryEntry>, CommerceError> get_history(const Uuid& serial_id,
                                                                     SerialHistoryFilter filter) const override;
  Result<std::optional<SerialLookup>, CommerceError> lookup(const std::string& serial) const override;
  Result<SerialValidation, CommerceError> validate(const std::string& serial) const override;
  Result<std::vector<SerialNumber>, CommerceError> get_available_for_sku(const std::string& sku,
                                                                         std::uint32_t limit) const override;
  Result<std::vector<SerialNumber>, CommerceError> list_for_lot(const Uuid& lot_id) const override;
  Result<std::vector<SerialNumber>, CommerceError> list_for_customer(const Uuid& customer_id) const override;
  Result<std::int64_t, CommerceError> count(SerialFilter filter) const override;
  Result<BatchResult<SerialNumber>, CommerceError> create_batch(std::vector<CreateSerialNumber> items) const override;
  Result<std::vector<SerialNumber>, CommerceError> get_batch(const std::vector<Uuid>& ids) const override;
  Result<std::vector<SerialNumber>, CommerceError> get_batch_by_serials(
      const std::vector<std::string>& serials) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::serials
