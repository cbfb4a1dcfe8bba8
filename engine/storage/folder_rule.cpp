// The folder rule: the way to a file walked part by part.
#include "engine/storage/folder_rule.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/storage/file_ownership.hpp"

namespace kestrune::storage {

namespace {

// Links followed at most, as the kernel's own bound.
constexpr int kMaxLinkHops = 40;

// Answers who counts as a writer of the file. The process's effective user is read once, so a
// whole walk is judged for one identity; with both optional fields unset, that user and root are
// the only writers left.
class Writers {
 public:
  explicit Writers(const FileWriters& writers) : writers_(writers), self_(::geteuid()) {}

  // The group lookup comes last and runs only for a user who is none of the three above it, and
  // only where the file has a writing group.
  bool user(uid_t uid) const {
    if (uid == 0 || uid == self_ || (writers_.owner && uid == *writers_.owner)) return true;
    return writers_.group && user_of_group(uid, *writers_.group);
  }
  bool group(gid_t gid) const { return writers_.group && gid == *writers_.group; }

  // Who besides the writers may write a folder of this mode and group.
  std::optional<UntrustedFolder::By> others_who_write(const struct stat& st) const {
    // Everyone is tested before the group, so a folder of mode 0777 is reported as open to every
    // user and not merely to its group.
    if ((st.st_mode & S_IWOTH) != 0) return UntrustedFolder::By::kEveryone;
    if ((st.st_mode & S_IWGRP) != 0 && !group(st.st_gid)) return UntrustedFolder::By::kGroup;
    return std::nullopt;
  }

 private:
  FileWriters writers_;
  uid_t self_;
};

UntrustedFolder fault(UntrustedFolder::By by, const std::string& folder, const struct stat& st) {
  UntrustedFolder found;
  found.by = by;
  found.folder = folder;
  found.owner = st.st_uid;
  found.group = st.st_gid;
  // Drops the file type and keeps the permission, set-id and sticky bits: 041777 becomes 01777.
  found.mode = st.st_mode & 07777;
  return found;
}

// The folder that holds the file: nobody but the writers may write it.
std::optional<UntrustedFolder> holding_fault(const Writers& writers, const std::string& folder,
                                             const struct stat& st) {
  // The owner is tested whatever the mode says: the owner of a 0755 folder can write it, and can
  // change its mode at will.
  if (!writers.user(st.st_uid)) return fault(UntrustedFolder::By::kOwner, folder, st);
  // The sticky bit earns no exemption here, unlike on the way: it limits renaming and removing,
  // but a folder of mode 1777 still lets every user create new files beside the shop's.
  if (auto by = writers.others_who_write(st)) return fault(*by, folder, st);
  return std::nullopt;
}

// A folder on the way, looked up for `entry`: nobody but the writers may
// rename that entry.
std::optional<UntrustedFolder> way_fault(const Writers& writers, const std::string& folder, const struct stat& st,
                                         const std::string& entry, const struct stat& entry_st) {
  std::optional<UntrustedFolder> found;
  if (!writers.user(st.st_uid)) {
    found = fault(UntrustedFolder::By::kOwner, folder, st);
  } else if (auto by = writers.others_who_write(st)) {
    // With the sticky bit, only an entry's owner (or the folder's) may
    // rename it: a folder of another user's is refused as the next folder
    // of the way, a link here.
    if ((st.st_mode & S_ISVTX) == 0) {
      found = fault(*by, folder, st);
    } else if (S_ISLNK(entry_st.st_mode) && !writers.user(entry_st.st_uid)) {
      found = fault(UntrustedFolder::By::kLinkOwner, folder, st);
      found->entry_owner = entry_st.st_uid;
    }
  }
  // The defaults of the result describe the folder that holds the file, so a fault on the way has
  // to overwrite them, or the refusal would be worded for the wrong folder.
  if (found) {
    found->holds_file = false;
    found->entry = entry;
  }
  return found;
}

std::string joined(const std::string& folder, const std::string& part) {
  return folder == "/" ? "/" + part : folder + "/" + part;
}

// "/srv/shop" gives "/srv", and both "/srv" and "/" give "/", so ".." at the root stays there.
// Cutting the text is enough because the walk puts only resolved folders, never links, in its
// folder.
std::string parent_of(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// The parts of `path` pushed so that the first is on top.
void push_parts(std::vector<std::string>& pending, const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    // Empty parts are skipped, so "/srv//shop/" yields "srv" and "shop". The leading slash is lost
    // too, which is why callers test for an absolute path themselves.
    if (end > at) parts.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
}

}  // namespace

// Keeps a stack of the parts still to walk, the resolved folder reached so far and that folder's
// status. The last two must change together, since each part is judged by the status of the folder
// it is looked up in, before the walk steps into it.
std::optional<UntrustedFolder> untrusted_folder(const std::string& path, const FileWriters& file_writers,
                                                MissingFolders missing) {
  if (path.empty()) return std::nullopt;
  const Writers writers(file_writers);
  std::vector<std::string> pending;
  push_parts(pending, path);
  std::string folder = "/";
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    // The working folder's own way is walked as well.
    std::vector<std::string> from_root;
    push_parts(from_root, cwd);
    // These go on top of the path's own parts: "shop.db" opened from /srv is walked as "srv", then
    // "shop.db".
    pending.insert(pending.end(), from_root.begin(), from_root.end());
  }
  struct stat folder_st;
  if (::stat(folder.c_str(), &folder_st) != 0) return std::nullopt;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      folder = parent_of(folder);
      if (::stat(folder.c_str(), &folder_st) != 0) return std::nullopt;
      continue;
    }
    // Taken after the pop. A link here does not end the walk: its target's parts are pushed and
    // supply a new last part.
    const bool last = pending.empty();
    const std::string at = joined(folder, part);
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
      // With /srv/new missing on the way to /srv/new/shop.db, /srv is judged if the caller makes
      // folders; otherwise the walk ends with no finding. A missing last part is judged in both
      // cases.
      if (errno == ENOENT && (last || missing == MissingFolders::kMadeByCaller)) {
        std::optional<UntrustedFolder> found = holding_fault(writers, folder, folder_st);
        if (found) found->to_be_made_in = !last;
        return found;
      }
      return std::nullopt;
    }
    if (last && !S_ISLNK(st.st_mode)) return holding_fault(writers, folder, folder_st);
    // Judged before a link is read, so a link's target is followed only out of a folder whose
    // entry nobody but the writers may swap.
    if (auto found = way_fault(writers, folder, folder_st, part, st)) return found;
    if (S_ISLNK(st.st_mode)) {
      // Ends a loop such as a link that names itself: 40 links are followed, the 41st gives up.
      if (++links > kMaxLinkHops) return std::nullopt;
      char target[PATH_MAX];
      const ssize_t length = ::readlink(at.c_str(), target, sizeof target);
      // readlink cuts a long target silently, so a full buffer may hold only part of it. Refusing
      // zero length also keeps the front() below valid.
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
      const std::string to(target, static_cast<std::size_t>(length));
      // The target's parts go above those still waiting: with "cur" leading to "v2", "cur/shop.db"
      // goes on as "v2", then "shop.db". A relative target continues from the current folder, an
      // absolute one restarts at the root.
      push_parts(pending, to);
      if (to.front() == '/') {
        folder = "/";
        if (::stat(folder.c_str(), &folder_st) != 0) return std::nullopt;
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    folder = at;
    folder_st = st;
  }
  return std::nullopt;
}

