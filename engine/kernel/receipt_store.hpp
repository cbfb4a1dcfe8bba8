// The receipt store and the audit chain. kernel_receipts keeps the latest
// receipt per idempotency key, which a repeated command is replayed from or
// judged against; kernel_receipt_audit_log appends every stored receipt as
// one entry whose hash covers the previous entry's hash, the request hash and
// the receipt, so that removing, reordering or altering an entry shows
// unless every later one is recomputed. One chain for the whole database.
//
// Both operations run on the connection of the governed run's open
// "BEGIN IMMEDIATE" transaction, which holds the write lock: the chain stays
// linear across connections and processes, and a rolled-back run leaves no
// entry behind.
#pragma once

#include <optional>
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
};

// The row stored under exactly this key (no trimming, case counts), or none.
Result<std::optional<StoredKernelReceipt>, storage::SqliteAccessError> find_kernel_receipt_by_idempotency_key(
    storage::Connection& connection, std::string_view idempotency_key);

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
};

// The audit link's hash: sha256 of the canonical text of {"algorithm",
// "previous_audit_hash", "request_hash", "receipt"}.
std::string audit_link_hash(const std::optional<std::string>& previous_audit_hash, std::string_view request_hash,
                            const json::Value& receipt);

// Appends the audit entry (the receipt with "audit_hash" null) and stores the
// receipt with its new hash under its idempotency key, replacing an earlier
// row of that key except its created_at. Gives the new audit hash. A receipt
// without a text "receipt_id" fails with "receipt_id missing from receipt".
Result<std::string, storage::SqliteAccessError> persist_kernel_receipt(storage::Connection& connection,
                                                                       json::Value receipt,
                                                                       const KernelReceiptColumns& columns);

}  // namespace kestrune::kernel
