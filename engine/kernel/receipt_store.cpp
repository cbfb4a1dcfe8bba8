// The SQL of the receipt store and the audit chain.
#include "engine/kernel/receipt_store.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/canonical_json.hpp"
#include "engine/core/json_write.hpp"
#include "engine/kernel/canonical_text.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

namespace {

// The scope's own row, or the unscoped row of an older file. No key has
// both (an unscoped row is found first by every principal, so no scoped row
// is stored beside it); should one ever, the unscoped row binds.
constexpr std::string_view kFindSql =
    "SELECT command_id, idempotency_key, command_type, contract_version, request_hash, status, receipt, "
    "created_at, completed_at, idempotency_scope FROM kernel_receipts "
    "WHERE idempotency_key = ? AND (idempotency_scope = ? OR idempotency_scope IS NULL) "
    "ORDER BY idempotency_scope IS NOT NULL LIMIT 1";
// Another scope's succeeded receipts under the key that list events: the
// commands that wrote something under it. A replay of a record made outside
// the kernel lists none; a refusal or a preview is not succeeded.
constexpr std::string_view kOtherScopeWritersSql =
    "SELECT command_type FROM kernel_receipts WHERE idempotency_key = ? AND idempotency_scope IS NOT ? "
    "AND status = 'succeeded' AND json_array_length(receipt, '$.event_ids') > 0";
// The scope is compared with IS, because = gives NULL when either side is NULL, and NOT of that is
// still not true. With =, a row of the same key but without scope would be missed when a scope is
// asked for, and so would its conflicting command id.
constexpr std::string_view kCommandIdElsewhereSql =
    "SELECT EXISTS(SELECT 1 FROM kernel_receipts WHERE command_id = ? "
    "AND NOT (idempotency_key = ? AND idempotency_scope IS ?))";
// The newest entry is the one with the highest sequence. An empty log gives no row, which
// persist_kernel_receipt takes as the start of the chain.
constexpr std::string_view kLastHashSql =
    "SELECT audit_hash FROM kernel_receipt_audit_log ORDER BY sequence DESC LIMIT 1";
// Has no conflict clause, unlike the store's statement below: a second receipt for the same key
// adds an entry and leaves the first one in place.
constexpr std::string_view kAppendSql =
    "INSERT INTO kernel_receipt_audit_log (receipt_id, command_id, idempotency_key, request_hash, "
    "previous_audit_hash, audit_hash, receipt, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// A scoped row replaces the row of its key and scope; a row without scope
// (an apply superseding an older file's preview) replaces that unscoped row,
// which the partial index keeps unique per key.
constexpr std::string_view kStoreSql =
    "INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, request_hash, "
    "status, receipt, created_at, completed_at, idempotency_scope) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(idempotency_key, idempotency_scope) DO UPDATE SET command_id = excluded.command_id, "
    "command_type = excluded.command_type, contract_version = excluded.contract_version, "
    "request_hash = excluded.request_hash, status = excluded.status, receipt = excluded.receipt, "
    "completed_at = excluded.completed_at "
    "ON CONFLICT(idempotency_key) WHERE idempotency_scope IS NULL DO UPDATE SET command_id = excluded.command_id, "
    "command_type = excluded.command_type, contract_version = excluded.contract_version, "
    "request_hash = excluded.request_hash, status = excluded.status, receipt = excluded.receipt, "
    "completed_at = excluded.completed_at";

// Names the table to the parse helpers, next to the column being read.
constexpr std::string_view kTable = "kernel_receipts";

}  // namespace

// Tenant "t1" and principal "p1" give ["t1","p1"]; without a tenant the text is [null,"p1"]. The
// JSON quoting keeps the two parts apart whatever characters they hold, and a tenant named "null"
// stays distinct from none. The text is stored and compared as it is in SQL, so a change in its
// form would make earlier rows unfindable.
std::string kernel_idempotency_scope(const std::optional<std::string>& tenant_id, std::string_view principal_id) {
  json::Value scope = json::Value::array();
  scope.push_back(tenant_id && !tenant_id->empty() ? json::Value(*tenant_id) : json::Value());
  scope.push_back(json::Value(principal_id));
  return json::to_compact_sorted(scope);
}

