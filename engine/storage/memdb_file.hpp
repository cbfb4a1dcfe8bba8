// The file behind a ":memory:" database. All pooled connections must see
// one database, so ":memory:" becomes a real file
// "kestrune_memdb_<pid>_<n>.db" in a folder of the user's own,
// "kestrune-<uid>" under the temporary folder ($TMPDIR unless it is unset or
// empty, else "/tmp"). The temporary folder is shared with every local user,
// and SQLite opens some companions (the "-journal" of the switch to WAL)
// without O_EXCL, so a name planted there by another user could stall or
// fail an opening: the private folder is used only when it is a real folder
// (not a link), owned by this user and closed to group and others;
// otherwise another private folder is used (below). The umask narrows
// the mode mkdir gives, so the folder made is then set to exactly 0700
// through a descriptor of it, and a private folder lacking some of the
// owner's bits (only the owner could have put anything in it) is repaired
// to 0700: otherwise it would refuse its user for good.
//
// Inside it the file and its "-wal" and "-shm" companions are still created
// exclusively (never following a link, mode exactly 0600), and a name
// already taken is skipped for the next counter value, so every in-memory
// database starts empty. While the database lives, its guard holds a
// shared flock() on the main file through a descriptor of its own, opened
// before SQLite opens the file and closed only after the last SQLite
// connection of the database has closed (closing a descriptor of a file drops every POSIX lock the process
// holds on it, SQLite's among them). The guard deletes the three files when
// its last holder lets go. When the main file's name is missing then (a
// cleaner removed it) the guard still deletes the "-wal" and "-shm": no
// other database can be using them, as every creator takes the three names
// exclusively and skips a name whose companion exists. When the name points
// at another file, nothing is deleted.
//
// A process that ends without letting go (killed, crashed, os._exit) cannot
// delete its files, but its lock goes with it. Each new in-memory database
// first removes, in the private folder, the files of databases nobody holds
// a lock on: names of exactly the engine's form (or with "-wal" / "-shm")
// whose main file is a regular file (never a link) of this user and whose
// flock() this process can take at once, exclusively. A database is never
// told dead by its pid: pids belong to a pid namespace (a container sharing
// the folder has other ones) and are reused. A flock() is held by the open
// file, so it works across pid namespaces of one kernel and also belongs to
// a forked child that still has the descriptor. A file whose lock cannot be
// tested (it cannot be opened, flock() answers anything but "taken" or
// "granted") is kept, and so are companions whose main file is missing: a
// live database whose main file a cleaner removed may still use them.
// This process's own live databases are never opened by its sweep (closing
// the descriptor would drop the POSIX locks SQLite holds on them): a
// process-wide registry holds the device and inode of every main file a
// live guard of this process made, and a name whose file is in it is
// skipped. Any other name, its pid this process's or not, is tested by its
// lock (in containers sharing the folder every process may be pid 1).
//
// SQLite opens its files by name, and more than once (each connection, the
// "-wal", the "-shm"): a name through the folder's path could lead into
// another folder by then, if someone who may rename entries of the
// temporary folder (its owner; anyone, where it is writable without the
// sticky bit) exchanged the private folder for one of theirs after it was
// checked. So the files are opened as "/proc/self/fd/<n>/<file>", n a
// descriptor of the folder that was checked, which the guard holds for the
// database's life (with a VFS that keeps that name as given,
// descriptor_path_vfs); the pool looks the file up by that same name, and
// the guard removes its files through the descriptor. Where /proc gives no
// such names, a folder in which another user may rename entries on the way
// to it is refused with a text naming where.
//
// A name someone else took first is no reason to fail for good: when the
// fixed folder is refused (another user's, a link, a file, open to others,
// or it cannot be made), the database goes into "<XDG_RUNTIME_DIR>/kestrune-<uid>"
// when XDG_RUNTIME_DIR is set and is a private folder of this user, else
// into a fresh folder "kestrune-<uid>-XXXXXX" made by mkdtemp (mode 0700)
// in the temporary folder, which the process keeps for its later in-memory
// databases and holds a shared flock() on while it lives. Every opening's
// sweep also visits this user's private folders of that form: it removes
// their abandoned files as above, and the folder itself once it is empty
// and no process holds its lock. Only when no private folder can be had
// does the opening fail, with the fixed folder's refusal.
//
// Older builds put their files straight into the temporary folder and held
// no lock on them. Those are never touched here: without a lock a live one
// cannot be told from a dead one, and those builds still sweep them there
// by their own rule.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/opening/file_identity.hpp"

