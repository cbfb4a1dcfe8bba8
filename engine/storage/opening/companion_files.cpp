// Noting the companions a connection uses, and marking them where a release
// leaves them beside another file.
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

#include "engine/storage/opening/companions_left_behind.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/lock_probe.hpp"

namespace kestrune::storage {

namespace {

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

CompanionFiles::~CompanionFiles() {
  if (!main) return;
  CompanionsInUse& in_use = companions_in_use();
  std::lock_guard<std::mutex> lock(in_use.mutex());
  auto& entries = in_use.entries();
  entries.erase(std::remove(entries.begin(), entries.end(), this), entries.end());
}

namespace {

constexpr const char* kLog = "-wal";
constexpr const char* kIndex = "-shm";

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

// The companions a release left marked beside another file (another
// connection still used them, or the log still held frames), with the main
// file they belong to: openings of this process refuse them while they sit under
// that name beside another file, and take them back as that file's own
// once the name leads to it again (a name exchanged for a moment at the
// release, by a user the sticky bit does not bind). `mode_taken_off`: this
// process took their mode off (otherwise it could not, a file system gone
// read-only or a companion of another user's, and only this list knows).
struct MarkedCompanion {
  std::string name;
  FileIdentity identity;
  FileIdentity main;
  bool mode_taken_off = false;
  mode_t mode_before = 0;  // where it was taken off
  // A path descriptor of it, held while it is listed: its inode number
  // cannot go to another file meanwhile, so an entry whose name no longer
  // leads to it is known to be stale, never taken for a new file.
  int pinned = -1;
};
std::vector<MarkedCompanion>& marked_companions() {
  static auto* files = new std::vector<MarkedCompanion>();  // guarded by the companion list's mutex
  return *files;
}

// Takes `it` off the list (its mutex held), its pin closed.
std::vector<MarkedCompanion>::iterator unlist_marked(std::vector<MarkedCompanion>::iterator it) {
  if (it->pinned >= 0) (void)::close(it->pinned);
  return marked_companions().erase(it);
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
// that as its mark (marked_companions_text), and any other opener that is
// not root fails to open it instead of laying it over the file now at the
// path. This process's openings know it by its entry in the list, marked
// or not. The mode it had, for when it is let go of after all; none where
// it could not be taken off. One marked already (by an earlier release of
// another pool on the file, here or in another process) keeps the mode
// this process's list knows for it, or else `unmarked` (the mode SQLite
// gave it, the index's), and is listed once.
std::optional<mode_t> mark_companion(const std::string& name, int pinned, const FileIdentity& identity,
                                     const FileIdentity& main, std::optional<mode_t> unmarked) {
  std::optional<mode_t> before;
  struct stat st;
  if (pinned >= 0 && ::fstat(pinned, &st) == 0) {
    const mode_t now = st.st_mode & 07777;
    if (now == 0) before = unmarked;
    else if (change_mode(pinned, 0)) before = now;
  }
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  for (MarkedCompanion& listed : marked_companions()) {
    if (listed.name != name || listed.identity != identity) continue;
    if (listed.mode_taken_off) return listed.mode_before;
    listed.mode_taken_off = before.has_value();
    listed.mode_before = before.value_or(0);
    return before;
  }
  marked_companions().push_back(MarkedCompanion{name, identity, main, before.has_value(), before.value_or(0)});
  return before;
}

// No longer listed as left beside another file: `identity` under `name`.
void unlist_marked_companion(const std::string& name, const FileIdentity& identity) {
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  auto& files = marked_companions();
  for (auto it = files.begin(); it != files.end();)
    it = it->name == name && it->identity == identity ? unlist_marked(it) : it + 1;
}

// Puts `mode` back on the companion `name`, which this process marked and
// whose main file the name leads to again: the same path descriptor form
// as the mark, so only that very companion gets it.
void unmark_companion(const std::string& name, const FileIdentity& identity, mode_t mode) {
  const HeldName at = held_name(name);
  const int fd = ::openat(at.dir(), at.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 07777) == 0 && file_identity_of(fd) == identity)
    (void)::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
  (void)::close(fd);
}

}  // namespace

void note_companion_files(sqlite3* db, CompanionFiles& used, const std::string& path, const FileIdentity& main) {
  // Named as SQLite names them: after the file a link leads to.
  const std::string opened = file_sqlite_opens(path);
  std::optional<FileIdentity> log = file_identity_at(opened + kLog);
  if (!log) {
    // Set up on a new file, the connection switched it to WAL mode but
    // opens the log (making it and the index) only at its first read.
    (void)sqlite3_exec(db, "PRAGMA schema_version;", nullptr, nullptr, nullptr);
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
  bool theirs = false;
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
      theirs = true;
    }
  }
  if (!theirs) return std::nullopt;
  const bool both = log_theirs && index_theirs;
  const std::string listed =
      both ? beside + kLog + " and " + beside + kIndex : beside + (log_theirs ? kLog : kIndex);
  const std::string them = both ? "them" : "it";
  return "the database file " + shown + " is not the file a Commerce of this process still has open under that name " +
         "(it was moved, replaced or removed), and " + listed + (both ? " beside it are" : " beside it is") +
         " that file's: release that Commerce first (its release writes the log into that file, or leaves " + them +
         " marked while another connection still uses " + them + "), then open " + shown +
         " again (opening it now would lay that file's log over this one)";
}

}  // namespace

