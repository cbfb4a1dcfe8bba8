// SQLite asset lifecycle: placing in service, disposal and write-off, all
// through one status change that checks the move inside its write unit.
#include <string>

#include "engine/domains/fixed_assets/repository.hpp"
#include "engine/domains/fixed_assets/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::fixed_assets {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// Moves an asset between lifecycle states by reading it, checking the move against the status just
// read, running one of two updates and reading the row back, all on one write unit's connection.
// The repository methods only choose the target status and the disposal inputs. A refused move or
// a failed calculation returns before the update is run.
constexpr std::string_view kPlaceInService =
    "UPDATE fixed_assets SET status = 'in_service', in_service_date = ?, updated_at = ? WHERE id = ?";
// Status, date and amounts change in one statement. The row mapper requires all three amounts once
// disposal_date is set, so a row with only some of them could no longer be read.
constexpr std::string_view kRecordDisposal =
    "UPDATE fixed_assets SET status = ?, disposal_date = ?, disposal_proceeds = ?, disposal_book_value = ?, "
    "disposal_gain_loss = ?, disposal_notes = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kNegativeProceeds = "proceeds must be non-negative";

Err<SqliteAccessError> move_refused(FixedAssetStatus from, FixedAssetStatus to) {
  std::string m = "fixed asset cannot transition from ";
  m.append(fixed_asset_status_text(from)).append(" to ").append(fixed_asset_status_text(to));
  return Err(SqliteAccessError::boxed(CommerceError::conflict(std::move(m))));
}

}  // namespace

Result<FixedAsset, CommerceError> change_fixed_asset_status(const storage::DbPool& pool, const Uuid& id,
                                                            FixedAssetStatus target, const Date& date,
                                                            std::optional<Decimal> proceeds,
                                                            std::optional<std::string> notes) {
  // Id text and timestamp are fixed outside the unit, so a busy retry writes the same updated_at.
  // The body can run more than once, so it must not move from what it captures, such as the notes.
  const std::string id_text = id.to_string();
  const std::string now_text = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool, [&](Connection& c) -> Result<FixedAsset, SqliteAccessError> {
    KR_ASSIGN(FixedAsset a, load_fixed_asset(c, id_text));
    // The updates match on id alone, so this check is what guards the move. It must use the status
    // read in this unit: of two callers disposing of one asset, the second then sees it disposed
    // and gets the conflict.
    if (!lifecycle_move_allowed(a.status, target)) return move_refused(a.status, target);
    if (target == FixedAssetStatus::InService) {
      KR_TRY(storage::run_statement(c, kPlaceInService, {date.to_string(), now_text, id_text}));
    } else {
      const Decimal paid = proceeds.value_or(Decimal());
      KR_ASSIGN(const Decimal book_value, in_unit(a.book_value()));
      // With cost 1000 and accumulated depreciation 600 the book value is 400: proceeds of 450
      // give a gain of 50, proceeds of 300 give -100, a loss.
      KR_ASSIGN(const Decimal gain_loss, exact_in_unit(paid.checked_sub(book_value)));
      // The order must match the placeholders of kRecordDisposal, with the id last for the WHERE
      // clause.
      const SqlParams params = {
          std::string(fixed_asset_status_text(target)),
          date.to_string(),
          paid.to_string(),
          book_value.to_string(),
          gain_loss.to_string(),
          storage::optional_text_param(notes),
          now_text,
          id_text,
      };
      KR_TRY(storage::run_statement(c, kRecordDisposal, params));
    }
    return load_fixed_asset(c, id_text);
  });
}

Result<FixedAsset, CommerceError> SqliteFixedAssetRepository::place_in_service(const Uuid& id,
                                                                               const Date& date) const {
  return change_fixed_asset_status(pool_, id, FixedAssetStatus::InService, date, std::nullopt, std::nullopt);
}

Result<FixedAsset, CommerceError> SqliteFixedAssetRepository::dispose(const Uuid& id, const Date& date,
                                                                      const Decimal& proceeds,
                                                                      std::optional<std::string> notes) const {
  // The shared status change does not check the sign itself, so a direct caller must do so. Zero
  // is accepted.
  if (proceeds.is_negative()) return Err(CommerceError::validation_error(std::string(kNegativeProceeds)));
  return change_fixed_asset_status(pool_, id, FixedAssetStatus::Disposed, date, proceeds, std::move(notes));
}

Result<FixedAsset, CommerceError> SqliteFixedAssetRepository::write_off(const Uuid& id, const Date& date,
                                                                        std::optional<std::string> notes) const {
  // With zero proceeds the whole remaining book value becomes the loss: a book value of 400 is
  // recorded as -400.
  return change_fixed_asset_status(pool_, id, FixedAssetStatus::WrittenOff, date, Decimal(), std::move(notes));
}

}  // namespace kestrune::fixed_assets
