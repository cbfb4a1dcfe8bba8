// The folder rule: the way to a file walked part by part.
#include "engine/storage/opening/folder_rule.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/group_members.hpp"

namespace kestrune::storage {

namespace {

// Links followed at most, as the kernel's own bound.
constexpr int kMaxLinkHops = 40;

class Writers {
 public:
  Writers(const FileWriters& writers, GroupMembers* members)
      : writers_(writers), self_(::geteuid()), members_(members != nullptr ? members : &own_members_) {}

  bool user(uid_t uid) const {
    if (uid == 0 || uid == self_ || (writers_.owner && uid == *writers_.owner)) return true;
    return writers_.group && user_of_group(uid, *writers_.group);
  }
  // The file's writing group, or a group whose one member is a writer.
  bool group(gid_t gid) const {
    if (writers_.group && gid == *writers_.group) return true;
    for (const auto& [known, trusted] : groups_)
      if (known == gid) return trusted;
    const std::optional<uid_t> member = members_->sole_member(gid);
    const bool trusted = member && user(*member);
    groups_.emplace_back(gid, trusted);
    return trusted;
  }
  // Whether the group lets nobody in who may not rename the file in a
  // sticky folder of `folder_owner`'s: its one member is root, the file's
  // owner (this user, for a file yet to be made) or that folder's owner.
  bool owner_alone(gid_t gid, uid_t folder_owner) const {
    const std::optional<uid_t> member = members_->sole_member(gid);
    return member &&
           (*member == 0 || *member == folder_owner || *member == (writers_.owner ? *writers_.owner : self_));
  }

  // Who besides the writers may write a folder of this mode and group, and
  // the bits that let them ("g", "o", "go").
  // The group is looked up only where the answer depends on it: telling
  // a group of one user reads the whole user database.
  std::optional<UntrustedFolder::By> others_who_write(const struct stat& st, std::string* bits = nullptr) const {
    const bool others_write = (st.st_mode & S_IWOTH) != 0;
    if (others_write && bits == nullptr) return UntrustedFolder::By::kEveryone;
    const bool group_writes = (st.st_mode & S_IWGRP) != 0 && !group(st.st_gid);
    if (bits != nullptr) *bits = std::string(group_writes ? "g" : "") + (others_write ? "o" : "");
    if (others_write) return UntrustedFolder::By::kEveryone;
    if (group_writes) return UntrustedFolder::By::kGroup;
    return std::nullopt;
  }

 private:
  FileWriters writers_;
  uid_t self_;
  // The walk's own look-ups where the caller gives none.
  GroupMembers own_members_;
  GroupMembers* members_;
  // Groups looked at in this walk, and whether each writes as a writer.
  mutable std::vector<std::pair<gid_t, bool>> groups_;
};

UntrustedFolder fault(const Writers& writers, UntrustedFolder::By by, const std::string& folder,
                      const struct stat& st) {
  UntrustedFolder found;
  found.by = by;
  found.folder = folder;
  found.owner = st.st_uid;
  found.group = st.st_gid;
  found.mode = st.st_mode & 07777;
  (void)writers.others_who_write(st, &found.untrusted_bits);
  return found;
}

// The folder that holds the file, writable by a group without the sticky
// bit: every member may rename and remove the file, and one who swaps a
// file of its own in for it while another process releases the shop has
// that process's last writes set aside as another file's. A group that is
// the owner alone may do so, and one that is the folder's owner alone,
// who may rename the file there with the bit as well.
std::optional<UntrustedFolder> group_renames_fault(const Writers& writers, const std::string& folder,
                                                   const struct stat& st) {
  if ((st.st_mode & S_IWGRP) == 0 || (st.st_mode & S_ISVTX) != 0 || writers.owner_alone(st.st_gid, st.st_uid))
    return std::nullopt;
  return fault(writers, UntrustedFolder::By::kGroupRenames, folder, st);
}

// The folder that holds the file: nobody but the writers may write it.
std::optional<UntrustedFolder> holding_fault(const Writers& writers, const std::string& folder,
                                             const struct stat& st) {
  if (!writers.user(st.st_uid)) return fault(writers, UntrustedFolder::By::kOwner, folder, st);
  if (auto by = writers.others_who_write(st)) {
    UntrustedFolder found = fault(writers, *by, folder, st);
    // Its fix takes off only the others' write: what the group may do
    // there is then judged as for a folder of that group.
    found.needs_sticky = found.untrusted_bits == "o" && group_renames_fault(writers, folder, st).has_value();
    return found;
  }
  return group_renames_fault(writers, folder, st);
}

// A folder on the way, looked up for `entry`: nobody but the writers may
// rename that entry.
std::optional<UntrustedFolder> way_fault(const Writers& writers, const std::string& folder, const struct stat& st,
                                         const std::string& entry, const struct stat& entry_st) {
  std::optional<UntrustedFolder> found;
  if (!writers.user(st.st_uid)) {
    found = fault(writers, UntrustedFolder::By::kOwner, folder, st);
  } else if (auto by = writers.others_who_write(st)) {
    // With the sticky bit, only an entry's owner (or the folder's) may
    // rename it: a folder of another user's is refused as the next folder
    // of the way, a link here.
    if ((st.st_mode & S_ISVTX) == 0) {
      found = fault(writers, *by, folder, st);
    } else if (S_ISLNK(entry_st.st_mode) && !writers.user(entry_st.st_uid)) {
      found = fault(writers, UntrustedFolder::By::kLinkOwner, folder, st);
      found->entry_owner = entry_st.st_uid;
    }
  }
  if (found) {
    found->holds_file = false;
    found->entry = entry;
  }
  return found;
}

std::string joined(const std::string& folder, const std::string& part) {
  return folder == "/" ? "/" + part : folder + "/" + part;
}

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
    if (end > at) parts.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
}

}  // namespace

