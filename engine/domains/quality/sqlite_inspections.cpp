// SQLite inspections: creation with items, reads, updates, the paged list
// with its items loaded per page, deletion, and the inspection lifecycle.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/domains/quality/repository.hpp"
#include "engine/domains/quality/rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/core/json_write.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::quality {

namespace {

using storage::Connection;
using storage::PooledConnection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// The largest number of inspection ids bound into one IN list. Since list_inspections caps a page
// at 1000 rows, a page needs at most two item queries; raising that cap adds queries but does not
// lengthen the list.
constexpr std::size_t kItemChunk = 500;

using storage::placeholders;

// The conditions of the list and the count ("1=1" first), cursor excluded.
// The filters a page of several walks by, the rarer first: a reference
// names one order or lot, an inspector does some of the inspections; a
// kind of reference, a type and a status are shared by the whole table.
constexpr std::string_view kInspectionWalks[] = {"reference_id", "inspector_id", "reference_type",
                                                 "inspection_type", "status"};

// Both list_inspections and count_inspections build their WHERE from this, so a count and a walk
// through the pages agree on which rows match. A filter field that is absent adds no condition,
// and with none set the leading "1=1" still leaves a valid clause. Values are bound in the text
// form the writes store, which is why enums and ids pass through the same text functions as in
// create_inspection.
storage::StatementBuilder inspection_conditions(const InspectionFilter& f) {
  storage::StatementBuilder q("1=1");
  if (f.inspection_type) q.equal("inspection_type", std::string(inspection_type_text(*f.inspection_type)));
  if (f.status) q.equal("status", std::string(inspection_status_text(*f.status)));
  if (f.reference_type) q.equal("reference_type", *f.reference_type);
  if (f.reference_id) q.equal("reference_id", f.reference_id->to_string());
  if (f.inspector_id) q.equal("inspector_id", *f.inspector_id);
  // The two date bounds both include their own instant. They are compared with created_at as RFC
  // 3339 text, the form create_inspection writes.
  if (f.from_date) q.at_least("created_at", f.from_date->to_rfc3339());
  if (f.to_date) q.at_most("created_at", f.to_date->to_rfc3339());
  q.walk_rarest(kInspectionWalks);
  return q;
}

// The status the items' results add up to; the first rule that applies wins.
InspectionStatus derived_status(const std::vector<InspectionItem>& items) {
  // Without this test an empty list would leave all_pass true and come out as Passed, although
  // nothing was inspected.
  if (items.empty()) return InspectionStatus::InProgress;
  bool all_pass = true, all_fail = true, any_pass = false;
  for (const InspectionItem& item : items) {
    // One pending item decides the matter whatever the others hold: Pass, Fail, Pending gives
    // InProgress, not PartialPass.
    if (item.result == InspectionResult::Pending) return InspectionStatus::InProgress;
    all_pass = all_pass && item.result == InspectionResult::Pass;
    all_fail = all_fail && item.result == InspectionResult::Fail;
    // A conditional pass counts towards any_pass but not all_pass, so Pass with ConditionalPass
    // gives PartialPass, and so does a single ConditionalPass on its own.
    any_pass = any_pass || item.result == InspectionResult::Pass || item.result == InspectionResult::ConditionalPass;
  }
  if (all_pass) return InspectionStatus::Passed;
  if (any_pass) return InspectionStatus::PartialPass;
  // Here no item is pending and none passed, even conditionally. Fail, Fail gives Failed; a result
  // of any further kind among them clears all_fail and gives PartialPass.
  return all_fail ? InspectionStatus::Failed : InspectionStatus::PartialPass;
}

}  // namespace

