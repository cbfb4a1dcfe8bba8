#include "engine/sync/files_lock.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#include "engine/core/process_id.hpp"
#include "engine/sync/file_store.hpp"

namespace kestrune::sync {

struct SyncFilesLock::Held {
  int fd = -1;
  // The process that took the lock; in any other the descriptor is not its
  // own (the fork handler closed it there).
  pid_t owner = 0;
};

namespace {

// Every lock held in this process, for the fork handler. Its mutex is taken
// by the forking thread before the fork and let go on both sides after it,
// so a child never finds it held by a thread it does not have.
struct HeldLocks {
  std::mutex mutex;
  std::unordered_set<SyncFilesLock::Held*> locks;
};

HeldLocks* g_held_locks = nullptr;

HeldLocks& held_locks() {
  static HeldLocks* const locks = [] {
    auto* created = new HeldLocks();  // outlives every lock
    g_held_locks = created;
    (void)::pthread_atfork([] { g_held_locks->mutex.lock(); }, [] { g_held_locks->mutex.unlock(); },
                           [] {
                             // The child's copy of each open lock file goes:
                             // the parent's lock stays held by the parent's.
                             for (SyncFilesLock::Held* held : g_held_locks->locks) {
                               if (held->fd >= 0) ::close(held->fd);
                               held->fd = -1;
                             }
                             g_held_locks->locks.clear();
                             g_held_locks->mutex.unlock();
                           });
    return created;
  }();
  return *locks;
}

void release_held(SyncFilesLock::Held* held) {
  if (held == nullptr) return;
  {
    // Under the registry's mutex, so that no child forked meanwhile keeps a
    // copy of the lock file that its fork handler does not know.
    std::lock_guard<std::mutex> guard(held_locks().mutex);
    held_locks().locks.erase(held);
    // Closing the lock file lets the lock go.
    if (held->fd >= 0 && held->owner == current_process_id()) ::close(held->fd);
  }
  delete held;
}

}  // namespace

std::string lock_path_for(const std::string& path) { return path + ".lock"; }

SyncFilesLock::SyncFilesLock(SyncFilesLock&& o) noexcept : held_(std::move(o.held_)) {}

SyncFilesLock& SyncFilesLock::operator=(SyncFilesLock&& o) noexcept {
  if (this != &o) {
    release_held(held_.release());
    held_ = std::move(o.held_);
  }
  return *this;
}

SyncFilesLock::~SyncFilesLock() { release_held(held_.release()); }

SyncResult<SyncFilesLock> SyncFilesLock::take(const std::string& path, std::string_view what) {
  if (path.find('\0') != std::string::npos)
    return Err(SyncError::storage("lock " + std::string(what) + " failed: " + std::string(kNulInPath)));
  const std::filesystem::path file(path);
  const std::filesystem::path dir = file.parent_path();
  const std::string lock_path = lock_path_for(path);
  const std::string lock_name = std::filesystem::path(lock_path).filename().string();
  auto fail = [&](int err) {
    return SyncError::storage("lock " + std::string(what) + " failed: lock file " + lock_path + ": " +
                              os_error_text(err));
  };
  KR_ASSIGN(int folder, open_sync_folder(dir, what, "lock "));
  // No fork may come between the open and the registration: a child would
  // keep a copy of the lock file open that its fork handler does not know.
  std::unique_lock<std::mutex> guard(held_locks().mutex);
  // Non-blocking, so that a FIFO planted at the name is refused instead of
  // waiting for a writer; no link followed.
  const int fd = ::openat(folder, lock_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  const int open_err = errno;
  struct stat planted {};
  // A link at the name is refused as a sync file that is not the user's own.
  const bool link = fd < 0 && open_err == ELOOP && ::fstatat(folder, lock_name.c_str(), &planted, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(folder);
  if (fd < 0) {
    if (link)
      if (auto refused = refuse_unsafe_file(planted, lock_path, "lock ", what)) return Err(std::move(*refused));
    return Err(fail(open_err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Err(fail(err));
  }
  if (auto refused = refuse_unsafe_file(st, lock_path, "lock ", what)) {
    ::close(fd);
    return Err(std::move(*refused));
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err != EWOULDBLOCK) return Err(fail(err));
    const std::string folder_text = dir.empty() ? std::string(".") : dir.string();
    return Err(SyncError::storage(
        "sync folder " + folder_text + " is in use by another SyncRuntime, in this process or another (it holds " +
        lock_path + "): one runtime at a time may use a sync folder's files. Release that runtime (drop every "
        "reference to it) or stop its process, then open this one again; a process that needs a runtime of its "
        "own needs a sync folder of its own"));
  }
  auto held = std::make_unique<Held>();
  held->fd = fd;
  held->owner = current_process_id();
  held_locks().locks.insert(held.get());
  guard.unlock();
  SyncFilesLock lock;
  lock.held_ = std::move(held);
  return lock;
}

}  // namespace kestrune::sync
