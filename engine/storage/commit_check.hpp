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
// path the failure names. With `watch_write_ahead_log` (a pool made in a
// forked child) each commit also checks that "<name>-wal" still names the
// file found there when the connection was set up (or, when there was none,
// at its first commit that found one), and fails with
// write_ahead_log_removed_text when it does not.
void refuse_commits_once_file_moves(Connection& connection, const std::string& name,
                                    const std::string& shown, const FileIdentity& file,
                                    const PathEntry& entry, bool watch_write_ahead_log = false);

// The text of a commit refused because the write-ahead log of `path` was
// removed under a forked child's connection.
std::string write_ahead_log_removed_text(const std::string& path);

// The text of the commit just refused on `db` by that check (its failure
// code is SQLITE_CONSTRAINT_COMMITHOOK), or none when `db` has no such
// check.
std::optional<std::string> refused_commit_text(sqlite3* db);

}  // namespace kestrune::storage
