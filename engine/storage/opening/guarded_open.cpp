// SQLite's unix calls on shop files through the folder their checks walked:
// no link followed, companions made with the main file's group and mode,
// the opened file noted.
#include "engine/storage/opening/guarded_open.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/held_folder.hpp"

namespace kestrune::storage {

namespace {

using OpenCall = int (*)(const char*, int, int);
using FstatCall = int (*)(int, struct stat*);
using AccessCall = int (*)(const char*, int);
using StatCall = int (*)(const char*, struct stat*);
using UnlinkCall = int (*)(const char*);
using ReadlinkCall = ssize_t (*)(const char*, char*, std::size_t);
using MkdirCall = int (*)(const char*, mode_t);
using OpenDirectoryCall = int (*)(const char*, int*);

OpenCall g_real_open = nullptr;
FstatCall g_real_fstat = nullptr;
AccessCall g_real_access = nullptr;
StatCall g_real_stat = nullptr;
StatCall g_real_lstat = nullptr;
UnlinkCall g_real_unlink = nullptr;
ReadlinkCall g_real_readlink = nullptr;
MkdirCall g_real_mkdir = nullptr;
OpenDirectoryCall g_real_open_directory = nullptr;

// Rounds of making a companion and opening it when another process's last
// connection removes it in between (its closing checkpoint deletes the log).
constexpr int kCompanionAttempts = 8;
// Temporary names tried for a companion in the making when others are taken.
constexpr int kTemporaryNameAttempts = 8;
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

struct Registration {
  const GuardedShopPath* owner;
  std::string path;    // the shop's main file
  std::string folder;  // its folder, as held
  std::string base;    // the main file's name in it
  std::shared_ptr<const HeldFolder> held;
};

// The registered shop paths, one entry per registration. Its mutex is taken
// inside SQLite's own mutexes (a "-shm" opens under one), and only briefly,
// waiting on nothing: a fork takes it after SQLite's (see
// install_guarded_open) so that a child never inherits it held.
std::mutex& registry_mutex() {
  static auto* mutex = new std::mutex();  // outlives every opening
  return *mutex;
}
std::vector<Registration>& registry() {
  static auto* entries = new std::vector<Registration>();
  return *entries;
}

thread_local OpenedFileCapture* t_capture = nullptr;
// An open of SQLite's on this thread failed for want of a descriptor.
thread_local bool t_descriptors_ran_out = false;

std::atomic<CompanionStepHook> g_companion_step{nullptr};

void step(CompanionStep at) {
  if (const CompanionStepHook hook = g_companion_step.load(std::memory_order_acquire)) hook(at);
}

std::pair<std::string_view, std::string_view> split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {slash == 0 ? std::string_view("/") : path.substr(0, slash), path.substr(slash + 1)};
}

bool same_folder(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// `folder` (absolute) walked from "/" one part at a time, each opened from
// the one before with no link followed and looked at through its own
// descriptor; null (and `error` set) where the way cannot be walked so.
std::shared_ptr<HeldFolder> walk_folder(const std::string& folder, int* error) {
  *error = 0;
  if (folder.empty() || folder.front() != '/') {
    *error = EINVAL;
    return nullptr;
  }
  auto held = std::make_shared<HeldFolder>();
  held->path = folder;
  int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *error = errno;
    if (fd >= 0) (void)::close(fd);
    return nullptr;
  }
  held->way.emplace_back("/", st);
  std::string at;
  for (std::size_t from = 1; from <= folder.size();) {
    const std::size_t slash = folder.find('/', from);
    const std::size_t end = slash == std::string::npos ? folder.size() : slash;
    if (end > from) {
      const std::string part = folder.substr(from, end - from);
      if (part == "." || part == "..") {
        (void)::close(fd);
        *error = EINVAL;
        return nullptr;
      }
      const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int failed = errno;
      (void)::close(fd);
      fd = next;
      if (fd < 0 || ::fstat(fd, &st) != 0) {
        *error = fd < 0 ? failed : errno;
        if (fd >= 0) (void)::close(fd);
        return nullptr;
      }
      at += "/" + part;
      held->way.emplace_back(at, st);
    }
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  // Opened for reading where this user may read it, through the
  // descriptor itself ("." looks up no name), for SQLite's folder syncs.
  const int readable = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat again;
  if (readable >= 0 && ::fstat(readable, &again) == 0 && same_folder(again, st)) {
    (void)::close(fd);
    fd = readable;
    held->readable = true;
  } else if (readable >= 0) {
    (void)::close(readable);
  }
  held->fd = fd;
  return held;
}

// The held folder of the folder `folder`, where one is registered.
std::shared_ptr<const HeldFolder> held_folder_locked(std::string_view folder) {
  for (const Registration& known : registry())
    if (known.folder == folder) return known.held;
  return nullptr;
}

bool shop_file_of(const Registration& known, std::string_view last) {
  if (last == known.base) return true;
  for (std::string_view suffix : kCompanionSuffixes)
    if (last.size() == known.base.size() + suffix.size() && last.substr(0, known.base.size()) == known.base &&
        last.substr(known.base.size()) == suffix)
      return true;
  return false;
}

// The folders SQLite is given for the held ones: "<root>/<n>", under a
// root of random hex digits that no host's path names (made once per
// process; a forked child keeps the registry and its names). SQLite's
// calls on these names alone are served through the held folders, so only
// the engine's own connections, which are opened by them, are touched: a
// host's connection of a shop's path (Python's sqlite3 module) opens what
// the path leads to, as any other file. SQLite opens the "-wal" and "-shm"
// lazily, on whatever thread reads first, and removes them on whatever
// thread closes last: a name carries the way to the held folder to each
// of those, where a per-thread scope would not.
const std::string& sqlite_names_root() {
  static const std::string* const root = new std::string("/" + temporary_file_name(".kestrune-held-"));
  return *root;
}

std::atomic<unsigned long long> g_next_sqlite_folder{1};

bool in_sqlite_names(std::string_view path) {
  const std::string& root = sqlite_names_root();
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// The held folder and name of `name` where it is the name SQLite was given
// for a registered shop's main file or one of its companions.
std::shared_ptr<const HeldFolder> registered_file(std::string_view name, std::string* base) {
  const auto [folder, last] = split(name);
  if (folder.empty() || !in_sqlite_names(folder)) return nullptr;
  std::lock_guard<std::mutex> lock(registry_mutex());
  for (const Registration& known : registry()) {
    if (known.held->sqlite_path != folder || !shop_file_of(known, last)) continue;
    *base = std::string(last);
    return known.held;
  }
  return nullptr;
}

// What the walk of a held folder saw at `path` where it is that folder or
// one on its way.
bool walked_folder(std::string_view path, struct stat* st) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::lock_guard<std::mutex> lock(registry_mutex());
  for (const Registration& known : registry()) {
    const std::string& folder = known.held->path;
    if (folder.size() < path.size() || folder.compare(0, path.size(), path) != 0) continue;
    if (folder.size() != path.size() && path != "/" && folder[path.size()] != '/') continue;
    // The held folder itself as it is now; those on its way as they were.
    if (folder.size() == path.size()) return ::fstat(known.held->fd, st) == 0;
    for (const auto& [at, seen] : known.held->way) {
      if (at == path) {
        *st = seen;
        return true;
      }
    }
  }
  return false;
}

// SQLite's making of a full path of a held folder's name looks at each
// folder on the way for a link: the root of the names and each held
// folder's name are folders (the held folder's own look, which is no link).
bool sqlite_names_folder(std::string_view path, struct stat* st) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (!in_sqlite_names(path)) return false;
  const bool root = path.size() == sqlite_names_root().size();
  std::lock_guard<std::mutex> lock(registry_mutex());
  for (const Registration& known : registry())
    if (root || known.held->sqlite_path == path) return ::fstat(known.held->fd, st) == 0;
  return false;
}

// Makes the companion `base` in the held folder, after its main file
// `main_base` (above); false when it could not be made (SQLite's own
// opening then makes it or says why).
bool make_companion(const HeldFolder& folder, const std::string& base, const std::string& main_base) {
  const int dir = folder.fd;
  struct stat main_st;
  if (::fstatat(dir, main_base.c_str(), &main_st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(main_st.st_mode))
    return false;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temp = temporary_file_name(".kestrune-companion-");
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return false;
  step(CompanionStep::kTemporaryMade);
  // As SQLite gives its companions: the main file's owner too where root
  // makes them, else this user's own, with the main file's group.
  if (::geteuid() == 0)
    (void)::fchown(fd, main_st.st_uid, main_st.st_gid);
  else
    (void)::fchown(fd, static_cast<uid_t>(-1), main_st.st_gid);
  // Whatever the umask: fchmod does not ask it.
  (void)::fchmod(fd, main_st.st_mode & 0777);
  // Closed before it has its name: no connection of this process can hold
  // a lock on it yet, so its closing drops none.
  (void)::close(fd);
  step(CompanionStep::kModeGiven);
  bool placed = ::renameat2(dir, temp.c_str(), dir, base.c_str(), RENAME_NOREPLACE) == 0;
  if (!placed && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a link fails as well where the name
    // is taken.
    placed = ::linkat(dir, temp.c_str(), dir, base.c_str(), 0) == 0;
    (void)::unlinkat(dir, temp.c_str(), 0);
  } else if (!placed) {
    (void)::unlinkat(dir, temp.c_str(), 0);  // taken: the one there is opened
  }
  if (placed) step(CompanionStep::kInPlace);
  return true;
}

// The main file's name of the companion `base`.
std::optional<std::string> main_of(const std::string& base) {
  for (std::string_view suffix : kCompanionSuffixes)
    if (base.size() > suffix.size() && std::string_view(base).substr(base.size() - suffix.size()) == suffix)
      return base.substr(0, base.size() - suffix.size());
  return std::nullopt;
}

// The registered file whose open last met a link at its name on this
// thread. SQLite opens a file read-only when its read-write open fails for
// any reason but EISDIR: a link there for a moment (a member swapping the
// name) would otherwise leave a connection read-only on the right file,
// every write of it refused. So the read-only try that follows at once
// fails as well, and the opening is tried again.
thread_local std::string t_link_met_at;

int open_registered(const HeldFolder& held, const std::string& base, int flags, int mode) {
  const int dir = held.fd;
  const std::optional<std::string> main = main_of(base);
  if (!main || (flags & O_CREAT) == 0 || (flags & O_EXCL) != 0) return ::openat(dir, base.c_str(), flags, mode);
  for (int attempt = 0; attempt < kCompanionAttempts; ++attempt) {
    const int fd = ::openat(dir, base.c_str(), flags & ~O_CREAT, mode);
    if (fd >= 0 || errno != ENOENT) return fd;
    if (!make_companion(held, base, *main)) break;
  }
  return ::openat(dir, base.c_str(), flags, mode);
}

int guarded_open_file(const char* name, int flags, int mode) {
  std::string base;
  const std::shared_ptr<const HeldFolder> held = registered_file(name, &base);
  if (!held) return g_real_open(name, t_capture != nullptr ? flags | O_NOFOLLOW : flags, mode);
  if ((flags & O_ACCMODE) == O_RDONLY && t_link_met_at == name) {
    t_link_met_at.clear();
    errno = ELOOP;
    return -1;
  }
  const int fd = open_registered(*held, base, flags | O_NOFOLLOW, mode);
  if (fd < 0 && errno == ELOOP) {
    t_link_met_at = name;
    if (t_capture != nullptr) t_capture->note_link();
  } else {
    t_link_met_at.clear();
  }
  return fd;
}

int guarded_open(const char* name, int flags, int mode) {
  const int fd = guarded_open_file(name, flags, mode);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) t_descriptors_ran_out = true;
  return fd;
}

int guarded_fstat(int fd, struct stat* st) {
  const int rc = g_real_fstat(fd, st);
  if (rc == 0 && t_capture != nullptr) {
    FileIdentity file;
    file.device = st->st_dev;
    file.inode = st->st_ino;
    t_capture->note(file, fd);
  }
  return rc;
}

int guarded_access(const char* name, int mode) {
  std::string base;
  if (const auto held = registered_file(name, &base)) return ::faccessat(held->fd, base.c_str(), mode, 0);
  return g_real_access(name, mode);
}

int guarded_stat(const char* name, struct stat* st) {
  std::string base;
  if (const auto held = registered_file(name, &base)) return ::fstatat(held->fd, base.c_str(), st, 0);
  return g_real_stat(name, st);
}

int guarded_lstat(const char* name, struct stat* st) {
  std::string base;
  if (const auto held = registered_file(name, &base)) {
    const int rc = ::fstatat(held->fd, base.c_str(), st, AT_SYMLINK_NOFOLLOW);
    // SQLite refuses a link it finds here before it opens anything (its
    // SQLITE_OPEN_NOFOLLOW look while making the full path): that is a name
    // changed as it opened too, though the name may be back by the time
    // the opening looks again.
    if (rc == 0 && S_ISLNK(st->st_mode) && t_capture != nullptr) t_capture->note_link();
    return rc;
  }
  if (sqlite_names_folder(name, st)) return 0;
  return g_real_lstat(name, st);
}

int guarded_unlink(const char* name) {
  std::string base;
  if (const auto held = registered_file(name, &base)) return ::unlinkat(held->fd, base.c_str(), 0);
  return g_real_unlink(name);
}

ssize_t guarded_readlink(const char* name, char* buffer, std::size_t size) {
  std::string base;
  if (const auto held = registered_file(name, &base)) return ::readlinkat(held->fd, base.c_str(), buffer, size);
  return g_real_readlink(name, buffer, size);
}

int guarded_mkdir(const char* name, mode_t mode) {
  std::string base;
  if (const auto held = registered_file(name, &base)) return ::mkdirat(held->fd, base.c_str(), mode);
  return g_real_mkdir(name, mode);
}

// SQLite's open of a file's folder, to sync it once a file in it was made
// or removed: the held folder itself. A folder held by a path descriptor
// takes no sync: SQLite then goes on without it, as where it may not read
// the folder.
int guarded_open_directory(const char* name, int* fd) {
  std::string base;
  if (const auto held = registered_file(name, &base)) {
    *fd = held->readable ? ::fcntl(held->fd, F_DUPFD_CLOEXEC, 3) : -1;
    return *fd >= 0 ? SQLITE_OK : SQLITE_CANTOPEN;
  }
  return g_real_open_directory(name, fd);
}

template <typename Call>
bool replace(sqlite3_vfs* vfs, const char* name, Call& real, Call guarded) {
  real = reinterpret_cast<Call>(vfs->xGetSystemCall(vfs, name));
  if (real == nullptr) return false;
  return vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(guarded)) == SQLITE_OK;
}

}  // namespace

