// The folder rule: the way to a file walked part by part.
#include "engine/storage/opening/folder_rule.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/storage/opening/access_list.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/group_members.hpp"
#include "engine/storage/opening/held_folder.hpp"
#include "engine/storage/opening/path_parts.hpp"

namespace kestrune::storage {

namespace {

// "/" and each folder down to one, itself included, as the walk saw them.
using Way = std::vector<std::pair<std::string, struct stat>>;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A folder every user may search (its owner, its group and the others):
// nobody's reach depends on who they are.
bool searched_by_all(const struct stat& st) {
  constexpr mode_t kAll = S_IXUSR | S_IXGRP | S_IXOTH;
  return (st.st_mode & kAll) == kAll;
}

// Who may change the files: this process's user, root, and the file's
// owner and the members of its writing group who may reach it (a folder on
// its way that they may not search makes them strangers to the file,
// whatever its mode lets them do).
class Writers {
 public:
  Writers(const FileWriters& writers, GroupMembers* members)
      : writers_(writers), self_(::geteuid()), members_(members != nullptr ? members : &own_members_) {}

  // The way to the file's folder, once the walk found it (none: every
  // user of the writers is taken to reach it).
  void set_file_way(const Way* way) { file_way_ = way; }

  bool user(uid_t uid) const {
    if (uid == 0 || uid == self_) return true;
    const bool may_write =
        (writers_.owner && uid == *writers_.owner) || (writers_.group && in_group(uid, *writers_.group));
    return may_write && (file_way_ == nullptr || reaches(uid, *file_way_));
  }

  // Whether the user may search every folder of `way`, as the kernel
  // tells (its owner's bits, its group's, or the others', and the entries
  // of a folder's access list).
  bool reaches(uid_t uid, const Way& way) const {
    if (uid == 0) return true;
    for (const auto& folder : way) {
      const struct stat& st = folder.second;
      if (searched_by_all(st)) continue;
      if (!searches(uid, folder)) return false;
    }
    return true;
  }

  // The access list of a folder of a way, read once a walk; null where it
  // has none beyond its mode.
  const AccessList* access_list(const std::pair<std::string, struct stat>& folder) const {
    for (const auto& [st, list] : lists_)
      if (same_file(st, folder.second)) return list ? &*list : nullptr;
    // The held folder through its descriptor; one on its way by its path,
    // held to be the folder the walk saw.
    std::optional<AccessList> list;
    const int held = held_folder_copy(folder.first);
    if (held >= 0) {
      struct stat st;
      if (::fstat(held, &st) == 0 && same_file(st, folder.second)) list = access_list_of(held);
      (void)::close(held);
    } else {
      list = access_list_at(AT_FDCWD, folder.first, folder.second);
    }
    if (list && list->named.empty()) list.reset();
    lists_.emplace_back(folder.second, std::move(list));
    return lists_.back().second ? &*lists_.back().second : nullptr;
  }

  // Whether the folder's own group may write it: by the mode's group bits,
  // which with an access list are its mask, so then by the group's entry.
  bool owning_group_writes(const std::pair<std::string, struct stat>& folder) const {
    if ((folder.second.st_mode & S_IWGRP) == 0) return false;
    const AccessList* list = access_list(folder);
    return list == nullptr || (list->group_obj & 2u) != 0;
  }

  // A user or group that the last folder of `way`'s access list lets make
  // and rename entries there (write and search) and that is not one of the
  // writers, as its owner or group is judged; none where none is.
  std::optional<AccessList::Named> listed_writer(const Way& way) const {
    const AccessList* list = access_list(way.back());
    if (list == nullptr) return std::nullopt;
    constexpr unsigned kWriteSearch = 3;
    for (const AccessList::Named& named : list->named) {
      if ((named.perm & kWriteSearch) != kWriteSearch) continue;
      const bool trusted = named.group ? group(static_cast<gid_t>(named.id), way)
                                       : !foreign_owner(static_cast<uid_t>(named.id), way);
      if (!trusted) return named;
    }
    return std::nullopt;
  }

