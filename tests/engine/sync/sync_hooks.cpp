// The sync area's process-wide test hook (the gate of its file steps), as
// the engine tests' hook check reads it
// (tests/engine/process_hooks/process_wide_hooks.hpp).
#include <string>
#include <vector>

#include "engine/sync/file_store.hpp"
#include "tests/engine/process_hooks/process_wide_hooks.hpp"

namespace kestrune::sync {
namespace {

void read_sync_hooks(std::vector<test_hooks::HookValue>& out) {
  out.push_back(test_hooks::engine_test_hook("set_file_step_gate", &file_step_gate, &set_file_step_gate));
}

const bool kSyncHooksRead = test_hooks::add_hook_reader(&read_sync_hooks);

}  // namespace
}  // namespace kestrune::sync
