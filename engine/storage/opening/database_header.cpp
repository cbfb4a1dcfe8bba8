// What a file is by its own first bytes (database_header.hpp).
#include "engine/storage/opening/database_header.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/storage/opening/child_look.hpp"

namespace kestrune::storage {

namespace {

// The 16 bytes every SQLite database file starts with, its NUL included.
constexpr char kDatabaseMagic[] = "SQLite format 3";
static_assert(sizeof kDatabaseMagic == 16);

std::uint32_t big_endian_at(std::span<const unsigned char> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// What the child is given and answers for one file, in the memory it
// shares with this process.
struct HeadTask {
  int dir = AT_FDCWD;
  const char* name = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  long read = -1;  // bytes read; -1 where the file could not be read
  off_t size = 0;  // the file's size, as the child's look found it
  unsigned char bytes[kDatabaseHeaderBytes] = {};
};

// The child's work: every file's task, in one child.
struct HeadTasks {
  HeadTask* tasks = nullptr;
  std::size_t count = 0;
};

// Runs in the child: raw system calls only (child_look.hpp). Reads the
// file looked at, never what took its name since.
void read_one_head(HeadTask* task) {
  const int fd = static_cast<int>(
      ::syscall(SYS_openat, task->dir, task->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd < 0) return;
  struct stat st;
  if (::syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != task->device ||
      st.st_ino != task->inode) {
    (void)::syscall(SYS_close, fd);
    return;
  }
  task->size = st.st_size;
  long got = 0;
  while (got < static_cast<long>(kDatabaseHeaderBytes)) {
    const long n = ::syscall(SYS_pread64, fd, task->bytes + got, kDatabaseHeaderBytes - got, got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      (void)::syscall(SYS_close, fd);
      return;
    }
    if (n == 0) break;
    got += n;
  }
  task->read = got;
  // The child's own descriptor: its close drops only the child's locks.
  (void)::syscall(SYS_close, fd);
}

int read_heads_in_child(void* argument) {
  const auto* work = static_cast<HeadTasks*>(argument);
  for (std::size_t i = 0; i < work->count; ++i) read_one_head(&work->tasks[i]);
  end_child_look();
}

FileHead head_read(const HeadTask& task) {
  if (task.read < 0) return FileHead::kUnknown;
  if (task.read == 0) return FileHead::kEmpty;
  const std::span<const unsigned char> first(task.bytes, static_cast<std::size_t>(task.read));
  return is_database_header(first, static_cast<std::uint64_t>(task.size)) ? FileHead::kDatabase : FileHead::kOther;
}

}  // namespace

bool is_database_header(std::span<const unsigned char> first, std::uint64_t size) {
  if (first.size() < kDatabaseHeaderBytes || std::memcmp(first.data(), kDatabaseMagic, sizeof kDatabaseMagic) != 0)
    return false;
  const std::uint32_t stored_page = (std::uint32_t{first[16]} << 8) | first[17];
  const std::uint32_t page = stored_page == 1 ? 65536 : stored_page;
  if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return false;
  const auto version_known = [](unsigned char v) { return v == 1 || v == 2; };
  if (!version_known(first[18]) || !version_known(first[19])) return false;
  if (page - first[20] < 480) return false;
  if (first[21] != 64 || first[22] != 32 || first[23] != 32) return false;
  if (big_endian_at(first, 44) > 4) return false;
  return size >= page && size % page == 0;
}

std::vector<FileHead> file_heads_at(std::span<const FileHeadLook> files) {
  std::vector<FileHead> heads(files.size(), FileHead::kUnknown);
  std::vector<HeadTask> tasks;
  std::vector<std::size_t> read_for;  // the file each task reads
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat st;
    if (::fstatat(files[i].dir, files[i].name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      heads[i] = errno == ENOENT ? FileHead::kMissing : FileHead::kUnknown;
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    if (st.st_size == 0) {
      heads[i] = FileHead::kEmpty;
      continue;
    }
    HeadTask task;
    task.dir = files[i].dir;
    task.name = files[i].name.c_str();
    task.device = st.st_dev;
    task.inode = st.st_ino;
    tasks.push_back(task);
    read_for.push_back(i);
  }
  if (tasks.empty()) return heads;
  HeadTasks work{tasks.data(), tasks.size()};
  if (!run_child_look(read_heads_in_child, &work)) return heads;
  for (std::size_t t = 0; t < tasks.size(); ++t) heads[read_for[t]] = head_read(tasks[t]);
  return heads;
}

FileHead file_head_at(int dir, const std::string& name) {
  const FileHeadLook look{dir, name};
  return file_heads_at(std::span<const FileHeadLook>(&look, 1))[0];
}

}  // namespace kestrune::storage