  // Whether every member of `gid` who may reach the end of `way` (a folder
  // they may write) is a writer: the file's writing group where the way to
  // the file closes none of them out that reached the folder, a group whose
  // one member is a writer or cannot reach it, any group a folder on `way`
  // closes out. Where the answer cannot be told, it is no.
  bool group(gid_t gid, const Way& way) const {
    const struct stat& at = way.back().second;
    for (const Known& known : groups_)
      if (known.gid == gid && same_file(known.folder, at)) return known.trusted;
    bool trusted = false;
    if (writers_.group && gid == *writers_.group) {
      trusted = closed_out_at(gid, way) != nullptr || file_way_closes_out(gid, way) == nullptr;
    } else {
      const std::optional<uid_t> member = members_->sole_member(gid);
      trusted = member ? user(*member) || !reaches(*member, way) : closed_out_at(gid, way) != nullptr;
    }
    groups_.push_back({gid, at, trusted});
    return trusted;
  }

  // The first folder on the way to the file, past those of `way`, that
  // some member of `gid` who is no writer may not search (so one who
  // reached the end of `way` may not reach the file); null where none is.
  // Told by the modes alone: a folder that any member might fail to pass
  // counts.
  const std::pair<std::string, struct stat>* file_way_closes_out(gid_t gid, const Way& way) const {
    if (file_way_ == nullptr) return nullptr;
    for (const auto& folder : *file_way_) {
      bool on_way = false;
      for (const auto& [path, st] : way) on_way = on_way || same_file(st, folder.second);
      if (!on_way && !passes_every_member(folder.second, gid)) return &folder;
    }
    return nullptr;
  }

  // A folder of `way` that no member of `gid` but the writers may search;
  // null where none is.
  const std::pair<std::string, struct stat>* closed_out_at(gid_t gid, const Way& way) const {
    for (const auto& folder : way)
      if (closes_out(folder.second, gid)) return &folder;
    return nullptr;
  }

  bool writing_group(gid_t gid) const { return writers_.group && gid == *writers_.group; }

  // Whether the group lets nobody in who may not rename the file in a
  // sticky folder of `folder_owner`'s: its one member is root, the file's
  // owner (this user, for a file yet to be made) or that folder's owner.
  bool owner_alone(gid_t gid, uid_t folder_owner) const {
    const std::optional<uid_t> member = members_->sole_member(gid);
    return member &&
           (*member == 0 || *member == folder_owner || *member == (writers_.owner ? *writers_.owner : self_));
  }

  // Who besides the writers may write the last folder of `way` (of this
  // mode and group), and the bits that let them ("g", "o", "go").
  // The group is looked up only where the answer depends on it: telling
  // a group of one user reads the whole user database.
  std::optional<UntrustedFolder::By> others_who_write(const Way& way, std::string* bits = nullptr) const {
    const struct stat& st = way.back().second;
    const bool others_write = (st.st_mode & S_IWOTH) != 0;
    if (others_write && bits == nullptr) return UntrustedFolder::By::kEveryone;
    const bool group_writes = owning_group_writes(way.back()) && !group(st.st_gid, way);
    if (bits != nullptr) *bits = std::string(group_writes ? "g" : "") + (others_write ? "o" : "");
    if (others_write) return UntrustedFolder::By::kEveryone;
    if (group_writes) return UntrustedFolder::By::kGroup;
    return std::nullopt;
  }

  // Whether the user `uid` may rename entries in the last folder of `way`
  // though it is no writer: it owns the folder and may reach it.
  bool foreign_owner(uid_t uid, const Way& way) const { return !user(uid) && reaches(uid, way); }

  // Whether a folder of the way may be the user's: this process's user,
  // root or the file's owner (this user, where there is no file yet). Not
  // told by reach: an owner that holds a descriptor of its folder renames
  // in it by that, whatever closes the way to it.
  bool may_own(uid_t uid) const { return uid == 0 || uid == self_ || (writers_.owner && uid == *writers_.owner); }
  // Whom a folder of another owner is to be given.
  uid_t shops_owner() const { return writers_.owner ? *writers_.owner : self_; }

 private:
  struct Known {
    gid_t gid;
    struct stat folder;
    bool trusted;
  };

