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
  const FileStepGate found = file_step_gate();
  out.push_back(test_hooks::HookValue{"the engine's test hook set_file_step_gate",
                                      test_hooks::shown_pointer(reinterpret_cast<const void*>(found)),
                                      [found] { set_file_step_gate(found); }});
}

const bool kSyncHooksRead = test_hooks::add_hook_reader(&read_sync_hooks);

}  // namespace
}  // namespace kestrune::sync
