// The lock test on a file, run in a child of its own (lock_probe.hpp).
#include "engine/storage/opening/lock_probe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "engine/storage/opening/child_look.hpp"
#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

namespace {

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

// Runs in the child: raw system calls only (child_look.hpp).
int probe_in_child(void* argument) {
  auto* task = static_cast<ProbeTask*>(argument);
  const int fd = static_cast<int>(
      ::syscall(SYS_openat, task->dir, task->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd < 0 || ::syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode) || !same_file(st, task->identity))
    end_child_look();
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
  end_child_look();
}

LockAnswer probe(const LockProbeFile& file) {
  const HeldName at = held_name(file.path);
  ProbeTask task;
  task.dir = at.dir();
  task.name = at.name();
  task.identity = file.identity;
  task.start = file.start;
  task.length = file.length;
  if (!run_child_look(probe_in_child, &task)) return LockAnswer::kUnknown;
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
