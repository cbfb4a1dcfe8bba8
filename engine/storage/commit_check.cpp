// The commit hook that refuses writes to a file the path no longer names.
#include "engine/storage/commit_check.hpp"

#include "engine/storage/connection_pool.hpp"

namespace kestrune::storage {

namespace {

struct CommitCheck {
  std::string name;
  std::string shown;
  std::string refused_text;  // the last refusal's
  FileIdentity file;
  PathEntry entry;  // the name's own entry at opening
  // Only for a pool made in a forked child: the "-wal" beside `name`, and
  // the file it named when the connection was set up (or, when there was
  // none, at its first commit that found one).
  bool watch_write_ahead_log = false;
  std::string write_ahead_log_name;
  std::optional<FileIdentity> write_ahead_log;
  // The "-shm" beside `name` when the connection was set up: the child's
  // connections go on using the wal-index its parent had mapped, which the
  // parent's last close removes with the log.
  std::string wal_index_name;
  std::optional<FileIdentity> wal_index;
};

// The name's own entry must be the one it was at opening: a main file moved
// away and replaced by a link to it leads to the same file, but the live
// connections' "-wal" stays under the old name while every new opener
// follows the link to a "-wal" of its own. An entry that is no link is the
// file itself, so only a link costs a second look-up (where it leads).
bool name_still_leads_to_file(const CommitCheck& check) {
  if (path_entry_at(check.name) != check.entry) return false;
  return !check.entry.is_link || file_identity_at(check.name) == check.file;
}

int check_commit(void* context) {
  auto* check = static_cast<CommitCheck*>(context);
  if (!name_still_leads_to_file(*check)) {
    check->refused_text = database_file_gone_text(check->shown);
    return 1;  // non-zero: roll back
  }
  if (!check->watch_write_ahead_log) return 0;
  // A child's connections share SQLite's knowledge of the file's locks with
  // the parent's connections it inherited, so they hold no lock of their
  // own: the parent's last connection, closing, checkpoints and removes the
  // "-wal" this connection goes on writing into. Frames written there
  // reach no file.
  const std::optional<FileIdentity> log = file_identity_at(check->write_ahead_log_name);
  // A write transaction in WAL mode has opened its log before it commits:
  // none at the path means the one it writes was removed.
  if (log && !check->write_ahead_log) check->write_ahead_log = log;
  const bool index_kept = check->wal_index && file_identity_at(check->wal_index_name) == check->wal_index;
  if (log && log == check->write_ahead_log && index_kept) return 0;
  check->refused_text = write_ahead_log_removed_text(check->shown);
  return 1;
}

}  // namespace

std::string write_ahead_log_removed_text(const std::string& path) {
  return "the write-ahead log of " + path +
         " was removed: the Commerce this process inherited was closed in the process that made it, "
         "and a process that inherited a shop cannot go on writing it once that process closed it; "
         "make a new Commerce in a process that did not inherit it";
}

void refuse_commits_once_file_moves(Connection& connection, const std::string& name,
                                    const std::string& shown, const FileIdentity& file,
                                    const PathEntry& entry, bool watch_write_ahead_log) {
  // Kept with the connection: it lives as long as the handle.
  CommitCheck& check = connection.kept<CommitCheck>();
  check.name = name;
  check.shown = shown;
  check.file = file;
  check.entry = entry;
  check.watch_write_ahead_log = watch_write_ahead_log;
  if (watch_write_ahead_log) {
    // Set up in WAL mode, the connection has opened the log it will write.
    check.write_ahead_log_name = name + "-wal";
    check.write_ahead_log = file_identity_at(check.write_ahead_log_name);
    check.wal_index_name = name + "-shm";
    check.wal_index = file_identity_at(check.wal_index_name);
  }
  sqlite3_commit_hook(connection.handle(), check_commit, &check);
}

std::optional<std::string> refused_commit_text(sqlite3* db) {
  // SQLite hands back a hook's context only when it is replaced: put the
  // same hook back at once. The engine sets no other commit hook.
  void* context = sqlite3_commit_hook(db, nullptr, nullptr);
  if (context == nullptr) return std::nullopt;
  sqlite3_commit_hook(db, check_commit, context);
  return static_cast<const CommitCheck*>(context)->refused_text;
}

}  // namespace kestrune::storage