void OpenedFileCapture::note_link() { link_met_ = true; }

void OpenedFileCapture::note(const FileIdentity& file, int descriptor) {
  if (file_ && !(*file_ == file)) several_ = true;
  file_ = file;
  descriptor_ = descriptor;
}

void install_guarded_open(bool before_sqlite) {
  if (before_sqlite) {
    (void)::pthread_atfork([] { registry_mutex().lock(); }, [] { registry_mutex().unlock(); },
                           [] { registry_mutex().unlock(); });
    return;
  }
  sqlite3_vfs* unix_vfs = sqlite3_vfs_find("unix");
  if (unix_vfs == nullptr || unix_vfs->iVersion < 3 || unix_vfs->xGetSystemCall == nullptr) return;
  (void)replace(unix_vfs, "open", g_real_open, &guarded_open);
  (void)replace(unix_vfs, "fstat", g_real_fstat, &guarded_fstat);
  (void)replace(unix_vfs, "access", g_real_access, &guarded_access);
  (void)replace(unix_vfs, "stat", g_real_stat, &guarded_stat);
  (void)replace(unix_vfs, "lstat", g_real_lstat, &guarded_lstat);
  (void)replace(unix_vfs, "unlink", g_real_unlink, &guarded_unlink);
  (void)replace(unix_vfs, "readlink", g_real_readlink, &guarded_readlink);
  (void)replace(unix_vfs, "mkdir", g_real_mkdir, &guarded_mkdir);
  (void)replace(unix_vfs, "openDirectory", g_real_open_directory, &guarded_open_directory);
}

