// The commit hook that refuses writes to a file the path no longer leads to.
#include "engine/storage/opening/commit_check.hpp"

#include "engine/storage/connection_pool.hpp"

namespace kestrune::storage {

namespace {

struct CommitCheck {
  std::string path;
  std::string shown;
  std::string refused_text;  // the last refusal's
  FileIdentity file;
};

// By name from "/", not through the held folder: a folder on the way moved
// away takes the held folder with it, where the path now leads elsewhere.
// An entry that is a link is refused whatever it leads to: the live
// connections' "-wal" stays beside the file while every new opener follows
// the link to a "-wal" of its own.
bool path_still_leads_to_file(const CommitCheck& check) {
  const std::optional<PathEntry> entry = path_entry_from_root(check.path);
  return entry && !entry->is_link && entry->identity == check.file;
}

int check_commit(void* context) {
  auto* check = static_cast<CommitCheck*>(context);
  if (!path_still_leads_to_file(*check)) {
    check->refused_text = database_file_gone_text(check->shown);
    return 1;  // non-zero: roll back
  }
  return 0;
}

}  // namespace

void refuse_commits_once_file_moves(Connection& connection, const std::string& path,
                                    const std::string& shown, const FileIdentity& file) {
  // Kept with the connection: it lives as long as the handle.
  CommitCheck& check = connection.kept<CommitCheck>();
  check.path = path;
  check.shown = shown;
  check.file = file;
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