std::vector<UntrustedFolder> untrusted_folders(const std::string& path, const FileWriters& file_writers,
                                               MissingFolders missing, GroupMembers* members, struct stat* reached) {
  std::vector<UntrustedFolder> found;
  if (path.empty()) return found;
  const Writers writers(file_writers, members);
  std::string via_link;
  uid_t via_link_owner = 0;
  // Each folder once, as the way first met it.
  const auto add = [&](std::optional<UntrustedFolder> fault) {
    if (!fault) return;
    for (const UntrustedFolder& known : found)
      if (known.folder == fault->folder) return;
    fault->via_link = via_link;
    fault->via_link_owner = via_link_owner;
    // A path the opening resolved has no link left in it: the link its walk
    // came through is the one named.
    if (via_link.empty()) (void)held_way_link(fault->folder, &fault->via_link, &fault->via_link_owner);
    found.push_back(std::move(*fault));
  };
  std::vector<std::string> pending;
  push_parts(pending, path);
  std::string folder = "/";
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return found;
    // The working folder's own way is walked as well.
    std::vector<std::string> from_root;
    push_parts(from_root, cwd);
    pending.insert(pending.end(), from_root.begin(), from_root.end());
  }
  struct stat folder_st;
  if (held_stat(folder, &folder_st) != 0) return found;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      folder = parent_of(folder);
      if (held_stat(folder, &folder_st) != 0) return found;
      continue;
    }
    const bool last = pending.empty();
    const std::string at = joined(folder, part);
    struct stat st;
    if (held_lstat(at, &st) != 0) {
      if (errno == ENOENT && (last || missing == MissingFolders::kMadeByCaller)) {
        if (reached != nullptr) *reached = folder_st;
        std::optional<UntrustedFolder> holding = holding_fault(writers, folder, folder_st);
        if (holding) holding->to_be_made_in = !last;
        add(std::move(holding));
      }
      return found;
    }
    if (last && !S_ISLNK(st.st_mode)) {
      if (reached != nullptr) *reached = folder_st;
      add(holding_fault(writers, folder, folder_st));
      return found;
    }
    add(way_fault(writers, folder, folder_st, part, st));
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinkHops) return found;
      char target[PATH_MAX];
      const ssize_t length = held_readlink(at, target, sizeof target);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return found;
      const std::string to(target, static_cast<std::size_t>(length));
      via_link = at;
      via_link_owner = st.st_uid;
      push_parts(pending, to);
      if (to.front() == '/') {
        folder = "/";
        if (held_stat(folder, &folder_st) != 0) return found;
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return found;
    folder = at;
    folder_st = st;
  }
  return found;
}

std::string untrusted_folder_clause(const UntrustedFolder& folder, const std::string& shown) {
  std::string described = " (owned by " + user_text(folder.owner) + ", " + group_text(folder.group) + ", mode " +
                          file_mode_text(folder.mode) + ")";
  if (folder.by == UntrustedFolder::By::kLinkOwner)
    return "the link " + joined(folder.folder, folder.entry) + " on its way, in the folder " + folder.folder +
           described + ", is owned by " + user_text(folder.entry_owner) + ", who may not write " + shown;
  if (!folder.via_link.empty())
    described += ", reached through the link " + folder.via_link + " of " + user_text(folder.via_link_owner) + ",";
  if (folder.by == UntrustedFolder::By::kGroupRenames)
    return "its folder " + folder.folder + described + " has no sticky bit, so the members of " +
           group_text(folder.group) + " may rename and remove " + shown;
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
  if (folder.to_be_made_in)
    return "its folder would be made in " + folder.folder + described + ", which may be written by " + who;
  if (folder.holds_file) return "its folder " + folder.folder + described + " may be written by " + who;
  // "its owner, who may not write ...," and the group's: the clause closes before the verb.
  const bool clause = folder.by == UntrustedFolder::By::kOwner || folder.by == UntrustedFolder::By::kGroup;
  return "the folder " + folder.folder + " on its way" + described + " lets " + who + (clause ? "," : "") +
         " rename " + joined(folder.folder, folder.entry);
}

