// Noting the companions a connection uses, and setting them aside.
#include "engine/storage/opening/companion_files.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"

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
  std::vector<CompanionFiles*>& entries() { return entries_; }

 private:
  std::mutex mutex_;
  std::vector<CompanionFiles*> entries_;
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

std::mutex& companion_list_mutex() { return companions_in_use().mutex(); }

namespace {

struct CompanionFiles {
  std::optional<FileIdentity> main;
  std::optional<FileIdentity> log;    // "-wal"
  std::optional<FileIdentity> index;  // "-shm"
  // The name an opening refused beside them said they would be set aside
  // under, tried first when they are.
  std::string announced_aside;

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
constexpr const char* kJournal = "-journal";
// The longest companion name SQLite gives a database file: a set-aside name
// leaves room for it, so the replaced file put under that name opens.
constexpr std::size_t kLongestCompanionSuffix = 8;  // "-journal"
static_assert(kLongestCompanionSuffix == sizeof("-journal") - 1);
// The name limit of a file system that does not tell its own.
constexpr std::size_t kDefaultNameMax = 255;
// Rounds of set-aside names looked for when other processes keep taking
// them first.
constexpr int kSetAsideAttempts = 8;

bool exists(const std::string& name) { return file_identity_of_entry(AT_FDCWD, name).has_value(); }

// A name companions of a path may sit beside (`at`), and that name as texts
// show it (`shown`).
struct CompanionsName {
  std::string at;
  std::string shown;
};
// The path's own name, beside which a main file replaced under a live pool
// leaves that pool's companions, and, where a link in the path's last part
// leads elsewhere, the file it leads to: SQLite names the companions after
// it, so an opening through the link finds those, and a file replaced
// there leaves them there.
std::vector<CompanionsName> companions_names(const std::string& path, const std::string& shown) {
  std::vector<CompanionsName> names{{path, files_named_as(path, shown)}};
  std::string opened = file_sqlite_opens(path);
  if (opened != path) names.push_back({opened, opened});
  return names;
}

// The companions that could not be set aside, with the main file they
// belong to: openings of this process refuse them while they sit under
// that name beside another file, and take them back as that file's own
// once the name leads to it again (a name exchanged for a moment at the
// release, by a user the sticky bit does not bind). `mode_taken_off`: this
// process took their mode off (otherwise it could not, a file system gone
// read-only or a companion of another user's, and only this list knows).
struct UnsetAside {
  std::string name;
  FileIdentity identity;
  FileIdentity main;
  bool mode_taken_off = false;
};
std::vector<UnsetAside>& unset_aside_files() {
  static auto* files = new std::vector<UnsetAside>();  // guarded by the companion list's mutex
  return *files;
}

enum class Moved { kYes, kNameTaken, kFailed };

// Renames `from` to `to` unless something is at `to` already; in a held
// shop folder through its descriptor (guarded_open.hpp).
Moved rename_no_replace(const std::string& from_path, const std::string& to_path) {
  const HeldName from = held_name(from_path);
  const HeldName to = held_name(to_path);
  if (::renameat2(from.dir(), from.name(), to.dir(), to.name(), RENAME_NOREPLACE) == 0) return Moved::kYes;
  if (errno == EEXIST) return Moved::kNameTaken;
  if (errno != EINVAL && errno != ENOSYS) return Moved::kFailed;
  // A file system without the flag: a link fails as well when `to` exists.
  if (::linkat(from.dir(), from.name(), to.dir(), to.name(), 0) == 0) {
    if (::unlinkat(from.dir(), from.name(), 0) == 0) return Moved::kYes;
    (void)::unlinkat(to.dir(), to.name(), 0);  // never the file under both names
    return Moved::kFailed;
  }
  if (errno == EEXIST || exists(to_path)) return Moved::kNameTaken;
  return ::renameat(from.dir(), from.name(), to.dir(), to.name()) == 0 ? Moved::kYes : Moved::kFailed;
}

// `text` cut to at most `size` bytes, never inside a UTF-8 character.
std::string utf8_prefix(const std::string& text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// The longest file name the folder of `path` takes.
std::size_t name_limit(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const HeldName held = held_name(path);
  const long limit = held.held() ? ::fpathconf(held.dir(), _PC_NAME_MAX) : ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
}

// The `n`th set-aside name of `path` (1: the first), the file name cut
// short where the whole one would not fit.
std::string set_aside_candidate(const std::string& path, const FileIdentity& replaced, int n, std::size_t limit) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string tail = ".replaced-" + std::to_string(static_cast<unsigned long long>(replaced.inode));
  if (n > 1) tail += "." + std::to_string(n);
  const std::size_t fixed = tail.size() + kLongestCompanionSuffix;
  const std::size_t room = limit > fixed ? limit - fixed : 0;
  return path.substr(0, start) + utf8_prefix(path.substr(start), room) + tail;
}

bool set_aside_name_free(const std::string& name) {
  return !exists(name) && !exists(name + kLog) && !exists(name + kIndex) && !exists(name + kJournal);
}

// `name` (a set-aside name of `path`) as texts show it: in the folder of
// `shown`, the path as given.
std::string shown_name(const std::string& name, const std::string& path, const std::string& shown) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t file_size = path.size() - start;
  if (shown.size() < file_size || shown.compare(shown.size() - file_size, file_size, path, start) != 0) return name;
  return shown.substr(0, shown.size() - file_size) + name.substr(start);
}

// Takes every permission off a companion of `main` that could not be set
// aside: an opening of the engine in another process reads that as the
// mark of it (unset_aside_text), and any other opener that is not root
// fails to open it instead of laying it over the file now at the path.
// This process's openings know it by its entry in the list, marked or not.
void mark_unset_aside(const std::string& name, const FileIdentity& identity, const FileIdentity& main) {
  // Through a path descriptor of the entry itself, no link followed: a link
  // swapped in for the companion after the check cannot have the file it
  // leads to stripped of its permissions, and closing a path descriptor
  // drops none of the locks SQLite holds on the file.
  bool marked = false;
  const HeldName at = held_name(name);
  const int fd = ::openat(at.dir(), at.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    marked = ::fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode) && file_identity_of(fd) == identity &&
             ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), 0) == 0;
    (void)::close(fd);
  }
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  unset_aside_files().push_back(UnsetAside{name, identity, main, marked});
}

