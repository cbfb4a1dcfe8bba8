// What a file is by its own first bytes (database_header.hpp).
#include "engine/storage/opening/database_header.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/storage/opening/child_look.hpp"

namespace kestrune::storage {

namespace {

// The header every SQLite database file starts with, its NUL included.
constexpr char kDatabaseHeader[] = "SQLite format 3";
constexpr std::size_t kDatabaseHeaderBytes = sizeof kDatabaseHeader;  // 16

// What the child is given and answers, in the memory it shares with this
// process.
struct HeadTask {
  int dir = AT_FDCWD;
  const char* name = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  long read = -1;  // bytes read; -1 where the file could not be read
  char bytes[kDatabaseHeaderBytes] = {};
};

// Runs in the child: raw system calls only (child_look.hpp). Reads the
// file looked at, never what took its name since.
int read_head_in_child(void* argument) {
  auto* task = static_cast<HeadTask*>(argument);
  const int fd = static_cast<int>(
      ::syscall(SYS_openat, task->dir, task->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (fd < 0 || ::syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != task->device ||
      st.st_ino != task->inode)
    end_child_look();
  long got = 0;
  while (got < static_cast<long>(kDatabaseHeaderBytes)) {
    const long n = ::syscall(SYS_pread64, fd, task->bytes + got, kDatabaseHeaderBytes - got, got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) end_child_look();
    if (n == 0) break;
    got += n;
  }
  task->read = got;
  end_child_look();
}

}  // namespace

FileHead file_head_at(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? FileHead::kMissing : FileHead::kUnknown;
  if (!S_ISREG(st.st_mode)) return FileHead::kUnknown;
  if (st.st_size == 0) return FileHead::kEmpty;
  HeadTask task;
  task.dir = dir;
  task.name = name.c_str();
  task.device = st.st_dev;
  task.inode = st.st_ino;
  if (!run_child_look(read_head_in_child, &task) || task.read < 0) return FileHead::kUnknown;
  if (task.read == 0) return FileHead::kEmpty;
  if (task.read == static_cast<long>(kDatabaseHeaderBytes) &&
      std::memcmp(task.bytes, kDatabaseHeader, kDatabaseHeaderBytes) == 0)
    return FileHead::kDatabase;
  return FileHead::kOther;
}

}  // namespace kestrune::storage
