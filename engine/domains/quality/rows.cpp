// Reading inspections, items, reports, holds and defect codes from their rows.
#include "engine/domains/quality/rows.hpp"

#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"

namespace kestrune::quality {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;
using storage::decimal_of, storage::instant_of, storage::opt_instant_of, storage::opt_text, storage::opt_uuid_of,
    storage::uuid_of;

// Used only by enum_failure below. The full paths that follow repeat it because string views
// cannot be joined in a constant expression, so a change to the prefix must be made in each of
// them too.
constexpr std::string_view kTypePrefix = "kestrune_core::models::quality::";
constexpr std::string_view kPathHoldType = "kestrune_core::models::quality::HoldType";
constexpr std::string_view kPathInspectionResult = "kestrune_core::models::quality::InspectionResult";
constexpr std::string_view kPathInspectionStatus = "kestrune_core::models::quality::InspectionStatus";
constexpr std::string_view kPathInspectionType = "kestrune_core::models::quality::InspectionType";
constexpr std::string_view kPathNonConformanceSource = "kestrune_core::models::quality::NonConformanceSource";
constexpr std::string_view kPathSeverity = "kestrune_core::models::quality::Severity";

// The invalid-enumeration failure, the type named under the area's models.
SqliteAccessError enum_failure(std::string_view type, std::string_view record, std::string_view column,
                               std::string_view value, std::string_view reason) {
  // The qualified call reaches the storage function and not this one again. The views are copied
  // into strings because they have no joining operator: "Disposition" becomes
  // "kestrune_core::models::quality::Disposition".
  return storage::enum_failure(std::string(kTypePrefix) + std::string(type), record, column, value, reason);
}

}  // namespace

// Builds the inspection from its own row alone and leaves items empty; a caller that needs them
// must load them afterwards, as query_inspection does. Columns are looked up by name, so their
// order in the table does not matter, but renaming one breaks the read.
Result<Inspection, SqliteAccessError> read_inspection_row(const Statement& row) {
  // The record name handed to the parsing helpers, so that a failure can say which kind of row and
  // which column held the bad value.
  constexpr std::string_view r = "inspection";
  Inspection i;
  KR_ASSIGN(i.id, uuid_of(row, r, "id"));
  KR_ASSIGN(i.inspection_number, storage::text_column(row, "inspection_number"));
  // The stored text goes through the same parser the model declares, so letter case is ignored.
  // The type path is supplied for the failure raised when nothing matches.
  KR_ASSIGN(i.inspection_type,
            storage::enum_of(row, r, "inspection_type", kPathInspectionType, parse_inspection_type));
  KR_ASSIGN(i.reference_type, storage::text_column(row, "reference_type"));
  KR_ASSIGN(i.reference_id, uuid_of(row, r, "reference_id"));
  KR_ASSIGN(i.status, storage::enum_of(row, r, "status", kPathInspectionStatus, parse_inspection_status));
  KR_ASSIGN(i.inspector_id, opt_text(row, "inspector_id"));
  KR_ASSIGN(i.scheduled_at, opt_instant_of(row, r, "scheduled_at"));
  KR_ASSIGN(i.started_at, opt_instant_of(row, r, "started_at"));
  KR_ASSIGN(i.completed_at, opt_instant_of(row, r, "completed_at"));
  KR_ASSIGN(i.notes, opt_text(row, "notes"));
  KR_ASSIGN(i.created_at, instant_of(row, r, "created_at"));
  KR_ASSIGN(i.updated_at, instant_of(row, r, "updated_at"));
  return i;
}