namespace kestrune::storage {

// How many taken names are skipped before giving up.
inline constexpr int kMemDbNameAttempts = 1000;
// The private folder's name under the temporary folder is this prefix and
// the effective user id in decimal.
inline constexpr std::string_view kMemDbFolderPrefix = "kestrune-";

class MemDbGuard {
 public:
  // Takes over `dir_fd`, a descriptor of the checked folder, and `lock_fd`,
  // the descriptor holding the shared lock on the file `name` in it; `path`
  // is the file's path as texts name it. With `through_descriptor` SQLite
  // opens the file as "/proc/self/fd/<dir_fd>/<name>", else by `path`.
  // Until the guard is destroyed, the sweep of this process leaves the file
  // unopened.
  MemDbGuard(std::string path, int dir_fd, std::string name, int lock_fd, FileIdentity identity,
             bool through_descriptor);
  // Removes the three files in its folder (only the companions when the
  // main file's name is missing, nothing when it names another file), then
  // the lock and the folder's descriptor go. In a forked child nothing is
  // removed (the files are the parent's, which holds the lock too) and the
  // registry is not touched.
  ~MemDbGuard();
  MemDbGuard(const MemDbGuard&) = delete;
  MemDbGuard& operator=(const MemDbGuard&) = delete;
  const std::string& path() const { return path_; }
  // The name SQLite opens and the pool looks the file up by.
  const std::string& open_name() const { return open_name_; }
  // The VFS to open open_name() with (none: the default).
  const char* vfs() const { return vfs_; }
  // The main file the guard made (device and inode).
  const FileIdentity& identity() const { return identity_; }

 private:
  std::string path_;
  int dir_fd_;
  std::string name_;
  std::string open_name_;
  const char* vfs_ = nullptr;
  int lock_fd_;
  FileIdentity identity_;
  pid_t owner_pid_;
};

// The temporary folder: $TMPDIR when the environment holds it and it is not
// empty (as Python's tempfile reads it), else "/tmp".
std::string temporary_directory();

// The private folder for in-memory database files:
// "<temporary folder>/kestrune-<euid>".
std::string memdb_directory();

// Makes `path` (mode exactly 0700) when it is missing, repairs it to 0700
// when it is private but lacks some of the owner's bits (above), and opens
// it. DatabaseError naming the folder when it cannot be made or repaired,
// or is a link, not a folder, another user's or open to group or others.
// The caller owns the returned descriptor.
Result<int, CommerceError> open_memdb_directory(const std::string& path);

// Joins directory and file name, inserting one "/" only when the directory is
// non-empty and does not end in one.
std::string join_memdb_path(const std::string& directory, const std::string& file_name);

// The process id in `file_name` when it is an in-memory database file's
// name or one of its companions' ("kestrune_memdb_<pid>_<n>.db", then
// nothing, "-wal" or "-shm"; pid and n in decimal without leading zeros, the
// pid at least 1), else 0.
long long memdb_file_owner_pid(std::string_view file_name);

// The folder on the way to `folder` (the folder's parent or one above it)
// in which a user other than this one and root may rename or replace the
// entry leading on: one owned by another user, or writable by group or
// others without the sticky bit, or sticky but the entry another user's.
// None when there is no such folder (or `folder` cannot be resolved).
std::optional<std::string> folder_others_may_rename_in(const std::string& folder);

// Removes this user's private folders "kestrune-<euid>-XXXXXX" in
// `temporary_folder` that are empty once their abandoned files went and
// whose lock nobody holds (above); every failure is ignored. Returns how
// many folders it removed.
int remove_abandoned_private_folders(const std::string& temporary_folder);

// Opens a private folder (the fixed one, else one of the others above),
// removes the abandoned files in it and this user's other private folders
// that are left empty, then creates a fresh, empty, locked database file
// under the next free counter value and returns its guard; DatabaseError
// when no private folder can be had (the fixed folder's refusal) or the file
// cannot be made. `through_descriptor` false takes the road of a system
// without /proc/self/fd (tests).
Result<std::shared_ptr<MemDbGuard>, CommerceError> create_memdb_file(bool through_descriptor = true);

}  // namespace kestrune::storage