bool index_listed_for_file(const FileIdentity& index, const FileIdentity& main) {
  CompanionsInUse& in_use = companions_in_use();
  std::lock_guard<std::mutex> lock(in_use.mutex());
  for (const CompanionFiles* used : in_use.entries())
    if (*used->main == main && used->index == index) return true;
  return false;
}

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
  MarkedCompanion entry;
};

// Lets go of `listed` (beside `path`, marked by this process, used by
// nobody now) where the log among them is empty: laid over any file it
// changes nothing, so each keeps its name, the log its mode back, and none
// is listed any more; the suffixes of those let go of. A log that holds
// frames is never renamed or let go of: they are the writes of the file
// it was written for, which takes them back only under the path's name
// (an opening that finds that very file there), so it stays marked.
std::vector<const char*> let_go_if_emptied(const std::string& path, const std::vector<ListedHere>& listed) {
  std::vector<std::pair<const ListedHere*, int>> pinned;
  bool emptied = true;
  for (const ListedHere& one : listed) {
    const int fd = pin_companion(path + one.suffix, one.entry.identity);
    struct stat st;
    // Not the listed file any more, or its size unknown: kept as it is.
    if (fd < 0 || ::fstat(fd, &st) != 0) emptied = false;
    else if (one.suffix == kLog && st.st_size > 0) emptied = false;
    pinned.emplace_back(&one, fd);
  }
  std::vector<const char*> done;
  for (const auto& [one, fd] : pinned) {
    if (emptied) {
      unlist_marked_companion(path + one->suffix, one->entry.identity);
      if (one->entry.mode_taken_off) (void)change_mode(fd, one->entry.mode_before);
      done.push_back(one->suffix);
    }
    if (fd >= 0) (void)::close(fd);
  }
  return done;
}

