// The SQL of the spent approvals.
#include "engine/kernel/approval_uses.hpp"

#include <string>
#include <utility>

#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

namespace {

// Reads and writes the row that ties an approval id to the request that spent it.
// find_kernel_approval_use turns a row into a KernelApprovalUse, and record_kernel_approval_use
// inserts one; both use cached statements on the caller's connection and open no transaction, so
// the caller must hold one around the two calls. The column order in the SQL texts has to match
// the get and bind positions.
constexpr std::string_view kTable = "kernel_approval_uses";
constexpr std::string_view kFindSql =
    "SELECT command_id, command_type, idempotency_key, idempotency_scope, store_id, request_hash, receipt_id, "
    "used_at FROM kernel_approval_uses WHERE approval_id = ?";
constexpr std::string_view kRecordSql =
    "INSERT INTO kernel_approval_uses (approval_id, command_id, command_type, idempotency_key, idempotency_scope, "
    "store_id, request_hash, receipt_id, used_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

Result<std::optional<KernelApprovalUse>, storage::SqliteAccessError> find_kernel_approval_use(
    storage::Connection& connection, std::string_view approval_id) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kFindSql));
  statement.bind_text(1, approval_id);
  KR_ASSIGN(bool found, statement.step());
  if (!found) return std::optional<KernelApprovalUse>();
  KernelApprovalUse use;
  // Not among the selected columns; the lookup matched on this id, so the argument supplies it.
  use.approval_id = std::string(approval_id);
  // Result columns count from 0 and bound parameters from 1: store_id is read at 4 here and
  // written at 6 below.
  KR_ASSIGN(std::string_view command_id, statement.get_text_view(0));
  // A stored id or time that does not parse fails the lookup, so a damaged row is not taken for an
  // unspent approval.
  KR_ASSIGN(use.command_id, storage::parse_uuid_sql(command_id, kTable, "command_id"));
  KR_ASSIGN(use.command_type, statement.get_text(1));
  KR_ASSIGN(use.idempotency_key, statement.get_text(2));
  KR_ASSIGN(use.idempotency_scope, statement.get_text(3));
  KR_ASSIGN(use.store_id, statement.get_optional_text(4));
  KR_ASSIGN(use.request_hash, statement.get_text(5));
  KR_ASSIGN(use.receipt_id, statement.get_text(6));
  KR_ASSIGN(std::string_view used_at, statement.get_text_view(7));
  KR_ASSIGN(use.used_at, storage::parse_datetime_sql(used_at, kTable, "used_at"));
  return std::optional<KernelApprovalUse>(std::move(use));
}

Status<storage::SqliteAccessError> record_kernel_approval_use(storage::Connection& connection,
                                                              const KernelApprovalUse& use) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kRecordSql));
  statement.bind_text(1, use.approval_id)
      .bind_text(2, use.command_id.to_string())
      .bind_text(3, use.command_type)
      .bind_text(4, use.idempotency_key)
      .bind_text(5, use.idempotency_scope)
      .bind_optional_text(6, use.store_id)
      .bind_text(7, use.request_hash)
      .bind_text(8, use.receipt_id)
      .bind_text(9, use.used_at.to_rfc3339());
  KR_TRY(statement.execute());
  return Unit{};
}

}  // namespace kestrune::kernel
