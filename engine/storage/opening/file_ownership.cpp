// A new database file made private, and companions refused by their owner.
#include "engine/storage/opening/file_ownership.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/path_parts.hpp"

namespace kestrune::storage {

namespace {

// The mode of a database file the engine makes.
constexpr mode_t kPrivateFileMode = 0600;
// Temporary names tried for a new file when others are taken.
constexpr int kTemporaryNameAttempts = 8;
// The companions SQLite names after a database file.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
// A passwd entry fits in the first; a larger one is looked up again with
// twice the room, up to the second.
constexpr std::size_t kPasswdBuffer = 4096;
constexpr std::size_t kPasswdBufferMax = 1u << 20;

// The passwd entry of `uid`, in `buffer`; null when it has none.
struct passwd* user_entry(uid_t uid, struct passwd& entry, std::vector<char>& buffer) {
  buffer.resize(kPasswdBuffer);
  for (;;) {
    struct passwd* found = nullptr;
    const int failed = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (failed == ERANGE && buffer.size() < kPasswdBufferMax) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return failed == 0 ? found : nullptr;
  }
}

// Whether a file owned by `owner` may have been written by a user who may
// write `main` (none: the main file is yet to be made by this process).
bool may_write(uid_t owner, const struct stat* main) {
  if (owner == ::geteuid() || owner == 0) return true;
  if (main == nullptr) return false;
  if (owner == main->st_uid || (main->st_mode & S_IWOTH) != 0) return true;
  return (main->st_mode & S_IWGRP) != 0 && user_of_group(owner, main->st_gid);
}

std::atomic<NewFileStep> g_new_file_step{nullptr};


// `path` split into its folder and its last part.
std::pair<std::string, std::string> folder_and_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Whether this process's user may not both read and write `name`; false
// where it cannot tell (a read-only file system is SQLite's to report).
bool denied(const std::string& name) {
  return held_access(name, R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

std::string owned_text(const struct stat& st) {
  return "owned by " + user_text(st.st_uid) + " and " + group_text(st.st_gid) + " with mode " + mode_text(st.st_mode);
}

}  // namespace

void set_new_database_file_step(NewFileStep step) { g_new_file_step.store(step, std::memory_order_release); }

NewFileStep new_database_file_step() { return g_new_file_step.load(std::memory_order_acquire); }

std::string file_mode_text(mode_t mode) { return mode_text(mode); }

bool user_of_group(uid_t uid, gid_t gid) {
  std::vector<char> buffer;
  struct passwd entry;
  const struct passwd* user = user_entry(uid, entry, buffer);
  if (user == nullptr) return false;
  if (user->pw_gid == gid) return true;
  std::vector<gid_t> groups(64);
  for (;;) {
    int count = static_cast<int>(groups.size());
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      break;
    }
    // Too small: `count` is the size needed.
    if (count <= static_cast<int>(groups.size())) return false;
    groups.resize(static_cast<std::size_t>(count));
  }
  for (const gid_t g : groups)
    if (g == gid) return true;
  return false;
}

std::string user_text(uid_t uid) {
  std::vector<char> buffer;
  struct passwd entry;
  const struct passwd* user = user_entry(uid, entry, buffer);
  const std::string number = "uid " + std::to_string(static_cast<unsigned long long>(uid));
  return user == nullptr ? number : "user " + std::string(user->pw_name) + " (" + number + ")";
}

std::string user_name(uid_t uid) {
  std::vector<char> buffer;
  struct passwd entry;
  const struct passwd* user = user_entry(uid, entry, buffer);
  return user == nullptr ? std::to_string(static_cast<unsigned long long>(uid)) : std::string(user->pw_name);
}

namespace {

// A group's name, or nothing where it has none.
std::optional<std::string> group_entry_name(gid_t gid) {
  std::vector<char> buffer(kPasswdBuffer);
  for (;;) {
    struct group entry;
    struct group* found = nullptr;
    const int failed = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    if (failed == ERANGE && buffer.size() < kPasswdBufferMax) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (failed != 0 || found == nullptr) return std::nullopt;
    return std::string(found->gr_name);
  }
}

}  // namespace

std::string group_text(gid_t gid) {
  const std::string number = "gid " + std::to_string(static_cast<unsigned long long>(gid));
  const std::optional<std::string> name = group_entry_name(gid);
  return name ? "group " + *name + " (" + number + ")" : number;
}

std::string group_name(gid_t gid) {
  const std::optional<std::string> name = group_entry_name(gid);
  return name ? *name : std::to_string(static_cast<unsigned long long>(gid));
}

std::string file_sqlite_opens(const std::string& path) {
  // SQLite follows no link in a held shop folder (guarded_open.hpp).
  if (held_name(path).shop_file()) return path;
  std::string at = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(at.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return at;
    const std::string to(target, static_cast<std::size_t>(length));
    const std::size_t slash = at.rfind('/');
    at = to.front() == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
  }
  return at;
}

namespace {

// `path` without its "." parts and repeated "/": the same way for the
// kernel, spelt as a walk's resolved path is. ".." is kept: after a link it
// leads elsewhere than the text before it says.
std::string without_dot_parts(const std::string& path) {
  std::string out;
  for (const std::string& part : path_parts(path))
    if (part != ".") out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string files_named_as(const std::string& path, const std::string& shown) {
  // "./shop.db" names the companions as "shop.db" does, by the caller's own
  // text, as the texts name the shop itself.
  if (shown.empty() || shown.front() == '/') return without_dot_parts(shown) == path ? shown : path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return shown;
  return without_dot_parts(std::string(cwd) + "/" + shown) == path ? shown : path;
}

void create_private_database_file(const std::string& path) {
  // No link followed: the opening gives a path without links, so a link
  // there now was put in its place after the checks.
  // In the held folder the checks walked, through its descriptor.
  const HeldName held = held_name(path);
  const auto [folder, name] = held.held() ? std::pair<std::string, std::string>(path, held.name())
                                          : folder_and_name(path);
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  const int own = held.held() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int dir = held.held() ? held.dir() : own;
  if (dir < 0) return;
  const auto close_folder = [own] {
    if (own >= 0) (void)::close(own);
  };
  struct stat st;
  std::string temp;
  int fd = -1;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
      temp = temporary_file_name(".kestrune-new-");
      fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    close_folder();
    return;
  }
  if (const NewFileStep step = g_new_file_step.load(std::memory_order_acquire)) step();
  // The umask may have taken the owner's bits off as well.
  (void)::fchmod(fd, kPrivateFileMode);
  (void)::close(fd);
  // A name taken meanwhile keeps the file there. A file system without hard
  // links takes a rename that never replaces a file; one without that
  // either gets the file made in place, as exclusively.
  if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0 && errno != EEXIST) {
    if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
      close_folder();
      return;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
      if (fd >= 0) {
        (void)::fchmod(fd, kPrivateFileMode);
        (void)::close(fd);
      }
    }
  }
  (void)::unlinkat(dir, temp.c_str(), 0);
  close_folder();
}

void share_companions_with_main_file(const std::string& path) {
  // The opening's path has no link in it: a link there now was put in its
  // place meanwhile, and the companions of where it leads are left alone.
  const std::string& opened = path;
  struct stat main;
  if (held_lstat(opened, &main) != 0 || !S_ISREG(main.st_mode)) return;
  const uid_t self = ::geteuid();
  for (const char* suffix : kCompanionSuffixes) {
    // Changed through a path descriptor: the name is looked up once, so a
    // member of the shop's group who swaps a link in for the companion
    // meanwhile cannot have a file it leads to changed, and closing it
    // drops none of the locks SQLite holds on the file, as closing a
    // descriptor opened for reading or writing would.
    const HeldName companion = held_name(opened + suffix);
    const int fd = ::openat(companion.dir(), companion.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // No mode at all marks a companion that must not be read
    // (companion_files.hpp): it keeps its mark.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == self || self == 0) &&
        (st.st_mode & 07777) != 0) {
      if (st.st_gid != main.st_gid) (void)::fchownat(fd, "", static_cast<uid_t>(-1), main.st_gid, AT_EMPTY_PATH);
      // A path descriptor takes no fchmod; its /proc name reaches the same
      // file without a new lookup of the companion's name.
      if ((st.st_mode & 07777) != (main.st_mode & 0777))
        (void)::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), main.st_mode & 0777);
    }
    (void)::close(fd);
  }
}