GuardedShopPath::GuardedShopPath(std::string path) : path_(std::move(path)) {
  std::shared_ptr<HeldFolder> walked = walk_folder(std::string(split(path_).first), &walk_error_);
  if (walked) hold(std::move(walked));
}

GuardedShopPath::GuardedShopPath(std::string path, std::shared_ptr<HeldFolder> walked) : path_(std::move(path)) {
  if (!walked || walked->path != split(path_).first) {
    walk_error_ = EINVAL;
    return;
  }
  hold(std::move(walked));
}

void GuardedShopPath::hold(std::shared_ptr<HeldFolder> walked) {
  const auto [folder_view, base_view] = split(path_);
  const std::string folder(folder_view);
  std::lock_guard<std::mutex> lock(registry_mutex());
  std::shared_ptr<const HeldFolder> held = held_folder_locked(folder);
  if (held && !same_folder(held->way.back().second, walked->way.back().second)) {
    walk_error_ = EXDEV;
    return;
  }
  if (!held) {
    walked->sqlite_path = sqlite_names_root() + "/" + std::to_string(g_next_sqlite_folder.fetch_add(1));
    held = std::move(walked);
  }
  sqlite_name_ = held->sqlite_path + "/" + std::string(base_view);
  registry().push_back(Registration{this, path_, folder, std::string(base_view), std::move(held)});
  held_ = true;
}

