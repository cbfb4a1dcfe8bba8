// The folder rule: files live only where every user who may change them
// through their folder may write them anyway.
//
// No look by name can win a race against SQLite's own `open`: whoever may
// create or rename entries in a shop's folder can put a hot "-journal" or
// a "-wal" there as SQLite opens the file, and take it away again once it
// has been read, whatever was looked at before. So a file shop opens only
// where every user who may write its folder may write the shop: this
// process's user, root, the shop file's owner, and the members of the shop
// file's group where that file is group-writable and the folder is of that
// group. A group whose one member is one of those users (a desktop login's
// private group, group_members.hpp) writes as that user. A folder that others may write (mode 1777 or 0777, the temporary
// folder's), a group's folder where the file is not group-writable by that
// group, and a folder owned by any other user are refused before SQLite
// opens anything and before any file is made; a shop that exists is held
// to it at each opening as well (a folder opened to others after the shop
// was made). A group-writable folder that holds the shop needs the sticky
// bit as well, unless its group is the owner alone (or the folder's owner
// alone, who may rename the file there with the bit too): without it every
// member may rename the shop's file, and a member who swaps a file of its
// own in for it has every later opening read and write that file. With
// the bit a member may still rename the companions its own opening made:
// the rule keeps out the users who may not write the shop, and trusts
// those who may, who could write any byte of the file anyway (the docs'
// "Whom a shared shop trusts"). The folders above it on the way are held to less: nobody
// else may rename their entries (a folder others may write needs the
// sticky bit, and then a link in it must be of a user above), or a folder
// put in place of one on the way would lead the path elsewhere.
//
// Every folder the way passes is judged, the ones the opening's walk left
// behind included (where a link whose text is absolute sent it back to
// "/", or ".." took it up: held_folder.hpp's passed folders), as whoever
// may rename entries there chose where the way went on. And the file's
// owner and group count as its writers only as far as they may reach it:
// a member of the file's group whom a folder on the file's way closes out
// (the owner's 0700 home) is no writer of that file, however its mode
// reads, or a member could rename the owner's own link, or a folder of the
// owner's, into a team folder's way and lead the owner's opening to a copy
// only the owner may reach. Likewise a folder is renamed only by the users
// who may reach it. A folder's access list (access_list.hpp) counts too:
// a user or group it lets write and search the folder may make and rename
// entries there, and is judged as the folder's owner or group is. The
// file's own list adds no writer (a user it names is judged a stranger),
// and its owning group writes the file only as far as its own entry lets
// it. Who of a group may search a folder is told from the
// modes (the owner's bits, the group's, the others'); where a member could
// pass or not, it is taken to reach the folder and not the file.
//
// No folder of the way may belong to a user other than this process's
// user, root or the shop file's owner (this user, for a file yet to be
// made), whatever the folder's mode and whether that user may write the
// file or reach the folder: the sticky bit does not bind a folder's owner,
// and SQLite binds a log to its file by name alone, so whoever may rename
// the names beside the shop's log, or a folder above it, can pair the
// shop's live log with a file of its own. This is the data-folder rule of
// a database server: a folder a member of the shop's group made for the
// shop, or a member's own folder holding it or a folder above it, is
// refused, naming the folder and its owner.
//
// A shop's opening walks its folder by descriptor and holds it
// (guarded_open.hpp) before the rule looks: the walk below then reads that
// folder and its files through the held descriptor, and the folders on its
// way as the held walk saw them, so what the rule judges is what the
// opening goes on with.
//
// The sync runtime holds its state, outbox and buffer files to the same
// rule, with only this process's user and root as their writers.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::storage {

class GroupMembers;

// Who may write the files, besides this process's user and root.
struct FileWriters {
  std::optional<uid_t> owner;  // the file's owner, where it exists
  std::optional<gid_t> group;  // the file's group, where the file is group-writable
};

