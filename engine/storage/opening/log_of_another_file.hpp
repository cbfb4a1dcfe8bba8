// A stage of the opening's chain (opening_checks.hpp): a "-wal" and "-shm"
// beside the shop's name that live connections of other processes use for
// another file than the one the name leads to now.
//
// SQLite binds a log to its file by name alone: whoever renames the shop's
// file under live connections (its owner or root exchanging it with another
// shop, renameat2 RENAME_EXCHANGE) leaves their log and index beside the
// file now at the name, and an opening of that name would join them and, at
// its checkpoint, write their frames into this file. Nothing in the files
// says whose they are, but the locks do: every open WAL connection holds
// SQLite's shared lock on its own main file for as long as it is open
// (taken before it opens the "-shm", dropped after it has let it go), and a
// lock on the "-shm" while it has it open. A "-shm" that a process holds
// beside a file that no process holds that lock on is therefore the index
// of another file. Both are asked of the kernel about the files themselves
// through the held folder, from a child of this process's (lock_probe.hpp),
// so this process's own connections count as any other's: a second Commerce
// of the same file, here or in another process, or a host's `sqlite3`
// reading it, holds the file's shared lock and lets the opening on. Where
// the kernel cannot be asked about either file, the opening goes on as
// before (nothing is refused on a guess). Where a connection this process
// lists uses the index for the very file at the path, so does it: a host's
// close of another descriptor of the file (a copy of the live file made in
// this process) drops every lock the process holds on it, SQLite's shared
// lock among them. A process of another whose lock was so dropped looks,
// from outside, as a connection of another file does: the text says both,
// and names the processes the kernel names as holding the "-shm" (one a
// test, as several may hold it). Where the "-wal" or "-shm" belongs to a
// user who is neither this one, root nor the file's owner (a member of the
// shop's group planted it, and holds it), the text names that user, who
// alone (or root) may remove it.
//
// The same locks, the other way round: a process that holds the file's
// shared lock while nobody holds a lock on the "-shm" beside the path (or
// there is none) has the file open by another name, the one it had before a
// rename or an exchange under live connections, or another hard link of it
// (a snapshot of hard links in another folder). Their log and index are
// beside that name, and an opening by this one would start a second log of
// the same file. Only a file in WAL mode (its header's versions both 2) is
// judged so: the readers of a file in rollback mode, or of a new file not
// in WAL mode yet (two processes making one shop at once), hold the shared
// lock with no index anywhere. Where that lock is a write lock, one
// connection holds the file alone in exclusive locking mode (it keeps its
// index in its own memory, so no "-shm"): no other can open it until it
// closes, which the text says at once, in place of a wait that ends in a
// timeout. The last connection's close takes that lock too, and removes
// the index and then the log while it holds it: rounds spread over about
// 200 ms (their pauses add up to 198 ms) tell a state that passes from one
// that stays, and once the log is gone too (a large one takes the kernel
// long to free) the state is a close under way, which the opening waits
// out: a connection in exclusive locking mode keeps its log.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kestrune::storage {

// The bytes of a database file that SQLite's unix VFS read-locks for a
// connection's shared lock (SHARED_FIRST, PENDING_BYTE + 2, and
// SHARED_SIZE): its exclusive lock write-locks the same bytes, so a test
// of them sees either.
inline constexpr off_t kSqliteSharedLockStart = 0x40000000 + 2;
inline constexpr off_t kSqliteSharedLockBytes = 510;

// The text of an opening of `path` that must not go on because a process
// holds a lock on "<path>-shm" while no process holds SQLite's shared lock
// on the file at `path` (the log and index are another file's), or the other
// way round (the file is open by another name, or held by one connection in
// exclusive locking mode; above). A connection opening or closing meanwhile
// takes or drops the file's lock on the far side of the index's, so the
// refusal is given only where the kernel says the same on each of a few
// rounds of both tests, asked of both files in one child. `shown` is the
// path the text names. None when the opening may go on. `descriptor`, where
// given, is one SQLite holds open on the file at `path` for a connection
// that has read nothing yet: the file's question is asked on it, in this
// process (lock_probe.hpp).
std::optional<std::string> log_of_another_file_text(const std::string& path, const std::string& shown,
                                                    int descriptor = -1);

}  // namespace kestrune::storage
