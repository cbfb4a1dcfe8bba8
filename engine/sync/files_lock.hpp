// The hold one engine has on its sync files. Two engines that rewrite one
// outbox or state file whole, each from its own memory, lose what the other
// recorded; so an engine that opens its files first takes an exclusive lock
// on a lock file beside each of them ("outbox.json.lock" beside
// "outbox.json"), before it reads anything, and keeps it for as long as it
// lives. The lock is flock(2)'s: it belongs to the open lock file, so a
// second engine of the same process is refused as one of another process
// is, closing some other descriptor of the file drops nothing, and the
// kernel lets it go when the holder closes it or dies. Whether the holder is
// alive is told by the lock alone, never by a pid.
//
// A forked child inherits the open lock file, and with it the parent's
// lock: a fork handler closes the child's copy (which leaves the parent's
// lock held), so a child never keeps a folder locked once its parent let go,
// and a new engine in the child is refused while the parent's lives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/sync/sync_error.hpp"

namespace kestrune::sync {

// The lock file that guards the sync file at `path`: its name with ".lock"
// appended, in the same folder.
std::string lock_path_for(const std::string& path);

class SyncFilesLock {
 public:
  SyncFilesLock() = default;
  SyncFilesLock(SyncFilesLock&&) noexcept;
  SyncFilesLock& operator=(SyncFilesLock&&) noexcept;
  ~SyncFilesLock();

  // Takes the lock guarding the sync file at `path` (`what` names it in
  // messages), making its folder (mode 0700) when it is missing. The lock
  // file is made 0600 and refused, as the sync files are, unless it is a
  // regular file of the running user that group and others cannot write.
  // Held by another engine: Storage "sync folder <folder> is in use by
  // another SyncRuntime ...", naming the folder and the lock file and saying
  // that one runtime at a time may use them.
  static SyncResult<SyncFilesLock> take(const std::string& path, std::string_view what);

  bool held() const { return static_cast<bool>(held_); }

  struct Held;

 private:
  std::unique_ptr<Held> held_;
};

}  // namespace kestrune::sync
