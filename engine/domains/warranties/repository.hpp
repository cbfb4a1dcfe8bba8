// WarrantyRepository: the storage of warranties and their claims
// (registering, reading, changing and retiring warranties; filing claims
// within a warranty's limit and reviewing them; batches of warranties), and
// its SQLite implementation, which holds only the pool handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/warranties/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::warranties {

struct CreateWarranty {
  Uuid customer_id;
  std::optional<Uuid> product_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> order_item_id;
  std::optional<std::string> sku;
  std::optional<std::string> serial_number;
  std::optional<std::string> provider;
  std::optional<std::string> coverage_description;
  std::optional<std::string> terms;
  std::optional<std::string> notes;
  std::optional<WarrantyType> warranty_type;  // standard when absent
  std::optional<Instant> purchase_date;       // now when absent
  std::optional<Instant> start_date;          // the purchase date when absent
  std::optional<Instant> end_date;            // start + duration_months x 30 days when absent
  std::optional<std::int32_t> duration_months;
  std::optional<std::int32_t> max_claims;
  std::optional<Decimal> max_coverage_amount;
  std::optional<Decimal> deductible;
};

// The fields an update may change; an absent one keeps the stored value.
struct UpdateWarranty {
  std::optional<WarrantyStatus> status;
  std::optional<std::string> serial_number;
  std::optional<std::string> coverage_description;
  std::optional<std::string> terms;
  std::optional<std::string> notes;
  std::optional<Instant> end_date;
};

struct WarrantyFilter {
  std::optional<Uuid> customer_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> product_id;
  std::optional<std::string> sku;
  std::optional<std::string> serial_number;
  std::optional<WarrantyType> warranty_type;
  std::optional<WarrantyStatus> status;
  std::optional<bool> active_only;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct CreateWarrantyClaim {
  Uuid warranty_id;
  std::string issue_description;
  std::optional<std::string> issue_category;
  std::optional<std::string> contact_phone;
  std::optional<std::string> contact_email;
  std::optional<std::string> shipping_address;
  std::optional<std::string> customer_notes;
  std::optional<Instant> issue_date;
};

// The review fields an update may change; an absent one keeps the stored
// value.
struct UpdateWarrantyClaim {
  std::optional<ClaimStatus> status;
  std::optional<ClaimResolution> resolution;
  std::optional<Decimal> repair_cost;
  std::optional<Uuid> replacement_product_id;
  std::optional<Decimal> refund_amount;
  std::optional<std::string> denial_reason;
  std::optional<std::string> internal_notes;
  std::optional<std::string> customer_notes;
};

// Claims of one warranty, customer or status; limit and offset page the
// list only.
struct WarrantyClaimFilter {
  std::optional<Uuid> warranty_id;
  std::optional<Uuid> customer_id;
  std::optional<ClaimStatus> status;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// One entry of an update batch: the warranty and its changes.
using WarrantyUpdateEntry = std::pair<Uuid, UpdateWarranty>;

class WarrantyRepository {
 public:
  virtual ~WarrantyRepository() = default;

