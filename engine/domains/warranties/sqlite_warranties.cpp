// SQLite warranties and warranty claims.
#include <array>
#include <utility>

#include "engine/core/unicode_case.hpp"
#include "engine/domains/warranties/repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::warranties {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParam;
using storage::SqlParams;
using storage::Statement;

constexpr std::string_view kWarrantyRecord = "warranty";
constexpr std::string_view kClaimRecord = "warranty_claim";
constexpr std::string_view kTypePath = "kestrune_core::models::warranty::";

// The years an instant column can hold as RFC 3339 text.
constexpr std::int32_t kMinStoredYear = 0;
constexpr std::int32_t kMaxStoredYear = 9999;

template <typename E>
Result<E, SqliteAccessError> enum_column(std::optional<E> parsed, std::string_view type, std::string_view record,
                                         std::string_view column, const std::string& text) {
  if (parsed) return *parsed;
  return Err(storage::row_parse_failure("Invalid " + std::string(kTypePath) + std::string(type) + " for " +
                                        std::string(record) + "." + std::string(column) + ": '" + text +
                                        "' - Matching variant not found"));
}

Result<std::optional<Uuid>, SqliteAccessError> optional_uuid(const Statement& row, std::string_view record,
                                                             std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
  return storage::parse_optional_uuid_sql(text, record, column);
}
Result<Uuid, SqliteAccessError> uuid(const Statement& row, std::string_view record, std::string_view column) {
  KR_ASSIGN(std::string text, storage::text_column(row, column));
  return storage::parse_uuid_sql(text, record, column);
}
Result<Instant, SqliteAccessError> instant(const Statement& row, std::string_view record, std::string_view column) {
  KR_ASSIGN(std::string text, storage::text_column(row, column));
  return storage::parse_datetime_sql(text, record, column);
}
Result<std::optional<Instant>, SqliteAccessError> optional_instant(const Statement& row, std::string_view record,
                                                                   std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
  return storage::parse_optional_datetime_sql(text, record, column);
}
Result<std::optional<Decimal>, SqliteAccessError> optional_decimal(const Statement& row, std::string_view record,
                                                                   std::string_view column) {
  KR_ASSIGN(std::optional<std::string> text, storage::optional_text_column(row, column));
  return storage::parse_optional_decimal_sql(text, record, column);
}

Result<Warranty, SqliteAccessError> map_warranty_row(const Statement& row) {
  constexpr std::string_view r = kWarrantyRecord;
  Warranty w;
  KR_ASSIGN(w.id, uuid(row, r, "id"));
  KR_ASSIGN(w.warranty_number, storage::text_column(row, "warranty_number"));
  KR_ASSIGN(w.customer_id, uuid(row, r, "customer_id"));
  KR_ASSIGN(w.order_id, optional_uuid(row, r, "order_id"));
  KR_ASSIGN(w.order_item_id, optional_uuid(row, r, "order_item_id"));
  KR_ASSIGN(w.product_id, optional_uuid(row, r, "product_id"));
  KR_ASSIGN(w.sku, storage::optional_text_column(row, "sku"));
  KR_ASSIGN(w.serial_number, storage::optional_text_column(row, "serial_number"));
  KR_ASSIGN(std::string status, storage::text_column(row, "status"));
  KR_ASSIGN(w.status, enum_column(parse_warranty_status(status), "WarrantyStatus", r, "status", status));
  KR_ASSIGN(std::string type, storage::text_column(row, "warranty_type"));
  KR_ASSIGN(w.warranty_type, enum_column(parse_warranty_type(type), "WarrantyType", r, "warranty_type", type));
  KR_ASSIGN(w.provider, storage::optional_text_column(row, "provider"));
  KR_ASSIGN(w.coverage_description, storage::optional_text_column(row, "coverage_description"));
  KR_ASSIGN(w.purchase_date, instant(row, r, "purchase_date"));
  KR_ASSIGN(w.start_date, instant(row, r, "start_date"));
  KR_ASSIGN(w.end_date, optional_instant(row, r, "end_date"));
  KR_ASSIGN(w.duration_months, storage::optional_i32_column(row, "duration_months"));
  KR_ASSIGN(w.max_coverage_amount, optional_decimal(row, r, "max_coverage_amount"));
  KR_ASSIGN(w.deductible, optional_decimal(row, r, "deductible"));
  KR_ASSIGN(w.max_claims, storage::optional_i32_column(row, "max_claims"));
  KR_ASSIGN(w.claims_used, storage::i32_column(row, "claims_used"));
  KR_ASSIGN(w.terms, storage::optional_text_column(row, "terms"));
  KR_ASSIGN(w.notes, storage::optional_text_column(row, "notes"));
  KR_ASSIGN(w.created_at, instant(row, r, "created_at"));
  KR_ASSIGN(w.updated_at, instant(row, r, "updated_at"));
  return w;
}

