// A shop's files are its owner's.
//
// A new database file is made readable and writable by its owner alone
// (0600) whatever the umask, before SQLite opens it: SQLite gives the
// "-wal", "-shm" and "-journal" it makes the main file's mode, so they
// follow. Any user who can read the files reads every row, and may take a
// shared lock on the "-shm" that stalls every write. A file that exists
// keeps its mode: a host sharing a shop with a group widens the main file's.
//
// A "-wal" carries no mark of the file it was written for, and SQLite reads
// any whose checksums hold, a hot "-journal" it plays back into the main
// file, and a "-shm" another user can write steers every read. So whoever
// may create files in the shop's folder (a sticky temporary folder, a
// group's deploy folder) could otherwise change what the shop holds. An
// opening refuses a "-wal", "-shm" or "-journal" beside the file whose
// owner may not write the main file: not this process's user, not root,
// not the main file's owner, not a member of its group where the main file
// is group-writable, and the main file not writable by everyone. With no
// main file yet, only this process's user (and root) may have made them.
#pragma once

#include <optional>
#include <string>

namespace kestrune::storage {

// The name SQLite opens for `path`: the path itself, or where a symbolic
// link in its last part leads (followed as SQLite follows it, also when the
// target does not exist yet). The companions SQLite uses are named after it.
std::string file_sqlite_opens(const std::string& path);

// Makes the file SQLite would open for `path` empty, with mode 0600, when
// nothing is there; does nothing when something is, or when it cannot be
// made (SQLite's own opening then tells why). Made exclusively (never
// through a link) and closed before SQLite opens it, under the mutex of the
// process's companion list (companion_files.hpp): no other connection of
// this process can hold a lock on the new file when its descriptor closes.
void create_private_database_file(const std::string& path);

// The text of an opening of `path` that must not go on because a "-wal",
// "-shm" or "-journal" beside the file is owned by a user who may not write
// it (above): it names each such file and its owner, and says to remove
// them or to move the shop to a folder that is its owner's alone. `shown`
// is the path the text names. None when each of them may be read.
std::optional<std::string> foreign_companions_text(const std::string& path, const std::string& shown);

}  // namespace kestrune::storage