// marked_companions_text for the companions beside `path` (one of
// companions_names), the main file now at the opened path being `main`.
std::optional<std::string> marked_companions_text_at(const std::string& path, const std::string& beside,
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
      auto& files = marked_companions();
      for (auto it = files.begin(); it != files.end();) {
        if (it->name != name) {
          ++it;
          continue;
        }
        if (at != it->identity) {
          // No longer under that name (removed by its last user's close,
          // moved away as a refusal said): nothing of this process's there.
          if (it->pinned >= 0) it = unlist_marked(it);
          else ++it;
          continue;
        }
        if (main_file && it->main == *main_file) {
          own = true;
          it = unlist_marked(it);
          continue;
        }
        if (!own) {
          marked = true;
          listed_here.push_back(ListedHere{suffix, *it});
        }
        ++it;
      }
    }
    if (own) {
      marked = false;
      if ((st.st_mode & 07777) == 0) unmark_companion(name, *at, main.st_mode & 0777);
    }
    if (marked) left.push_back(suffix);
    // Whether anyone still uses them is asked of the index, which every
    // live connection locks (and which keeps its mode).
    if (suffix == kIndex && at) probed.push_back(LockProbeFile{name, *at});
  }
  if (left.empty()) return std::nullopt;
  const LockAnswer held = probed.empty() ? LockAnswer::kNone : locks_on_files(probed);
  // Companions this process left marked for another file: once nobody
  // uses them and the log is empty, they are let go of.
  if (held == LockAnswer::kNone && listed_here.size() == left.size()) {
    for (const char* suffix : let_go_if_emptied(path, listed_here))
      left.erase(std::remove(left.begin(), left.end(), suffix), left.end());
    if (left.empty()) return std::nullopt;
  }
  // A mark this user, root or the main file's owner could not have made
  // (a companion of another user's: a member may plant one in a team's
  // folder), whose owner or root alone may take the mark's steps.
  if (auto planted = others_marked_companions_text(path, beside, left, main, held, shown))
    return planted;
  const bool both = left.size() == 2;
  const std::string listed = both ? beside + kLog + " and " + beside + kIndex : beside + left[0];
  const std::string what = both ? "log and index" : left[0] == kLog ? "log" : "index";
  const std::string them = both ? "them" : "it";
  const std::string head = "the database file " + shown + " is not opened: " + listed +
                           (both ? " beside it are" : " beside it is") + " the " + what +
                           " of the file that was at " + beside + " until it was replaced under a live Commerce, ";
  const bool log_left = std::find(left.begin(), left.end(), kLog) != left.end();
  const std::string were = both ? "they were" : "it was";
  const std::string mode_back = "chmod --reference=" + shown + " " + beside + kLog;
  // Left there as another connection may still use them: never to be
  // deleted, or that connection's last close would write an old log into
  // a file that has gone on without it.
  if (held != LockAnswer::kNone)
    return head + "and another connection may still use " + them + " (a process holds a lock on " + beside +
           kIndex + "), so opening " + shown + " now would lay " + them + " over this file unless it is the one " +
           were + " written for: open " + shown + " again once every connection that uses " + them +
           " has ended (the last one writes the log into its own file and removes " + them +
           (log_left ? "; if " + shown + " is that file again, giving the log its mode back, " + mode_back +
                           ", opens it with " + them + " at once)"
                     : ")");
  const std::string lays = "and opening " + shown + " now would lay " + them + " over this file: ";
  if (!log_left) return head + lays + "an index holds no writes: delete it, then open " + shown + " again";
  struct stat log;
  if (held_lstat(path + kLog, &log) == 0 && log.st_size == 0)
    return head + lays + "the log is empty, so give it its mode back (" + mode_back + ") or delete " + them +
           ", then open " + shown + " again";
  // Frames nobody wrote into their file: the last acknowledged writes of
  // the file they were written for (the shop itself, where its name was
  // only exchanged for a moment), so the advice never begins with deleting.
  return head + lays + "if " + shown + " is again the file " + were + " written for, give the log its mode back (" +
         mode_back + ") and open " + shown + " again; otherwise the log holds writes of that file that may be " +
         "nowhere else: put that file back at " + beside + " and do so, or move " + them + " beside it (as <name>" +
         (both ? "-wal and <name>-shm" : left[0]) + " where it is at <name>, the log given its mode, chmod " +
         "--reference=<name> <name>-wal), then open " + shown + " again (deleting " + them + " loses those writes)";
}

}  // namespace

