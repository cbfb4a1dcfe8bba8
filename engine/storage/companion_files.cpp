// Noting the companions a connection uses, and setting them aside.
#include "engine/storage/companion_files.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace kestrune::storage {

namespace {

struct CompanionFiles {
  std::optional<FileIdentity> log;    // "-wal"
  std::optional<FileIdentity> index;  // "-shm"
};

constexpr const char* kLog = "-wal";
constexpr const char* kIndex = "-shm";

bool exists(const std::string& name) { return file_identity_of_entry(AT_FDCWD, name).has_value(); }

// Renames `from` to `to` unless something is at `to` already.
bool rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a link fails as well when `to` exists.
  if (::link(from.c_str(), to.c_str()) == 0) {
    (void)::unlink(from.c_str());
    return true;
  }
  if (errno != EEXIST && exists(to)) errno = EEXIST;
  if (errno == EEXIST) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

void note_companion_files(Connection& connection, const std::string& path) {
  CompanionFiles& used = connection.kept<CompanionFiles>();
  used.log = file_identity_at(path + kLog);
  if (!used.log) {
    // Set up on a new file, the connection switched it to WAL mode but
    // opens the log (making it and the index) only at its first read.
    (void)connection.execute_batch("PRAGMA schema_version;");
    used.log = file_identity_at(path + kLog);
  }
  used.index = file_identity_at(path + kIndex);
}

bool path_names_another_file(const std::string& path, const FileIdentity& file) {
  const std::optional<FileIdentity> named = file_identity_at(path);
  return named && *named != file;
}

bool companion_files_beside(Connection& connection, const std::string& path) {
  const CompanionFiles& used = connection.kept<CompanionFiles>();
  return (used.log && file_identity_at(path + kLog) == used.log) ||
         (used.index && file_identity_at(path + kIndex) == used.index);
}

std::string set_aside_name(const std::string& path, const FileIdentity& replaced) {
  const std::string stem = path + ".replaced-" + std::to_string(static_cast<unsigned long long>(replaced.inode));
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? stem : stem + "." + std::to_string(n);
    if (!exists(name) && !exists(name + kLog) && !exists(name + kIndex)) return name;
  }
}

void set_companion_files_aside(const std::string& path, const FileIdentity& replaced,
                               std::span<Connection* const> connections) {
  // No closing checkpoint first: whatever happens to the names below,
  // SQLite then never writes the log into a file or removes a companion by
  // name on the way out.
  for (Connection* connection : connections) close_without_checkpoint(*connection);
  const auto used_here = [&](const char* suffix) {
    const std::optional<FileIdentity> at = file_identity_at(path + suffix);
    if (!at) return false;
    for (Connection* connection : connections) {
      const CompanionFiles& used = connection->kept<CompanionFiles>();
      if ((suffix == kLog ? used.log : used.index) == at) return true;
    }
    return false;
  };
  std::vector<const char*> ours;
  for (const char* suffix : {kLog, kIndex})
    if (used_here(suffix)) ours.push_back(suffix);
  if (ours.empty()) return;
  // Both under one name; a name another process took meanwhile (one that
  // set the same companions aside) is looked for anew.
  for (int attempt = 0; attempt < 8 && !ours.empty(); ++attempt) {
    const std::string name = set_aside_name(path, replaced);
    std::vector<const char*> taken;
    for (const char* suffix : ours) {
      if (rename_no_replace(path + suffix, name + suffix)) continue;
      if (errno == EEXIST && exists(path + suffix)) taken.push_back(suffix);
    }
    ours = std::move(taken);
  }
}

void close_without_checkpoint(Connection& connection) {
  sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace kestrune::storage
