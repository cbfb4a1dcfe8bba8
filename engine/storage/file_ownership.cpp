// A new database file made private, and companions refused by their owner.
#include "engine/storage/file_ownership.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

#include "engine/storage/companion_files.hpp"

namespace kestrune::storage {

namespace {

// Links followed at most, as the kernel's own bound.
constexpr int kMaxLinkHops = 40;
// The mode of a database file the engine makes.
constexpr mode_t kPrivateFileMode = 0600;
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

// Whether the user `uid` is of the group `gid` (its own group or one it is
// listed in). A user with no passwd entry is of no group.
bool of_group(uid_t uid, gid_t gid) {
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

// Whether a file owned by `owner` may have been written by a user who may
// write `main` (none: the main file is yet to be made by this process).
bool may_write(uid_t owner, const struct stat* main) {
  if (owner == ::geteuid() || owner == 0) return true;
  if (main == nullptr) return false;
  if (owner == main->st_uid || (main->st_mode & S_IWOTH) != 0) return true;
  return (main->st_mode & S_IWGRP) != 0 && of_group(owner, main->st_gid);
}

std::string owner_text(uid_t uid) {
  std::vector<char> buffer;
  struct passwd entry;
  const struct passwd* user = user_entry(uid, entry, buffer);
  const std::string number = "uid " + std::to_string(static_cast<unsigned long long>(uid));
  return user == nullptr ? number : "user " + std::string(user->pw_name) + " (" + number + ")";
}

}  // namespace

std::string file_sqlite_opens(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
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

void create_private_database_file(const std::string& path) {
  const std::string target = file_sqlite_opens(path);
  std::lock_guard<std::mutex> lock(companion_list_mutex());
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return;
  // The umask may have taken the owner's bits off as well.
  (void)::fchmod(fd, kPrivateFileMode);
  (void)::close(fd);
}

std::optional<std::string> foreign_companions_text(const std::string& path, const std::string& shown) {
  const std::string opened = file_sqlite_opens(path);
  // Named as SQLite names them: after the link's target when the path is one.
  const std::string named = opened == path ? shown : opened;
  struct stat main;
  const bool has_main = ::stat(opened.c_str(), &main) == 0;
  std::vector<std::string> names;
  std::vector<std::string> owners;
  std::string kinds;  // "a log", "a log or an index", ...
  static constexpr struct {
    const char* suffix;
    const char* kind;
  } kCompanions[] = {{"-wal", "a log"}, {"-shm", "an index"}, {"-journal", "a journal"}};
  for (const auto& companion : kCompanions) {
    struct stat st;
    if (::lstat((opened + companion.suffix).c_str(), &st) != 0) continue;
    if (may_write(st.st_uid, has_main ? &main : nullptr)) continue;
    names.push_back(named + companion.suffix);
    owners.push_back(owner_text(st.st_uid));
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

}  // namespace kestrune::storage