Result<WarrantyClaim, SqliteAccessError> map_claim_row(const Statement& row) {
  constexpr std::string_view r = kClaimRecord;
  WarrantyClaim c;
  KR_ASSIGN(c.id, uuid(row, r, "id"));
  KR_ASSIGN(c.claim_number, storage::text_column(row, "claim_number"));
  KR_ASSIGN(c.warranty_id, uuid(row, r, "warranty_id"));
  KR_ASSIGN(c.customer_id, uuid(row, r, "customer_id"));
  KR_ASSIGN(std::string status, storage::text_column(row, "status"));
  KR_ASSIGN(c.status, enum_column(parse_claim_status(status), "ClaimStatus", r, "status", status));
  KR_ASSIGN(std::string resolution, storage::text_column(row, "resolution"));
  KR_ASSIGN(c.resolution,
            enum_column(parse_claim_resolution(resolution), "ClaimResolution", r, "resolution", resolution));
  KR_ASSIGN(c.issue_description, storage::text_column(row, "issue_description"));
  KR_ASSIGN(c.issue_category, storage::optional_text_column(row, "issue_category"));
  KR_ASSIGN(c.issue_date, optional_instant(row, r, "issue_date"));
  KR_ASSIGN(c.contact_phone, storage::optional_text_column(row, "contact_phone"));
  KR_ASSIGN(c.contact_email, storage::optional_text_column(row, "contact_email"));
  KR_ASSIGN(c.shipping_address, storage::optional_text_column(row, "shipping_address"));
  KR_ASSIGN(c.repair_cost, optional_decimal(row, r, "repair_cost"));
  KR_ASSIGN(c.replacement_product_id, optional_uuid(row, r, "replacement_product_id"));
  KR_ASSIGN(c.refund_amount, optional_decimal(row, r, "refund_amount"));
  KR_ASSIGN(c.denial_reason, storage::optional_text_column(row, "denial_reason"));
  KR_ASSIGN(c.internal_notes, storage::optional_text_column(row, "internal_notes"));
  KR_ASSIGN(c.customer_notes, storage::optional_text_column(row, "customer_notes"));
  KR_ASSIGN(c.submitted_at, instant(row, r, "submitted_at"));
  KR_ASSIGN(c.approved_at, optional_instant(row, r, "approved_at"));
  KR_ASSIGN(c.resolved_at, optional_instant(row, r, "resolved_at"));
  KR_ASSIGN(c.created_at, instant(row, r, "created_at"));
  KR_ASSIGN(c.updated_at, instant(row, r, "updated_at"));
  return c;
}

SqlParam optional_instant_param(const std::optional<Instant>& value) {
  if (value) return SqlParam(value->to_rfc3339());
  return SqlParam(nullptr);
}
SqlParam optional_decimal_param(const std::optional<Decimal>& value) {
  if (value) return SqlParam(storage::decimal_to_string(*value));
  return SqlParam(nullptr);
}

