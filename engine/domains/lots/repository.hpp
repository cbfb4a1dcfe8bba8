// LotRepository: the storage interface of lots, and its SQLite
// implementation, which holds nothing but the pool handle. Every operation
// returns its value or a CommerceError; none publishes an event or writes an
// outbox row.
//
// Writes of more than one statement run as one "BEGIN IMMEDIATE" ...
// "COMMIT" on one pooled connection, without deferred foreign keys and
// without the application's busy retry: a busy database is waited for by the
// connection's busy time-out alone. A failure rolls the whole write back.
// Quantities that must be positive are refused before a connection is taken.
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
#include "engine/domains/lots/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::lots {

class LotRepository {
 public:
  virtual ~LotRepository() = default;

  // ---- Lots ----
  // One unit: the lot (active, all of `quantity` remaining), its "received"
  // journal row (reference: work order, else purchase order, else
  // "lot_creation" with the lot's own id) and, with a location, its location
  // row. A repeated number is a Conflict. The lot is not read back.
  virtual Result<Lot, CommerceError> create(CreateLot input) const = 0;
  virtual Result<std::optional<Lot>, CommerceError> get(const Uuid& id) const = 0;
  // Exact, case-sensitive match.
  virtual Result<std::optional<Lot>, CommerceError> get_by_number(const std::string& lot_number) const = 0;
  // Writes updated_at and the given fields, with no status rule and no
  // journal row, then reads the lot back; NotFound when there is none.
  virtual Result<Lot, CommerceError> update(const Uuid& id, UpdateLot changes) const = 0;
  // Newest created_at first; 100 rows by default, no maximum.
  virtual Result<std::vector<Lot>, CommerceError> list(LotFilter filter) const = 0;
  // "Cannot delete lot with transaction history" with more than the one
  // creation row; else the lot and that row go in one unit (certificates and
  // location rows by cascade). A reservation or serial number still naming
  // the lot makes SQLite refuse. An unknown id succeeds.
  virtual Status<CommerceError> delete_lot(const Uuid& id) const = 0;

  // ---- Quantities and reservations ----
  // Remaining + quantity (signed), "Cannot reduce quantity below zero";
  // status untouched; one "adjusted" row, returned.
  virtual Result<LotTransaction, CommerceError> adjust_quantity(AdjustLotQuantity input) const = 0;
  // "Consume quantity must be positive"; "Lot not found"; InsufficientStock
  // unless active and within the available quantity; the lot becomes
  // "consumed" at zero remaining; one "consumed" row (negative), returned.
  virtual Result<LotTransaction, CommerceError> consume(ConsumeLot input) const = 0;
  // "Reservation quantity must be positive", "reservation lifetime out of
  // range"; the same tests as consume; a reservation row, reserved raised,
  // one "reserved" row. Gives the reservation id.
  virtual Result<Uuid, CommerceError> reserve(ReserveLot input) const = 0;
  // NotFound unless the reservation is active; marks it released, lowers
  // reserved (never below zero), one "released" row (negative).
  virtual Status<CommerceError> release_reservation(const Uuid& reservation_id) const = 0;
  // As release, but marks it confirmed and takes its quantity out of the
  // remaining quantity (InsufficientStock when less remains); the status is
  // left as it is. One "consumed" row (negative), returned.
  virtual Result<LotTransaction, CommerceError> confirm_reservation(const Uuid& reservation_id) const = 0;

  // ---- Locations ----
  // "Transfer quantity must be positive"; source row lowered (kept at
  // zero), destination raised or created, one "transferred" row, returned.
  // The lot's own quantities are not touched.
  virtual Result<LotTransaction, CommerceError> transfer(TransferLot input) const = 0;

  // ---- Split and merge ----
  // "Split quantity must be positive"; "Lot not found"; "Insufficient
  // quantity to split" beyond the source's available quantity. A new lot
  // copying the source's identity data, the source's remaining lowered, a
  // "split" and a "received" row; gives the new lot as read back.
  virtual Result<Lot, CommerceError> split(SplitLot input) const = 0;
  // "Need at least 2 lots to merge", "Lot <id> listed more than once",
  // "Lot <id> not found", "Cannot merge lots with different SKUs", "Lot
  // <lot_number> has reserved or quarantined quantity". A new active lot of
  // the total remaining; every source consumed with nothing remaining, one
  // "merged" row each and one "received" row; gives the new lot as read back.
  virtual Result<Lot, CommerceError> merge(MergeLots input) const = 0;

  // ---- Quarantine ----
  // NotFound for an unknown lot. Status "quarantine"; the quarantined
  // quantity becomes remaining minus reserved (not below zero), so a repeated
  // call keeps what is held; one "quarantined" row of the change. Gives the
  // lot as read back.
  virtual Result<Lot, CommerceError> quarantine(const Uuid& id, const std::string& reason) const = 0;
  // NotFound for an unknown lot. Whatever the status, the lot becomes active
  // with nothing quarantined; one "quarantine_released" row of what was held.
  virtual Result<Lot, CommerceError> release_quarantine(const Uuid& id) const = 0;