std::optional<std::string> unopenable_files_text(const std::string& path, const std::string& shown) {
  const std::string opened = file_sqlite_opens(path);
  const std::string named = opened == path ? files_named_as(path, shown) : opened;
  // Named only in a refusal: a look-up of a login near the end of a large
  // passwd file reads nearly all of it.
  const auto self = [] { return user_text(::geteuid()); };
  struct stat main;
  if (held_stat(opened, &main) != 0) return std::nullopt;
  if (denied(opened)) {
    const std::string head = "the database file " + shown + " is not opened: it is " + owned_text(main) + ", so " +
                             self() + " may not read and write it: ";
    if (main.st_uid == ::geteuid()) return head + "give its owner read and write (chmod u+rw)";
    return head + "give it to that user (chown), or to a group that user is in and make it group-writable "
                  "(chgrp, chmod 660)";
  }
  for (const char* suffix : kCompanionSuffixes) {
    const std::string name = opened + suffix;
    struct stat st;
    // One of no mode at all is a companion a release left marked, which
    // has a text of its own (companion_files.hpp).
    if (held_lstat(name, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) == 0 || !denied(name))
      continue;
    // Only the companion's owner or root may change its group and mode:
    // the step now is this user's where it is one of them, else theirs.
    const uid_t me = ::geteuid();
    const std::string now = st.st_uid == me || me == 0 ? "or give it them now (chgrp, chmod)"
                            : st.st_uid == 0           ? "or have root give it them now (chgrp, chmod)"
                                                       : "or have " + user_text(st.st_uid) +
                                                   " or root give it them now (chgrp, chmod)";
    return "the database file " + shown + " is not opened: " + named + suffix + " beside it is " + owned_text(st) +
           ", so " + self() + " may not read and write it, and the shop cannot be opened without it: an opening of " +
           "the shop by " + user_text(st.st_uid) + " gives it the group and mode of " + named + " (" +
           group_text(main.st_gid) + ", mode " + mode_text(main.st_mode) + "), " + now;
  }
  return std::nullopt;
}

