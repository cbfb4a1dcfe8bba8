// The file behind a ":memory:" database. All pooled connections must see
// one database, so ":memory:" becomes a real file
// "kestrune_memdb_<pid>_<n>.db" in $TMPDIR (or "/tmp"). The name is
// predictable and the directory shared, so the file and its "-wal" and
// "-shm" companions are created exclusively (never following a link, mode
// 0600): a name already taken by anyone is skipped for the next counter value,
// and every in-memory database starts empty. The guard deletes the three
// files when its last holder lets go.
//
// A process that ends without letting go (killed, crashed, os._exit) cannot
// delete its files, so each new in-memory database first removes, in the
// same directory, the files of processes that no longer run: names of
// exactly that form (or with "-wal" / "-shm") that are regular files (never
// a link) of this user, whose process id is not this process's and is known
// to be gone (kill(pid, 0) answers ESRCH). A process that runs, or whose
// state cannot be learnt (EPERM, any other answer), keeps its files. A pid
// taken again by a new process keeps the dead one's files until that one
// ends too: the name holds no start time to tell them apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace kestrune::storage {

// How many taken names are skipped before giving up.
inline constexpr int kMemDbNameAttempts = 1000;

class MemDbGuard {
 public:
  explicit MemDbGuard(std::string path) : path_(std::move(path)) {}
  ~MemDbGuard();  // remove_memdb_files
  MemDbGuard(const MemDbGuard&) = delete;
  MemDbGuard& operator=(const MemDbGuard&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Unlinks "<path>", "<path>-wal" and "<path>-shm", in this order, ignoring
// every failure.
void remove_memdb_files(const std::string& path);

// The directory for in-memory database files: $TMPDIR when the environment
// holds it (even empty), else "/tmp".
std::string memdb_directory();

// Joins directory and file name, inserting one "/" only when the directory is
// non-empty and does not end in one.
std::string join_memdb_path(const std::string& directory, const std::string& file_name);

// The process id in `file_name` when it is an in-memory database file's
// name or one of its companions' ("kestrune_memdb_<pid>_<n>.db", then
// nothing, "-wal" or "-shm"; pid and n in decimal without leading zeros, the
// pid at least 1), else 0.
long long memdb_file_owner_pid(std::string_view file_name);

// Removes from `directory` the in-memory database files (and companions) of
// processes that no longer run, as described above; every failure is
// ignored. Returns how many files it removed.
int remove_dead_process_memdb_files(const std::string& directory);

// Removes the files of dead processes (above), then creates a fresh, empty
// database file under the next free counter value and returns its guard;
// DatabaseError when the directory refuses.
Result<std::shared_ptr<MemDbGuard>, CommerceError> create_memdb_file();

}  // namespace kestrune::storage