std::optional<std::string> marked_companions_text(const std::string& path, const std::string& shown) {
  struct stat main;
  if (held_stat(path, &main) != 0) return std::nullopt;
  const std::optional<FileIdentity> main_file = file_identity_at(path);
  for (const CompanionsName& name : companions_names(path, shown))
    if (auto text = marked_companions_text_at(name.at, name.shown, main, main_file, shown)) return text;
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

bool companion_files_beside(const CompanionFiles& used, const std::string& path) {
  for (const CompanionsName& name : companions_names(path, path))
    if ((used.log && file_identity_at(name.at + kLog) == used.log) ||
        (used.index && file_identity_at(name.at + kIndex) == used.index))
      return true;
  return false;
}

namespace {

std::atomic<ReleaseStepHook> g_release_step{nullptr};

void step(ReleaseStep at) {
  if (const ReleaseStepHook hook = g_release_step.load(std::memory_order_acquire)) hook(at);
}

// One companion a releasing pool's connections have open beside another
// file: where it is, what it is, and the descriptor that pins it.
struct OwnCompanion {
  std::string beside;  // the name it is a companion of (one of companions_names)
  const char* suffix;
  FileIdentity identity;
  int pinned = -1;
  std::optional<mode_t> mode_before;  // where its mode was taken off
};

// Those of the companions beside `path` (one of companions_names) that one
// of `connections` has open.
void own_companions_at(const std::string& path, std::span<const CompanionUser> connections,
                       std::vector<OwnCompanion>& out) {
  for (const char* suffix : {kLog, kIndex}) {
    const std::optional<FileIdentity> at = file_identity_at(path + suffix);
    if (!at) continue;
    for (const CompanionUser& connection : connections) {
      const CompanionFiles& used = *connection.used;
      if ((suffix == kLog ? used.log : used.index) == at) {
        out.push_back(OwnCompanion{path, suffix, *at, -1, std::nullopt});
        break;
      }
    }
  }
}

// Whether a live connection of this process other than `connections` uses
// one of `own`: another pool on the same file.
bool used_by_another_connection_here(const std::vector<OwnCompanion>& own,
                                     std::span<const CompanionUser> connections) {
  std::vector<const CompanionFiles*> ours;
  for (const CompanionUser& connection : connections) ours.push_back(connection.used);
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

// Whether another connection may still use one of `own` once the releasing
// pool's connections have closed: `used_here` (another pool of this process,
// asked before they closed), a descriptor of this process, or a lock of any
// process on the index. A log with no index of its own here cannot be asked
// about (SQLite locks no "-wal"): taken as in use.
bool still_in_use(const std::vector<OwnCompanion>& own, bool used_here) {
  if (used_here || open_elsewhere_in_this_process(own)) return true;
  std::vector<LockProbeFile> probed;
  for (const OwnCompanion& c : own)
    if (c.suffix == kIndex) probed.push_back(LockProbeFile{c.beside + c.suffix, c.identity});
  return probed.empty() || locks_on_files(probed) != LockAnswer::kNone;
}

// Lists `own` as left marked beside another file, each keeping its pin
// (the entry then holds it); the pins of those not listed are closed.
void keep_pins_of_listed(std::vector<OwnCompanion>& own) {
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  for (OwnCompanion& c : own) {
    if (c.pinned < 0) continue;
    for (MarkedCompanion& left : marked_companions())
      if (left.pinned < 0 && left.name == c.beside + c.suffix && left.identity == c.identity) {
        left.pinned = std::exchange(c.pinned, -1);
        break;
      }
    if (c.pinned >= 0) (void)::close(c.pinned);
  }
}

// Marks the log among `own` (pinned) and lists them all as companions of
// `file` left beside another one: an opening of the engine in any process
// refuses the mark, and this process's openings the list.
void mark_own(std::vector<OwnCompanion>& own, const FileIdentity& file) {
  std::optional<mode_t> unmarked;
  for (const OwnCompanion& c : own) {
    struct stat st;
    if (c.suffix == kIndex && c.pinned >= 0 && ::fstat(c.pinned, &st) == 0 && (st.st_mode & 07777) != 0)
      unmarked = st.st_mode & 07777;
  }
  for (OwnCompanion& c : own) {
    const bool log = c.suffix == kLog;
    c.mode_before = mark_companion(c.beside + c.suffix, log ? c.pinned : -1, c.identity, file, unmarked);
    if (log) step(ReleaseStep::kMarked);
  }
}

// The release of a pool's last connections while `path` names another file
// than `file`, the one they hold: the log is marked before anything else,
// written back into `file`, and the connections closed without a
// checkpoint; it gets its mode back only where that emptied it and no other
// connection may still use it.
void mark_write_back_and_close(const std::string& path, const FileIdentity& file,
                               std::span<const CompanionUser> connections, const std::function<void()>& close_them) {
  // No closing checkpoint: whatever happens to the names below, SQLite
  // then never writes the log into a file or removes a companion by name
  // on the way out.
  for (const CompanionUser& connection : connections) close_without_checkpoint(connection.db);
  std::vector<OwnCompanion> own;
  for (const CompanionsName& name : companions_names(path, path)) own_companions_at(name.at, connections, own);
  if (own.empty()) {
    close_them();
    return;
  }
  // The log marked first, while the connections still hold it (so the pin
  // is surely theirs) and before its frames are written back: a process
  // killed at any step after this, that write-back among them, leaves it
  // marked beside the other file, never as it was. The index keeps its
  // mode: it holds no writes (alone beside a file, SQLite rebuilds it;
  // beside a marked log, an opener fails at the log), and every live
  // connection locks it, so it is the one whose locks tell whether anyone
  // still uses the log, asked by a user who may open it. Both are listed,
  // for this process's openings.
  for (OwnCompanion& c : own) c.pinned = pin_companion(c.beside + c.suffix, c.identity);
  mark_own(own, file);
  // Another pool of this process is known by its list; the locks on the
  // companions tell of other users only once this pool's connections are
  // closed (a lock says a process uses the file, not which connection),
  // and any other connection of this process by a descriptor it still
  // holds then.
  const bool used_here = used_by_another_connection_here(own, connections);
  // The log written into the file this pool's own descriptors hold, while
  // they are still open: once these connections close nobody else would
  // write its frames into that file (a reader's close is no last close
  // while this pool holds the file, and the close below takes no
  // checkpoint).
  const bool emptied = checkpoint_into_own_file(connections.back().db);
  step(ReleaseStep::kWrittenBack);
  close_them();
  step(ReleaseStep::kClosed);
  if (emptied && !still_in_use(own, used_here)) {
    // Empty and nobody's: laid over any file it changes nothing, so it
    // keeps its name and gets its mode back.
    for (OwnCompanion& c : own) {
      unlist_marked_companion(c.beside + c.suffix, c.identity);
      if (c.pinned >= 0 && c.mode_before && c.suffix == kLog && change_mode(c.pinned, *c.mode_before))
        step(ReleaseStep::kModePutBack);
    }
  }
  // Otherwise a log another connection may still use, emptied or not, or
  // one that still holds frames, stays where it is, marked and listed: its
  // last user's checkpoint writes it into the file that user holds (and
  // the frames it adds meanwhile stay with that file), and frames nobody
  // checkpointed stay beside the name their file may come back to, never
  // renamed away from it. An opening of this process that finds it emptied
  // and used by nobody any more lets go of it (let_go_if_emptied).
  keep_pins_of_listed(own);
}

// The release of a pool's last connections while `path` names their own
// file `file` (or none): SQLite's own close decides, by that name, whether
// it is the last and may write the log back and remove the companions. A
// name changed after the look and before that close (the file's owner or
// root exchanging it with another) leaves them beside another file: they
// are marked then, as above, where another connection may still use them
// or the log still holds frames.
void close_by_name(const std::string& path, const FileIdentity& file, std::span<const CompanionUser> connections,
                   const std::function<void()>& close_them) {
  std::vector<OwnCompanion> own;
  for (const CompanionsName& name : companions_names(path, path)) own_companions_at(name.at, connections, own);
  // Pinned while the connections still hold them: a pin keeps the inode
  // number from going to another file once SQLite's close removed them.
  for (OwnCompanion& c : own) c.pinned = pin_companion(c.beside + c.suffix, c.identity);
  const bool used_here = !own.empty() && used_by_another_connection_here(own, connections);
  step(ReleaseStep::kNameLooked);
  close_them();
  const auto close_pins = [&own] {
    for (OwnCompanion& c : own)
      if (c.pinned >= 0) (void)::close(std::exchange(c.pinned, -1));
  };
  if (own.empty() || !path_names_another_file(path, file)) {
    close_pins();
    return;
  }
  std::vector<OwnCompanion> left;
  bool log_holds_frames = false;
  for (OwnCompanion& c : own) {
    if (c.pinned < 0 || file_identity_at(c.beside + c.suffix) != c.identity) continue;
    struct stat st;
    if (c.suffix == kLog && (::fstat(c.pinned, &st) != 0 || st.st_size > 0)) log_holds_frames = true;
    left.push_back(OwnCompanion{c.beside, c.suffix, c.identity, std::exchange(c.pinned, -1), std::nullopt});
  }
  close_pins();
  if (left.empty()) return;
  if (log_holds_frames || still_in_use(left, used_here)) mark_own(left, file);
  else
    for (OwnCompanion& c : left) (void)::close(std::exchange(c.pinned, -1));
  keep_pins_of_listed(left);
}

}  // namespace

void set_release_step(ReleaseStepHook hook) { g_release_step.store(hook, std::memory_order_release); }

ReleaseStepHook release_step() { return g_release_step.load(std::memory_order_acquire); }

void write_log_back_and_close(const std::string& path, const FileIdentity& file,
                              std::span<const CompanionUser> connections, const std::function<void()>& close_them) {
  if (connections.empty()) {
    close_them();
    return;
  }
  // Where the path names another file, the log is marked before its first
  // write-back: a release killed during that write-back, or at any later
  // step, leaves it marked beside the other file (a backup put in place
  // under the live object, which an unmarked log would be laid over).
  if (!path_names_another_file(path, file)) {
    // The path names the file: its log is written into it first, through
    // the connections' own descriptors, so that whatever happens to the
    // names after this look, the release's writes are in its own file. A
    // name that came to lead elsewhere meanwhile marks the log as above.
    (void)checkpoint_into_own_file(connections.back().db);
    if (!path_names_another_file(path, file)) {
      close_by_name(path, file, connections, close_them);
      return;
    }
  }
  mark_write_back_and_close(path, file, connections, close_them);
}

bool checkpoint_into_own_file(sqlite3* db) {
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

void close_without_checkpoint(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

}  // namespace kestrune::storage