  // Active, read back inside the transaction that stores it. An end date
  // outside the years 0000 to 9999 is refused (ValidationError) and nothing
  // is stored.
  virtual Result<Warranty, CommerceError> create(CreateWarranty input) const = 0;
  virtual Result<std::optional<Warranty>, CommerceError> get_warranty(const Uuid& id) const = 0;
  virtual Result<std::optional<Warranty>, CommerceError> get_by_number(const std::string& number) const = 0;
  // The first row SQLite yields when several warranties share the serial.
  virtual Result<std::optional<Warranty>, CommerceError> get_by_serial(const std::string& serial_number) const = 0;
  // Merges the given fields over the stored ones (no status transition is
  // checked) and reads the result back, all in one transaction; NotFound
  // for an unknown id.
  virtual Result<Warranty, CommerceError> update(const Uuid& id, UpdateWarranty input) const = 0;
  // Newest first; 500 rows without a limit, at most 1000.
  virtual Result<std::vector<Warranty>, CommerceError> list(WarrantyFilter filter) const = 0;
  virtual Result<std::vector<Warranty>, CommerceError> list_for_customer(const Uuid& customer_id) const = 0;
  virtual Result<std::vector<Warranty>, CommerceError> list_for_order(const Uuid& order_id) const = 0;
  // Active or transferred -> voided ("Cannot void an expired warranty",
  // "Warranty is already voided"). Named for the warranty since `void` is
  // taken by the language.
  virtual Result<Warranty, CommerceError> void_warranty(const Uuid& id) const = 0;
  // Active or transferred -> expired ("Warranty is already expired",
  // "Cannot expire a voided warranty").
  virtual Result<Warranty, CommerceError> expire(const Uuid& id) const = 0;
  // Active or transferred -> transferred to another customer ("Cannot
  // transfer an expired warranty", "Cannot transfer a voided warranty",
  // "Warranty already belongs to this customer"), read back inside the
  // transaction.
  virtual Result<Warranty, CommerceError> transfer(const Uuid& id, const Uuid& new_customer_id) const = 0;

  // NotFound for an unknown warranty; "Warranty is not valid for claims";
  // then one write unit takes a claim off the warranty's limit ("Warranty
  // claim limit reached" when none is left), stores the submitted claim and
  // reads it back.
  virtual Result<WarrantyClaim, CommerceError> create_claim(CreateWarrantyClaim input) const = 0;
  virtual Result<std::optional<WarrantyClaim>, CommerceError> get_claim(const Uuid& id) const = 0;
  virtual Result<std::optional<WarrantyClaim>, CommerceError> get_claim_by_number(const std::string& number) const = 0;

  // The review update: payouts not negative and within the warranty's
  // coverage limit (checked only when an amount is given), the status
  // along the claim machine, then the resolution rules of the new status.
  virtual Result<WarrantyClaim, CommerceError> update_claim(const Uuid& id, UpdateWarrantyClaim input) const = 0;
  // Newest first; 500 rows without a limit, at most 1000.
  virtual Result<std::vector<WarrantyClaim>, CommerceError> list_claims(WarrantyClaimFilter filter) const = 0;
  virtual Result<std::vector<WarrantyClaim>, CommerceError> list_claims_for_warranty(const Uuid& warranty_id) const = 0;
  // submitted, under_review, info_requested -> approved.
  virtual Result<WarrantyClaim, CommerceError> approve_claim(const Uuid& id) const = 0;
  // submitted, under_review, info_requested -> denied with a non-blank reason.
  virtual Result<WarrantyClaim, CommerceError> deny_claim(const Uuid& id, const std::string& reason) const = 0;
  // approved, in_progress -> completed with a resolution other than none and denied.
  virtual Result<WarrantyClaim, CommerceError> complete_claim(const Uuid& id, ClaimResolution resolution) const = 0;
  // Any status but denied, completed and cancelled -> cancelled.
  virtual Result<WarrantyClaim, CommerceError> cancel_claim(const Uuid& id) const = 0;
  // The list's filter without paging.
  virtual Result<std::int64_t, CommerceError> count(WarrantyFilter filter) const = 0;
  // The claim list's filters (customer included) without paging.
  virtual Result<std::int64_t, CommerceError> count_claims(WarrantyClaimFilter filter) const = 0;

