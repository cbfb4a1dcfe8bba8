// The private folder, exclusive creation, locking and removal of in-memory
// database files.
#include "engine/storage/memdb_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/core/process_id.hpp"

namespace kestrune::storage {

namespace {

// Process-wide: the value before the increment names the file.
std::atomic<std::uint64_t> g_memdb_counter{0};

constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm"};
constexpr std::string_view kNamePrefix = "kestrune_memdb_";
constexpr std::string_view kNameExtension = ".db";

// The main files (device, inode) this process's live guards made and hold.
// SQLite of this process may have any of them open, and opening and closing
// another descriptor of such a file would drop its POSIX locks, so the sweep
// never opens one. A multiset: a file removed and released can hand its
// inode to the next one made before the first guard has left the registry.
class HeldMainFiles {
 public:
  void add(const FileIdentity& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    files_.emplace(file.device, file.inode);
  }
  void remove(const FileIdentity& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = files_.find({file.device, file.inode});
    if (it != files_.end()) files_.erase(it);
  }
  bool holds(dev_t device, ino_t inode) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return files_.count({device, inode}) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::multiset<std::pair<dev_t, ino_t>> files_;
};

HeldMainFiles& held_main_files() {
  static HeldMainFiles* const files = new HeldMainFiles();  // outlives every guard
  return *files;
}

// A descriptor closed with its scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads a decimal number without sign or leading zeros (a lone "0" is one)
// from the front of `text`, up to `limit`; false when there is none or it
// is larger.
bool take_decimal(std::string_view& text, std::uint64_t limit, std::uint64_t& value) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || (digits > 1 && text[0] == '0')) return false;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const auto d = static_cast<std::uint64_t>(text[i] - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  value = v;
  text.remove_prefix(digits);
  return true;
}

// Takes `operation` (LOCK_SH or LOCK_EX) on `fd` without waiting: 0 when
// granted, EWOULDBLOCK when someone holds a conflicting lock, else the
// error that kept the lock from being tested.
int lock_at_once(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Whether `name` in `dir_fd` is a regular file (not a link) of `uid`.
bool is_own_regular_file(int dir_fd, const std::string& name, uid_t uid, struct stat& st) {
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == uid;
}

// Removes the database `name` (a main file's name) with its companions when
// nobody holds a lock on it; returns how many files went.
int remove_if_abandoned(int dir_fd, const std::string& name, uid_t uid) {
  struct stat before;
  // A missing main file keeps its companions (see the header).
  if (!is_own_regular_file(dir_fd, name, uid, before)) return 0;
  // One of this process's live databases: not even opened.
  if (held_main_files().holds(before.st_dev, before.st_ino)) return 0;
  OwnedFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return 0;
  const std::optional<FileIdentity> opened = file_identity_of(fd.get());
  if (!opened || opened->device != before.st_dev || opened->inode != before.st_ino) return 0;
  if (lock_at_once(fd.get(), LOCK_EX) != 0) return 0;  // in use, or not testable
  // Locked: still the file under that name? (Another sweep may have removed
  // it and a new database taken the name since.)
  if (file_identity_of_entry(dir_fd, name) != opened) return 0;
  int removed = 0;
  for (const char* suffix : kCompanionSuffixes) {
    const std::string companion = name + suffix;
    struct stat st;
    if (is_own_regular_file(dir_fd, companion, uid, st) && ::unlinkat(dir_fd, companion.c_str(), 0) == 0)
      ++removed;
  }
  if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  return removed;  // the lock goes with the descriptor, after the names
}

int remove_abandoned_in(int dir_fd) {
  // The listing reads through a descriptor of its own (closedir closes it).
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return 0;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return 0;
  }
  // The main names first, the removals after: unlinking while reading a
  // directory may skip or repeat entries.
  std::set<std::string> databases;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (memdb_file_owner_pid(name) == 0) continue;
    const std::size_t end = name.rfind(kNameExtension) + kNameExtension.size();
    databases.emplace(name.substr(0, end));
  }
  ::closedir(dir);
  const uid_t own_uid = ::geteuid();
  int removed = 0;
  for (const auto& name : databases) removed += remove_if_abandoned(dir_fd, name, own_uid);
  return removed;
}

CommerceError folder_refused(const std::string& path, const std::string& reason) {
  return CommerceError::database("cannot use the in-memory database folder " + path + ": " + reason);
}

