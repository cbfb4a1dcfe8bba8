// A look at a file from a child of this process: one that shares this
// process's memory but not its table of descriptors (clone, as vfork does,
// running no fork handlers).
//
// A look that opens a file needs a descriptor of it, and closing any
// descriptor of a file drops every POSIX lock this process holds on it
// (SQLite's among them: on a database file it has open and on that file's
// "-shm"). The child's closes drop only its own locks, of which it has none,
// and as a process of its own it sees this process's locks as any other's.
#pragma once

namespace kestrune::storage {

// Runs `look(argument)` in such a child and returns once the child has
// ended; false where it could not be started. `look` writes its answer
// into `argument` (memory the two share), makes raw system calls only (no
// allocation, no lock, no library wrapper that keeps state of its own:
// they would run on this process's state from a stack they do not know),
// and ends by end_child_look(). No signal handler of the host's runs while
// the child lives, and no SIGCHLD tells the host of it.
bool run_child_look(int (*look)(void*), void* argument);

// Ends the child (from inside `look` only).
[[noreturn]] void end_child_look();

// Tests only: how many children run_child_look has started in this
// process.
unsigned long child_looks_started();

}  // namespace kestrune::storage
