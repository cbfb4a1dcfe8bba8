// A write is acknowledged only where its file's path still leads. SQLite
// goes on writing through the descriptors it holds after the main file was
// moved away or removed, or a folder on its way was (a restore that moves
// folders under a live shop): the frames land in a log nobody opening the
// path reads, and the next opener of the path finds another file there or
// none. So every pooled connection checks, when a write transaction
// commits (SQLite calls the hook for those only, the autocommit writes
// among them), that the path, looked up by name from "/", still leads to
// the file the pool opened (device, inode, birth time) with no link at its
// name (a link put in the file's place leads new openers to a "-wal" of
// their own); when it does not, the commit becomes a rollback and the
// write fails with database_file_gone_text. The look can only refuse: the
// write itself goes where every other step goes, through the held folder
// (guarded_open.hpp). One statx per committed write transaction.
//
// A look-up that fails for another reason than the path no longer leading
// to the file says nothing of a move: a folder on the way this process may
// not search (a service that opened its shop as root and serves as its
// user, a folder above closed while it runs), a path past the look-up's
// own length, or a root changed by chroot after the opening (told from the
// "/" the held folder's walk started at). The write is then judged by the
// file's name in the held folder, a link there not followed, which must
// still be the file: a move of the file itself is seen whatever the
// folders above allow. Where even that look is denied, the write fails
// with a text naming the folder, the cause and what to do. A move of a
// folder above that this process cannot see is then not seen either.
//
// A denied search is "cannot tell" only where the folder that denies it is
// this process's user's or root's. Another user who owns a folder of the
// way, or may rename one there (a member in a team folder without the
// sticky bit), can move the shop's folder away and close a folder of its
// own in its place: the file in the held folder is then still the one
// opened while the path leads elsewhere, and a write acknowledged there
// splits the shop in two. So a denial by a folder of any other user's
// refuses the write, naming that folder and its owner.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

#include "engine/storage/opening/file_identity.hpp"

namespace kestrune::storage {

// What one connection's check compares each commit against, kept with the
// connection: it lives as long as the handle whose hook points at it.
struct CommitCheck {
  std::string path;
  std::string shown;
  std::string refused_text;  // the last refusal's
  FileIdentity file;
};

// Makes every commit of the connection `db` check that `path` (absolute,
// no link in it) still leads to `file` from "/", no link at its last part;
// `shown` is the path the failure names. `check` is kept with the
// connection.
void refuse_commits_once_file_moves(sqlite3* db, CommitCheck& check, const std::string& path,
                                    const std::string& shown, const FileIdentity& file);

// The text of a step refused because this process may not look the shop
// file `path` up in its folder (`error`, EACCES say): it cannot tell the
// file is still the one opened, which is no sign it moved. `writing`: a
// write refused as it commits; else a connection this process would open.
std::string lookup_denied_text(const std::string& shown, const std::string& path, int error, bool writing);

// The text of the commit just refused on `db` by that check (its failure
// code is SQLITE_CONSTRAINT_COMMITHOOK), or none when `db` has no such
// check.
std::optional<std::string> refused_commit_text(sqlite3* db);

}  // namespace kestrune::storage
