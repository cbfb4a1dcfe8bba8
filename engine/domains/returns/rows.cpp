/*
 * Turns rows of returns and return_items into Return and ReturnItem values, and runs the reads and
 * the guarded status update built on them. Both row mappers stop at the first column that fails,
 * and the return and line queries here pass their rows through them. A return and its lines are
 * fetched by separate queries: find_return joins them for one return, while load_items_for_returns
 * followed by attach_items does so for a list. The functions work on the caller's connection and
 * open no transaction, so reads that must agree with each other need the caller to hold one.
 */
#include "engine/domains/returns/rows.hpp"

#include <climits>
#include <string>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::returns {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kReturnRecord = "return";
constexpr std::string_view kItemRecord = "return_item";
// Ends in "::" so that enum_column can append a bare type name, giving for example
// "kestrune_core::models::returns::ReturnReason" in a parse failure.
constexpr std::string_view kTypePath = "kestrune_core::models::returns::";

// The caller parses first and hands over both results: an empty `parsed` means that no variant
// matched, and `text` is the stored value to report in that case.
template <typename E>
Result<E, SqliteAccessError> enum_column(std::optional<E> parsed, std::string_view type, std::string_view record,
                                         std::string_view column, const std::string& text) {
  return storage::parsed_variant(std::move(parsed), std::string(kTypePath) + std::string(type), record, column, text);
}

// `where` is spliced in as it stands, so it may hold only fixed text and "?" marks; values travel
// as bound parameters. Taking the columns from kReturnItemColumns keeps the query in step with the
// names map_return_item_row asks for.
std::string select_items_sql(std::string_view where) {
  return "SELECT " + std::string(kReturnItemColumns) + " FROM return_items " + std::string(where);
}

}  // namespace

Result<ReturnItem, SqliteAccessError> map_return_item_row(const Statement& row) {
  ReturnItem item;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(item.id, storage::parse_uuid_sql(id, kItemRecord, "id"));
  KR_ASSIGN(std::string return_id, text_column(row, "return_id"));
  KR_ASSIGN(item.return_id, storage::parse_uuid_sql(return_id, kItemRecord, "return_id"));
  KR_ASSIGN(std::string order_item_id, text_column(row, "order_item_id"));
  KR_ASSIGN(item.order_item_id, storage::parse_uuid_sql(order_item_id, kItemRecord, "order_item_id"));
  KR_ASSIGN(item.sku, text_column(row, "sku"));
  KR_ASSIGN(item.name, text_column(row, "name"));
  KR_ASSIGN(item.quantity, storage::i32_column(row, "quantity"));
  KR_ASSIGN(std::string condition, text_column(row, "condition"));
  KR_ASSIGN(item.condition, enum_column(parse_item_condition(condition), "ItemCondition", kItemRecord, "condition",
                                        condition));
  KR_ASSIGN(std::string refund, text_column(row, "refund_amount"));
  // Parsed from the stored text, with no floating-point step here. A line must have an amount,
  // whereas the refund_amount of a return may be NULL.
  KR_ASSIGN(item.refund_amount, storage::parse_decimal_sql(refund, kItemRecord, "refund_amount"));
  KR_ASSIGN(std::optional<std::string> disposition, optional_text_column(row, "disposition"));
  // Skipping the parse leaves item.disposition unset, which disposition_item takes to mean that
  // the line is still open.
  if (disposition && !disposition->empty()) {
    KR_ASSIGN(item.disposition, enum_column(parse_return_disposition(*disposition), "ReturnDisposition",
                                            kItemRecord, "disposition", *disposition));
  }
  KR_ASSIGN(std::optional<std::string> at, optional_text_column(row, "disposition_at"));
  KR_ASSIGN(item.disposition_at, storage::parse_optional_datetime_sql(at, kItemRecord, "disposition_at"));
  KR_ASSIGN(item.disposition_by, optional_text_column(row, "disposition_by"));
  return item;
}

Result<Return, SqliteAccessError> map_return_row(const Statement& row) {
  Return r;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(r.id, storage::parse_uuid_sql(id, kReturnRecord, "id"));
  KR_ASSIGN(std::string order_id, text_column(row, "order_id"));
  KR_ASSIGN(r.order_id, storage::parse_uuid_sql(order_id, kReturnRecord, "order_id"));
  KR_ASSIGN(std::string customer_id, text_column(row, "customer_id"));
  KR_ASSIGN(r.customer_id, storage::parse_uuid_sql(customer_id, kReturnRecord, "customer_id"));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  KR_ASSIGN(r.status, enum_column(parse_return_status(status), "ReturnStatus", kReturnRecord, "status", status));
  KR_ASSIGN(std::string reason, text_column(row, "reason"));
  KR_ASSIGN(r.reason, enum_column(parse_return_reason(reason), "ReturnReason", kReturnRecord, "reason", reason));
  KR_ASSIGN(r.reason_details, optional_text_column(row, "reason_details"));
  KR_ASSIGN(r.idempotency_key, optional_text_column(row, "idempotency_key"));
  KR_ASSIGN(std::optional<std::string> refund, optional_text_column(row, "refund_amount"));
  // NULL leaves the amount unset, which stays distinct from a stored zero.
  if (refund) {
    KR_ASSIGN(r.refund_amount, storage::parse_decimal_sql(*refund, kReturnRecord, "refund_amount"));
  }
  KR_ASSIGN(r.refund_method, optional_text_column(row, "refund_method"));
  KR_ASSIGN(r.tracking_number, optional_text_column(row, "tracking_number"));
  KR_ASSIGN(r.notes, optional_text_column(row, "notes"));
  KR_ASSIGN(std::optional<std::int32_t> version, storage::optional_i32_column(row, "version"));
  r.version = version.value_or(1);
  KR_ASSIGN(std::string created, text_column(row, "created_at"));
  KR_ASSIGN(r.created_at, storage::parse_datetime_sql(created, kReturnRecord, "created_at"));
  KR_ASSIGN(std::string updated, text_column(row, "updated_at"));
  KR_ASSIGN(r.updated_at, storage::parse_datetime_sql(updated, kReturnRecord, "updated_at"));
  return r;
}