bool held_folder_under(const std::string& folder, struct stat* st) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  const std::shared_ptr<const HeldFolder> held = held_folder_locked(folder);
  return held && ::fstat(held->fd, st) == 0;
}

bool held_way_link(const std::string& folder, std::string* link, uid_t* owner) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  // The latest walk first: the opening that asks is the last registered.
  for (auto it = registry().rbegin(); it != registry().rend(); ++it) {
    const HeldFolder& held = *it->held;
    for (std::size_t i = 0; i < held.way.size() && i < held.reached_through.size(); ++i) {
      if (held.way[i].first != folder) continue;
      if (held.reached_through[i].first.empty()) return false;
      *link = held.reached_through[i].first;
      *owner = held.reached_through[i].second;
      return true;
    }
  }
  return false;
}

std::vector<PassedFolder> held_passed_folders(const std::string& folder) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  for (auto it = registry().rbegin(); it != registry().rend(); ++it)
    if (it->held->path == folder) return it->held->passed;
  return {};
}

bool held_way_root(const std::string& path, struct stat* st) {
  const std::string_view folder = split(path).first;
  std::lock_guard<std::mutex> lock(registry_mutex());
  const std::shared_ptr<const HeldFolder> held = held_folder_locked(folder);
  if (!held || held->way.empty()) return false;
  *st = held->way.front().second;
  return true;
}

