// The engine's files on disk. A whole new content is written to a temporary
// file created exclusively in the target's folder (a fresh random name, no
// link followed, mode 0600), flushed, renamed over the target, and the
// folder is flushed, so a crash leaves either the old or the new file and
// nothing planted at a predictable name can redirect the write. A fresh
// name, rather than one fixed name per file, also means no two files can
// stage at one name ("s.json" and "s.jsonl", or a file already named like
// another's temporary); the temporary a crash leaves is removed by the next
// engine that takes the file's lock. The folder
// itself is opened without following a link, and the temporary file and the
// rename are made through that one handle.
//
// The sync files (the outbox, the state file and the receive buffer's file)
// are opened without following a link and refused unless they are regular
// files owned by the running user that neither group nor others may write:
// whoever can change them can change what this node sends to the sequencer
// as its own events. A change made in place (an outbox append, the state
// file's counters, the buffer's new events) is made only to the very file
// this process last wrote, at the size it left.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sync/sync_error.hpp"

namespace kestrune::sync {

// The identity of a file as this process last left it.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// `what` names the file in messages: "outbox snapshot" gives "create outbox
// snapshot directory failed: ", "write outbox snapshot failed: " and "replace
// outbox snapshot failed: ", each followed by the system error text (or by
// the refusal of a folder that is a link). `written`, when given, receives
// the new file's stamp.
SyncStatus_ replace_file(const std::string& path, std::string_view content, std::string_view what,
                         FileStamp* written = nullptr);
// The same with the content given as pieces, written in order.
SyncStatus_ replace_file(const std::string& path, const std::vector<std::string_view>& pieces,
                         std::string_view what, FileStamp* written = nullptr);

// Removes the temporary files that saves of the sync file at `path` left
// when their process died before the rename (a kill -9 mid-save), so that
// they do not pile up across crashes. Only the engine that holds the file's
// lock may call it: no save of that file can be under way then. Only the
// running user's regular files of a temporary's exact form are removed, and
// none that has a lock file beside it (another engine's sync file of that
// name). Best effort: what cannot be removed stays. Returns how many went.
std::size_t remove_stale_temporaries(const std::string& path);

// Opens the folder `dir` (the working folder when empty) without following
// a link, making it (mode 0700) when it is missing; the caller closes the
// descriptor. Failures are Storage "create <what> directory failed: ...",
// "<step><what> failed: sync folder <dir> is a symbolic link" or
// "<step><what> failed: <os text>".
SyncResult<int> open_sync_folder(const std::filesystem::path& dir, std::string_view what, std::string_view step);

// The refusal of a file that is not a regular file of the running user, or
// that group or others may write, worded as read_sync_file's with `step`
// ("read ", "write ") before `what`; none for a private file.
std::optional<SyncError> refuse_unsafe_file(const struct stat& st, const std::string& path, std::string_view step,
                                            std::string_view what);

// The failure text for a path holding a NUL byte, which no file can be named.
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";

enum class ReadOutcome { Missing, Read };

// Reads a whole sync file as bytes (the caller checks their form). Missing
// is not a failure. A link, anything but a regular file owned by the running
// user, or a file that group or others may write is refused: Storage
// "read <what> failed: sync file <path> is not a regular file owned by the
// current user" (or "... is writable by group or others"); any other failure
// is "read <what> failed: <os text>". `stamp`, when given, receives the
// identity of the file read.
SyncResult<ReadOutcome> read_sync_file(const std::string& path, std::string& out, std::string_view what,
                                       FileStamp* stamp = nullptr);

// The failure of a read whose bytes are not UTF-8.
SyncError not_utf8_error(std::string_view what);

// The way out of every refusal of sync files that cannot be read as what
// they hold, or that do not belong together.
inline constexpr std::string_view kRestoreSyncFilesTogether =
    "Put back the sync folder's files as they were saved together, or restore them together from one backup "
    "(docs/sync.md, \"Backing up and restoring a sync folder\")";

// `error` (a sync file's text that did not parse, or was not UTF-8) with the
// file named and the way out after it.
SyncError unreadable_sync_file(SyncError error, const std::string& path);

// A sync file opened for a change in place; closed when it goes.
class InPlaceFile {
 public:
  InPlaceFile() = default;
  explicit InPlaceFile(int fd) : fd_(fd) {}
  InPlaceFile(InPlaceFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  InPlaceFile& operator=(InPlaceFile&& o) noexcept;
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;
  ~InPlaceFile();
  bool is_open() const { return fd_ >= 0; }

  // Writes `bytes` at `offset` (the file then ends with them when
  // `ends_file`) and, when `flush`, waits until the data is on stable
  // storage. Failures are Storage "write <what> failed: <os text>". `stamp`
  // follows the file's new size.
  SyncStatus_ write_at(std::uint64_t offset, std::string_view bytes, bool ends_file, bool flush,
                       std::string_view what, FileStamp& stamp);

 private:
  int fd_ = -1;
};

// Opens the sync file at `path` for a change in place. Not open (and no
// failure) when the file is missing, cannot be opened, or is not the file
// `expected` describes: the caller then writes it whole. The refusals of
// read_sync_file apply, worded "write <what> failed: ...".
SyncResult<InPlaceFile> open_in_place(const std::string& path, std::string_view what, const FileStamp& expected);

// True when the bytes are well-formed UTF-8 sequences.
bool is_valid_utf8(std::string_view s);

// Crash tests stop the sync files at a chosen step. While a gate is set,
// every step that changes what a sync file holds (the rename of a whole new
// content into place, a write or a cut made in place) asks it first, with
// the file's `what`: Fail stops the step before it changes anything, as a
// full disk would ("write <what> failed: " and the I/O error text); Tear lets
// the first half of an in-place write reach the file, then fails the same
// way (a whole write cannot tear). Never set outside tests.
enum class FileStep { Proceed, Fail, Tear };
using FileStepGate = FileStep (*)(std::string_view what);
void set_file_step_gate(FileStepGate gate);
// The gate set now (a test puts back what it found).
FileStepGate file_step_gate();

}  // namespace kestrune::sync
