// What every engine test shares with the tests run after it in the same
// process: SQLite's system calls on the unix VFS (the engine replaces some
// with guarded ones, and tests replace them again) and its default VFS, the
// engine's test hooks, and the process's umask, working folder and
// environment. A test that changes one and does not put back what it found
// makes every later test of the process run under its change, an order
// dependence that a run of one test a process never shows. The engine tests'
// main reads these before and after each test and fails a test that changed
// one, naming it.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace kestrune::test_hooks {

// One hook's value as read, and how to set it to that value again.
struct HookValue {
  std::string name;   // says which hook, e.g. `the unix VFS's system call "open"`
  std::string shown;  // the value, printed; equal texts are equal values
  std::function<void()> put_back;
};

// Every hook, read now: the process's own here, and those of each area
// whose readers are built in (an area's test folder adds its reader, so a
// build of some areas reads what it links).
std::vector<HookValue> read_process_wide_hooks();

// Adds a reader of an area's hooks. Returns true, for the initializer of a
// static in the area's file.
using HookReader = void (*)(std::vector<HookValue>& out);
bool add_hook_reader(HookReader reader);

// A pointer as a reader shows it ("null" for none).
std::string shown_pointer(const void* pointer);

// A pointer hook (a function or a table the engine calls) as a reader shows it.
template <typename Hook>
std::string shown_hook(Hook hook) {
  static_assert(std::is_pointer_v<Hook>, "a hook read this way is a pointer; read another value by hand");
  return shown_pointer(reinterpret_cast<const void*>(hook));
}

// The engine's test hook set by `setter`, as its getter reads it now, put
// back through the setter. The setter may return nothing or the hook it
// replaced: both shapes are a hook a test sets and must put back.
template <typename Hook, typename Returned>
HookValue engine_test_hook(const char* setter, Hook (*get)(), Returned (*set)(Hook)) {
  const Hook found = get();
  return HookValue{std::string("the engine's test hook ") + setter, shown_hook(found),
                   [set, found] { (void)set(found); }};
}

// A hook whose setter returns the hook it replaced and that has no getter:
// read by setting none and at once setting back what that returned. Between
// two tests nothing of the engine runs, so nothing calls it meanwhile.
template <typename Hook>
HookValue engine_test_hook(const char* setter, Hook (*exchange)(Hook)) {
  const Hook found = exchange(Hook{});
  (void)exchange(found);
  return HookValue{std::string("the engine's test hook ") + setter, shown_hook(found),
                   [exchange, found] { (void)exchange(found); }};
}

// One line for each hook whose value differs between the two readings (or
// that only one of them holds), naming it, with both values.
std::vector<std::string> hooks_changed(const std::vector<HookValue>& before, const std::vector<HookValue>& after);

// Sets every hook of `found` to its value there, and unsets environment
// variables that `found` does not hold.
void put_back_hooks(const std::vector<HookValue>& found);

}  // namespace kestrune::test_hooks
