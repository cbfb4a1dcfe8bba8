// The commit hook that refuses writes to a file the path no longer leads to.
#include "engine/storage/opening/commit_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/storage/opening/file_gone.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

namespace {

bool is_the_file(const std::optional<PathEntry>& entry, const FileIdentity& file) {
  return entry && !entry->is_link && entry->identity == file;
}

// Whether this process's "/" is still the one the held folder's walk
// started from: after a chroot the look-up from "/" reads another tree, and
// what it finds there (or does not) says nothing of the shop's path.
bool root_changed(const std::string& path) {
  struct stat walked;
  struct stat now;
  if (!held_way_root(path, &walked) || ::stat("/", &now) != 0) return false;
  return walked.st_dev != now.st_dev || walked.st_ino != now.st_ino;
}

// Why the look-up by name cannot tell whether the path still leads to the
// file (0 where it can): only a look-up that reached the end of the path
// and found another entry or none, or met a part that is no folder or a
// loop of links, says the path leads elsewhere now. A part this process
// may not search (EACCES: privileges dropped after the opening, a folder
// above closed meanwhile), a path past the look-up's own length
// (ENAMETOOLONG) or a changed root says nothing of a move.
int cannot_tell(const std::optional<PathEntry>& entry, int failed, const std::string& path) {
  if (!entry && failed != ENOENT && failed != ENOTDIR && failed != ELOOP) return failed;
  return root_changed(path) ? EXDEV : 0;
}

// The folder of `path`'s way whose search right the look-up was denied
// (EACCES), as the way is now: the last folder on it that this process may
// look up, when the next part's look-up is the one denied. False where
// no look-up is denied now (the way changed since).
bool folder_that_denies(const std::string& path, std::string* folder, struct stat* st) {
  std::string at = "/";
  struct stat seen;
  if (::stat(at.c_str(), &seen) != 0) return false;
  std::size_t from = 1;
  while (from < path.size()) {
    const std::size_t slash = path.find('/', from);
    const std::string next = path.substr(0, slash);
    struct stat next_st;
    if (::stat(next.c_str(), &next_st) != 0) {
      if (errno != EACCES) return false;
      *folder = at;
      *st = seen;
      return true;
    }
    if (slash == std::string::npos) break;
    at = next;
    seen = next_st;
    from = slash + 1;
  }
  return false;
}

// The write refused as the look-up from "/" was denied by a folder of
// another user's than this process's or root's: that user may have moved
// the shop's folder (or one above it) away and closed its own in its place,
// so the denial may hide a path that leads elsewhere, and the file in the
// held folder says nothing of what the path names now.
std::string denied_by_another_users_folder_text(const std::string& shown, const std::string& folder,
                                                const struct stat& st) {
  const uid_t self = ::geteuid();
  return "the database file " + shown + " cannot be written now: this process cannot look the file up by its " +
         "path, as the write commits, as the folder " + folder + " on its way (owned by " + user_text(st.st_uid) +
         ", " + group_text(st.st_gid) + ", mode " + file_mode_text(st.st_mode & 07777) + "), of a user who is " +
         "neither this process's user nor root, does not let this process search it (" + std::strerror(EACCES) +
         "): that user may have moved the shop's folder, or one above it, away and put this one in its place, so " +
         "this process cannot tell that the path still leads to the file this Commerce opened: have " +
         user_text(st.st_uid) + " or root let this process's user (uid " +
         std::to_string(static_cast<unsigned long long>(self)) + ") search " + folder + ", or release this " +
         "Commerce and open the shop by the path that leads to it now";
}

// By name from "/", not through the held folder: a folder on the way moved
// away takes the held folder with it, where the path now leads elsewhere.
// An entry that is a link is refused whatever it leads to: the live
// connections' "-wal" stays beside the file while every new opener follows
// the link to a "-wal" of its own. Where that look-up cannot tell, the
// entry in the held folder still must be the file: a move of the file
// itself is seen whatever the folders above allow this process.
std::optional<std::string> refusal(const CommitCheck& check) {
  const std::optional<PathEntry> entry = path_entry_from_root(check.path);
  if (is_the_file(entry, check.file)) return std::nullopt;
  const int failed = entry ? 0 : errno;
  const int why = cannot_tell(entry, failed, check.path);
  if (why == 0) return database_file_gone_text(check.shown);
  // A denial says "cannot tell" only where the folder that denies it is
  // this user's or root's (privileges dropped after the opening, an
  // administrator's 0700 above): another user who closes a folder of the
  // way may have moved the shop's folder away behind it.
  std::string denying;
  struct stat denying_st;
  if (why == EACCES && folder_that_denies(check.path, &denying, &denying_st) && denying_st.st_uid != 0 &&
      denying_st.st_uid != ::geteuid())
    return denied_by_another_users_folder_text(check.shown, denying, denying_st);
  const std::optional<PathEntry> held = path_entry_at(check.path);
  if (is_the_file(held, check.file)) return std::nullopt;
  const int held_failed = held ? 0 : errno;
  if (held || held_failed == ENOENT || held_failed == ENOTDIR) return database_file_gone_text(check.shown);
  return lookup_denied_text(check.shown, check.path, held_failed, true);
}

int check_commit(void* context) {
  auto* check = static_cast<CommitCheck*>(context);
  if (std::optional<std::string> text = refusal(*check)) {
    check->refused_text = std::move(*text);
    return 1;  // non-zero: roll back
  }
  return 0;
}

}  // namespace

std::string lookup_denied_text(const std::string& shown, const std::string& path, int error, bool writing) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string cause = "this process cannot look the file up in its folder " + folder + " (" +
                            std::strerror(error) + "), so it cannot tell";
  const std::string what = writing ? " cannot be written now: " + cause + ", as the write commits,"
                                   : " cannot be opened in this process: " + cause;
  return "the database file " + shown + what + " that the file is still the one this Commerce opened: let this " +
         "process's user (uid " + std::to_string(static_cast<unsigned long long>(::geteuid())) + ") search " +
         "that folder (its x permission), or open the shop in this process as the user it " +
         (writing ? "writes as" : "works as");
}

void refuse_commits_once_file_moves(sqlite3* db, CommitCheck& check, const std::string& path,
                                    const std::string& shown, const FileIdentity& file) {
  check.path = path;
  check.shown = shown;
  check.file = file;
  sqlite3_commit_hook(db, check_commit, &check);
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
