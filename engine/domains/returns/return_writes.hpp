// The bodies of a return create and a return update on a connection whose
// transaction the caller holds, shared by the single operations and the
// all-or-nothing batches, so both run the same checks, idempotency rule,
// transition rule, version guard and outbox rows.
#pragma once

#include <string>

#include "engine/core/result.hpp"
#include "engine/domains/returns/repository.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::returns {

// ValidationError "Return must have at least one item" or "Return item
// quantity must be positive, got <q>" (first such line), before any read.
Status<CommerceError> check_return_request_shape(const CreateReturn& request);

// Inside the caller's transaction: the stored return of the request's key
// (same order, reason and lines, else Conflict), or a new return checked
// against the order, with its lines, total and "returns.created.v1" row,
// read back with its lines.
Result<CreateReturnOutcome, storage::SqliteAccessError> create_return_in_transaction(
    storage::Connection& connection, const CreateReturn& request);

// Inside the caller's transaction: the guarded update with its outbox row,
// read back with its lines.
Result<Return, storage::SqliteAccessError> update_return_in_transaction(storage::Connection& connection,
                                                                        const Uuid& id, const UpdateReturn& changes,
                                                                        const Instant& now);

}  // namespace kestrune::returns
