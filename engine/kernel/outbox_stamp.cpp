// The command stamp of kernel_outbox rows.
#include "engine/kernel/outbox_stamp.hpp"

#include "engine/storage/row_support.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

namespace {

// Puts a command's identity on outbox rows by two routes. set_command_metadata works on a row
// object in memory and touches no storage, while stamp_kernel_outbox_row runs this UPDATE against
// a stored row and is the only one of the two that also writes the idempotency key.
constexpr std::string_view kStampSql =
    "UPDATE kernel_outbox SET command_id = ?, idempotency_key = ?, principal_type = ?, "
    "principal_id = ?, correlation_id = ?, causation_id = ? WHERE id = ?";

}  // namespace

void set_command_metadata(events::KernelOutboxEvent& row, const KernelCommandMetadata& metadata) {
  row.command_id = metadata.command_id;
  row.principal_type = metadata.principal_type;
  row.principal_id = metadata.principal_id;
  // Assigning an empty optional clears whatever id the row held, so no correlation from an earlier
  // stamp survives.
  row.correlation_id = metadata.correlation_id;
  row.causation_id = metadata.causation_id;
}

Status<storage::SqliteAccessError> stamp_kernel_outbox_row(storage::Connection& connection,
                                                           const Uuid& row_id,
                                                           const KernelCommandMetadata& metadata,
                                                           std::string_view idempotency_key) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kStampSql));
  // Indexes follow the question marks in kStampSql: 1 to 6 are the SET columns, 7 is the row id.
  // Reordering the statement means renumbering here.
  statement.bind_text(1, metadata.command_id.to_string())
      .bind_text(2, idempotency_key)
      .bind_text(3, metadata.principal_type)
      .bind_text(4, metadata.principal_id);
  storage::bind_optional_uuid(statement, 5, metadata.correlation_id);
  storage::bind_optional_uuid(statement, 6, metadata.causation_id);
  statement.bind_text(7, row_id.to_string());
  KR_TRY(statement.execute());
  return Unit{};
}

}  // namespace kestrune::kernel
