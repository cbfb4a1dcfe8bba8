// The stage that refuses a log and index other processes use for another
// file, a file that is open by another name, and a file one connection
// holds alone (log_of_another_file.hpp).
#include "engine/storage/opening/log_of_another_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/lock_probe.hpp"

namespace kestrune::storage {

namespace {

using std::chrono::milliseconds;

// The rounds that must all say the same before the opening is refused,
// and the pauses between them. A connection that closes drops the index's
// lock before the file's, and one that opens takes the file's before the
// index's: a connection of this very file is seen holding the file and not
// the index between its two steps (the last one closing holds the file's
// exclusive lock while it removes the index), and two of them, one closing
// and one opening, can show the index held beside a file nobody holds.
// Those steps are microseconds apart, but connections that open, read and
// close all the time spend much of it there: measured with two processes
// doing so, a test found the file held beside no index held about one time
// in four. So the rounds are many, and spread: a few tight ones, then
// pauses that double, past the milliseconds for which the scheduler may
// stop a lone connection between its two steps on a busy machine. Only an
// opening whose first round is in doubt waits at all, and only until a
// round says otherwise.
constexpr int kAgreeingRounds = 16;
constexpr milliseconds kTightPause{1};
constexpr int kTightRounds = 8;
constexpr milliseconds kLongestPause{64};

// The last connection's close holds the file's write lock while it
// removes the index and then the log: a log of some gigabytes takes the
// kernel a second or more to free, and the name is gone before that. A
// round that sees the file write-locked with neither an index held nor a
// log beside it is such a close under way (or, as rarely, a connection in
// exclusive locking mode whose file was renamed away from its log): a
// connection in that mode keeps its log open, and so under its name, for
// as long as it lives. The opening waits for the close to end, asking
// again at these pauses, and then judges the file as it is; past the
// longest wait it goes on to SQLite's own wait for the lock, which a close
// still under way ends as well, and which tells a holder that stays.
constexpr milliseconds kLongestCloseWait{2000};
constexpr milliseconds kCloseWaitPause{16};

constexpr milliseconds pause_before_round(int round) {
  if (round <= kTightRounds) return kTightPause;
  milliseconds pause = kTightPause;
  for (int i = kTightRounds; i < round && pause < kLongestPause; ++i) pause *= 2;
  return pause;
}

// The most processes a text names (the distinct holders the rounds saw).
constexpr std::size_t kMostHoldersNamed = 4;

// The most bytes of a process's command name (/proc/<pid>/comm: 16 with its
// newline).
constexpr std::size_t kCommandNameBytes = 64;

enum class Verdict {
  kSound,
  kIndexOfAnotherFile,  // the index held, the file not
  kOpenByAnotherName,   // the file read-locked, the index not held or none
  kHeldExclusively,     // the file write-locked, the index not held or none, a log beside it
  kLastClose,           // the file write-locked, no index held and no log: a close under way
};

struct Round {
  Verdict verdict = Verdict::kSound;
  pid_t holder = 0;  // the process the kernel named for the lock that decided
  bool index_there = false;
};

// One round: the index is looked for anew (a connection opening makes it,
// the last one closing removes it), and both files are asked in one child.
Round one_round(const std::string& opened, const FileIdentity& main, int descriptor) {
  const std::optional<FileIdentity> index = file_identity_at(opened + "-shm");
  // A connection this process lists for this very file uses the index:
  // the file's own, whatever the locks say (a host's close of another
  // descriptor of the file in the process that has it open drops every
  // lock that process holds on it, SQLite's shared lock among them).
  if (index && index_listed_for_file(*index, main)) return Round{};
  LockProbeFile file{opened, main, kSqliteSharedLockStart, kSqliteSharedLockBytes};
  file.wal_header = true;
  file.descriptor = descriptor;
  std::vector<LockProbeFile> asked{file};
  if (index) asked.push_back(LockProbeFile{opened + "-shm", *index});
  const std::vector<LockSeen> seen = locks_seen_on_each(asked);
  const LockSeen& held = seen[0];
  Round round;
  round.index_there = index.has_value();
  if (held.answer == LockAnswer::kUnknown) return round;
  const LockAnswer index_answer = index ? seen[1].answer : LockAnswer::kNone;
  if (held.answer == LockAnswer::kNone) {
    if (index_answer == LockAnswer::kHeld) round = Round{Verdict::kIndexOfAnotherFile, seen[1].holder, true};
    return round;
  }
  // The file is held. A file not in WAL mode has no log to split (a new
  // shop before its first connection set it, a rollback reader's file):
  // its readers hold the shared lock with no index anywhere.
  if (!held.wal || index_answer != LockAnswer::kNone) return round;
  if (held.write)
    round.verdict = file_identity_at(opened + "-wal") ? Verdict::kHeldExclusively : Verdict::kLastClose;
  else
    round.verdict = Verdict::kOpenByAnotherName;
  round.holder = held.holder;
  return round;
}

// The user a process runs as (the owner of its entry in /proc), where this
// process may see it.
std::optional<uid_t> process_user(pid_t pid) {
  struct stat st;
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return std::nullopt;
  return st.st_uid;
}

// How a text names the process `pid` the kernel named as holding a lock,
// with its user where `with_user` and that user is not this process's.
std::string process_text(pid_t pid, bool with_user) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string user;
  if (const std::optional<uid_t> uid = process_user(pid); with_user && uid && *uid != ::geteuid())
    user = ", of " + user_text(*uid);
  const int fd = ::open((proc + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    if (::stat(proc.c_str(), &st) != 0)
      return "process " + std::to_string(pid) + " (not in this system's /proc: one of another pid namespace)";
    return "process " + std::to_string(pid) + " (whose command name this user may not read)" + user;
  }
  char name[kCommandNameBytes];
  ssize_t n;
  while ((n = ::read(fd, name, sizeof name)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  std::string command = n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
  while (!command.empty() && command.back() == '\n') command.pop_back();
  if (command.empty()) return "process " + std::to_string(pid) + user;
  return "process " + std::to_string(pid) + " (" + command + ")" + user;
}

// The holders the rounds saw: the processes the kernel named, each once,
// and whether it named none for some lock. A lock test names the process
// that holds a POSIX lock as this pid namespace sees it, 0 where it is of
// another pid namespace, and -1 for a lock of an open file description
// (F_OFD_SETLK), which belongs to no process (any that shares the
// description holds it; SQLite's own locks are POSIX ones).
struct Holders {
  std::vector<pid_t> named;
  bool of_file_description = false;
  bool of_other_namespace = false;
};

Holders holders_seen(const std::vector<pid_t>& holders) {
  Holders seen;
  for (const pid_t pid : holders) {
    if (pid < 0) {
      seen.of_file_description = true;
      continue;
    }
    if (pid == 0) {
      seen.of_other_namespace = true;
      continue;
    }
    bool again = false;
    for (const pid_t other : seen.named) again = again || other == pid;
    if (!again && seen.named.size() < kMostHoldersNamed) seen.named.push_back(pid);
  }
  return seen;
}

// "the kernel names process 12 (python3)", "... process 12 (python3) and
// process 14 (python3)", or what it says where it names none; `locked` is the file
// whose lock it is, `with_users` names a holder's user (above).
std::string holders_text(const std::vector<pid_t>& holders, const std::string& locked, bool with_users = false) {
  const Holders seen = holders_seen(holders);
  std::vector<std::string> unnamed;
  if (seen.of_file_description)
    unnamed.push_back("a lock of an open file description (F_OFD_SETLK), which belongs to no process (fuser -v " +
                      locked + " lists the processes that have " + locked + " open, its holder among them)");
  if (seen.of_other_namespace)
    unnamed.push_back("a lock of a process of another pid namespace, which it does not name (one the host's pid "
                      "namespace sees, as it sees every process: end it from there)");
  std::string text;
  if (seen.named.empty()) {
    text = "the kernel names no process";
  } else {
    text = "the kernel names ";
    for (std::size_t i = 0; i < seen.named.size(); ++i) {
      if (i > 0) text += i + 1 == seen.named.size() ? " and " : ", ";
      text += process_text(seen.named[i], with_users);
    }
  }
  for (std::size_t i = 0; i < unnamed.size(); ++i)
    text += (i == 0 ? (seen.named.empty() ? ": it sees " : ", and sees ") : " and ") + unnamed[i];
  return text;
}

// The -wal and -shm beside the file whose owner is neither this process's
// user, root nor the file's owner (a member of the shop's group who may
// write it planted them, or made them at its own opening): that user, or
// none.
struct ForeignCompanions {
  std::vector<std::string> names;
  uid_t owner = 0;
};

ForeignCompanions foreign_held_companions(const std::string& opened, const std::string& named, uid_t file_owner) {
  ForeignCompanions found;
  const uid_t self = ::geteuid();
  for (const char* suffix : {"-wal", "-shm"}) {
    struct stat st;
    if (held_lstat(opened + suffix, &st) != 0) continue;
    if (st.st_uid == 0 || st.st_uid == self || st.st_uid == file_owner) continue;
    if (!found.names.empty() && st.st_uid != found.owner) continue;  // the first owner's are named
    found.names.push_back(named + suffix);
    found.owner = st.st_uid;
  }
  return found;
}

std::string index_of_another_file_text(const std::string& shown, const std::string& named, bool both,
                                       const std::string& holders) {
  const std::string listed = both ? named + "-wal and " + named + "-shm" : named + "-shm";
  const std::string them = both ? "them" : "it";
  return "the database file " + shown + " is not opened: " + listed + (both ? " beside it are" : " beside it is") +
         " in use by a process that does not have " + shown + " open (a process holds a lock on " + named +
         "-shm: " + holders + "; and no process holds the shared lock on " + shown +
         " that SQLite holds on a file for as long as it has it open), so " +
         (both ? "they are the log and index" : "it is the index") + " of another file, the one that was at " +
         shown + " until its name was changed under those processes (renamed or exchanged), and opening " + shown +
         " now would lay that file's log over this one; or else a process that has " + shown +
         " open lost its lock on it (closing any descriptor of a file, as a copy of the live file made in that " +
         "process does, drops every lock the process holds on it), and a connection that joins " + them +
         " now is not safe from that process's: put the file they hold back at " + shown +
         " (rename or exchange the names back), or end every connection that uses " + them +
         " (release the shop in each process that has it open: its release writes the log into the file it holds), " +
         "then open " + shown + " again";
}

std::string foreign_index_text(const std::string& shown, const std::string& named, const ForeignCompanions& foreign,
                               uid_t file_owner, const std::string& holders) {
  const bool one = foreign.names.size() == 1;
  const std::string listed = one ? foreign.names[0] : foreign.names[0] + " and " + foreign.names[1];
  const std::string them = one ? "it" : "them";
  const std::string owner = user_text(foreign.owner);
  return "the database file " + shown + " is not opened: " + listed + (one ? " beside it is" : " beside it are") +
         " owned by " + owner + ", who is neither this process's user, root nor the owner of " + shown + " (" +
         user_text(file_owner) + "), and a process holds a lock on " + named + "-shm (" + holders +
         ") while no process holds the shared lock on " + shown +
         " that SQLite holds on a file for as long as it has it open, so no connection of " + shown + " uses " +
         them + ", and opening " + shown + " beside " + them +
         " could lay a log that is not its own over it; only " + owner + " or root may remove " + them +
         ": have the process that holds " + named + "-shm ended, then have " + owner + " or root remove " + them +
         " (rm " + (one ? foreign.names[0] : foreign.names[0] + " " + foreign.names[1]) + "), then open " + shown +
         " again";
}

// Whether a user who may not write the file may read it, by its mode: one
// who may then hold SQLite's shared lock on it with no index (below).
bool readable_by_readers_alone(mode_t mode) {
  return ((mode & S_IRGRP) != 0 && (mode & S_IWGRP) == 0) || ((mode & S_IROTH) != 0 && (mode & S_IWOTH) == 0);
}

// The users of the named holders that are another than this process's,
// with the processes of each: "only user ann (uid 1001) or root may end
// process 4242", for a user who is not root; empty where there is none.
std::string holders_only_others_may_end(const std::vector<pid_t>& holders) {
  if (::geteuid() == 0) return "";
  std::string text;
  for (const pid_t pid : holders_seen(holders).named) {
    const std::optional<uid_t> uid = process_user(pid);
    if (!uid || *uid == ::geteuid()) continue;
    text += (text.empty() ? "only " : "; only ") + user_text(*uid) + " or root may end process " +
            std::to_string(pid);
  }
  return text;
}

// A reader may hold the file's shared lock with no index anywhere: a
// connection that may not write the "-shm" (a user who may only read the
// file, or a "-shm" made read-only) keeps its index in its own memory
// while no writer is there, and any process that may read the file may
// hold that lock with no connection at all. Neither can be told from
// outside from a connection by another name, so the opening is refused
// beside them too, and the text says so where the file's mode or the
// holder's user says it may be so.
std::string open_by_another_name_text(const std::string& shown, const std::string& named, bool index_there,
                                      const std::string& holders, bool readers, const std::string& who_may_end) {
  return "the database file " + shown + " is not opened: it is open by another name (a process holds the shared " +
         "lock on " + shown + " that SQLite holds on a file for as long as it has it open: " + holders + "; and " +
         (index_there ? "no process holds a lock on " + named + "-shm beside it"
                      : "there is no " + named + "-shm beside it") +
         "), so its connections use the log and index beside the name they opened it by (the name it had before " +
         "it was renamed or exchanged under them, or another hard link of it), and an opening by " + shown +
         " would start a second log of the same file, whose writes and theirs would overwrite each other" +
         (readers ? "; or else a reader holds it: a connection that may not write " + named + "-shm (of a user " +
                        "who may only read " + shown + ") keeps its index in its own memory, and any process " +
                        "that may read " + shown + " may hold that lock without being a connection at all, and " +
                        "an opening cannot tell either from a connection by another name"
                  : std::string()) +
         ": open the shop by the name its connections use, or end every connection that has it open (release the " +
         "shop in each process that has it open" + (readers ? ", and end every reader" : "") +
         (who_may_end.empty() ? "" : "; " + who_may_end) + "), then open " + shown + " again";
}

std::string held_exclusively_text(const std::string& shown, const std::string& named, bool index_there,
                                  const std::string& holders) {
  return "the database file " + shown + " is not opened: one connection holds it alone, in exclusive locking " +
         "mode (PRAGMA locking_mode = EXCLUSIVE: a process holds the write lock on " + shown +
         " that SQLite holds on a file for as long as such a connection has it open: " + holders + "; and " +
         (index_there ? "no process holds a lock on " + named + "-shm beside it"
                      : "there is no " + named + "-shm beside it") +
         " for connections to share), so no other connection can open it until that one closes: close that " +
         "connection (or end its process), then open " + shown + " again";
}

}  // namespace

std::optional<std::string> log_of_another_file_text(const std::string& path, const std::string& shown,
                                                    int descriptor) {
  // Named as SQLite names them: after the file a link leads to (an
  // opening's resolved path has none).
  const std::string opened = file_sqlite_opens(path);
  const std::optional<FileIdentity> main = file_identity_at(opened);
  if (!main) return std::nullopt;
  Round first = one_round(opened, *main, descriptor);
  for (auto waited = milliseconds{0}; first.verdict == Verdict::kLastClose && waited < kLongestCloseWait;
       waited += kCloseWaitPause) {
    std::this_thread::sleep_for(kCloseWaitPause);
    first = one_round(opened, *main, descriptor);
  }
  if (first.verdict == Verdict::kSound || first.verdict == Verdict::kLastClose) return std::nullopt;
  std::vector<pid_t> holders{first.holder};
  for (int round = 1; round < kAgreeingRounds; ++round) {
    std::this_thread::sleep_for(pause_before_round(round));
    const Round again = one_round(opened, *main, descriptor);
    if (again.verdict != first.verdict) return std::nullopt;
    holders.push_back(again.holder);
    first.index_there = again.index_there;  // the text says how the last round found it
  }

  const std::string named = files_named_as(path, shown);
  switch (first.verdict) {
    case Verdict::kIndexOfAnotherFile: {
      struct stat st;
      if (held_lstat(opened, &st) == 0) {
        const ForeignCompanions foreign = foreign_held_companions(opened, named, st.st_uid);
        if (!foreign.names.empty())
          return foreign_index_text(shown, named, foreign, st.st_uid, holders_text(holders, named + "-shm"));
      }
      return index_of_another_file_text(shown, named, file_identity_at(opened + "-wal").has_value(),
                                        holders_text(holders, named + "-shm"));
    }
    case Verdict::kOpenByAnotherName: {
      // Through a link at the shop's name beside a log of its own (the file
      // moved away from under its live connections, a link put in its
      // place): the link's own stage says more, and refuses it.
      if (struct stat link; shown != opened && ::lstat(shown.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
                                 file_identity_at(shown + "-wal"))
        return std::nullopt;
      // A holder of a user who may not write the file is a reader; one of
      // this user, root or the file's owner may write it.
      struct stat st;
      const bool known = held_lstat(opened, &st) == 0;
      bool readers = known && readable_by_readers_alone(st.st_mode);
      for (const pid_t pid : holders_seen(holders).named) {
        const std::optional<uid_t> uid = process_user(pid);
        readers = readers || (known && uid && *uid != 0 && *uid != ::geteuid() && *uid != st.st_uid);
      }
      return open_by_another_name_text(shown, named, first.index_there, holders_text(holders, shown, true), readers,
                                       holders_only_others_may_end(holders));
    }
    case Verdict::kHeldExclusively:
      return held_exclusively_text(shown, named, first.index_there, holders_text(holders, shown));
    case Verdict::kSound:
    case Verdict::kLastClose:
      break;
  }
  return std::nullopt;
}

}  // namespace kestrune::storage
