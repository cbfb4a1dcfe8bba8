// SQLite non-conformance reports, quality holds and defect codes: each
// write one autocommit statement, each read of one record by key.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/quality/repository.hpp"
#include "engine/domains/quality/rows.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::quality {

namespace {

using storage::PooledConnection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// Decimals are stored as text, which keeps their exact digits where a floating-point column value
// could round them. No value becomes SQL null.
SqlParam optional_decimal(const std::optional<Decimal>& v) {
  return v ? SqlParam(v->to_string()) : SqlParam(nullptr);
}

// The filters a page of several walks by, the rarer first: a lot is of one
// SKU, a SKU's reports are shared by few people; a source, a severity and a
// status are shared by the whole table.
constexpr std::string_view kNcrWalks[] = {"lot_number", "sku", "assigned_to", "source", "severity", "status"};

// The report conditions, each group appended in the order its caller gives.
void ncr_source(storage::StatementBuilder& q, const NonConformanceFilter& f) {
  // This and the next two helpers each add at most one condition. They are apart because list_ncrs
  // and count_ncrs append them in different orders; joined by AND, either order selects the same
  // rows.
  if (f.source) q.equal("source", std::string(ncr_source_text(*f.source)));
}
void ncr_severity(storage::StatementBuilder& q, const NonConformanceFilter& f) {
  if (f.severity) q.equal("severity", std::string(severity_text(*f.severity)));
}
void ncr_status(storage::StatementBuilder& q, const NonConformanceFilter& f) {
  if (f.status) q.equal("status", std::string(ncr_status_text(*f.status)));
}
// Holds the conditions both callers append in the same order. It also picks the walk for the whole
// query, and both callers run it after the other three helpers, when every equality filter is in
// place. A filter added here reaches the list and the count together.
void ncr_rest(storage::StatementBuilder& q, const NonConformanceFilter& f) {
  if (f.sku) q.equal("sku", *f.sku);
  if (f.lot_number) q.equal("lot_number", *f.lot_number);
  if (f.assigned_to) q.equal("assigned_to", *f.assigned_to);
  if (f.from_date) q.at_least("created_at", f.from_date->to_rfc3339());
  if (f.to_date) q.at_most("created_at", f.to_date->to_rfc3339());
  q.walk_rarest(kNcrWalks);
}

}  // namespace

// ---- Non-conformance reports ----

Result<NonConformance, CommerceError> SqliteQualityRepository::create_ncr(CreateNonConformance input) const {
  NonConformance n;
  n.id = Uuid::new_v4();
  n.ncr_number = generate_ncr_number();
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  // The fourteen values follow the column order of the INSERT. The insert comes before the moves
  // further down, which empty the strings it binds, and a failure returns before any record is
  // handed out.
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO non_conformances (id, ncr_number, inspection_id, source, severity, status,\n"
      "                                           sku, lot_number, serial_number, quantity_affected,\n"
      "                                           description, assigned_to, created_at, updated_at)\n"
      "             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {n.id.to_string(), n.ncr_number, storage::optional_uuid_param(input.inspection_id),
       std::string(ncr_source_text(input.source)), std::string(severity_text(input.severity)),
       std::string(ncr_status_text(NcrStatus::Open)), input.sku, storage::optional_text_param(input.lot_number),
       storage::optional_text_param(input.serial_number), input.quantity_affected.to_string(), input.description,
       storage::optional_text_param(input.assigned_to), now_text, now_text}));
  n.inspection_id = input.inspection_id;
  n.source = input.source;
  n.severity = input.severity;
  n.status = NcrStatus::Open;
  n.sku = std::move(input.sku);
  n.lot_number = std::move(input.lot_number);
  n.serial_number = std::move(input.serial_number);
  n.quantity_affected = input.quantity_affected;
  n.description = std::move(input.description);
  n.assigned_to = std::move(input.assigned_to);
  n.created_at = now;
  n.updated_at = now;
  return n;
}

// No match gives an ok result without a report. The update, close and cancel methods rely on that
// to tell an unknown id from a failed query.
Result<std::optional<NonConformance>, CommerceError> SqliteQualityRepository::get_ncr(const Uuid& id) const {
  return storage::query_optional_row<NonConformance>(pool_, "SELECT * FROM non_conformances WHERE id = ?",
                                                     {id.to_string()}, read_ncr_row);
}

