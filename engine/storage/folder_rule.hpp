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
// group. A folder that others may write (mode 1777 or 0777, the temporary
// folder's), a group's folder where the file is not group-writable by that
// group, and a folder owned by any other user are refused before SQLite
// opens anything and before any file is made; a shop that exists is held
// to it at each opening as well (a folder opened to others after the shop
// was made). The folders above it on the way are held to less: nobody
// else may rename their entries (a folder others may write needs the
// sticky bit, and then a link in it must be of a user above), or a folder
// put in place of one on the way would lead the path elsewhere.
//
// The sync runtime holds its state, outbox and buffer files to the same
// rule, with only this process's user and root as their writers.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kestrune::storage {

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
    kLinkOwner  // a link in it on the way is of a user who may not write the file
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
};

// Where folders on the way that do not exist yet are to be made by the
// caller (then the folder they would be made in holds the files), or the
// opening fails on them by itself.
enum class MissingFolders { kOpeningFails, kMadeByCaller };

// The first folder on the way to `path` (relative paths from the working
// folder; links followed as the system follows them, also one in the last
// part) that breaks the rule above for `writers`; none where none does, or
// where the way cannot be followed (the opening then fails by itself).
std::optional<UntrustedFolder> untrusted_folder(const std::string& path, const FileWriters& writers,
                                                MissingFolders missing);

// The folder and what it lets happen, as the texts of a refusal say it:
// "its folder /srv/shop (owned by user root (uid 0), group root (gid 0),
// mode 1777) may be written by every user", "its folder would be made in
// /srv (...), which may be written by ...", "the folder /srv on its way
// (...) lets the members of group staff (gid 50) rename /srv/shop", "the
// link /tmp/s on its way is owned by uid 1234, who may not write <shown>".
// `shown` names the file.
std::string untrusted_folder_clause(const UntrustedFolder& folder, const std::string& shown);

// The text of an opening of the shop at `path` that the rule refuses:
// "the database file <shown> is not opened: <clause>, and a file that a
// user who may not write <shown> puts there could change what the shop
// holds: <what to do>". None where the opening may go on.
std::optional<std::string> shop_folder_text(const std::string& path, const std::string& shown);
// The same with the writers taken from the file at `writers_of` (no link
// followed there): the file a link in `path` was resolved to, so that the
// way to it is held to its writers whatever the path names meanwhile.
std::optional<std::string> shop_folder_text(const std::string& path, const std::string& shown,
                                            const std::string& writers_of);

}  // namespace kestrune::storage
