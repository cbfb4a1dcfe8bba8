// The "-wal" and "-shm" a pool's connections use, and what becomes of them
// when the pool lets go of its file while the path names another one.
//
// A release writes its log into the file its connections' descriptors
// hold (checkpoint_into_own_file), never into whatever a name leads to, so
// no name changed meanwhile sends its writes elsewhere. Where the path
// still names that file, the write-back comes first, and SQLite's own
// close then decides the rest by name; where the path names another file,
// the log is marked first, then written back, and gets its mode back only
// where that emptied it and no other connection may still use it (below).
//
// A main file replaced under a live pool (a backup renamed over it, say)
// leaves the pool's "-wal" and "-shm" under the path. SQLite's close sees
// that the path names another file and neither checkpoints nor removes
// them, so the next opener of the path would apply that log to the new
// file: frames of one database laid over the pages of another (a malformed
// file, or later writes silently laid over the backup). A "-wal" carries no
// mark of the file it was written for, so the opener cannot tell; the pool
// can, as its connections hold that very log open. So when a pool closes its
// last connection while the path names another file, it first, before it
// writes anything back, takes every permission off the "-wal" its
// connections use (mode 0000, which no companion SQLite makes has: an
// opening of the engine in any process refuses the path while it is there
// beside another file, marked_companions_text, and an opener that is not
// root cannot open it), so that a process killed at any later step, the
// write-back among them, leaves nothing another opening lays over the file
// at the path. The "-shm" keeps its mode: it holds no writes, and its locks
// are what tell whether anyone still uses the log. The pool then writes the
// log into the file its own descriptors hold, and its connections close
// without a checkpoint, so SQLite touches no file by name on the way out:
// the path's companions may by then be the new file's. A log so emptied
// that nobody else uses gets its mode back where it is: laid over any file,
// an empty log changes nothing (and a name exchanged for a moment at the
// release costs the shop nothing). Nothing is ever renamed. A log that
// another connection may still use (another pool of this process has it,
// or any process holds a lock on the "-shm", lock_probe.hpp; where the
// kernel cannot be asked, it is taken as used), emptied or not, or one that
// still holds frames, stays where it is, marked: that connection goes on
// with it (an unmarked log beside the other file would be joined by the
// next opening of the path, which then lays that connection's writes over
// the other file), and its last close writes the log into the file its own
// descriptor holds and removes it; frames nobody wrote into their file are
// that file's writes, and stay beside the name it may come back to. An
// opening of this process that finds such companions used by nobody and
// the log emptied lets go of them (their mode back, where they are); one
// that finds at the path the very file marked companions belong to (the
// name exchanged back; a live connection of this process using them for
// that file) takes them as its own and puts their mode back.
//
// A path that names no file (the main file moved away or removed) keeps
// the companions where they are: the file may come back beside them, and
// an opening refuses to make a new database beside them.
//
// Where the path is a link, SQLite names the companions after the file it
// leads to: they are looked for, refused and marked there (as well as
// beside the path's own name, where a file replaced by a link leaves them).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "engine/storage/opening/file_identity.hpp"

struct sqlite3;

namespace kestrune::storage {

// The companions one connection has open, kept with the connection (the
// pool keeps one with each) and listed for the whole process from the time
// they are noted until it goes.
struct CompanionFiles {
  std::optional<FileIdentity> main;
  std::optional<FileIdentity> log;    // "-wal"
  std::optional<FileIdentity> index;  // "-shm"