  // Whether the user may search the folder, as the kernel tells: the
  // owner by the owner's bits, a user its access list names by that entry,
  // the members of the owning group or of a named group by theirs (any of
  // them that lets it, where the user is of one), the others by theirs.
  bool searches(uid_t uid, const std::pair<std::string, struct stat>& folder) const {
    const struct stat& st = folder.second;
    if (uid == st.st_uid) return (st.st_mode & S_IXUSR) != 0;
    const AccessList* list = access_list(folder);
    if (list == nullptr) return (st.st_mode & (in_group(uid, st.st_gid) ? S_IXGRP : S_IXOTH)) != 0;
    for (const AccessList::Named& named : list->named)
      if (!named.group && named.id == uid) return (named.perm & 1u) != 0;
    bool matched = false;
    bool granted = false;
    if (in_group(uid, st.st_gid)) {
      matched = true;
      granted = (list->group_obj & 1u) != 0;
    }
    for (const AccessList::Named& named : list->named) {
      if (!named.group || !in_group(uid, static_cast<gid_t>(named.id))) continue;
      matched = true;
      granted = granted || (named.perm & 1u) != 0;
    }
    if (matched) return granted;
    return (st.st_mode & S_IXOTH) != 0;
  }

  bool in_group(uid_t uid, gid_t gid) const {
    for (const auto& [known_uid, known_gid, is_member] : membership_)
      if (known_uid == uid && known_gid == gid) return is_member;
    const bool is_member = user_of_group(uid, gid);
    membership_.emplace_back(uid, gid, is_member);
    return is_member;
  }

  // Whether no member of `gid` but the writers may search the folder: its
  // owner (by the owner's bits), the members of its group (by the group's)
  // and the others (by theirs).
  bool closes_out(const struct stat& st, gid_t gid) const {
    if (searched_by_all(st)) return false;
    const bool owner_shut = (st.st_mode & S_IXUSR) == 0 || user(st.st_uid) || !in_group(st.st_uid, gid);
    if (!owner_shut) return false;
    // Every member but the owner is of the folder's group and has its bits.
    if (st.st_gid == gid) return (st.st_mode & S_IXGRP) == 0;
    if ((st.st_mode & S_IXOTH) != 0) return false;
    if ((st.st_mode & S_IXGRP) == 0) return true;
    // Members of both groups pass by the group's bits: only a group of one
    // user who is a writer, or who is not of `gid`, lets none of them in.
    const std::optional<uid_t> member = members_->sole_member(st.st_gid);
    return member && (user(*member) || !in_group(*member, gid));
  }

  // Whether every member of `gid` may search the folder.
  bool passes_every_member(const struct stat& st, gid_t gid) const {
    if (searched_by_all(st)) return true;
    const bool owner_passes = (st.st_mode & S_IXUSR) != 0 || user(st.st_uid) || !in_group(st.st_uid, gid);
    if (!owner_passes || (st.st_mode & S_IXGRP) == 0) return false;
    return st.st_gid == gid || (st.st_mode & S_IXOTH) != 0;
  }

