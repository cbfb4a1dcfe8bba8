// The private folder, exclusive creation, locking and removal of in-memory
// database files.
#include "engine/storage/memdb_file.hpp"

#include "engine/storage/connection.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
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
#include <vector>

#include "engine/core/process_id.hpp"

namespace kestrune::storage {

namespace {

// Process-wide: the value before the increment names the file.
std::atomic<std::uint64_t> g_memdb_counter{0};

constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm"};
constexpr std::string_view kNamePrefix = "kestrune_memdb_";
constexpr std::string_view kNameExtension = ".db";
constexpr std::string_view kDescriptorPaths = "/proc/self/fd/";
// The part mkdtemp fills in a private folder's name.
constexpr std::size_t kUniqueSuffixSize = 6;
constexpr int kPrivateFolderAttempts = 10;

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
  std::mutex& mutex() const { return mutex_; }

 private:
  mutable std::mutex mutex_;
  std::multiset<std::pair<dev_t, ino_t>> files_;
};

// A forked child has only the thread that forked; a mutex of the process
// another thread held at the fork would stay held in the child for ever. So
// each registry's mutex is taken by the forking thread before the fork and
// let go on both sides after it (its holders wait on nothing while holding
// it).
HeldMainFiles* g_held_main_files = nullptr;

HeldMainFiles& held_main_files() {
  static HeldMainFiles* const files = [] {
    auto* created = new HeldMainFiles();  // outlives every guard
    g_held_main_files = created;
    (void)::pthread_atfork([] { g_held_main_files->mutex().lock(); },
                           [] { g_held_main_files->mutex().unlock(); },
                           [] { g_held_main_files->mutex().unlock(); });
    return created;
  }();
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

// A folder opened for in-memory files: the descriptor and the path texts name.
struct OpenedFolder {
  int fd = -1;
  std::string path;
};

std::string private_folder_prefix() {
  return std::string(kMemDbFolderPrefix) + std::to_string(static_cast<unsigned long long>(::geteuid())) + "-";
}

// Whether `name` is one of this user's private folders as mkdtemp names them.
bool is_private_folder_name(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + kUniqueSuffixSize || name.substr(0, prefix.size()) != prefix) return false;
  for (const char c : name.substr(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// XDG_RUNTIME_DIR when it is set and a folder of this user closed to
// everyone else.
std::optional<std::string> own_runtime_directory() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir == nullptr || *dir == '\0') return std::nullopt;
  struct stat st;
  if (::lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::nullopt;
  return std::string(dir);
}

// The folder mkdtemp made for this process, kept open (and its shared lock
// held) for the process's life so that later in-memory databases use it
// too and no sweep removes it meanwhile.
struct MadeFolder {
  std::mutex mutex;
  int fd = -1;
  std::string path;
  std::string temporary_folder;  // the one it was made in
};

MadeFolder* g_made_folder = nullptr;

MadeFolder& made_folder() {
  static MadeFolder* const folder = [] {
    auto* created = new MadeFolder();  // outlives every guard
    g_made_folder = created;
    (void)::pthread_atfork([] { g_made_folder->mutex.lock(); }, [] { g_made_folder->mutex.unlock(); },
                           [] { g_made_folder->mutex.unlock(); });
    return created;
  }();
  return *folder;
}

// Makes a fresh private folder in the temporary folder, or reuses the one
// this process made; none when it cannot.
std::optional<OpenedFolder> open_made_folder() {
  MadeFolder& made = made_folder();
  const std::lock_guard<std::mutex> lock(made.mutex);
  const std::string temporary_folder = temporary_directory();
  struct stat st;
  if (made.fd >= 0 && made.temporary_folder == temporary_folder && ::fstat(made.fd, &st) == 0 &&
      st.st_nlink > 0) {
    const int fd = ::fcntl(made.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    return OpenedFolder{fd, made.path};
  }
  // Removed by someone, or the temporary folder changed: make another (the
  // old one, its lock let go, is swept once it is empty).
  if (made.fd >= 0) ::close(made.fd);
  made.fd = -1;
  for (int attempt = 0; attempt < kPrivateFolderAttempts; ++attempt) {
    std::string path = join_memdb_path(temporary_folder, private_folder_prefix() + "XXXXXX");
    if (::mkdtemp(path.data()) == nullptr) return std::nullopt;
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Only this user (or root) can have made a folder owned by this user.
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::fchmod(fd.get(), 0700) != 0) continue;
    // A sweep holding the lock is removing it (empty, and not yet locked).
    if (lock_at_once(fd.get(), LOCK_SH) != 0) continue;
    if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) continue;
    const int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    made.fd = fd.release();
    made.path = path;
    made.temporary_folder = temporary_folder;
    return OpenedFolder{copy, path};
  }
  return std::nullopt;
}

// The fixed private folder, else the other private folders in the order
// the header gives; the fixed folder's refusal when none can be had.
Result<OpenedFolder, CommerceError> open_private_folder() {
  const std::string fixed = memdb_directory();
  auto opened = open_memdb_directory(fixed);
  if (opened.ok()) return OpenedFolder{opened.value(), fixed};
  if (auto runtime = own_runtime_directory()) {
    const std::string folder =
        join_memdb_path(*runtime, std::string(kMemDbFolderPrefix) +
                                      std::to_string(static_cast<unsigned long long>(::geteuid())));
    auto in_runtime = open_memdb_directory(folder);
    if (in_runtime.ok()) return OpenedFolder{in_runtime.value(), folder};
  }
  if (auto made = open_made_folder()) return *made;
  return Err(std::move(opened).error());
}

// Whether "/proc/self/fd/<fd>" leads to the folder `fd` refers to, and
// SQLite can be handed such names.
bool descriptor_names_work(int fd) {
  if (descriptor_path_vfs() == nullptr) return false;
  const std::optional<FileIdentity> folder = file_identity_of(fd);
  return folder && file_identity_at(std::string(kDescriptorPaths) + std::to_string(fd)) == folder;
}

}  // namespace

MemDbGuard::MemDbGuard(std::string path, int dir_fd, std::string name, int lock_fd, FileIdentity identity,
                       bool through_descriptor)
    : path_(std::move(path)),
      dir_fd_(dir_fd),
      name_(std::move(name)),
      lock_fd_(lock_fd),
      identity_(identity),
      owner_pid_(current_process_id()) {
  if (through_descriptor) {
    open_name_ = std::string(kDescriptorPaths) + std::to_string(dir_fd_) + "/" + name_;
    vfs_ = descriptor_path_vfs();
  } else {
    open_name_ = path_;
  }
  held_main_files().add(identity_);
}

MemDbGuard::~MemDbGuard() {
  if (owner_pid_ != current_process_id()) {
    // A forked child's copy: the parent still uses the files and holds the
    // registry (whose mutex a thread of the parent may have held at the
    // fork). The lock is the open file's, shared with the parent's
    // descriptor, so closing this copy keeps it.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
    return;
  }
  // Through the folder's descriptor: the files are the ones this guard made
  // wherever the folder's name leads now.
  struct stat st;
  if (::fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // The main file was removed (a cleaner): its companions are still this
    // database's, as no creator takes a name whose companion exists.
    if (errno == ENOENT)
      for (const char* suffix : kCompanionSuffixes) ::unlinkat(dir_fd_, (name_ + suffix).c_str(), 0);
  } else if (file_identity_of_entry(dir_fd_, name_) == identity_) {
    for (const char* suffix : kCompanionSuffixes) ::unlinkat(dir_fd_, (name_ + suffix).c_str(), 0);
    ::unlinkat(dir_fd_, name_.c_str(), 0);
  }
  // Another file under the name: it, and the companions with its name, may
  // be another database's, so nothing is removed.
  if (lock_fd_ >= 0) ::close(lock_fd_);
  if (dir_fd_ >= 0) ::close(dir_fd_);
  held_main_files().remove(identity_);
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

std::optional<std::string> folder_others_may_rename_in(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  const std::string path = resolved;
  std::free(resolved);
  const uid_t me = ::geteuid();
  const auto another = [me](uid_t uid) { return uid != me && uid != 0; };
  // Each entry on the way, from the folder itself up to the one under "/".
  for (std::size_t end = path.size(); end > 1;) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::string entry = path.substr(0, end);
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat in;
    struct stat of;
    if (::lstat(parent.c_str(), &in) != 0 || ::lstat(entry.c_str(), &of) != 0) return parent;
    const bool writable_by_others = (in.st_mode & 022) != 0;
    const bool sticky = (in.st_mode & S_ISVTX) != 0;
    if (another(in.st_uid) || (writable_by_others && (!sticky || another(of.st_uid)))) return parent;
    end = slash;
  }
  return std::nullopt;
}

int remove_abandoned_private_folders(const std::string& temporary_folder) {
  OwnedFd tmp_fd(::open(temporary_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!tmp_fd.ok()) return 0;
  const std::string prefix = private_folder_prefix();
  std::vector<std::string> names;
  {
    const int list_fd = ::openat(tmp_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list_fd < 0) return 0;
    DIR* dir = ::fdopendir(list_fd);
    if (dir == nullptr) {
      ::close(list_fd);
      return 0;
    }
    while (const dirent* entry = ::readdir(dir))
      if (is_private_folder_name(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  const uid_t me = ::geteuid();
  int removed = 0;
  for (const auto& name : names) {
    struct stat st;
    if (::fstatat(tmp_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != me || (st.st_mode & 077) != 0)
      continue;
    OwnedFd fd(::openat(tmp_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) continue;
    const std::optional<FileIdentity> opened = file_identity_of(fd.get());
    if (!opened || opened->device != st.st_dev || opened->inode != st.st_ino) continue;
    (void)remove_abandoned_in(fd.get());
    // A process using the folder holds its lock (this one's too, through
    // another descriptor); an empty folder nobody holds goes, while the lock
    // keeps a process that just made it from taking it meanwhile.
    if (lock_at_once(fd.get(), LOCK_EX) != 0) continue;
    if (file_identity_of_entry(tmp_fd.get(), name) != opened) continue;
    if (::unlinkat(tmp_fd.get(), name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

Result<std::shared_ptr<MemDbGuard>, CommerceError> create_memdb_file(bool through_descriptor) {
  KR_ASSIGN(OpenedFolder folder, open_private_folder());
  const std::string directory = folder.path;
  // Every creation and removal is relative to the folder opened and checked
  // once.
  OwnedFd dir_fd(folder.fd);
  (void)remove_abandoned_in(dir_fd.get());
  (void)remove_abandoned_private_folders(temporary_directory());
  // SQLite opens by name: through the folder's descriptor where /proc gives
  // one, else only a path nobody else can redirect.
  through_descriptor = through_descriptor && descriptor_names_work(dir_fd.get());
  if (!through_descriptor) {
    if (auto open_in = folder_others_may_rename_in(directory)) {
      return Err(folder_refused(directory, "another user may rename entries in " + *open_in +
                                               ", and without /proc/self/fd the files cannot be opened "
                                               "through a descriptor of the folder"));
    }
  }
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
    const int lock_fd = lock.release();
    return std::make_shared<MemDbGuard>(path, dir_fd.release(), name, lock_fd, *mine, through_descriptor);
  }
  return Err(CommerceError::database("cannot create in-memory database file in " + directory +
                                     ": every name tried is taken"));
}

}  // namespace kestrune::storage
