// Whether an opening can start: the folders on the way, walked as the
// system walks them, and the companions' names.
#include "engine/storage/opening/opening_reach.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/path_parts.hpp"

namespace kestrune::storage {

namespace {

// The companions SQLite names after a database file.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

std::string described(const struct stat& st) {
  return " (owned by " + user_text(st.st_uid) + ", " + group_text(st.st_gid) + ", mode " +
         file_mode_text(st.st_mode & 07777) + ")";
}

// The way in is offered as the step of whoever may take it: this user
// changes the modes of its own folder only (its owner's bits are the ones
// that keep it out), and only the folder's owner or root those of another's.
// Another's folder lets this user in through its group's bits only where
// this process is of that group (the groups the kernel checks are the
// process's own); otherwise the folder must first be given one this user
// is in, which is named, as the step's command needs it.
bool process_of_group(gid_t gid) {
  if (::getegid() == gid) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

UnreachableFolder not_entered(const std::string& folder, const struct stat& st, const std::string& kept) {
  const uid_t self = ::geteuid();
  const std::string step =
      process_of_group(st.st_gid)
          ? "chmod g+x " + folder
          : "chgrp " + group_name(::getegid()) + " " + folder + " and chmod g+x " + folder +
                ", or the same with another group this user is in";
  const std::string let_in =
      st.st_uid == self ? "let this user in (chmod u+x " + folder + ")"
                        : "have " + (st.st_uid == 0 ? std::string("root") : user_text(st.st_uid) + " or root") +
                              " let this user in (" + step + ")";
  return UnreachableFolder{user_text(self) + " may not enter " + folder + described(st),
                           "open " + kept + " as a user who may enter " + folder + ", or " + let_in};
}

// Whether this user may not `mode` (X_OK, W_OK | X_OK) the folder; false
// where it cannot tell.
bool refused(const std::string& folder, int mode) {
  return held_access(folder, mode) != 0 && (errno == EACCES || errno == EPERM);
}

std::string link_target(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = held_readlink(link, target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return "?";
  return std::string(target, static_cast<std::size_t>(length));
}

// Where the link `link` leads: its text, from the folder it stands in
// where the text is relative.
std::string link_leads_to(const std::string& link, const std::string& target) {
  return target.front() == '/' ? target : link.substr(0, link.rfind('/') + 1) + target;
}

// The kernel's ENOTDIR at the link `link` (made by `owner`): the way its
// text gives goes on past something that is not a folder ("shop.db/.",
// "shop.db/..", "notes/shop.db" with notes a file). That part is named,
// the first of the way that stands and is not a folder, each looked up as
// the system looks it up.
UnreachableFolder link_through_a_file(const std::string& link, uid_t owner) {
  const std::string target = link_target(link);
  const std::string clause = "the link " + link + ", made by " + user_text(owner) + ", leads to " + target;
  const std::string fix = "check the path, or point the link at what it should lead to";
  if (target == "?") return {clause + ", which is not a file this user may open", fix};
  const std::string in = link_leads_to(link, target);
  const std::vector<std::string> parts = path_parts(in);
  std::string at = in.front() == '/' ? "" : ".";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at += "/" + parts[i];
    struct stat st;
    if (held_stat(at, &st) != 0) break;
    if (!S_ISDIR(st.st_mode)) return {clause + ", and " + at + " is not a folder", fix};
  }
  return {clause + ", and a part of that way is not a folder", fix};
}

UnreachableFolder may_not_write(const std::string& folder, const struct stat& st, const char* what,
                                const std::string& kept) {
  return {user_text(::geteuid()) + " may not make " + what + " in " + folder + described(st),
          "keep " + kept + " in a folder this user may write, or open " + kept + " as a user who may write " +
              folder};
}

// A shop that exists, in a folder this user may not write, without its
// "-wal" or "-shm": SQLite cannot make them and fails with "attempt to write
// a readonly database", which the pool would try again until its wait
// ended. Both there (another process has the shop open) let it open; a
// main file this user may not read and write is told by its own text
// (file_ownership.hpp).
std::optional<std::string> companions_unmakeable_text(const std::string& opened, const std::string& named,
                                                       const std::string& head) {
  struct stat st;
  if (::lstat(opened.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::faccessat(AT_FDCWD, opened.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
    return std::nullopt;
  bool missing = false;
  for (const char* suffix : {"-wal", "-shm"}) {
    struct stat companion;
    if (::lstat((opened + suffix).c_str(), &companion) != 0 && errno == ENOENT) missing = true;
  }
  const std::size_t slash = opened.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : opened.substr(0, slash);
  struct stat folder_st;
  if (!missing || ::stat(folder.c_str(), &folder_st) != 0 || !refused(folder, W_OK | X_OK)) return std::nullopt;
  const UnreachableFolder cause = may_not_write(folder, folder_st, "files", "the shop");
  return head + cause.clause + ", where SQLite makes " + named + "-wal and " + named + "-shm beside it: " + cause.fix;
}

}  // namespace

std::optional<UnreachableFolder> unreachable_folder(const std::string& path, MissingFolders missing,
                                                    const std::string& kept) {
  if (path.empty()) return std::nullopt;
  std::string at;
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    at = cwd;
    if (at == "/") at.clear();
  }
  // The parts as given: each prefix is looked up as the system looks it
  // up (links and ".." included), and named as the caller wrote it.
  const std::vector<std::string> parts = path_parts(path);
  if (parts.empty()) return std::nullopt;
  std::string folder = at.empty() ? "/" : at;
  struct stat folder_st;
  if (held_stat(folder, &folder_st) != 0) return std::nullopt;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (refused(folder, X_OK)) return not_entered(folder, folder_st, kept);
    const bool last = i + 1 == parts.size();
    const std::string next = at + "/" + parts[i];
    struct stat st;
    if (held_stat(next, &st) != 0) {
      const int failed = errno;
      if (failed != ENOENT && failed != ENOTDIR) return std::nullopt;
      struct stat link;
      const bool dangling = held_lstat(next, &link) == 0 && S_ISLNK(link.st_mode);
      // ENOTDIR at a link (the folder holding it is one): its text goes on
      // past a file ("shop.db/.", "notes/shop.db"), at any level. The file
      // it names is not missing, so the text says what the kernel found.
      if (failed == ENOTDIR) {
        if (!dangling) return std::nullopt;
        return link_through_a_file(next, link.st_uid);
      }
      // A link in the last part to nothing: the file is made where it
      // leads (the opening's own checks of links hold it to that), where
      // the folder it names is one; else the link leads nowhere.
      if (last) {
        if (!dangling && refused(folder, W_OK | X_OK)) {
          UnreachableFolder cause = may_not_write(folder, folder_st, "files", kept);
          cause.nothing_there = true;
          return cause;
        }
        if (dangling) {
          const std::string target = link_target(next);
          const std::string in = link_leads_to(next, target);
          const std::size_t slash = in.rfind('/');
          struct stat target_folder;
          if (target != "?" && slash != std::string::npos &&
              (held_stat(slash == 0 ? "/" : in.substr(0, slash), &target_folder) != 0
                   ? errno == ENOENT || errno == ENOTDIR
                   : !S_ISDIR(target_folder.st_mode)))
            return UnreachableFolder{"the link " + next + ", made by " + user_text(link.st_uid) + ", leads to " +
                                         target + ", which does not exist",
                                     "check the path, or point the link at what it should lead to"};
        }
        return std::nullopt;
      }
      if (missing == MissingFolders::kMadeByCaller && !dangling) {
        if (refused(folder, W_OK | X_OK)) return may_not_write(folder, folder_st, "folders", kept);
        return std::nullopt;
      }
      if (dangling)
        return UnreachableFolder{"the link " + next + ", made by " + user_text(link.st_uid) + ", leads to " +
                                     link_target(next) + ", which does not exist",
                                 "check the path, or point the link at what it should lead to"};
      return UnreachableFolder{"the folder " + next + " does not exist",
                               "check the path, or make the folder first (mkdir -p " + next + ")"};
    }
    if (last) return std::nullopt;
    if (!S_ISDIR(st.st_mode)) return UnreachableFolder{next + " is not a folder", "check the path"};
    at = next;
    folder = next;
    folder_st = st;
  }
  return std::nullopt;
}

std::string not_entered_text(const std::string& shown, const std::string& folder, const struct stat& st) {
  const UnreachableFolder cause = not_entered(folder, st, "the shop");
  return "the database file " + shown + " is not opened: " + cause.clause + ": " + cause.fix;
}

std::string names_a_folder_text(const std::string& shown, const std::string& path) {
  // "sub/." and "sub/./." name the folder "sub": the file's path in it is
  // shown without the "." parts the caller ended with.
  std::string folder = path;
  while (folder.size() > 1 && (folder.back() == '/' || folder.ends_with("/.")))
    folder.erase(folder.size() - (folder.back() == '/' ? 1 : 2));
  if (folder.empty()) folder = "/";
  return "the database file " + shown + " is not opened: it is a folder: name a file in it (" +
         (folder.back() == '/' ? folder : folder + "/") + "shop.db)";
}

std::optional<std::string> unreachable_shop_text(const std::string& path, const std::string& shown) {
  const std::string head = "the database file " + shown + " is not opened: ";
  if (auto folder = unreachable_folder(path, MissingFolders::kOpeningFails, "the shop"))
    return head + (folder->nothing_there ? no_shop_clause(shown) : "") + folder->clause + ": " + folder->fix;
  struct stat st;
  if (held_stat(path, &st) == 0 && S_ISDIR(st.st_mode))
    return names_a_folder_text(shown, path);
  const std::string opened = file_sqlite_opens(path);
  // Named as SQLite names them: after the link's target when the path is one.
  const std::string named = opened == path ? files_named_as(path, shown) : opened;
  std::vector<std::string> links;
  std::string names;
  for (const char* suffix : kCompanionSuffixes) {
    struct stat st;
    if (held_lstat(opened + suffix, &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    links.push_back(named + suffix + " beside it is a link to " + link_target(opened + suffix) + ", made by " +
                    user_text(st.st_uid));
    names += (names.empty() ? "" : " and ") + named + suffix;
  }
  if (links.empty()) return companions_unmakeable_text(opened, named, head);
  std::string listed;
  for (std::size_t i = 0; i < links.size(); ++i)
    listed += (i == 0 ? "" : i + 1 == links.size() ? " and " : ", ") + links[i];
  return head + listed + ", and SQLite opens no companion through a link: remove " + names;
}

}  // namespace kestrune::storage