std::optional<std::string> foreign_companions_text(const std::string& path, const std::string& shown) {
  const std::string opened = file_sqlite_opens(path);
  // Named as SQLite names them: after the link's target when the path is one.
  const std::string named = opened == path ? files_named_as(path, shown) : opened;
  struct stat main;
  const bool has_main = held_stat(opened, &main) == 0;
  std::vector<std::string> names;
  std::vector<std::string> owners;
  std::string kinds;  // "a log", "a log or an index", ...
  static constexpr struct {
    const char* suffix;
    const char* kind;
  } kCompanions[] = {{"-wal", "a log"}, {"-shm", "an index"}, {"-journal", "a journal"}};
  for (const auto& companion : kCompanions) {
    struct stat st;
    if (held_lstat(opened + companion.suffix, &st) != 0) continue;
    if (may_write(st.st_uid, has_main ? &main : nullptr)) continue;
    names.push_back(named + companion.suffix);
    owners.push_back(user_text(st.st_uid));
    kinds += (kinds.empty() ? "" : " or ") + std::string(companion.kind);
  }
  if (names.empty()) return std::nullopt;
  const bool one = names.size() == 1;
  std::string listed;
  if (one) {
    listed = names[0] + " beside it is owned by " + owners[0] + ", who may not write " + named;
  } else {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) listed += i + 1 == names.size() ? " and " : ", ";
      listed += names[i] + " (owned by " + owners[i] + ")";
    }
    listed += " beside it are owned by users who may not write " + named;
  }
  return "the database file " + shown + " is not opened: " + listed +
         ", and " + kinds + " that another user put there could change what the shop holds: remove " +
         (one ? names[0] : std::string("them")) +
         ", or move the shop to a folder that is its owner's alone";
}

std::string temporary_file_name(const char* prefix) {
  static std::atomic<unsigned long long> counter{0};
  unsigned long long bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = (static_cast<unsigned long long>(::getpid()) << 32) ^ counter.fetch_add(1);
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", bits);
  return std::string(prefix) + digits;
}

}  // namespace kestrune::storage
