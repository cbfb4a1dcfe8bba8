// QualityRepository: the storage interface of inspections, non-conformance
// reports, quality holds and defect codes, and its SQLite implementation,
// which holds nothing but the pool handle. Every operation returns its value
// or a CommerceError (SQLite failures through map_sqlite_error); none
// publishes an event.
//
// Multi-statement work (creating an inspection with its items, recording an
// item's result, completing an inspection) runs in one "BEGIN IMMEDIATE"
// transaction that reads its answer back before it commits; everything else
// is one autocommit statement. No status transition is refused except a
// second release of a hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/quality/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::quality {

class QualityRepository {
 public:
  virtual ~QualityRepository() = default;

  // ---- Inspections ----
  // "pending", a new "INS-" number, the items in list order.
  virtual Result<Inspection, CommerceError> create_inspection(CreateInspection input) const = 0;
  virtual Result<std::optional<Inspection>, CommerceError> get_inspection(const Uuid& id) const = 0;
  virtual Result<std::optional<Inspection>, CommerceError> get_inspection_by_number(
      const std::string& number) const = 0;
  // Given fields only; NotFound for an unknown id.
  virtual Result<Inspection, CommerceError> update_inspection(const Uuid& id, UpdateInspection changes) const = 0;
  // Newest first; 500 by default, at most 1000; items loaded per page.
  virtual Result<std::vector<Inspection>, CommerceError> list_inspections(InspectionFilter filter) const = 0;
  // An unknown id succeeds; a hold or report naming it makes SQLite refuse.
  virtual Status<CommerceError> delete_inspection(const Uuid& id) const = 0;
  // "in_progress" with started_at now, whatever the status.
  virtual Result<Inspection, CommerceError> start_inspection(const Uuid& id) const = 0;
  // Derives the status from the items' results; completed_at is written
  // only when the derived status is a finished one.
  virtual Result<Inspection, CommerceError> complete_inspection(const Uuid& id) const = 0;
  // Quantities not negative and together within the inspected quantity.
  virtual Result<InspectionItem, CommerceError> record_item_result(RecordInspectionResult input) const = 0;
  virtual Result<std::vector<InspectionItem>, CommerceError> get_inspection_items(
      const Uuid& inspection_id) const = 0;
  virtual Result<std::int64_t, CommerceError> count_inspections(InspectionFilter filter) const = 0;

  // ---- Non-conformance reports ----
  virtual Result<NonConformance, CommerceError> create_ncr(CreateNonConformance input) const = 0;
  virtual Result<std::optional<NonConformance>, CommerceError> get_ncr(const Uuid& id) const = 0;
  virtual Result<std::optional<NonConformance>, CommerceError> get_ncr_by_number(const std::string& number) const = 0;
  virtual Result<NonConformance, CommerceError> update_ncr(const Uuid& id, UpdateNonConformance changes) const = 0;
  virtual Result<std::vector<NonConformance>, CommerceError> list_ncrs(NonConformanceFilter filter) const = 0;
  // "closed" with closed_at now.
  virtual Result<NonConformance, CommerceError> close_ncr(const Uuid& id) const = 0;
  // "cancelled"; closed_at untouched.
  virtual Result<NonConformance, CommerceError> cancel_ncr(const Uuid& id) const = 0;
  virtual Result<std::int64_t, CommerceError> count_ncrs(NonConformanceFilter filter) const = 0;

  // ---- Holds ----
  virtual Result<QualityHold, CommerceError> create_hold(CreateQualityHold input) const = 0;
  virtual Result<std::optional<QualityHold>, CommerceError> get_hold(const Uuid& id) const = 0;
  // Latest placed first; 100 by default, no maximum.
  virtual Result<std::vector<QualityHold>, CommerceError> list_holds(QualityHoldFilter filter) const = 0;
  // Once: a released hold is a Conflict "Quality hold is already released"
  // and keeps who released it and when.
  virtual Result<QualityHold, CommerceError> release_hold(const Uuid& id, ReleaseQualityHold input) const = 0;
  virtual Result<std::vector<QualityHold>, CommerceError> list_holds_for_sku(const std::string& sku) const = 0;
  virtual Result<std::vector<QualityHold>, CommerceError> list_holds_for_lot(const std::string& lot_number) const = 0;
  // Holds not released (an expiry passing changes nothing).
  virtual Result<std::int64_t, CommerceError> count_holds() const = 0;