Result<std::optional<NonConformance>, CommerceError> SqliteQualityRepository::get_ncr_by_number(
    const std::string& number) const {
  return storage::query_optional_row<NonConformance>(pool_, "SELECT * FROM non_conformances WHERE ncr_number = ?",
                                                     {number}, read_ncr_row);
}

Result<NonConformance, CommerceError> SqliteQualityRepository::update_ncr(const Uuid& id,
                                                                          UpdateNonConformance changes) const {
  // Since updated_at is set unconditionally, the SET list always has an entry before the optional
  // ones. The bound values follow the placeholders: timestamp, changed fields, then the id.
  storage::StatementBuilder update("UPDATE non_conformances SET updated_at = ?");
  update.bind(Instant::now().to_rfc3339());
  if (changes.status) update.set("status", std::string(ncr_status_text(*changes.status)));
  if (changes.severity) update.set("severity", std::string(severity_text(*changes.severity)));
  // Absent fields are left out of the statement, so their columns keep the stored values.
  if (changes.root_cause) update.set("root_cause", *changes.root_cause);
  if (changes.corrective_action) update.set("corrective_action", *changes.corrective_action);
  if (changes.preventive_action) update.set("preventive_action", *changes.preventive_action);
  if (changes.disposition) update.set("disposition", std::string(disposition_text(*changes.disposition)));
  if (changes.disposition_quantity) {
    // The surrounding test means a value is present here, so the null branch of optional_decimal
    // is not taken; the helper serves to give the quantity its text form.
    update.set("disposition_quantity", optional_decimal(changes.disposition_quantity));
  }
  if (changes.assigned_to) update.set("assigned_to", *changes.assigned_to);
  update.append(" WHERE id = ?").bind(id.to_string());
  KR_TRY(storage::execute_autocommit(pool_, update.sql(), update.params()));
  // The UPDATE succeeds even if no row has the id, so this read decides between not_found and the
  // record to return. It runs as a separate statement after the autocommitted write.
  KR_ASSIGN(std::optional<NonConformance> read, get_ncr(id));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

Result<std::vector<NonConformance>, CommerceError> SqliteQualityRepository::list_ncrs(NonConformanceFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM non_conformances WHERE 1=1");
  ncr_source(q, filter);
  ncr_severity(q, filter);
  ncr_status(q, filter);
  ncr_rest(q, filter);
  if (filter.cursor) {
    // The cursor is the created_at and id of the last report already seen. After (10:00, b) come
    // the remaining reports of 10:00 with a smaller id, such as a, and then the earlier ones. This
    // holds only while the ORDER BY below uses the same two columns in descending order.
    q.where("(created_at < ? OR (created_at = ? AND id < ?))",
            {filter.cursor->created_at, filter.cursor->created_at, filter.cursor->id});
  }
  // The page size is 500 by default and at most 1000, so a request for 3000 gets 1000. The offset
  // counts only without a cursor: limit 20 with offset 40 returns the 41st to the 60th report,
  // while the same request with a cursor starts right behind the cursor.
  q.append(" ORDER BY created_at DESC, id DESC")
      .bound_page(std::int64_t{filter.limit ? std::min<std::uint32_t>(*filter.limit, 1000) : 500},
                  std::int64_t{filter.cursor ? 0 : filter.offset.value_or(0)});
  return storage::query_rows<NonConformance>(pool_, q.sql(), q.params(), read_ncr_row);
}

Result<NonConformance, CommerceError> SqliteQualityRepository::close_ncr(const Uuid& id) const {
  // One clock reading fills both closed_at and updated_at, so the two are equal after closing.
  const std::string now = Instant::now().to_rfc3339();
  KR_TRY(storage::execute_autocommit(pool_,
                                     "UPDATE non_conformances SET status = ?, closed_at = ?, updated_at = ? WHERE id = ?",
                                     {std::string(ncr_status_text(NcrStatus::Closed)), now, now, id.to_string()}));
  KR_ASSIGN(std::optional<NonConformance> read, get_ncr(id));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

// Unlike close_ncr this leaves closed_at alone, so a closing instant is written only by the
// closing path.
Result<NonConformance, CommerceError> SqliteQualityRepository::cancel_ncr(const Uuid& id) const {
  KR_TRY(storage::execute_autocommit(
      pool_, "UPDATE non_conformances SET status = ?, updated_at = ? WHERE id = ?",
      {std::string(ncr_status_text(NcrStatus::Cancelled)), Instant::now().to_rfc3339(), id.to_string()}));
  KR_ASSIGN(std::optional<NonConformance> read, get_ncr(id));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

// Cursor, limit and offset are not applied, so the result is the number of reports matching the
// filter and not the size of a page.
Result<std::int64_t, CommerceError> SqliteQualityRepository::count_ncrs(NonConformanceFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM non_conformances WHERE 1=1");
  ncr_status(q, filter);
  ncr_severity(q, filter);
  ncr_source(q, filter);
  ncr_rest(q, filter);
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::query_count(*connection, q.sql(), q.params()));
}

// ---- Holds ----

Result<QualityHold, CommerceError> SqliteQualityRepository::create_hold(CreateQualityHold input) const {
  QualityHold h;
  h.id = Uuid::new_v4();
  // The instant is kept on the record and its text form is bound below, so the returned hold and
  // the stored row come from the same clock reading.
  h.placed_at = Instant::now();
  // The columns for a release are not part of this insert; release_hold is the method that fills
  // them. An absent expiry, location, report or inspection is stored as null. The input strings
  // are still needed here, so they are moved into the record only afterwards.
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO quality_holds (id, sku, lot_number, serial_number, location_id,\n"
      "                                        quantity_held, reason, hold_type, ncr_id, inspection_id,\n"
      "                                        placed_by, placed_at, expires_at)\n"
      "             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {h.id.to_string(), input.sku, storage::optional_text_param(input.lot_number),
       storage::optional_text_param(input.serial_number), storage::optional_i32_param(input.location_id),
       input.quantity_held.to_string(), input.reason, std::string(hold_type_text(input.hold_type)),
       storage::optional_uuid_param(input.ncr_id), storage::optional_uuid_param(input.inspection_id), input.placed_by,
       h.placed_at.to_rfc3339(), input.expires_at ? SqlParam(input.expires_at->to_rfc3339()) : SqlParam(nullptr)}));
  h.sku = std::move(input.sku);
  h.lot_number = std::move(input.lot_number);
  h.serial_number = std::move(input.serial_number);
  h.location_id = input.location_id;
  h.quantity_held = input.quantity_held;
  h.reason = std::move(input.reason);
  h.hold_type = input.hold_type;
  h.ncr_id = input.ncr_id;
  h.inspection_id = input.inspection_id;
  h.placed_by = std::move(input.placed_by);
  h.expires_at = input.expires_at;
  return h;
}

