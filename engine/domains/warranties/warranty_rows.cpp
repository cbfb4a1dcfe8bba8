// Row mappers, preparation, insert and update of warranties, shared by the
// single operations and the batches.
#include "engine/domains/warranties/warranty_rows.hpp"

#include <utility>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"

namespace kestrune::warranties {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::Statement;
using storage::instant_of, storage::opt_decimal_of, storage::opt_instant_of, storage::opt_uuid_of, storage::uuid_of;

namespace {

// Turns database rows into warranty and claim records and writes warranties back. A new warranty
// goes through prepare_warranty, which fills in its id, number, dates and defaults without
// touching the database, and then insert_warranty, which binds the finished record. An update
// loads the stored row, lays the given fields over it, rewrites the changeable columns and loads
// the row again through the same mapper. Reads go by column name but writes bind by position, so
// each SQL text and its parameter list must change together.
constexpr std::string_view kWarrantyRecord = "warranty";
constexpr std::string_view kClaimRecord = "warranty_claim";
// Ends in "::" so that enum_column can append a bare type name, giving for example
// kestrune_core::models::warranty::WarrantyStatus.
constexpr std::string_view kTypePath = "kestrune_core::models::warranty::";

// The years an instant column can hold as RFC 3339 text.
constexpr std::int32_t kMinStoredYear = 0;
constexpr std::int32_t kMaxStoredYear = 9999;

// Turns a parser's optional into a Result, so that a stored text the parser does not know becomes
// an error instead of a default value. The original text is passed along with the record and
// column names because an empty optional no longer says what was read.
template <typename E>
Result<E, SqliteAccessError> enum_column(std::optional<E> parsed, std::string_view type, std::string_view record,
                                         std::string_view column, const std::string& text) {
  return storage::parsed_variant(std::move(parsed), std::string(kTypePath) + std::string(type), record, column, text);
}

// The 24 placeholders are filled in this column order by insert_warranty. A new column needs a
// name and a placeholder here, a parameter at the same position there, and a read in
// map_warranty_row.
constexpr std::string_view kInsertWarranty =
    "INSERT INTO warranties (id, warranty_number, customer_id, order_id, order_item_id, product_id, sku, "
    "serial_number, status, warranty_type, provider, coverage_description, purchase_date, start_date, end_date, "
    "duration_months, max_coverage_amount, deductible, max_claims, claims_used, terms, notes, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Takes eight parameters: six merged fields, updated_at, and the id last for the WHERE clause.
// claims_used, start_date and duration_months are not in the list, so an update leaves them as
// stored; moving end_date does not adjust the duration.
constexpr std::string_view kUpdateWarranty =
    "UPDATE warranties SET status = ?, serial_number = ?, end_date = ?,\n"
    "                 coverage_description = ?, terms = ?, notes = ?, updated_at = ? WHERE id = ?";

}  // namespace

// Columns are looked up by name, so the order in which SELECT * delivers them does not matter, but
// renaming a column breaks the read. A column that cannot be converted fails the whole row; no
// partly filled warranty is returned.
Result<Warranty, SqliteAccessError> map_warranty_row(const Statement& row) {
  constexpr std::string_view r = kWarrantyRecord;
  Warranty w;
  KR_ASSIGN(w.id, uuid_of(row, r, "id"));
  KR_ASSIGN(w.warranty_number, storage::text_column(row, "warranty_number"));
  KR_ASSIGN(w.customer_id, uuid_of(row, r, "customer_id"));
  KR_ASSIGN(w.order_id, opt_uuid_of(row, r, "order_id"));
  KR_ASSIGN(w.order_item_id, opt_uuid_of(row, r, "order_item_id"));
  KR_ASSIGN(w.product_id, opt_uuid_of(row, r, "product_id"));
  KR_ASSIGN(w.sku, storage::optional_text_column(row, "sku"));
  KR_ASSIGN(w.serial_number, storage::optional_text_column(row, "serial_number"));
  KR_ASSIGN(std::string status, storage::text_column(row, "status"));
  // The text stays in a local because it is needed twice: once for the parser and once for
  // enum_column's error.
  KR_ASSIGN(w.status, enum_column(parse_warranty_status(status), "WarrantyStatus", r, "status", status));
  KR_ASSIGN(std::string type, storage::text_column(row, "warranty_type"));
  KR_ASSIGN(w.warranty_type, enum_column(parse_warranty_type(type), "WarrantyType", r, "warranty_type", type));
  KR_ASSIGN(w.provider, storage::optional_text_column(row, "provider"));
  KR_ASSIGN(w.coverage_description, storage::optional_text_column(row, "coverage_description"));
  KR_ASSIGN(w.purchase_date, instant_of(row, r, "purchase_date"));
  KR_ASSIGN(w.start_date, instant_of(row, r, "start_date"));
  KR_ASSIGN(w.end_date, opt_instant_of(row, r, "end_date"));
  KR_ASSIGN(w.duration_months, storage::optional_i32_column(row, "duration_months"));
  KR_ASSIGN(w.max_coverage_amount, opt_decimal_of(row, r, "max_coverage_amount"));
  KR_ASSIGN(w.deductible, opt_decimal_of(row, r, "deductible"));
  KR_ASSIGN(w.max_claims, storage::optional_i32_column(row, "max_claims"));
  KR_ASSIGN(w.claims_used, storage::i32_column(row, "claims_used"));
  KR_ASSIGN(w.terms, storage::optional_text_column(row, "terms"));
  KR_ASSIGN(w.notes, storage::optional_text_column(row, "notes"));
  KR_ASSIGN(w.created_at, instant_of(row, r, "created_at"));
  KR_ASSIGN(w.updated_at, instant_of(row, r, "updated_at"));
  return w;
}

// Works like map_warranty_row, with the claim record name passed to the conversions so that errors
// point to the right record. It needs every claim column in the result set, whichever query
// supplies the row.
Result<WarrantyClaim, SqliteAccessError> map_claim_row(const Statement& row) {
  constexpr std::string_view r = kClaimRecord;
  WarrantyClaim c;
  KR_ASSIGN(c.id, uuid_of(row, r, "id"));
  KR_ASSIGN(c.claim_number, storage::text_column(row, "claim_number"));
  KR_ASSIGN(c.warranty_id, uuid_of(row, r, "warranty_id"));
  KR_ASSIGN(c.customer_id, uuid_of(row, r, "customer_id"));
  KR_ASSIGN(std::string status, storage::text_column(row, "status"));
  KR_ASSIGN(c.status, enum_column(parse_claim_status(status), "ClaimStatus", r, "status", status));
  // Unlike resolved_at, the resolution is not optional: a claim that is still open must also carry
  // a text parse_claim_resolution accepts.
  KR_ASSIGN(std::string resolution, storage::text_column(row, "resolution"));
  KR_ASSIGN(c.resolution,
            enum_column(parse_claim_resolution(resolution), "ClaimResolution", r, "resolution", resolution));
  KR_ASSIGN(c.issue_description, storage::text_column(row, "issue_description"));
  KR_ASSIGN(c.issue_category, storage::optional_text_column(row, "issue_category"));
  KR_ASSIGN(c.issue_date, opt_instant_of(row, r, "issue_date"));
  KR_ASSIGN(c.contact_phone, storage::optional_text_column(row, "contact_phone"));
  KR_ASSIGN(c.contact_email, storage::optional_text_column(row, "contact_email"));
  KR_ASSIGN(c.shipping_address, storage::optional_text_column(row, "shipping_address"));
  KR_ASSIGN(c.repair_cost, opt_decimal_of(row, r, "repair_cost"));
  KR_ASSIGN(c.replacement_product_id, opt_uuid_of(row, r, "replacement_product_id"));
  KR_ASSIGN(c.refund_amount, opt_decimal_of(row, r, "refund_amount"));
  KR_ASSIGN(c.denial_reason, storage::optional_text_column(row, "denial_reason"));
  KR_ASSIGN(c.internal_notes, storage::optional_text_column(row, "internal_notes"));
  KR_ASSIGN(c.customer_notes, storage::optional_text_column(row, "customer_notes"));
  KR_ASSIGN(c.submitted_at, instant_of(row, r, "submitted_at"));
  KR_ASSIGN(c.approved_at, opt_instant_of(row, r, "approved_at"));
  KR_ASSIGN(c.resolved_at, opt_instant_of(row, r, "resolved_at"));
  KR_ASSIGN(c.created_at, instant_of(row, r, "created_at"));
  KR_ASSIGN(c.updated_at, instant_of(row, r, "updated_at"));
  return c;
}

// An absent date is bound as NULL, which opt_instant_of reads back as an empty optional. A present
// one uses the same RFC 3339 form as the mandatory dates.
SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return SqlParam(value->to_rfc3339());
  return SqlParam(nullptr);
}
// Amounts are bound as decimal text rather than as a floating-point number, so a value such as
// 0.10 is not rounded to a binary fraction on the way.
SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return SqlParam(storage::decimal_to_string(*value));
  return SqlParam(nullptr);
}

