// Records of quality control: inspections with their items, non-conformance
// reports, quality holds on stock and the catalogue of defect codes; their
// enumerations with stored texts, Python variant names and parsers; the
// inputs and filters of the storage operations. Quantities are exact
// decimals kept with their scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::quality {

// ---- Enumerations ----
// Each has its stored text ("..._text"), its Python variant name
// ("..._name") and a parser over the stored texts with ASCII case ignored
// and no aliases (NcrStatus: full lower-casing, then exact).

enum class InspectionType : std::uint8_t { Incoming, Receiving, InProcess, Final, Random, Return };
// Written by hand, so a new variant must raise it and also gain a stored text, a variant name and
// a parser entry.
inline constexpr std::size_t kInspectionTypeCount = 6;
std::string_view inspection_type_text(InspectionType v);
std::string_view inspection_type_name(InspectionType v);
std::optional<InspectionType> parse_inspection_type(std::string_view text);

// The enumeration sets no order of progress: update_inspection accepts any of these values, and
// the interface refuses no transition between them. PartialPass exists here but not in
// InspectionResult, because it describes a whole inspection and not a single item.
enum class InspectionStatus : std::uint8_t {
  Pending, Scheduled, InProgress, Passed, Failed, PartialPass, OnHold, Cancelled
};
inline constexpr std::size_t kInspectionStatusCount = 8;
std::string_view inspection_status_text(InspectionStatus v);
std::string_view inspection_status_name(InspectionStatus v);
std::optional<InspectionStatus> parse_inspection_status(std::string_view text);

// The outcome of one item, from which complete_inspection derives the status of the whole
// inspection. No variant-name function is declared for it.
enum class InspectionResult : std::uint8_t { Pending, Pass, Fail, ConditionalPass };
inline constexpr std::size_t kInspectionResultCount = 4;
std::string_view inspection_result_text(InspectionResult v);
std::optional<InspectionResult> parse_inspection_result(std::string_view text);

// Closed and Cancelled are separate ends: per the interface, closing writes closed_at and
// cancelling leaves it alone.
enum class NcrStatus : std::uint8_t {
  Open, UnderReview, PendingDisposition, CorrectiveAction, PreventiveAction, Verification, Closed, Cancelled
};
inline constexpr std::size_t kNcrStatusCount = 8;
std::string_view ncr_status_text(NcrStatus v);
std::string_view ncr_status_name(NcrStatus v);
// Lower-cases the whole text, then compares; else "Unknown NCR status: <text>".
Result<NcrStatus, std::string> parse_ncr_status(std::string_view text);

// Where a report came from. A source of Inspection does not by itself fill
// NonConformance::inspection_id, which is a separate optional field.
enum class NonConformanceSource : std::uint8_t {
  Inspection, CustomerComplaint, InternalAudit, SupplierIssue, ProductionDefect, ShippingDamage
};
inline constexpr std::size_t kNonConformanceSourceCount = 6;
std::string_view ncr_source_text(NonConformanceSource v);
std::string_view ncr_source_name(NonConformanceSource v);
std::optional<NonConformanceSource> parse_ncr_source(std::string_view text);

// Shared by non-conformance reports and defect codes, so a changed stored text affects the reading
// of both tables.
enum class Severity : std::uint8_t { Critical, Major, Minor, Observation };
inline constexpr std::size_t kSeverityCount = 4;
std::string_view severity_text(Severity v);
std::string_view severity_name(Severity v);
std::optional<Severity> parse_severity(std::string_view text);

// The decision on the affected goods. A report has none until one is given, so its column may be
// null and read_ncr_row parses it apart from the other enumerations.
enum class Disposition : std::uint8_t { UseAsIs, Rework, Repair, Scrap, ReturnToVendor, Downgrade, SortAndScreen };
inline constexpr std::size_t kDispositionCount = 7;
std::string_view disposition_text(Disposition v);
// Empty means that the text matches no variant; read_ncr_row turns that into a failure and does
// not treat it as "no disposition".
std::optional<Disposition> parse_disposition(std::string_view text);

enum class HoldType : std::uint8_t {
  QualityInspection, CustomerReturn, Recall, Damaged, Expired, Quarantine, RegulatoryHold, InvestigationHold
};
inline constexpr std::size_t kHoldTypeCount = 8;
std::string_view hold_type_text(HoldType v);
std::string_view hold_type_name(HoldType v);
std::optional<HoldType> parse_hold_type(std::string_view text);

