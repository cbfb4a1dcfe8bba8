// Which file a path names: its device, inode and, where the file system
// records it, its birth time. A connection that replaces another must open
// the file the opening made, not whatever now has its name (a new empty file
// a cleaner's removal let SQLite create, another shop moved into place). The
// birth time tells apart a new file that got the inode number of a removed
// one, which some file systems hand out again at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune::storage {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool has_birth = false;  // the file system gave a birth time
  std::int64_t birth_seconds = 0;
  std::uint32_t birth_nanoseconds = 0;
  // The same device and inode, and the same birth time when both carry one.
  bool operator==(const FileIdentity& other) const;
};

// The file `path` names now, following links as SQLite does (a name in a
// held shop folder through its descriptor, guarded_open.hpp); none when the
// path names nothing (or cannot be looked up). Only looks the name up:
// opening a descriptor of a database file and closing it would drop the
// POSIX locks SQLite holds on it in this process.
std::optional<FileIdentity> file_identity_at(const std::string& path);

// The entry `name` of the folder `dir_fd` (AT_FDCWD: a path) itself, a link
// not followed; none when there is no such entry.
std::optional<FileIdentity> file_identity_of_entry(int dir_fd, const std::string& name);

// What the last part of a path is itself, a link not followed: the entry's
// identity and whether it is a symbolic link. A file replaced by a link to
// it (or a link retargeted) gives another entry though the path still leads
// to the same file.
struct PathEntry {
  FileIdentity identity;
  bool is_link = false;
  bool operator==(const PathEntry& other) const {
    return is_link == other.is_link && identity == other.identity;
  }
};
std::optional<PathEntry> path_entry_at(const std::string& path);
// The same for an absolute path looked up by its name from "/", never
// through a held folder: what the path leads to now for anyone who opens
// it, which after a move of a folder on the way is not the held folder's.
std::optional<PathEntry> path_entry_from_root(const std::string& path);

// The file an open descriptor refers to; none when it cannot be asked.
std::optional<FileIdentity> file_identity_of(int fd);

}  // namespace kestrune::storage
