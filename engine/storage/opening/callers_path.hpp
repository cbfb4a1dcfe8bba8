// The way in: the caller's path resolved by the opening itself, one part at
// a time by descriptor, in the same pass whose folders the checks read.
//
// A name resolved by the system (realpath, or SQLite's own open) follows
// every link on it, whoever made it: a member of a shop's group who may
// rename an entry on the way could put a link there and lead the owner's
// opening into a folder the member cannot enter itself (the owner's private
// copy of the shop, say). So each part is opened with O_PATH | O_NOFOLLOW
// from the one before; a link met on the way, at any level (a folder above,
// the shop's folder, the shop file's own name, a name about to be made), is
// followed only where it is this process's effective user's or root's, its
// owner and text read through one descriptor of the link itself; a link of
// anyone else is refused at once, naming it. What comes out is a path with
// no link in it and its folder held open: that path is what SQLite is given
// and what every check and text works on, and the held folder's way is what
// the checks read of the folders above it. A folder the walk left behind
// (a link whose text is absolute went back to "/", ".." went up) is held
// as passed, with the entry it looked up there: whoever may rename entries
// in it steered the way as well, and the checks judge it too.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/storage/opening/held_folder.hpp"
#include "engine/storage/opening/path_parts.hpp"

namespace kestrune::storage {

// A link on the way that this walk does not follow: another user's.
struct ForeignLink {
  std::string at;      // where it stands (its folder's path has no link)
  std::string target;  // its text
  uid_t owner = 0;
};

struct CallersPathWalk {
  // The path resolved, every link of this user's or root's followed; where
  // the walk stopped, what it resolved so far and the parts not walked.
  std::string path;
  // The folder of `path`, held; null where the walk stopped before it.
  std::shared_ptr<HeldFolder> folder;
  // Why it stopped: ENOENT, EACCES, ENOTDIR (what the way met), ELOOP (more
  // links than the bound, or a loop), EMFILE or ENFILE (no descriptor
  // left), EPERM (a link of another user's: `foreign`).
  int error = 0;
  std::optional<ForeignLink> foreign;
  // Where it stopped for want of a search right (EACCES): the folder the
  // part could not be looked up in, as the walk held it.
  std::string not_entered;
  struct stat not_entered_st {};
  // The first link met at the last part, where the caller's file name was
  // one (its own place: what the caller named beside its companions).
  std::optional<std::string> last_part_link;
  // Whether the last part is a folder (named as the file).
  bool names_folder = false;
  // A link met at the last part whose text ends in "/" (its path), which
  // the kernel resolves to a folder only (ENOTDIR at a file, ENOENT where
  // nothing is yet): what it leads to is never the shop's file.
  std::optional<std::string> slash_link;
  // What the walk found at the last part, never a link; none where the
  // name was free (a file yet to be made).
  std::optional<struct stat> last_seen;
};

// `absolute` (an absolute path) walked from "/".
CallersPathWalk walk_callers_path(const std::string& absolute);

// The refusals the walk itself gives, each "the database file <shown> is
// not opened: ..." (the texts name the parts as the walk resolved them).
std::string foreign_link_text(const std::string& shown, const ForeignLink& link);
std::string too_many_links_text(const std::string& shown);
// No descriptor left for the opening: the cause, this process's limit and
// what an open shop of `connections` connections holds.
std::string out_of_descriptors_text(const std::string& shown, unsigned connections);
// A path that ends in "/" (it can only name a folder), or whose last part
// is the link `link` whose text does.
std::string trailing_slash_text(const std::string& shown, const std::optional<std::string>& link = {});
// The path's folder `folder` is not the one this process holds under that
// name for a live shop: renamed away (`now_missing`) or another folder put
// in its place.
std::string held_folder_moved_text(const std::string& shown, const std::string& folder, bool now_missing);
// The caller's file name is a link (`link`) to `target`, and a "-wal"
// stands beside the link that is not the target's own: opening the target
// would leave the writes that log holds out of the shop. None otherwise.
std::optional<std::string> link_beside_own_wal_text(const std::string& shown, const std::string& link,
                                                     const std::string& target);

}  // namespace kestrune::storage