// Document numbers: the prefix ("INS-", "NCR-"), the UTC time as
// "%Y%m%d%H%M%S%3f", "-" and the first 8 hex digits of a fresh random UUID.
std::string generate_inspection_number();
// The time part has 17 digits: a clock time of 09:05:07.042 UTC ends it with 090507042. With the
// prefix, the dash and 8 hex digits the number is 30 characters long. Two numbers made in the same
// millisecond differ only in the hex digits, so uniqueness is very likely but not guaranteed by
// the format.
std::string generate_ncr_number();

// ---- Records ----

struct InspectionItem {
  Uuid id;
  // The owning inspection; load_inspection_items finds the items through this column.
  Uuid inspection_id;
  std::string sku;
  std::optional<std::string> lot_number;
  std::optional<std::string> serial_number;
  // A recorded result must keep passed and failed at or above zero and their sum within this
  // quantity. With 10 inspected, 7 and 2 are accepted and leave 1 unaccounted for, while 8 and 3
  // are refused.
  Decimal quantity_inspected;
  Decimal quantity_passed;
  Decimal quantity_failed;
  // Codes as plain text, not DefectCode ids; the whole list sits in one column as a JSON array of
  // strings.
  std::vector<std::string> defect_codes;
  std::optional<json::Value> measurements;
  InspectionResult result = InspectionResult::Pending;
  std::optional<std::string> notes;
  Instant created_at;
};

struct Inspection {
  Uuid id;
  std::string inspection_number;
  // Only a starting value, overwritten when a row is read. A new inspection takes its default from
  // CreateInspection, which is Incoming.
  InspectionType inspection_type = InspectionType::Receiving;
  // Names the kind of thing that reference_id points to. It is free text with no enumeration
  // behind it, so the id means little without it.
  std::string reference_type;
  Uuid reference_id;
  InspectionStatus status = InspectionStatus::Pending;
  std::optional<std::string> inspector_id;
  std::optional<Instant> scheduled_at;
  std::optional<Instant> started_at;
  std::optional<Instant> completed_at;
  std::optional<std::string> notes;
  // Not a column of the inspections table: read_inspection_row leaves it empty and
  // query_inspection fills it with a second query.
  std::vector<InspectionItem> items;
  Instant created_at;
  Instant updated_at;
};

struct NonConformance {
  Uuid id;
  std::string ncr_number;
  std::optional<Uuid> inspection_id;
  NonConformanceSource source = NonConformanceSource::Inspection;
  Severity severity = Severity::Minor;
  NcrStatus status = NcrStatus::Open;
  std::string sku;
  std::optional<std::string> lot_number;
  std::optional<std::string> serial_number;
  Decimal quantity_affected;
  std::string description;
  std::optional<std::string> root_cause;
  std::optional<std::string> corrective_action;
  std::optional<std::string> preventive_action;
  // Independent of disposition_quantity as far as the type goes: either may be present without the
  // other.
  std::optional<Disposition> disposition;
  std::optional<Decimal> disposition_quantity;
  std::optional<std::string> assigned_to;
  Instant created_at;
  Instant updated_at;
  // Absent on a report that was cancelled without being closed, so test the status and not this
  // field to learn whether a report is finished.
  std::optional<Instant> closed_at;
};

struct QualityHold {
  Uuid id;
  std::string sku;
  std::optional<std::string> lot_number;
  std::optional<std::string> serial_number;
  std::optional<std::int32_t> location_id;
  Decimal quantity_held;
  std::string reason;
  HoldType hold_type = HoldType::QualityInspection;
  // Both links are optional, so a hold can stand alone. While a hold names an inspection, SQLite
  // refuses to delete that inspection.
  std::optional<Uuid> ncr_id;
  std::optional<Uuid> inspection_id;
  std::string placed_by;
  std::optional<std::string> released_by;
  std::optional<std::string> release_notes;
  Instant placed_at;
  // A hold counts as active until it is released, even when expires_at has passed.
  std::optional<Instant> released_at;
  std::optional<Instant> expires_at;  // kept, never enforced
};

struct DefectCode {
  Uuid id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::string category;
  Severity severity = Severity::Minor;
  // Deactivation keeps the row: get_defect_code still finds a retired code, while
  // list_defect_codes leaves it out.
  bool is_active = true;
  Instant created_at;
};

// ---- Inputs ----

struct CreateInspectionItem {
  std::string sku;
  std::optional<std::string> lot_number;
  std::optional<std::string> serial_number;
  Decimal quantity_inspected;
};

