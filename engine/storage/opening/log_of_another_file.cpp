// The stage that refuses a log and index other processes use for another
// file (log_of_another_file.hpp).
#include "engine/storage/opening/log_of_another_file.hpp"

#include <vector>

#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/lock_probe.hpp"

namespace kestrune::storage {

namespace {

// How many times both tests must say the same before the opening is
// refused. A connection that closes drops the index's lock before the
// file's, and one that opens takes the file's before the index's, so one
// round can meet a connection of this very file between its two locks
// (the file's test after its close, the index's after another's opening);
// every further round needs another such pair of steps to fall between
// two tests some microseconds apart.
constexpr int kAgreeingRounds = 3;

// Whether the kernel says, `kAgreeingRounds` times over, that nobody holds
// the shared lock on `main` while somebody holds a lock on `index`. The
// file is asked first: a file somebody holds (every live shop's, the common
// case) ends it after one test.
bool index_held_beside_a_file_nobody_holds(const LockProbeFile& main, const LockProbeFile& index) {
  for (int round = 0; round < kAgreeingRounds; ++round) {
    if (locks_on_files({main}) != LockAnswer::kNone) return false;
    if (locks_on_files({index}) != LockAnswer::kHeld) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> log_of_another_file_text(const std::string& path, const std::string& shown) {
  // Named as SQLite names them: after the file a link leads to (an
  // opening's resolved path has none).
  const std::string opened = file_sqlite_opens(path);
  const std::optional<FileIdentity> index = file_identity_at(opened + "-shm");
  if (!index) return std::nullopt;
  const std::optional<FileIdentity> main = file_identity_at(opened);
  if (!main) return std::nullopt;
  // A connection this process lists for this very file uses the index:
  // the file's own, whatever the locks say (a host's close of another
  // descriptor of the file in the process that has it open drops every
  // lock that process holds on it, SQLite's shared lock among them).
  if (index_listed_for_file(*index, *main)) return std::nullopt;
  if (!index_held_beside_a_file_nobody_holds(
          LockProbeFile{opened, *main, kSqliteSharedLockStart, kSqliteSharedLockBytes},
          LockProbeFile{opened + "-shm", *index}))
    return std::nullopt;
  const std::string named = files_named_as(path, shown);
  const bool both = file_identity_at(opened + "-wal").has_value();
  const std::string listed = both ? named + "-wal and " + named + "-shm" : named + "-shm";
  const std::string them = both ? "them" : "it";
  return "the database file " + shown + " is not opened: " + listed + (both ? " beside it are" : " beside it is") +
         " in use by a process that does not have " + shown + " open (a process holds a lock on " + named +
         "-shm, and no process holds the shared lock on " + shown +
         " that SQLite holds on a file for as long as it has it open), so " + (both ? "they are the log and index" : "it is the index") +
         " of another file, the one that was at " + shown +
         " until its name was changed under those processes (renamed or exchanged), and opening " + shown +
         " now would lay that file's log over this one; or else a process that has " + shown +
         " open lost its lock on it (closing any descriptor of a file, as a copy of the live file made in that " +
         "process does, drops every lock the process holds on it), and a connection that joins " + them +
         " now is not safe from that process's: put the file they hold back at " + shown +
         " (rename or exchange the names back), or end every connection that uses " + them +
         " (release the shop in each process that has it open: its release writes the log into the file it holds), " +
         "then open " + shown + " again";
}

}  // namespace kestrune::storage