// Reads a single item and does not check the quantities against each other; that rule belongs to
// the recording of a result.
Result<InspectionItem, SqliteAccessError> read_inspection_item_row(const Statement& row) {
  constexpr std::string_view r = "inspection_item";
  InspectionItem it;
  KR_ASSIGN(it.id, uuid_of(row, r, "id"));
  KR_ASSIGN(it.inspection_id, uuid_of(row, r, "inspection_id"));
  KR_ASSIGN(it.sku, storage::text_column(row, "sku"));
  KR_ASSIGN(it.lot_number, opt_text(row, "lot_number"));
  KR_ASSIGN(it.serial_number, opt_text(row, "serial_number"));
  KR_ASSIGN(it.quantity_inspected, decimal_of(row, r, "quantity_inspected"));
  KR_ASSIGN(it.quantity_passed, decimal_of(row, r, "quantity_passed"));
  KR_ASSIGN(it.quantity_failed, decimal_of(row, r, "quantity_failed"));
  {
    // The column is read as plain text first and then parsed as a JSON list of strings. It is not
    // read as optional, unlike measurements below. The block keeps the raw text from outliving its
    // parsing.
    KR_ASSIGN(std::string codes, storage::text_column(row, "defect_codes"));
    KR_ASSIGN(it.defect_codes, storage::parse_string_list_json_sql(codes, r, "defect_codes"));
  }
  {
    // A null column arrives as an empty optional and means that no measurements were taken down;
    // present text has to be parsed as JSON.
    KR_ASSIGN(std::optional<std::string> measurements, opt_text(row, "measurements"));
    KR_ASSIGN(it.measurements, storage::parse_optional_json_column(measurements, r, "measurements"));
  }
  KR_ASSIGN(it.result, storage::enum_of(row, r, "result", kPathInspectionResult, parse_inspection_result));
  KR_ASSIGN(it.notes, opt_text(row, "notes"));
  KR_ASSIGN(it.created_at, instant_of(row, r, "created_at"));
  return it;
}

// Two enumerations are parsed by hand here: disposition because its column may be null, and status
// because its parser returns a message instead of an optional.
Result<NonConformance, SqliteAccessError> read_ncr_row(const Statement& row) {
  constexpr std::string_view r = "non_conformance";
  NonConformance n;
  {
    // Read ahead of the id and all other columns, so in a row where both the disposition and a
    // later column are bad, the disposition is the one reported. Moving this block would change
    // which error callers see.
    KR_ASSIGN(std::optional<std::string> disposition, opt_text(row, "disposition"));
    if (disposition) {
      std::optional<Disposition> value = parse_disposition(*disposition);
      // Unknown text is an error, whereas null simply leaves the disposition absent. Treating both
      // alike would hide a damaged row as an undecided report.
      if (!value) return Err(enum_failure("Disposition", r, "disposition", *disposition, kMatchingVariantNotFound));
      n.disposition = *value;
    }
  }
  KR_ASSIGN(n.id, uuid_of(row, r, "id"));
  KR_ASSIGN(n.ncr_number, storage::text_column(row, "ncr_number"));
  KR_ASSIGN(n.inspection_id, opt_uuid_of(row, r, "inspection_id"));
  KR_ASSIGN(n.source, storage::enum_of(row, r, "source", kPathNonConformanceSource, parse_ncr_source));
  KR_ASSIGN(n.severity, storage::enum_of(row, r, "severity", kPathSeverity, parse_severity));
  {
    // The parser supplies its own reason, "Unknown NCR status: " followed by the text, and this is
    // passed into the failure in place of the general "no matching variant" reason used for
    // disposition.
    KR_ASSIGN(std::string status, storage::text_column(row, "status"));
    auto parsed = parse_ncr_status(status);
    if (!parsed.ok()) return Err(enum_failure("NcrStatus", r, "status", status, parsed.error()));
    n.status = parsed.value();
  }
  KR_ASSIGN(n.sku, storage::text_column(row, "sku"));
  KR_ASSIGN(n.lot_number, opt_text(row, "lot_number"));
  KR_ASSIGN(n.serial_number, opt_text(row, "serial_number"));
  KR_ASSIGN(n.quantity_affected, decimal_of(row, r, "quantity_affected"));
  KR_ASSIGN(n.description, storage::text_column(row, "description"));
  KR_ASSIGN(n.root_cause, opt_text(row, "root_cause"));
  KR_ASSIGN(n.corrective_action, opt_text(row, "corrective_action"));
  KR_ASSIGN(n.preventive_action, opt_text(row, "preventive_action"));
  {
    // Fetched as optional text and then parsed, since decimal_of is used here for the columns that
    // must hold a quantity. Null stays absent and does not become zero.
    KR_ASSIGN(std::optional<std::string> quantity, opt_text(row, "disposition_quantity"));
    KR_ASSIGN(n.disposition_quantity, storage::parse_optional_decimal_sql(quantity, r, "disposition_quantity"));
  }
  KR_ASSIGN(n.assigned_to, opt_text(row, "assigned_to"));
  KR_ASSIGN(n.created_at, instant_of(row, r, "created_at"));
  KR_ASSIGN(n.updated_at, instant_of(row, r, "updated_at"));
  KR_ASSIGN(n.closed_at, opt_instant_of(row, r, "closed_at"));
  return n;
}

