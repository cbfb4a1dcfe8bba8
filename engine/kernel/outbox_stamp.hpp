// Stamping outbox rows with the identity of the governed command that caused
// them. The rows themselves are written by events/outbox_row.hpp, which the
// areas call without knowing of commands; a command stamps a row it builds
// before inserting it (set_command_metadata), and stamps afterwards a row
// that storage code it called has already written (stamp_kernel_outbox_row).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::kernel {

// The identity of the governed command that caused a row.
struct KernelCommandMetadata {
  Uuid command_id;
  std::string principal_type;  // "human", "agent", "system" or "integration"
  std::string principal_id;
  std::optional<Uuid> correlation_id;
  std::optional<Uuid> causation_id;
};

// Stamps `row` with the command's identity (replacing earlier values); the
// idempotency key stays as constructed.
void set_command_metadata(events::KernelOutboxEvent& row, const KernelCommandMetadata& metadata);

// Stamps a row already written in the same write unit (by storage code that
// a governed command called) with the command's identity and idempotency
// key. Fails with the storage error; a row id that matches nothing changes
// nothing.
Status<storage::SqliteAccessError> stamp_kernel_outbox_row(
    storage::Connection& connection, const Uuid& row_id, const KernelCommandMetadata& metadata,
    std::string_view idempotency_key);

}  // namespace kestrune::kernel
