// Backorders: what is still owed of an order line that stock could not serve
// when the order was taken. The record, its status and priority with their
// text forms, the backorder number and the row mapper that every reader of
// the table shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::backorders {

enum class BackorderStatus : std::uint8_t {
  Pending, PartiallyFulfilled, Allocated, ReadyToShip, Fulfilled, Cancelled
};
inline constexpr std::size_t kBackorderStatusCount = 6;

enum class BackorderPriority : std::uint8_t { Low, Normal, High, Critical };
inline constexpr std::size_t kBackorderPriorityCount = 4;

// "pending", "partially_fulfilled", "allocated", "ready_to_ship", "fulfilled", "cancelled".
std::string_view backorder_status_text(BackorderStatus status);
// "low", "normal", "high", "critical".
std::string_view backorder_priority_text(BackorderPriority priority);
// ASCII lower-cased; also "partiallyfulfilled", "readytoship", "canceled".
// Fails with "Unknown backorder status: <text as given>".
Result<BackorderStatus, std::string> parse_backorder_status(std::string_view text);
// Exactly the four words, ASCII case ignored.
std::optional<BackorderPriority> parse_backorder_priority(std::string_view text);

struct Backorder {
  Uuid id;
  std::string backorder_number;
  Uuid order_id;
  std::optional<Uuid> order_line_id;
  Uuid customer_id;
  std::string sku;
  Decimal quantity_ordered;
  Decimal quantity_fulfilled;
  Decimal quantity_remaining;
  BackorderStatus status = BackorderStatus::Pending;
  BackorderPriority priority = BackorderPriority::Normal;
  std::optional<Instant> expected_date;
  std::optional<Instant> promised_date;
  std::optional<std::int32_t> source_location_id;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

// The seventeen columns, in table order, that every backorder query selects.
inline constexpr std::string_view kBackorderColumns =
    "id, backorder_number, order_id, order_line_id, customer_id, sku, "
    "quantity_ordered, quantity_fulfilled, quantity_remaining, status, priority, "
    "expected_date, promised_date, source_location_id, notes, created_at, updated_at";

// "BO-<UTC date %Y%m%d>-<first 12 hex digits of a new random UUID, upper case>".
std::string generate_backorder_number();

// A row selected with kBackorderColumns, read by position under the record
// name "backorder".
Result<Backorder, storage::SqliteAccessError> map_backorder_row(const storage::Statement& row);

}  // namespace kestrune::backorders
