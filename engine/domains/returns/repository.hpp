// ReturnRepository: the storage interface of customer returns, and its SQLite
// implementation, which holds nothing but the pool handle.
//
// Create checks a request against the order as stored (status, each line's
// shipped quantity less what other live returns hold), prices the lines at
// the order's unit prices and writes the return, its lines and a
// "returns.created.v1" outbox row in one "BEGIN IMMEDIATE" transaction
// without busy retry. Update is a retrying write unit under the version
// guard and the status machine, with a "returns.updated.v1" row. Approve,
// reject, complete and cancel test the status, then update. A disposition
// records where one returned line went, restocking bins and the warehouse
// balance for restock and quarantine, in one retrying write unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/returns/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::returns {

struct CreateReturnItem {
  Uuid order_item_id;
  std::int32_t quantity = 0;
  std::optional<ItemCondition> condition;  // new when absent
};

struct CreateReturn {
  Uuid order_id;
  ReturnReason reason = ReturnReason::Other;
  std::vector<CreateReturnItem> items;
  std::optional<std::string> reason_details;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> notes;
};

// The fields an update sets; absent fields keep their stored values.
struct UpdateReturn {
  std::optional<ReturnStatus> status;
  std::optional<std::string> tracking_number;
  std::optional<Decimal> refund_amount;
  std::optional<std::string> refund_method;
  std::optional<std::string> notes;
};

// A keyset position: the created_at text and id text of the last return of
// the previous page, exactly as stored.
struct ReturnCursor {
  std::string created_at;
  std::string id;
};

struct ReturnFilter {
  std::optional<Uuid> order_id;
  std::optional<Uuid> customer_id;
  std::optional<ReturnStatus> status;
  std::optional<ReturnReason> reason;
  std::optional<Instant> from_date;  // inclusive bound of created_at
  std::optional<Instant> to_date;    // inclusive bound of created_at
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
  std::optional<ReturnCursor> cursor;
};

struct DispositionReturnItem {
  ReturnDisposition disposition = ReturnDisposition::Restock;
  std::optional<std::int32_t> warehouse_id;  // warehouse 1 when absent
  std::optional<std::int32_t> bin_id;
  std::optional<std::string> disposition_by;
};

// What create did: the stored return, and whether it was stored by this
// call (false when an earlier request with the same key answered it).
struct CreateReturnOutcome {
  Return record;
  bool replayed = false;
};

class ReturnRepository {
 public:
  virtual ~ReturnRepository() = default;

  // The stored return with its lines. A key already stored answers with its
  // return when order, reason and lines (in any order) are the same, else
  // Conflict "idempotency key was used for a different request", nothing
  // stored.
  virtual Result<Return, CommerceError> create(CreateReturn request) const = 0;
  // create, telling a replay of a stored key from a new return.
  virtual Result<CreateReturnOutcome, CommerceError> create_or_replay(CreateReturn request) const = 0;
  // None when no return has the id.
  virtual Result<std::optional<Return>, CommerceError> get(const Uuid& id) const = 0;
  // ReturnNotFound; ValidationError "Invalid return status transition from
  // <a> to <b>"; VersionConflict when the row moved during the unit.
  virtual Result<Return, CommerceError> update(const Uuid& id, UpdateReturn changes) const = 0;

  // Newest first (created_at, then id, descending), each with its lines;
  // 500 rows without a limit, at most 1000.
  virtual Result<std::vector<Return>, CommerceError> list(ReturnFilter filter) const = 0;
  // requested -> approved; ReturnCannotBeApproved otherwise.
  virtual Result<Return, CommerceError> approve(const Uuid& id) const = 0;
  // requested -> rejected with the reason as notes; ReturnCannotBeApproved otherwise.
  virtual Result<Return, CommerceError> reject(const Uuid& id, const std::string& reason) const = 0;
  // received or inspecting -> completed; NotPermitted otherwise.
  virtual Result<Return, CommerceError> complete(const Uuid& id) const = 0;
  // -> cancelled, as the status machine allows.
  virtual Result<Return, CommerceError> cancel(const Uuid& id) const = 0;
  // The returns list would give without paging (every filter field but
  // limit, offset and cursor narrows the count).
  virtual Result<std::int64_t, CommerceError> count(ReturnFilter filter) const = 0;
  // Records the line's disposition once, while the return is received or
  // inspecting; restock and quarantine also put the quantity into stock.
  virtual Result<ReturnItem, CommerceError> disposition_item(const Uuid& return_id, const Uuid& item_id,
                                                             DispositionReturnItem request) const = 0;

  // Batches: at most 1000 entries ("Batch size <n> exceeds maximum of 1000").
  // The item-by-item forms run the single operation per entry; the atomic
  // forms run the same checks, idempotency rule, transition rule, version
  // guard and outbox rows inside one transaction and fail as a whole.
  virtual Result<BatchResult<Return>, CommerceError> create_batch(std::vector<CreateReturn> requests) const = 0;
  virtual Result<std::vector<Return>, CommerceError> create_batch_atomic(
      std::vector<CreateReturn> requests) const = 0;
  virtual Result<BatchResult<Return>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateReturn>> updates) const = 0;
  virtual Result<std::vector<Return>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateReturn>> updates) const = 0;
  // Removes returns of any status with their lines; unknown ids succeed.
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The returns found, each with its lines; unknown ids are left out.
  virtual Result<std::vector<Return>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class SqliteReturnRepository final : public ReturnRepository {
 public:
  explicit SqliteReturnRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Return, CommerceError> create(CreateReturn request) const override;
  Result<CreateReturnOutcome, CommerceError> create_or_replay(CreateReturn request) const override;
  Result<std::optional<Return>, CommerceError> get(const Uuid& id) const override;
  Result<Return, CommerceError> update(const Uuid& id, UpdateReturn changes) const override;
  Result<std::vector<Return>, CommerceError> list(ReturnFilter filter) const override;
  Result<Return, CommerceError> approve(const Uuid& id) const override;
  Result<Return, CommerceError> reject(const Uuid& id, const std::string& reason) const override;
  Result<Return, CommerceError> complete(const Uuid& id) const override;
  Result<Return, CommerceError> cancel(const Uuid& id) const override;
  Result<std::int64_t, CommerceError> count(ReturnFilter filter) const override;
  Result<ReturnItem, CommerceError> disposition_item(const Uuid& return_id, const Uuid& item_id,
                                                     DispositionReturnItem request) const override;
  Result<BatchResult<Return>, CommerceError> create_batch(std::vector<CreateReturn> requests) const override;
  Result<std::vector<Return>, CommerceError> create_batch_atomic(std::vector<CreateReturn> requests) const override;
  Result<BatchResult<Return>, CommerceError> update_batch(
      std::vector<std::pair<Uuid, UpdateReturn>> updates) const override;
  Result<std::vector<Return>, CommerceError> update_batch_atomic(
      std::vector<std::pair<Uuid, UpdateReturn>> updates) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Return>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::returns
