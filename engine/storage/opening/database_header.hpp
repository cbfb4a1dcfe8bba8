// What a file is by its own first bytes: an SQLite database (every one
// starts with the 16 bytes "SQLite format 3\0"), an empty file, or another.
//
// SQLite binds a "-wal", "-shm" or "-journal" to a database file by name
// alone, so a name tells only what SQLite would take a file for; the bytes
// tell whether it is a shop of its own under that name. They are read in a
// child look (child_look.hpp): the file may be a database that this
// process has open, or the "-shm" of one, and a descriptor of it closed
// here would drop the locks SQLite holds on it.
#pragma once

#include <fcntl.h>

#include <span>
#include <string>
#include <vector>

namespace kestrune::storage {

enum class FileHead {
  kMissing,   // nothing under the name
  kDatabase,  // starts with an SQLite database's header
  kEmpty,     // a regular file of no bytes
  kOther,     // a regular file that does not start so
  kUnknown,   // something else than a regular file, or it could not be read
};

// The entry `name` of the folder `dir` (a held folder's descriptor; a link
// there is not followed) by its first bytes.
FileHead file_head_at(int dir, const std::string& name);

// An entry to look at: as file_head_at's.
struct FileHeadLook {
  int dir = AT_FDCWD;
  std::string name;
};

// Each of `files` by its first bytes, in their order, all read in one
// child; none is started where no file there has a byte to read.
std::vector<FileHead> file_heads_at(std::span<const FileHeadLook> files);

}  // namespace kestrune::storage