Result<std::optional<QualityHold>, CommerceError> SqliteQualityRepository::get_hold(const Uuid& id) const {
  return storage::query_optional_row<QualityHold>(pool_, "SELECT * FROM quality_holds WHERE id = ?", {id.to_string()},
                                                  read_hold_row);
}

Result<std::vector<QualityHold>, CommerceError> SqliteQualityRepository::list_holds(QualityHoldFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM quality_holds WHERE 1=1");
  if (filter.sku) q.equal("sku", *filter.sku);
  if (filter.lot_number) q.equal("lot_number", *filter.lot_number);
  if (filter.hold_type) q.equal("hold_type", std::string(hold_type_text(*filter.hold_type)));
  // The location id is widened to the 64-bit integer that is bound as the parameter.
  if (filter.location_id) q.equal("location_id", std::int64_t{*filter.location_id});
  // Active means not yet released; expires_at plays no part in it. Both an absent flag and false
  // list released holds along with the active ones.
  if (filter.active_only.value_or(false)) q.where("released_at IS NULL");
  // The newest holds come first, 100 of them unless the filter sets another limit. Paging is by
  // offset alone.
  q.append(" ORDER BY placed_at DESC")
      .bound_page(std::int64_t{filter.limit.value_or(100)}, std::int64_t{filter.offset.value_or(0)});
  return storage::query_rows<QualityHold>(pool_, q.sql(), q.params(), read_hold_row);
}

