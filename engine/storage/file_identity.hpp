// Which file a path names: its device and inode. A connection that replaces
// another must open the file the opening made, not whatever now has its name
// (a new empty file a cleaner's removal let SQLite create, another shop
// moved into place).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kestrune::storage {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file `path` names now, following links as SQLite does; none when the
// path names nothing (or cannot be looked up). Only looks the name up:
// opening a descriptor of a database file and closing it would drop the
// POSIX locks SQLite holds on it in this process.
std::optional<FileIdentity> file_identity_at(const std::string& path);

// The file an open descriptor refers to; none when fstat fails.
std::optional<FileIdentity> file_identity_of(int fd);

}  // namespace kestrune::storage