// Reads the columns by their position in kFindSql's select list, counted from 0, while the bound
// parameters count from 1; a change to that list has to be followed here. A column that does not
// convert fails the whole lookup instead of giving none, so a damaged row is not taken for an
// unused key.
Result<std::optional<StoredKernelReceipt>, storage::SqliteAccessError> find_kernel_receipt_by_idempotency_key(
    storage::Connection& connection, std::string_view idempotency_key, std::string_view scope) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kFindSql));
  statement.bind_text(1, idempotency_key).bind_text(2, scope);
  KR_ASSIGN(bool found, statement.step());
  if (!found) return std::optional<StoredKernelReceipt>();
  StoredKernelReceipt row;
  KR_ASSIGN(std::string_view command_id, statement.get_text_view(0));
  KR_ASSIGN(row.command_id, storage::parse_uuid_sql(command_id, kTable, "command_id"));
  KR_ASSIGN(row.idempotency_key, statement.get_text(1));
  KR_ASSIGN(row.command_type, statement.get_text(2));
  KR_ASSIGN(row.contract_version, statement.get_text(3));
  KR_ASSIGN(row.request_hash, statement.get_text(4));
  KR_ASSIGN(row.status, statement.get_text(5));
  KR_ASSIGN(std::string_view receipt_text, statement.get_text_view(6));
  // Text that is not JSON is reported as a conversion error of column 6, so callers deal with one
  // error type for the whole row.
  auto parsed = json::parse(receipt_text);
  if (!parsed.ok())
    return Err(storage::SqliteAccessError::value_conversion(6, storage::SqlValueType::Text,
                                                            parsed.error().message()));
  row.receipt = std::move(parsed).value();
  KR_ASSIGN(std::string_view created_at, statement.get_text_view(7));
  KR_ASSIGN(row.created_at, storage::parse_datetime_sql(created_at, kTable, "created_at"));
  KR_ASSIGN(std::string_view completed_at, statement.get_text_view(8));
  KR_ASSIGN(row.completed_at, storage::parse_datetime_sql(completed_at, kTable, "completed_at"));
  // Keeps the scope as stored, none for an unscoped row, and not the scope that was asked for. A
  // receipt that is to replace this row needs exactly this value in its columns.
  KR_ASSIGN(row.idempotency_scope, statement.get_optional_text(9));
  return std::optional<StoredKernelReceipt>(std::move(row));
}

// The query narrows by key, scope, status and events; the command type is compared here because
// the list varies in length. If another scope's succeeded receipt lists two events and its type is
// among command_types, the answer is true; with an empty event list the row is not returned at
// all. Empty command_types give false.
Result<bool, storage::SqliteAccessError> kernel_key_written_in_other_scope(
    storage::Connection& connection, std::string_view idempotency_key, const std::optional<std::string>& scope,
    std::span<const std::string_view> command_types) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kOtherScopeWritersSql));
  // A scope of none is bound as NULL, and IS NOT then selects the rows that have a scope; <> would
  // select nothing.
  statement.bind_text(1, idempotency_key).bind_optional_text(2, scope);
  for (;;) {
    KR_ASSIGN(bool found, statement.step());
    if (!found) return false;
    // The view is compared before the next step moves the statement off this row.
    KR_ASSIGN(std::string_view type, statement.get_text_view(0));
    if (std::find(command_types.begin(), command_types.end(), type) != command_types.end()) return true;
  }
}

// For key "k" in scope A, a row (k, A) with the command id gives false, while (k, B) or (m, A)
// with the same id gives true.
Result<bool, storage::SqliteAccessError> kernel_command_id_used_elsewhere(storage::Connection& connection,
                                                                         const Uuid& command_id,
                                                                         std::string_view idempotency_key,
                                                                         const std::optional<std::string>& scope) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kCommandIdElsewhereSql));
  statement.bind_text(1, command_id.to_string()).bind_text(2, idempotency_key).bind_optional_text(3, scope);
  KR_ASSIGN(bool found, statement.step());
  if (!found) return false;
  // EXISTS yields a row whether or not anything matched, so the answer is the row's value, 0 or 1,
  // and not its presence.
  KR_ASSIGN(std::int64_t used, statement.get_i64(0));
  return used != 0;
}