Result<Warranty, CommerceError> prepare_warranty(CreateWarranty input) {
  Warranty w;
  w.id = Uuid::new_v4();
  // The clock is read once, so created_at, updated_at and a defaulted purchase date are the same
  // instant.
  const Instant now = Instant::now();
  w.warranty_number = generate_warranty_number();
  w.purchase_date = input.purchase_date.value_or(now);
  // Must follow the purchase date, which is its fallback. With only a purchase date of 10 March
  // given, the warranty starts on 10 March; with neither given, it starts now.
  w.start_date = input.start_date.value_or(w.purchase_date);
  w.end_date = input.end_date;
  // An explicit end wins over the duration. With neither, the end stays empty and is stored as
  // NULL.
  if (!w.end_date && input.duration_months) {
    // Warranty months have a fixed length of 30 days, not calendar length: 12 months from
    // 2023-01-01 is 360 days and ends on 2023-12-27. The count is widened to 64 bits before
    // multiplying, since 829 such months are already 2,148,768,000 seconds, more than 32 bits can
    // hold with a sign.
    w.end_date = w.start_date.plus_seconds(std::int64_t{*input.duration_months} * kSecondsPerWarrantyMonth);
    const std::int32_t year = w.end_date->date().year();
    // A very large duration can push the computed end past year 9999, where a four-digit year no
    // longer fits. It is refused here, while nothing has been written yet.
    if (year < kMinStoredYear || year > kMaxStoredYear)
      return Err(CommerceError::validation("Warranty end date is out of range: " +
                                           std::to_string(*input.duration_months) + " months from the start"));
  }
  w.customer_id = input.customer_id;
  w.order_id = input.order_id;
  w.order_item_id = input.order_item_id;
  w.product_id = input.product_id;
  w.sku = std::move(input.sku);
  w.serial_number = std::move(input.serial_number);
  w.status = WarrantyStatus::Active;
  w.warranty_type = input.warranty_type.value_or(WarrantyType::Standard);
  w.provider = std::move(input.provider);
  w.coverage_description = std::move(input.coverage_description);
  // Kept as given even when an explicit end took precedence, so the stored duration and the span
  // from start to end may differ.
  w.duration_months = input.duration_months;
  w.max_coverage_amount = input.max_coverage_amount;
  w.deductible = input.deductible;
  w.max_claims = input.max_claims;
  w.claims_used = 0;
  w.terms = std::move(input.terms);
  w.notes = std::move(input.notes);
  w.created_at = now;
  w.updated_at = now;
  return w;
}