Result<Return, SqliteAccessError> select_return_by_id(storage::Connection& connection, const std::string& id) {
  // The column order of "SELECT *" does not matter, because map_return_row looks each column up by
  // name.
  KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM returns WHERE id = ?"));
  select.bind_text(1, id);
  return storage::single_row<Return>(select, map_return_row);
}

Result<std::vector<ReturnItem>, SqliteAccessError> select_return_items(storage::Connection& connection,
                                                                      const std::string& return_id) {
  // The text never varies, so it is built once, on the first call.
  static const std::string sql = select_items_sql("WHERE return_id = ?");
  return storage::select_rows<ReturnItem>(connection, sql, {storage::SqlParam(return_id)}, map_return_item_row);
}

Result<std::map<std::string, std::vector<ReturnItem>>, SqliteAccessError> load_items_for_returns(
    storage::Connection& connection, const std::vector<std::string>& return_ids) {
  std::map<std::string, std::vector<ReturnItem>> by_return;
  if (return_ids.empty()) return by_return;
  std::string sql = select_items_sql("WHERE return_id IN (");
  storage::SqlParams params;
  params.reserve(return_ids.size());
  for (std::size_t i = 0; i < return_ids.size(); ++i) {
    // Three ids give "WHERE return_id IN (?, ?, ?)", with params filled in the same order.
    sql += i == 0 ? "?" : ", ?";
    params.emplace_back(return_ids[i]);
  }
  sql += ")";
  // The text changes with the number of ids, hence prepare here and not the prepare_cached used
  // for fixed statements.
  KR_ASSIGN(Statement select, connection.prepare(sql));
  storage::bind_params(select, params);
  for (;;) {
    KR_ASSIGN(bool row, select.step());
    if (!row) break;
    KR_ASSIGN(ReturnItem item, map_return_item_row(select));
    // The key is the parsed id written out again, the same form attach_items searches by, so a
    // different spelling in the column cannot cause a miss. A return without lines gets no entry.
    by_return[item.return_id.to_string()].push_back(std::move(item));
  }
  return by_return;
}

// Moves the vectors out, so the map is spent afterwards: a second Return with the same id in the
// list would receive no lines. A return without an entry keeps the items it already has.
void attach_items(std::vector<Return>& returns, std::map<std::string, std::vector<ReturnItem>>& items) {
  for (Return& r : returns) {
    auto found = items.find(r.id.to_string());
    if (found != items.end()) r.items = std::move(found->second);
  }
}

Result<std::optional<Return>, SqliteAccessError> find_return(storage::Connection& connection, const Uuid& id) {
  const std::string text = id.to_string();
  auto row = select_return_by_id(connection, text);
  if (!row.ok()) {
    // Only a missing row becomes an empty result; a malformed column or a failing statement is
    // still an error.
    if (row.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Return>();
    return Err(std::move(row).error());
  }
  Return r = std::move(row).value();
  KR_ASSIGN(r.items, select_return_items(connection, text));
  return std::optional<Return>(std::move(r));
}

Status<SqliteAccessError> write_return_status(storage::Connection& connection, const Return& read,
                                              ReturnStatus status, const Instant& now) {
  // The version in the WHERE clause is the guard. For a return read at version 3 the row matches
  // only while it still holds 3, and it becomes 4; a second writer that also read 3 then changes
  // no row.
  KR_ASSIGN(Statement update, connection.prepare_cached(
                                  "UPDATE returns SET status = ?, updated_at = ?, version = version + 1 "
                                  "WHERE id = ? AND version = ?"));
  const std::string id = read.id.to_string();
  update.bind_text(1, return_status_text(status)).bind_text(2, now.to_rfc3339()).bind_text(3, id);
  update.bind_int(4, read.version);
  KR_ASSIGN(std::int64_t changed, update.execute());
  // Zero changed rows can also mean that the return was deleted since it was read; both cases give
  // the same conflict.
  if (changed == 0) return Err(SqliteAccessError::boxed(CommerceError::version_conflict("return", id, read.version)));
  return Unit{};
}

}  // namespace kestrune::returns
