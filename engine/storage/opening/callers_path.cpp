// The caller's path resolved part by part by descriptor, links of this
// user's or root's followed, the folder reached held; and the texts of the
// refusals this walk gives.
#include "engine/storage/opening/callers_path.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "engine/storage/opening/companion_as_shop.hpp"
#include "engine/storage/opening/database_header.hpp"
#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

namespace {

// A folder the walk has entered: its path (no link in it), a path
// descriptor of it and what fstat saw through that descriptor.
struct Level {
  std::string path;
  int fd = -1;
  struct stat st {};
  std::string via;  // the link last followed before it was entered
  uid_t via_owner = 0;
  // The last entry looked up in it, and what that was.
  std::string entry;
  struct stat entry_st {};
};


// The levels entered, closed as the walk leaves them; each one left after
// an entry was looked up in it is noted as passed.
class Levels {
 public:
  ~Levels() {
    for (const Level& level : levels_)
      if (level.fd >= 0) (void)::close(level.fd);
  }
  std::vector<Level>& all() { return levels_; }
  Level& top() { return levels_.back(); }
  void pop() {
    note_passed(levels_.size() - 1);
    (void)::close(levels_.back().fd);
    levels_.pop_back();
  }
  // Back to "/" alone, for a link whose text is absolute: the levels left
  // are noted in the order of the way.
  void to_root() {
    for (std::size_t i = 1; i < levels_.size(); ++i) note_passed(i);
    while (levels_.size() > 1) {
      (void)::close(levels_.back().fd);
      levels_.pop_back();
    }
  }
  std::vector<PassedFolder> take_passed() { return std::move(passed_); }

 private:
  void note_passed(std::size_t index) {
    const Level& level = levels_[index];
    if (level.entry.empty()) return;
    PassedFolder passed;
    passed.path = level.path;
    passed.st = level.st;
    passed.entry = level.entry;
    passed.entry_st = level.entry_st;
    for (std::size_t i = 0; i <= index; ++i) passed.way.emplace_back(levels_[i].path, levels_[i].st);
    passed.via = level.via;
    passed.via_owner = level.via_owner;
    passed_.push_back(std::move(passed));
  }

  std::vector<Level> levels_;
  std::vector<PassedFolder> passed_;
};

// The rest of the way as given, after `at`: what a stopped walk leaves.
std::string with_rest(std::string at, std::vector<std::string> pending) {
  while (!pending.empty()) {
    at = joined(at, pending.back());
    pending.pop_back();
  }
  return at;
}

}  // namespace

CallersPathWalk walk_callers_path(const std::string& absolute) {
  CallersPathWalk walk;
  walk.path = absolute;
  if (absolute.empty() || absolute.front() != '/') {
    walk.error = EINVAL;
    return walk;
  }
  Levels levels;
  {
    Level root;
    root.path = "/";
    root.fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root.fd < 0 || ::fstat(root.fd, &root.st) != 0) {
      walk.error = errno;
      if (root.fd >= 0) (void)::close(root.fd);
      return walk;
    }
    levels.all().push_back(root);
  }
  std::vector<std::string> pending;
  push_parts(pending, absolute);
  const uid_t self = ::geteuid();
  int links = 0;
  std::string via;  // the link last followed
  uid_t via_owner = 0;
  bool at_callers_last_part = true;  // no link followed at the last part yet
  std::string last;                  // the file's own name, once reached
  const auto stop = [&](int error, const std::string& part) {
    walk.error = error;
    walk.path = with_rest(joined(levels.top().path, part), pending);
    if (error == EACCES) {
      walk.not_entered = levels.top().path;
      walk.not_entered_st = levels.top().st;
    }
  };
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    const bool is_last = pending.empty();
    if (part == "." || part == "..") {
      // A folder named as the file ("/srv/shops/..") stays the name: the
      // checks say it is a folder.
      if (is_last) {
        last = part;
        walk.names_folder = true;
        break;
      }
      if (part == ".." && levels.all().size() > 1) levels.pop();
      continue;
    }
    Level& here = levels.top();
    // The part itself, never followed: a folder, a link, a file, or nothing.
    const int fd = ::openat(here.fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && is_last) {  // a file yet to be made
        last = part;
        break;
      }
      stop(errno, part);
      return walk;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      stop(errno, part);
      (void)::close(fd);
      return walk;
    }
    here.entry = part;
    here.entry_st = st;
    if (S_ISLNK(st.st_mode)) {
      const std::string at = joined(here.path, part);
      char text[PATH_MAX];
      // Through the link's own descriptor: the text is the one of the link
      // whose owner was read.
      const ssize_t length = ::readlinkat(fd, "", text, sizeof text);
      const int failed = errno;
      (void)::close(fd);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
        stop(length < 0 ? failed : ENAMETOOLONG, part);
        return walk;
      }
      const std::string target(text, static_cast<std::size_t>(length));
      if (st.st_uid != self && st.st_uid != 0) {
        walk.error = EPERM;
        walk.foreign = ForeignLink{at, target, st.st_uid};
        walk.path = with_rest(at, pending);
        return walk;
      }
      if (++links > kMaxLinks) {
        stop(ELOOP, part);
        return walk;
      }
      if (is_last && at_callers_last_part) {
        walk.last_part_link = at;
        at_callers_last_part = false;
      }
      if (is_last && target.back() == '/') walk.slash_link = at;
      via = at;
      via_owner = st.st_uid;
      push_parts(pending, target);
      if (target.front() == '/') levels.to_root();
      continue;
    }
    if (is_last) {
      (void)::close(fd);
      last = part;
      walk.names_folder = S_ISDIR(st.st_mode);
      walk.last_seen = st;
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      (void)::close(fd);
      stop(ENOTDIR, part);
      return walk;
    }
    levels.all().push_back(Level{joined(here.path, part), fd, st, via, via_owner, {}, {}});
  }
  if (last.empty()) {  // the path was "/" and its like
    walk.names_folder = true;
    last = ".";
  }
  // The folder reached, held with the way down to it.
  auto held = std::make_shared<HeldFolder>();
  Level& folder = levels.top();
  held->path = folder.path;
  for (const Level& level : levels.all()) {
    held->way.emplace_back(level.path, level.st);
    held->reached_through.emplace_back(level.via, level.via_owner);
  }
  held->passed = levels.take_passed();
  // Opened for reading where this user may read it, through the descriptor
  // itself ("." looks up no name), for SQLite's folder syncs.
  const int readable = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat again;
  if (readable >= 0 && ::fstat(readable, &again) == 0 && again.st_dev == folder.st.st_dev &&
      again.st_ino == folder.st.st_ino) {
    held->fd = readable;
    held->readable = true;
  } else {
    if (readable >= 0) (void)::close(readable);
    if (readable < 0 && (errno == EMFILE || errno == ENFILE)) {
      stop(errno, last);
      return walk;
    }
    held->fd = folder.fd;
    folder.fd = -1;  // now the held folder's
  }
  walk.path = joined(folder.path, last);
  walk.folder = std::move(held);
  return walk;
}