void append_filter(std::string& sql, SqlParams& params, const WarrantyFilter& filter) {
  if (filter.customer_id) {
    sql += " AND customer_id = ?";
    params.emplace_back(filter.customer_id->to_string());
  }
  if (filter.order_id) {
    sql += " AND order_id = ?";
    params.emplace_back(filter.order_id->to_string());
  }
  if (filter.product_id) {
    sql += " AND product_id = ?";
    params.emplace_back(filter.product_id->to_string());
  }
  if (filter.sku) {
    sql += " AND sku = ?";
    params.emplace_back(*filter.sku);
  }
  if (filter.serial_number) {
    sql += " AND serial_number = ?";
    params.emplace_back(*filter.serial_number);
  }
  if (filter.warranty_type) {
    sql += " AND warranty_type = ?";
    params.emplace_back(std::string(warranty_type_text(*filter.warranty_type)));
  }
  if (filter.status) {
    sql += " AND status = ?";
    params.emplace_back(std::string(warranty_status_text(*filter.status)));
  }
  if (filter.active_only.value_or(false))
    sql += " AND status = 'active' AND (end_date IS NULL OR end_date > datetime('now'))";
}

Result<WarrantyClaim, CommerceError> existing_claim(const WarrantyRepository& repository, const Uuid& id) {
  KR_ASSIGN(std::optional<WarrantyClaim> claim, repository.get_claim(id));
  if (!claim) return Err(CommerceError::not_found());
  return std::move(*claim);
}

// Writes one claim decision and reads the claim again.
Result<WarrantyClaim, CommerceError> write_claim(const storage::DbPool& pool, const WarrantyRepository& repository,
                                                 const Uuid& id, std::string_view sql, const SqlParams& params) {
  KR_TRY(storage::execute_autocommit(pool, sql, params));
  return existing_claim(repository, id);
}

}  // namespace