  FileWriters writers_;
  uid_t self_;
  // The walk's own look-ups where the caller gives none.
  GroupMembers own_members_;
  GroupMembers* members_;
  const Way* file_way_ = nullptr;
  // Groups looked at in this walk, by the folder they write, and whether
  // every member who may reach it writes as a writer.
  mutable std::vector<Known> groups_;
  mutable std::vector<std::tuple<uid_t, gid_t, bool>> membership_;
  mutable std::vector<std::pair<struct stat, std::optional<AccessList>>> lists_;
};

UntrustedFolder fault(const Writers& writers, UntrustedFolder::By by, const std::string& folder, const Way& way) {
  const struct stat& st = way.back().second;
  UntrustedFolder found;
  found.by = by;
  found.folder = folder;
  found.owner = st.st_uid;
  found.group = st.st_gid;
  found.mode = st.st_mode & 07777;
  (void)writers.others_who_write(way, &found.untrusted_bits);
  return found;
}

// A folder of a user other than this process's, root or the file's owner:
// its owner may rename every name in it, whatever its sticky bit.
UntrustedFolder owner_renames_fault(const Writers& writers, const std::string& folder, const Way& way) {
  UntrustedFolder found = fault(writers, UntrustedFolder::By::kOwnerRenames, folder, way);
  found.give_to = writers.shops_owner();
  return found;
}

UntrustedFolder listed_fault(const Writers& writers, const AccessList::Named& named, const std::string& folder,
                             const Way& way) {
  UntrustedFolder found =
      fault(writers, named.group ? UntrustedFolder::By::kListedGroup : UntrustedFolder::By::kListedUser, folder, way);
  found.listed_id = named.id;
  return found;
}

// The folder that holds the file, writable by a group without the sticky
// bit: every member may rename and remove the file, and one who swaps a
// file of its own in for it has every later opening read and write that
// file instead of the shop. A group that is
// the owner alone may do so, and one that is the folder's owner alone,
// who may rename the file there with the bit as well.
std::optional<UntrustedFolder> group_renames_fault(const Writers& writers, const std::string& folder,
                                                   const Way& way) {
  const struct stat& st = way.back().second;
  if (!writers.owning_group_writes(way.back()) || (st.st_mode & S_ISVTX) != 0 ||
      writers.owner_alone(st.st_gid, st.st_uid) ||
      writers.closed_out_at(st.st_gid, way) != nullptr)
    return std::nullopt;
  return fault(writers, UntrustedFolder::By::kGroupRenames, folder, way);
}

// The folder that holds the file: nobody but the writers may write it.
std::optional<UntrustedFolder> holding_fault(const Writers& writers, const std::string& folder, const Way& way) {
  const struct stat& st = way.back().second;
  if (writers.foreign_owner(st.st_uid, way)) return fault(writers, UntrustedFolder::By::kOwner, folder, way);
  if (!writers.may_own(st.st_uid)) return owner_renames_fault(writers, folder, way);
  if (auto by = writers.others_who_write(way)) {
    UntrustedFolder found = fault(writers, *by, folder, way);
    // Its fix takes off only the others' write: what the group may do
    // there is then judged as for a folder of that group.
    found.needs_sticky = found.untrusted_bits == "o" && group_renames_fault(writers, folder, way).has_value();
    return found;
  }
  // A sticky bit keeps a listed user from renaming the file, not from
  // making a "-journal" beside it.
  if (auto named = writers.listed_writer(way)) return listed_fault(writers, *named, folder, way);
  return group_renames_fault(writers, folder, way);
}

// A folder on the way, looked up for `entry`: nobody but the writers may
// rename that entry.
std::optional<UntrustedFolder> way_fault(const Writers& writers, const std::string& folder, const Way& way,
                                         const std::string& entry, const struct stat& entry_st) {
  const struct stat& st = way.back().second;
  std::optional<UntrustedFolder> found;
  if (writers.foreign_owner(st.st_uid, way)) {
    found = fault(writers, UntrustedFolder::By::kOwner, folder, way);
  } else if (!writers.may_own(st.st_uid)) {
    found = owner_renames_fault(writers, folder, way);
  } else if (auto by = writers.others_who_write(way)) {
    // With the sticky bit, only an entry's owner (or the folder's) may
    // rename it: a folder of another user's is refused as the next folder
    // of the way, a link here.
    if ((st.st_mode & S_ISVTX) == 0) {
      found = fault(writers, *by, folder, way);
      // The file's own group, some of whom the way to the file closes out.
      if (*by == UntrustedFolder::By::kGroup && found->untrusted_bits == "g" && writers.writing_group(st.st_gid)) {
        if (const auto* closing = writers.file_way_closes_out(st.st_gid, way)) {
          found->closed_out_by = closing->first;
          found->closed_out_owner = closing->second.st_uid;
          found->closed_out_group = closing->second.st_gid;
          found->closed_out_mode = closing->second.st_mode & 07777;
        }
      }
    } else if (S_ISLNK(entry_st.st_mode) && writers.foreign_owner(entry_st.st_uid, way)) {
      found = fault(writers, UntrustedFolder::By::kLinkOwner, folder, way);
      found->entry_owner = entry_st.st_uid;
    }
  } else if (auto named = writers.listed_writer(way)) {
    if ((st.st_mode & S_ISVTX) == 0) {
      found = listed_fault(writers, *named, folder, way);
    } else if (S_ISLNK(entry_st.st_mode) && writers.foreign_owner(entry_st.st_uid, way)) {
      found = fault(writers, UntrustedFolder::By::kLinkOwner, folder, way);
      found->entry_owner = entry_st.st_uid;
    }
  }
  if (found) {
    found->holds_file = false;
    found->entry = entry;
  }
  return found;
}

}  // namespace

namespace {

// What the walk met, judged once the way to the file's folder is known
// (whether a member of the file's group is one of its writers depends on
// the folders below).
struct Met {
  enum class Kind { kWay, kHolding };
  Kind kind = Kind::kWay;
  Way way;  // down to the folder, itself included
  std::string entry;
  struct stat entry_st {};
  bool to_be_made_in = false;
  std::string via_link;  // the link the walk followed last before it came here
  uid_t via_link_owner = 0;
};

// The walk of `path` itself (links followed as the system follows them):
// what it met, in the order of the way.
std::vector<Met> walk_way(const std::string& path, MissingFolders missing, struct stat* reached) {
  std::vector<Met> met;
  std::vector<std::string> pending;
  push_parts(pending, path);
  Way way;
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return met;
    // The working folder's own way is walked as well.
    std::vector<std::string> from_root;
    push_parts(from_root, cwd);
    pending.insert(pending.end(), from_root.begin(), from_root.end());
  }
  const auto to_root = [&] {
    way.clear();
    struct stat root;
    if (held_stat("/", &root) != 0) return false;
    way.emplace_back("/", root);
    return true;
  };
  if (!to_root()) return met;
  std::string via_link;
  uid_t via_link_owner = 0;
  const auto note = [&](Met m) {
    m.via_link = via_link;
    m.via_link_owner = via_link_owner;
    met.push_back(std::move(m));
  };
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (way.size() > 1) way.pop_back();
      continue;
    }
    const bool last = pending.empty();
    const std::string& folder = way.back().first;
    const std::string at = joined(folder, part);
    struct stat st;
    if (held_lstat(at, &st) != 0) {
      if (errno == ENOENT && (last || missing == MissingFolders::kMadeByCaller)) {
        if (reached != nullptr) *reached = way.back().second;
        Met holding;
        holding.kind = Met::Kind::kHolding;
        holding.way = way;
        holding.to_be_made_in = !last;
        note(std::move(holding));
      }
      return met;
    }
    if (last && !S_ISLNK(st.st_mode)) {
      if (reached != nullptr) *reached = way.back().second;
      Met holding;
      holding.kind = Met::Kind::kHolding;
      holding.way = way;
      note(std::move(holding));
      return met;
    }
    Met on_way;
    on_way.way = way;
    on_way.entry = part;
    on_way.entry_st = st;
    note(std::move(on_way));
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return met;
      char target[PATH_MAX];
      const ssize_t length = held_readlink(at, target, sizeof target);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return met;
      const std::string to(target, static_cast<std::size_t>(length));
      via_link = at;
      via_link_owner = st.st_uid;
      push_parts(pending, to);
      if (to.front() == '/' && !to_root()) return met;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return met;
    way.emplace_back(at, st);
  }
  return met;
}