struct CreateInspection {
  std::string reference_type;
  Uuid reference_id;
  InspectionType inspection_type = InspectionType::Incoming;
  std::optional<std::string> inspector_id;
  std::optional<Instant> scheduled_at;
  std::optional<std::string> notes;
  std::vector<CreateInspectionItem> items;
};

// An absent field means "leave as it is". There is therefore no way to express clearing a stored
// inspector, schedule or note back to null.
struct UpdateInspection {
  std::optional<InspectionStatus> status;
  std::optional<std::string> inspector_id;
  std::optional<Instant> scheduled_at;
  std::optional<std::string> notes;
};

// A keyset position: the stored created_at text and id text of the last row seen.
struct ListCursor {
  // Both parts are needed because rows can share a created_at. If a page ended between two such
  // rows, the time alone could not say which of them had been seen; the id breaks the tie.
  std::string created_at;
  std::string id;
};

// Used by both list_inspections and count_inspections, so a count receives the paging fields along
// with the criteria.
struct InspectionFilter {
  std::optional<InspectionType> inspection_type;
  std::optional<InspectionStatus> status;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<std::string> inspector_id;
  std::optional<Instant> from_date;
  std::optional<Instant> to_date;
  std::optional<ListCursor> cursor;
  std::optional<std::uint32_t> limit;  // 500 when absent, at most 1000
  std::optional<std::uint32_t> offset;
};

// Addressed by item, not by inspection. The result is stated by the caller: one who sets only the
// quantities passes on Pending.
struct RecordInspectionResult {
  Uuid item_id;
  Decimal quantity_passed;
  Decimal quantity_failed;
  InspectionResult result = InspectionResult::Pending;
  std::vector<std::string> defect_codes;
  std::optional<json::Value> measurements;
  std::optional<std::string> notes;
};

struct CreateNonConformance {
  std::optional<Uuid> inspection_id;
  NonConformanceSource source = NonConformanceSource::Inspection;
  Severity severity = Severity::Minor;
  std::string sku;
  std::optional<std::string> lot_number;
  std::optional<std::string> serial_number;
  Decimal quantity_affected;
  std::string description;
  std::optional<std::string> assigned_to;
};

// Absent fields stay unchanged, as in UpdateInspection. The SKU, affected quantity and description
// have no field here and so cannot be altered through it.
struct UpdateNonConformance {
  std::optional<NcrStatus> status;
  std::optional<Severity> severity;
  std::optional<std::string> root_cause;
  std::optional<std::string> corrective_action;
  std::optional<std::string> preventive_action;
  std::optional<Disposition> disposition;
  std::optional<Decimal> disposition_quantity;
  std::optional<std::string> assigned_to;
};

struct NonConformanceFilter {
  std::optional<NonConformanceSource> source;
  std::optional<Severity> severity;
  std::optional<NcrStatus> status;
  std::optional<std::string> sku;
  std::optional<std::string> lot_number;
  std::optional<std::string> assigned_to;
  std::optional<Instant> from_date;
  std::optional<Instant> to_date;
  std::optional<ListCursor> cursor;
  std::optional<std::uint32_t> limit;  // 500 when absent, at most 1000
  std::optional<std::uint32_t> offset;
};

struct CreateQualityHold {
  std::string sku;
  std::optional<std::string> lot_number;
  std::optional<std::string> serial_number;
  std::optional<std::int32_t> location_id;
  Decimal quantity_held;
  std::string reason;
  HoldType hold_type = HoldType::QualityInspection;
  std::optional<Uuid> ncr_id;
  std::optional<Uuid> inspection_id;
  std::string placed_by;  // as the host names it; not verified
  std::optional<Instant> expires_at;
};

struct ReleaseQualityHold {
  std::string released_by;  // as the host names it; not verified
  std::optional<std::string> release_notes;
};

// Has no cursor, unlike the other two filters, so holds are paged by limit and offset alone.
struct QualityHoldFilter {
  std::optional<std::string> sku;
  std::optional<std::string> lot_number;
  std::optional<std::int32_t> location_id;
  std::optional<std::uint32_t> limit;  // 100 when absent, no maximum
  std::optional<std::uint32_t> offset;
  std::optional<bool> active_only;
  std::optional<HoldType> hold_type;
};

// Carries no active flag; a code is retired later through deactivate_defect_code.
struct CreateDefectCode {
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::string category;
  Severity severity = Severity::Minor;
};

}  // namespace kestrune::quality
