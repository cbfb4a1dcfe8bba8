// Noting the companions a connection uses, and setting them aside.
#include "engine/storage/opening/companion_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/lock_probe.hpp"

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
  mode_t mode_before = 0;  // where it was taken off
  // Left as another connection still used it (not as it could not be
  // renamed): set aside once nobody does.
  bool in_use = false;
  // A path descriptor of it, held while it is listed: its inode number
  // cannot go to another file meanwhile, so an entry whose name no longer
  // leads to it is known to be stale, never taken for a new file.
  int pinned = -1;
};
std::vector<UnsetAside>& unset_aside_files() {
  static auto* files = new std::vector<UnsetAside>();  // guarded by the companion list's mutex
  return *files;
}

// Takes `it` off the list (its mutex held), its pin closed.
std::vector<UnsetAside>::iterator erase_unset_aside(std::vector<UnsetAside>::iterator it) {
  if (it->pinned >= 0) (void)::close(it->pinned);
  return unset_aside_files().erase(it);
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

// A path descriptor of the companion `name` itself, no link followed, where
// it is still `identity`; -1 otherwise. Through it the mode changes reach
// that very file (a link swapped in for the companion after the look cannot
// have the file it leads to changed), it keeps the file's inode number from
// going to another file while it is open, and closing it drops none of the
// locks SQLite holds on the file.
int pin_companion(const std::string& name, const FileIdentity& identity) {
  const HeldName at = held_name(name);
  const int fd = ::openat(at.dir(), at.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || file_identity_of(fd) != identity) {
    (void)::close(fd);
    return -1;
  }
  return fd;
}

// A path descriptor takes no fchmod; its /proc name reaches the same file
// without a new look-up of the companion's name.
bool change_mode(int pinned, mode_t mode) {
  return ::chmod(("/proc/self/fd/" + std::to_string(pinned)).c_str(), mode) == 0;
}

// Takes every permission off the companion `name` of `main` (pinned, -1
// where it could not be): an opening of the engine in any process reads
// that as its mark (unset_aside_text), and any other opener that is not
// root fails to open it instead of laying it over the file now at the path.
// This process's openings know it by its entry in the list, marked or not.
// The mode it had, for when it is set aside after all; none where it could
// not be taken off.
std::optional<mode_t> mark_unset_aside(const std::string& name, int pinned, const FileIdentity& identity,
                                       const FileIdentity& main) {
  std::optional<mode_t> before;
  struct stat st;
  if (pinned >= 0 && ::fstat(pinned, &st) == 0) {
    if ((st.st_mode & 07777) == 0 || change_mode(pinned, 0)) before = st.st_mode & 07777;
  }
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  unset_aside_files().push_back(UnsetAside{name, identity, main, before.has_value(), before.value_or(0)});
  return before;
}

// No longer listed as left beside another file: `identity` under `name`.
void unlist_unset_aside(const std::string& name, const FileIdentity& identity) {
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  auto& files = unset_aside_files();
  for (auto it = files.begin(); it != files.end();)
    it = it->name == name && it->identity == identity ? erase_unset_aside(it) : it + 1;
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

// A companion beside a path that this process marked for another file.
struct ListedHere {
  const char* suffix;
  UnsetAside entry;
};

// Renames `listed` (beside `path`, marked by this process, used by nobody
// now) to the set-aside name of the file they belong to, both under one
// name, and gives each its mode back there; the suffixes of those done.
std::vector<const char*> set_aside_now(const std::string& path, const std::vector<ListedHere>& listed) {
  std::vector<const char*> done;
  const std::string name = set_aside_name(path, listed.front().entry.main);
  for (const ListedHere& one : listed) {
    const int pinned = pin_companion(path + one.suffix, one.entry.identity);
    if (pinned < 0) continue;
    if (rename_no_replace(path + one.suffix, name + one.suffix) == Moved::kYes) {
      unlist_unset_aside(path + one.suffix, one.entry.identity);
      if (one.entry.mode_taken_off) (void)change_mode(pinned, one.entry.mode_before);
      done.push_back(one.suffix);
    }
    (void)::close(pinned);
  }
  return done;
}

// unset_aside_text for the companions beside `path` (one of
// companions_names), the main file now at the opened path being `main`.
std::optional<std::string> unset_aside_text_at(const std::string& path, const std::string& beside,
                                               const struct stat& main, const std::optional<FileIdentity>& main_file,
                                               const std::string& shown) {
  std::vector<const char*> left;
  std::vector<LockProbeFile> probed;
  std::vector<ListedHere> listed_here;
  for (const char* suffix : {kLog, kIndex}) {
    const std::string name = path + suffix;
    struct stat st;
    if (held_lstat(name, &st) != 0) continue;
    // No mode at all, which SQLite never gives a companion of a file that
    // has one.
    bool marked = (st.st_mode & 07777) == 0 && (main.st_mode & 07777) != 0;
    // Known to this process: refused beside another file; beside the very
    // file whose companions they are (listed so, or used for it by a live
    // connection of this process), they are its own again (the name was
    // only exchanged for a moment at the release), with their mode put back.
    const std::optional<FileIdentity> at = file_identity_of_entry(AT_FDCWD, name);
    bool own = false;
    {
      std::lock_guard<std::mutex> lock(companion_list_mutex());
      if (main_file && at) {
        for (const CompanionFiles* used : companions_in_use().entries())
          if (*used->main == *main_file && (suffix == kLog ? used->log : used->index) == at) own = true;
      }
      auto& files = unset_aside_files();
      for (auto it = files.begin(); it != files.end();) {
        if (it->name != name) {
          ++it;
          continue;
        }
        if (at != it->identity) {
          // No longer under that name (removed by its last user's close,
          // moved away as a refusal said): nothing of this process's there.
          if (it->pinned >= 0) it = erase_unset_aside(it);
          else ++it;
          continue;
        }
        if (main_file && it->main == *main_file) {
          own = true;
          it = erase_unset_aside(it);
          continue;
        }
        if (!own) {
          marked = true;
          if (it->in_use) listed_here.push_back(ListedHere{suffix, *it});
        }
        ++it;
      }
    }
    if (own) {
      marked = false;
      if ((st.st_mode & 07777) == 0) unmark_unset_aside(name, *at, main.st_mode & 0777);
    }
    if (marked) left.push_back(suffix);
    // Whether anyone still uses them is asked of the index, which every
    // live connection locks (and which keeps its mode).
    if (suffix == kIndex && at) probed.push_back(LockProbeFile{name, *at});
  }
  if (left.empty()) return std::nullopt;
  const LockAnswer held = probed.empty() ? LockAnswer::kNone : locks_on_files(probed);
  // Companions this process left marked for another file because another
  // connection still used them: once nobody does, they are set aside as
  // the release would have done then.
  if (held == LockAnswer::kNone && listed_here.size() == left.size()) {
    for (const char* suffix : set_aside_now(path, listed_here))
      left.erase(std::remove(left.begin(), left.end(), suffix), left.end());
    if (left.empty()) return std::nullopt;
  }
  const bool both = left.size() == 2;
  const std::string listed = both ? beside + kLog + " and " + beside + kIndex : beside + left[0];
  const std::string what = both ? "log and index" : left[0] == kLog ? "log" : "index";
  const std::string them = both ? "them" : "it";
  const std::string head = "the database file " + shown + " is not opened: " + listed +
                           (both ? " beside it are" : " beside it is") + " the " + what +
                           " of the file that was at " + beside + " until it was replaced under a live Commerce, ";
  // Left there as another connection may still use them: deleting them, as
  // the text below says, would have that connection's last close write an
  // old log into a file that has gone on without it.
  if (held != LockAnswer::kNone)
    return head + "and another connection may still use " + them + " (a process holds a lock on " + beside +
           kIndex + "), so opening " + shown + " now would lay " + them + " over this file unless it is the one " +
           (both ? "they were" : "it was") + " written for: open " + shown + " again once every connection that uses " +
           them + " has ended (the last one writes the log into its own file and removes " + them +
           "; if " + shown + " is that file again, giving " + them + " its mode back, chmod --reference=" + shown +
           ", opens it with " + them + " at once)";
  return head + "which could not set " + them + " aside, and opening " + shown + " now would lay " + them +
         " over this file: move " + them + " away (as <name>" + (both ? "-wal and <name>-shm" : left[0]) +
         ", mode 0600, beside the replaced file put at <name>, they take its last writes into it) or delete " + them +
         ", then open " + shown + " again; if " + shown + " is again the file " + (both ? "they were" : "it was") +
         " written for, give " + them + " its mode back instead (chmod --reference=" + shown + ")";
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

std::atomic<SetAsideStepHook> g_set_aside_step{nullptr};

void step(SetAsideStep at) {
  if (const SetAsideStepHook hook = g_set_aside_step.load(std::memory_order_acquire)) hook(at);
}

// One companion a releasing pool's connections have open beside another
// file: where it is, what it is, and the descriptor that pins it.
struct OwnCompanion {
  std::string beside;  // the name it is a companion of (one of companions_names)
  const char* suffix;
  FileIdentity identity;
  int pinned = -1;
  std::optional<mode_t> mode_before;  // where its mode was taken off
  bool renamed = false;
};

// Those of the companions beside `path` (one of companions_names) that one
// of `connections` has open.
void own_companions_at(const std::string& path, std::span<Connection* const> connections,
                       std::vector<OwnCompanion>& out) {
  for (const char* suffix : {kLog, kIndex}) {
    const std::optional<FileIdentity> at = file_identity_at(path + suffix);
    if (!at) continue;
    for (Connection* connection : connections) {
      const CompanionFiles& used = connection->kept<CompanionFiles>();
      if ((suffix == kLog ? used.log : used.index) == at) {
        out.push_back(OwnCompanion{path, suffix, *at, -1, std::nullopt, false});
        break;
      }
    }
  }
}

// Whether a live connection of this process other than `connections` uses
// one of `own`: another pool on the same file.
bool used_by_another_connection_here(const std::vector<OwnCompanion>& own,
                                     std::span<Connection* const> connections) {
  std::vector<const CompanionFiles*> ours;
  for (Connection* connection : connections) ours.push_back(&connection->kept<CompanionFiles>());
  CompanionsInUse& in_use = companions_in_use();
  std::lock_guard<std::mutex> lock(in_use.mutex());
  for (const CompanionFiles* used : in_use.entries()) {
    if (std::find(ours.begin(), ours.end(), used) != ours.end()) continue;
    for (const OwnCompanion& c : own)
      if ((c.suffix == kLog ? used->log : used->index) == c.identity) return true;
  }
  return false;
}

// Whether a descriptor of this process other than the pins of `own` holds
// one of `own` open, once the releasing pool's connections have closed
// theirs: another connection of this process (another copy of SQLite, as
// a host's sqlite3 module links, whose locks the kernel cannot tell from
// the engine's). True where the descriptors cannot be read.
bool open_elsewhere_in_this_process(const std::vector<OwnCompanion>& own) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return true;
  bool open = false;
  const int listing = ::dirfd(fds);
  while (const struct dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == listing) continue;
    bool pin = false;
    for (const OwnCompanion& c : own) pin = pin || c.pinned == fd;
    if (pin) continue;
    struct stat st;
    if (::fstat(fd, &st) != 0) continue;
    for (const OwnCompanion& c : own)
      if (st.st_dev == c.identity.device && st.st_ino == c.identity.inode) open = true;
  }
  (void)::closedir(fds);
  return open;
}

// Renames the companions of `own` that are beside `path` to the set-aside
// name, both under one name; a name another process took meanwhile (one
// that set the same companions aside) is looked for anew. What cannot be
// moved at all stays, marked.
void rename_aside(const std::string& path, const FileIdentity& replaced, const std::string& announced,
                  std::vector<OwnCompanion*> here) {
  for (int attempt = 0; attempt < kSetAsideAttempts && !here.empty(); ++attempt) {
    const bool say_so = attempt == 0 && !announced.empty() && set_aside_name_free(announced);
    const std::string name = say_so ? announced : set_aside_name(path, replaced);
    std::vector<OwnCompanion*> taken;
    for (OwnCompanion* c : here) {
      switch (rename_no_replace(path + c->suffix, name + c->suffix)) {
        case Moved::kYes:
          c->renamed = true;
          step(SetAsideStep::kRenamed);
          break;
        case Moved::kNameTaken:
          if (exists(path + c->suffix)) taken.push_back(c);
          break;
        case Moved::kFailed:
          break;
      }
    }
    here = std::move(taken);
  }
}

}  // namespace

