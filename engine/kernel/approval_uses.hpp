// Where an approval is spent. An approval authorises one act: the first
// governed command carried out under an approval that its policy rule
// requires binds the approval id, in the table kernel_approval_uses, to the
// request it served (the principal's scope, the store, the idempotency key
// and the request hash). Another request under the same id is refused by the
// governed run; the request that spent it is replayed from its receipt
// before the approval is looked at.
//
// Both operations run on the connection of the governed run's open
// "BEGIN IMMEDIATE" transaction: the lookup and the binding happen under the
// write lock that also stores the receipt, so two writers racing with one
// approval end as one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::kernel {

// One spent approval: the command that spent it and the request it served.
struct KernelApprovalUse {
  std::string approval_id;
  Uuid command_id;
  std::string command_type;
  std::string idempotency_key;
  std::string idempotency_scope;  // the principal's tenant and id (kernel_idempotency_scope)
  std::optional<std::string> store_id;
  std::string request_hash;
  std::string receipt_id;
  Instant used_at;
};

// The request that spent the approval id (exact text), or none while the
// approval is unspent.
Result<std::optional<KernelApprovalUse>, storage::SqliteAccessError> find_kernel_approval_use(
    storage::Connection& connection, std::string_view approval_id);

// Binds the approval id to the request. An id already bound fails with the
// database's unique-constraint error: the run looks it up first, in the same
// transaction, so that failure means the approval would be spent twice.
Status<storage::SqliteAccessError> record_kernel_approval_use(storage::Connection& connection,
                                                              const KernelApprovalUse& use);

}  // namespace kestrune::kernel