// Stores the record exactly as passed and fills in no defaults, so it expects the output of
// prepare_warranty. The parameters follow the column order of kInsertWarranty.
Status<SqliteAccessError> insert_warranty(Connection& connection, const Warranty& w) {
  const std::string now_text = w.created_at.to_rfc3339();
  return storage::run_statement(
      connection, kInsertWarranty,
      {SqlParam(w.id.to_string()), SqlParam(w.warranty_number), SqlParam(w.customer_id.to_string()),
       storage::optional_uuid_param(w.order_id), storage::optional_uuid_param(w.order_item_id),
       storage::optional_uuid_param(w.product_id), storage::optional_text_param(w.sku),
       storage::optional_text_param(w.serial_number), SqlParam(std::string(warranty_status_text(w.status))),
       SqlParam(std::string(warranty_type_text(w.warranty_type))), storage::optional_text_param(w.provider),
       storage::optional_text_param(w.coverage_description), SqlParam(w.purchase_date.to_rfc3339()),
       SqlParam(w.start_date.to_rfc3339()), optional_instant_param(w.end_date),
       storage::optional_i32_param(w.duration_months), optional_decimal_param(w.max_coverage_amount),
       optional_decimal_param(w.deductible), storage::optional_i32_param(w.max_claims),
       SqlParam(std::int64_t{w.claims_used}), storage::optional_text_param(w.terms),
       storage::optional_text_param(w.notes), SqlParam(now_text), SqlParam(w.updated_at.to_rfc3339())});
}