// Copies the release fields and the expiry as stored and compares nothing with the clock, so an
// expired hold reads the same as any other.
Result<QualityHold, SqliteAccessError> read_hold_row(const Statement& row) {
  constexpr std::string_view r = "quality_hold";
  QualityHold h;
  KR_ASSIGN(h.id, uuid_of(row, r, "id"));
  KR_ASSIGN(h.sku, storage::text_column(row, "sku"));
  KR_ASSIGN(h.lot_number, opt_text(row, "lot_number"));
  KR_ASSIGN(h.serial_number, opt_text(row, "serial_number"));
  // Null means that the hold names no location, which must stay distinct from a location numbered
  // 0.
  KR_ASSIGN(h.location_id, storage::optional_i32_column(row, "location_id"));
  KR_ASSIGN(h.quantity_held, decimal_of(row, r, "quantity_held"));
  KR_ASSIGN(h.reason, storage::text_column(row, "reason"));
  KR_ASSIGN(h.hold_type, storage::enum_of(row, r, "hold_type", kPathHoldType, parse_hold_type));
  KR_ASSIGN(h.ncr_id, opt_uuid_of(row, r, "ncr_id"));
  KR_ASSIGN(h.inspection_id, opt_uuid_of(row, r, "inspection_id"));
  KR_ASSIGN(h.placed_by, storage::text_column(row, "placed_by"));
  KR_ASSIGN(h.released_by, opt_text(row, "released_by"));
  KR_ASSIGN(h.release_notes, opt_text(row, "release_notes"));
  KR_ASSIGN(h.placed_at, instant_of(row, r, "placed_at"));
  KR_ASSIGN(h.released_at, opt_instant_of(row, r, "released_at"));
  KR_ASSIGN(h.expires_at, opt_instant_of(row, r, "expires_at"));
  return h;
}

// Reads active and retired codes alike; leaving out the retired ones is up to the query that
// selects the rows.
Result<DefectCode, SqliteAccessError> read_defect_code_row(const Statement& row) {
  constexpr std::string_view r = "defect_code";
  DefectCode d;
  KR_ASSIGN(d.id, uuid_of(row, r, "id"));
  KR_ASSIGN(d.code, storage::text_column(row, "code"));
  KR_ASSIGN(d.name, storage::text_column(row, "name"));
  KR_ASSIGN(d.description, opt_text(row, "description"));
  KR_ASSIGN(d.category, storage::text_column(row, "category"));
  KR_ASSIGN(d.severity, storage::enum_of(row, r, "severity", kPathSeverity, parse_severity));
  KR_ASSIGN(d.is_active, storage::flag_column(row, "is_active"));
  KR_ASSIGN(d.created_at, instant_of(row, r, "created_at"));
  return d;
}

// An inspection without items and an unknown inspection id both give an empty list, so a caller
// who must tell them apart has to look up the inspection itself.
Result<std::vector<InspectionItem>, SqliteAccessError> load_inspection_items(Connection& connection,
                                                                             const Uuid& inspection_id) {
  return storage::select_rows<InspectionItem>(connection, "SELECT * FROM inspection_items WHERE inspection_id = ?",
                                              {inspection_id.to_string()}, read_inspection_item_row);
}

// Works on the caller's connection, so inside an open transaction it sees that transaction's
// uncommitted writes. Outside one, the two SELECTs are separate reads, and another connection may
// commit between them.
Result<std::optional<Inspection>, SqliteAccessError> query_inspection(Connection& connection, const Uuid& id) {
  std::optional<Inspection> found;
  {
    // The block ends the life of the statement before the items are queried on the same
    // connection; found is declared outside so that it survives.
    KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM inspections WHERE id = ?"));
    select.bind_text(1, id.to_string());
    KR_ASSIGN(found, storage::first_row<Inspection>(select, read_inspection_row));
  }
  // A missing inspection is a success with an empty optional, not an error; the caller decides
  // whether that amounts to NotFound. Returning here also avoids reading through an empty optional
  // below.
  if (!found) return found;
  // If the items cannot be read, the whole lookup fails, and no inspection with a partial list is
  // returned.
  KR_ASSIGN(found->items, load_inspection_items(connection, found->id));
  return found;
}

}  // namespace kestrune::quality