namespace {

std::string head(const std::string& shown) { return "the database file " + shown + " is not opened: "; }

}  // namespace

std::string foreign_link_text(const std::string& shown, const ForeignLink& link) {
  return head(shown) + "the link " + link.at + " on its way (to " + link.target + ") is owned by " +
         user_text(link.owner) + ", and an opening follows only links of its own user (" + user_text(::geteuid()) +
         ") or root's, as another user's may lead it to a file of that user's choosing: open the shop by the " +
         "path the link leads to, or replace the link by one of this user's";
}

std::string too_many_links_text(const std::string& shown) {
  return head(shown) + "its way goes through more than " + std::to_string(kMaxLinks) +
         " links (a link that leads back to itself, or a loop of links): check the path";
}

std::string out_of_descriptors_text(const std::string& shown, unsigned connections) {
  struct rlimit limit {};
  const bool known = ::getrlimit(RLIMIT_NOFILE, &limit) == 0;
  const auto number = [](rlim_t value) {
    return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(static_cast<unsigned long long>(value));
  };
  const std::string limits = known ? "this process may have " + number(limit.rlim_cur) +
                                         " files open at once (RLIMIT_NOFILE, hard limit " + number(limit.rlim_max) +
                                         ") and has none left"
                                   : "this process has no file descriptor left";
  return head(shown) + "Too many open files: " + limits + ", and an open shop holds one for its folder, one " +
         "for its -shm and two for each of its connections (its file and -wal; up to " +
         std::to_string(connections) + " connections for this one): raise the limit (ulimit -n, or " +
         "resource.setrlimit), or release shops and files this process no longer uses, then open it again";
}

std::string trailing_slash_text(const std::string& shown, const std::optional<std::string>& link) {
  if (link)
    return head(shown) + "the path ends in \"/\" (the text of the link " + *link + " at its end does), which " +
           "names a folder, not a file: give the link the shop's file's name without the \"/\" at its end";
  return head(shown) + "the path ends in \"/\", which names a folder, not a file: name the shop's file without " +
         "the \"/\" at its end";
}

std::string held_folder_moved_text(const std::string& shown, const std::string& folder, bool now_missing) {
  if (now_missing)
    return head(shown) + "the folder " + folder + " does not exist now, but this process still has a shop open " +
           "in the folder that was there under that name (renamed or removed while that shop is open): open the " +
           "shop by the folder's new path, or release what this process opened there and make the folder again";
  return head(shown) + folder + " is now another folder than the one this process holds under that name for a " +
         "shop it has open (the one it holds was renamed while that shop is open, and another put in its " +
         "place): open the shop by the held folder's new path, or release what this process opened there and " +
         "open it again";
}

std::optional<std::string> link_beside_own_wal_text(const std::string& shown, const std::string& link,
                                                     const std::string& target) {
  const std::optional<FileIdentity> beside = file_identity_at(link + "-wal");
  if (!beside || file_identity_at(target + "-wal") == beside) return std::nullopt;
  // A shop under that name is lost, not kept, by a file put back in place
  // of the link.
  const HeldName wal = held_name(link + "-wal");
  if (file_head_at(wal.dir(), wal.name()) == FileHead::kDatabase)
    return shop_beside_link_text(shown, target, wal.dir(), wal.name());
  return "the database file " + shown + " is a link to " + target + " but " + shown +
         "-wal beside the link is not " + target +
         "-wal: put the main file back in place of the link (opening through the link would drop "
         "the writes " + shown + "-wal holds)";
}

}  // namespace kestrune::storage
