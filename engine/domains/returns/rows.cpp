#include "engine/domains/returns/rows.hpp"

#include <string>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::returns {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kReturnRecord = "return";
constexpr std::string_view kItemRecord = "return_item";

template <typename E>
Result<E, SqliteAccessError> enum_column(std::optional<E> parsed, std::string_view record, std::string_view column,
                                         const std::string& text) {
  if (parsed) return *parsed;
  return Err(SqliteAccessError::boxed(CommerceError::database(
      "Invalid " + std::string(record) + "." + std::string(column) + " '" + text + "': Matching variant not found")));
}

Result<ReturnItem, SqliteAccessError> map_item(const Statement& row) {
  ReturnItem item;
  KR_ASSIGN(std::string id, row.get_text("id"));
  KR_ASSIGN(item.id, storage::parse_uuid_sql(id, kItemRecord, "id"));
  KR_ASSIGN(std::string return_id, row.get_text("return_id"));
  KR_ASSIGN(item.return_id, storage::parse_uuid_sql(return_id, kItemRecord, "return_id"));
  KR_ASSIGN(std::string order_item_id, row.get_text("order_item_id"));
  KR_ASSIGN(item.order_item_id, storage::parse_uuid_sql(order_item_id, kItemRecord, "order_item_id"));
  KR_ASSIGN(item.sku, row.get_text("sku"));
  KR_ASSIGN(item.name, row.get_text("name"));
  KR_ASSIGN(std::int64_t quantity, row.get_i64("quantity"));
  if (quantity < INT32_MIN || quantity > INT32_MAX)
    return Err(SqliteAccessError::boxed(CommerceError::database("return_item.quantity out of range")));
  item.quantity = static_cast<std::int32_t>(quantity);
  KR_ASSIGN(std::string condition, row.get_text("condition"));
  KR_ASSIGN(item.condition, enum_column(parse_item_condition(condition), kItemRecord, "condition", condition));
  KR_ASSIGN(std::string refund, row.get_text("refund_amount"));
  KR_ASSIGN(item.refund_amount, storage::parse_decimal_sql(refund, kItemRecord, "refund_amount"));
  KR_ASSIGN(std::optional<std::string> disposition, row.get_optional_text("disposition"));
  if (disposition) {
    KR_ASSIGN(item.disposition, enum_column(parse_return_disposition(*disposition), kItemRecord, "disposition",
                                            *disposition));
  }
  KR_ASSIGN(std::optional<std::string> at, row.get_optional_text("disposition_at"));
  KR_ASSIGN(item.disposition_at, storage::parse_optional_datetime_sql(at, kItemRecord, "disposition_at"));
  KR_ASSIGN(item.disposition_by, row.get_optional_text("disposition_by"));
  return item;
}

Result<Return, SqliteAccessError> map_return(const Statement& row) {
  Return r;
  KR_ASSIGN(std::string id, row.get_text("id"));
  KR_ASSIGN(r.id, storage::parse_uuid_sql(id, kReturnRecord, "id"));
  KR_ASSIGN(std::string order_id, row.get_text("order_id"));
  KR_ASSIGN(r.order_id, storage::parse_uuid_sql(order_id, kReturnRecord, "order_id"));
  KR_ASSIGN(std::string customer_id, row.get_text("customer_id"));
  KR_ASSIGN(r.customer_id, storage::parse_uuid_sql(customer_id, kReturnRecord, "customer_id"));
  KR_ASSIGN(std::string status, row.get_text("status"));
  KR_ASSIGN(r.status, enum_column(parse_return_status(status), kReturnRecord, "status", status));
  KR_ASSIGN(std::string reason, row.get_text("reason"));
  KR_ASSIGN(r.reason, enum_column(parse_return_reason(reason), kReturnRecord, "reason", reason));
  KR_ASSIGN(r.reason_details, row.get_optional_text("reason_details"));
  KR_ASSIGN(r.idempotency_key, row.get_optional_text("idempotency_key"));
  KR_ASSIGN(std::optional<std::string> refund, row.get_optional_text("refund_amount"));
  if (refund) {
    KR_ASSIGN(r.refund_amount, storage::parse_decimal_sql(*refund, kReturnRecord, "refund_amount"));
  }
  KR_ASSIGN(r.refund_method, row.get_optional_text("refund_method"));
  KR_ASSIGN(r.tracking_number, row.get_optional_text("tracking_number"));
  KR_ASSIGN(r.notes, row.get_optional_text("notes"));
  KR_ASSIGN(std::int64_t version, row.get_i64("version"));
  if (version < INT32_MIN || version > INT32_MAX)
    return Err(SqliteAccessError::boxed(CommerceError::database("return.version out of range")));
  r.version = static_cast<std::int32_t>(version);
  KR_ASSIGN(std::string created, row.get_text("created_at"));
  KR_ASSIGN(r.created_at, storage::parse_datetime_sql(created, kReturnRecord, "created_at"));
  KR_ASSIGN(std::string updated, row.get_text("updated_at"));
  KR_ASSIGN(r.updated_at, storage::parse_datetime_sql(updated, kReturnRecord, "updated_at"));
  return r;
}

}  // namespace

Result<std::optional<Return>, SqliteAccessError> find_return(storage::Connection& connection, const Uuid& id) {
  const std::string text = id.to_string();
  Return r;
  {
    KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM returns WHERE id = ?"));
    select.bind_text(1, text);
    KR_ASSIGN(bool row, select.step());
    if (!row) return std::optional<Return>();
    KR_ASSIGN(r, map_return(select));
  }
  KR_ASSIGN(Statement items, connection.prepare_cached(
                                 "SELECT id, return_id, order_item_id, sku, name, quantity, condition, refund_amount, "
                                 "disposition, disposition_at, disposition_by FROM return_items "
                                 "WHERE return_id = ? ORDER BY rowid"));
  items.bind_text(1, text);
  for (;;) {
    KR_ASSIGN(bool row, items.step());
    if (!row) break;
    KR_ASSIGN(ReturnItem item, map_item(items));
    r.items.push_back(std::move(item));
  }
  return std::optional<Return>(std::move(r));
}

Status<SqliteAccessError> write_return_status(storage::Connection& connection, const Return& read,
                                              ReturnStatus status, const Instant& now) {
  KR_ASSIGN(Statement update, connection.prepare_cached(
                                  "UPDATE returns SET status = ?, updated_at = ?, version = version + 1 "
                                  "WHERE id = ? AND version = ?"));
  const std::string id = read.id.to_string();
  update.bind_text(1, return_status_text(status)).bind_text(2, now.to_rfc3339()).bind_text(3, id);
  update.bind_int(4, read.version);
  KR_ASSIGN(std::int64_t changed, update.execute());
  if (changed == 0) return Err(SqliteAccessError::boxed(CommerceError::version_conflict("return", id, read.version)));
  return Unit{};
}

}  // namespace kestrune::returns
