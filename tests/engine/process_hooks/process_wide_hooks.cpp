// Reading, comparing and putting back the process-wide hooks the engine
// tests share (see process_wide_hooks.hpp): the process's own (umask,
// working folder, environment) here, the areas' through their readers.
#include "tests/engine/process_hooks/process_wide_hooks.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

// Registered readers and the process's own state are flattened into one list of named, printed
// values, each with a closure that sets the value again. Comparing two lists uses names and texts
// alone, and putting back runs the closures of the earlier list after unsetting the variables it
// lacks. A reader has to be added before the first reading, or its hooks show up later as unset
// before.
extern char** environ;

namespace kestrune::test_hooks {
namespace {

constexpr std::string_view kEnvironmentPrefix = "the environment variable ";
constexpr std::size_t kUmaskTextSize = 8;

// The function-local static is built on first use, so static initializers of other files can add
// readers in whatever order they run.
std::vector<HookReader>& hook_readers() {
  static std::vector<HookReader> readers;
  return readers;
}

mode_t current_umask() {
  // The mask can only be read by setting it, so it is 0 until the next call restores it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string working_directory() {
  std::vector<char> buffer(PATH_MAX + 1);
  return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string("(unreadable)");
}

void read_process_state(std::vector<HookValue>& out) {
  const mode_t mask = current_umask();
  char shown_mask[kUmaskTextSize];
  std::snprintf(shown_mask, sizeof shown_mask, "%04o", static_cast<unsigned>(mask));
  out.push_back(HookValue{"the umask", shown_mask, [mask] { ::umask(mask); }});
  const std::string folder = working_directory();
  out.push_back(HookValue{"the working folder", folder, [folder] { (void)::chdir(folder.c_str()); }});
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals == nullptr) continue;
    // Splits at the first '=', so A=b=c gives the name A and the value b=c. The closure holds
    // copies, since environ's own strings may change later.
    const std::string name(*entry, static_cast<std::size_t>(equals - *entry));
    const std::string value(equals + 1);
    out.push_back(HookValue{std::string(kEnvironmentPrefix) + name, "\"" + value + "\"",
                            [name, value] { ::setenv(name.c_str(), value.c_str(), 1); }});
  }
}

}  // namespace

std::string shown_pointer(const void* pointer) {
  if (pointer == nullptr) return "null";
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

bool add_hook_reader(HookReader reader) {
  hook_readers().push_back(reader);
  return true;
}

std::vector<HookValue> read_process_wide_hooks() {
  std::vector<HookValue> out;
  for (const HookReader reader : hook_readers()) reader(out);
  read_process_state(out);
  return out;
}

std::vector<std::string> hooks_changed(const std::vector<HookValue>& before, const std::vector<HookValue>& after) {
  // Names seen in both lists are erased, so what remains was unset. With X=1, Y=2 before and X=3,
  // Z=4 after, the lines name X, Z, then Y.
  std::map<std::string, std::string> was;
  for (const HookValue& hook : before) was[hook.name] = hook.shown;
  std::vector<std::string> changed;
  for (const HookValue& hook : after) {
    const auto found = was.find(hook.name);
    if (found == was.end()) {
      changed.push_back(hook.name + " was unset and is now " + hook.shown);
      continue;
    }
    if (found->second != hook.shown) changed.push_back(hook.name + " was " + found->second + " and is now " + hook.shown);
    was.erase(found);
  }
  for (const auto& [name, shown] : was) changed.push_back(name + " was " + shown + " and is now unset");
  return changed;
}

void put_back_hooks(const std::vector<HookValue>& found) {
  std::map<std::string, bool> held;
  for (const HookValue& hook : found) held[hook.name] = true;
  // This list holds copies, so unsetting variables does not disturb a walk over environ. Engine
  // hooks that `found` lacks are skipped.
  for (const HookValue& now : read_process_wide_hooks()) {
    if (held.count(now.name) != 0 || now.name.rfind(kEnvironmentPrefix, 0) != 0) continue;
    ::unsetenv(now.name.substr(kEnvironmentPrefix.size()).c_str());
  }
  for (const HookValue& hook : found) hook.put_back();
}

}  // namespace kestrune::test_hooks
