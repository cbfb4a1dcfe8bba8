// The lock test on a file, run in a child of its own (lock_probe.hpp).
#include "engine/storage/opening/lock_probe.hpp"

#include <fcntl.h>
#include <sched.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

namespace {

// The child's stack: it calls openat, fstat, fcntl and _exit, no more.
constexpr std::size_t kProbeStackBytes = 64 * 1024;

// What the child is given and answers, in the memory it shares with the
// parent (which waits, as after vfork, until the child has ended).
struct ProbeTask {
  int dir = AT_FDCWD;
  const char* name = nullptr;
  FileIdentity identity;
  off_t start = 0;
  off_t length = 0;
  LockAnswer answer = LockAnswer::kUnknown;
};

bool same_file(const struct stat& st, const FileIdentity& identity) {
  return st.st_dev == identity.device && st.st_ino == identity.inode;
}

// Runs in the child: only calls that are safe there (no allocation, no
// lock of the parent's). They are made as raw system calls: the child shares
// the parent's memory, and a library's wrapper of a call (a sanitizer's, a
// host's preloaded one) would run its own bookkeeping there, on the parent's
// state, from a stack it does not know.
[[noreturn]] void end_probe() {
  (void)::syscall(SYS_exit, 0);
  __builtin_unreachable();
}

int probe_in_child(void* argument) {
  auto* task = static_cast<ProbeTask*>(argument);
  const int fd = static_cast<int>(
      ::syscall(SYS_openat, task->dir, task->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd < 0 || ::syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode) || !same_file(st, task->identity))
    end_probe();
  struct flock lock {};
  lock.l_type = F_WRLCK;  // conflicts with any lock, read or write
  lock.l_whence = SEEK_SET;
  lock.l_start = task->start;
  lock.l_len = task->length;  // 0: to the end of the file
  // An open file description's test sees every POSIX lock, the parent's
  // too; a kernel without it is asked the POSIX way, which from this
  // child (a process of its own) sees the parent's as well.
  long rc = ::syscall(SYS_fcntl, fd, F_OFD_GETLK, &lock);
  if (rc != 0 && errno == EINVAL) {
    lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = task->start;
    lock.l_len = task->length;
    rc = ::syscall(SYS_fcntl, fd, F_GETLK, &lock);
  }
  if (rc == 0) task->answer = lock.l_type == F_UNLCK ? LockAnswer::kNone : LockAnswer::kHeld;
  end_probe();
}

LockAnswer probe(const LockProbeFile& file) {
  const HeldName at = held_name(file.path);
  ProbeTask task;
  task.dir = at.dir();
  task.name = at.name();
  task.identity = file.identity;
  task.start = file.start;
  task.length = file.length;
  const std::unique_ptr<char[]> stack(new char[kProbeStackBytes]);
  // No signal handler of the host's runs in the child, on memory it
  // shares: every signal waits until the child has ended.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  (void)::pthread_sigmask(SIG_SETMASK, &all, &before);
  // CLONE_VM | CLONE_VFORK: the child writes its answer into `task`, and
  // this thread goes on only once it has ended. No CLONE_FILES: its table
  // of descriptors is its own, so are the locks its closes drop. No exit
  // signal: a host's SIGCHLD handler neither hears of it nor reaps it.
  const pid_t child = ::clone(probe_in_child, stack.get() + kProbeStackBytes, CLONE_VM | CLONE_VFORK, &task);
  (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) return LockAnswer::kUnknown;
  int status = 0;
  while (::waitpid(child, &status, __WALL) < 0 && errno == EINTR) {
  }
  return task.answer;
}

}  // namespace

LockAnswer locks_on_files(const std::vector<LockProbeFile>& files) {
  LockAnswer answer = LockAnswer::kNone;
  for (const LockProbeFile& file : files) {
    const LockAnswer one = probe(file);
    if (one == LockAnswer::kHeld) return one;
    if (one == LockAnswer::kUnknown) answer = one;
  }
  return answer;
}

}  // namespace kestrune::storage