  // Batches of at most 1000 entries ("Batch size <n> exceeds maximum of
  // 1000"). The plain forms run each entry through the single operation and
  // record failures; the atomic forms run in one "BEGIN IMMEDIATE"
  // transaction and undo everything at the first failure. Deleting voids.
  virtual Result<BatchResult<Warranty>, CommerceError> create_batch(std::vector<CreateWarranty> inputs) const = 0;
  virtual Result<std::vector<Warranty>, CommerceError> create_batch_atomic(std::vector<CreateWarranty> inputs) const = 0;
  virtual Result<BatchResult<Warranty>, CommerceError> update_batch(std::vector<WarrantyUpdateEntry> updates) const = 0;
  virtual Result<std::vector<Warranty>, CommerceError> update_batch_atomic(
      std::vector<WarrantyUpdateEntry> updates) const = 0;
  // Through void_warranty, entry by entry.
  virtual Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const = 0;
  // Voids every listed warranty whatever its status; unknown ids are ignored.
  virtual Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const = 0;
  // The warranties found, in no particular order, each once.
  virtual Result<std::vector<Warranty>, CommerceError> get_batch(std::vector<Uuid> ids) const = 0;
};

class SqliteWarrantyRepository final : public WarrantyRepository {
 public:
  explicit SqliteWarrantyRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Warranty, CommerceError> create(CreateWarranty input) const override;
  Result<std::optional<Warranty>, CommerceError> get_warranty(const Uuid& id) const override;
  Result<std::optional<Warranty>, CommerceError> get_by_number(const std::string& number) const override;
  Result<std::optional<Warranty>, CommerceError> get_by_serial(const std::string& serial_number) const override;
  Result<Warranty, CommerceError> update(const Uuid& id, UpdateWarranty input) const override;
  Result<std::vector<Warranty>, CommerceError> list(WarrantyFilter filter) const override;
  Result<std::vector<Warranty>, CommerceError> list_for_customer(const Uuid& customer_id) const override;
  Result<std::vector<Warranty>, CommerceError> list_for_order(const Uuid& order_id) const override;
  Result<Warranty, CommerceError> void_warranty(const Uuid& id) const override;
  Result<Warranty, CommerceError> expire(const Uuid& id) const override;
  Result<Warranty, CommerceError> transfer(const Uuid& id, const Uuid& new_customer_id) const override;
  Result<WarrantyClaim, CommerceError> create_claim(CreateWarrantyClaim input) const override;
  Result<std::optional<WarrantyClaim>, CommerceError> get_claim(const Uuid& id) const override;
  Result<std::optional<WarrantyClaim>, CommerceError> get_claim_by_number(const std::string& number) const override;
  Result<WarrantyClaim, CommerceError> update_claim(const Uuid& id, UpdateWarrantyClaim input) const override;
  Result<std::vector<WarrantyClaim>, CommerceError> list_claims(WarrantyClaimFilter filter) const override;
  Result<std::vector<WarrantyClaim>, CommerceError> list_claims_for_warranty(const Uuid& warranty_id) const override;
  Result<WarrantyClaim, CommerceError> approve_claim(const Uuid& id) const override;
  Result<WarrantyClaim, CommerceError> deny_claim(const Uuid& id, const std::string& reason) const override;
  Result<WarrantyClaim, CommerceError> complete_claim(const Uuid& id, ClaimResolution resolution) const override;
  Result<WarrantyClaim, CommerceError> cancel_claim(const Uuid& id) const override;
  Result<std::int64_t, CommerceError> count(WarrantyFilter filter) const override;
  Result<std::int64_t, CommerceError> count_claims(WarrantyClaimFilter filter) const override;
  Result<BatchResult<Warranty>, CommerceError> create_batch(std::vector<CreateWarranty> inputs) const override;
  Result<std::vector<Warranty>, CommerceError> create_batch_atomic(std::vector<CreateWarranty> inputs) const override;
  Result<BatchResult<Warranty>, CommerceError> update_batch(std::vector<WarrantyUpdateEntry> updates) const override;
  Result<std::vector<Warranty>, CommerceError> update_batch_atomic(
      std::vector<WarrantyUpdateEntry> updates) const override;
  Result<BatchResult<Uuid>, CommerceError> delete_batch(std::vector<Uuid> ids) const override;
  Status<CommerceError> delete_batch_atomic(std::vector<Uuid> ids) const override;
  Result<std::vector<Warranty>, CommerceError> get_batch(std::vector<Uuid> ids) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::warranties