// A folder on the way to a file that a user who may not write the file
// may change.
struct UntrustedFolder {
  enum class By {
    kOwner,     // the folder's owner is not one of the file's writers
    kGroup,     // its group, not the file's writing group, may write it
    kEveryone,  // every user may write it
    kLinkOwner,   // a link in it on the way is of a user who may not write the file
    kGroupRenames, // the file's own folder: its group, not the file's or the folder's owner alone, may write it and
                   // it has no sticky bit
    kListedUser,   // a user its access list lets write and search it is not one of the file's writers
    kListedGroup,  // likewise a group its access list names
    kOwnerRenames  // its owner is neither this process's user, root nor the file's owner (this user, where there
                   // is no file yet), though it may write the file or cannot reach the folder: a folder's owner
                   // renames every name in it, whatever the sticky bit
  };
  By by = By::kEveryone;
  std::string folder;  // as reached, links followed
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  // The file's own folder (or the one it would be made in, where folders
  // on the way are yet to be made); else one on the way to it, through
  // `entry`.
  bool holds_file = true;
  bool to_be_made_in = false;
  std::string entry;
  uid_t entry_owner = 0;  // kLinkOwner: the link's owner
  std::uint32_t listed_id = 0;  // kListedUser, kListedGroup: the entry's user or group
  uid_t give_to = 0;  // kOwnerRenames: whom the folder is to be given, the file's owner (this user where none)
  // Who may write it besides the writers, as chmod names them: "g", "o"
  // or "go".
  std::string untrusted_bits;
  // The file's own folder that every user may write, whose group may
  // write it as well and is not the file's or the folder's owner alone,
  // with no sticky bit: the others' write taken off, it would still need
  // the bit (kGroupRenames).
  bool needs_sticky = false;
  // The last link the walk followed before it came here (none: the path
  // led here as given), which the texts name as the reason the way goes
  // through this folder.
  std::string via_link;
  uid_t via_link_owner = 0;
  // `via_link` leads to a folder of this one's way (this one or one above
  // it), not to the file: a link standing for a folder, as a deploy's
  // `current` stands for the release it was last switched to.
  bool via_folder_link = false;
  // A folder on the way writable by the file's own group, where a folder
  // on the way to the file that is not on the way to this one closes some
  // of the group's members out (they may rename here, but not reach the
  // file): that folder, as the texts describe it; "" where none does.
  std::string closed_out_by;
  uid_t closed_out_owner = 0;
  gid_t closed_out_group = 0;
  mode_t closed_out_mode = 0;
};

// Where folders on the way that do not exist yet are to be made by the
// caller (then the folder they would be made in holds the files), or the
// opening fails on them by itself.
enum class MissingFolders { kOpeningFails, kMadeByCaller };

// Every folder on the way to `path` (relative paths from the working
// folder; links followed as the system follows them, also one in the last
// part) that breaks the rule above for `writers`, in the order of the way,
// so that one refusal names all of them; none where none does. The walk
// stops where the way cannot be followed (opening_reach.hpp tells why).
// `members` holds the opening's look-ups of who is of a group (none: the
// walk's own). `reached`, where given, is set to the folder the walk found
// holding the file (or to be made in), as it saw it; left alone where the
// walk stopped before.
std::vector<UntrustedFolder> untrusted_folders(const std::string& path, const FileWriters& writers,
                                               MissingFolders missing, GroupMembers* members = nullptr,
                                               struct stat* reached = nullptr);

