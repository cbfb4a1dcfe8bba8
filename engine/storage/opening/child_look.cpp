// A look at a file from a child of this process (child_look.hpp).
#include "engine/storage/opening/child_look.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>

namespace kestrune::storage {

namespace {

// The child's stack: its look makes a few system calls and ends.
constexpr std::size_t kChildLookStackBytes = 64 * 1024;

std::atomic<unsigned long> g_child_looks{0};

}  // namespace

unsigned long child_looks_started() { return g_child_looks.load(std::memory_order_relaxed); }

[[noreturn]] void end_child_look() {
  (void)::syscall(SYS_exit, 0);
  __builtin_unreachable();
}

bool run_child_look(int (*look)(void*), void* argument) {
  const std::unique_ptr<char[]> stack(new char[kChildLookStackBytes]);
  // No signal handler of the host's runs in the child, on memory it
  // shares: every signal waits until the child has ended.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  (void)::pthread_sigmask(SIG_SETMASK, &all, &before);
  // CLONE_VM | CLONE_VFORK: the child writes its answer into `argument`,
  // and this thread goes on only once it has ended. No CLONE_FILES: its
  // table of descriptors is its own, so are the locks its closes drop. No
  // exit signal: a host's SIGCHLD handler neither hears of it nor reaps it.
  const pid_t child = ::clone(look, stack.get() + kChildLookStackBytes, CLONE_VM | CLONE_VFORK, argument);
  (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) return false;
  g_child_looks.fetch_add(1, std::memory_order_relaxed);
  int status = 0;
  while (::waitpid(child, &status, __WALL) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace kestrune::storage
