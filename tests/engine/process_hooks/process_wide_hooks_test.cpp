// The check of the process-wide hooks the engine tests share: a change of
// each one is seen and named (also of a hook whose setter returns the one it
// replaced), and putting back what was found undoes it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/group_members.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/sync/file_store.hpp"
#include "tests/engine/process_hooks/hook_replaced.hpp"
#include "tests/engine/process_hooks/process_wide_hooks.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::test_hooks {
namespace {

constexpr const char* kProbeVariable = "KESTRUNE_HOOK_CHECK_PROBE";

int open_passed_on(const char* path, int flags, int mode) { return ::open(path, flags, mode); }

// A hook of the shape whose setter returns the hook it replaces and that has
// no getter, as an area may declare one; its reader is registered as an
// area's would be, so the check after every test reads it too.
using ProbeHook = void (*)();
ProbeHook g_probe_hook = nullptr;
ProbeHook set_probe_hook(ProbeHook hook) {
  const ProbeHook replaced = g_probe_hook;
  g_probe_hook = hook;
  return replaced;
}
void probe_step() {}
void other_probe_step() {}
void read_probe_hook(std::vector<HookValue>& out) { out.push_back(engine_test_hook("set_probe_hook", &set_probe_hook)); }
const bool kProbeHookRead = add_hook_reader(&read_probe_hook);

sqlite3_vfs* unix_vfs() { return sqlite3_vfs_find("unix"); }

TEST(ProcessWideHooksTest, EachChangeIsNamedAndPuttingBackUndoesIt) {
  storage::testing::TempDir dir;
  const std::string config = dir.file("nsswitch.conf");
  const storage::UserDatabaseFiles files{};
  const struct {
    const char* what;
    std::string named;  // how the line that reports it begins
    std::function<void()> change;
  } cases[] = {
      {"open replaced", "the unix VFS's system call \"open\" was ",
       [] { unix_vfs()->xSetSystemCall(unix_vfs(), "open", reinterpret_cast<sqlite3_syscall_ptr>(&open_passed_on)); }},
      // SQLite's default in place of the engine's guarded open.
      {"open set to SQLite's default", "the unix VFS's system call \"open\" was ",
       [] { unix_vfs()->xSetSystemCall(unix_vfs(), "open", nullptr); }},
      {"fstat set to SQLite's default", "the unix VFS's system call \"fstat\" was ",
       [] { unix_vfs()->xSetSystemCall(unix_vfs(), "fstat", nullptr); }},
      {"opening step", "the engine's test hook set_opening_step was ",
       [] { storage::set_opening_step([](storage::OpeningStep) {}); }},
      {"companion step", "the engine's test hook set_companion_step was ",
       [] { storage::set_companion_step([](storage::CompanionStep) {}); }},
      {"release step", "the engine's test hook set_release_step was ",
       [] { storage::set_release_step([](storage::ReleaseStep) {}); }},
      {"new file step", "the engine's test hook set_new_database_file_step was ",
       [] { storage::set_new_database_file_step([] {}); }},
      {"user database files", "the engine's test hook set_user_database_files was ",
       [&files] { storage::set_user_database_files(&files); }},
      {"name service configuration", "the engine's test hook set_name_service_config was ",
       [&config] { storage::set_name_service_config(config.c_str()); }},
      {"sync file gate", "the engine's test hook set_file_step_gate was ",
       [] { sync::set_file_step_gate([](std::string_view) { return sync::FileStep::Proceed; }); }},
      {"a hook whose setter returns the one it replaced", "the engine's test hook set_probe_hook was null and is now ",
       [] { (void)set_probe_hook(&probe_step); }},
      {"umask", "the umask was ", [] { ::umask(::umask(0) ^ 0007); }},
      {"working folder", "the working folder was ", [&dir] { ASSERT_EQ(::chdir(dir.path().c_str()), 0); }},
      {"a variable set", std::string("the environment variable ") + kProbeVariable + " was unset and is now \"1\"",
       [] { ::setenv(kProbeVariable, "1", 1); }},
  };
  ASSERT_EQ(std::getenv(kProbeVariable), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<HookValue> found = read_process_wide_hooks();
    c.change();
    const std::vector<std::string> changed = hooks_changed(found, read_process_wide_hooks());
    put_back_hooks(found);
    ASSERT_EQ(changed.size(), 1u) << testing::PrintToString(changed);
    EXPECT_EQ(changed[0].rfind(c.named, 0), 0u) << changed[0];
    EXPECT_EQ(hooks_changed(found, read_process_wide_hooks()), std::vector<std::string>{});
  }
  EXPECT_EQ(std::getenv(kProbeVariable), nullptr);
}

// A hook whose setter returns the one it replaced is read without being
// changed, and a test's scope puts back what it replaced, whether it was
// set through a getter or not.
TEST(ProcessWideHooksTest, AHookWhoseSetterReturnsTheOneReplacedIsReadAndPutBack) {
  ASSERT_EQ(set_probe_hook(&probe_step), nullptr);
  (void)read_process_wide_hooks();
  EXPECT_EQ(g_probe_hook, &probe_step) << "reading the hook changed it";
  {
    const HookReplaced replaced(&set_probe_hook, &other_probe_step);
    EXPECT_EQ(g_probe_hook, &other_probe_step);
  }
  EXPECT_EQ(g_probe_hook, &probe_step);
  {
    const HookReplaced replaced(+[] { return g_probe_hook; }, &set_probe_hook, &other_probe_step);
    EXPECT_EQ(g_probe_hook, &other_probe_step);
  }
  EXPECT_EQ(g_probe_hook, &probe_step);
  (void)set_probe_hook(nullptr);
}

// A variable the test found and then unset is named, and set again.
TEST(ProcessWideHooksTest, AnUnsetVariableIsNamedAndSetAgain) {
  ::setenv(kProbeVariable, "kept", 1);
  const std::vector<HookValue> found = read_process_wide_hooks();
  ::unsetenv(kProbeVariable);
  const std::vector<std::string> changed = hooks_changed(found, read_process_wide_hooks());
  put_back_hooks(found);
  const char* after = std::getenv(kProbeVariable);
  ::unsetenv(kProbeVariable);
  EXPECT_EQ(changed, std::vector<std::string>{std::string("the environment variable ") + kProbeVariable +
                                              " was \"kept\" and is now unset"});
  ASSERT_NE(after, nullptr);
  EXPECT_STREQ(after, "kept");
}

// The engine's guarded system calls are what the check holds from the
// first reading on: SQLite's defaults are not taken for the engine's.
TEST(ProcessWideHooksTest, TheFirstReadingHoldsTheEnginesGuardedOpen) {
  const std::vector<HookValue> found = read_process_wide_hooks();
  unix_vfs()->xSetSystemCall(unix_vfs(), "open", nullptr);
  const sqlite3_syscall_ptr sqlites_own = unix_vfs()->xGetSystemCall(unix_vfs(), "open");
  put_back_hooks(found);
  EXPECT_NE(unix_vfs()->xGetSystemCall(unix_vfs(), "open"), sqlites_own);
}

}  // namespace
}  // namespace kestrune::test_hooks