// A missing row is a successful, empty result; only a failed query or an unreadable column is an
// error. Parameter numbers start at 1, as in SQLite.
Result<std::optional<Warranty>, SqliteAccessError> load_warranty(Connection& connection, const Uuid& id) {
  KR_ASSIGN(Statement s, connection.prepare_cached("SELECT * FROM warranties WHERE id = ?"));
  s.bind_text(1, id.to_string());
  return storage::first_row<Warranty>(s, map_warranty_row);
}

// Turns the empty result into an error for callers that cannot go on without the row. The core
// error is boxed because this function's error type is the storage one.
Result<Warranty, SqliteAccessError> load_existing_warranty(Connection& connection, const Uuid& id) {
  KR_ASSIGN(std::optional<Warranty> found, load_warranty(connection, id));
  if (!found) return Err(boxed(CommerceError::not_found()));
  return std::move(*found);
}

Result<Warranty, SqliteAccessError> update_warranty_on(Connection& connection, const Uuid& id,
                                                       const UpdateWarranty& input, const Instant& now) {
  KR_ASSIGN(Warranty stored, load_existing_warranty(connection, id));
  const WarrantyStatus status = input.status.value_or(stored.status);
  // These references pick the given or the stored field without copying; input and stored both
  // outlive the statement below. An empty field means "keep", so a change of status alone writes
  // the other five fields back as they were.
  const std::optional<std::string>& serial = input.serial_number ? input.serial_number : stored.serial_number;
  const std::optional<Instant>& end = input.end_date ? input.end_date : stored.end_date;
  const std::optional<std::string>& coverage =
      input.coverage_description ? input.coverage_description : stored.coverage_description;
  const std::optional<std::string>& terms = input.terms ? input.terms : stored.terms;
  const std::optional<std::string>& notes = input.notes ? input.notes : stored.notes;
  KR_TRY(storage::run_statement(
      connection, kUpdateWarranty,
      {SqlParam(std::string(warranty_status_text(status))), storage::optional_text_param(serial),
       optional_instant_param(end), storage::optional_text_param(coverage), storage::optional_text_param(terms),
       storage::optional_text_param(notes), SqlParam(now.to_rfc3339()), SqlParam(id.to_string())}));
  // Reading again returns what the database now holds, on the same connection, so the caller sees
  // this write even before it is committed.
  return load_existing_warranty(connection, id);
}

}  // namespace kestrune::warranties
