// Noting the companions a connection uses, and setting them aside.
#include "engine/storage/companion_files.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kestrune::storage {

namespace {

struct CompanionFiles;

// The companions every open connection of this process's pools uses, with
// the main file they belong to: an opening of a path whose companions are
// another file's is refused before SQLite opens anything. An entry lives
// exactly as long as its connection (whose open descriptors keep the
// companions' inode numbers from going to another file meanwhile).
class CompanionsInUse {
 public:
  std::mutex& mutex() { return mutex_; }
  std::vector<const CompanionFiles*>& entries() { return entries_; }

 private:
  std::mutex mutex_;
  std::vector<const CompanionFiles*> entries_;
};

// A forked child has only the thread that forked: the mutex, held by
// another thread at the fork, would stay held in the child for ever. So the
// forking thread takes it before the fork and lets it go on both sides
// (its holders wait on nothing while holding it).
CompanionsInUse* g_companions_in_use = nullptr;

CompanionsInUse& companions_in_use() {
  static CompanionsInUse* const in_use = [] {
    auto* created = new CompanionsInUse();  // outlives every connection
    g_companions_in_use = created;
    (void)::pthread_atfork([] { g_companions_in_use->mutex().lock(); },
                           [] { g_companions_in_use->mutex().unlock(); },
                           [] { g_companions_in_use->mutex().unlock(); });
    return created;
  }();
  return *in_use;
}

}  // namespace

void prepare_companion_list_for_forks() { (void)companions_in_use(); }

namespace {

struct CompanionFiles {
  std::optional<FileIdentity> main;
  std::optional<FileIdentity> log;    // "-wal"
  std::optional<FileIdentity> index;  // "-shm"

  CompanionFiles() = default;
  CompanionFiles(const CompanionFiles&) = delete;
  CompanionFiles& operator=(const CompanionFiles&) = delete;
  ~CompanionFiles() {
    if (!main) return;
    CompanionsInUse& in_use = companions_in_use();
    std::lock_guard<std::mutex> lock(in_use.mutex());
    auto& entries = in_use.entries();
    entries.erase(std::remove(entries.begin(), entries.end(), this), entries.end());
  }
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

void note_companion_files(Connection& connection, const std::string& path, const FileIdentity& main) {
  CompanionFiles& used = connection.kept<CompanionFiles>();
  std::optional<FileIdentity> log = file_identity_at(path + kLog);
  if (!log) {
    // Set up on a new file, the connection switched it to WAL mode but
    // opens the log (making it and the index) only at its first read.
    (void)connection.execute_batch("PRAGMA schema_version;");
    log = file_identity_at(path + kLog);
  }
  const std::optional<FileIdentity> index = file_identity_at(path + kIndex);
  CompanionsInUse& in_use = companions_in_use();
  std::lock_guard<std::mutex> lock(in_use.mutex());
  const bool listed = used.main.has_value();
  used.main = main;
  used.log = log;
  used.index = index;
  if (!listed) in_use.entries().push_back(&used);
}

std::optional<std::string> companions_of_another_file_text(const std::string& path, const std::string& shown) {
  const std::optional<FileIdentity> named = file_identity_at(path);
  if (!named) return std::nullopt;
  const std::optional<FileIdentity> log = file_identity_at(path + kLog);
  const std::optional<FileIdentity> index = file_identity_at(path + kIndex);
  if (!log && !index) return std::nullopt;
  bool log_theirs = false;
  bool index_theirs = false;
  std::optional<FileIdentity> theirs;
  {
    CompanionsInUse& in_use = companions_in_use();
    std::lock_guard<std::mutex> lock(in_use.mutex());
    for (const CompanionFiles* used : in_use.entries()) {
      if (*used->main == *named) continue;
      const bool same_log = log && used->log == log;
      const bool same_index = index && used->index == index;
      if (!same_log && !same_index) continue;
      log_theirs = log_theirs || same_log;
      index_theirs = index_theirs || same_index;
      theirs = used->main;
    }
  }
  if (!theirs) return std::nullopt;
  const bool both = log_theirs && index_theirs;
  const std::string listed = both ? shown + kLog + " and " + shown + kIndex : shown + (log_theirs ? kLog : kIndex);
  const std::string aside = shown + ".replaced-" + std::to_string(static_cast<unsigned long long>(theirs->inode));
  return "the database file " + shown + " is not the file a Commerce of this process still has open under that name " +
         "(it was moved, replaced or removed), and " + listed + (both ? " beside it are" : " beside it is") +
         " that file's: release that Commerce first (it then sets " + (both ? "them" : "it") + " aside as " + aside +
         kLog + " and " + aside + kIndex + "), then open " + shown +
         " again (opening it now would lay that file's log over this one)";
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