// Puts `mode` back on the companion `name`, which this process marked and
// whose main file the name leads to again: the same path descriptor form
// as the mark, so only that very companion gets it.
void unmark_unset_aside(const std::string& name, const FileIdentity& identity, mode_t mode) {
  const HeldName at = held_name(name);
  const int fd = ::openat(at.dir(), at.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 07777) == 0 && file_identity_of(fd) == identity)
    (void)::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
  (void)::close(fd);
}

}  // namespace

void note_companion_files(Connection& connection, const std::string& path, const FileIdentity& main) {
  CompanionFiles& used = connection.kept<CompanionFiles>();
  // Named as SQLite names them: after the file a link leads to.
  const std::string opened = file_sqlite_opens(path);
  std::optional<FileIdentity> log = file_identity_at(opened + kLog);
  if (!log) {
    // Set up on a new file, the connection switched it to WAL mode but
    // opens the log (making it and the index) only at its first read.
    (void)connection.execute_batch("PRAGMA schema_version;");
    log = file_identity_at(opened + kLog);
  }
  const std::optional<FileIdentity> index = file_identity_at(opened + kIndex);
  CompanionsInUse& in_use = companions_in_use();
  std::lock_guard<std::mutex> lock(in_use.mutex());
  const bool listed = used.main.has_value();
  used.main = main;
  used.log = log;
  used.index = index;
  if (!listed) in_use.entries().push_back(&used);
}

namespace {

// companions_of_another_file_text for the companions beside `path` (one of
// companions_names), the file the opened path names being `named`.
std::optional<std::string> companions_of_another_file_text_at(const std::string& path, const std::string& beside,
                                                              const FileIdentity& named, const std::string& shown) {
  const std::optional<FileIdentity> log = file_identity_at(path + kLog);
  const std::optional<FileIdentity> index = file_identity_at(path + kIndex);
  if (!log && !index) return std::nullopt;
  bool log_theirs = false;
  bool index_theirs = false;
  std::optional<FileIdentity> theirs;
  std::string announced;
  {
    CompanionsInUse& in_use = companions_in_use();
    std::lock_guard<std::mutex> lock(in_use.mutex());
    for (const CompanionFiles* used : in_use.entries()) {
      if (*used->main == named) continue;
      const bool same_log = log && used->log == log;
      const bool same_index = index && used->index == index;
      if (!same_log && !same_index) continue;
      log_theirs = log_theirs || same_log;
      index_theirs = index_theirs || same_index;
      theirs = used->main;
      if (!used->announced_aside.empty()) announced = used->announced_aside;
    }
  }
  if (!theirs) return std::nullopt;
  // The name said is the one their pool tries first when it ends (looked
  // for anew when another file took it meanwhile).
  if (announced.empty() || !set_aside_name_free(announced)) {
    announced = set_aside_name(path, *theirs);
    CompanionsInUse& in_use = companions_in_use();
    std::lock_guard<std::mutex> lock(in_use.mutex());
    for (CompanionFiles* used : in_use.entries())
      if (*used->main == *theirs) used->announced_aside = announced;
  }
  const bool both = log_theirs && index_theirs;
  const std::string listed =
      both ? beside + kLog + " and " + beside + kIndex : beside + (log_theirs ? kLog : kIndex);
  const std::string aside = shown_name(announced, path, beside);
  return "the database file " + shown + " is not the file a Commerce of this process still has open under that name " +
         "(it was moved, replaced or removed), and " + listed + (both ? " beside it are" : " beside it is") +
         " that file's: release that Commerce first (it then sets " + (both ? "them" : "it") + " aside as " + aside +
         kLog + " and " + aside + kIndex + "), then open " + shown +
         " again (opening it now would lay that file's log over this one)";
}

}  // namespace