// Whether `link` now leads to a folder of `way`. Read by name: it only
// chooses the words of a refusal, never what an opening goes on with.
bool leads_into_way(const std::string& link, const Way& way) {
  struct stat target;
  if (::stat(link.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
  for (const auto& folder : way)
    if (same_file(folder.second, target)) return true;
  return false;
}

std::string folder_of_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<UntrustedFolder> untrusted_folders(const std::string& path, const FileWriters& file_writers,
                                               MissingFolders missing, GroupMembers* members, struct stat* reached) {
  std::vector<UntrustedFolder> found;
  if (path.empty()) return found;
  std::vector<Met> met;
  // The folders the opening's own walk left behind on its way to the held
  // folder of a resolved path: met before the way that path names.
  if (path.front() == '/') {
    for (PassedFolder& passed : held_passed_folders(folder_of_path(path))) {
      Met m;
      m.way = std::move(passed.way);
      m.entry = std::move(passed.entry);
      m.entry_st = passed.entry_st;
      m.via_link = std::move(passed.via);
      m.via_link_owner = passed.via_owner;
      met.push_back(std::move(m));
    }
  }
  std::vector<Met> walked = walk_way(path, missing, reached);
  for (Met& m : walked) met.push_back(std::move(m));
  Writers writers(file_writers, members);
  // The way to the file's folder; where the walk stopped before it, the way
  // as far as it went.
  const Way* file_way = nullptr;
  for (const Met& m : met)
    if (m.kind == Met::Kind::kHolding) file_way = &m.way;
  if (file_way == nullptr && !walked.empty()) file_way = &walked.back().way;
  writers.set_file_way(file_way);
  for (const Met& m : met) {
    const std::string& folder = m.way.back().first;
    std::optional<UntrustedFolder> fault;
    if (m.kind == Met::Kind::kHolding) {
      fault = holding_fault(writers, folder, m.way);
      if (fault) fault->to_be_made_in = m.to_be_made_in;
    } else {
      fault = way_fault(writers, folder, m.way, m.entry, m.entry_st);
    }
    if (!fault) continue;
    // Each folder once, as the way first met it.
    bool known = false;
    for (const UntrustedFolder& earlier : found) known = known || earlier.folder == fault->folder;
    if (known) continue;
    fault->via_link = m.via_link;
    fault->via_link_owner = m.via_link_owner;
    // A path the opening resolved has no link left in it: the link its walk
    // came through is the one named.
    if (fault->via_link.empty())
      (void)held_way_link(fault->folder, &fault->via_link, &fault->via_link_owner);
    fault->via_folder_link = !fault->via_link.empty() && leads_into_way(fault->via_link, m.way);
    found.push_back(std::move(*fault));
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
  if (folder.by == UntrustedFolder::By::kOwnerRenames) {
    const std::string whose = " belongs to a user who is neither this process's user, root nor the owner of " +
                              shown + ", and a folder's owner may rename ";
    if (folder.to_be_made_in)
      return "its folder would be made in " + folder.folder + described + ", which" + whose +
             "every name in it, whatever its sticky bit";
    if (folder.holds_file)
      return "its folder " + folder.folder + described + whose + "every name in it, whatever its sticky bit";
    return "the folder " + folder.folder + " on its way" + described + whose + joined(folder.folder, folder.entry) +
           ", whatever its sticky bit";
  }
  if (!folder.holds_file && !folder.closed_out_by.empty())
    return "the folder " + folder.folder + " on its way" + described + " lets the members of " +
           group_text(folder.group) + " rename " + joined(folder.folder, folder.entry) + ", though " +
           folder.closed_out_by + " (owned by " + user_text(folder.closed_out_owner) + ", " +
           group_text(folder.closed_out_group) + ", mode " + file_mode_text(folder.closed_out_mode) +
           "), on the way to the file " + shown + " leads to, closes some of them out, so they may not write it";
  if (folder.by == UntrustedFolder::By::kListedUser || folder.by == UntrustedFolder::By::kListedGroup) {
    const bool group = folder.by == UntrustedFolder::By::kListedGroup;
    const std::string named =
        (group ? "the members of " + group_text(folder.listed_id) : user_text(folder.listed_id)) +
        ", whom its access list names (" + (group ? "group:" : "user:") + std::to_string(folder.listed_id) +
        "), who may not write " + shown;
    if (folder.holds_file) return "its folder " + folder.folder + described + " may be written by " + named;
    return "the folder " + folder.folder + " on its way" + described + " lets " + named + ", rename " +
           joined(folder.folder, folder.entry);
  }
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
                                  const std::string& writer, const std::string& way_changers) {
  std::string fixes;
  for (const UntrustedFolder& folder : folders) {
    const std::string& f = folder.folder;
    std::string fix;
    const bool sticky = (folder.mode & S_ISVTX) != 0;
    if (folder.by == UntrustedFolder::By::kGroupRenames) {
      fix = "give " + f + " the sticky bit (chmod +t " + f + ")";
    } else if (folder.by == UntrustedFolder::By::kListedUser || folder.by == UntrustedFolder::By::kListedGroup) {
      fix = "take that entry off the access list of " + f + " (setfacl -x " +
            (folder.by == UntrustedFolder::By::kListedGroup ? "g:" : "u:") + std::to_string(folder.listed_id) +
            " " + f + ")";
    } else if (folder.by == UntrustedFolder::By::kOwnerRenames) {
      const std::string to = user_text(folder.give_to);
      fix = "have root give " + f + " to " + to + " (chown " + user_name(folder.give_to) + " " + f + ")" +
            (folder.holds_file ? ", or keep " + kept + " in a folder that " + to + " makes"
                               : ", or keep " + kept + " on a path whose folders are " + to + "'s or root's");
    } else if (folder.by == UntrustedFolder::By::kLinkOwner) {
      fix = "replace the link " + joined(f, folder.entry) + " by one of the shop owner's, or open the shop by a " +
            "path without it";
    } else if (folder.by == UntrustedFolder::By::kOwner) {
      fix = folder.holds_file ? "keep " + kept + " in a folder that only " + writer + " may write"
                              : "keep " + kept + " on a path whose folders only " + way_changers + " may change";
    } else if (folder.holds_file && sticky) {
      fix = "keep " + kept + " in a folder of its own in " + f + " (mkdir -m 700)";
    } else if (folder.holds_file) {
      fix = "make " + f + " writable by nobody else (chmod " + folder.untrusted_bits + "-w " + f + ")";
      if (folder.needs_sticky) fix += " and give it the sticky bit (chmod +t " + f + ")";
    } else {
      fix = "make " + f + " writable by its owner alone (chmod " + folder.untrusted_bits + "-w " + f +
            "), or give it the sticky bit (chmod +t " + f + ")";
      if (!folder.closed_out_by.empty())
        fix += ", or keep " + kept + " where every member of " + group_text(folder.group) + " may reach it";
    }
    fixes += (fixes.empty() ? "" : "; ") + fix;
  }
  return fixes;
}

namespace {

// The fixes of a shop's folders, as untrusted_folders_fix gives them, but
// for a folder that holds the shop (or would) reached through a link that
// stands for a folder on its way, as a deploy's `current` does, switched
// from one release's folder to the next: the folder's own fix keeps a shop
// in each folder the link is switched to, while an opening holds the file
// its path led to when it opened, so the workers of an old release, running
// on after a switch, write into another shop than the new release's. One
// data folder, opened by its own path, comes first; the folder's own fix
// only for a link that is never switched.
std::string shop_fixes(const std::vector<UntrustedFolder>& folders, const std::string& writer,
                       const std::string& way_changers) {
  std::string fixes;
  for (const UntrustedFolder& folder : folders) {
    std::string fix = untrusted_folders_fix({folder}, "the shop", writer, way_changers);
    if (folder.holds_file && folder.via_folder_link) {
      const std::string& link = folder.via_link;
      fix = "keep the shop out of the folders the link " + link + " leads to, in one data folder that every " +
            "worker opens by that folder's own path, never through " + link + ": an opening holds the file its " +
            "path led to when it opened, so with a shop in each folder " + link + " is switched to, the workers " +
            "started before a switch write into another shop than those started after it; or, where " + link +
            " is never switched to another folder, " + fix;
    }
    fixes += (fixes.empty() ? "" : "; ") + fix;
  }
  return fixes;
}

// The shop's own folder's refusal for a group that may rename the shop
// there, taken out of `folders`; none where it is not among them.
std::optional<std::string> take_group_renames_text(std::vector<UntrustedFolder>& folders, const std::string& shown) {
  if (folders.empty() || folders.back().by != UntrustedFolder::By::kGroupRenames) return std::nullopt;
  const std::vector<UntrustedFolder> renames{folders.back()};
  folders.pop_back();
  return untrusted_folders_clause(renames, shown) + ", and a member who swaps a file of its own in for " + shown +
         " has every later opening of the shop read and write that file instead: " +
         shop_fixes(renames, "", "");  // its fixes name no writer
}

// The refusal for the folders of another owner than this user, root or
// the file's owner, taken out of `folders`; none where none is among them.
// Their owners may write the shop or not: what they may do is rename, and
// SQLite binds a log to its file by name alone.
std::optional<std::string> take_owner_renames_text(std::vector<UntrustedFolder>& folders, const std::string& shown) {
  std::vector<UntrustedFolder> owned;
  for (auto it = folders.begin(); it != folders.end();) {
    if (it->by != UntrustedFolder::By::kOwnerRenames) {
      ++it;
      continue;
    }
    owned.push_back(std::move(*it));
    it = folders.erase(it);
  }
  if (owned.empty()) return std::nullopt;
  return untrusted_folders_clause(owned, shown) + "; as SQLite finds a log by the name of its file alone, such " +
         "a user could pair the shop's live log with a file of its own: " +
         shop_fixes(owned, "", "");  // its fixes name no writer
}

// The folder rule's refusal of the shop at `shown` for `folders`, and the
// texts taken out of them; none where there is nothing to refuse.
std::optional<std::string> folder_refusal(std::vector<UntrustedFolder>& folders, const std::string& shown,
                                          bool exists, uid_t files_owner) {
  std::optional<std::string> renames = take_group_renames_text(folders, shown);
  const std::optional<std::string> owners = take_owner_renames_text(folders, shown);
  if (owners) renames = renames ? *renames + "; and " + *owners : *owners;
  if (folders.empty()) return renames;
  const bool one = folders.size() == 1;
  // Named as a user, not as "its owner", which reads as the folder's: the
  // shop file's owner, or this user where the shop is yet to be made.
  const std::string owner_text = files_owner == 0 ? "root" : user_text(files_owner);
  std::string text = untrusted_folders_clause(folders, shown) + ", and a file that a user who may not write " +
                     shown + " puts " + (!one ? "on its way" : folders[0].holds_file ? "there" : "in its place") +
                     " could change what the shop holds: " +
                     shop_fixes(folders, owner_text, files_owner == 0 ? owner_text : owner_text + " and root");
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
    text += "; or, to share the shop with " + group + ", make " + shown + " that group's and " +
            "group-writable (chgrp, chmod 660)" + sticky;
  else
    text += "; or, to share the shop with " + group + ", make it first with the group's write taken off " +
            holding.folder + " (chmod g-w), then make " + shown + " that group's and group-writable (chgrp, " +
            "chmod 660) and give " + holding.folder + " its group's write back (chmod g+w)" + sticky;
  return renames ? text + "; and " + *renames : text;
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
  const bool found = held_lstat(writers_of, &main) == 0;
  // Nothing under the name: the old path of a moved shop, a release's
  // `current/shop.db` where the release holds none.
  const bool missing = !found && errno == ENOENT;
  const bool exists = found && S_ISREG(main.st_mode);
  if (exists) {
    writers.owner = main.st_uid;
    // With an access list, the group bits of the mode are its mask: the
    // owning group writes the file only as far as its own entry lets it.
    // A user or group the file's list names is not taken for a writer (a
    // folder only they may write besides the writers is refused).
    bool group_writes = (main.st_mode & S_IWGRP) != 0;
    if (group_writes) {
      const HeldName at = held_name(writers_of);
      const std::optional<AccessList> list = access_list_at(at.dir(), at.name(), main);
      group_writes = !list || (list->group_obj & 2u) != 0;
    }
    if (group_writes) writers.group = main.st_gid;
  }
  std::vector<UntrustedFolder> folders = untrusted_folders(path, writers, MissingFolders::kOpeningFails, members, reached);
  const std::optional<std::string> refusal = folder_refusal(folders, shown, exists, exists ? main.st_uid : ::geteuid());
  if (!refusal) return std::nullopt;
  return "the database file " + shown + " is not opened: " + (missing ? no_shop_clause(shown) : "") + *refusal;
}

std::string no_shop_clause(const std::string& shown) {
  return "there is no shop at " + shown + ", and an opening would make a new, empty one there; ";
}

}  // namespace kestrune::storage
