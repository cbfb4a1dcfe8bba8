// The insert statement of kernel_outbox.
#include "engine/events/outbox_row.hpp"

#include <utility>

#include "engine/core/json_write.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::events {

namespace {

// Builds outbox rows and inserts them through one fixed statement. make fills in a new row,
// insert_kernel_outbox_event binds it to the fifteen placeholders, and write_kernel_outbox_event
// does both in turn. Bind numbers 1 to 15 follow the column list, so a column added in the middle
// renumbers all binds after it. The lease, next-attempt and dead-letter fields are not in the
// list, so values set there are not stored by this insert.
constexpr std::string_view kInsertSql =
    "INSERT INTO kernel_outbox (id, event_type, aggregate_type, aggregate_id, payload, command_id, "
    "idempotency_key, principal_type, principal_id, correlation_id, causation_id, created_at, "
    "published_at, attempts, last_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

KernelOutboxEvent KernelOutboxEvent::make(std::string_view event_type, std::string_view aggregate_type,
                                          std::string aggregate_id, json::Value payload,
                                          std::optional<std::string> idempotency_key) {
  // Fields not assigned below keep their defaults: the optional ones empty, attempts 0.
  KernelOutboxEvent row;
  row.id = Uuid::new_v4();
  row.event_type = std::string(event_type);
  row.aggregate_type = std::string(aggregate_type);
  row.aggregate_id = std::move(aggregate_id);
  row.payload = std::move(payload);
  row.idempotency_key = std::move(idempotency_key);
  row.created_at = Instant::now();
  return row;
}

Result<Uuid, storage::SqliteAccessError> insert_kernel_outbox_event(storage::Connection& connection,
                                                                    const KernelOutboxEvent& row) {
  // The SQL text is constant and values enter only as bound parameters, so one prepared statement
  // can serve every row.
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kInsertSql));
  statement.bind_text(1, row.id.to_string())
      .bind_text(2, row.event_type)
      .bind_text(3, row.aggregate_type)
      .bind_text(4, row.aggregate_id)
      .bind_text(5, json::to_compact_sorted(row.payload));
  storage::bind_optional_uuid(statement, 6, row.command_id);
  statement.bind_optional_text(7, row.idempotency_key)
      .bind_optional_text(8, row.principal_type)
      .bind_optional_text(9, row.principal_id);
  storage::bind_optional_uuid(statement, 10, row.correlation_id);
  storage::bind_optional_uuid(statement, 11, row.causation_id);
  statement.bind_text(12, row.created_at.to_rfc3339());
  // SQLite keeps bindings when a statement is reset, so an absent value is bound as NULL
  // explicitly rather than left out.
  if (row.published_at)
    statement.bind_text(13, row.published_at->to_rfc3339());
  else
    statement.bind_null(13);
  statement.bind_int(14, static_cast<std::int64_t>(row.attempts)).bind_optional_text(15, row.last_error);
  // The id is returned only once the insert has succeeded.
  KR_TRY(statement.execute());
  return row.id;
}

Result<Uuid, storage::SqliteAccessError> write_kernel_outbox_event(
    storage::Connection& connection, std::string_view event_type, std::string_view aggregate_type,
    std::string aggregate_id, json::Value payload, std::optional<std::string> idempotency_key) {
  const KernelOutboxEvent row = KernelOutboxEvent::make(event_type, aggregate_type, std::move(aggregate_id),
                                                        std::move(payload), std::move(idempotency_key));
  return insert_kernel_outbox_event(connection, row);
}

// A JSON string rather than a number, so no reader rounds it through floating point: 12.50 is
// stored as "12.50".
json::Value outbox_decimal(const Decimal& value) { return json::Value(value.to_string()); }

}  // namespace kestrune::events
