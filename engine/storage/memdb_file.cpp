// Exclusive creation and removal of in-memory database files.
#include "engine/storage/memdb_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrune::storage {

namespace {

// Process-wide: the value before the increment names the file.
std::atomic<std::uint64_t> g_memdb_counter{0};

constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm"};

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

Result<std::shared_ptr<MemDbGuard>, CommerceError> create_memdb_file() {
  const std::string directory = memdb_directory();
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