bool take_descriptors_ran_out() { return std::exchange(t_descriptors_ran_out, false); }

GuardedShopPath::~GuardedShopPath() {
  std::shared_ptr<const HeldFolder> last;  // closed outside the mutex
  std::lock_guard<std::mutex> lock(registry_mutex());
  auto& entries = registry();
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [this](const Registration& known) { return known.owner == this; });
  if (it != entries.end()) {
    last = std::move(it->held);
    entries.erase(it);
  }
}

int HeldName::dir() const { return folder_ ? folder_->fd : AT_FDCWD; }

namespace {

bool removed(const HeldFolder& folder) {
  struct stat st;
  return ::fstat(folder.fd, &st) == 0 && st.st_nlink == 0;
}

}  // namespace

HeldName held_name(const std::string& path, bool while_there) {
  HeldName at;
  const auto [folder, last] = split(path);
  if (!folder.empty() && !last.empty() && last != "." && last != "..") {
    std::lock_guard<std::mutex> lock(registry_mutex());
    for (const Registration& known : registry()) {
      if (known.folder != folder) continue;
      at.folder_ = known.held;
      at.shop_file_ = at.shop_file_ || shop_file_of(known, last);
    }
  }
  if (while_there && at.folder_ && removed(*at.folder_)) {
    at.folder_ = nullptr;
    at.shop_file_ = false;
  }
  at.name_ = at.folder_ ? std::string(last) : path;
  return at;
}

