// The one entry of the governed command kernel. It reads the envelope's
// command type, picks the command's row of the dispatch table, reads the
// typed envelope of that command, calls its run function and writes the
// returned receipt as the response document. It checks nothing else itself:
// contract, policy, idempotency and the command's rules are the run's.
// Refusals come back as receipts with status "rejected"; only malformed
// input, contract failures and storage failures are errors.
#pragma once

#include <span>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/kernel/policy.hpp"
#include "engine/storage/connection_pool.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::kernel {

// The command types, in dispatch-table order.
std::span<const std::string_view> governed_command_types();

// Runs one command. `pool` is the SQLite backend's pool (null when the
// state has none). Gives the response document (the receipt's 19 members).
Result<json::Value, CommerceError> execute_kernel_command(const storage::DbPool* pool, const json::Value& command,
                                                          const KernelPolicy& policy,
                                                          const storage::RetryPause* retry_pause = nullptr);

}  // namespace kestrune::kernel