Result<Warranty, CommerceError> SqliteWarrantyRepository::create(CreateWarranty input) const {
  const Uuid id = Uuid::new_v4();
  const Instant now = Instant::now();
  const std::string number = generate_warranty_number();
  const Instant purchase = input.purchase_date.value_or(now);
  const Instant start = input.start_date.value_or(purchase);
  std::optional<Instant> end = input.end_date;
  if (!end && input.duration_months) {
    end = start.plus_seconds(std::int64_t{*input.duration_months} * kSecondsPerWarrantyMonth);
    const std::int32_t year = end->date().year();
    if (year < kMinStoredYear || year > kMaxStoredYear)
      return Err(CommerceError::validation("Warranty end date is out of range: " +
                                           std::to_string(*input.duration_months) + " months from the start"));
  }
  const std::string now_text = now.to_rfc3339();
  KR_TRY(storage::execute_autocommit(
      pool_,
      "INSERT INTO warranties (id, warranty_number, customer_id, order_id, order_item_id, product_id, sku, "
      "serial_number, status, warranty_type, provider, coverage_description, purchase_date, start_date, end_date, "
      "duration_months, max_coverage_amount, deductible, max_claims, claims_used, terms, notes, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {SqlParam(id.to_string()), SqlParam(number), SqlParam(input.customer_id.to_string()),
       storage::optional_uuid_param(input.order_id), storage::optional_uuid_param(input.order_item_id),
       storage::optional_uuid_param(input.product_id), storage::optional_text_param(input.sku),
       storage::optional_text_param(input.serial_number), SqlParam(std::string("active")),
       SqlParam(std::string(warranty_type_text(input.warranty_type.value_or(WarrantyType::Standard)))),
       storage::optional_text_param(input.provider), storage::optional_text_param(input.coverage_description),
       SqlParam(purchase.to_rfc3339()), SqlParam(start.to_rfc3339()), optional_instant_param(end),
       storage::optional_i32_param(input.duration_months), optional_decimal_param(input.max_coverage_amount),
       optional_decimal_param(input.deductible), storage::optional_i32_param(input.max_claims),
       SqlParam(std::int64_t{0}), storage::optional_text_param(input.terms), storage::optional_text_param(input.notes),
       SqlParam(now_text), SqlParam(now_text)}));
  KR_ASSIGN(std::optional<Warranty> stored, get_warranty(id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

Result<std::optional<Warranty>, CommerceError> SqliteWarrantyRepository::get_warranty(const Uuid& id) const {
  return storage::query_optional_row<Warranty>(pool_, "SELECT * FROM warranties WHERE id = ?",
                                               {SqlParam(id.to_string())}, map_warranty_row);
}

Result<std::vector<Warranty>, CommerceError> SqliteWarrantyRepository::list(WarrantyFilter filter) const {
  std::string sql = "SELECT * FROM warranties WHERE 1=1";
  SqlParams params;
  append_filter(sql, params, filter);
  sql += " ORDER BY created_at DESC";
  storage::append_limit_offset(sql, filter.limit, filter.offset);
  return storage::query_rows<Warranty>(pool_, sql, params, map_warranty_row);
}

Result<std::int64_t, CommerceError> SqliteWarrantyRepository::count(WarrantyFilter filter) const {
  std::string sql = "SELECT COUNT(*) FROM warranties WHERE 1=1";
  SqlParams params;
  append_filter(sql, params, filter);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return storage::query_count(c, sql, params); });
}

Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::create_claim(CreateWarrantyClaim input) const {
  KR_ASSIGN(std::optional<Warranty> warranty, get_warranty(input.warranty_id));
  if (!warranty) return Err(CommerceError::not_found());
  if (!warranty->is_valid_for_claims()) return Err(CommerceError::validation("Warranty is not valid for claims"));
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  const std::string number = generate_claim_number();
  const std::string warranty_id = input.warranty_id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    {
      // The limit is taken inside the unit: two filings racing for the last
      // claim leave one claim and one refusal.
      KR_ASSIGN(Statement update, c.prepare_cached("UPDATE warranties SET claims_used = claims_used + 1, updated_at = ?\n"
                                                   "WHERE id = ? AND (max_claims IS NULL OR claims_used < max_claims)"));
      update.bind_text(1, now).bind_text(2, warranty_id);
      KR_ASSIGN(std::int64_t changed, update.execute());
      if (changed == 0)
        return Err(SqliteAccessError::boxed(CommerceError::validation("Warranty claim limit reached")));
    }
    KR_TRY(storage::run_statement(
        c,
        "INSERT INTO warranty_claims (id, claim_number, warranty_id, customer_id, status, resolution, "
        "issue_description, issue_category, issue_date, contact_phone, contact_email, shipping_address, "
        "customer_notes, submitted_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {SqlParam(id.to_string()), SqlParam(number), SqlParam(warranty_id),
         SqlParam(warranty->customer_id.to_string()), SqlParam(std::string("submitted")),
         SqlParam(std::string("none")), SqlParam(input.issue_description),
         storage::optional_text_param(input.issue_category), optional_instant_param(input.issue_date),
         storage::optional_text_param(input.contact_phone), storage::optional_text_param(input.contact_email),
         storage::optional_text_param(input.shipping_address), storage::optional_text_param(input.customer_notes),
         SqlParam(now), SqlParam(now), SqlParam(now)}));
    return Unit{};
  }));
  return existing_claim(*this, id);
}