std::string untrusted_folders_clause(const std::vector<UntrustedFolder>& folders, const std::string& shown) {
  std::string clauses;
  for (const UntrustedFolder& folder : folders)
    clauses += (clauses.empty() ? "" : "; ") + untrusted_folder_clause(folder, shown);
  return clauses;
}

std::string untrusted_folders_fix(const std::vector<UntrustedFolder>& folders, const std::string& kept,
                                  const std::string& writer) {
  std::string fixes;
  for (const UntrustedFolder& folder : folders) {
    const std::string& f = folder.folder;
    std::string fix;
    const bool sticky = (folder.mode & S_ISVTX) != 0;
    if (folder.by == UntrustedFolder::By::kGroupRenames) {
      fix = "give " + f + " the sticky bit (chmod +t " + f + ")";
    } else if (folder.by == UntrustedFolder::By::kLinkOwner) {
      fix = "replace the link " + joined(f, folder.entry) + " by one of the shop owner's, or open the shop by a " +
            "path without it";
    } else if (folder.by == UntrustedFolder::By::kOwner) {
      fix = folder.holds_file ? "keep " + kept + " in a folder that only " + writer + " may write"
                              : "keep " + kept + " on a path whose folders only its owner and root may change";
    } else if (folder.holds_file && sticky) {
      fix = "keep " + kept + " in a folder of its own in " + f + " (mkdir -m 700)";
    } else if (folder.holds_file) {
      fix = "make " + f + " writable by nobody else (chmod " + folder.untrusted_bits + "-w " + f + ")";
      if (folder.needs_sticky) fix += " and give it the sticky bit (chmod +t " + f + ")";
    } else {
      fix = "make " + f + " writable by its owner alone (chmod " + folder.untrusted_bits + "-w " + f +
            "), or give it the sticky bit (chmod +t " + f + ")";
    }
    fixes += (fixes.empty() ? "" : "; ") + fix;
  }
  return fixes;
}

namespace {

// The shop's own folder's refusal for a group that may rename the shop
// there, taken out of `folders`; none where it is not among them.
std::optional<std::string> take_group_renames_text(std::vector<UntrustedFolder>& folders, const std::string& shown) {
  if (folders.empty() || folders.back().by != UntrustedFolder::By::kGroupRenames) return std::nullopt;
  const std::vector<UntrustedFolder> renames{folders.back()};
  folders.pop_back();
  return untrusted_folders_clause(renames, shown) + ", and a member who swaps a file of its own in for " + shown +
         " while another process releases the shop has that process's last writes set aside, outside the shop: " +
         untrusted_folders_fix(renames, "the shop", "its owner");
}

}  // namespace

std::optional<std::string> shop_folder_text(const std::string& path, const std::string& shown,
                                            GroupMembers* members) {
  return shop_folder_text(path, shown, file_sqlite_opens(path), members);
}

std::optional<std::string> shop_folder_text(const std::string& path, const std::string& shown,
                                            const std::string& writers_of, GroupMembers* members,
                                            struct stat* reached) {
  FileWriters writers;
  struct stat main;
  const bool exists = held_lstat(writers_of, &main) == 0 && S_ISREG(main.st_mode);
  if (exists) {
    writers.owner = main.st_uid;
    if ((main.st_mode & S_IWGRP) != 0) writers.group = main.st_gid;
  }
  std::vector<UntrustedFolder> folders = untrusted_folders(path, writers, MissingFolders::kOpeningFails, members, reached);
  const std::optional<std::string> renames = take_group_renames_text(folders, shown);
  if (folders.empty()) {
    if (!renames) return std::nullopt;
    return "the database file " + shown + " is not opened: " + *renames;
  }
  const bool one = folders.size() == 1;
  std::string text = "the database file " + shown + " is not opened: " + untrusted_folders_clause(folders, shown) +
                     ", and a file that a user who may not write " + shown + " puts " +
                     (!one ? "on its way" : folders[0].holds_file ? "there" : "in its place") +
                     " could change what the shop holds: " + untrusted_folders_fix(folders, "the shop", "its owner");
  // A group may write the shop's own folder: sharing the shop with that
  // group, from where it is, needs the file to be the group's as well.
  const UntrustedFolder& holding = folders.back();
  if (!holding.holds_file || holding.to_be_made_in || holding.by != UntrustedFolder::By::kGroup)
    return renames ? text + "; and " + *renames : text;
  const std::string group = group_text(holding.group);
  // Shared, the folder needs the sticky bit as well (group_renames_fault).
  const std::string sticky = (holding.mode & S_ISVTX) != 0 ? ""
                                                           : ", and give " + holding.folder +
                                                                 " the sticky bit (chmod +t " + holding.folder + ")";
  if (exists)
    return text + "; or, to share the shop with " + group + ", make " + shown + " that group's and " +
           "group-writable (chgrp, chmod 660)" + sticky;
  return text + "; or, to share the shop with " + group + ", make it first with the group's write taken off " +
         holding.folder + " (chmod g-w), then make " + shown + " that group's and group-writable (chgrp, " +
         "chmod 660) and give " + holding.folder + " its group's write back (chmod g+w)" + sticky;
}

}  // namespace kestrune::storage
