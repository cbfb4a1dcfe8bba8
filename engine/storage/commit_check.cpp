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
  return 0;
}

}  // namespace

void refuse_commits_once_file_moves(Connection& connection, const std::string& name,
                                    const std::string& shown, const FileIdentity& file,
                                    const PathEntry& entry) {
  // Kept with the connection: it lives as long as the handle.
  CommitCheck& check = connection.kept<CommitCheck>();
  check.name = name;
  check.shown = shown;
  check.file = file;
  check.entry = entry;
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
