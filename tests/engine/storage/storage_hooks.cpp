// The storage area's process-wide hooks, as the engine tests' hook check
// reads them (tests/engine/process_hooks/process_wide_hooks.hpp): SQLite's
// system calls on the unix VFS, where the engine puts its guarded ones, and
// SQLite's default VFS, read once the engine has configured SQLite (as the
// first opening would), and the storage's set_* test hooks.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/storage/connection.hpp"
#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/group_members.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/process_hooks/process_wide_hooks.hpp"

namespace kestrune::storage {
namespace {

using test_hooks::HookValue;
using test_hooks::shown_pointer;

constexpr const char* kUnixVfs = "unix";

template <typename Hook, typename Returned>
HookValue storage_test_hook(const char* name, Hook (*get)(), Returned (*set)(Hook)) {
  return test_hooks::engine_test_hook(name, get, set);
}

void read_storage_hooks(std::vector<HookValue>& out) {
  // Before any other call into SQLite: the engine configures it before it
  // starts, and replaces the system calls then.
  (void)sqlite_allocation_statistics_off();
  if (sqlite3_vfs* vfs = sqlite3_vfs_find(kUnixVfs); vfs != nullptr && vfs->iVersion >= 3) {
    for (const char* name = vfs->xNextSystemCall(vfs, nullptr); name != nullptr;
         name = vfs->xNextSystemCall(vfs, name)) {
      const sqlite3_syscall_ptr found = vfs->xGetSystemCall(vfs, name);
      const std::string call(name);
      out.push_back(HookValue{"the unix VFS's system call \"" + call + "\"",
                              shown_pointer(reinterpret_cast<const void*>(found)),
                              [vfs, call, found] { vfs->xSetSystemCall(vfs, call.c_str(), found); }});
    }
  }
  sqlite3_vfs* default_vfs = sqlite3_vfs_find(nullptr);
  out.push_back(HookValue{"SQLite's default VFS",
                          default_vfs == nullptr ? std::string("none")
                                                 : std::string(default_vfs->zName) + " at " + shown_pointer(default_vfs),
                          [default_vfs] {
                            if (default_vfs != nullptr) sqlite3_vfs_register(default_vfs, 1);
                          }});
  out.push_back(storage_test_hook("set_opening_step", &opening_step, &set_opening_step));
  out.push_back(storage_test_hook("set_companion_step", &companion_step, &set_companion_step));
  out.push_back(storage_test_hook("set_release_step", &release_step, &set_release_step));
  out.push_back(storage_test_hook("set_new_database_file_step", &new_database_file_step, &set_new_database_file_step));
  out.push_back(storage_test_hook("set_user_database_files", &user_database_files, &set_user_database_files));
  const char* config = name_service_config();
  out.push_back(HookValue{"the engine's test hook set_name_service_config", "\"" + std::string(config) + "\"",
                          [config] { set_name_service_config(config); }});
}

const bool kStorageHooksRead = test_hooks::add_hook_reader(&read_storage_hooks);

}  // namespace
}  // namespace kestrune::storage
