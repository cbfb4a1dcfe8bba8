// Durable replacement of the engine's files. A new content is written to a
// temporary file created exclusively in the target's folder (a fresh random
// name, no link followed, mode 0600), flushed, renamed over the target, and
// the folder is flushed, so a crash leaves either the old or the new file and
// nothing planted at a predictable name can redirect the write.
#pragma once

#include <string>
#include <string_view>

#include "engine/sync/sync_error.hpp"

namespace kestrune::sync {

// `what` names the file in messages: "outbox snapshot" gives "create outbox
// snapshot directory failed: ", "write outbox snapshot failed: " and "replace
// outbox snapshot failed: ", each followed by the system error text.
SyncStatus_ replace_file(const std::string& path, std::string_view content, std::string_view what);

// The failure text for a path holding a NUL byte, which no file can be named.
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";

enum class ReadOutcome { Missing, Read };
// Reads the whole file as UTF-8 text. Missing (or metadata unreadable) is not
// a failure; any other failure is Storage "read <what> failed: <os text>".
SyncResult<ReadOutcome> read_file(const std::string& path, std::string& out, std::string_view what);

// True when the bytes are well-formed UTF-8 sequences.
bool is_valid_utf8(std::string_view s);

}  // namespace kestrune::sync
