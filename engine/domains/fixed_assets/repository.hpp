// FixedAssetRepository: the fixed asset register and its depreciation
// schedules, with its SQLite implementation. Every writer is one write unit
// (busy retry included) whose read of the asset, checks and writes see no
// other writer. None of these operations writes an outbox row or publishes
// an event: callers publish the lifecycle events after the commit.
//
// Depreciation posting builds on the reads of rows.hpp (load_fixed_asset,
// select_scheduled_entries) and the ledger's entry writes inside its own
// write unit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/fixed_assets/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::fixed_assets {

class FixedAssetRepository {
 public:
  virtual ~FixedAssetRepository() = default;

  // A new asset: draft, or in_service when an in-service date is given;
  // accumulated depreciation "0", currency USD unless given, the asset
  // number generated unless given. InvalidInput from the new-asset check
  // before anything is read.
  virtual Result<FixedAsset, CommerceError> create(CreateFixedAsset input) const = 0;
  // None for an unknown id.
  virtual Result<std::optional<FixedAsset>, CommerceError> get(const Uuid& id) const = 0;
  // Newest created_at first (then descending id); 500 rows by default, at
  // most 1000; the offset is ignored with a cursor.
  virtual Result<std::vector<FixedAsset>, CommerceError> list(FixedAssetFilter filter) const = 0;
  // Replaces the given fields, moves updated_at (also with no field given).
  // InvalidInput before anything is read; NotFound; Conflict "disposed or
  // written-off assets cannot be updated".
  virtual Result<FixedAsset, CommerceError> update(const Uuid& id, UpdateFixedAsset changes) const = 0;

  // draft -> in_service on `date`. Conflict "fixed asset cannot transition
  // from <current> to <target>" for any other start.
  virtual Result<FixedAsset, CommerceError> place_in_service(const Uuid& id, const Date& date) const = 0;
  // in_service or fully_depreciated -> disposed, recording the proceeds, the
  // book value (cost - accumulated depreciation) and the gain or loss.
  // ValidationError "proceeds must be non-negative" before anything is read.
  virtual Result<FixedAsset, CommerceError> dispose(const Uuid& id, const Date& date, const Decimal& proceeds,
                                                    std::optional<std::string> notes) const = 0;
  // As dispose with zero proceeds, to written_off.
  virtual Result<FixedAsset, CommerceError> write_off(const Uuid& id, const Date& date,
                                                      std::optional<std::string> notes) const = 0;

  // Replaces the asset's schedule with a fresh one from its current values.
  // NotFound; Conflict "cannot regenerate a schedule with posted
  // depreciation entries"; ValidationError "cannot generate a time-based
  // depreciation schedule for this asset". A refusal keeps the old schedule.
  virtual Result<DepreciationSchedule, CommerceError> generate_schedule(const Uuid& id) const = 0;
  // The stored schedule with the asset's current method; none for an
  // unknown asset or one without entries.
  virtual Result<std::optional<DepreciationSchedule>, CommerceError> get_schedule(const Uuid& id) const = 0;

  // Posts the lowest `periods` scheduled entries (fewer when fewer remain):
  // marks them posted, sets the asset's accumulated depreciation to the last
  // one's accumulated value and moves it to fully_depreciated once that
  // reaches cost - salvage. When the active auto-posting configuration asks
  // for it and the posted amount is positive, the same write unit books and
  // posts (as "system") one journal entry dated `entry_date` (absent: today
  // in UTC) that debits depreciation expense and credits accumulated
  // depreciation; a refusal of the ledger undoes the whole posting.
  // ValidationError "periods must be positive" before anything is read;
  // NotFound; Conflict "depreciation can only be posted for in-service
  // assets" or "no scheduled depreciation entries remain to post".
  virtual Result<FixedAsset, CommerceError> post_depreciation(const Uuid& id, std::uint32_t periods,
                                                              std::optional<Date> entry_date) const = 0;
  // Posts, as post_depreciation does, the scheduled entries whose due date
  // (the in-service date moved forward by period - 1 months) is on or before
  // `due_through`, with the ledger entry dated `entry_date`. Which entries
  // are due is decided inside the posting's write unit, so two callers
  // racing for one date post each period once and neither posts a later
  // one. Gives the number and amount this call posted: none (nothing
  // written) when nothing is due or the asset is no longer in service, as a
  // caller that read the asset afterwards would find. NotFound; the ledger's
  // refusals undo the whole posting.
  virtual Result<DueDepreciation, CommerceError> post_due_depreciation(const Uuid& id, const Date& due_through,
                                                                       const Date& entry_date) const = 0;
};

class SqliteFixedAssetRepository final : public FixedAssetRepository {
 public:
  explicit SqliteFixedAssetRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<FixedAsset, CommerceError> create(CreateFixedAsset input) const override;
  Result<std::optional<FixedAsset>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<FixedAsset>, CommerceError> list(FixedAssetFilter filter) const override;
  Result<FixedAsset, CommerceError> update(const Uuid& id, UpdateFixedAsset changes) const override;
  Result<FixedAsset, CommerceError> place_in_service(const Uuid& id, const Date& date) const override;
  Result<FixedAsset, CommerceError> dispose(const Uuid& id, const Date& date, const Decimal& proceeds,
                                            std::optional<std::string> notes) const override;
  Result<FixedAsset, CommerceError> write_off(const Uuid& id, const Date& date,
                                              std::optional<std::string> notes) const override;
  Result<DepreciationSchedule, CommerceError> generate_schedule(const Uuid& id) const override;
  Result<std::optional<DepreciationSchedule>, CommerceError> get_schedule(const Uuid& id) const override;
  Result<FixedAsset, CommerceError> post_depreciation(const Uuid& id, std::uint32_t periods,
                                                      std::optional<Date> entry_date) const override;
  Result<DueDepreciation, CommerceError> post_due_depreciation(const Uuid& id, const Date& due_through,
                                                               const Date& entry_date) const override;

  const storage::DbPool& pool() const { return pool_; }

 private:
  storage::DbPool pool_;
};

// The shared body of place_in_service, dispose and write_off: one write unit
// that reads the asset, checks the move and writes the status with its date
// (in service) or the disposal (proceeds absent: zero).
Result<FixedAsset, CommerceError> change_fixed_asset_status(const storage::DbPool& pool, const Uuid& id,
                                                            FixedAssetStatus target, const Date& date,
                                                            std::optional<Decimal> proceeds,
                                                            std::optional<std::string> notes);

}  // namespace kestrune::fixed_assets