// Sets the folder `path`, which `st` described, to mode 0700 through a
// descriptor of it. Reading it may be what the mode lacks (a umask took the
// owner's bits); then the descriptor is an O_PATH one, changed through the
// name /proc gives it, which is no new lookup of the path.
std::optional<std::string> make_folder_private(const std::string& path, const struct stat& st) {
  bool path_only = false;
  int raw = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (raw < 0 && errno == EACCES) {
    path_only = true;
    raw = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (raw < 0) return std::string(std::strerror(errno));
  OwnedFd fd(raw);
  const std::optional<FileIdentity> opened = file_identity_of(fd.get());
  if (!opened || opened->device != st.st_dev || opened->inode != st.st_ino)
    return std::string("it was replaced while it was checked");
  const int changed = path_only ? ::chmod(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), 0700)
                                : ::fchmod(fd.get(), 0700);
  if (changed != 0) return std::string("cannot set its mode to 0700: ") + std::strerror(errno);
  return std::nullopt;
}

CommerceError file_refused(const std::string& what, const std::string& path, int err) {
  return CommerceError::database("cannot " + what + " in-memory database file " + path + ": " +
                                 std::strerror(err));
}

}  // namespace

MemDbGuard::MemDbGuard(std::string path, int lock_fd, FileIdentity identity)
    : path_(std::move(path)), lock_fd_(lock_fd), identity_(identity), owner_pid_(current_process_id()) {
  held_main_files().add(identity_);
}

MemDbGuard::~MemDbGuard() {
  if (owner_pid_ != current_process_id()) {
    // A forked child's copy: the parent still uses the files and holds the
    // registry (whose mutex a thread of the parent may have held at the
    // fork). The lock is the open file's, shared with the parent's
    // descriptor, so closing this copy keeps it.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    return;
  }
  struct stat st;
  if (::lstat(path_.c_str(), &st) != 0) {
    // The main file was removed (a cleaner): its companions are still this
    // database's, as no creator takes a name whose companion exists.
    if (errno == ENOENT)
      for (const char* suffix : kCompanionSuffixes) ::unlink((path_ + suffix).c_str());
  } else if (file_identity_of_entry(AT_FDCWD, path_) == identity_) {
    remove_memdb_files(path_);
  }
  // Another file under the name: it, and the companions with its name, may
  // be another database's, so nothing is removed.
  if (lock_fd_ >= 0) ::close(lock_fd_);
  held_main_files().remove(identity_);
}

void remove_memdb_files(const std::string& path) {
  for (const char* suffix : kCompanionSuffixes) ::unlink((path + suffix).c_str());
  ::unlink(path.c_str());
}

std::string temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? std::string(dir) : std::string("/tmp");
}

std::string memdb_directory() {
  return join_memdb_path(temporary_directory(),
                         std::string(kMemDbFolderPrefix) + std::to_string(static_cast<unsigned long long>(::geteuid())));
}

