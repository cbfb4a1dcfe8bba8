// Two stages of the opening's chain (opening_checks.hpp) that look at the
// "-wal" and "-shm" beside the shop's name: companions whose main file went
// away, and a link put in the main file's place beside a "-wal" that is not
// its target's. Either way the writes the companions hold would be lost to
// an opening that went on.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/storage/opening/lock_probe.hpp"

namespace kestrune::storage {

// The text of an opening that must not make a new database at `path`: the
// main file is missing but its "-wal" or "-shm" is there (a live shop's
// main file moved away alone, or removed), and a new file would drop what
// they hold. The text gives both ways on: the main file put back, or, when
// it is lost, the companions removed before a backup or a new database
// takes its place. None when the main file is there or neither companion
// is. `shown` is the path the text names.
std::optional<std::string> missing_main_file_text(const std::string& path, const std::string& shown);
// The text of an opening through `path` that must not go on: it is a link
// beside a "-wal" that is not the "-wal" of the file it leads to (a live
// shop's main file moved away and a link left in its place: its writes are
// in the "-wal" beside the link, and SQLite would use the target's).
std::optional<std::string> link_beside_wal_text(const std::string& path, const std::string& shown);

// The text of an opening refused by companions beside `path` (its
// "-wal" or "-shm", by `suffixes`) that have no mode at all, the mark a
// release leaves, where one of them is owned by a user who is neither this
// process's user, root nor the owner of the main file (`main`): a user who
// may make files in the shop's folder (a member, in a team's sticky folder)
// may plant one, and only that user or root may change or remove it, so the
// mark's own steps (give it its mode back, delete it) are not this user's
// to take. It names each such companion and its owner, and the step the
// reader can take: that user or root removes an empty one (or an index,
// which holds no writes); one that holds frames is given its mode back or
// moved beside its file by them, never removed unsaid; a lock held on the
// "-shm" makes the wait for its last user the step, and where the kernel
// cannot be asked the removal leads, that wait its condition. `beside` is
// how the texts name `path`; `held`: what the kernel said of locks on the
// "-shm".
// None where every one of them is of this user's, root's or the main file's
// owner's, whose marks the release's text is for.
std::optional<std::string> others_marked_companions_text(const std::string& path, const std::string& beside,
                                                         const std::vector<const char*>& suffixes,
                                                         const struct stat& main, LockAnswer held,
                                                         const std::string& shown);

}  // namespace kestrune::storage
