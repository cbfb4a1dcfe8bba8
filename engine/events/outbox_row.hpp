// Outbox rows: the record of a committed change, written into kernel_outbox
// on the caller's connection inside the caller's open write unit, so that a
// row exists exactly when the change it reports was committed. Rows are
// written unpublished (published_at NULL, attempts 0, no lease); delivering
// them is the business of a relay outside the engine.
//
// A storage area that records a change builds a row with
// KernelOutboxEvent::make, and inserts it with insert_kernel_outbox_event (or
// both at once with write_kernel_outbox_event). A governed command stamps
// the rows it causes with its own identity; that stamping is the kernel's
// (kernel/outbox_stamp.hpp), so the areas below the kernel write rows
// without knowing of commands.
//
// The payload is a JSON object built by the writer; it is stored as compact
// text with its keys in ascending byte order, whatever order they were added
// in. Values follow one convention across all writers: record UUIDs as UUID
// text, item and location ids, versions and counts as JSON integers,
// amounts and quantities as decimal text (outbox_decimal), statuses as their
// stored texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::events {

// Event and aggregate types of the rows the engine writes.
namespace outbox_type {
inline constexpr std::string_view kInventoryItemCreated = "inventory.item.created.v1";
inline constexpr std::string_view kInventoryReservationCreated = "inventory.reservation_created.v1";
inline constexpr std::string_view kInventoryReservationReleased = "inventory.reservation_released.v1";
inline constexpr std::string_view kInventoryReservationConfirmed = "inventory.reservation_confirmed.v1";
inline constexpr std::string_view kProductsCreated = "products.created.v1";
inline constexpr std::string_view kPaymentsCreated = "payments.created.v1";
inline constexpr std::string_view kPaymentsRefundCreated = "payments.refund_created.v1";
inline constexpr std::string_view kOrdersUpdated = "orders.updated.v1";
inline constexpr std::string_view kReturnsCreated = "returns.created.v1";
inline constexpr std::string_view kReturnsUpdated = "returns.updated.v1";
inline constexpr std::string_view kLedgerJournalEntryPosted = "ledger.journal_entry_posted.v1";

inline constexpr std::string_view kAggregateInventoryItem = "inventory_item";
inline constexpr std::string_view kAggregateInventoryReservation = "inventory_reservation";
inline constexpr std::string_view kAggregateProduct = "product";
inline constexpr std::string_view kAggregatePayment = "payment";
inline constexpr std::string_view kAggregateRefund = "refund";
inline constexpr std::string_view kAggregateOrder = "order";
inline constexpr std::string_view kAggregateReturn = "return";
inline constexpr std::string_view kAggregateJournalEntry = "journal_entry";
}  // namespace outbox_type

// One row of kernel_outbox being written.
struct KernelOutboxEvent {
  Uuid id;
  std::string event_type;
  std::string aggregate_type;
  std::string aggregate_id;
  json::Value payload;  // an object
  std::optional<Uuid> command_id;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> principal_type;
  std::optional<std::string> principal_id;
  std::optional<Uuid> correlation_id;
  std::optional<Uuid> causation_id;
  Instant created_at;
  std::optional<Instant> published_at;
  std::uint32_t attempts = 0;
  std::optional<std::string> last_error;
  // Delivery columns of a relay; never written by the engine.
  std::optional<std::string> lease_owner;
  std::optional<Instant> lease_expires_at;
  std::optional<Instant> next_attempt_at;
  std::optional<Instant> dead_lettered_at;

  // A fresh row: a new random id, created now, no command identity,
  // unpublished. Cannot fail.
  static KernelOutboxEvent make(std::string_view event_type, std::string_view aggregate_type,
                                std::string aggregate_id, json::Value payload,
                                std::optional<std::string> idempotency_key);
};

// Inserts `row` on `connection`, which holds the caller's open write unit
// (this neither begins nor ends a transaction), and gives the row's id: the
// event id that a governed command lists in its receipt. A failure (a
// constraint such as a second row of one command for the same event type
// and aggregate, a busy database) is the caller's to fail its unit with.
Result<Uuid, storage::SqliteAccessError> insert_kernel_outbox_event(storage::Connection& connection,
                                                                    const KernelOutboxEvent& row);

// make + insert in one call, for storage areas that record their own changes
// outside a governed command.
Result<Uuid, storage::SqliteAccessError> write_kernel_outbox_event(
    storage::Connection& connection, std::string_view event_type, std::string_view aggregate_type,
    std::string aggregate_id, json::Value payload, std::optional<std::string> idempotency_key);

// Payload value forms shared by every writer.
json::Value outbox_decimal(const Decimal& value);  // decimal text with its scale

}  // namespace kestrune::events
