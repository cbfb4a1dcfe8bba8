// Creating and updating one return inside a held transaction.
#include "engine/domains/returns/return_writes.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/enum_texts.hpp"
#include "engine/core/error.hpp"
#include "engine/domains/orders/model.hpp"
#include "engine/domains/returns/rows.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::returns {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// A return line as idempotency compares it: the order line, the quantity
// and the condition (new when the request names none).
using LineKey = std::tuple<std::string, std::int32_t, ItemCondition>;

std::vector<LineKey> request_lines(const CreateReturn& request) {
  std::vector<LineKey> lines;
  lines.reserve(request.items.size());
  for (const CreateReturnItem& item : request.items)
    lines.emplace_back(item.order_item_id.to_string(), item.quantity, item.condition.value_or(ItemCondition::New));
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<LineKey> stored_lines(const Return& stored) {
  std::vector<LineKey> lines;
  lines.reserve(stored.items.size());
  for (const ReturnItem& item : stored.items)
    lines.emplace_back(item.order_item_id.to_string(), item.quantity, item.condition);
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool same_request(const Return& stored, const CreateReturn& request) {
  return stored.order_id == request.order_id && stored.reason == request.reason &&
         stored_lines(stored) == request_lines(request);
}

Result<std::optional<Return>, SqliteAccessError> find_by_key(Connection& connection, const std::string& key) {
  KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM returns WHERE idempotency_key = ?"));
  select.bind_text(1, key);
  KR_ASSIGN(std::optional<Return> stored, storage::first_row<Return>(select, map_return_row));
  if (!stored) return stored;
  KR_ASSIGN(stored->items, select_return_items(connection, stored->id.to_string()));
  return stored;
}

// Returns are taken only from orders that have shipped something.
Status<SqliteAccessError> check_order_returnable_status(const std::string& order_id, const std::string& status_text) {
  std::optional<OrderStatus> status = orders::parse_order_status(status_text);
  if (!status)
    return Err(boxed(CommerceError::database("Invalid kestrune_core::models::order::OrderStatus for order.status: '" +
                                             status_text + "\' - " + std::string(kMatchingVariantNotFound))));
  switch (*status) {
    case OrderStatus::PartiallyShipped:
    case OrderStatus::Shipped:
    case OrderStatus::Delivered: return Unit{};
    default:
      return Err(boxed(CommerceError::return_order_not_shipped(order_id, std::string(order_status_text(*status)))));
  }
}

struct ReturnableLine {
  std::string sku;
  std::string name;
  std::string unit_price;
};

// The order line may give back what was shipped of it less what live
// returns (neither rejected nor cancelled, this one included) already hold.
Result<ReturnableLine, SqliteAccessError> check_order_item_returnable(Connection& connection,
                                                                      const std::string& order_id,
                                                                      const std::string& order_item_id,
                                                                      std::int32_t quantity) {
  ReturnableLine line;
  std::int64_t shipped = 0;
  {
    KR_ASSIGN(Statement select, connection.prepare_cached(
                                    "SELECT oi.sku, oi.name, oi.unit_price, oi.order_id, oi.quantity, "
                                    "oi.shipped_quantity, o.status FROM order_items oi JOIN orders o "
                                    "ON o.id = oi.order_id WHERE oi.id = ?"));
    select.bind_text(1, order_item_id);
    KR_ASSIGN(bool row, select.step());
    if (!row) return Err(boxed(CommerceError::validation("Order item " + order_item_id + " not found")));
    KR_ASSIGN(line.sku, select.get_text(0));
    KR_ASSIGN(line.name, select.get_text(1));
    KR_ASSIGN(line.unit_price, select.get_text(2));
    KR_ASSIGN(std::string owner, select.get_text(3));
    KR_TRY(select.get_i64(4));
    KR_ASSIGN(shipped, select.get_i64(5));
    if (owner != order_id)
      return Err(boxed(CommerceError::validation("Order item " + order_item_id + " does not belong to order " +
                                                 order_id)));
  }
  KR_ASSIGN(std::int64_t already, storage::query_count(
                                      connection,
                                      "SELECT COALESCE(SUM(ri.quantity), 0) FROM return_items ri JOIN returns r "
                                      "ON ri.return_id = r.id WHERE ri.order_item_id = ? "
                                      "AND r.status NOT IN ('rejected', 'cancelled')",
                                      {storage::SqlParam(order_item_id)}));
  if (already + quantity > shipped)
    return Err(boxed(CommerceError::return_exceeds_returnable(order_item_id, CommerceError::kReturnBasisShipped,
                                                              shipped, already, quantity)));
  return line;
}

Result<ReturnStatus, SqliteAccessError> stored_status(const std::string& text) {
  std::optional<ReturnStatus> status = parse_return_status(text);
  if (!status)
    return Err(storage::row_parse_failure("Invalid kestrune_core::models::returns::ReturnStatus for return.status: '" +
                                          text + "\' - " + std::string(kMatchingVariantNotFound)));
  return *status;
}

json::Value optional_amount(const std::optional<Decimal>& amount) {
  return amount ? events::outbox_decimal(*amount) : json::Value();
}

}  // namespace

Status<CommerceError> check_return_request_shape(const CreateReturn& request) {
  if (request.items.empty()) return Err(CommerceError::validation("Return must have at least one item"));
  for (const CreateReturnItem& item : request.items)
    if (item.quantity < 1)
      return Err(CommerceError::validation("Return item quantity must be positive, got " +
                                           std::to_string(item.quantity)));
  return Unit{};
}

Result<CreateReturnOutcome, SqliteAccessError> create_return_in_transaction(Connection& connection,
                                                                           const CreateReturn& request) {
  // The key is looked up under the write lock, so racing requests with one
  // key all meet the return the first of them stored.
  if (request.idempotency_key) {
    KR_ASSIGN(std::optional<Return> stored, find_by_key(connection, *request.idempotency_key));
    if (stored) {
      if (!same_request(*stored, request))
        return Err(boxed(CommerceError::conflict("idempotency key was used for a different request")));
      return CreateReturnOutcome{std::move(*stored), true};
    }
  }
  if (auto shape = check_return_request_shape(request); !shape.ok()) return Err(boxed(std::move(shape).error()));

  const Uuid id = Uuid::new_v4();
  const std::string id_text = id.to_string();
  const std::string order_id = request.order_id.to_string();
  const std::string now = Instant::now().to_rfc3339();

  std::string customer_id, order_status;
  {
    KR_ASSIGN(Statement select, connection.prepare_cached("SELECT customer_id, status FROM orders WHERE id = ?"));
    select.bind_text(1, order_id);
    KR_ASSIGN(bool row, select.step());
    if (!row) return Err(boxed(CommerceError::order_not_found(order_id)));
    KR_ASSIGN(customer_id, select.get_text(0));
    KR_ASSIGN(order_status, select.get_text(1));
  }
  KR_TRY(check_order_returnable_status(order_id, order_status));

  {
    KR_ASSIGN(Statement insert, connection.prepare_cached(
                                    "INSERT INTO returns (id, order_id, customer_id, status, reason, reason_details, "
                                    "idempotency_key, notes, created_at, updated_at) "
                                    "VALUES (?, ?, ?, 'requested', ?, ?, ?, ?, ?, ?)"));
    insert.bind_text(1, id_text)
        .bind_text(2, order_id)
        .bind_text(3, customer_id)
        .bind_text(4, return_reason_text(request.reason))
        .bind_optional_text(5, request.reason_details)
        .bind_optional_text(6, request.idempotency_key)
        .bind_optional_text(7, request.notes)
        .bind_text(8, now)
        .bind_text(9, now);
    KR_TRY(insert.execute());
  }

  std::vector<Decimal> line_amounts;
  line_amounts.reserve(request.items.size());
  for (const CreateReturnItem& item : request.items) {
    const Uuid item_id = Uuid::new_v4();
    const std::string order_item_id = item.order_item_id.to_string();
    KR_ASSIGN(ReturnableLine line, check_order_item_returnable(connection, order_id, order_item_id, item.quantity));
    auto unit_price = storage::parse_decimal_field(line.unit_price, "order_item", "unit_price");
    if (!unit_price.ok()) return Err(boxed(std::move(unit_price).error()));
    auto refund = unit_price.value().checked_mul(Decimal::from_i64(item.quantity));
    if (!refund.ok())
      return Err(boxed(CommerceError::validation("Refund amount of order item " + order_item_id + ": " +
                                                 std::move(refund).error())));
    KR_ASSIGN(Statement insert, connection.prepare_cached(
                                    "INSERT INTO return_items (id, return_id, order_item_id, sku, name, quantity, "
                                    "condition, refund_amount) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.bind_text(1, item_id.to_string())
        .bind_text(2, id_text)
        .bind_text(3, order_item_id)
        .bind_text(4, line.sku)
        .bind_text(5, line.name)
        .bind_int(6, item.quantity)
        .bind_text(7, item_condition_text(item.condition.value_or(ItemCondition::New)))
        .bind_text(8, storage::decimal_to_string(refund.value()));
    KR_TRY(insert.execute());
    line_amounts.push_back(refund.value());
  }

  // The lines just written are all the lines of the return: their exact sum
  // is its total.
  Decimal total;
  for (const Decimal& amount : line_amounts) {
    auto sum = total.checked_add(amount);
    if (!sum.ok()) return Err(boxed(CommerceError::validation(std::move(sum).error())));
    total = sum.value();
  }
  KR_TRY(storage::run_statement(connection, "UPDATE returns SET refund_amount = ? WHERE id = ?",
                                {storage::SqlParam(storage::decimal_to_string(total)),
                                 storage::SqlParam(id_text)}));

  KR_ASSIGN(Return created, select_return_by_id(connection, id_text));
  KR_ASSIGN(created.items, select_return_items(connection, id_text));

  json::Value payload = json::Value::object();
  payload.add("return_id", json::Value(id_text));
  payload.add("order_id", json::Value(order_id));
  payload.add("status", json::Value(std::string(return_status_text(created.status))));
  payload.add("refund_amount", optional_amount(created.refund_amount));
  payload.add("item_count", json::Value::from_u64(created.items.size()));
  KR_TRY(events::write_kernel_outbox_event(connection, events::outbox_type::kReturnsCreated,
                                           events::outbox_type::kAggregateReturn, id_text, std::move(payload),
                                           request.idempotency_key));
  return CreateReturnOutcome{std::move(created), false};
}

Result<Return, SqliteAccessError> update_return_in_transaction(Connection& connection, const Uuid& id,
                                                               const UpdateReturn& changes, const Instant& now) {
  const std::string id_text = id.to_string();
  ReturnStatus before = ReturnStatus::Requested;
  std::int32_t version = 0;
  {
    KR_ASSIGN(Statement select, connection.prepare_cached("SELECT status, version FROM returns WHERE id = ?"));
    select.bind_text(1, id_text);
    KR_ASSIGN(bool row, select.step());
    if (!row) return Err(boxed(CommerceError::return_not_found(id_text)));
    KR_ASSIGN(std::string status_text, select.get_text(0));
    KR_ASSIGN(before, stored_status(status_text));
    KR_ASSIGN(version, select.get_i32(1));
  }
  if (changes.status && *changes.status != before && !can_transition_to(before, *changes.status))
    return Err(boxed(CommerceError::validation("Invalid return status transition from " +
                                               std::string(return_status_text(before)) + " to " +
                                               std::string(return_status_text(*changes.status)))));

  storage::StatementBuilder q("UPDATE returns SET updated_at = ?, version = version + 1");
  q.bind(storage::SqlParam(now.to_rfc3339()));
  if (changes.status) q.set("status", std::string(return_status_text(*changes.status)));
  if (changes.tracking_number) q.set("tracking_number", *changes.tracking_number);
  if (changes.refund_amount) q.set("refund_amount", storage::decimal_to_string(*changes.refund_amount));
  if (changes.refund_method) q.set("refund_method", *changes.refund_method);
  if (changes.notes) q.set("notes", *changes.notes);
  q.append(" WHERE id = ? AND version = ?");
  q.bind(id_text);
  q.bind(std::int64_t{version});
  {
    KR_ASSIGN(Statement update, connection.prepare_cached(q.sql()));
    storage::bind_params(update, q.params());
    KR_ASSIGN(std::int64_t changed, update.execute());
    if (changed == 0) return Err(boxed(CommerceError::version_conflict("return", id_text, version)));
  }

  KR_ASSIGN(Return updated, select_return_by_id(connection, id_text));
  KR_ASSIGN(updated.items, select_return_items(connection, id_text));

  json::Value payload = json::Value::object();
  payload.add("return_id", json::Value(id_text));
  payload.add("status_before", json::Value(std::string(return_status_text(before))));
  payload.add("status_after", json::Value(std::string(return_status_text(updated.status))));
  payload.add("version_before", json::Value::from_i64(version));
  payload.add("version_after", json::Value::from_i64(updated.version));
  payload.add("refund_amount", optional_amount(updated.refund_amount));
  KR_TRY(events::write_kernel_outbox_event(connection, events::outbox_type::kReturnsUpdated,
                                           events::outbox_type::kAggregateReturn, id_text, std::move(payload),
                                           std::nullopt));
  return updated;
}

}  // namespace kestrune::returns
