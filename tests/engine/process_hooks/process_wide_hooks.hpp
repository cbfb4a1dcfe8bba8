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

// One line for each hook whose value differs between the two readings (or
// that only one of them holds), naming it, with both values.
std::vector<std::string> hooks_changed(const std::vector<HookValue>& before, const std::vector<HookValue>& after);

// Sets every hook of `found` to its value there, and unsets environment
// variables that `found` does not hold.
void put_back_hooks(const std::vector<HookValue>& found);

}  // namespace kestrune::test_hooks