int held_folder_copy(const std::string& folder) {
  std::string_view name = folder;
  if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  std::lock_guard<std::mutex> lock(registry_mutex());
  const std::shared_ptr<const HeldFolder> held = held_folder_locked(name);
  return held && held->readable && !removed(*held) ? ::fcntl(held->fd, F_DUPFD_CLOEXEC, 0) : -1;
}

int held_lstat(const std::string& path, struct stat* st) {
  if (walked_folder(path, st)) return 0;
  const HeldName at = held_name(path);
  return ::fstatat(at.dir(), at.name(), st, AT_SYMLINK_NOFOLLOW);
}

int held_stat(const std::string& path, struct stat* st) {
  if (walked_folder(path, st)) return 0;
  const HeldName at = held_name(path);
  return ::fstatat(at.dir(), at.name(), st, at.shop_file() ? AT_SYMLINK_NOFOLLOW : 0);
}

ssize_t held_readlink(const std::string& path, char* buffer, std::size_t size) {
  const HeldName at = held_name(path);
  return ::readlinkat(at.dir(), at.name(), buffer, size);
}

int held_access(const std::string& path, int mode) {
  struct stat seen;
  if (walked_folder(path, &seen)) {
    // Each was entered by the walk; the held folder itself is asked
    // through its descriptor.
    std::string_view folder = path;
    if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    std::shared_ptr<const HeldFolder> held;
    {
      std::lock_guard<std::mutex> lock(registry_mutex());
      held = held_folder_locked(folder);
    }
    if (held) return ::faccessat(held->fd, ".", mode, AT_EACCESS);
    if ((mode & ~X_OK) == 0) return 0;
  }
  const HeldName at = held_name(path);
  return ::faccessat(at.dir(), at.name(), mode, AT_EACCESS);
}

OpenedFileCapture::OpenedFileCapture() : outer_(t_capture) { t_capture = this; }

OpenedFileCapture::~OpenedFileCapture() { t_capture = outer_; }

std::optional<FileIdentity> OpenedFileCapture::file() const {
  if (several_) return std::nullopt;
  return file_;
}

int OpenedFileCapture::descriptor() const { return several_ || !file_ ? -1 : descriptor_; }

void set_companion_step(CompanionStepHook hook) { g_companion_step.store(hook, std::memory_order_release); }

CompanionStepHook companion_step() { return g_companion_step.load(std::memory_order_acquire); }

}  // namespace kestrune::storage