// Writes the inspection and its items in one immediate transaction, so an item that fails to
// insert does not leave a header with part of its items. The returned record is put together from
// the input and the generated values rather than read back, so a column added to an INSERT must
// also be set on the record.
Result<Inspection, CommerceError> SqliteQualityRepository::create_inspection(CreateInspection input) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(*connection, [&](Connection& c) -> Result<Inspection, SqliteAccessError> {
    Inspection in;
    in.id = Uuid::new_v4();
    in.inspection_number = generate_inspection_number();
    // The clock is read once: the inspection's created_at and updated_at and the created_at of its
    // items all carry the same instant.
    const Instant now = Instant::now();
    const std::string now_text = now.to_rfc3339();
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO inspections (id, inspection_number, inspection_type, reference_type, reference_id, status, "
        "inspector_id, scheduled_at, notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {in.id.to_string(), in.inspection_number, std::string(inspection_type_text(input.inspection_type)),
         input.reference_type, input.reference_id.to_string(),
         std::string(inspection_status_text(InspectionStatus::Pending)), storage::optional_text_param(input.inspector_id),
         input.scheduled_at ? SqlParam(input.scheduled_at->to_rfc3339()) : SqlParam(nullptr),
         storage::optional_text_param(input.notes), now_text, now_text}));
    // The header row is already written at this point, so the inspection_id of an item refers to
    // an existing row. An empty item list is accepted, and such an inspection derives to
    // InProgress when completed.
    for (CreateInspectionItem& given : input.items) {
      InspectionItem item;
      item.id = Uuid::new_v4();
      item.inspection_id = in.id;
      // The passed and failed quantities, the defect codes and the result are written here but not
      // set on the item below. The defaults of InspectionItem therefore have to agree with '0',
      // '0', '[]' and Pending, or the returned item would differ from the stored one.
      KR_TRY(storage::run_statement(
          c,
          "INSERT INTO inspection_items (id, inspection_id, sku, lot_number, serial_number, quantity_inspected, "
          "quantity_passed, quantity_failed, defect_codes, result, created_at) VALUES (?, ?, ?, ?, ?, ?, '0', '0', "
          "'[]', ?, ?)",
          {item.id.to_string(), in.id.to_string(), given.sku, storage::optional_text_param(given.lot_number),
           storage::optional_text_param(given.serial_number), given.quantity_inspected.to_string(),
           std::string(inspection_result_text(InspectionResult::Pending)), now_text}));
      // The strings are moved only after the insert, because its parameters are built from the
      // same fields.
      item.sku = std::move(given.sku);
      item.lot_number = std::move(given.lot_number);
      item.serial_number = std::move(given.serial_number);
      item.quantity_inspected = given.quantity_inspected;
      item.created_at = now;
      in.items.push_back(std::move(item));
    }
    // As with the items, the input is emptied only now that the header insert and the loop no
    // longer need it.
    in.inspection_type = input.inspection_type;
    in.reference_type = std::move(input.reference_type);
    in.reference_id = input.reference_id;
    in.status = InspectionStatus::Pending;
    in.inspector_id = std::move(input.inspector_id);
    in.scheduled_at = input.scheduled_at;
    in.notes = std::move(input.notes);
    in.created_at = now;
    in.updated_at = now;
    return in;
  }));
}

// An unknown id is not an error here: the result is ok and holds no inspection. The lifecycle
// methods and update_inspection turn that same empty answer into not_found.
Result<std::optional<Inspection>, CommerceError> SqliteQualityRepository::get_inspection(const Uuid& id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(query_inspection(*connection, id));
}

Result<std::optional<Inspection>, CommerceError> SqliteQualityRepository::get_inspection_by_number(
    const std::string& number) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda gives the early returns inside it one error type, SqliteAccessError, which mapped
  // then turns into the CommerceError callers see.
  return mapped([&]() -> Result<std::optional<Inspection>, SqliteAccessError> {
    std::optional<Inspection> found;
    {
      // The block ends the life of this statement before the items are queried on the same
      // connection; found is declared outside so that it outlives the block.
      KR_ASSIGN(Statement select, connection->prepare_cached("SELECT * FROM inspections WHERE inspection_number = ?"));
      select.bind_text(1, number);
      KR_ASSIGN(found, storage::first_row<Inspection>(select, read_inspection_row));
    }
    if (found) {
      // The row reader leaves the item list empty, so the items are fetched separately, and only
      // when there is an inspection to fetch them for.
      KR_ASSIGN(found->items, load_inspection_items(*connection, found->id));
    }
    return found;
  }());
}

