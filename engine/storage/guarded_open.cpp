// SQLite's unix `open` and `fstat` for shop files: no link followed,
// companions made with the main file's group and mode, the opened file noted.
#include "engine/storage/guarded_open.hpp"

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
#include <vector>

#include "engine/storage/file_ownership.hpp"

namespace kestrune::storage {

namespace {

using OpenCall = int (*)(const char*, int, int);
using FstatCall = int (*)(int, struct stat*);

OpenCall g_real_open = nullptr;
FstatCall g_real_fstat = nullptr;

// Rounds of making a companion and opening it when another process's last
// connection removes it in between (its closing checkpoint deletes the log).
constexpr int kCompanionAttempts = 8;
// Temporary names tried for a companion in the making when others are taken.
constexpr int kTemporaryNameAttempts = 8;
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// The registered shop paths, one entry per registration. Its mutex is taken
// inside SQLite's own mutexes (a "-shm" opens under one), and only briefly,
// waiting on nothing: a fork takes it after SQLite's (see
// install_guarded_open) so that a child never inherits it held.
std::mutex& registry_mutex() {
  static auto* mutex = new std::mutex();  // outlives every opening
  return *mutex;
}
std::vector<std::string>& registry() {
  static auto* paths = new std::vector<std::string>();
  return *paths;
}

bool registered(std::string_view path) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  for (const std::string& known : registry())
    if (known == path) return true;
  return false;
}

thread_local OpenedFileCapture* t_capture = nullptr;

std::atomic<CompanionStepHook> g_companion_step{nullptr};

void step(CompanionStep at) {
  if (const CompanionStepHook hook = g_companion_step.load(std::memory_order_acquire)) hook(at);
}

// The main file of `name` where it is a companion of a registered shop.
std::optional<std::string> registered_main_of(std::string_view name) {
  for (std::string_view suffix : kCompanionSuffixes) {
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) continue;
    const std::string_view main = name.substr(0, name.size() - suffix.size());
    if (registered(main)) return std::string(main);
  }
  return std::nullopt;
}

// Makes the companion `name` of `main` (above); false when it could not be
// made (SQLite's own opening then makes it or says why).
bool make_companion(const std::string& name, const std::string& main) {
  struct stat main_st;
  if (::lstat(main.c_str(), &main_st) != 0 || !S_ISREG(main_st.st_mode)) return false;
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return false;  // registered paths are absolute
  const std::string folder = slash == 0 ? "/" : name.substr(0, slash);
  const std::string base = name.substr(slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temp = temporary_file_name(".kestrune-companion-");
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    (void)::close(dir);
    return false;
  }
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
  (void)::close(dir);
  if (placed) step(CompanionStep::kInPlace);
  return true;
}

int guarded_open(const char* name, int flags, int mode) {
  if (t_capture != nullptr) return g_real_open(name, flags | O_NOFOLLOW, mode);
  const std::optional<std::string> main = registered_main_of(name);
  if (!main) return g_real_open(name, flags, mode);
  flags |= O_NOFOLLOW;
  if ((flags & O_CREAT) == 0 || (flags & O_EXCL) != 0) return g_real_open(name, flags, mode);
  for (int attempt = 0; attempt < kCompanionAttempts; ++attempt) {
    const int fd = g_real_open(name, flags & ~O_CREAT, mode);
    if (fd >= 0 || errno != ENOENT) return fd;
    if (!make_companion(name, *main)) break;
  }
  return g_real_open(name, flags, mode);
}

int guarded_fstat(int fd, struct stat* st) {
  const int rc = g_real_fstat(fd, st);
  if (rc == 0 && t_capture != nullptr) {
    FileIdentity file;
    file.device = st->st_dev;
    file.inode = st->st_ino;
    t_capture->note(file);
  }
  return rc;
}

}  // namespace

void OpenedFileCapture::note(const FileIdentity& file) {
  if (file_ && !(*file_ == file)) several_ = true;
  file_ = file;
}

void install_guarded_open(bool before_sqlite) {
  if (before_sqlite) {
    (void)::pthread_atfork([] { registry_mutex().lock(); }, [] { registry_mutex().unlock(); },
                           [] { registry_mutex().unlock(); });
    return;
  }
  sqlite3_vfs* unix_vfs = sqlite3_vfs_find("unix");
  if (unix_vfs == nullptr || unix_vfs->iVersion < 3 || unix_vfs->xGetSystemCall == nullptr) return;
  g_real_open = reinterpret_cast<OpenCall>(unix_vfs->xGetSystemCall(unix_vfs, "open"));
  g_real_fstat = reinterpret_cast<FstatCall>(unix_vfs->xGetSystemCall(unix_vfs, "fstat"));
  if (g_real_open == nullptr || g_real_fstat == nullptr) return;
  (void)unix_vfs->xSetSystemCall(unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&guarded_open));
  (void)unix_vfs->xSetSystemCall(unix_vfs, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(&guarded_fstat));
}

GuardedShopPath::GuardedShopPath(std::string path) : path_(std::move(path)) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  registry().push_back(path_);
}

GuardedShopPath::~GuardedShopPath() {
  std::lock_guard<std::mutex> lock(registry_mutex());
  auto& paths = registry();
  const auto it = std::find(paths.begin(), paths.end(), path_);
  if (it != paths.end()) paths.erase(it);
}

OpenedFileCapture::OpenedFileCapture() : outer_(t_capture) { t_capture = this; }

OpenedFileCapture::~OpenedFileCapture() { t_capture = outer_; }

std::optional<FileIdentity> OpenedFileCapture::file() const {
  if (several_) return std::nullopt;
  return file_;
}

void set_companion_step(CompanionStepHook hook) { g_companion_step.store(hook, std::memory_order_release); }

}  // namespace kestrune::storage
