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

#include <sys/types.h>

#include <optional>
#include <string>

namespace kestrune::storage {

// Whether the user `uid` is of the group `gid` (its own group or one it is
// listed in). A user with no passwd entry is of no group.
bool user_of_group(uid_t uid, gid_t gid);
// A user or a group as texts name them: "user ann (uid 1000)", "group shop
// (gid 1001)", or the number alone ("uid 1234") where it has no name.
std::string user_text(uid_t uid);
// A user as a command (chown) takes it: its name, or its uid where it has none.
std::string user_name(uid_t uid);
std::string group_text(gid_t gid);
// A group as a command (chgrp) takes it: its name, or its gid where it has none.
std::string group_name(gid_t gid);
// A file's permission bits as texts show them ("0600", "1777").
std::string file_mode_text(mode_t mode);

// The name SQLite opens for `path`: the path itself, or where a symbolic
// link in its last part leads (followed as SQLite follows it, also when the
// target does not exist yet). The companions SQLite uses are named after it.
std::string file_sqlite_opens(const std::string& path);

// How texts name `path`'s files (its companions) for a shop shown as
// `shown`: by `shown` where that names `path` itself (made absolute from
// the working folder), else by `path`, where a link the opening followed
// led (SQLite names the companions after the file it opens).
std::string files_named_as(const std::string& path, const std::string& shown);

// Makes the file `path` (no link followed: a link there is left as it is,
// and nothing is made where it leads) empty, with mode 0600, when nothing
// is there; does nothing when something is, or when it cannot be
// made (SQLite's own opening then tells why). The file appears under its
// name only once it has its mode: it is made under a temporary name in the
// same folder (through one descriptor of the folder, never through a link),
// given its mode, and linked into place, which fails where the name is
// taken (the file there is then the one opened). So an opener killed half
// way leaves at most an empty file under a temporary name, never one of a
// mode the umask chose under the shop's name. Closed before SQLite opens
// it, under the mutex of the process's companion list
// (companion_files.hpp): no other connection of this process can hold a
// lock on the new file when its descriptor closes.
void create_private_database_file(const std::string& path);

// Tests only: called once the temporary file exists and before it gets its
// mode (a test kills its process there). Null: nothing is called.
using NewFileStep = void (*)();
void set_new_database_file_step(NewFileStep step);
// The step set now (a test puts back what it found).
NewFileStep new_database_file_step();

// Gives the "-wal", "-shm" and "-journal" beside the file `path` (none
// where it is a link) that this process's user owns (any, for root) the main file's
// group and mode, where they differ: SQLite gives the companions it makes
// the main file's mode but its own user's group, so in a shop shared with a
// group another member could not open them, and companions made before the
// main file was widened keep the narrow mode. Changed through a path
// descriptor (O_PATH), whose closing drops none of the locks SQLite holds
// on them, where one opened for reading would: members of the shop's
// group may rename entries of its folder, and a link swapped in for a
// companion is never followed. What cannot be changed is left as it is:
// the opening of a user who cannot open it says so (unopenable_files_text).
void share_companions_with_main_file(const std::string& path);

// The text of an opening of `path` that must not go on because the main
// file or a "-wal", "-shm" or "-journal" beside it exists and this
// process's user may not both read and write it: SQLite would wait and fail
// naming nothing. It names the file, its owner, group and mode, and says
// the way out (for a companion: the opening of its owner, which gives it
// the main file's group and mode). `shown` is the path the text names.
// None when each may be.
std::optional<std::string> unopenable_files_text(const std::string& path, const std::string& shown);

// The text of an opening of `path` that must not go on because a "-wal",
// "-shm" or "-journal" beside the file is owned by a user who may not write
// it (above): it names each such file and its owner, and says to remove
// them or to move the shop to a folder that is its owner's alone. `shown`
// is the path the text names. None when each of them may be read.
std::optional<std::string> foreign_companions_text(const std::string& path, const std::string& shown);

// A fresh name for a file in the making beside a shop: `prefix` and 16
// random hex digits, short enough for any folder that takes the shop's own
// name. A counter stands in where the system has no random bytes to give.
std::string temporary_file_name(const char* prefix);

}  // namespace kestrune::storage
