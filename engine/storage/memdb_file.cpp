// Exclusive creation and removal of in-memory database files.
#include "engine/storage/memdb_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestrune::storage {

namespace {

// Process-wide: the value before the increment names the file.
std::atomic<std::uint64_t> g_memdb_counter{0};

constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm"};
constexpr std::string_view kNamePrefix = "kestrune_memdb_";
constexpr std::string_view kNameExtension = ".db";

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

// Whether the process `pid` is known to have ended. Only "no such process"
// says so; a process of another user (EPERM) or any other answer may run.
bool process_has_ended(pid_t pid) {
  if (::kill(pid, 0) == 0) return false;
  return errno == ESRCH;
}

// 0 on success, else errno. EEXIST means the name is taken.
int create_exclusive(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

}  // namespace

MemDbGuard::~MemDbGuard() { remove_memdb_files(path_); }

void remove_memdb_files(const std::string& path) {
  ::unlink(path.c_str());
  for (const char* suffix : kCompanionSuffixes) ::unlink((path + suffix).c_str());
}

std::string memdb_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir ? std::string(dir) : std::string("/tmp");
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

int remove_dead_process_memdb_files(const std::string& directory) {
  // Every look-up and removal is relative to the directory opened once, so
  // a path component replaced meanwhile cannot point them elsewhere.
  const int dir_fd = ::open(directory.empty() ? "." : directory.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return 0;
  }
  const pid_t own_pid = ::getpid();
  const uid_t own_uid = ::geteuid();
  // The names first, the removals after: unlinking while reading a
  // directory may skip or repeat entries.
  std::vector<std::pair<std::string, pid_t>> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    const long long pid = memdb_file_owner_pid(entry->d_name);
    if (pid == 0 || pid == own_pid) continue;
    candidates.emplace_back(entry->d_name, static_cast<pid_t>(pid));
  }
  int removed = 0;
  for (const auto& [name, pid] : candidates) {
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != own_uid) continue;
    if (!process_has_ended(pid)) continue;
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(dir);  // closes dir_fd
  return removed;
}

Result<std::shared_ptr<MemDbGuard>, CommerceError> create_memdb_file() {
  const std::string directory = memdb_directory();
  (void)remove_dead_process_memdb_files(directory);
  const std::string pid = std::to_string(static_cast<long long>(::getpid()));
  for (int attempt = 0; attempt < kMemDbNameAttempts; ++attempt) {
    const std::uint64_t n = g_memdb_counter.fetch_add(1);
    const std::string path =
        join_memdb_path(directory, "kestrune_memdb_" + pid + "_" + std::to_string(n) + ".db");
    int err = create_exclusive(path);
    if (err == EEXIST) continue;
    if (err != 0) {
      return Err(CommerceError::database("cannot create in-memory database file " + path + ": " +
                                         std::strerror(err)));
    }
    // The companions must be ours as well: a planted "-wal" would be read
    // into the new database.
    bool taken = false;
    std::string created_companions[2];
    int companion_error = 0;
    for (int i = 0; i < 2 && !taken && companion_error == 0; ++i) {
      const std::string companion = path + kCompanionSuffixes[i];
      int e = create_exclusive(companion);
      if (e == EEXIST) taken = true;
      else if (e != 0) companion_error = e;
      else created_companions[i] = companion;
    }
    if (taken || companion_error != 0) {
      ::unlink(path.c_str());
      for (const auto& c : created_companions)
        if (!c.empty()) ::unlink(c.c_str());
      if (taken) continue;
      return Err(CommerceError::database("cannot create in-memory database file " + path + ": " +
                                         std::strerror(companion_error)));
    }
    return std::make_shared<MemDbGuard>(path);
  }
  return Err(CommerceError::database("cannot create in-memory database file in " + directory +
                                     ": every name tried is taken"));
}

}  // namespace kestrune::storage