std::optional<std::string> companions_of_another_file_text(const std::string& path, const std::string& shown) {
  const std::optional<FileIdentity> named = file_identity_at(path);
  if (!named) return std::nullopt;
  for (const CompanionsName& name : companions_names(path, shown))
    if (auto text = companions_of_another_file_text_at(name.at, name.shown, *named, shown)) return text;
  return std::nullopt;
}

namespace {

// unset_aside_text for the companions beside `path` (one of
// companions_names), the main file now at the opened path being `main`.
std::optional<std::string> unset_aside_text_at(const std::string& path, const std::string& beside,
                                               const struct stat& main, const std::optional<FileIdentity>& main_file,
                                               const std::string& shown) {
  std::vector<const char*> left;
  for (const char* suffix : {kLog, kIndex}) {
    const std::string name = path + suffix;
    struct stat st;
    if (held_lstat(name, &st) != 0) continue;
    // No mode at all, which SQLite never gives a companion of a file that
    // has one.
    bool marked = (st.st_mode & 07777) == 0 && (main.st_mode & 07777) != 0;
    // Known to this process: refused beside another file; beside the very
    // file whose companions they are, they are its own again (the name was
    // only exchanged for a moment at the release), with the mode this
    // process took off put back.
    const std::optional<FileIdentity> at = file_identity_of_entry(AT_FDCWD, name);
    std::optional<FileIdentity> unmark;
    {
      std::lock_guard<std::mutex> lock(companion_list_mutex());
      auto& files = unset_aside_files();
      for (auto it = files.begin(); it != files.end();) {
        if (it->name != name || at != it->identity) {
          ++it;
          continue;
        }
        if (main_file && it->main == *main_file) {
          if (it->mode_taken_off) unmark = it->identity;
          marked = false;
          it = files.erase(it);
          continue;
        }
        marked = true;
        ++it;
      }
    }
    if (unmark) unmark_unset_aside(name, *unmark, main.st_mode & 0777);
    if (marked) left.push_back(suffix);
  }
  if (left.empty()) return std::nullopt;
  const bool both = left.size() == 2;
  const std::string listed = both ? beside + kLog + " and " + beside + kIndex : beside + left[0];
  const std::string what = both ? "log and index" : left[0] == kLog ? "log" : "index";
  const std::string them = both ? "them" : "it";
  return "the database file " + shown + " is not opened: " + listed + (both ? " beside it are" : " beside it is") +
         " the " + what + " of the file that was at " + beside + " until it was replaced under a live Commerce, " +
         "which could not set " + them + " aside, and opening " + shown + " now would lay " + them +
         " over this file: move " + them + " away (as <name>" + (both ? "-wal and <name>-shm" : left[0]) +
         ", mode 0600, beside the replaced file put at <name>, they take its last writes into it) or delete " + them +
         ", then open " + shown + " again";
}

}  // namespace

std::optional<std::string> unset_aside_text(const std::string& path, const std::string& shown) {
  struct stat main;
  if (held_stat(path, &main) != 0) return std::nullopt;
  const std::optional<FileIdentity> main_file = file_identity_at(path);
  for (const CompanionsName& name : companions_names(path, shown))
    if (auto text = unset_aside_text_at(name.at, name.shown, main, main_file, shown)) return text;
  return std::nullopt;
}