Result<Inspection, CommerceError> SqliteQualityRepository::update_inspection(const Uuid& id,
                                                                             UpdateInspection changes) const {
  // The statement opens with updated_at, so the SET list is never empty and even a call without
  // changes is valid SQL that touches the timestamp. Parameters have to be bound in the order of
  // their placeholders: updated_at first, then each changed field, the id last.
  storage::StatementBuilder update("UPDATE inspections SET updated_at = ?");
  update.bind(Instant::now().to_rfc3339());
  if (changes.status) update.set("status", std::string(inspection_status_text(*changes.status)));
  // An absent field leaves its column as it is.
  if (changes.inspector_id) update.set("inspector_id", *changes.inspector_id);
  if (changes.scheduled_at) update.set("scheduled_at", changes.scheduled_at->to_rfc3339());
  if (changes.notes) update.set("notes", *changes.notes);
  update.append(" WHERE id = ?").bind(id.to_string());
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_TRY(mapped(storage::run_statement(*connection, update.sql(), update.params())));
  // An UPDATE that matches no row is not an error in SQLite. The read-back is what reveals an
  // unknown id, and it also supplies the items for the returned record.
  KR_ASSIGN(std::optional<Inspection> read, mapped(query_inspection(*connection, id)));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

Result<std::vector<Inspection>, CommerceError> SqliteQualityRepository::list_inspections(
    InspectionFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM inspections WHERE ");
  q.append(inspection_conditions(filter));
  if (filter.cursor) {
    // Continues after the last row of the previous page in the order created_at DESC, id DESC. The
    // id breaks ties: after the row (10:00, b), the row (10:00, a) still follows and then anything
    // before 10:00, so rows sharing an instant are neither skipped nor repeated. A change to the
    // ORDER BY must be matched here.
    q.where("(created_at < ? OR (created_at = ? AND id < ?))",
            {filter.cursor->created_at, filter.cursor->created_at, filter.cursor->id});
  }
  // Without a limit a page holds 500 inspections, and a larger request is cut to 1000: 20 stays
  // 20, 5000 becomes 1000.
  const std::uint32_t limit = filter.limit ? std::min<std::uint32_t>(*filter.limit, 1000) : 500;
  // A cursor already marks the place to continue from, so the offset is dropped when one is given;
  // applying both would skip rows.
  q.append(" ORDER BY created_at DESC, id DESC").bound_page(limit, filter.cursor ? 0 : filter.offset.value_or(0));
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped([&]() -> Result<std::vector<Inspection>, SqliteAccessError> {
    KR_ASSIGN(std::vector<Inspection> page,
              storage::select_rows<Inspection>(*connection, q.sql(), q.params(), read_inspection_row));
    // One item query per chunk of the page, never one per inspection.
    std::unordered_map<std::string, std::vector<InspectionItem>> groups;
    // A page of 501 inspections runs two queries, one with 500 ids and one with a single id. An
    // empty page never enters the loop, so no IN list is built without ids.
    for (std::size_t start = 0; start < page.size(); start += kItemChunk) {
      const std::size_t n = std::min(kItemChunk, page.size() - start);
      SqlParams ids;
      for (std::size_t i = start; i < start + n; ++i) ids.emplace_back(page[i].id.to_string());
      // The number of placeholders must equal the number of ids bound next, so both come from n;
      // the last chunk is usually shorter and has a different SQL text.
      KR_ASSIGN(Statement select,
                connection->prepare("SELECT * FROM inspection_items WHERE inspection_id IN (" + placeholders(n) + ")"));
      storage::bind_params(select, ids);
      for (;;) {
        KR_ASSIGN(bool has_row, select.step());
        if (!has_row) break;
        // Rows of several inspections arrive mixed, so each is filed under its owner's id text.
        // The lookup below uses Uuid::to_string, the same form create_inspection stores.
        KR_ASSIGN(std::string owner, storage::text_column(select, "inspection_id"));
        KR_ASSIGN(InspectionItem item, read_inspection_item_row(select));
        groups[owner].push_back(std::move(item));
      }
    }
    // Walking the page rather than the map keeps the order of the list query. An inspection
    // without a group keeps its empty item list.
    for (Inspection& in : page) {
      auto found = groups.find(in.id.to_string());
      if (found != groups.end()) in.items = std::move(found->second);
    }
    return page;
  }());
}

Status<CommerceError> SqliteQualityRepository::delete_inspection(const Uuid& id) const {
  return storage::execute_autocommit(pool_, "DELETE FROM inspections WHERE id = ?", {id.to_string()});
}

Result<std::vector<InspectionItem>, CommerceError> SqliteQualityRepository::get_inspection_items(
    const Uuid& inspection_id) const {
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(load_inspection_items(*connection, inspection_id));
}

// Applies the filter's conditions but not its cursor, limit or offset, so the number covers the
// whole match and stays the same from page to page.
Result<std::int64_t, CommerceError> SqliteQualityRepository::count_inspections(InspectionFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM inspections WHERE ");
  q.append(inspection_conditions(filter));
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::query_count(*connection, q.sql(), q.params()));
}

// ---- Lifecycle ----

Result<Inspection, CommerceError> SqliteQualityRepository::start_inspection(const Uuid& id) const {
  // One instant serves both columns, so started_at and updated_at are equal after the start.
  const std::string now = Instant::now().to_rfc3339();
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_TRY(mapped(storage::run_statement(
      *connection, "UPDATE inspections SET status = ?, started_at = ?, updated_at = ? WHERE id = ?",
      {std::string(inspection_status_text(InspectionStatus::InProgress)), now, now, id.to_string()})));
  KR_ASSIGN(std::optional<Inspection> read, mapped(query_inspection(*connection, id)));
  if (!read) return Err(CommerceError::not_found());
  return std::move(*read);
}