Result<QualityHold, CommerceError> SqliteQualityRepository::release_hold(const Uuid& id,
                                                                         ReleaseQualityHold input) const {
  // A hold is released once. A second release would overwrite who released
  // it and when, rewriting the record an audit relies on; the condition on
  // released_at makes the check and the write one statement.
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_TRY(mapped(storage::run_statement(
      *connection,
      "UPDATE quality_holds SET released_by = ?, release_notes = ?, released_at = ? WHERE id = ? AND released_at IS NULL",
      {input.released_by, storage::optional_text_param(input.release_notes), Instant::now().to_rfc3339(),
       id.to_string()})));
  // changes() reports on the latest write of this connection, so it has to be read from the
  // connection that ran the UPDATE and before that connection writes again. One means this call
  // released the hold; zero means the id is unknown or the hold was released earlier.
  const bool released_now = connection->changes() > 0;
  KR_ASSIGN(std::optional<QualityHold> read,
            mapped([&]() -> Result<std::optional<QualityHold>, SqliteAccessError> {
              // The read uses the connection already held instead of taking another from the pool.
              // It separates the two meanings of zero changes.
              KR_ASSIGN(storage::Statement select, connection->prepare_cached("SELECT * FROM quality_holds WHERE id = ?"));
              select.bind_text(1, id.to_string());
              return storage::first_row<QualityHold>(select, read_hold_row);
            }()));
  // The order of these two tests matters. An unknown id also changes no row, so testing
  // released_now first would report a conflict for a hold that does not exist.
  if (!read) return Err(CommerceError::not_found());
  if (!released_now) return Err(CommerceError::conflict("Quality hold is already released"));
  return std::move(*read);
}

// Released holds are left out. Only the SKU and the active flag are set, so order and page size
// are those list_holds applies to an otherwise default filter.
Result<std::vector<QualityHold>, CommerceError> SqliteQualityRepository::list_holds_for_sku(const std::string& sku) const {
  QualityHoldFilter filter;
  filter.sku = sku;
  filter.active_only = true;
  return list_holds(std::move(filter));
}

// The counterpart for a lot: it matches on the lot number alone, so holds of different SKUs that
// share the number come back together.
Result<std::vector<QualityHold>, CommerceError> SqliteQualityRepository::list_holds_for_lot(
    const std::string& lot_number) const {
  QualityHoldFilter filter;
  filter.lot_number = lot_number;
  filter.active_only = true;
  return list_holds(std::move(filter));
}

// Counts across all SKUs and lots with the same condition active_only uses in list_holds; the two
// must change together if the meaning of active changes.
Result<std::int64_t, CommerceError> SqliteQualityRepository::count_holds() const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::query_count(*connection, "SELECT COUNT(*) FROM quality_holds WHERE released_at IS NULL", {}));
}

// ---- Defect codes ----

Result<DefectCode, CommerceError> SqliteQualityRepository::create_defect_code(CreateDefectCode input) const {
  DefectCode d;
  d.id = Uuid::new_v4();
  d.created_at = Instant::now();
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO defect_codes (id, code, name, description, category, severity, is_active, created_at)\n"
      "             VALUES (?, ?, ?, ?, ?, ?, 1, ?)",
      {d.id.to_string(), input.code, input.name, storage::optional_text_param(input.description), input.category,
       std::string(severity_text(input.severity)), d.created_at.to_rfc3339()}));
  d.code = std::move(input.code);
  d.name = std::move(input.name);
  d.description = std::move(input.description);
  d.category = std::move(input.category);
  d.severity = input.severity;
  d.is_active = true;
  return d;
}

// Deactivated codes are found too, because the query does not test is_active. A caller that needs
// a usable code has to look at the flag on the result.
Result<std::optional<DefectCode>, CommerceError> SqliteQualityRepository::get_defect_code(
    const std::string& code) const {
  return storage::query_optional_row<DefectCode>(pool_, "SELECT * FROM defect_codes WHERE code = ?", {code},
                                                 read_defect_code_row);
}

Result<std::vector<DefectCode>, CommerceError> SqliteQualityRepository::list_defect_codes(
    std::optional<std::string> category) const {
  // A given category narrows the list by exact match. Both branches return active codes only,
  // sorted by code, so a change to either rule has to be made in both statements.
  if (category) {
    return storage::query_rows<DefectCode>(
        pool_, "SELECT * FROM defect_codes WHERE category = ? AND is_active = 1 ORDER BY code", {*category},
        read_defect_code_row);
  }
  return storage::query_rows<DefectCode>(pool_, "SELECT * FROM defect_codes WHERE is_active = 1 ORDER BY code", {},
                                         read_defect_code_row);
}

// The row stays in place, so get_defect_code still resolves the code while list_defect_codes no
// longer offers it. There is no read-back, so an id that matches no row is not reported as
// not_found by this method.
Status<CommerceError> SqliteQualityRepository::deactivate_defect_code(const Uuid& id) const {
  return storage::execute_autocommit(pool_, "UPDATE defect_codes SET is_active = 0 WHERE id = ?", {id.to_string()});
}

}  // namespace kestrune::quality