  CompanionFiles() = default;
  CompanionFiles(const CompanionFiles&) = delete;
  CompanionFiles& operator=(const CompanionFiles&) = delete;
  ~CompanionFiles();
};

// A connection as the companions' steps see it: its handle and what it
// keeps of its companions.
struct CompanionUser {
  sqlite3* db;
  CompanionFiles* used;
};

// The companions of `path` that the connection `db` has open, looked up
// once it has opened them, noted in `used` (kept with the connection) as
// those of `main` (the file it reached) for as long as the connection
// lives. A connection set up on a new file has not opened its log yet: a
// read opens it first.
void note_companion_files(sqlite3* db, CompanionFiles& used, const std::string& path, const FileIdentity& main);
// Sets up the process's list of companions in use, whose mutex a fork holds.
// A pool calls it before it sets its own fork handlers: handlers prepare in
// the reverse order they were set, so a fork waits for the pools' threads
// (which note companions as they open) before it takes that mutex.
void prepare_companion_list_for_forks();
// The list's mutex, held across forks as above: also held by whatever must
// not meet a connection of this process opening meanwhile (the making of a
// new database file, file_ownership.hpp). Its holders wait on nothing.
std::mutex& companion_list_mutex();

// The text of an opening of `path` that must not go on because "<path>-wal"
// or "<path>-shm" is one that a live connection of this process uses for
// another file than the one `path` names (a backup renamed over a live
// shop's main file: that log laid over the backup would corrupt it or
// silently undo the restore). Only this process's own connections are
// known here. `shown` is the path the text names. None when the opening
// may go on.
std::optional<std::string> companions_of_another_file_text(const std::string& path, const std::string& shown);

// Whether a connection on this process's list uses the index `index` for
// the file `main`: one of its own pools', or, in a forked child, one it
// inherited (the parent's, whose descriptors the child holds too).
bool index_listed_for_file(const FileIdentity& index, const FileIdentity& main);

// The text of an opening of `path` that must not go on because "<path>-wal"
// or "<path>-shm" is one that a pool left marked (above): marked by its
// mode, or known to this process, while the main file at the path is not
// the one they belong to; the text says when another connection still uses
// them, and never offers deleting a log that holds frames without saying
// it loses them. Those this process marked and nobody uses any more, with
// the log empty, are let go of, and those it knows to be the companions of
// the very file now at the path (listed so, or used by a live connection
// of this process for that file) are taken back (no longer listed; the
// mode taken off put back): none then. None when neither is there.
std::optional<std::string> marked_companions_text(const std::string& path, const std::string& shown);

// Whether `path` names a file, and not `file`; a link there names none (a
// pool's path has none, and openings follow none).
bool path_names_another_file(const std::string& path, const FileIdentity& file);

// Whether "<path>-wal" or "<path>-shm" is one of the companions `used`
// (a connection's) holds.
bool companion_files_beside(const CompanionFiles& used, const std::string& path);

// Ends the last connections of a pool on `file` (no other of them open or
// opening): writes their log into the file their descriptors hold and
// calls `close_them` (which must close every one of them). Where `path`
// names another file than `file`, it first marks those of "<path>-wal" and
// "<path>-shm" that one of `connections` has open, then writes the log
// back, closes the connections without a checkpoint, and puts the log's
// mode back only where that emptied it and no other connection may still
// use it; what stays is left marked (above). Where `path` names `file`, the
// log is written back and SQLite's own close decides by that name; a name
// that leads elsewhere by the time they have closed has the companions
// left there marked, where another connection may still use them or the
// log holds frames.
void write_log_back_and_close(const std::string& path, const FileIdentity& file,
                              std::span<const CompanionUser> connections, const std::function<void()>& close_them);

// Tests only: called after each step of a release beside another file (a
// test kills its process there). Null: nothing is called.
enum class ReleaseStep {
  kNameLooked,   // the path found naming the pool's own file, nothing closed yet
  kMarked,       // the log's mode taken off
  kWrittenBack,  // the log written into the pool's own file
  kClosed,       // the pool's connections closed
  kModePutBack,  // the emptied log given its mode back
};
using ReleaseStepHook = void (*)(ReleaseStep);
void set_release_step(ReleaseStepHook hook);
// The hook set now (a test puts back what it found).
ReleaseStepHook release_step();

// Writes every frame of the log `connection` uses into the file its own
// descriptor holds, and empties the log: whatever anyone does to the names
// meanwhile (a user who may rename entries of the folder exchanging the
// main file's name with a file of its own for a moment), the release's
// writes are then in its own file, and an empty log beside another file
// changes nothing there. A release calls it before SQLite's close decides
// anything by name where the path still names the file, and only after it
// marked the log where the path names another (a release killed during the
// write-back then leaves the log marked). Never waits for another
// process's readers: where one holds frames back, as many as may be are
// written. True when the log is empty (truncated, or none).
bool checkpoint_into_own_file(sqlite3* connection);

// Makes `connection` close without SQLite's closing checkpoint, which would
// also remove the "-wal" and "-shm" by name.
void close_without_checkpoint(sqlite3* connection);

}  // namespace kestrune::storage