void set_set_aside_step(SetAsideStepHook hook) { g_set_aside_step.store(hook, std::memory_order_release); }

SetAsideStepHook set_aside_step() { return g_set_aside_step.load(std::memory_order_acquire); }

void set_companion_files_aside(const std::string& path, const FileIdentity& replaced,
                               std::span<Connection* const> connections, const std::function<void()>& close_them) {
  // No closing checkpoint: whatever happens to the names below, SQLite
  // then never writes the log into a file or removes a companion by name
  // on the way out.
  for (Connection* connection : connections) close_without_checkpoint(*connection);
  std::vector<OwnCompanion> own;
  for (const CompanionsName& name : companions_names(path, path)) own_companions_at(name.at, connections, own);
  if (own.empty()) {
    close_them();
    return;
  }
  std::string announced;
  {
    std::lock_guard<std::mutex> lock(companion_list_mutex());
    for (Connection* connection : connections) {
      const CompanionFiles& used = connection->kept<CompanionFiles>();
      if (!used.announced_aside.empty()) announced = used.announced_aside;
    }
  }
  // The log marked first, while the connections still hold it (so the pin
  // is surely theirs): a process killed at any step after this leaves it
  // marked beside the other file, or marked under the set-aside name, never
  // as it was. The index keeps its mode: it holds no writes (alone beside
  // a file, SQLite rebuilds it; beside a marked log, an opener fails at
  // the log), and every live connection locks it, so it is the one whose
  // locks tell whether anyone still uses the log, asked by a user who may
  // open it. Both are listed, for this process's openings.
  for (OwnCompanion& c : own) {
    c.pinned = pin_companion(c.beside + c.suffix, c.identity);
    const bool log = c.suffix == kLog;
    c.mode_before = mark_unset_aside(c.beside + c.suffix, log ? c.pinned : -1, c.identity, replaced);
    if (log) step(SetAsideStep::kMarked);
  }
  // Another pool of this process is known by its list; the locks on the
  // companions tell of other users only once this pool's connections are
  // closed (a lock says a process uses the file, not which connection),
  // and any other connection of this process by a descriptor it still
  // holds then.
  const bool used_here = used_by_another_connection_here(own, connections);
  // The log written again into the file this pool's own descriptors hold,
  // while they are still open: a reader that held the release's first
  // checkpoint back may have ended since, and once these connections close
  // nobody else would write its frames into that file (a reader's close is
  // no last close while this pool holds the file). Only a log this empties
  // is let go of; one that still holds frames, which that file may lack,
  // is never renamed away from it.
  const bool emptied = checkpoint_into_own_file(*connections.back());
  step(SetAsideStep::kCheckpointed);
  close_them();
  step(SetAsideStep::kClosed);
  bool in_use = used_here || open_elsewhere_in_this_process(own);
  if (!in_use) {
    // A log with no index of its own here cannot be asked about (SQLite
    // locks no "-wal"): taken as in use.
    std::vector<LockProbeFile> probed;
    for (const OwnCompanion& c : own)
      if (c.suffix == kIndex) probed.push_back(LockProbeFile{c.beside + c.suffix, c.identity});
    in_use = probed.empty() || locks_on_files(probed) != LockAnswer::kNone;
  }
  if (emptied && !in_use) {
    // Empty and nobody's: laid over any file it changes nothing, so it
    // keeps its name and gets its mode back.
    for (OwnCompanion& c : own) {
      unlist_unset_aside(c.beside + c.suffix, c.identity);
      if (c.pinned >= 0 && c.mode_before && c.suffix == kLog && change_mode(c.pinned, *c.mode_before))
        step(SetAsideStep::kModePutBack);
    }
  } else {
    // A log another connection may still use, or one that still holds
    // frames, stays where it is, marked: its last user's checkpoint then
    // writes it into the file that user holds (which a rename would not
    // stop, and the frames it adds meanwhile would go where no opening of
    // the path looks), and frames nobody checkpointed stay beside the name
    // their file may come back to. Noted so: an opening of this process
    // that finds it emptied and used by nobody any more sets it aside.
    std::lock_guard<std::mutex> lock(companion_list_mutex());
    for (UnsetAside& left : unset_aside_files())
      for (const OwnCompanion& c : own)
        if (left.name == c.beside + c.suffix && left.identity == c.identity) left.in_use = true;
  }
  // What stays listed keeps its pin; the rest is let go.
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  for (OwnCompanion& c : own) {
    if (c.pinned < 0) continue;
    for (UnsetAside& left : unset_aside_files())
      if (!c.renamed && left.pinned < 0 && left.name == c.beside + c.suffix && left.identity == c.identity) {
        left.pinned = std::exchange(c.pinned, -1);
        break;
      }
    if (c.pinned >= 0) (void)::close(c.pinned);
  }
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
