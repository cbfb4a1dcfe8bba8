// The receipt store and the audit chain. kernel_receipts keeps the latest
// receipt per idempotency key and principal (its scope), which a repeated
// command is replayed from or judged against; kernel_receipt_audit_log
// appends every stored receipt as one entry whose hash covers the previous
// entry's hash, the request hash and the receipt, so that removing,
// reordering or altering an entry shows unless every later one is
// recomputed. One chain for the whole database.
//
// Both operations run on the connection of the governed run's open
// "BEGIN IMMEDIATE" transaction, which holds the write lock: the chain stays
// linear across connections and processes, and a rolled-back run leaves no
// entry behind.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kAuditAlgorithm = "sha256-jcs-v1";

// Where a receipt binds its key: the sending principal's tenant and id, as
// the text of the JSON array [tenant_id or null, id]. Another principal's
// use of the same key text is a command of its own, not a replay. An empty
// tenant id is no tenant, as the policy reads it, so both bind one scope.
// Receipts of files written before scopes existed have none and bind their
// key for every principal.
std::string kernel_idempotency_scope(const std::optional<std::string>& tenant_id, std::string_view principal_id);

struct StoredKernelReceipt {
  Uuid command_id;
  std::string idempotency_key;
  std::string command_type;
  std::string contract_version;
  std::string request_hash;
  std::string status;
  json::Value receipt;
  Instant created_at;
  Instant completed_at;
  std::optional<std::string> idempotency_scope;  // none: an unscoped receipt of an older file
};

// The row that binds exactly this key (no trimming, case counts) for the
// scope: the scope's own, or an unscoped one; or none.
Result<std::optional<StoredKernelReceipt>, storage::SqliteAccessError> find_kernel_receipt_by_idempotency_key(
    storage::Connection& connection, std::string_view idempotency_key, std::string_view scope);

// Whether a command of another scope than `scope`, of one of
// `command_types`, wrote under the key: its succeeded receipt lists the
// events of the write. A domain record stored under the key (a payment's)
// is then that principal's. Another scope's refusal, preview or replay (of
// a record made outside the kernel, which lists no events) uses the key's
// text without owning what it names. `scope` none stands for the unscoped
// row.
Result<bool, storage::SqliteAccessError> kernel_key_written_in_other_scope(
    storage::Connection& connection, std::string_view idempotency_key, const std::optional<std::string>& scope,
    std::span<const std::string_view> command_types);

// Whether a stored receipt other than the one that binds `idempotency_key`
// in `scope` carries `command_id`: a command id names one command, so a
// receipt under another key or scope with it is another command's. The row
// of the key and scope itself is the one a new receipt replaces (a preview
// superseded by its apply), never a conflict. `scope` none stands for the
// unscoped row of an older file.
Result<bool, storage::SqliteAccessError> kernel_command_id_used_elsewhere(storage::Connection& connection,
                                                                         const Uuid& command_id,
                                                                         std::string_view idempotency_key,
                                                                         const std::optional<std::string>& scope);

// The columns of a stored receipt that do not come from its JSON object.
struct KernelReceiptColumns {
  Uuid command_id;
  std::string idempotency_key;
  std::string command_type;
  std::string contract_version;
  std::string request_hash;
  std::string status;
  Instant started_at;
  Instant completed_at;
  // The scope the row binds its key in; none only when the row replaces an
  // unscoped receipt (a preview of an older file that an apply supersedes).
  std::optional<std::string> idempotency_scope;
};

// The audit link's hash: sha256 of the canonical text of {"algorithm",
// "previous_audit_hash", "request_hash", "receipt"}.
std::string audit_link_hash(const std::optional<std::string>& previous_audit_hash, std::string_view request_hash,
                            const json::Value& receipt);

// Appends the audit entry (the receipt with "audit_hash" null) and stores the
// receipt with its new hash under its idempotency key and scope, replacing
// an earlier row of that key and scope except its created_at. Gives the new audit hash. A receipt
// without a text "receipt_id" fails with "receipt_id missing from receipt".
Result<std::string, storage::SqliteAccessError> persist_kernel_receipt(storage::Connection& connection,
                                                                       json::Value receipt,
                                                                       const KernelReceiptColumns& columns);

}  // namespace kestrune::kernel