std::string untrusted_folder_clause(const UntrustedFolder& folder, const std::string& shown) {
  const std::string described = " (owned by " + user_text(folder.owner) + ", " + group_text(folder.group) +
                                ", mode " + file_mode_text(folder.mode) + ")";
  if (folder.by == UntrustedFolder::By::kLinkOwner)
    return "the link " + joined(folder.folder, folder.entry) + " on its way, in the folder " + folder.folder +
           described + ", is owned by " + user_text(folder.entry_owner) + ", who may not write " + shown;
  std::string who;
  switch (folder.by) {
    case UntrustedFolder::By::kOwner:
      who = "its owner, who may not write " + shown;
      break;
    case UntrustedFolder::By::kGroup:
      who = "the members of " + group_text(folder.group) + ", who may not write " + shown;
      break;
    default:
      who = "every user";
      break;
  }
  // Must come before the holds_file test, which is true for this case as well.
  if (folder.to_be_made_in)
    return "its folder would be made in " + folder.folder + described + ", which may be written by " + who;
  if (folder.holds_file) return "its folder " + folder.folder + described + " may be written by " + who;
  return "the folder " + folder.folder + " on its way" + described + " lets " + who + " rename " +
         joined(folder.folder, folder.entry);
}

std::optional<std::string> shop_folder_text(const std::string& path, const std::string& shown) {
  return shop_folder_text(path, shown, file_sqlite_opens(path));
}

std::optional<std::string> shop_folder_text(const std::string& path, const std::string& shown,
                                            const std::string& writers_of) {
  FileWriters writers;
  struct stat main;
  if (::lstat(writers_of.c_str(), &main) == 0 && S_ISREG(main.st_mode)) {
    writers.owner = main.st_uid;
    // A file of mode 0660 and group 50 makes that group's members writers; at 0640 the group stays
    // unset, and a folder that group may write is refused.
    if ((main.st_mode & S_IWGRP) != 0) writers.group = main.st_gid;
  }
  const std::optional<UntrustedFolder> folder = untrusted_folder(path, writers, MissingFolders::kOpeningFails);
  if (!folder) return std::nullopt;
  std::string text = "the database file " + shown + " is not opened: " + untrusted_folder_clause(*folder, shown) +
                     ", and a file that a user who may not write " + shown + " puts " +
                     (folder->holds_file ? "there" : "in its place") + " could change what the shop holds: ";
  // The advice follows the kind of fault: the holding folder may be shared with a group, a link
  // can be replaced or avoided, and a folder on the way needs only the sticky bit or a narrower
  // mode.
  if (folder->holds_file)
    return text + "keep the shop in a folder that only its owner may write, or, to share it with a group, make " +
           shown + " that group's and group-writable (chgrp, chmod 660) and the folder that group's and writable " +
           "by nobody else (chgrp, chmod 770)";
  if (folder->by == UntrustedFolder::By::kLinkOwner)
    return text + "replace the link by one of the shop owner's, or open the shop by a path without it";
  return text + "make " + folder->folder + " writable by its owner alone, or give it the sticky bit (chmod +t), " +
         "or keep the shop on a path whose folders only its owner and root may change";
}

}  // namespace kestrune::storage