// The keys ascend as canonical JSON demands: algorithm, previous_audit_hash, receipt,
// request_hash, where "receipt" precedes "request_hash" because c sorts before q. A member added
// to the link has to be written at its sorted place, and any change of these bytes breaks the
// match with hashes already in the log.
std::string audit_link_hash(const std::optional<std::string>& previous_audit_hash, std::string_view request_hash,
                            const json::Value& receipt) {
  // The link's canonical text written member by member in the order of its
  // rendered keys, so that the receipt is not copied into a link object.
  std::string text;
  text.reserve(2048);
  text += "{\"algorithm\":";
  json::write_canonical_json_string(text, kAuditAlgorithm);
  text += ",\"previous_audit_hash\":";
  // The first entry of the chain writes a bare null, which differs from a quoted text such as
  // "null".
  if (previous_audit_hash) json::write_canonical_json_string(text, *previous_audit_hash);
  else text += "null";
  text += ",\"receipt\":";
  write_canonical_json_text(text, receipt);
  text += ",\"request_hash\":";
  json::write_canonical_json_string(text, request_hash);
  text += '}';
  return sha256_hex(text);
}

// Reads the chain's last hash, hashes the new link, appends the log entry and then stores the
// receipt. A failure of the last step leaves the appended entry in the open transaction, so the
// caller has to roll back on any error. The columns are taken as given and not compared with the
// receipt's members, so both must describe the same run.
Result<std::string, storage::SqliteAccessError> persist_kernel_receipt(storage::Connection& connection,
                                                                       json::Value receipt,
                                                                       const KernelReceiptColumns& columns) {
  std::optional<std::string> previous;
  {
    // The inner block ends this statement once its single row is taken, before the insert into the
    // same table.
    KR_ASSIGN(storage::Statement last, connection.prepare_cached(kLastHashSql));
    KR_ASSIGN(bool found, last.step());
    if (found) {
      KR_ASSIGN(previous, last.get_text(0));
    }
  }
  // Computed before audit_hash is set below, since a hash cannot cover itself.
  const std::string audit_hash = audit_link_hash(previous, columns.request_hash, receipt);

  // Checked before the first write, so a receipt refused here changes neither table. The pointer
  // leads into the receipt and is used only for the append, before set changes that object.
  const json::Value* receipt_id = receipt.is_object() ? receipt.find("receipt_id") : nullptr;
  if (receipt_id == nullptr || !receipt_id->is_string())
    return Err(storage::SqliteAccessError::parameter_conversion("receipt_id missing from receipt"));

  // One text serves both rows, so the log entry's created_at equals the stored receipt's
  // completed_at.
  const std::string completed_at = columns.completed_at.to_rfc3339();
  {
    KR_ASSIGN(storage::Statement append, connection.prepare_cached(kAppendSql));
    // The entry holds the previous hash, the request hash and the receipt just as they were
    // hashed, so audit_link_hash can be recomputed from the row alone.
    append.bind_text(1, receipt_id->as_string())
        .bind_text(2, columns.command_id.to_string())
        .bind_text(3, columns.idempotency_key)
        .bind_text(4, columns.request_hash)
        .bind_optional_text(5, previous)
        .bind_text(6, audit_hash)
        .bind_text(7, json::to_compact_sorted(receipt))
        .bind_text(8, completed_at);
    KR_TRY(append.execute());
  }

  // Set between the two writes, so the logged and the stored receipt differ in this member alone.
  receipt.set("audit_hash", json::Value(audit_hash));
  KR_ASSIGN(storage::Statement store, connection.prepare_cached(kStoreSql));
  // The start time goes into created_at, which the conflict clauses leave alone: a preview started
  // at 10:00 and replaced by an apply started at 10:05 keeps 10:00, while completed_at becomes the
  // apply's.
  store.bind_text(1, columns.command_id.to_string())
      .bind_text(2, columns.idempotency_key)
      .bind_text(3, columns.command_type)
      .bind_text(4, columns.contract_version)
      .bind_text(5, columns.request_hash)
      .bind_text(6, columns.status)
      .bind_text(7, json::to_compact_sorted(receipt))
      .bind_text(8, columns.started_at.to_rfc3339())
      .bind_text(9, completed_at)
      .bind_optional_text(10, columns.idempotency_scope);
  KR_TRY(store.execute());
  return audit_hash;
}

}  // namespace kestrune::kernel