// The folder and what it lets happen, as the texts of a refusal say it:
// "its folder /srv/shop (owned by user root (uid 0), group root (gid 0),
// mode 1777) may be written by every user", "its folder would be made in
// /srv (...), which may be written by ...", "the folder /srv on its way
// (...) lets the members of group staff (gid 50) rename /srv/shop", "the
// link /tmp/s on its way is owned by uid 1234, who may not write <shown>",
// "the folder /srv/team on its way (...) lets the members of group shop
// (gid 1003) rename /srv/team/bikes, though /home/u (...), on the way to
// the file <shown> leads to, closes some of them out, so they may not write
// it" (closed_out_by), "its folder /srv/gm/msub (...) belongs to a user who
// is neither this process's user, root nor the owner of <shown>, and a
// folder's owner may rename every name in it, whatever its sticky bit"
// (kOwnerRenames; on the way: "... may rename <folder>/<entry>, whatever its
// sticky bit"). `shown` names the file. A folder reached through a link adds ",
// reached through the link <link> of user ann (uid 1000)," after its
// description.
std::string untrusted_folder_clause(const UntrustedFolder& folder, const std::string& shown);
// The clauses of several, "; " between them.
std::string untrusted_folders_clause(const std::vector<UntrustedFolder>& folders, const std::string& shown);
// Each folder's own fix, "; " between them, the narrowest first: "make
// <folder> writable by nobody else (chmod g-w <folder>)", "... (chmod go-w
// <folder>), or give it the sticky bit (chmod +t <folder>)" for a folder on
// the way (and ", or keep <kept> where every member of <group> may reach
// it" where its group is closed out of the file), "keep <kept> in a folder of its own in <folder> (mkdir -m 700)"
// for a sticky folder everyone may write, "keep <kept> in a folder that
// only <writer> may write" for another user's folder, "keep <kept> on a path whose
// folders only <way_changers> may change" for one on the way, "replace
// the link <link> by one of the shop owner's, or open the shop by a path
// without it", "take that entry off the access list of <folder> (setfacl
// -x u:<uid> <folder>)" for a user (g:<gid>, a group) its access list lets
// write it, "have root give <folder> to user u (uid 1000) (chown u
// <folder>), or keep <kept> in a folder that user u (uid 1000) makes" ("... on
// a path whose folders are user u (uid 1000)'s or root's" on the way) for a
// folder of another owner than the file's. `kept` is what the files are
// ("the shop", "the sync files"), `writer` whose they are ("user u (uid
// 1000)", the shop file's owner or this user where it is yet to be made;
// "this user"), named so that it cannot be read as the folder's owner, and
// `way_changers` who may change the folders of their way ("user u (uid
// 1000) and root", "this user and root").
std::string untrusted_folders_fix(const std::vector<UntrustedFolder>& folders, const std::string& kept,
                                  const std::string& writer, const std::string& way_changers);

// The text of an opening of the shop at `path` that the rule refuses:
// "the database file <shown> is not opened: <clauses>, and a file that a
// user who may not write <shown> puts there could change what the shop
// holds: <fixes>", and, where a group may write the shop's own folder, how
// to share the shop with that group from where it is. The shop's own
// folder writable by a group that is not the file's or the folder's
// owner alone, without the sticky bit: "its folder <folder> <described>
// has no sticky bit, so the members of <group> may rename and remove
// <shown>, and a member who swaps a file of its own in for <shown> has
// every later opening of the shop read and write that file instead: give
// <folder> the sticky bit (chmod +t <folder>)" (after "; and " where other folders are named). Folders of
// another owner than this user, root or the file's owner follow, after
// "; and " where other folders are named: "<clauses>; as SQLite finds a log
// by the name of its file alone, such a user could pair the shop's live log
// with a file of its own: <fixes>". Where nothing is at the path (the old
// path of a moved shop), "there is no shop at <shown>, and an opening would
// make a new, empty one there; " comes first. The shop's own folder reached
// through a link that stands for it or a folder above it (a deploy's
// `current`) has for its fix "keep the shop out of the folders the link
// <link> leads to, in one data folder that every worker opens by that
// folder's own path, never through <link>: ...; or, where <link> is never
// switched to another folder, <its own fix>". None where the opening may
// go on.
std::optional<std::string> shop_folder_text(const std::string& path, const std::string& shown,
                                            GroupMembers* members = nullptr);

// "there is no shop at <shown>, and an opening would make a new, empty one
// there; ": said first by every refusal of a path that holds nothing, as
// whoever meant to open a shop that is elsewhere now (the old path of a
// moved shop, a release's `current/shop.db` where the release holds none)
// needs that more than how to make one here.
std::string no_shop_clause(const std::string& shown);
// The same with the writers taken from the file at `writers_of` (no link
// followed there): the file a link in `path` was resolved to, so that the
// way to it is held to its writers whatever the path names meanwhile.
// `reached` as above.
std::optional<std::string> shop_folder_text(const std::string& path, const std::string& shown,
                                            const std::string& writers_of, GroupMembers* members = nullptr,
                                            struct stat* reached = nullptr);

}  // namespace kestrune::storage