Result<Inspection, CommerceError> SqliteQualityRepository::complete_inspection(const Uuid& id) const {
  // The items are read and the status written in one transaction, so a
  // result recorded meanwhile cannot be left out of the derived status.
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(*connection, [&](Connection& c) -> Result<Inspection, SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    KR_ASSIGN(std::optional<Inspection> current, query_inspection(c, id));
    // The lambda can only fail with SqliteAccessError, so the domain error travels boxed inside it
    // and mapped restores a CommerceError outside.
    if (!current) return boxed(CommerceError::not_found());
    const InspectionStatus status = derived_status(current->items);
    // An inspection whose items are not all judged is still under way: it
    // gets no completion instant.
    const SqlParam completed_at = status == InspectionStatus::InProgress ? SqlParam(nullptr) : SqlParam(now);
    // completed_at is written in either case. If the items now derive to InProgress, the null also
    // clears an instant left by an earlier completion.
    KR_TRY(storage::run_statement(c, "UPDATE inspections SET status = ?, completed_at = ?, updated_at = ? WHERE id = ?",
                                  {std::string(inspection_status_text(status)), completed_at, now, id.to_string()}));
    KR_ASSIGN(std::optional<Inspection> after, query_inspection(c, id));
    if (!after) return boxed(CommerceError::not_found());
    return std::move(*after);
  }));
}

Result<InspectionItem, CommerceError> SqliteQualityRepository::record_item_result(RecordInspectionResult input) const {
  // Checked on their own because the sum below would hide a negative part: 12 passed and -4 failed
  // add up to 8 and would fit an inspected quantity of 10.
  if (input.quantity_passed.is_negative() || input.quantity_failed.is_negative()) {
    return Err(CommerceError::validation_error("Inspection passed/failed quantities must not be negative"));
  }
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  const std::string item_id = input.item_id.to_string();
  // The check against the inspected quantity, both writes and the read-back
  // form one transaction: either the item and its inspection both change or
  // neither does.
  return mapped(storage::run_immediate_transaction(*connection, [&](Connection& c) -> Result<InspectionItem, SqliteAccessError> {
    const std::string now = Instant::now().to_rfc3339();
    std::string inspected_text;
    {
      // Only the inspected quantity is needed for the check. Its text is copied out so that the
      // statement can end with the block, before the updates run.
      KR_ASSIGN(Statement select, c.prepare_cached("SELECT quantity_inspected FROM inspection_items WHERE id = ?"));
      select.bind_text(1, item_id);
      KR_ASSIGN(bool found, select.step());
      if (!found) return Err(SqliteAccessError::no_row());
      KR_ASSIGN(inspected_text, select.get_text(0));
    }
    KR_ASSIGN(Decimal inspected, storage::parse_decimal_sql(inspected_text, "inspection_item", "quantity_inspected"));
    // The sum is checked, so two quantities too large to add give a validation error instead of a
    // wrong total.
    auto total = input.quantity_passed.checked_add(input.quantity_failed);
    if (!total.ok()) return boxed(CommerceError::validation_error(std::move(total).error()));
    // The total may be below the inspected quantity but not above it. With 10 inspected, 7 passed
    // and 3 failed is accepted, 7 and 2 as well, while 8 and 3 is refused.
    if (total.value() > inspected) {
      return boxed(CommerceError::validation_error(
          "Inspection result exceeds inspected quantity: " + input.quantity_passed.to_string() + " passed + " +
          input.quantity_failed.to_string() + " failed > " + inspected.to_string() + " inspected"));
    }
    // Replaces the whole earlier result: measurements or notes missing from the input become null
    // instead of keeping their old values. The result is stored as given, not worked out from the
    // quantities.
    KR_TRY(storage::run_statement(
        c,
        "UPDATE inspection_items SET quantity_passed = ?, quantity_failed = ?, result = ?, defect_codes = ?, "
        "measurements = ?, notes = ? WHERE id = ?",
        {input.quantity_passed.to_string(), input.quantity_failed.to_string(),
         std::string(inspection_result_text(input.result)), storage::serialize_string_list_json(input.defect_codes),
         input.measurements ? SqlParam(json::to_compact(*input.measurements)) : SqlParam(nullptr),
         storage::optional_text_param(input.notes), item_id}));
    // The input names only the item, so the subquery finds its inspection. Only updated_at changes
    // there; the status waits for complete_inspection to derive it.
    KR_TRY(storage::run_statement(
        c, "UPDATE inspections SET updated_at = ? WHERE id = (SELECT inspection_id FROM inspection_items WHERE id = ?)",
        {now, item_id}));
    KR_ASSIGN(Statement select, c.prepare_cached("SELECT * FROM inspection_items WHERE id = ?"));
    select.bind_text(1, item_id);
    return storage::single_row<InspectionItem>(select, read_inspection_item_row);
  }));
}

}  // namespace kestrune::quality