Result<int, CommerceError> open_memdb_directory(const std::string& path) {
  const bool made = ::mkdir(path.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) {
    return Err(CommerceError::database("cannot create the in-memory database folder " + path + ": " +
                                       std::strerror(errno)));
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Err(folder_refused(path, std::strerror(errno)));
  if (S_ISLNK(st.st_mode)) return Err(folder_refused(path, "it is a link, not a folder"));
  if (!S_ISDIR(st.st_mode)) return Err(folder_refused(path, "it is not a folder"));
  if (st.st_uid != ::geteuid()) return Err(folder_refused(path, "it belongs to another user"));
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return Err(folder_refused(path, std::string("it is open to group or others (mode ") + mode + ")"));
  }
  // The umask narrows the mode mkdir gives, and a folder without the
  // owner's bits would refuse this user for good; only the owner could have
  // put anything in a folder closed to everyone else, so it is repaired.
  if (made || (st.st_mode & 0700) != 0700) {
    if (auto refused = make_folder_private(path, st)) return Err(folder_refused(path, *refused));
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Err(folder_refused(path, std::strerror(errno)));
  const std::optional<FileIdentity> opened = file_identity_of(fd);
  if (!opened || opened->device != st.st_dev || opened->inode != st.st_ino) {
    ::close(fd);
    return Err(folder_refused(path, "it was replaced while it was checked"));
  }
  return fd;
}

std::string join_memdb_path(const std::string& directory, const std::string& file_name) {
  if (directory.empty()) return file_name;
  if (directory.back() == '/') return directory + file_name;
  return directory + "/" + file_name;
}

long long memdb_file_owner_pid(std::string_view name) {
  if (name.substr(0, kNamePrefix.size()) != kNamePrefix) return 0;
  name.remove_prefix(kNamePrefix.size());
  // The pid as getpid gives it, the counter as the process-wide counter can
  // hold it.
  std::uint64_t pid = 0;
  std::uint64_t counter = 0;
  if (!take_decimal(name, INT_MAX, pid) || pid < 1) return 0;
  if (name.empty() || name.front() != '_') return 0;
  name.remove_prefix(1);
  if (!take_decimal(name, UINT64_MAX, counter)) return 0;
  if (name.substr(0, kNameExtension.size()) != kNameExtension) return 0;
  name.remove_prefix(kNameExtension.size());
  if (name.empty()) return static_cast<long long>(pid);
  for (const char* suffix : kCompanionSuffixes)
    if (name == suffix) return static_cast<long long>(pid);
  return 0;
}

int remove_abandoned_memdb_files(const std::string& directory) {
  OwnedFd dir_fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir_fd.ok() ? remove_abandoned_in(dir_fd.get()) : 0;
}

Result<std::shared_ptr<MemDbGuard>, CommerceError> create_memdb_file() {
  const std::string directory = memdb_directory();
  KR_ASSIGN(const int raw_dir_fd, open_memdb_directory(directory));
  // Every creation and removal is relative to the folder opened and checked
  // once.
  OwnedFd dir_fd(raw_dir_fd);
  (void)remove_abandoned_in(dir_fd.get());
  const std::string pid = std::to_string(static_cast<long long>(::getpid()));
  for (int attempt = 0; attempt < kMemDbNameAttempts; ++attempt) {
    const std::uint64_t n = g_memdb_counter.fetch_add(1);
    const std::string name = std::string(kNamePrefix) + pid + "_" + std::to_string(n) + ".db";
    const std::string path = join_memdb_path(directory, name);
    OwnedFd lock(::openat(dir_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.ok()) {
      if (errno == EEXIST) continue;
      return Err(file_refused("create", path, errno));
    }
    // Exactly 0600 whatever the umask: SQLite must open it for writing.
    if (::fchmod(lock.get(), 0600) != 0) {
      const int err = errno;
      ::unlinkat(dir_fd.get(), name.c_str(), 0);
      return Err(file_refused("create", path, err));
    }
    // The lock is taken before the file is used; a sweep that locked the
    // new file in the moment before removes it, and the name is given up.
    const int locked = lock_at_once(lock.get(), LOCK_SH);
    if (locked == EWOULDBLOCK) continue;
    const std::optional<FileIdentity> mine = file_identity_of(lock.get());
    const bool still_named = mine && file_identity_of_entry(dir_fd.get(), name) == mine;
    if (locked != 0) {
      if (still_named) ::unlinkat(dir_fd.get(), name.c_str(), 0);
      return Err(file_refused("lock", path, locked));
    }
    if (!still_named) continue;  // swept between its creation and the lock
    // The companions must be ours as well: a "-wal" left by another database
    // would be read into the new one.
    bool taken = false;
    int companion_error = 0;
    std::string created_companions[2];
    for (int i = 0; i < 2 && !taken && companion_error == 0; ++i) {
      const std::string companion = name + kCompanionSuffixes[i];
      const int fd = ::openat(dir_fd.get(), companion.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        created_companions[i] = companion;
        if (::fchmod(fd, 0600) != 0) companion_error = errno;
        ::close(fd);
      } else if (errno == EEXIST) {
        taken = true;
      } else {
        companion_error = errno;
      }
    }
    if (taken || companion_error != 0) {
      for (const auto& c : created_companions)
        if (!c.empty()) ::unlinkat(dir_fd.get(), c.c_str(), 0);
      ::unlinkat(dir_fd.get(), name.c_str(), 0);
      if (taken) continue;
      return Err(file_refused("create", path, companion_error));
    }
    return std::make_shared<MemDbGuard>(path, lock.release(), *mine);
  }
  return Err(CommerceError::database("cannot create in-memory database file in " + directory +
                                     ": every name tried is taken"));
}

}  // namespace kestrune::storage
