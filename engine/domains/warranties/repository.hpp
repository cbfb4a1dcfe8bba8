// WarrantyRepository: the storage of warranties and their claims, as far as
// the Python Warranties class reaches it (registering and reading
// warranties, filing a claim within the warranty's limit and deciding on
// it), and its SQLite implementation, which holds only the pool handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

class WarrantyRepository {
 public:
  virtual ~WarrantyRepository() = default;

  // Active, read back. An end date outside the years 0000 to 9999 is refused
  // (ValidationError) and nothing is stored.
  virtual Result<Warranty, CommerceError> create(CreateWarranty input) const = 0;
  virtual Result<std::optional<Warranty>, CommerceError> get_warranty(const Uuid& id) const = 0;
  // Newest first; 500 rows without a limit, at most 1000.
  virtual Result<std::vector<Warranty>, CommerceError> list(WarrantyFilter filter) const = 0;
  // The filter without paging.
  virtual Result<std::int64_t, CommerceError> count(WarrantyFilter filter) const = 0;

  // NotFound for an unknown warranty; "Warranty is not valid for claims";
  // then one write unit takes a claim off the warranty's limit ("Warranty
  // claim limit reached" when none is left) and stores the submitted claim.
  virtual Result<WarrantyClaim, CommerceError> create_claim(CreateWarrantyClaim input) const = 0;
  virtual Result<std::optional<WarrantyClaim>, CommerceError> get_claim(const Uuid& id) const = 0;
  // submitted, under_review, info_requested -> approved.
  virtual Result<WarrantyClaim, CommerceError> approve_claim(const Uuid& id) const = 0;
  // submitted, under_review, info_requested -> denied with a non-blank reason.
  virtual Result<WarrantyClaim, CommerceError> deny_claim(const Uuid& id, const std::string& reason) const = 0;
  // approved, in_progress -> completed with a resolution other than none and denied.
  virtual Result<WarrantyClaim, CommerceError> complete_claim(const Uuid& id, ClaimResolution resolution) const = 0;
};

class SqliteWarrantyRepository final : public WarrantyRepository {
 public:
  explicit SqliteWarrantyRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Warranty, CommerceError> create(CreateWarranty input) const override;
  Result<std::optional<Warranty>, CommerceError> get_warranty(const Uuid& id) const override;
  Result<std::vector<Warranty>, CommerceError> list(WarrantyFilter filter) const override;
  Result<std::int64_t, CommerceError> count(WarrantyFilter filter) const override;
  Result<WarrantyClaim, CommerceError> create_claim(CreateWarrantyClaim input) const override;
  Result<std::optional<WarrantyClaim>, CommerceError> get_claim(const Uuid& id) const override;
  Result<WarrantyClaim, CommerceError> approve_claim(const Uuid& id) const override;
  Result<WarrantyClaim, CommerceError> deny_claim(const Uuid& id, const std::string& reason) const override;
  Result<WarrantyClaim, CommerceError> complete_claim(const Uuid& id, ClaimResolution resolution) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::warranties
