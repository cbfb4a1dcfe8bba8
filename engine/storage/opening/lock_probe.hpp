// Whether any process holds a lock on a file, asked of the kernel about the
// file itself (a lock test on the whole of it), never read off a list of
// every lock: the kernel's list is long, answered a page at a time, and on
// some file systems names another device than a look at the file does.
//
// A test needs a descriptor of the file, and closing one would drop the
// locks this process holds on it: so the test runs in a child look
// (child_look.hpp), which opens the file through the held folder, asks,
// and ends. Where the caller has a descriptor of every file asked about
// that it keeps open (SQLite's own, of a connection it has just opened),
// the kernel is asked on those in this process: nothing is opened or
// closed here, so no lock is dropped, and no child is started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/storage/opening/file_identity.hpp"

namespace kestrune::storage {

// A file to ask about: its path (in a held shop folder, reached through the
// folder's descriptor) and the identity a look found there, which the file
// opened must have; and the bytes asked about: `length` bytes from `start`
// (0: to the end of the file, so by default the whole of it).
struct LockProbeFile {
  std::string path;
  FileIdentity identity;
  off_t start = 0;
  off_t length = 0;
  // Whether to read, as well, whether the file's header says it is in WAL
  // mode (an SQLite database's bytes 18 and 19, its write and read
  // versions, both 2): read by the child's own descriptor, as a read in
  // this process would drop its locks at the close.
  bool wal_header = false;
  // A descriptor of the file that stays open after the question (-1:
  // none): asked on in this process where every file asked about has one
  // (above). The file it holds must still be `identity`.
  int descriptor = -1;
};

enum class LockAnswer {
  kNone,     // no process holds a lock on any of them
  kHeld,     // some process (this one too) holds one
  kUnknown,  // the kernel could not be asked about every one of them
};

// Asks about each of `files` in turn (a lock on any byte of its range,
// read or write); kHeld at the first one held, kUnknown
// where one could not be opened as the file looked at (its name changed,
// this user may not read it) or the child could not be started.
LockAnswer locks_on_files(const std::vector<LockProbeFile>& files);

// What the kernel says of one file's range: whether a lock is on it, of
// which kind, and the process it names as holding it; the test names one
// lock, so one holder, where several may hold read locks.
struct LockSeen {
  LockAnswer answer = LockAnswer::kUnknown;
  bool write = false;  // the lock named is a write lock (SQLite's exclusive lock)
  // The holder's process id as this process's pid namespace sees it; the
  // kernel names none with 0 for a holder in another pid namespace, and
  // with -1 for a lock of an open file description, which is no process's.
  pid_t holder = 0;
  bool wal = false;  // asked for (wal_header) and the header says WAL
};

// Asks about each of `files`, all in one child, and answers for each in
// their order.
std::vector<LockSeen> locks_seen_on_each(const std::vector<LockProbeFile>& files);

}  // namespace kestrune::storage