Result<std::optional<WarrantyClaim>, CommerceError> SqliteWarrantyRepository::get_claim(const Uuid& id) const {
  return storage::query_optional_row<WarrantyClaim>(pool_, "SELECT * FROM warranty_claims WHERE id = ?",
                                                    {SqlParam(id.to_string())}, map_claim_row);
}

Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::approve_claim(const Uuid& id) const {
  KR_ASSIGN(WarrantyClaim claim, existing_claim(*this, id));
  switch (claim.status) {
    case ClaimStatus::Approved: return Err(CommerceError::validation("Claim is already approved"));
    case ClaimStatus::Denied: return Err(CommerceError::validation("Cannot approve a denied claim"));
    case ClaimStatus::InProgress: return Err(CommerceError::validation("Cannot approve a claim already in progress"));
    case ClaimStatus::Completed: return Err(CommerceError::validation("Cannot approve a completed claim"));
    case ClaimStatus::Cancelled: return Err(CommerceError::validation("Cannot approve a cancelled claim"));
    default: break;
  }
  const std::string now = Instant::now().to_rfc3339();
  return write_claim(pool_, *this, id, "UPDATE warranty_claims SET status = ?, approved_at = ?, updated_at = ? WHERE id = ?",
                     {SqlParam(std::string("approved")), SqlParam(now), SqlParam(now), SqlParam(id.to_string())});
}

Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::deny_claim(const Uuid& id,
                                                                         const std::string& reason) const {
  KR_ASSIGN(WarrantyClaim claim, existing_claim(*this, id));
  switch (claim.status) {
    case ClaimStatus::Approved: return Err(CommerceError::validation("Cannot deny an approved claim"));
    case ClaimStatus::Denied: return Err(CommerceError::validation("Claim is already denied"));
    case ClaimStatus::InProgress: return Err(CommerceError::validation("Cannot deny a claim in progress"));
    case ClaimStatus::Completed: return Err(CommerceError::validation("Cannot deny a completed claim"));
    case ClaimStatus::Cancelled: return Err(CommerceError::validation("Cannot deny a cancelled claim"));
    default: break;
  }
  if (is_blank(reason)) return Err(CommerceError::validation("Denial reason is required"));
  const std::string now = Instant::now().to_rfc3339();
  return write_claim(pool_, *this, id,
                     "UPDATE warranty_claims SET status = ?, resolution = ?, denial_reason = ?, resolved_at = ?, "
                     "updated_at = ? WHERE id = ?",
                     {SqlParam(std::string("denied")), SqlParam(std::string("denied")), SqlParam(reason),
                      SqlParam(now), SqlParam(now), SqlParam(id.to_string())});
}

Result<WarrantyClaim, CommerceError> SqliteWarrantyRepository::complete_claim(const Uuid& id,
                                                                             ClaimResolution resolution) const {
  KR_ASSIGN(WarrantyClaim claim, existing_claim(*this, id));
  switch (claim.status) {
    case ClaimStatus::Submitted:
    case ClaimStatus::UnderReview:
    case ClaimStatus::InfoRequested:
      return Err(CommerceError::validation("Claim must be approved before completion"));
    case ClaimStatus::Denied: return Err(CommerceError::validation("Cannot complete a denied claim"));
    case ClaimStatus::Completed: return Err(CommerceError::validation("Claim is already completed"));
    case ClaimStatus::Cancelled: return Err(CommerceError::validation("Cannot complete a cancelled claim"));
    case ClaimStatus::Approved:
    case ClaimStatus::InProgress: break;
  }
  if (resolution == ClaimResolution::None)
    return Err(CommerceError::validation("Claim resolution is required for completion"));
  if (resolution == ClaimResolution::Denied)
    return Err(CommerceError::validation("Use deny_claim for denied resolutions"));
  const std::string now = Instant::now().to_rfc3339();
  return write_claim(pool_, *this, id,
                     "UPDATE warranty_claims SET status = ?, resolution = ?, resolved_at = ?, updated_at = ? WHERE id = ?",
                     {SqlParam(std::string("completed")), SqlParam(std::string(claim_resolution_text(resolution))),
                      SqlParam(now), SqlParam(now), SqlParam(id.to_string())});
}

}  // namespace kestrune::warranties