bool path_names_another_file(const std::string& path, const FileIdentity& file) {
  // A pool's path has no link in it, and no opening of the engine follows
  // one there: a link put in its place (a member of the shop's group
  // swapping the name for a moment) leads no opening to another file, and
  // the companions stay for the file when it is back.
  const std::optional<PathEntry> entry = path_entry_at(path);
  return entry && !entry->is_link && entry->identity != file;
}

bool companion_files_beside(Connection& connection, const std::string& path) {
  const CompanionFiles& used = connection.kept<CompanionFiles>();
  for (const CompanionsName& name : companions_names(path, path))
    if ((used.log && file_identity_at(name.at + kLog) == used.log) ||
        (used.index && file_identity_at(name.at + kIndex) == used.index))
      return true;
  return false;
}

std::string set_aside_name(const std::string& path, const FileIdentity& replaced) {
  const std::size_t limit = name_limit(path);
  for (int n = 1;; ++n) {
    std::string name = set_aside_candidate(path, replaced, n, limit);
    if (set_aside_name_free(name)) return name;
  }
}

namespace {

// set_companion_files_aside for the companions beside `path` (one of
// companions_names).
void set_companion_files_aside_at(const std::string& path, const FileIdentity& replaced,
                                  std::span<Connection* const> connections) {
  std::string announced;
  const auto used_here = [&](const char* suffix) -> std::optional<FileIdentity> {
    const std::optional<FileIdentity> at = file_identity_at(path + suffix);
    if (!at) return std::nullopt;
    for (Connection* connection : connections) {
      const CompanionFiles& used = connection->kept<CompanionFiles>();
      if ((suffix == kLog ? used.log : used.index) == at) return at;
    }
    return std::nullopt;
  };
  const std::optional<FileIdentity> log = used_here(kLog);
  const std::optional<FileIdentity> index = used_here(kIndex);
  std::vector<const char*> ours;
  if (log) ours.push_back(kLog);
  if (index) ours.push_back(kIndex);
  if (ours.empty()) return;
  {
    std::lock_guard<std::mutex> lock(companion_list_mutex());
    for (Connection* connection : connections) {
      const CompanionFiles& used = connection->kept<CompanionFiles>();
      if (!used.announced_aside.empty()) announced = used.announced_aside;
    }
  }
  // Both under one name; a name another process took meanwhile (one that
  // set the same companions aside) is looked for anew. What cannot be moved
  // at all is marked where it is, never left to be laid over the file now
  // at the path.
  std::vector<const char*> left;
  for (int attempt = 0; attempt < kSetAsideAttempts && !ours.empty(); ++attempt) {
    const bool say_so = attempt == 0 && !announced.empty() && set_aside_name_free(announced);
    const std::string name = say_so ? announced : set_aside_name(path, replaced);
    std::vector<const char*> taken;
    for (const char* suffix : ours) {
      switch (rename_no_replace(path + suffix, name + suffix)) {
        case Moved::kYes:
          break;
        case Moved::kNameTaken:
          if (exists(path + suffix)) taken.push_back(suffix);
          break;
        case Moved::kFailed:
          if (exists(path + suffix)) left.push_back(suffix);
          break;
      }
    }
    ours = std::move(taken);
  }
  left.insert(left.end(), ours.begin(), ours.end());
  for (const char* suffix : left) mark_unset_aside(path + suffix, suffix == kLog ? *log : *index, replaced);
}

}  // namespace

void set_companion_files_aside(const std::string& path, const FileIdentity& replaced,
                               std::span<Connection* const> connections) {
  // No closing checkpoint first: whatever happens to the names below,
  // SQLite then never writes the log into a file or removes a companion by
  // name on the way out.
  for (Connection* connection : connections) close_without_checkpoint(*connection);
  for (const CompanionsName& name : companions_names(path, path))
    set_companion_files_aside_at(name.at, replaced, connections);
}

bool checkpoint_into_own_file(Connection& connection) {
  sqlite3* db = connection.handle();
  // No busy handler: a reader of another process holding frames back
  // makes the checkpoint write what it may and end, never wait. The
  // connection is closing; nothing else runs on it.
  sqlite3_busy_handler(db, nullptr, nullptr);
  int in_log = -1;
  int written = -1;
  const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &in_log, &written);
  // Emptied: every frame written into the file and the log truncated (0
  // frames left), or no log at all (-1: not in WAL mode). A log whose
  // frames are all in the file but that a reader kept from being reset is
  // not empty: laid over another file, a later opener would read them.
  return rc == SQLITE_OK && in_log <= 0;
}

void close_without_checkpoint(Connection& connection) {
  sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace kestrune::storage
