// The lock test on a file, run in a child of its own (lock_probe.hpp).
#include "engine/storage/opening/lock_probe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/storage/opening/child_look.hpp"
#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

namespace {

// What the child is given and answers for one file, in the memory it
// shares with the parent (which waits, as after vfork, until the child has
// ended).
struct ProbeTask {
  int dir = AT_FDCWD;
  const char* name = nullptr;
  FileIdentity identity;
  off_t start = 0;
  off_t length = 0;
  bool wal_header = false;
  int descriptor = -1;
  LockSeen seen;
};

// The child's work: every file's task, in one child.
struct ProbeTasks {
  ProbeTask* tasks = nullptr;
  std::size_t count = 0;
};

// An SQLite database's header: its write and read versions, 2 in WAL mode.
constexpr off_t kHeaderVersionsAt = 18;
constexpr unsigned char kWalVersion = 2;

bool same_file(const struct stat& st, const FileIdentity& identity) {
  return st.st_dev == identity.device && st.st_ino == identity.inode;
}

// How the lock test on a descriptor went: asked, or not (the file is not
// the one looked at, or the kernel refused), or refused an open file
// description's test (a kernel without it).
enum class Asked { kYes, kNo, kNoOfdTest };

// The questions on `fd`, a descriptor of the task's file: raw system calls
// only, as in the child (child_look.hpp). `posix_too`: where the kernel has
// no open file description's test, ask the POSIX way, which sees this
// process's own locks only from another process (the child).
Asked ask_on(int fd, ProbeTask* task, bool posix_too) {
  struct stat st;
  if (::syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode) || !same_file(st, task->identity)) return Asked::kNo;
  if (task->wal_header) {
    unsigned char versions[2] = {0, 0};
    task->seen.wal = ::syscall(SYS_pread64, fd, versions, sizeof versions, kHeaderVersionsAt) ==
                         static_cast<long>(sizeof versions) &&
                     versions[0] == kWalVersion && versions[1] == kWalVersion;
  }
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
    if (!posix_too) return Asked::kNoOfdTest;
    lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = task->start;
    lock.l_len = task->length;
    rc = ::syscall(SYS_fcntl, fd, F_GETLK, &lock);
  }
  if (rc == 0) {
    task->seen.answer = lock.l_type == F_UNLCK ? LockAnswer::kNone : LockAnswer::kHeld;
    task->seen.write = lock.l_type == F_WRLCK;
    task->seen.holder = lock.l_type == F_UNLCK ? 0 : lock.l_pid;
    return Asked::kYes;
  }
  return Asked::kNo;
}

// Runs in the child: raw system calls only (child_look.hpp).
void probe_one(ProbeTask* task) {
  const int fd = static_cast<int>(
      ::syscall(SYS_openat, task->dir, task->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd < 0) return;
  (void)ask_on(fd, task, true);
  // The child's own descriptor: its close drops only the child's locks.
  (void)::syscall(SYS_close, fd);
}

// Asks on the descriptors the caller keeps, in this process; false where
// the kernel has no open file description's test (the POSIX test from
// this process would not see its own locks): the child asks then.
bool probe_on_kept_descriptors(std::vector<ProbeTask>& tasks) {
  for (ProbeTask& task : tasks) {
    task.seen = LockSeen{};
    if (ask_on(task.descriptor, &task, false) == Asked::kNoOfdTest) return false;
  }
  return true;
}

int probe_in_child(void* argument) {
  const auto* work = static_cast<ProbeTasks*>(argument);
  for (std::size_t i = 0; i < work->count; ++i) probe_one(&work->tasks[i]);
  end_child_look();
}

std::vector<LockSeen> probe(const std::vector<LockProbeFile>& files) {
  std::vector<HeldName> names;
  names.reserve(files.size());
  std::vector<ProbeTask> tasks(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    names.push_back(held_name(files[i].path));
    tasks[i].dir = names[i].dir();
    tasks[i].name = names[i].name();
    tasks[i].identity = files[i].identity;
    tasks[i].start = files[i].start;
    tasks[i].length = files[i].length;
    tasks[i].wal_header = files[i].wal_header;
    tasks[i].descriptor = files[i].descriptor;
  }
  ProbeTasks work{tasks.data(), tasks.size()};
  std::vector<LockSeen> seen(files.size());
  if (files.empty()) return seen;
  bool asked = false;
  if (std::all_of(files.begin(), files.end(), [](const LockProbeFile& f) { return f.descriptor >= 0; }))
    asked = probe_on_kept_descriptors(tasks);
  if (!asked) {
    for (ProbeTask& task : tasks) task.seen = LockSeen{};
    if (!run_child_look(probe_in_child, &work)) return seen;
  }
  for (std::size_t i = 0; i < tasks.size(); ++i) seen[i] = tasks[i].seen;
  return seen;
}

}  // namespace

LockAnswer locks_on_files(const std::vector<LockProbeFile>& files) {
  LockAnswer answer = LockAnswer::kNone;
  for (const LockSeen& one : probe(files)) {
    if (one.answer == LockAnswer::kHeld) return one.answer;
    if (one.answer == LockAnswer::kUnknown) answer = one.answer;
  }
  return answer;
}

std::vector<LockSeen> locks_seen_on_each(const std::vector<LockProbeFile>& files) { return probe(files); }

}  // namespace kestrune::storage