  // ---- Reads ----
  // Newest first, at most `limit` rows (0 gives none).
  virtual Result<std::vector<LotTransaction>, CommerceError> get_transactions(const Uuid& lot_id,
                                                                              std::uint32_t limit) const = 0;
  // None without a row (a row holding "0" gives zero).
  virtual Result<std::optional<Decimal>, CommerceError> get_quantity_at_location(
      const Uuid& lot_id, std::int32_t location_id) const = 0;
  virtual Result<std::vector<LotLocation>, CommerceError> get_locations(const Uuid& lot_id) const = 0;

  // ---- Certificates ----
  // One autocommit insert; an unknown lot fails on the foreign key.
  virtual Result<LotCertificate, CommerceError> add_certificate(CreateLotCertificate input) const = 0;
  // Newest first.
  virtual Result<std::vector<LotCertificate>, CommerceError> get_certificates(const Uuid& lot_id) const = 0;
  // An unknown id succeeds.
  virtual Status<CommerceError> delete_certificate(const Uuid& certificate_id) const = 0;

  // ---- Expiry ----
  // Active lots expiring from the current UTC date up to now + days,
  // earliest first; nothing for a negative window; "expiry horizon out of
  // range" when the cutoff is no date, or lies ahead with no four-digit year.
  virtual Result<std::vector<Lot>, CommerceError> get_expiring(std::int32_t days) const = 0;
  // Active lots whose expiry date lies before the current UTC date.
  virtual Result<std::vector<Lot>, CommerceError> get_expired() const = 0;

  // The SKU's active lots with remaining above zero (at most 100, newest first).
  virtual Result<std::vector<Lot>, CommerceError> get_by_sku(const std::string& sku) const = 0;
  // NotFound for an unknown lot; upstream from its purchase and work order,
  // downstream from its consumptions.
  virtual Result<LotTrace, CommerceError> trace(const Uuid& id) const = 0;
  // The lots list would find without paging.
  virtual Result<std::int64_t, CommerceError> count(LotFilter filter) const = 0;

  // ---- Batches (any number of items) ----
  // Each item created in its own unit; failures reported per item.
  virtual Result<BatchResult<Lot>, CommerceError> create_batch(std::vector<CreateLot> items) const = 0;
  // The found lots in input order; the first failure ends the call.
  virtual Result<std::vector<Lot>, CommerceError> get_batch(const std::vector<Uuid>& ids) const = 0;
};

class SqliteLotRepository final : public LotRepository {
 public:
  explicit SqliteLotRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Lot, CommerceError> create(CreateLot input) const override;
  Result<std::optional<Lot>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<Lot>, CommerceError> get_by_number(const std::string& lot_number) const override;
  Result<Lot, CommerceError> update(const Uuid& id, UpdateLot changes) const override;
  Result<std::vector<Lot>, CommerceError> list(LotFilter filter) const override;
  Status<CommerceError> delete_lot(const Uuid& id) const override;
  Result<LotTransaction, CommerceError> adjust_quantity(AdjustLotQuantity input) const override;
  Result<LotTransaction, CommerceError> consume(ConsumeLot input) const override;
  Result<Uuid, CommerceError> reserve(ReserveLot input) const override;
  Status<CommerceError> release_reservation(const Uuid& reservation_id) const override;
  Result<LotTransaction, CommerceError> confirm_reservation(const Uuid& reservation_id) const override;
  Result<LotTransaction, CommerceError> transfer(TransferLot input) const override;
  Result<Lot, CommerceError> split(SplitLot input) const override;
  Result<Lot, CommerceError> merge(MergeLots input) const override;
  Result<Lot, CommerceError> quarantine(const Uuid& id, const std::string& reason) const override;
  Result<Lot, CommerceError> release_quarantine(const Uuid& id) const override;
  Result<std::vector<LotTransaction>, CommerceError> get_transactions(const Uuid& lot_id,
                                                                      std::uint32_t limit) const override;
  Result<std::optional<Decimal>, CommerceError> get_quantity_at_location(const Uuid& lot_id,
                                                                         std::int32_t location_id) const override;
  Result<std::vector<LotLocation>, CommerceError> get_locations(const Uuid& lot_id) const override;
  Result<LotCertificate, CommerceError> add_certificate(CreateLotCertificate input) const override;
  Result<std::vector<LotCertificate>, CommerceError> get_certificates(const Uuid& lot_id) const override;
  Status<CommerceError> delete_certificate(const Uuid& certificate_id) const override;
  Result<std::vector<Lot>, CommerceError> get_expiring(std::int32_t days) const override;
  Result<std::vector<Lot>, CommerceError> get_expired() const override;
  Result<std::vector<Lot>, CommerceError> get_by_sku(const std::string& sku) const override;
  Result<LotTrace, CommerceError> trace(const Uuid& id) const override;
  Result<std::int64_t, CommerceError> count(LotFilter filter) const override;
  Result<BatchResult<Lot>, CommerceError> create_batch(std::vector<CreateLot> items) const override;
  Result<std::vector<Lot>, CommerceError> get_batch(const std::vector<Uuid>& ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::lots
