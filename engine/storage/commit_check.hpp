// A write is acknowledged only where its file's path still leads. SQLite
// goes on writing through the descriptors it holds after the main file was
// moved away or removed: the frames land in the "-wal" under the old name,
// which belongs to no file any more, and the next opener of the path would
// start an empty database there. So every pooled connection checks, when a
// write transaction commits (SQLite calls the hook for those only, the
// autocommit writes among them), that the name it was opened by still
// names the file the pool opened (device, inode, birth time) through the
// same entry (not a link put in the file's place); when it does not, the
// commit becomes a rollback and the write fails with
// database_file_gone_text. One statx per committed write transaction (two
// when the name is a symbolic link).
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

#include "engine/storage/connection.hpp"
#include "engine/storage/file_identity.hpp"

namespace kestrune::storage {

// Makes every commit of `connection` check that `name` (the name it was
// opened by) still names `file` through the entry `entry`; `shown` is the
// path the failure names.
void refuse_commits_once_file_moves(Connection& connection, const std::string& name,
                                    const std::string& shown, const FileIdentity& file,
                                    const PathEntry& entry);

// The text of the commit just refused on `db` by that check (its failure
// code is SQLITE_CONSTRAINT_COMMITHOOK), or none when `db` has no such
// check.
std::optional<std::string> refused_commit_text(sqlite3* db);

}  // namespace kestrune::storage