  // ---- Defect codes ----
  virtual Result<DefectCode, CommerceError> create_defect_code(CreateDefectCode input) const = 0;
  // Retired codes too.
  virtual Result<std::optional<DefectCode>, CommerceError> get_defect_code(const std::string& code) const = 0;
  // Active codes by code, ascending.
  virtual Result<std::vector<DefectCode>, CommerceError> list_defect_codes(
      std::optional<std::string> category) const = 0;
  virtual Status<CommerceError> deactivate_defect_code(const Uuid& id) const = 0;
};

class SqliteQualityRepository final : public QualityRepository {
 public:
  explicit SqliteQualityRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Inspection, CommerceError> create_inspection(CreateInspection input) const override;
  Result<std::optional<Inspection>, CommerceError> get_inspection(const Uuid& id) const override;
  Result<std::optional<Inspection>, CommerceError> get_inspection_by_number(const std::string& number) const override;
  Result<Inspection, CommerceError> update_inspection(const Uuid& id, UpdateInspection changes) const override;
  Result<std::vector<Inspection>, CommerceError> list_inspections(InspectionFilter filter) const override;
  Status<CommerceError> delete_inspection(const Uuid& id) const override;
  Result<Inspection, CommerceError> start_inspection(const Uuid& id) const override;
  Result<Inspection, CommerceError> complete_inspection(const Uuid& id) const override;
  Result<InspectionItem, CommerceError> record_item_result(RecordInspectionResult input) const override;
  Result<std::vector<InspectionItem>, CommerceError> get_inspection_items(const Uuid& inspection_id) const override;
  Result<std::int64_t, CommerceError> count_inspections(InspectionFilter filter) const override;
  Result<NonConformance, CommerceError> create_ncr(CreateNonConformance input) const override;
  Result<std::optional<NonConformance>, CommerceError> get_ncr(const Uuid& id) const override;
  Result<std::optional<NonConformance>, CommerceError> get_ncr_by_number(const std::string& number) const override;
  Result<NonConformance, CommerceError> update_ncr(const Uuid& id, UpdateNonConformance changes) const override;
  Result<std::vector<NonConformance>, CommerceError> list_ncrs(NonConformanceFilter filter) const override;
  Result<NonConformance, CommerceError> close_ncr(const Uuid& id) const override;
  Result<NonConformance, CommerceError> cancel_ncr(const Uuid& id) const override;
  Result<std::int64_t, CommerceError> count_ncrs(NonConformanceFilter filter) const override;
  Result<QualityHold, CommerceError> create_hold(CreateQualityHold input) const override;
  Result<std::optional<QualityHold>, CommerceError> get_hold(const Uuid& id) const override;
  Result<std::vector<QualityHold>, CommerceError> list_holds(QualityHoldFilter filter) const override;
  Result<QualityHold, CommerceError> release_hold(const Uuid& id, ReleaseQualityHold input) const override;
  Result<std::vector<QualityHold>, CommerceError> list_holds_for_sku(const std::string& sku) const override;
  Result<std::vector<QualityHold>, CommerceError> list_holds_for_lot(const std::string& lot_number) const override;
  Result<std::int64_t, CommerceError> count_holds() const override;
  Result<DefectCode, CommerceError> create_defect_code(CreateDefectCode input) const override;
  Result<std::optional<DefectCode>, CommerceError> get_defect_code(const std::string& code) const override;
  Result<std::vector<DefectCode>, CommerceError> list_defect_codes(std::optional<std::string> category) const override;
  Status<CommerceError> deactivate_defect_code(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::quality
